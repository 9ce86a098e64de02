/*
 * Paints the start-up window and keeps its progress current while the program loads. Progress
 * arrives through the setProgress overloads, either directly or from the bus signal about reopened
 * files; both store the clamped value and repaint, and drawContents then paints the whole picture
 * from m_progress, m_progressMessage and the current appearance. While the window is shown, an
 * event filter on the application watches for modal windows and closes the splash when one
 * appears. The layout uses fixed pixel positions, so a change to one offset usually has to be
 * matched in its neighbours.
 */
#include "app/shell/SplashScreen.h"

#include "QyVersion.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/platform/AppUtils.h"
#include "utils/QtLog.h"

#include <QApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStaticText>
#include <QSvgRenderer>
#include <QTextOption>

#include <cmath>

namespace {

// Left edge of the texts and the bar. progressBarRect takes twice this value, 255, off the width,
// so a full bar has the same margin on both sides.
const double SPLASH_TEXT_LEFT = 127.5;
const int SPLASH_BAND_HEIGHT = 140;

QFont splashFontOfSize(int pixelSize)
{
    // Starts from the menu font of the platform but sets the size in pixels, because the positions
    // in drawContents are fixed pixel values too.
    QFont font = QApplication::font("QMenu");
    font.setPixelSize(pixelSize);
    return font;
}

// Fills the area from (0, top) with copies of the picture at its default size.
void tileSplashPattern(QPainter *painter, const QString &resource, int width, int height, int top)
{
    QSvgRenderer renderer(resource);
    const QSize tile = renderer.defaultSize();
    if (!renderer.isValid() || tile.isEmpty())
        return;
    // Rounding up lets the last row and column reach the edge: a width of 600 with tiles 250 wide
    // gives 3 columns, 750 in all. The caller's clip cuts off the excess. The check above also
    // keeps an empty tile size out of these divisions.
    const int rows = int(std::ceil(double(height) / tile.height()));
    const int columns = int(std::ceil(double(width) / tile.width()));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            renderer.render(painter, QRectF(c * tile.width(), r * tile.height() + top, tile.width(), tile.height()));
    }
}

} // namespace

SplashScreen::SplashScreen()
    : QSplashScreen(QPixmap())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The base class gets an empty pixmap and so has no picture to take a size from; the size must
    // be set here.
    resize(SPLASH_WIDTH, SPLASH_HEIGHT);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Centres by hand within the area free of task bars: for an available area of 1920 by 1040
        // at the origin, the centre (959, 519) gives the top left corner (659, 359).
        move(available.center() - QPoint(SPLASH_WIDTH / 2, SPLASH_HEIGHT / 2));
    }
    connect(SignalBus::get(), &SignalBus::updateSplashFilesProgress, this,
            &SplashScreen::onUpdateSplashFilesProgress);
}

void SplashScreen::showEvent(QShowEvent *event)
{
    QSplashScreen::showEvent(event);
    // Installed on the application object, the filter sees the events of other windows as well.
    // hideEvent takes it off again, so the cost is paid only while the splash shows.
    qApp->installEventFilter(this);
}

void SplashScreen::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QSplashScreen::hideEvent(event);
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the watched window handles its own show event, so the splash is gone
    // first. The isWidgetType test is what makes the static_cast below valid. The event is passed
    // on, not swallowed.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->isModal() && isVisible()) {
            QtLog::info() << "SplashScreen - a box is shown, the splash closes first: " << widget->windowTitle();
            close();
        }
    }
    return QSplashScreen::eventFilter(watched, event);
}

void SplashScreen::setClampedProgress(double progress)
{
    m_progress = qBound(0.0, progress, 1.0);
}

void SplashScreen::setProgress(double progress)
{
    setClampedProgress(progress);
    // Paints immediately instead of scheduling an update, since start-up work may keep the event
    // loop from running between two steps.
    repaint();
}

void SplashScreen::setProgress(double progress, SplashScreen::MessageIndex messageIndex, const QString &text)
{
    switch (messageIndex) {
    case Initializing:
        m_progressMessage = tr("Initializing...");
        break;
    case LoadingProjects:
        m_progressMessage = tr("Loading last opened projects...");
        break;
    case LoadingFiles:
        m_progressMessage = tr("Loading last opened files...");
        break;
    default:
        m_progressMessage.clear();
        break;
    }
    if (!text.isEmpty())
        m_progressMessage += QLatin1Char(' ') + text;
    // Called last, so that the single repaint shows the new message together with the new value.
    setProgress(progress);
}

void SplashScreen::onUpdateSplashFilesProgress(int opened, int totalCount)
{
    // Only sent with a total of at least one; a zero total would divide by zero.
    if (totalCount <= 0)
        return;
    const QString text = QStringLiteral("%1/%2").arg(opened).arg(totalCount);
    // The files take the upper 80 % of the bar: 3 of 4 files give 0.75 * 0.8 + 0.2 = 0.8, with
    // "3/4" after the message.
    setProgress(double(opened) / double(totalCount) * 0.8 + 0.2, LoadingFiles, text);
}

