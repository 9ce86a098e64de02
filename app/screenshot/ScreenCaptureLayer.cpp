/*
 * Dims one screen with a translucent window, lets the user drag out and adjust a rectangle, and
 * saves that part of the screen's grab as a PNG beside the document. A press chooses a drag mode
 * and freezes the starting rectangle, moves rebuild the selection from it, and a release returns
 * to DragNone; painting and the toolbar's place follow from this state. Selections are in logical
 * pixels and the grab in device pixels, with scale() between them. Enter, a double click and the
 * OK button meet in saveScreenshotAndFinish, while finishing and cancelling travel over SignalBus
 * so that the layers of other screens hide too.
 */
#include "app/screenshot/ScreenCaptureLayer.h"

#include "app/helpers/ClipboardProxy.h"
#include "app/screenshot/ScreenCaptureToolbar.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/platform/MacUtils.h"
#include "utils/widgets/SvgWidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {

QColor captureDimColor(double alpha)
{
    QColor color(QStringLiteral("#313131"));
    color.setAlphaF(alpha);
    return color;
}

// On one axis a resize spans from the fixed anchor to the mouse; crossing the
// anchor flips the side.
QPair<int, int> captureSpan(int anchor, int value)
{
    // The right and bottom of a QRect are its last pixels inside, hence the minus one. With the
    // anchor at 100, a mouse at 150 gives 100 to 149 and one at 60 gives 60 to 99. A mouse on the
    // anchor gives 100 to 99, an invalid, empty span.
    return qMakePair(std::min(anchor, value), std::max(anchor, value) - 1);
}

} // namespace

ScreenCaptureLayer::ScreenCaptureLayer(QScreen *screen, const QPixmap &pixmap, const QString &docFilePath,
                                       qint64 editorId)
    : QWidget(nullptr)
    , m_screen(screen)
    , m_pixmap(pixmap)
    , m_docFilePath(docFilePath)
    , m_editorId(editorId)
    , m_toolbar(new ScreenCaptureToolbar(this))
    , m_cursor(QPixmap(QStringLiteral(":/icons/cursor_screenshot.png")))
    , m_tipText(tr("Right-click to copy color values"))
    , m_tipTime(QDateTime::currentMSecsSinceEpoch())
{
    // Without tracking, moves would arrive only while a button is held, and the magnifier and
    // hover cursor would not follow the mouse.
    setMouseTracking(true);
    m_toolbar->hide();
    setCursor(m_cursor);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Lets the real screen show through the half-transparent dimming; the grab itself is painted
    // only inside the magnifier.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StaticContents);
    MacUtils::makeTopLevelBorderlessTransparentWindow(this, 1.0);

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::takingScreenshotCancelled, this, &ScreenCaptureLayer::onTakingScreenshotCancelled);
    connect(bus, &SignalBus::takingScreenshotFinished, this, &ScreenCaptureLayer::onTakingScreenshotFinished);
    connect(m_toolbar->btnOk(), &SvgWidget::mouseReleased, this, &ScreenCaptureLayer::onToolbarBtnOkClicked);
    connect(m_toolbar->btnCancel(), &SvgWidget::mouseReleased, this, &ScreenCaptureLayer::onToolbarBtnCancelClicked);
    m_tipColor = Appearance::current()->colorOrange;
}

ScreenCaptureLayer::~ScreenCaptureLayer() = default;

QSize ScreenCaptureLayer::screenSize() const
{
    return m_screen ? m_screen->size() : size();
}

double ScreenCaptureLayer::scale() const
{
    // Device pixels per logical pixel: a grab 2880 wide on a screen 1440 wide gives 2.0. A width
    // of zero falls back to 1.0 instead of dividing by it.
    const int logicalWidth = screenSize().width();
    return logicalWidth > 0 ? double(m_pixmap.width()) / logicalWidth : 1.0;
}

QRect ScreenCaptureLayer::cursorRect(const QPoint &pos) const
{
    // A box of 16 by 16 around the mouse: (100, 50) gives 92 to 107 across and 42 to 57 down. At
    // zero or below on either axis the result is null, which also switches off the clear spot and
    // the magnifier in paintEvent.
    if (pos.x() > 0 && pos.y() > 0)
        return QRect(QPoint(pos.x() - 8, pos.y() - 8), QPoint(pos.x() + 7, pos.y() + 7));
    return QRect();
}

