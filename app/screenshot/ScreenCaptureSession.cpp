/*
 * Turns a capture request into one overlay per screen, in two steps with a timer between them.
 * start() drops the previous layers, notes the screens and arms the timer; showLayers() then takes
 * every picture before it creates the first layer, so no layer can end up in another screen's
 * picture. The layers are held through QPointer, so an entry turns null when its layer is deleted,
 * and both loops over them check for that.
 */
#include "app/screenshot/ScreenCaptureSession.h"

#include "app/screenshot/ScreenCaptureLayer.h"
#include "app/shell/SignalBus.h"
#include "utils/QtLog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

ScreenCaptureSession::ScreenCaptureSession(QObject *parent)
    : QObject(parent)
    , m_grabber(&ScreenCaptureSession::grabWholeScreen)
{
}

ScreenCaptureSession::~ScreenCaptureSession()
{
    // The layers are created without a parent, so the session has to dispose of them itself.
    clearLayers();
}

QPixmap ScreenCaptureSession::grabWholeScreen(QScreen *screen)
{
    return screen ? screen->grabWindow(0) : QPixmap();
}

void ScreenCaptureSession::setScreenGrabber(ScreenGrabber grabber)
{
    // An empty function restores the default, which lets showLayers() call m_grabber unchecked.
    m_grabber = grabber ? std::move(grabber) : ScreenGrabber(&ScreenCaptureSession::grabWholeScreen);
}

void ScreenCaptureSession::setCaptureDelay(int delayMs)
{
    m_captureDelayMs = delayMs;
}

QList<ScreenCaptureLayer *> ScreenCaptureSession::layers() const
{
    QList<ScreenCaptureLayer *> result;
    for (const QPointer<ScreenCaptureLayer> &layer : m_layers) {
        if (layer)
            result.append(layer);
    }
    return result;
}

void ScreenCaptureSession::clearLayers()
{
    for (const QPointer<ScreenCaptureLayer> &layer : m_layers) {
        if (layer) {
            // Hiding takes the layer off the screen at once, while the deletion waits for the
            // event loop, so a layer whose own handler led here is not destroyed under it.
            layer->hide();
            layer->deleteLater();
        }
    }
    m_layers.clear();
}

void ScreenCaptureSession::start(qint64 editorId, const QString &docFilePath)
{
    clearLayers();
    m_screens = QGuiApplication::screens();
    // Two starts within the delay give timers carrying 1 and 2; when the first fires, m_generation
    // is 2 and it does nothing.
    const int generation = ++m_generation;
    QTimer::singleShot(m_captureDelayMs, this, [this, generation, editorId, docFilePath] {
        if (generation == m_generation)
            showLayers(editorId, docFilePath);
    });
}

void ScreenCaptureSession::showLayers(qint64 editorId, const QString &docFilePath)
{
    QList<QPair<QScreen *, QPixmap>> grabs;
    for (QScreen *screen : qAsConst(m_screens)) {
        const QPixmap pixmap = m_grabber(screen);
        QtLog::debug() << "MainWindow::onTakingScreenshotRequested " << "- screenGeometry: " << screen->size()
                       << ", screenPixmap: " << pixmap.size();
        // One missing picture gives up the whole capture; no layer exists yet, so there is nothing
        // to undo.
        if (pixmap.isNull()) {
            QtLog::warning() << "ScreenCaptureSession::showLayers - the screens cannot be grabbed here "
                                "(no picture from the display server); the screenshot is cancelled";
            emit SignalBus::get()->takingScreenshotCancelled();
            return;
        }
        grabs.append(qMakePair(screen, pixmap));
    }
    for (const auto &grab : qAsConst(grabs)) {
        auto *layer = new ScreenCaptureLayer(grab.first, grab.second, docFilePath, editorId);
        // A 1920 x 1080 screen at (0, 0) gets a 1922 x 1082 layer at (-1, -1).
        layer->setGeometry(grab.first->geometry().adjusted(-1, -1, 1, 1));
        layer->show();
        m_layers.append(layer);
    }
    emit layersShown();
}
