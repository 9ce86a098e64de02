/*
 * Draws one cell as lit or unlit and turns its mouse events into signals. Each handler runs the
 * BorderedPanel version first and then emits, so listeners act after the panel has dealt with the
 * event. This class stores no selected flag; the popup keeps that state.
 */
#include "app/richtext/SampleTableCell.h"

#include "appearance/scheme/Appearance.h"

SampleTableCell::SampleTableCell(QWidget *parent)
    : BorderedPanel(parent)
{
    setFixedSize(20, 20);
}

void SampleTableCell::setSelected(bool selected)
{
    const Appearance *appearance = Appearance::current();
    const double borderWidth = selected ? 2.0 : 1.0;
    const QColor border = selected ? appearance->backgroundSelectedFocused : appearance->foregroundDisabled;
    QColor background = Qt::transparent;
    if (selected) {
        background = appearance->workspaceBackground;
        // A lit cell is tinted at 10% opacity; an unlit one stays fully transparent.
        background.setAlphaF(0.1);
    }
    setLeftBorderWidth(borderWidth);
    setRightBorderWidth(borderWidth);
    setTopBorderWidth(borderWidth);
    setBottomBorderWidth(borderWidth);
    setLeftBorderColor(border);
    setRightBorderColor(border);
    setTopBorderColor(border);
    setBottomBorderColor(border);
    setBackgroundColor(background);
    // Same colour as the normal background, so the hover colour adds no change of its own.
    setBackgroundColorHovered(background);
    update();
}

void SampleTableCell::mousePressEvent(QMouseEvent *event)
{
    BorderedPanel::mousePressEvent(event);
    emit mousePressed();
}

void SampleTableCell::mouseReleaseEvent(QMouseEvent *event)
{
    BorderedPanel::mouseReleaseEvent(event);
    emit mouseReleased();
}

void SampleTableCell::enterEvent(QEvent *event)
{
    BorderedPanel::enterEvent(event);
    emit mouseEnter();
}

void SampleTableCell::leaveEvent(QEvent *event)
{
    BorderedPanel::leaveEvent(event);
    emit mouseLeave();
}
