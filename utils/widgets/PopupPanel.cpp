/*
 * Moves or resizes the panel from a mouse press to its release. The press picks an action from
 * eight edge and corner zones, with a move as the fallback, and records the cursor position and
 * the geometry. Each mouse move works out the new geometry from that record, and the release
 * clears it. The handlers read only the global cursor position, so events that the filter passes
 * on from another widget work like the panel's own.
 */
#include "utils/widgets/PopupPanel.h"

#include "utils/QtLog.h"

#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

const int PopupPanel::RESIZE_EDGE_WIDTH = 6;

PopupPanel::PopupPanel(QWidget *parent)
    : QWidget(parent)
{
    // Adds to the existing flags, so a window type that is already set is kept.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Moves must arrive with no button held too, or the cursor would not change over the zones.
    setMouseTracking(true);
}

void PopupPanel::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void PopupPanel::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

// The zones, in the coordinates of the panel's own position (screen
// coordinates for a panel without parent); all ranges include both ends.
QRect PopupPanel::resizeAreaLeft() const
{
    const int e = RESIZE_EDGE_WIDTH;
    // The side zones leave out the corners. For a 200 × 100 panel at (100, 50) this is x 100 to
    // 105 and y 56 to 143, with the corner zones taking y 50 to 55 and 144 to 149.
    return QRect(QPoint(x(), y() + e), QPoint(x() + e - 1, y() + height() - 1 - e));
}

QRect PopupPanel::resizeAreaRight() const
{
    const int e = RESIZE_EDGE_WIDTH;
    // For the same panel the right zone is x 294 to 299; 299 is the last column, as QRect's right
    // end is inclusive.
    return QRect(QPoint(x() + width() - e, y() + e), QPoint(x() + width() - 1, y() + height() - 1 - e));
}

QRect PopupPanel::resizeAreaTop() const
{
    const int e = RESIZE_EDGE_WIDTH;
    return QRect(QPoint(x() + e, y()), QPoint(x() + width() - 1 - e, y() + e - 1));
}

QRect PopupPanel::resizeAreaBottom() const
{
    const int e = RESIZE_EDGE_WIDTH;
    return QRect(QPoint(x() + e, y() + height() - e), QPoint(x() + width() - 1 - e, y() + height() - 1));
}

QRect PopupPanel::resizeAreaTopLeft() const
{
    const int e = RESIZE_EDGE_WIDTH;
    return QRect(QPoint(x(), y()), QPoint(x() + e - 1, y() + e - 1));
}

QRect PopupPanel::resizeAreaTopRight() const
{
    const int e = RESIZE_EDGE_WIDTH;
    return QRect(QPoint(x() + width() - e, y()), QPoint(x() + width() - 1, y() + e - 1));
}

QRect PopupPanel::resizeAreaBottomLeft() const
{
    const int e = RESIZE_EDGE_WIDTH;
    return QRect(QPoint(x(), y() + height() - e), QPoint(x() + e - 1, y() + height() - 1));
}

QRect PopupPanel::resizeAreaBottomRight() const
{
    const int e = RESIZE_EDGE_WIDTH;
    return QRect(QPoint(x() + width() - e, y() + height() - e), QPoint(x() + width() - 1, y() + height() - 1));
}

void PopupPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor veil(Qt::white);
    // Nearly invisible, but not fully transparent: some platforms, such as Windows, let clicks
    // fall through fully transparent pixels of a translucent window, and the outer part of the
    // resize zones would then not react.
    veil.setAlphaF(0.01);
    painter.fillRect(rect(), veil);
    const int e = RESIZE_EDGE_WIDTH;
    QPainterPath path;
    // The body is inset by half the edge width, 3 pixels on each side, so a 6-pixel resize zone
    // lies half outside the visible body and half on it.
    path.addRoundedRect(QRectF(e / 2, e / 2, width() - e, height() - e), 3.5, 3.5);
    if (m_backgroundColor.isValid())
        painter.fillPath(path, QBrush(m_backgroundColor, Qt::SolidPattern));
    // The border colour is invalid until it is set, so by default no border is drawn.
    if (m_borderColor.isValid()) {
        painter.setPen(QPen(m_borderColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawPath(path);
    }
}

// On a panel large enough for the zones not to overlap, the order of these tests does not matter.
// Whatever lies outside all of them starts a move.
void PopupPanel::mousePressEvent(QMouseEvent *event)
{
    QtLog::debug() << "PopupPanel2::mousePressEvent...";
    const QPoint pos = event->globalPos();
    if (resizeAreaLeft().contains(pos))
        m_mouseAction = ResizeLeft;
    else if (resizeAreaRight().contains(pos))
        m_mouseAction = ResizeRight;
    else if (resizeAreaTop().contains(pos))
        m_mouseAction = ResizeTop;
    else if (resizeAreaBottom().contains(pos))
        m_mouseAction = ResizeBottom;
    else if (resizeAreaTopLeft().contains(pos))
        m_mouseAction = ResizeTopLeft;
    else if (resizeAreaTopRight().contains(pos))
        m_mouseAction = ResizeTopRight;
    else if (resizeAreaBottomLeft().contains(pos))
        m_mouseAction = ResizeBottomLeft;
    else if (resizeAreaBottomRight().contains(pos))
        m_mouseAction = ResizeBottomRight;
    else
        m_mouseAction = Move;
    m_pressedPos = pos;
    m_pressedGeometry = geometry();
}

void PopupPanel::mouseMoveEvent(QMouseEvent *event)
{
    QtLog::debug() << "PopupPanel2::mouseMoveEvent...";
    m_currentPos = event->globalPos();
    // The distance is measured from the press, not from the last move, so rounding or skipped
    // events cannot add up. It has no meaning while m_mouseAction is NoAction, and that branch
    // does not use it.
    const int dx = m_currentPos.x() - m_pressedPos.x();
    const int dy = m_currentPos.y() - m_pressedPos.y();
    if (m_mouseAction == NoAction) {
        const QPoint pos = m_currentPos;
        if (resizeAreaLeft().contains(pos) || resizeAreaRight().contains(pos))
            setCursor(Qt::SizeHorCursor);
        else if (resizeAreaTop().contains(pos) || resizeAreaBottom().contains(pos))
            setCursor(Qt::SizeVerCursor);
        else if (resizeAreaTopLeft().contains(pos) || resizeAreaBottomRight().contains(pos))
            setCursor(Qt::SizeFDiagCursor);
        else if (resizeAreaTopRight().contains(pos) || resizeAreaBottomLeft().contains(pos))
            setCursor(Qt::SizeBDiagCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    if (m_mouseAction == Move) {
        const QPoint target = m_pressedGeometry.topLeft() + QPoint(dx, dy);
        QtLog::debug() << "PopupPanel2::mouseMoveEvent " << "- m_pressedGeometry=" << m_pressedGeometry
                       << ", deltaX=" << dx << ", deltaY=" << dy << ", x=" << target.x() << ", y=" << target.y();
        move(target);
        return;
    }
    // Only the dragged edges shift and the opposite ones stay. With left at 100 and right at 299,
    // a ResizeLeft with dx = -20 gives left 80 and a width of 220.
    int left = m_pressedGeometry.left();
    int top = m_pressedGeometry.top();
    int right = m_pressedGeometry.right();
    int bottom = m_pressedGeometry.bottom();
    switch (m_mouseAction) {
    case ResizeLeft: left += dx; break;
    case ResizeRight: right += dx; break;
    case ResizeTop: top += dy; break;
    case ResizeBottom: bottom += dy; break;
    case ResizeTopLeft: left += dx; top += dy; break;
    case ResizeTopRight: right += dx; top += dy; break;
    case ResizeBottomLeft: left += dx; bottom += dy; break;
    case ResizeBottomRight: right += dx; bottom += dy; break;
    default: break;
    }
    setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void PopupPanel::mouseReleaseEvent(QMouseEvent *)
{
    QtLog::debug() << "PopupPanel2::mouseReleaseEvent...";
    // Ends beingDragged() and sends later moves back to the cursor branch of mouseMoveEvent().
    m_mouseAction = NoAction;
    m_pressedPos = QPoint(0, 0);
    m_pressedGeometry = QRect();
}

// The three mouse events are consumed, so the watched widget does not handle them itself. A
// watched widget without mouse tracking delivers moves only while a button is held.
bool PopupPanel::eventFilter(QObject *obj, QEvent *event)
{
    if (obj->isWidgetType()) {
        QtLog::debug() << "PopupPanel2::eventFilter - eventType: "
                       << QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(obj, event);
}
