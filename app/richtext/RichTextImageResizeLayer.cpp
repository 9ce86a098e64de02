/*
 * Draws a frame with handles around a picture and turns mouse drags into a new size. The widget's
 * geometry is the picture rectangle grown by a margin and half a handle, and imageRect() takes the
 * same amount off again, so the picture size is derived from the widget and not stored. A press
 * records the handle and the starting geometry, each move computes the new geometry from that
 * start, and the release clears both and emits the size.
 */
#include "app/richtext/RichTextImageResizeLayer.h"

#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstdlib>

namespace {

// Keeps a dragged span between its bounds. The span lies before or after its
// anchor (the edge that does not move); when the size is corrected, the edge
// away from the anchor moves.
void richTextLayerClampSpan(int &start, int &size, int anchor, bool beforeAnchor, int minSize, int maxSize)
{
    // A maximum below the minimum, such as 0, means no upper limit. With the anchor at 100, the
    // span before it, a size of 2 and a minimum of 9, the size becomes 9 and the start 91.
    const int bounded = maxSize >= minSize ? qBound(minSize, size, maxSize) : qMax(minSize, size);
    if (bounded == size)
        return;
    start = beforeAnchor ? anchor - bounded : anchor;
    size = bounded;
}

} // namespace

RichTextImageResizeLayer::RichTextImageResizeLayer(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::ArrowCursor);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a handle.
    setMouseTracking(true);
}

void RichTextImageResizeLayer::updateGeometry(const QRect &imageRect)
{
    // With a handle of 6 and a margin of 1 both values are 4, so a 100x50 picture gets a 108x58
    // widget. Taking the second half as a difference keeps the sum right for an odd handle size
    // too, and imageRect() relies on that sum.
    const int before = m_handleSize / 2 + m_margin;
    const int after = m_handleSize - m_handleSize / 2 + m_margin;
    setGeometry(imageRect.adjusted(-before, -before, after, after));
    update();
    raise();
    // setGeometry() sends no resize event when the size stays the same, so resizeEvent() alone
    // would not be enough here.
    updateMaskRegion();
}

// Limits the picture, not the frame around it. Zero or less means no limit; a new value takes
// effect at the next drag move.
void RichTextImageResizeLayer::setMaxWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
}