void ScreenCaptureLayer::reset()
{
    m_pressPos = QPoint(0, 0);
    m_selection = QRect();
    m_dragMode = DragNone;
    // The mode and selection are cleared first, so the updateToolbar call that follows finds no
    // valid selection and hides the bar.
    update();
    updateToolbar();
}

// Resize handles: squares of the handle size centred on the selection's edges
// and corners; null without a valid selection.

QRect ScreenCaptureLayer::resizeHandleLeft() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.left() - d, m_selection.top() + m_selection.height() / 2 - d, m_handleSize, m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleRight() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    // right() is the last column inside, so one is added to centre the handle on the outer edge: a
    // selection from 100 to 149 has that edge at 150. The bottom handles add one for the same
    // reason.
    return QRect(m_selection.right() - d + 1, m_selection.top() + m_selection.height() / 2 - d, m_handleSize,
                 m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleTop() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.left() + m_selection.width() / 2 - d, m_selection.top() - d, m_handleSize, m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleBottom() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.left() + m_selection.width() / 2 - d, m_selection.bottom() - d + 1, m_handleSize,
                 m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleTopLeft() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.left() - d, m_selection.top() - d, m_handleSize, m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleTopRight() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.right() - d + 1, m_selection.top() - d, m_handleSize, m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleBottomLeft() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.left() - d, m_selection.bottom() - d + 1, m_handleSize, m_handleSize);
}

QRect ScreenCaptureLayer::resizeHandleBottomRight() const
{
    if (!m_selection.isValid())
        return QRect();
    const int d = m_handleSize / 2;
    return QRect(m_selection.right() - d + 1, m_selection.bottom() - d + 1, m_handleSize, m_handleSize);
}

bool ScreenCaptureLayer::shouldPaintResizeHandles() const
{
    // During a drag the rectangle from the press decides: a selection being drawn for the first
    // time shows no handles until the release, while one being resized keeps them.
    return m_dragMode == DragNone ? m_selection.isValid() : m_pressRect.isValid();
}

bool ScreenCaptureLayer::shouldPaintCursorRect() const
{
    return m_dragMode == DragNone && !m_selection.isValid();
}

bool ScreenCaptureLayer::shouldShowPreviewPopup() const
{
    return m_dragMode >= DragLeft || (m_dragMode == DragNone && !m_selection.isValid());
}

void ScreenCaptureLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isActiveWindow();
    const QRect cursor = cursorRect(m_mousePos);
    // The clear spot marks the aiming phase, before a selection exists; once there is one, the
    // spot would only hide its border.
    const bool clearSpot = m_dragMode == DragNone && !m_selection.isValid() && cursor.isValid();

    // The dimming is one path with holes cut out, so the selection and the spot stay at full
    // brightness. An inactive layer keeps the path whole and stops after filling it.
    QPainterPath dimmed;
    dimmed.addRect(rect());
    if (active) {
        if (m_selection.isValid()) {
            QPainterPath selected;
            selected.addRect(m_selection);
            dimmed = dimmed.subtracted(selected);
        }
        if (clearSpot) {
            QPainterPath spot;
            spot.addEllipse(cursor);
            dimmed = dimmed.subtracted(spot);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.fillPath(dimmed, captureDimColor(0.5));
    if (!active)
        return;

    const Appearance *appearance = Appearance::current();
    painter.setPen(QPen(appearance->colorRed, 1, Qt::SolidLine));
    // Never fully transparent, so that the window keeps receiving the mouse there.
    QColor almostClear(Qt::white);
    almostClear.setAlphaF(0.01);
    painter.setBrush(almostClear);
    if (m_selection.isValid())
        painter.drawRect(m_selection);
    if (shouldPaintResizeHandles())
        paintResizeHandles(&painter);
    if (clearSpot)
        painter.drawEllipse(cursor);
    // The magnifier helps to place a border, so it shows while aiming and resizing, not while a
    // finished selection rests. The comparison depends on the numeric order of the drag modes,
    // with DragLeft the lowest that shows it.
    if (cursor.isValid() && (m_dragMode >= DragLeft || (m_dragMode == DragNone && !m_selection.isValid())))
        paintPreviewPopup(&painter);
}

void ScreenCaptureLayer::paintResizeHandles(QPainter *painter)
{
    // Checked again although the caller has asked: a resize dragged back onto its anchor makes the
    // current selection invalid while the rectangle from the press is still valid.
    if (!m_selection.isValid())
        return;
    painter->save();
    painter->setPen(QPen(Appearance::current()->colorRed, 1));
    painter->setBrush(Qt::white);
    const QRect handles[] = {resizeHandleLeft(),    resizeHandleRight(),    resizeHandleTop(),
                             resizeHandleBottom(),  resizeHandleTopLeft(),  resizeHandleTopRight(),
                             resizeHandleBottomLeft(), resizeHandleBottomRight()};
    for (const QRect &handle : handles)
        painter->drawRect(handle);
    painter->restore();
}

void ScreenCaptureLayer::paintPreviewPopup(QPainter *painter)
{
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(10);
    painter->setFont(font);
    // The line height of the small font; the text panel and the popup's height are built from it.
    const int F = painter->fontMetrics().boundingRect(QStringLiteral("(0,0)")).height();

    const QRect cursor = cursorRect(m_mousePos);
    const double s = scale();
    // With the mouse at (100, 100) and a scale of 2, the box starts at 92 and the crop at 182, 32
    // pixels wide and high. Near an edge of the grab the intersection cuts it smaller.
    const QRect crop = QRect(int((cursor.left() - 1) * s), int((cursor.top() - 1) * s), int(16 * s), int(16 * s))
                           .intersected(m_pixmap.rect());
    const int target = int(MAGNIFIER_SIZE * s);
    // Shrinks with a cut crop so that the zoom stays the same. At scale 2 a full crop of 32 gives
    // 192 device pixels and a corner crop of 20 by 20 gives 120; one of 20 by 32 keeps 192 as its
    // longer side and comes out 120 by 192.
    const int side = int(double(std::max(crop.width(), crop.height())) / (16 * s) * MAGNIFIER_SIZE * s);
    QPixmap magnified;
    // The fast transformation repeats pixels without blending them, so the colour read from the
    // enlarged picture below is one that occurs in the grab.
    if (!crop.isEmpty() && side > 0)
        magnified = m_pixmap.copy(crop).scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation);
    // Drawn at the grab's density: 16 logical pixels become 96.
    magnified.setDevicePixelRatio(s);

    // 96 rows for the magnifier and 3 * F + 8 for the text panel: with F at 12 the popup is 140
    // high.
    const int popupHeight = 3 * F + 104;
    const QSize screen = screenSize();
    const QPoint pos = calculatePreviewPopupPos(QRect(0, 0, screen.width() - 1, screen.height() - 1), cursor,
                                                MAGNIFIER_SIZE, popupHeight);
    const int X = pos.x();
    const int Y = pos.y();
    m_lastPopupRect = QRect(X, Y, MAGNIFIER_SIZE, popupHeight);

    // A crop cut by the screen's edge sits against the far side of the box.
    int imageX = X;
    int imageY = Y;
    // Near the left edge a picture 120 wide, where 192 is full, moves right by 96 - 60 = 36, which
    // keeps the grab's pixels under the cross-hair. Away from that edge it stays at X, because
    // there the missing part is on the right. The vertical test does the same for top and bottom.
    if (cursor.left() <= 95 && magnified.width() < target)
        imageX = int(96 - double(magnified.width()) / target * 96 + X);
    if (cursor.bottom() + 1 < screen.height() - popupHeight && magnified.height() < target)
        imageY = int(96 - double(magnified.height()) / target * 96 + Y);

    painter->setPen(Qt::NoPen);
    // A QRect made from two points includes both, so X to X + 95 is 96 columns. This backing
    // remains visible where a cut crop leaves the box empty.
    painter->fillRect(QRect(QPoint(X, Y), QPoint(X + 95, Y + 95)), captureDimColor(0.5));
    if (!magnified.isNull())
        painter->drawPixmap(imageX, imageY, magnified);

    const Appearance *appearance = Appearance::current();
    painter->setPen(QPen(appearance->colorLightGreen, 1));
    painter->drawLine(X, Y + 48, X + 96, Y + 48);
    painter->drawLine(X + 48, Y, X + 48, Y + 96);

    const QColor opaqueDim(QStringLiteral("#313131"));
    painter->fillRect(QRect(QPoint(X, Y + 96), QPoint(X + 95, Y + 103 + 3 * F)), opaqueDim);
    painter->setPen(QPen(opaqueDim, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(X, Y), QPoint(X + 95, Y + 103 + 3 * F)));

    // An empty crop leaves a null picture, for which the colour is black. QImage sizes are in
    // device pixels, so half of a width of 192 is column 96.
    const QImage magnifiedImage = magnified.toImage();
    const QColor color = magnifiedImage.isNull()
                             ? QColor(Qt::black)
                             : magnifiedImage.pixelColor(magnifiedImage.width() / 2, magnifiedImage.height() / 2);
    // Kept in members because a right click copies these texts: mouseReleaseEvent takes what the
    // last painted popup showed.
    m_hexText = color.name().toUpper();
    m_rgbText = QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());

    painter->setPen(Qt::white);
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    // The three text rows overlap slightly. With F at 12 they take rows 96 to 113, 112 to 123 and
    // 122 to 139 below Y, each centred in its own box.
    painter->drawText(QRect(QPoint(X, Y + 96), QPoint(X + 95, Y + 95 + F + 6)), centred,
                      QStringLiteral("(%1, %2)").arg(m_mousePos.x() - 1).arg(m_mousePos.y() - 1));
    painter->drawText(QRect(X, Y + 96 + (2 * F + 8) / 2, MAGNIFIER_SIZE, F), centred, m_hexText);
    painter->drawText(QRect(QPoint(X, Y + 103 + 3 * F - F - 5), QPoint(X + 95, Y + 103 + 3 * F)), centred, m_rgbText);

    // (0, 0) stands for no button held; reset and mouseReleaseEvent put it back. The tip's age is
    // tested only while painting, so an expired tip goes at the next repaint.
    const bool noGesture = m_pressPos == QPoint(0, 0);
    if (noGesture && QDateTime::currentMSecsSinceEpoch() - m_tipTime < TIP_DURATION_MS) {
        QFont tipFont = painter->font();
        tipFont.setPixelSize(12);
        painter->setFont(tipFont);
        const int tw = painter->fontMetrics().boundingRect(m_tipText).width();
        const int c = (X + X + 95) / 2;
        // Starts three rows below the panel, whose last row is Y + 103 + 3 * F, and is centred on
        // the popup whatever the length of the translated text.
        const QRect tipBox(QPoint(c - tw / 2, Y + 107 + 3 * F), QPoint(c - tw / 2 + tw + 5, Y + 112 + 4 * F));
        painter->fillRect(tipBox, captureDimColor(0.9));
        painter->setPen(m_tipColor);
        painter->drawText(tipBox, centred, m_tipText);
    }
    painter->restore();
}

