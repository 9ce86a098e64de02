/*
 * Drives the screenshot layer, its toolbar, the capture session and the controller with mouse and
 * key events sent by hand. A layer gets a picture and a document path; a drag makes the selection,
 * and Return, Enter or OK crops the picture into a file beside the document. The expected crop
 * comes from a grab whose pixel colours encode their own position. The outcome is announced over
 * the shared SignalBus, so a spy has to be set up before the key or click that ends the capture.
 */
#include "app/helpers/ClipboardProxy.h"
#include "app/screenshot/ScreenCaptureLayer.h"
#include "app/screenshot/ScreenCaptureSession.h"
#include "app/screenshot/ScreenCaptureToolbar.h"
#include "app/screenshot/ScreenshotController.h"
#include "app/shell/SystemTrayIcon.h"
#include "app/shell/SignalBus.h"
#include "support/LogCapture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/widgets/SvgWidget.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestScreenCapture : public QObject
{
    Q_OBJECT

private slots:
    void selectionSavesTheGrabPixels_data();
    void selectionSavesTheGrabPixels();
    void screenshotNeverReplacesAFile();
    void failedSaveWarnsAndKeepsTheCapture();
    void escapeCancelsEveryLayer();
    void enterWithoutSelectionDoesNothing();
    void clickOutsideSelectionClearsIt();
    void resizeHandlesFlipAndKeepTheOtherAxis();
    void toolbarPlacement_data();
    void toolbarPlacement();
    void toolbarButtons();
    void magnifierPositionNearEdges_data();
    void magnifierPositionNearEdges();
    void rightClickCopiesColourValuesWithoutLoggingThem();
    void sessionLaysOneLayerPerScreen();
    void sessionWithoutPictureCancelsAndWarnsOnce();
    void windowStaysHiddenWhileTheLayerIsActive();
    void grabAndLook();

private:
    // A grab at twice the screen's density, each pixel telling where it is.
    static QPixmap syntheticGrab(QScreen *screen)
    {
        QImage image(screen->size() * 2, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // Red and green hold the low eight bits of x and y; blue holds the next four bits of x
            // in its upper half and of y in its lower half. Pixel (398, 398) gives 398 & 255 = 142
            // twice and 1 << 4 | 1 = 17, so #8E8E11. Colours repeat from 4096 pixels on.
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, ((x >> 8) << 4 | (y >> 8)) & 255);
        }
        return QPixmap::fromImage(image);
    }
    // Shows a layer on the primary screen; the caller owns it. The number 4242 comes back as the
    // first argument of takingScreenshotFinished, and with an empty docPath the layer saves
    // nothing.
    std::unique_ptr<ScreenCaptureLayer> makeLayer(const QString &docPath, const QPixmap &grab = QPixmap())
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        auto layer = std::make_unique<ScreenCaptureLayer>(screen, grab.isNull() ? syntheticGrab(screen) : grab,
                                                          docPath, 4242);
        // The one-pixel margin around the screen shifts the two systems of points: the screen's
        // first pixel is layer point (1, 1).
        layer->setGeometry(screen->geometry().adjusted(-1, -1, 1, 1));
        layer->show();
        layer->activateWindow();
        // QVERIFY can't stand here: it leaves the function with a plain return, which a function
        // returning a layer doesn't allow. So an inactive layer is logged and the test goes on.
        if (!QTest::qWaitForWindowActive(layer.get()))
            qWarning("the capture layer did not become active");
        return layer;
    }
    static void send(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        // These are the buttons held after the event, so a release reports none. A move reports
        // none either, even within drag(): the widget has to remember the press to know that a
        // drag is on.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                             ? Qt::MouseButtons()
                                             : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // A selection drawn this way leaves out the end point: from (101, 51) to (301, 151) covers 101
    // to 300 and 51 to 150. Starting inside a selection moves it, starting on a handle resizes it.
    static void drag(QWidget *widget, const QPoint &from, const QPoint &to, Qt::MouseButton button = Qt::LeftButton)
    {
        send(widget, QEvent::MouseButtonPress, from, button);
        send(widget, QEvent::MouseMove, to);
        send(widget, QEvent::MouseButtonRelease, to, button);
    }
    static QString documentIn(const QString &dir)
    {
        const QString path = dir + QStringLiteral("/notes.md");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("# Notes\n");
        return path;
    }
};

