/*
 * Forwards the button's properties to a painter that holds what is drawn, and turns Qt's mouse,
 * hover and timer events into changes of that state, each followed by a repaint request.
 * Properties that feed the size also fit the widget to its content again. The blink is driven by a
 * timer: each tick moves the highlight level in the painter, while the timer id, the direction and
 * the count of finished cycles are kept in the widget. A timer id of -1 means that no blink is
 * running.
 */
#include "utils/widgets/BarButtonWidget.h"

#include "utils/QtLog.h"
#include "utils/painter/BarButtonPainter.h"

#include <QPainter>
#include <QTimerEvent>

BarButtonWidget::BarButtonWidget(QWidget *parent)
    : QWidget(parent)
    , m_painter(std::make_unique<BarButtonPainter>(QRectF(0, 0, width(), height())))
{
    // Both setters work through m_painter, so they can run only once the initializer list has
    // created it.
    setIconWidth(16);
    setIconHeight(16);
    resizeToContent();
}

// Defined here because the header only declares BarButtonPainter, and unique_ptr needs the
// complete type to delete it.
BarButtonWidget::~BarButtonWidget() = default;

// Has to run after each change of text, icon size, padding or thickness, since the fixed size is
// not recomputed on its own. Fractions are cut off: a painted width of 73.8 gives 73 pixels.
void BarButtonWidget::resizeToContent()
{
    if (m_painter->text().isEmpty()) {
        // A fixed size is a minimum equal to the maximum, so both limits must be lifted here;
        // otherwise a button whose text is cleared would keep its old size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    setFixedWidth(int(m_painter->paintedWidth(fontMetrics())));
    setFixedHeight(int(m_painter->m_thickness));
}

QString BarButtonWidget::svgFilename() const { return m_painter->svgFilename(); }
void BarButtonWidget::setSvgFilename(const QString &fileName) { m_painter->setSvgFilename(fileName); update(); }
QColor BarButtonWidget::svgColor() const { return m_painter->svgColor(); }
void BarButtonWidget::setSvgColor(const QColor &color) { m_painter->setSvgColor(color); update(); }
double BarButtonWidget::iconWidth() const { return m_painter->iconWidth(); }
void BarButtonWidget::setIconWidth(double width) { m_painter->setIconWidth(width); resizeToContent(); update(); }
double BarButtonWidget::iconHeight() const { return m_painter->iconHeight(); }
void BarButtonWidget::setIconHeight(double height) { m_painter->setIconHeight(height); resizeToContent(); update(); }
QString BarButtonWidget::text() const { return m_painter->text(); }
void BarButtonWidget::setText(const QString &text) { m_painter->setText(text); resizeToContent(); update(); }
double BarButtonWidget::paddingStart() const { return m_painter->m_paddingStart; }
void BarButtonWidget::setPaddingStart(double padding) { m_painter->m_paddingStart = padding; resizeToContent(); update(); }
double BarButtonWidget::paddingEnd() const { return m_painter->m_paddingEnd; }
void BarButtonWidget::setPaddingEnd(double padding) { m_painter->m_paddingEnd = padding; resizeToContent(); update(); }
double BarButtonWidget::thickness() const { return m_painter->m_thickness; }
void BarButtonWidget::setThickness(double thickness) { m_painter->m_thickness = thickness; resizeToContent(); update(); }
bool BarButtonWidget::checkable() const { return m_painter->m_checkable; }
void BarButtonWidget::setCheckable(bool checkable) { m_painter->m_checkable = checkable; update(); }
bool BarButtonWidget::checked() const { return m_painter->m_checked; }
void BarButtonWidget::setChecked(bool checked) { m_painter->m_checked = checked; update(); }

// Takes a reference to one of the painter's colour fields, so that the setters below share the
// assignment and the repaint. Colours skip resizeToContent().
void BarButtonWidget::setColor(QColor &member, const QColor &color)
{
    member = color;
    update();
}

QColor BarButtonWidget::textColorDefault() const { return m_painter->m_textColorDefault; }
void BarButtonWidget::setTextColorDefault(const QColor &color) { setColor(m_painter->m_textColorDefault, color); }
QColor BarButtonWidget::textColorChecked() const { return m_painter->m_textColorChecked; }
void BarButtonWidget::setTextColorChecked(const QColor &color) { setColor(m_painter->m_textColorChecked, color); }
QColor BarButtonWidget::textColorHovered() const { return m_painter->m_textColorHovered; }
void BarButtonWidget::setTextColorHovered(const QColor &color) { setColor(m_painter->m_textColorHovered, color); }
QColor BarButtonWidget::backgroundDefault() const { return m_painter->m_backgroundDefault; }
void BarButtonWidget::setBackgroundDefault(const QColor &color) { setColor(m_painter->m_backgroundDefault, color); }
QColor BarButtonWidget::backgroundChecked() const { return m_painter->m_backgroundChecked; }
void BarButtonWidget::setBackgroundChecked(const QColor &color) { setColor(m_painter->m_backgroundChecked, color); }
QColor BarButtonWidget::backgroundHovered() const { return m_painter->m_backgroundHovered; }
void BarButtonWidget::setBackgroundHovered(const QColor &color) { setColor(m_painter->m_backgroundHovered, color); }
QColor BarButtonWidget::backgroundHighlight() const { return m_painter->m_backgroundHighlight; }
void BarButtonWidget::setBackgroundHighlight(const QColor &color) { setColor(m_painter->m_backgroundHighlight, color); }
QColor BarButtonWidget::separatorColor() const { return m_painter->m_separatorColor; }
void BarButtonWidget::setSeparatorColor(const QColor &color) { setColor(m_painter->m_separatorColor, color); }

int BarButtonWidget::highlightLevel() const
{
    return m_painter->m_highlightLevel;
}

QColor BarButtonWidget::currentBackgroundColor() const
{
    return m_painter->getCurrentBackgroundColor();
}

// Called during a blink, it starts the level and the cycle count afresh but keeps the running
// timer; a second timer would overwrite the id and leave the first one impossible to stop.
void BarButtonWidget::startAnimation()
{
    m_painter->m_highlightLevel = 0;
    m_completedCycles = 0;
    if (m_animationTimerId == -1)
        m_animationTimerId = startTimer(m_animationDelay, Qt::CoarseTimer);
}

// Also called by stepAnimation() when the last cycle ends. With no timer running it still clears
// the level and the count and repaints.
void BarButtonWidget::stopAnimation()
{
    if (m_animationTimerId != -1)
        killTimer(m_animationTimerId);
    m_animationTimerId = -1;
    m_painter->m_highlightLevel = 0;
    m_completedCycles = 0;
    update();
}

// A running Qt timer keeps the interval it was started with, so a new delay needs a new timer.
// Level, direction and cycle count stay, and the blink goes on from where it was. Without a blink
// nothing happens here; startAnimation() reads the delay later.
void BarButtonWidget::restartTimer()
{
    if (m_animationTimerId == -1)
        return;
    killTimer(m_animationTimerId);
    m_animationTimerId = startTimer(m_animationDelay, Qt::CoarseTimer);
}

void BarButtonWidget::setAnimationDelay(int delay)
{
    m_animationDelay = delay;
    restartTimer();
}

// The limit is compared only when the level has come back down to 0, so lowering it below the
// cycles already done ends the blink at that point, not at once.
void BarButtonWidget::setAnimationCycles(int cycles)
{
    m_animationCycles = cycles;
    restartTimer();
}

void BarButtonWidget::timerEvent(QTimerEvent *event)
{
    // Timers other than the blink's belong to the base class. While no blink runs the id is -1,
    // which no Qt timer has.
    if (event->timerId() != m_animationTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    stepAnimation();
}

// One cycle takes 22 ticks: ten from 0 up to 100, one that would reach 110 and is cut to 100 while
// the direction turns, ten down to 0, and one that would reach -10 and is cut to 0. At the default
// delay of 40 ms that is about 880 ms. As m_rising starts as false, the first tick of a new button
// only turns the direction.
void BarButtonWidget::stepAnimation()
{
    int &level = m_painter->m_highlightLevel;
    if (m_rising) {
        level += 10;
        if (level > 100) {
            level = 100;
            // A cycle counts at its peak, but the limit is checked only at the bottom, so that the
            // blink fades out fully before it stops.
            ++m_completedCycles;
            m_rising = false;
        }
    } else {
        level -= 10;
        if (level < 0) {
            level = 0;
            m_rising = true;
            if (m_completedCycles >= m_animationCycles)
                stopAnimation();
        }
    }
    update();
}

void BarButtonWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Refreshed at each paint, because no resize handler passes a new size on to the painter.
    m_painter->m_rect = QRectF(0, 0, width(), height());
    m_painter->paintUI(&painter);
}

void BarButtonWidget::enterEvent(QEvent *event)
{
    m_painter->m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void BarButtonWidget::leaveEvent(QEvent *event)
{
    m_painter->m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// The base class is not called: it would ignore the event and let it travel on to the parent
// widget.
void BarButtonWidget::mousePressEvent(QMouseEvent *)
{
    m_painter->m_pressed = true;
    QtLog::debug() << "BarButtonWidget::mousePressEvent - mouse pressed";
    update();
}

void BarButtonWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_painter->m_pressed = false;
    QtLog::debug() << "BarButtonWidget::mouseReleaseEvent - mouse released";
    // The state flips before clicked() is emitted, so that connected slots read the new checked()
    // value.
    m_painter->m_checked = !m_painter->m_checked;
    update();
    emit clicked();
}