QPoint ScreenCaptureLayer::calculatePreviewPopupPos(const QRect &screenRect, const QRect &cursorRect, double width,
                                                    double height) const
{
    const QRect &c = cursorRect;
    // The candidates are tried in order: left below, right below, left above, right above, each
    // with a gap of 8 pixels to the cursor box. The first that lies inside the layer and whose top
    // left corner is outside the selection wins; if none does, left below stays.
    const QPoint leftBelow(int(c.left() - 8 - width), int(c.bottom() + 9));
    const QPoint candidates[] = {leftBelow, QPoint(int(c.right() + 9), int(c.bottom() + 9)),
                                 QPoint(int(c.left() - 8 - width), int(c.top() - 8 - height)),
                                 QPoint(int(c.right() + 9), int(c.top() - 8 - height))};
    QPoint pos = leftBelow;
    for (const QPoint &candidate : candidates) {
        const bool fits = candidate.x() >= 0 && candidate.y() >= 0 && candidate.x() + width <= this->width()
                          && candidate.y() + height <= this->height();
        if (fits && !(m_selection.isValid() && m_selection.contains(candidate))) {
            pos = candidate;
            break;
        }
    }
    // These edge rules overrule the choice above, one axis at a time, and the later ones win. For
    // a cursor box from 92 to 107 and a width of 96 there is no room on the left, so x becomes
    // 116.
    if (width > c.left())
        pos.setX(c.right() + 9);
    if (height > c.top())
        pos.setY(c.bottom() + 9);
    if (c.right() + 1 > screenRect.width() - width)
        pos.setX(int(c.left() - 8 - width));
    if (c.bottom() + 1 > screenRect.height() - height)
        pos.setY(int(c.top() - 8 - height));
    return pos;
}