// grabPart is worked out by hand, so the test doesn't share the layer's arithmetic. In the first
// row the corner (101, 51) is screen point (100, 50) and grab pixel (200, 100); 200 by 100 points
// are 400 by 200 pixels.
void TestScreenCapture::selectionSavesTheGrabPixels_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("moveBy");
    QTest::addColumn<QRect>("grabPart");
    // Layer point (x, y) is screen point (x - 1, y - 1); the grab has twice the pixels.
    QTest::newRow("drawn") << QPoint(101, 51) << QPoint(301, 151) << QPoint() << QRect(200, 100, 400, 200);
    QTest::newRow("drawn up and left") << QPoint(301, 151) << QPoint(101, 51) << QPoint()
                                       << QRect(200, 100, 400, 200);
    // The move takes the corner to layer point (-49, -29), screen point (-50, -30). What is left
    // on the screen is 150 by 70 points from its first pixel on, so 300 by 140 pixels are saved.
    QTest::newRow("moved partly off the screen") << QPoint(101, 51) << QPoint(301, 151) << QPoint(-150, -80)
                                                 << QRect(0, 0, 300, 140);
}

// Draws a selection, moves it if the row says so, saves with Return and compares the file with the
// same part of the grab. Since colours tell positions apart, a crop off by one pixel fails.
void TestScreenCapture::selectionSavesTheGrabPixels()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPoint, moveBy);
    QFETCH(QRect, grabPart);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("shots"));
    const QString doc = documentIn(dir);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap grab = syntheticGrab(screen);
    auto layer = makeLayer(doc, grab);
    QCOMPARE(layer->scale(), 2.0);
    QSignalSpy finished(SignalBus::get(), &SignalBus::takingScreenshotFinished);

    drag(layer.get(), from, to);
    if (!moveBy.isNull()) {
        const QPoint inside = layer->selection().center();
        drag(layer.get(), inside, inside + moveBy);
        // The selection may hang over the screen's edge and isn't pushed back; the cut to the
        // screen shows in the saved picture.
        QCOMPARE(layer->selection().topLeft(), QPoint(101, 51) + moveBy);
    } else {
        QCOMPARE(layer->selection(), QRect(QPoint(101, 51), QPoint(300, 150)));
    }
    QVERIFY(layer->toolbar()->isVisible());

    QTest::keyClick(layer.get(), Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    const QList<QVariant> args = finished.first();
    QCOMPARE(args.at(0).toLongLong(), 4242);
    QCOMPARE(args.at(1).toString(), doc);
    const QString saved = args.at(2).toString();
    QCOMPARE(QFileInfo(saved).absolutePath(), QFileInfo(doc).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^Screenshot-\\d{4}-\\d{2}-\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.png$"))
                 .match(QFileInfo(saved).fileName())
                 .hasMatch(),
             qPrintable(saved));
    const QImage image(saved);
    QCOMPARE(image.size(), grabPart.size());
    // Both sides are brought to one format first: QImage's comparison looks at the format too, and
    // a loaded PNG may come in another one.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), grab.toImage().copy(grabPart).convertToFormat(QImage::Format_RGB32));
    QVERIFY(!layer->isVisible());
}

void TestScreenCapture::screenshotNeverReplacesAFile()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("taken"));
    const QString doc = documentIn(dir);
    // Files under the names of this second and the next few.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // The clock goes on while the layer comes up, so the names of three seconds in a row are
    // taken. Saving has to fall within them for the -1 suffix to be needed.
    for (int s = 0; s < 3; ++s) {
        const QString path = QDir(dir).filePath(
            QStringLiteral("Screenshot-%1.png").arg(now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss"))));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier picture");
        taken << path;
    }
    auto layer = makeLayer(doc);
    QSignalSpy finished(SignalBus::get(), &SignalBus::takingScreenshotFinished);
    drag(layer.get(), QPoint(11, 11), QPoint(41, 31));
    QTest::keyClick(layer.get(), Qt::Key_Enter);
    QCOMPARE(finished.count(), 1);
    const QString saved = finished.first().at(2).toString();
    QVERIFY(!taken.contains(saved));
    QVERIFY(saved.endsWith(QStringLiteral("-1.png")));
    QCOMPARE(QImage(saved).size(), QSize(60, 40));
    for (const QString &path : taken) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier picture"));
    }
}