QRect RichTextImageResizeLayer::imageRect() const
{
    const int inset = m_margin + m_handleSize / 2;
    return QRect(inset, inset, width() - 2 * m_margin - m_handleSize, height() - 2 * m_margin - m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleLeft() const
{
    return QRect(m_margin, height() / 2 - m_handleSize / 2, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleRight() const
{
    return QRect(width() - m_handleSize - m_margin, height() / 2 - m_handleSize / 2, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleTop() const
{
    return QRect(width() / 2 - m_handleSize / 2, m_margin, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleBottom() const
{
    return QRect(width() / 2 - m_handleSize / 2, height() - m_handleSize - m_margin, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleTopLeft() const
{
    return QRect(m_margin, m_margin, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleTopRight() const
{
    return QRect(width() - m_handleSize - m_margin, m_margin, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleBottomLeft() const
{
    return QRect(0, height() - m_handleSize, m_handleSize, m_handleSize);
}

QRect RichTextImageResizeLayer::resizeHandleBottomRight() const
{
    return QRect(width() - m_handleSize, height() - m_handleSize, m_handleSize, m_handleSize);
}

std::array<QRect, 8> RichTextImageResizeLayer::handleRects() const
{
    return {resizeHandleLeft(),    resizeHandleRight(),      resizeHandleTop(),         resizeHandleBottom(),
            resizeHandleTopLeft(), resizeHandleTopRight(), resizeHandleBottomLeft(), resizeHandleBottomRight()};
}

// The index plus one is the Handle value, so the order of handleRects() and the enum must change
// together. Where handles overlap on a small picture, the first in that order wins, the sides
// before the corners.
int RichTextImageResizeLayer::handleAt(const QPoint &pos) const
{
    const std::array<QRect, 8> handles = handleRects();
    for (int i = 0; i < 8; ++i) {
        if (handles[i].contains(pos))
            return i + 1;
    }
    return NoHandle;
}

void RichTextImageResizeLayer::updateMaskRegion()
{
    // The mask limits where the widget shows as well as where it takes the mouse. The band is two
    // pixels wider than a handle, 8 for a handle of 6; once either side of the widget is 16 pixels
    // or less, the strips cover all of it.
    const int band = m_handleSize + 2;
    const int w = width();
    const int h = height();
    QRegion region(0, 0, w, band);
    region += QRegion(0, h - band, w, band);
    region += QRegion(0, 0, band, h);
    region += QRegion(w - band, 0, band, h);
    setMask(region);
}

void RichTextImageResizeLayer::mousePressEvent(QMouseEvent *event)
{
    QtLog::debug() << "RichTextImageResizeLayer::mousePressEvent...";
    m_activeHandle = handleAt(event->pos());
    // geometry() is in the parent's coordinates, the same that mouseMoveEvent() passes to
    // draggedGeometry().
    m_startRect = m_activeHandle == NoHandle ? QRect() : geometry();
}

void RichTextImageResizeLayer::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    QtLog::debug() << "RichTextImageResizeLayer::mouseReleaseEvent...";
    m_startRect = QRect();
    // Has to be read before the handle is reset. A press and release on a handle without a move
    // still emits the current size.
    const bool wasDragging = m_activeHandle != NoHandle;
    m_activeHandle = NoHandle;
    if (wasDragging) {
        const QRect image = imageRect();
        emit imageResized(image.width(), image.height());
    }
    update();
}

QRect RichTextImageResizeLayer::draggedGeometry(const QPoint &p, bool keepRatio) const
{
    const int L = m_startRect.left();
    const int T = m_startRect.top();
    const int R = m_startRect.right();
    const int B = m_startRect.bottom();
    // QRect::right() and bottom() name the last pixel inside, hence the plus one.
    const int w0 = R - L + 1;
    const int h0 = B - T + 1;
    const bool leftSide = m_activeHandle == Left || m_activeHandle == TopLeft || m_activeHandle == BottomLeft;
    const bool topSide = m_activeHandle == Top || m_activeHandle == TopLeft || m_activeHandle == TopRight;
    const bool horizontal = m_activeHandle != Top && m_activeHandle != Bottom;
    const bool vertical = m_activeHandle != Left && m_activeHandle != Right;
    // The anchor is the edge that stays. For a frame from 100 with width 108, R is 207 and the
    // left handle's anchor 208; dragging that handle to 150 gives x 150 and a width of 58, a
    // picture 50 wide.
    const int hAnchor = leftSide ? R + 1 : L;
    const int vAnchor = topSide ? B + 1 : T;

    int x = L;
    int w = w0;
    int y = T;
    int h = h0;
    if (horizontal) {
        // Minimum and absolute value let the pointer cross the anchor: the left handle above
        // dragged to 220 gives x 208 and width 12.
        x = qMin(p.x(), hAnchor);
        w = std::abs(p.x() - hAnchor);
    }
    if (vertical) {
        y = qMin(p.y(), vAnchor);
        h = std::abs(p.y() - vAnchor);
    }

    // The picture inside the frame keeps at least one pixel each way and is
    // never wider than the editor allows.
    const int border = 2 * m_margin + m_handleSize;
    const int minSize = border + 1;
    const int maxWidth = m_maxWidth > 0 ? m_maxWidth + border : 0;
    // At the anchor itself the frame stays on the handle's own side.
    const bool beforeH = p.x() < hAnchor || (p.x() == hAnchor && leftSide);
    const bool beforeV = p.y() < vAnchor || (p.y() == vAnchor && topSide);
    if (horizontal)
        richTextLayerClampSpan(x, w, hAnchor, beforeH, minSize, maxWidth);
    // The 0 leaves the height without an upper limit.
    if (vertical)
        richTextLayerClampSpan(y, h, vAnchor, beforeV, minSize, 0);

    if (keepRatio && w0 > 0 && h0 > 0) {
        if (!vertical) {
            // For the left and right handles the height follows the width and the bottom edge
            // stays. From a start of 108x58, a width of 200 gives a height of 107.
            h = qMax(minSize, static_cast<int>(w * (static_cast<double>(h0) / w0)));
            y = B + 1 - h;
        } else {
            // For the other handles the width follows the height. From 108x58, a height of 100
            // gives a width of 186; if the frame may be only 158 wide, the width becomes 158 and
            // the height is worked out again as 84.
            w = static_cast<int>(h * (static_cast<double>(w0) / h0));
            if (maxWidth > 0 && w > maxWidth) {
                w = maxWidth;
                h = qMax(minSize, static_cast<int>(w * (static_cast<double>(h0) / w0)));
                // The height has just changed, so the top moves to keep the anchored bottom edge
                // in place.
                if (beforeV)
                    y = vAnchor - h;
            }
            w = qMax(minSize, w);
        }
    }
    return QRect(x, y, w, h);
}

void RichTextImageResizeLayer::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint local(qRound(event->localPos().x()), qRound(event->localPos().y()));
    if (m_activeHandle == NoHandle) {
        switch (handleAt(local)) {
        case Left:
        case Right:
            setCursor(Qt::SizeHorCursor);
            break;
        case Top:
        case Bottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case TopLeft:
        case BottomRight:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case TopRight:
        case BottomLeft:
            setCursor(Qt::SizeBDiagCursor);
            break;
        default:
            setCursor(Qt::ArrowCursor);
            break;
        }
        update();
        return;
    }
    // The widget moves under the pointer during a drag, so the point is taken in the parent's
    // coordinates. Starting from m_startRect each time keeps rounding from adding up over many
    // moves.
    setGeometry(draggedGeometry(mapToParent(local), m_appHelper.isShiftKeyDown()));
    update();
}

void RichTextImageResizeLayer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const Appearance *appearance = Appearance::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect image = imageRect();
    const bool dragging = m_activeHandle != NoHandle;
    QColor veil(Qt::white);
    veil.setAlphaF(dragging ? 0.8 : 0.01);
    painter.fillRect(image, veil);
    if (dragging) {
        painter.setPen(appearance->colorBrown);
        // Shows the size that the release would emit, since both come from imageRect().
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
    }
    const QPen pen(appearance->backgroundSelectedFocused, 1, Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(image);
    // Drawn after the frame line so that the white handles cover it.
    for (const QRect &handle : handleRects()) {
        painter.fillRect(handle, Qt::white);
        painter.drawRect(handle);
    }
}

void RichTextImageResizeLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Covers the drag, where mouseMoveEvent() sets the geometry without updating the mask itself.
    updateMaskRegion();
}