void ScreenCaptureLayer::mousePressEvent(QMouseEvent *event)
{
    QtLog::debug() << "ScreenCaptureLayer::mousePressEvent...";
    const QPoint p = event->localPos().toPoint();
    // Without a selection the handles are null and contain no point. Where the handles of a small
    // selection overlap, the first match counts, so edges go before corners.
    const QPair<QRect, int> handles[] = {
        {resizeHandleLeft(), DragLeft},           {resizeHandleRight(), DragRight},
        {resizeHandleTop(), DragTop},             {resizeHandleBottom(), DragBottom},
        {resizeHandleTopLeft(), DragTopLeft},     {resizeHandleTopRight(), DragTopRight},
        {resizeHandleBottomLeft(), DragBottomLeft}, {resizeHandleBottomRight(), DragBottomRight}};
    bool onHandle = false;
    for (const auto &handle : handles) {
        if (handle.first.contains(p)) {
            m_dragMode = handle.second;
            onHandle = true;
            break;
        }
    }
    if (!onHandle) {
        // Tested after the handles, which reach into the selection; the other way round, their
        // inner halves would start a move.
        if (m_selection.contains(p)) {
            m_dragMode = DragMove;
        } else if (m_dragMode == DragNone) {
            // A new selection grows from the press point.
            m_dragMode = DragBottomRight;
            m_selection = QRect();
        }
    }
    // Moves are worked out from this frozen rectangle and point, not from the previous move, so
    // crossing an edge and coming back restores the old shape. For a new selection the rectangle
    // is null, which tells mouseMoveEvent to anchor at the press point.
    m_pressRect = m_selection;
    m_pressPos = p;
}

void ScreenCaptureLayer::updateHoverCursor(const QPoint &m)
{
    // Edges, then corners, then the inside, the same precedence as in mousePressEvent, so that the
    // cursor announces the drag a press would start.
    if (resizeHandleLeft().contains(m) || resizeHandleRight().contains(m))
        setCursor(Qt::SizeHorCursor);
    else if (resizeHandleTop().contains(m) || resizeHandleBottom().contains(m))
        setCursor(Qt::SizeVerCursor);
    else if (resizeHandleTopLeft().contains(m) || resizeHandleBottomRight().contains(m))
        setCursor(Qt::SizeFDiagCursor);
    else if (resizeHandleTopRight().contains(m) || resizeHandleBottomLeft().contains(m))
        setCursor(Qt::SizeBDiagCursor);
    else if (m_selection.contains(m))
        setCursor(Qt::SizeAllCursor);
    else if (m_selection.isValid())
        setCursor(Qt::ArrowCursor);
    else
        setCursor(m_cursor);
}