// A failed save leaves the capture open: one warning, no finished signal, and the layer still up
// with its selection.
void TestScreenCapture::failedSaveWarnsAndKeepsTheCapture()
{
    ScriptedModalCalls modal;
    // The document's folder is gone.
    const QString doc = TestEnvironment::makeTempDir(QStringLiteral("gone")) + QStringLiteral("/missing/notes.md");
    auto layer = makeLayer(doc);
    QSignalSpy finished(SignalBus::get(), &SignalBus::takingScreenshotFinished);
    drag(layer.get(), QPoint(11, 11), QPoint(41, 31));
    QTest::keyClick(layer.get(), Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("warning"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("Save Error"));
    QVERIFY(modal.calls.first().text.startsWith(QStringLiteral("The screenshot could not be saved to \"")));
    QVERIFY(layer->isVisible());
    QCOMPARE(layer->selection(), QRect(QPoint(11, 11), QPoint(40, 30)));
}

// Two layers on one screen play the part of two screens. Escape goes to one of them, and the other
// has to close as well with no session to tell it. The cancel is announced once, not once a layer.
void TestScreenCapture::escapeCancelsEveryLayer()
{
    const QString doc = documentIn(TestEnvironment::makeTempDir(QStringLiteral("esc")));
    auto other = makeLayer(doc);
    auto layer = makeLayer(doc);
    QVERIFY(other->isVisible());
    QSignalSpy cancelled(SignalBus::get(), &SignalBus::takingScreenshotCancelled);
    QSignalSpy finished(SignalBus::get(), &SignalBus::takingScreenshotFinished);
    drag(layer.get(), QPoint(11, 11), QPoint(41, 31));
    QTest::keyClick(layer.get(), Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!layer->isVisible());
    QVERIFY(!other->isVisible());
    QVERIFY(QDir(QFileInfo(doc).absolutePath()).entryList({QStringLiteral("*.png")}).isEmpty());
}

// Return needs both a valid selection and a document path. One spy counts over both halves, so it
// has to stay at 0 throughout.
void TestScreenCapture::enterWithoutSelectionDoesNothing()
{
    const QString doc = documentIn(TestEnvironment::makeTempDir(QStringLiteral("enter")));
    auto layer = makeLayer(doc);
    QSignalSpy finished(SignalBus::get(), &SignalBus::takingScreenshotFinished);
    QTest::keyClick(layer.get(), Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
    QVERIFY(layer->isVisible());

    // Nor without a document.
    auto noDocument = makeLayer(QString());
    drag(noDocument.get(), QPoint(11, 11), QPoint(41, 31));
    QTest::keyClick(noDocument.get(), Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
}

// The selection covers 101 to 200 both ways, so (400, 300) lies outside it. A press and release
// there without a move drops the selection, hides the toolbar and lets the magnifier show again.
void TestScreenCapture::clickOutsideSelectionClearsIt()
{
    auto layer = makeLayer(QStringLiteral("/tmp/none.md"));
    drag(layer.get(), QPoint(101, 101), QPoint(201, 201));
    QVERIFY(layer->selection().isValid());
    QVERIFY(layer->toolbar()->isVisible());
    send(layer.get(), QEvent::MouseButtonPress, QPoint(400, 300));
    send(layer.get(), QEvent::MouseButtonRelease, QPoint(400, 300));
    QVERIFY(!layer->selection().isValid());
    QVERIFY(!layer->toolbar()->isVisible());
    QVERIFY(layer->shouldShowPreviewPopup());
    QCOMPARE(layer->dragMode(), int(ScreenCaptureLayer::DragNone));
}

void TestScreenCapture::resizeHandlesFlipAndKeepTheOtherAxis()
{
    auto layer = makeLayer(QStringLiteral("/tmp/none.md"));
    drag(layer.get(), QPoint(101, 101), QPoint(201, 161));
    const QRect before(QPoint(101, 101), QPoint(200, 160));
    QCOMPARE(layer->selection(), before);
    // Handles are 6 by 6 and centred on the edge, where the right and bottom edges lie one past
    // the last point. Left handle: 101 - 3 = 98, and half the height of 60 further down. Corner:
    // 201 - 3 = 198 and 161 - 3 = 158.
    QCOMPARE(layer->resizeHandleLeft(), QRect(98, 98 + 60 / 2, 6, 6));
    QCOMPARE(layer->resizeHandleBottomRight(), QRect(198, 158, 6, 6));

    // The left edge dragged past the right edge and far down: only left and right change.
    drag(layer.get(), layer->resizeHandleLeft().center(), QPoint(251, 400));
    // The old right edge at 201 becomes the left one, and the dragged edge stops at 251, so 201 to
    // 250 remain. The edge goes to the pointer itself: the handle was gripped at x 100, and adding
    // the distance of 151 to 101 would give 252.
    QCOMPARE(layer->selection(), QRect(QPoint(201, 101), QPoint(250, 160)));

    // The bottom-right corner dragged past the top-left corner flips the rectangle.
    drag(layer.get(), layer->resizeHandleBottomRight().center(), QPoint(151, 51));
    // The fixed corner (201, 101) is now the end past the last point, hence 200 and 100.
    QCOMPARE(layer->selection(), QRect(QPoint(151, 51), QPoint(200, 100)));
}

// The rows depend on the screen's height, as the toolbar goes where there is room. Ending at h -
// 10 leaves too little below the selection; starting at 11 as well leaves too little above it.
void TestScreenCapture::toolbarPlacement_data()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int h = screen.height();
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("below");
    QTest::addColumn<bool>("above");
    QTest::newRow("room below") << QPoint(101, 101) << QPoint(301, 201) << true << false;
    QTest::newRow("room above only") << QPoint(101, 101) << QPoint(301, h - 10) << false << true;
    QTest::newRow("no room") << QPoint(101, 11) << QPoint(301, h - 10) << false << false;
}

void TestScreenCapture::toolbarPlacement()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, below);
    QFETCH(bool, above);
    auto layer = makeLayer(QStringLiteral("/tmp/none.md"));
    drag(layer.get(), from, to);
    const QRect selection = layer->selection();
    const QRect bar = layer->toolbar()->geometry();
    QVERIFY(layer->toolbar()->isVisible());
    QCOMPARE(bar.right(), selection.right());
    // The gap is five rows in all three cases: below a selection ending at 200 the bar starts at
    // 206, above one starting at 101 it ends at 95, and inside, the selection's last five rows
    // stay free.
    if (below)
        QCOMPARE(bar.top(), selection.bottom() + 6);
    else if (above)
        QCOMPARE(bar.bottom(), selection.top() - 6);
    else
        QCOMPARE(bar.bottom(), selection.bottom() - 5);
}