double SplashScreen::progressBarTop() const
{
    // The bar hangs below the version line, whose baseline is at 165, by the height of its 12
    // pixel font plus 30. Moving the version text in drawContents means changing this 165 as well.
    return 165 + QFontMetricsF(splashFontOfSize(12)).height() + 30;
}

QRectF SplashScreen::progressBarRect() const
{
    // At a width of 600 the full bar is 345 wide; a progress of 0.5 gives 172.5.
    return QRectF(SPLASH_TEXT_LEFT, progressBarTop(), (width() - 255) * m_progress, 3);
}

void SplashScreen::drawContents(QPainter *painter)
{
    const Appearance *appearance = Appearance::current();
    const int w = width();
    const int h = height();
    painter->setRenderHint(QPainter::Antialiasing);

    // Top band and its pattern.
    painter->setPen(Qt::NoPen);
    painter->setBrush(appearance->workspaceBackground);
    painter->drawRoundedRect(QRectF(0, 0, w, SPLASH_BAND_HEIGHT), 5, 5);
    const QColor band = appearance->workspaceBackground;
    // One channel below 127 is enough to choose the pattern for dark bands; the light one needs
    // all three at 127 or more.
    const bool darkBand = band.red() < 127 || band.green() < 127 || band.blue() < 127;
    // The clip would otherwise stay in force and cut off everything painted after the band.
    painter->save();
    painter->setClipRect(QRect(0, 0, w, SPLASH_BAND_HEIGHT));
    tileSplashPattern(painter,
                      darkBand ? QStringLiteral(":/images/node_background_black.svg")
                               : QStringLiteral(":/images/node_background_light.svg"),
                      w, h, 0);
    painter->restore();

    // Lower part, meeting the band without a gap, and its pattern.
    painter->setBrush(appearance->background);
    // Both rounded shapes have a corner radius of 5 and meet at 140. This strip from 135 to 145
    // fills the notches their corners leave at the sides.
    painter->drawRect(QRectF(0, 135, w, 10));
    painter->drawRoundedRect(QRectF(0, SPLASH_BAND_HEIGHT, w, h - SPLASH_BAND_HEIGHT), 5, 5);
    painter->save();
    painter->setClipRect(QRect(0, SPLASH_BAND_HEIGHT, w, h - SPLASH_BAND_HEIGHT));
    tileSplashPattern(painter, QStringLiteral(":/images/background_bubbles.svg"), w, h, SPLASH_BAND_HEIGHT);
    painter->restore();

    QSvgRenderer(QStringLiteral(":/icons/quillory.svg")).render(painter, QRectF(25, 25, 90, 90));

    // Name and slogan.
    const QFont font36 = splashFontOfSize(36);
    const QFontMetricsF metrics36(font36);
    const double a36 = metrics36.ascent();
    const double h36 = metrics36.height();
    painter->setPen(appearance->workspaceForeground);
    painter->setFont(font36);
    painter->drawText(QPointF(SPLASH_TEXT_LEFT, a36 + 29), tr("Quillory"));

    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter->setFont(splashFontOfSize(16));
    QStaticText slogan(tr("Write, outline and publish from one quiet place."));
    slogan.setTextOption(wrapping);
    slogan.setTextWidth(w - SPLASH_TEXT_LEFT);
    // drawStaticText takes the top left corner of the text, while drawText above takes the
    // baseline; hence the font height in this offset.
    painter->drawStaticText(QPointF(SPLASH_TEXT_LEFT, a36 + 29 + h36 - 20), slogan);

    // Version.
    const QFont font12 = splashFontOfSize(12);
    const QFontMetricsF metrics12(font12);
    QColor versionColor = appearance->foreground;
    versionColor.setAlpha(192);
    painter->setPen(versionColor);
    painter->setFont(font12);
    const QString version = AppUtils::getAppVersionForDisplay(QString::fromLatin1(getQyAppVersion()),
                                                              QString::fromLatin1(getQyAppVersionLabel()),
                                                              QString::fromLatin1(getQyAppGitRevision()));
    painter->drawText(QPointF(SPLASH_TEXT_LEFT, 165), tr("Version") + QLatin1Char(' ') + version);

    // Progress bar and message.
    const double barTop = progressBarTop();
    painter->setPen(Qt::NoPen);
    painter->setBrush(appearance->colorOrange);
    painter->drawRoundedRect(progressBarRect(), 2, 2);
    if (!m_progressMessage.isEmpty()) {
        painter->setPen(appearance->colorBrown);
        painter->setFont(splashFontOfSize(11));
        // The baseline lies 13 pixels below the bar, which is 3 pixels high.
        painter->drawText(QPointF(127, int(barTop + 3 + 13)), m_progressMessage);
    }

    // Rights notice.
    QColor rightsColor = appearance->foreground;
    rightsColor.setAlpha(128);
    painter->setPen(rightsColor);
    painter->setFont(font12);
    QStaticText rights(tr("Copyright © 2019-%1 Quillory Software. All rights reserved.")
                           .arg(QDate::currentDate().year()));
    rights.setTextOption(wrapping);
    rights.setTextWidth(w - SPLASH_TEXT_LEFT - 25);
    painter->drawStaticText(QPointF(SPLASH_TEXT_LEFT, metrics12.ascent() + h - metrics12.height() - 40), rights);
}