void ScreenCaptureLayer::mouseMoveEvent(QMouseEvent *event)
{
    // Entering the layer of another screen activates it; the layer left behind gets
    // WindowDeactivate and resets, so a selection does not remain on two screens.
    if (!isActiveWindow())
        activateWindow();
    const QPoint m = event->localPos().toPoint();
    m_mousePos = m;
    const QRect &P = m_pressRect;
    const QPoint &S = m_pressPos;

    auto horizontal = [&](int anchor) {
        const auto span = captureSpan(anchor, m.x());
        m_selection.setLeft(span.first);
        m_selection.setRight(span.second);
    };
    auto vertical = [&](int anchor) {
        const auto span = captureSpan(anchor, m.y());
        m_selection.setTop(span.first);
        m_selection.setBottom(span.second);
    };

    switch (m_dragMode) {
    case DragNone:
        updateHoverCursor(m);
        break;
    case DragMove:
        // Nothing holds the moved rectangle on the screen; the part outside is cut off when
        // saving.
        if (P.isValid())
            m_selection = P.translated(m - S);
        break;
    case DragLeft:
        // Restores both axes before one is changed. The corner modes set all four sides and need
        // no such step.
        m_selection = P;
        // The anchor is the outer edge, one past the last column. For 100 to 149 it is 150: a
        // mouse at 80 gives 80 to 149, and one at 170 flips the selection to 150 to 169.
        horizontal(P.right() + 1);
        break;
    case DragRight:
        m_selection = P;
        horizontal(P.left());
        break;
    case DragTop:
        m_selection = P;
        vertical(P.bottom() + 1);
        break;
    case DragBottom:
        m_selection = P;
        vertical(P.top());
        break;
    case DragTopLeft:
        horizontal(P.right() + 1);
        vertical(P.bottom() + 1);
        break;
    case DragTopRight:
        horizontal(P.left());
        vertical(P.bottom() + 1);
        break;
    case DragBottomLeft:
        horizontal(P.right() + 1);
        vertical(P.top());
        break;
    case DragBottomRight:
        // An existing selection keeps its top left corner as the anchor. A new one has none, so it
        // grows from the press point in whichever direction the mouse goes: pressed at 200 and
        // moved to 120, it spans 120 to 199.
        if (P.isValid()) {
            horizontal(P.left());
            vertical(P.top());
        } else {
            horizontal(S.x());
            vertical(S.y());
        }
        break;
    default:
        break;
    }
    update();
    updateToolbar();
}

void ScreenCaptureLayer::mouseReleaseEvent(QMouseEvent *event)
{
    QtLog::debug() << "ScreenCaptureLayer::mouseReleaseEvent...";
    // The release of any button ends the gesture. Clearing the press point also lets the tip
    // appear again, which the right button branch relies on.
    m_pressPos = QPoint(0, 0);
    m_pressRect = QRect();
    m_dragMode = DragNone;
    if (event->button() == Qt::RightButton) {
        const QString colorValues = m_hexText + QLatin1Char(' ') + m_rgbText;
        ClipboardProxy::get()->setText(colorValues);
        // What went onto the clipboard stays out of the log.
        QtLog::debug() << "ScreenCaptureLayer::mouseReleaseEvent " << "- color values copied to the clipboard";
        m_tipText = tr("Color values have been copied");
        m_tipColor = Appearance::current()->colorLightGreen;
        // Restarts the tip's display time so that the confirmation is seen even when the first
        // hint has long expired.
        m_tipTime = QDateTime::currentMSecsSinceEpoch();
    }
    update();
    updateToolbar();
}

void ScreenCaptureLayer::mouseDoubleClickEvent(QMouseEvent *)
{
    QtLog::debug() << "ScreenCaptureLayer::mouseDoubleClickEvent...";
    // The first click inside the selection has merely started and ended a move without distance,
    // so the selection is still there to be saved.
    if (m_selection.isValid() && m_selection.contains(m_mousePos))
        saveScreenshotAndFinish();
}

bool ScreenCaptureLayer::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QtLog::debug() << "ScreenCaptureLayer::event - Enter key pressed";
            saveScreenshotAndFinish();
        } else if (key == Qt::Key_Escape) {
            QtLog::debug() << "ScreenCaptureLayer::event - Escape key pressed";
            // Sent over the bus instead of hiding here, since the layers of the other screens must
            // close as well; this one hides through its own slot.
            emit SignalBus::get()->takingScreenshotCancelled();
        }
        break;
    }
    case QEvent::WindowDeactivate:
        // The screen that loses activation drops its selection (and its bar).
        reset();
        break;
    case QEvent::WindowActivate:
        update();
        break;
    default:
        break;
    }
    // Handled events go on to the base class too, which passes mouse and paint events to the
    // handlers above.
    return QWidget::event(event);
}

