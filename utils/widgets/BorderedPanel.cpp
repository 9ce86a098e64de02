/*
 * Keeps a normal and a hovered colour for each border and for the background, while the painter
 * holds the set being drawn. Mouse enter copies the hovered set into the painter, mouse leave the
 * normal one, and painting uses whatever the painter holds at that moment. Border widths have no
 * hovered variant and are stored in the painter alone.
 */
#include "utils/widgets/BorderedPanel.h"

#include "utils/painter/BorderedRectanglePainter.h"

#include <QPainter>

BorderedPanel::BorderedPanel(QWidget *parent)
    : QWidget(parent)
    , m_painter(std::make_unique<BorderedRectanglePainter>(QRectF(0, 0, width(), height())))
{
}

// Defined where BorderedRectanglePainter is a complete type, which unique_ptr needs to delete it.
BorderedPanel::~BorderedPanel() = default;

double BorderedPanel::leftBorderWidth() const { return m_painter->m_leftBorderWidth; }
double BorderedPanel::rightBorderWidth() const { return m_painter->m_rightBorderWidth; }
double BorderedPanel::topBorderWidth() const { return m_painter->m_topBorderWidth; }
double BorderedPanel::bottomBorderWidth() const { return m_painter->m_bottomBorderWidth; }

void BorderedPanel::setLeftBorderWidth(const double &width) { m_painter->m_leftBorderWidth = width; update(); }
void BorderedPanel::setRightBorderWidth(const double &width) { m_painter->m_rightBorderWidth = width; update(); }
void BorderedPanel::setTopBorderWidth(const double &width) { m_painter->m_topBorderWidth = width; update(); }
void BorderedPanel::setBottomBorderWidth(const double &width) { m_painter->m_bottomBorderWidth = width; update(); }

// Writes the painter's copy too, so the colour shows at once, even with the mouse over the panel.
// Red set here and then blue as the hovered colour gives red and, under the mouse, blue; in the
// reverse order the blue is overwritten and both are red.
void BorderedPanel::setLeftBorderColor(const QColor &color)
{
    m_leftBorderColor = m_leftBorderColorHovered = m_painter->m_leftBorderColor = color;
    update();
}

void BorderedPanel::setRightBorderColor(const QColor &color)
{
    m_rightBorderColor = m_rightBorderColorHovered = m_painter->m_rightBorderColor = color;
    update();
}

void BorderedPanel::setTopBorderColor(const QColor &color)
{
    m_topBorderColor = m_topBorderColorHovered = m_painter->m_topBorderColor = color;
    update();
}

void BorderedPanel::setBottomBorderColor(const QColor &color)
{
    m_bottomBorderColor = m_bottomBorderColorHovered = m_painter->m_bottomBorderColor = color;
    update();
}

// These four leave the painter's copy alone: a panel already under the mouse keeps its drawn
// colour until the mouse enters again.
void BorderedPanel::setLeftBorderColorHovered(const QColor &color) { m_leftBorderColorHovered = color; update(); }
void BorderedPanel::setRightBorderColorHovered(const QColor &color) { m_rightBorderColorHovered = color; update(); }
void BorderedPanel::setTopBorderColorHovered(const QColor &color) { m_topBorderColorHovered = color; update(); }
void BorderedPanel::setBottomBorderColorHovered(const QColor &color) { m_bottomBorderColorHovered = color; update(); }

// Follows the border setters: normal, hovered and drawn colour all become the same.
void BorderedPanel::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = m_backgroundColorHovered = m_painter->m_backgroundColor = color;
    update();
}

void BorderedPanel::setBackgroundColorHovered(const QColor &color)
{
    m_backgroundColorHovered = color;
}

void BorderedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel may have been resized since the last paint, and the painter learns its size only
    // here.
    m_painter->m_rect = QRectF(0, 0, width(), height());
    m_painter->paintUI(&painter);
}

// The painter has a single slot per colour, so all five are swapped before the one repaint.
void BorderedPanel::enterEvent(QEvent *event)
{
    m_painter->m_leftBorderColor = m_leftBorderColorHovered;
    m_painter->m_rightBorderColor = m_rightBorderColorHovered;
    m_painter->m_topBorderColor = m_topBorderColorHovered;
    m_painter->m_bottomBorderColor = m_bottomBorderColorHovered;
    m_painter->m_backgroundColor = m_backgroundColorHovered;
    update();
    QWidget::enterEvent(event);
}

// Restores from the panel's own members, since the painter's normal colours were overwritten on
// entering.
void BorderedPanel::leaveEvent(QEvent *event)
{
    m_painter->m_leftBorderColor = m_leftBorderColor;
    m_painter->m_rightBorderColor = m_rightBorderColor;
    m_painter->m_topBorderColor = m_topBorderColor;
    m_painter->m_bottomBorderColor = m_bottomBorderColor;
    m_painter->m_backgroundColor = m_backgroundColor;
    update();
    QWidget::leaveEvent(event);
}
