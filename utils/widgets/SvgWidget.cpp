/*
 * Draws a clickable icon whose look depends on the enabled, hovered, pressed and checked state.
 * Setters and event handlers change that state, have updateCurrentColors() copy the matching
 * colours into three current ones, and request a repaint. paintEvent() then uses only those
 * current colours, so a state or colour change shows only once they have been picked again. The
 * icon itself is drawn by the owned SvgIconPainter, which also stores the file name and icon size.
 */
#include "utils/widgets/SvgWidget.h"

#include "utils/painter/SvgIconPainter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SvgWidget::SvgWidget(QWidget *parent)
    : SvgWidget(QString(), parent)
{
}

SvgWidget::SvgWidget(const QString &svgFilename, QWidget *parent)
    : QWidget(parent)
    , m_iconPainter(std::make_unique<SvgIconPainter>(QRectF(0, 0, width(), height())))
{
    m_iconPainter->m_svgFilename = svgFilename;
    update();
}

// Defined here, where SvgIconPainter is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
SvgWidget::~SvgWidget()
{
    // Losing the focus while still a whole widget: the keyboard-click filter
    // repaints this widget's focus look, which it must not do from the base
    // class's destructor, when only a QWidget is left.
    if (hasFocus())
        clearFocus();
}

void SvgWidget::setSvgFilename(const QString &svgFilename)
{
    m_iconPainter->m_svgFilename = svgFilename;
    update();
}

QString SvgWidget::svgFilename() const
{
    return m_iconPainter->m_svgFilename;
}

void SvgWidget::setIconSize(int width, int height)
{
    m_iconPainter->m_iconWidth = width;
    m_iconPainter->m_iconHeight = height;
    update();
}

QSize SvgWidget::iconSize() const
{
    return QSize(int(m_iconPainter->m_iconWidth), int(m_iconPainter->m_iconHeight));
}

void SvgWidget::setIconEnabled(bool enabled)
{
    // No colour refresh is needed here: a real change of state makes Qt send EnabledChange, which
    // changeEvent() handles.
    setEnabled(enabled);
}

// Enabled or disabled by any way (the widget's own setEnabled or a parent's):
// the colours follow.
void SvgWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateCurrentColors(false, m_hovered);
        update();
    }
}

void SvgWidget::setCheckable(bool checkable)
{
    // m_checked is left as it is, so a checked widget that stops being checkable takes the normal
    // colours but gets its checked look back when made checkable again.
    m_checkable = checkable;
    updateCurrentColors(false, m_hovered);
    update();
}

void SvgWidget::setChecked(bool checked)
{
    m_checked = checked;
    updateCurrentColors(false, m_hovered);
    update();
}

void SvgWidget::setColorAndRefresh(QColor &member, const QColor &color)
{
    // The member is a source colour and the current colours are copies, so they must be picked
    // again or the old one would still be painted.
    member = color;
    // A new colour while the mouse is over the widget (an owner that swaps
    // the icon on hovering) keeps the hover frame.
    updateCurrentColors(false, m_hovered);
    update();
}

void SvgWidget::setSvgColorNormal(const QColor &color) { setColorAndRefresh(m_svgColorNormal, color); }
void SvgWidget::setSvgColorDisabled(const QColor &color) { setColorAndRefresh(m_svgColorDisabled, color); }
void SvgWidget::setSvgColorUnchecked(const QColor &color) { setColorAndRefresh(m_svgColorUnchecked, color); }
void SvgWidget::setSvgColorHovered(const QColor &color) { setColorAndRefresh(m_svgColorHovered, color); }
void SvgWidget::setSvgColorChecked(const QColor &color) { setColorAndRefresh(m_svgColorChecked, color); }
void SvgWidget::setBorderColorNormal(const QColor &color) { setColorAndRefresh(m_borderColorNormal, color); }
void SvgWidget::setBorderColorHovered(const QColor &color) { setColorAndRefresh(m_borderColorHovered, color); }
void SvgWidget::setBorderColorPressed(const QColor &color) { setColorAndRefresh(m_borderColorPressed, color); }
void SvgWidget::setBackgroundColorNormal(const QColor &color) { setColorAndRefresh(m_backgroundColorNormal, color); }
void SvgWidget::setBackgroundColorHovered(const QColor &color) { setColorAndRefresh(m_backgroundColorHovered, color); }
void SvgWidget::setBackgroundColorPressed(const QColor &color) { setColorAndRefresh(m_backgroundColorPressed, color); }