void TestScreenCapture::toolbarButtons()
{
    ScreenCaptureToolbar toolbar;
    QCOMPARE(toolbar.objectName(), QStringLiteral("ScreenCaptureToolbar"));
    QCOMPARE(toolbar.btnOk()->svgFilename(), QStringLiteral(":/icons/checked.svg"));
    QCOMPARE(toolbar.btnCancel()->svgFilename(), QStringLiteral(":/icons/close.svg"));
    QCOMPARE(toolbar.btnOk()->size(), QSize(32, 32));
    // OK at the right end.
    toolbar.show();
    QVERIFY(toolbar.btnOk()->x() > toolbar.btnCancel()->x());

    const QString doc = documentIn(TestEnvironment::makeTempDir(QStringLiteral("buttons")));
    auto layer = makeLayer(doc);
    QSignalSpy cancelled(SignalBus::get(), &SignalBus::takingScreenshotCancelled);
    QSignalSpy finished(SignalBus::get(), &SignalBus::takingScreenshotFinished);
    drag(layer.get(), QPoint(11, 11), QPoint(41, 31));
    QTest::mouseClick(layer->toolbar()->btnOk(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(cancelled.count(), 0);

    // The spies go on counting over both layers. The first one still exists when the second is
    // cancelled, and must add no signal of its own.
    auto second = makeLayer(doc);
    drag(second.get(), QPoint(11, 11), QPoint(41, 31));
    QTest::mouseClick(second->toolbar()->btnCancel(), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(finished.count(), 1);
}

// The magnifier's usual place is to the left of and below the pointer. Near the left edge it goes
// to the right, near the bottom edge above; the two directions are decided separately.
void TestScreenCapture::magnifierPositionNearEdges_data()
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<bool>("leftOfCursor");
    QTest::addColumn<bool>("belowCursor");
    QTest::newRow("middle") << QPoint(400, 200) << true << true;
    QTest::newRow("left edge") << QPoint(20, 200) << false << true;
    QTest::newRow("bottom edge") << QPoint(400, screen.height() - 20) << true << false;
    QTest::newRow("top-left pixel") << QPoint(1, 1) << false << true;
}

void TestScreenCapture::magnifierPositionNearEdges()
{
    QFETCH(QPoint, mouse);
    QFETCH(bool, leftOfCursor);
    QFETCH(bool, belowCursor);
    auto layer = makeLayer(QStringLiteral("/tmp/none.md"));
    send(layer.get(), QEvent::MouseMove, mouse);
    // Paints the layer now instead of at the next paint event, so the popup's rectangle and colour
    // text can be read right after the move.
    layer->grab();
    const QRect popup = layer->lastPreviewPopupRect();
    QVERIFY(!popup.isNull());
    QCOMPARE(popup.width(), 96);
    QCOMPARE(popup.right() < mouse.x(), leftOfCursor);
    QCOMPARE(popup.top() > mouse.y(), belowCursor);
    // The colour under the cursor: screen point (x - 1, y - 1), grab pixel twice that.
    const QPoint grabPixel = (mouse - QPoint(1, 1)) * 2;
    // In the middle row (400, 200) is grab pixel (798, 398): red 798 & 255 = 30, green 142, blue 3
    // << 4 | 1 = 49, so #1E8E31.
    const QColor expected = syntheticGrab(QGuiApplication::primaryScreen()).toImage().pixelColor(grabPixel);
    if (mouse.x() > 1)
        QCOMPARE(layer->hexText(), expected.name().toUpper());
}

void TestScreenCapture::rightClickCopiesColourValuesWithoutLoggingThem()
{
    auto layer = makeLayer(QStringLiteral("/tmp/none.md"));
    QCOMPARE(layer->tipText(), QStringLiteral("Right-click to copy color values"));
    send(layer.get(), QEvent::MouseMove, QPoint(200, 200));
    layer->grab();
    // Screen point (199, 199) is grab pixel (398, 398).
    QCOMPARE(layer->hexText(), QStringLiteral("#8E8E11"));
    QCOMPARE(layer->rgbText(), QStringLiteral("rgb(142,142,17)"));

    LogCapture log;
    send(layer.get(), QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton);
    send(layer.get(), QEvent::MouseButtonRelease, QPoint(200, 200), Qt::RightButton);
    QCOMPARE(ClipboardProxy::get()->text(), QStringLiteral("#8E8E11 rgb(142,142,17)"));
    QCOMPARE(layer->tipText(), QStringLiteral("Color values have been copied"));
    // With an empty log the loop below would check nothing and pass; this flag demands that the
    // copying was logged.
    bool copyLogged = false;
    for (const auto &message : log.messages()) {
        QVERIFY2(!message.second.contains(QStringLiteral("8E8E11")), qPrintable(message.second));
        QVERIFY2(!message.second.contains(QStringLiteral("rgb(")), qPrintable(message.second));
        copyLogged = copyLogged || message.second.contains(QStringLiteral("copied"));
    }
    QVERIFY(copyLogged);
}

void TestScreenCapture::sessionLaysOneLayerPerScreen()
{
    ScreenCaptureSession session;
    session.setCaptureDelay(0);
    int grabs = 0;
    session.setScreenGrabber([&](QScreen *screen) {
        ++grabs;
        return syntheticGrab(screen);
    });
    // start() returns before the layers are up. wait() counts a signal sent while it waits, so one
    // sent from within start() would make it time out.
    QSignalSpy shown(&session, &ScreenCaptureSession::layersShown);
    session.start(7, QStringLiteral("/tmp/doc.md"));
    QVERIFY(shown.wait(2000));
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(grabs, screens.size());
    QCOMPARE(session.layers().size(), screens.size());
    for (int i = 0; i < screens.size(); ++i) {
        QCOMPARE(session.layers().at(i)->geometry(), screens.at(i)->geometry().adjusted(-1, -1, 1, 1));
        QVERIFY(session.layers().at(i)->isVisible());
        QCOMPARE(session.layers().at(i)->scale(), 2.0);
    }
    // Sent by hand in place of a layer's Escape. The layers are hidden but stay in the session's
    // list, where the next lines find them.
    emit SignalBus::get()->takingScreenshotCancelled();
    QVERIFY(!session.layers().first()->isVisible());

    // The next capture replaces the layers of the last one.
    QPointer<ScreenCaptureLayer> previous = session.layers().first();
    session.start(8, QStringLiteral("/tmp/doc.md"));
    QVERIFY(shown.wait(2000));
    // The QPointer turns null once the old layer is destroyed. QTRY_VERIFY runs the event loop
    // meanwhile, in case the deletion was put off to it.
    QTRY_VERIFY(previous.isNull());
    QCOMPARE(session.layers().size(), screens.size());
}

// A null pixmap stands for a screen that couldn't be grabbed. The capture has to end as a
// cancelled one, so that whoever waits for it gets an answer, with no layer and a single warning.
void TestScreenCapture::sessionWithoutPictureCancelsAndWarnsOnce()
{
    ScreenCaptureSession session;
    session.setCaptureDelay(0);
    session.setScreenGrabber([](QScreen *) { return QPixmap(); });
    QSignalSpy cancelled(SignalBus::get(), &SignalBus::takingScreenshotCancelled);
    QSignalSpy shown(&session, &ScreenCaptureSession::layersShown);
    LogCapture log;
    session.start(7, QStringLiteral("/tmp/doc.md"));
    QTRY_COMPARE(cancelled.count(), 1);
    QCOMPARE(shown.count(), 0);
    QVERIFY(session.layers().isEmpty());
    QCOMPARE(log.texts(QtWarningMsg).size(), 1);
}

// Two parties can bring the hidden window back: the controller when the capture ends, and the tray
// when the application becomes active. The second must not happen while the layer is up, or the
// window would cover or deactivate it.
void TestScreenCapture::windowStaysHiddenWhileTheLayerIsActive()
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The tray brings a hidden window back when the application becomes active.
    SystemTrayIcon tray(&window, nullptr);
    ScreenshotController controller(&window, nullptr);
    controller.session()->setCaptureDelay(0);
    controller.session()->setScreenGrabber(&TestScreenCapture::syntheticGrab);
    QSignalSpy shown(controller.session(), &ScreenCaptureSession::layersShown);
    const QString doc = documentIn(TestEnvironment::makeTempDir(QStringLiteral("hidden")));

    emit SignalBus::get()->takingScreenshotRequested(4242, doc);
    // Checked with no event loop in between: the window is hidden before the request returns,
    // ahead of the grab.
    QVERIFY(!window.isVisible());
    QVERIFY(shown.wait(2000));
    ScreenCaptureLayer *layer = controller.session()->layers().first();
    layer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(layer));
    // On a desktop the hidden window left the application inactive, and the
    // layer taking the keys makes it active again. The offscreen platform
    // keeps it active throughout: its report of the change is sent here.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Lets queued work run, so a show() put off to the event loop would be caught by the next
    // check.
    QCoreApplication::processEvents();
    QVERIFY(!window.isVisible());
    QVERIFY(layer->isActiveWindow());

    // Escape reaches the layer and ends the capture: the window is back.
    QTest::keyClick(layer, Qt::Key_Escape);
    QVERIFY(!layer->isVisible());
    QVERIFY(window.isVisible());
}

