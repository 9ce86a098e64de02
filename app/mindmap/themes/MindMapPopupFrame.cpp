/*
 * Paints a popup's rounded body and then an arrow over its left or right edge, in the colours of
 * the current appearance. Without an appearance nothing is painted.
 */
#include "app/mindmap/themes/MindMapPopupFrame.h"

#include "appearance/scheme/Appearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {
// The arrow's base starts this far down the popup.
const int QY_POPUP_ARROW_TOP = 11;
} // namespace

void MindMapPopupFrame::paint(QWidget *widget, bool arrowLeft)
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    const int w = widget->width();
    const int h = widget->height();
    const int aw = ARROW_WIDTH;
    const int ah = ARROW_HEIGHT;

    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves an arrow's width free on both sides: a widget 136 wide gets a body from x = 8 to x =
    // 128.
    const QRectF body(aw, 0, w - 2 * aw, h);
    painter.setPen(appearance->background);
    painter.setBrush(appearance->background);
    painter.drawRoundedRect(body, 3, 3);
    painter.setPen(QPen(appearance->separatorColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 3, 3);

    const int top = QY_POPUP_ARROW_TOP;
    // The tip lies halfway down the base: the base runs from y = 11 to 23, the tip is at 6 + 11 =
    // 17.
    const QPoint tip = arrowLeft ? QPoint(0, ah / 2 + top) : QPoint(w, ah / 2 + top);
    const int baseX = arrowLeft ? aw : w - aw;
    const QPoint base1(baseX, top);
    const QPoint base2(baseX, ah + top);
    QPainterPath triangle;
    triangle.moveTo(tip);
    triangle.lineTo(base1);
    triangle.lineTo(base2);
    triangle.lineTo(tip);
    painter.fillPath(triangle, appearance->background);
    // Wipes a strip three pixels wide out of the body's border where the arrow joins it. It must
    // come after the border and before the two slanted lines, or a line would cut the arrow off
    // from the body.
    painter.fillRect(QRect(QPoint(baseX - 1, top), QPoint(baseX + 1, top + ah - 1)), appearance->background);
    painter.setPen(QPen(appearance->separatorColor, 1));
    painter.drawLine(tip, base1);
    painter.drawLine(tip, base2);
}