void ScreenCaptureLayer::updateToolbar()
{
    // Hidden during a drag so that the bar does not get in the mouse's way; the release brings it
    // back at the new place.
    if (!m_selection.isValid() || m_dragMode != DragNone) {
        m_toolbar->hide();
        return;
    }
    const int tw = m_toolbar->width();
    const int th = m_toolbar->height();
    const int screenHeight = screenSize().height();
    // Lines up the right edges: a selection ending at 499 and a bar 120 wide give 380. A selection
    // too near the left edge gives 0 instead of a negative position.
    const int x = std::max(0, m_selection.right() - tw + 1);
    int y;
    // Below the selection if there is room, else above it, else inside at its bottom. On a screen
    // 900 high with a bar of 30, a selection from 0 to 899 leaves no room outside, so the bar goes
    // to 865.
    if (m_selection.bottom() + 1 < screenHeight - th)
        y = m_selection.bottom() + 6;
    else if (m_selection.top() - th > 0)
        y = m_selection.top() - th - 5;
    else
        y = m_selection.bottom() - th - 4;
    m_toolbar->move(x, y);
    m_toolbar->show();
}

bool ScreenCaptureLayer::saveAsNewPng(const QPixmap &picture, const QString &path)
{
    QFile file(path);
    // NewOnly makes opening fail if the file exists, even one created after the name was chosen.
    // It also means that the file removed on a later failure is the one made here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (!picture.save(&file, "PNG")) {
        file.remove();
        return false;
    }
    // Closing writes out what is still buffered, so a full disk may show up only now; the error is
    // therefore read after it.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}

void ScreenCaptureLayer::saveScreenshotAndFinish()
{
    // Without a selection or a document there is nothing to save or no folder to save in; the
    // layer stays open.
    if (!m_selection.isValid() || m_docFilePath.isEmpty())
        return;
    const double s = scale();
    // Turns the selection into device pixels: at scale 2, a selection at (101, 51) of 200 by 100
    // becomes a crop at (200, 100) of 400 by 200.
    const QRect crop = QRect(int((m_selection.left() - 1) * s), int((m_selection.top() - 1) * s),
                             int(m_selection.width() * s), int(m_selection.height() * s))
                           .intersected(m_pixmap.rect());
    // A selection moved entirely off the screen holds nothing to save.
    if (crop.isEmpty())
        return;

    const QDir dir = QFileInfo(m_docFilePath).dir();
    const QString baseName = QStringLiteral("Screenshot-%1.png")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")));
    // Never over an existing file: the next free name, as for other new files.
    const QString path = dir.filePath(FileUtils::determineNewFileName(baseName, dir));
    // On failure the layer is not hidden and takingScreenshotFinished is not sent, so no receiver
    // is handed the path of a picture that does not exist.
    if (!saveAsNewPng(m_pixmap.copy(crop), path)) {
        QtLog::warning() << "ScreenCaptureLayer::saveScreenshotAndFinish - failed to save: " << path;
        ModalCallProvider::get()->warning(
            this, tr("Save Error"),
            tr("The screenshot could not be saved to \"%1\".").arg(QDir::toNativeSeparators(path)));
        return;
    }
    hide();
    // Carries the editor id and document path given to the constructor, so that a receiver can
    // tell which editor the picture belongs to.
    emit SignalBus::get()->takingScreenshotFinished(m_editorId, m_docFilePath, path);
}

void ScreenCaptureLayer::onTakingScreenshotCancelled()
{
    hide();
}

void ScreenCaptureLayer::onTakingScreenshotFinished(qlonglong, const QString &, const QString &)
{
    // The arguments do not matter here: whichever screen the picture came from, this layer has to
    // go.
    hide();
}

void ScreenCaptureLayer::onToolbarBtnOkClicked(QMouseEvent *)
{
    saveScreenshotAndFinish();
}

void ScreenCaptureLayer::onToolbarBtnCancelClicked(QMouseEvent *)
{
    emit SignalBus::get()->takingScreenshotCancelled();
}