void TestScreenCapture::grabAndLook()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // A desktop-like picture under the layer, so the dimming shows.
    QImage desktop(screen->size() * 2, QImage::Format_RGB32);
    desktop.fill(QColor(QStringLiteral("#5b8cc9")));
    {
        QPainter painter(&desktop);
        painter.fillRect(QRect(80, 80, 700, 500), Qt::white);
        painter.setPen(QPen(QColor(QStringLiteral("#c0392b")), 8));
        painter.drawEllipse(QRect(200, 200, 300, 200));
        painter.setFont(QFont(QStringLiteral("Sans"), 40));
        painter.setPen(Qt::black);
        painter.drawText(QPoint(150, 160), QStringLiteral("Quarterly notes"));
    }
    const QPixmap grab = QPixmap::fromImage(desktop);
    const QString folder = WidgetGrab::folder(QStringLiteral("screenshot"));
    // Puts the layer's own picture over the desktop picture shrunk to the layer's size, so
    // see-through parts show what lies beneath. QVERIFY in here leaves just the lambda: the test
    // is marked as failed, but the next pictures are still made.
    auto look = [&](ScreenCaptureLayer *layer, const QString &name) {
        QImage composed = desktop.scaled(layer->size()).convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&composed);
        painter.drawImage(0, 0, layer->grab().toImage());
        painter.end();
        QVERIFY(composed.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    };

    auto hovering = makeLayer(QStringLiteral("/tmp/none.md"), grab);
    // This is desktop pixel (202, 300), on the leftmost part of the ellipse, whose 8 pixel pen
    // runs from about 196 to 204 there.
    send(hovering.get(), QEvent::MouseMove, QPoint(102, 151));
    look(hovering.get(), QStringLiteral("magnifier"));

    auto selecting = makeLayer(QStringLiteral("/tmp/none.md"), grab);
    drag(selecting.get(), QPoint(61, 61), QPoint(301, 221));
    look(selecting.get(), QStringLiteral("selection"));

    ScreenCaptureToolbar toolbar;
    const QString fault = WidgetGrab::grabAndCheck(&toolbar, folder, QStringLiteral("toolbar"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TestScreenCapture)
#include "tst_screencapture.moc"
