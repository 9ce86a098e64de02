#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

class BarButtonPainter;

// A text-and-icon button of a bar. It sizes itself from its text (with an
// empty text the layout decides), toggles its checked state at every mouse
// release and can blink toward a highlight colour for a number of cycles.
class BarButtonWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BarButtonWidget(QWidget *parent = nullptr);
    ~BarButtonWidget() override;

    QString svgFilename() const;
    void setSvgFilename(const QString &fileName);
    QColor svgColor() const;
    void setSvgColor(const QColor &color);
    double iconWidth() const;
    void setIconWidth(double width);
    double iconHeight() const;
    void setIconHeight(double height);
    QString text() const;
    void setText(const QString &text);
    double paddingStart() const;
    void setPaddingStart(double padding);
    double paddingEnd() const;
    void setPaddingEnd(double padding);
    double thickness() const;
    void setThickness(double thickness);
    bool checkable() const;
    void setCheckable(bool checkable);
    bool checked() const;
    void setChecked(bool checked);

    QColor textColorDefault() const;
    void setTextColorDefault(const QColor &color);
    QColor textColorChecked() const;
    void setTextColorChecked(const QColor &color);
    QColor textColorHovered() const;
    void setTextColorHovered(const QColor &color);
    QColor backgroundDefault() const;
    void setBackgroundDefault(const QColor &color);
    QColor backgroundChecked() const;
    void setBackgroundChecked(const QColor &color);
    QColor backgroundHovered() const;
    void setBackgroundHovered(const QColor &color);
    QColor backgroundHighlight() const;
    void setBackgroundHighlight(const QColor &color);
    QColor separatorColor() const;
    void setSeparatorColor(const QColor &color);

    bool isAnimated() const { return m_animationTimerId != -1; }
    int animationDelay() const { return m_animationDelay; }
    int animationCycles() const { return m_animationCycles; }
    // The current highlight level (0 to 100) and the background it gives.
    int highlightLevel() const;
    QColor currentBackgroundColor() const;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setAnimationCycles(int cycles);

signals:
    void clicked();

protected:
    // One step of the blink, run at every timer tick.
    void stepAnimation();
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void resizeToContent();
    void restartTimer();
    void setColor(QColor &member, const QColor &color);

    std::unique_ptr<BarButtonPainter> m_painter;
    int m_animationTimerId = -1;
    int m_animationDelay = 40;
    int m_animationCycles = 3;
    int m_completedCycles = 0;
    bool m_rising = false;
};
