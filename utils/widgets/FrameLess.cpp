/*
 * Filters the events of one widget and turns mouse input into moves and resizes of it. A press
 * fixes what follows: its edge zone goes to m_mousePress, and a press inside the border sets
 * m_dragStart; later moves act on these until the left button is released. With no left button
 * held, mouse and hover moves only choose the cursor shape. Zones are compared in screen
 * coordinates, which is what frameGeometry() gives for a top-level window.
 */
#include "utils/widgets/FrameLess.h"

#include "utils/QtLog.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

FrameLess::FrameLess(QWidget *target)
    : QObject(target)
    , m_target(target)
    , m_rubberBand(new QRubberBand(QRubberBand::Rectangle))
{
    m_target->setMouseTracking(true);
    // This replaces all flags the target had. Qt hides a visible window when its flags change, so
    // the target has to be shown after this point.
    m_target->setWindowFlags(Qt::FramelessWindowHint);
    // Without this attribute Qt sends no HoverMove events, which mouseHover() depends on.
    m_target->setAttribute(Qt::WA_Hover);
    m_target->installEventFilter(this);
}

FrameLess::~FrameLess()
{
    // The rubber band was created without a parent, so no other object deletes it.
    delete m_rubberBand;
}

// Returning true keeps the event from the target's own handlers, so the target never sees the
// mouse events listed here. For the rest, the target's own eventFilter() decides.
bool FrameLess::eventFilter(QObject *o, QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        mousePress(static_cast<QMouseEvent *>(e));
        return true;
    case QEvent::MouseButtonRelease:
        mouseRealese(static_cast<QMouseEvent *>(e));
        return true;
    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent *>(e));
        return true;
    case QEvent::Leave:
        mouseLeave(e);
        return true;
    case QEvent::HoverMove:
        mouseHover(static_cast<QHoverEvent *>(e));
        return true;
    default:
        return m_target->eventFilter(o, e);
    }
}

void FrameLess::mouseHover(QHoverEvent *event)
{
    updateCursorShape(m_target->mapToGlobal(event->pos()));
}

void FrameLess::mouseLeave(QEvent *)
{
    if (!m_leftButtonPressed)
        m_target->unsetCursor();
}

void FrameLess::mousePress(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftButtonPressed = true;
    m_mousePress = calculateCursorPosition(event->globalPos(), m_target->frameGeometry());
    // The band is never shown; it only stores the rectangle that mouseMove() resizes step by step.
    if (m_mousePress != None)
        m_rubberBand->setGeometry(m_target->frameGeometry());
    const QRect inner = m_target->rect().adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    if (inner.contains(event->pos())) {
        m_dragStart = true;
        m_dragPos = event->pos();
        emit dragStarted();
    }
}

void FrameLess::mouseRealese(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftButtonPressed = false;
    m_dragStart = false;
    emit dragStopped();
}

void FrameLess::mouseMove(QMouseEvent *event)
{
    if (!m_leftButtonPressed) {
        updateCursorShape(event->globalPos());
        return;
    }
    if (m_dragStart) {
        // event->pos() is relative to the target, which follows the cursor, so the difference is
        // just the step still to make: grabbed at (50, 20) and now at (58, 23), the target moves
        // by (8, 3).
        m_target->move(m_target->frameGeometry().topLeft() + event->pos() - m_dragPos);
        QtLog::debug() << "FrameLess::mouseMove - position=" << m_target->pos();
        emit positionChanged(m_target->pos());
    }
    if (m_mousePress == None)
        return;
    const QRect band = m_rubberBand->frameGeometry();
    int left = band.left();
    int top = band.top();
    int right = band.right();
    int bottom = band.bottom();
    const QPoint global = event->globalPos();
    switch (m_mousePress) {
    case Left: left = global.x(); break;
    case Right: right = global.x(); break;
    case Top: top = global.y(); break;
    case Bottom: bottom = global.y(); break;
    case TopLeft: top = global.y(); left = global.x(); break;
    case TopRight: right = global.x(); top = global.y(); break;
    case BottomLeft: bottom = global.y(); left = global.x(); break;
    case BottomRight: bottom = global.y(); right = global.x(); break;
    default: break;
    }
    const QRect frame = m_target->frameGeometry();
    // Stops a left edge that is dragged too far right: with a frame from x 100 to 299, a minimum
    // width of 150 and the cursor at 200, the width would be 100, so left goes back to 100.
    if (right - left + 1 < m_target->minimumWidth())
        left = frame.x();
    else if (bottom - top + 1 < m_target->minimumHeight())
        top = frame.y();
    const QRect result(QPoint(left, top), QPoint(right, bottom));
    m_target->setGeometry(result);
    m_rubberBand->setGeometry(result);
}

void FrameLess::updateCursorShape(const QPoint &globalPos)
{
    if (m_target->isFullScreen() || m_target->isMaximized()) {
        if (m_cursorChanged)
            m_target->unsetCursor();
        return;
    }
    // Hover moves can also arrive during a drag or resize; the cursor then keeps the shape it had
    // at the press.
    if (m_leftButtonPressed)
        return;
    m_mouseMove = calculateCursorPosition(globalPos, m_target->frameGeometry());
    m_cursorChanged = true;
    if (m_mouseMove == Top || m_mouseMove == Bottom) {
        m_target->setCursor(Qt::SizeVerCursor);
    } else if (m_mouseMove == Left || m_mouseMove == Right) {
        m_target->setCursor(Qt::SizeHorCursor);
    } else if (m_mouseMove == TopLeft || m_mouseMove == BottomRight) {
        m_target->setCursor(Qt::SizeFDiagCursor);
    } else if (m_mouseMove == TopRight || m_mouseMove == BottomLeft) {
        m_target->setCursor(Qt::SizeBDiagCursor);
    } else {
        m_target->unsetCursor();
        m_cursorChanged = false;
    }
}

// The ranges include both ends, so neighbouring zones share pixels and the order of the tests
// decides. With a border of 5 and a 200 × 100 frame at (0, 0), the point (5, 5) fits Left, Top and
// TopLeft, and Left is returned.
FrameLess::Edges FrameLess::calculateCursorPosition(const QPoint &pos, const QRect &frame) const
{
    const int x = frame.x();
    const int y = frame.y();
    const int w = frame.width();
    const int h = frame.height();
    const int b = m_borderWidth;
    const auto within = [](int v, int from, int to) { return v >= from && v <= to; };
    const int px = pos.x();
    const int py = pos.y();
    if (within(px, x - b, x + b) && within(py, y + b, y + h - b))
        return Left;
    if (within(px, x + w - b, x + w) && within(py, y + b, y + h - b))
        return Right;
    if (within(px, x + b, x + w - b) && within(py, y + h - b, y + h))
        return Bottom;
    if (within(px, x + b, x + w - b) && within(py, y, y + b))
        return Top;
    if (within(px, x, x + b) && within(py, y + h - b, y + h))
        return BottomLeft;
    if (within(px, x + w - b, x + w) && within(py, y + h - b, y + h))
        return BottomRight;
    if (within(px, x + w - b, x + w) && within(py, y, y + b))
        return TopRight;
    if (within(px, x, x + b) && within(py, y, y + b))
        return TopLeft;
    return None;
}
