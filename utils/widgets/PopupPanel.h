#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

// A frameless, translucent panel with a rounded background that the user
// moves by dragging and resizes from 6-pixel zones along its edges. Derived
// panels install it as event filter on a header, which then drags the panel.
class PopupPanel : public QWidget
{
    Q_OBJECT

public:
    static const int RESIZE_EDGE_WIDTH;

    // What a press started: none (hovering), a move, or the resize of one
    // edge or corner.
    enum MouseAction {
        NoAction = 0,
        Move = 1,
        ResizeTopLeft = 2,
        ResizeTop = 3,
        ResizeTopRight = 4,
        ResizeRight = 5,
        ResizeBottomRight = 6,
        ResizeBottom = 7,
        ResizeBottomLeft = 8,
        ResizeLeft = 9,
    };

    explicit PopupPanel(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);

    bool beingDragged() const { return m_mouseAction != NoAction; }
    int mouseAction() const { return m_mouseAction; }

    bool eventFilter(QObject *obj, QEvent *event) override;

    QRect resizeAreaLeft() const;
    QRect resizeAreaRight() const;
    QRect resizeAreaTop() const;
    QRect resizeAreaBottom() const;
    QRect resizeAreaTopLeft() const;
    QRect resizeAreaTopRight() const;
    QRect resizeAreaBottomLeft() const;
    QRect resizeAreaBottomRight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_mouseAction = NoAction;
    QColor m_backgroundColor = Qt::red;
    QColor m_borderColor;
    QPoint m_pressedPos;
    QRect m_pressedGeometry;
    QPoint m_currentPos;
};
