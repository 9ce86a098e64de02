/*
 * Draws a spinner whose only moving part is m_angle. A timer calls advance(), which turns the
 * angle and asks for a repaint; paintEvent() derives everything else from the widget's size.
 * m_timerId doubles as the running flag, with -1 for stopped.
 */
#include "utils/widgets/QtBusyIndicator.h"

#include <QPainter>
#include <QTimerEvent>

QtBusyIndicator::QtBusyIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize QtBusyIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QtBusyIndicator::heightForWidth(int w) const
{
    return w;
}

// On a running spinner this only resets the angle; a second timer would leave the first one
// without a stored id to stop it.
void QtBusyIndicator::startAnimation()
{
    m_angle = 0;
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void QtBusyIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    // Repaints once so that the bars vanish, or stay at their last angle if m_displayedWhenStopped
    // is set.
    update();
}

void QtBusyIndicator::setAnimationDelay(int delay)
{
    m_delay = delay;
    // A running timer keeps the interval it was started with, so a new delay needs a new timer.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
    }
}

void QtBusyIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QtBusyIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void QtBusyIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    advance();
}

void QtBusyIndicator::advance()
{
    // Wraps from 330 to 0. At the default delay of 40 ms, the twelve steps of a full turn take
    // about 480 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

double QtBusyIndicator::barWidth() const
{
    const int side = qMin(width(), height());
    const double outerRadius = (side - 1) * 0.5;
    const double innerRadius = 0.38 * outerRadius;
    const double length = outerRadius - innerRadius;
    // At a side of 20 the length is 5.89 and the bar about 2.06 wide. The factor changes above 32:
    // side 32 gives about 3.36, side 33 about 2.28.
    return side > 32 ? length * 0.23 : length * 0.35;
}

void QtBusyIndicator::paintEvent(QPaintEvent *)
{
    if (!m_displayedWhenStopped && !isAnimated())
        return;
    const int side = qMin(width(), height());
    const double outerRadius = (side - 1) * 0.5;
    const double innerRadius = 0.38 * outerRadius;
    const double length = outerRadius - innerRadius;
    const double barW = barWidth();
    const double corner = barW * 0.5;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        // Bar 0 is opaque and bar 11 has an alpha of 1/12; this overrides any alpha in m_color.
        color.setAlphaF(1.0 - i / 12.0);
        painter.setBrush(color);
        painter.save();
        painter.translate((width() - 1) / 2, (height() - 1) / 2);
        // Each bar lies 30 degrees behind the one before, so the fading tail trails the clockwise
        // turn. save() and restore() keep the rotations from adding up.
        painter.rotate(m_angle - 30.0 * i);
        painter.drawRoundedRect(QRectF(-barW / 2, -outerRadius, barW, length), corner, corner);
        painter.restore();
    }
}
