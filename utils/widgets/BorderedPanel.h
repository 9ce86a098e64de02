#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

class BorderedRectanglePainter;

// A plain container that draws a border of its own width and colour on each
// side and a background, each colour with a variant shown while the mouse is
// over the panel. A normal-colour setter also sets the hovered colour of the
// same side, so owners set the hovered colour after the normal one.
class BorderedPanel : public QWidget
{
    Q_OBJECT

public:
    explicit BorderedPanel(QWidget *parent = nullptr);
    ~BorderedPanel() override;

    double leftBorderWidth() const;
    double rightBorderWidth() const;
    double topBorderWidth() const;
    double bottomBorderWidth() const;
    void setLeftBorderWidth(const double &width);
    void setRightBorderWidth(const double &width);
    void setTopBorderWidth(const double &width);
    void setBottomBorderWidth(const double &width);

    QColor leftBorderColor() const { return m_leftBorderColor; }
    QColor rightBorderColor() const { return m_rightBorderColor; }
    QColor topBorderColor() const { return m_topBorderColor; }
    QColor bottomBorderColor() const { return m_bottomBorderColor; }
    void setLeftBorderColor(const QColor &color);
    void setRightBorderColor(const QColor &color);
    void setTopBorderColor(const QColor &color);
    void setBottomBorderColor(const QColor &color);

    QColor leftBorderColorHovered() const { return m_leftBorderColorHovered; }
    QColor rightBorderColorHovered() const { return m_rightBorderColorHovered; }
    QColor topBorderColorHovered() const { return m_topBorderColorHovered; }
    QColor bottomBorderColorHovered() const { return m_bottomBorderColorHovered; }
    void setLeftBorderColorHovered(const QColor &color);
    void setRightBorderColorHovered(const QColor &color);
    void setTopBorderColorHovered(const QColor &color);
    void setBottomBorderColorHovered(const QColor &color);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor backgroundColorHovered() const { return m_backgroundColorHovered; }
    // Takes effect at the next mouse enter; no repaint.
    void setBackgroundColorHovered(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::unique_ptr<BorderedRectanglePainter> m_painter;
    QColor m_leftBorderColor;
    QColor m_rightBorderColor;
    QColor m_topBorderColor;
    QColor m_bottomBorderColor;
    QColor m_leftBorderColorHovered;
    QColor m_rightBorderColorHovered;
    QColor m_topBorderColorHovered;
    QColor m_bottomBorderColorHovered;
    QColor m_backgroundColor;
    QColor m_backgroundColorHovered;
};