void SvgWidget::setBorderRadius(int radius)
{
    // The radius is read at paint time, so a repaint is enough.
    m_borderRadius = radius;
    update();
}

void SvgWidget::updateCurrentColors(bool pressed, bool hovered)
{
    // The order of the tests sets the priority: disabled, hovered, pressed, then the checked
    // state. A checked widget under the mouse therefore shows the hover colours, and its checked
    // colours return when the mouse leaves.
    if (!isEnabled()) {
        m_currentIconColor = m_svgColorDisabled;
        m_currentBorderColor = m_borderColorNormal;
        m_currentBackgroundColor = m_backgroundColorNormal;
    } else if (hovered) {
        m_currentIconColor = m_svgColorHovered;
        m_currentBorderColor = m_borderColorHovered;
        m_currentBackgroundColor = m_backgroundColorHovered;
    } else if (pressed) {
        m_currentIconColor = m_svgColorChecked;
        m_currentBorderColor = m_borderColorPressed;
        m_currentBackgroundColor = m_backgroundColorPressed;
    } else if (!m_checkable) {
        m_currentIconColor = m_svgColorNormal;
        m_currentBorderColor = m_borderColorNormal;
        m_currentBackgroundColor = m_backgroundColorNormal;
    } else if (m_checked) {
        m_currentIconColor = m_svgColorChecked;
        m_currentBorderColor = m_borderColorPressed;
        m_currentBackgroundColor = m_backgroundColorPressed;
    } else {
        m_currentIconColor = m_svgColorUnchecked;
        m_currentBorderColor = m_borderColorNormal;
        m_currentBackgroundColor = m_backgroundColorNormal;
    }
}

void SvgWidget::mousePressEvent(QMouseEvent *event)
{
    // Hovered is passed as false although the mouse is normally over the widget, because the hover
    // test comes first and would hide the pressed colours.
    updateCurrentColors(true, false);
    update();
    emit mousePressed(event);
}

void SvgWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_checkable) {
        // Toggled before the signal, so a slot that calls checked() sees the new value. The
        // colours are picked after it, so they also reflect a setChecked() call made by a directly
        // connected slot.
        m_checked = !m_checked;
        emit checkedChanged(m_checked);
    }
    updateCurrentColors(false, m_hovered);
    update();
    emit mouseReleased(event);
}

void SvgWidget::enterEvent(QEvent *event)
{
    // Set before mouseEnter() is emitted, so a slot that changes a colour there refreshes with the
    // hover state.
    m_hovered = true;
    updateCurrentColors(false, true);
    update();
    emit mouseEnter();
    QWidget::enterEvent(event);
}

void SvgWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    updateCurrentColors(false, false);
    update();
    emit mouseLeave();
    QWidget::leaveEvent(event);
}

void SvgWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    // Inset by one pixel on each side so the rounded outline is not cut off at the widget's edge:
    // a 100 by 40 widget gives a 98 by 38 shape starting at (1, 1).
    const QRectF shrunk = bounds.adjusted(1, 1, -1, -1);
    // A default-constructed QColor is invalid, so a background or border whose colour was never
    // set is not drawn.
    if (m_currentBackgroundColor.isValid()) {
        if (m_borderRadius <= 0) {
            painter.fillRect(bounds, m_currentBackgroundColor);
        } else {
            QPainterPath path;
            path.addRoundedRect(shrunk, m_borderRadius, m_borderRadius);
            painter.fillPath(path, QBrush(m_currentBackgroundColor, Qt::SolidPattern));
        }
    }
    if (m_currentBorderColor.isValid()) {
        painter.setPen(m_currentBorderColor);
        painter.setBrush(Qt::NoBrush);
        if (m_borderRadius <= 0)
            painter.drawRect(bounds);
        else
            painter.drawRoundedRect(shrunk, m_borderRadius, m_borderRadius);
    }
    m_iconPainter->m_iconColor = m_currentIconColor;
    // Passed on at each paint, so the icon area follows the widget's size without a resize
    // handler.
    m_iconPainter->m_rect = bounds;
    m_iconPainter->paintUI(&painter);
}
