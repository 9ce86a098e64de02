#pragma once

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QHoverEvent;
class QRect;
class QRubberBand;
class QWidget;

// Makes a widget frameless: the user moves it by dragging its inside and
// resizes it by dragging its edges. Installed as the target's event filter.
class FrameLess : public QObject
{
    Q_OBJECT

public:
    enum Edge {
        None = 0x0,
        Left = 0x1,
        Top = 0x2,
        Right = 0x4,
        Bottom = 0x8,
        TopLeft = 0x10,
        TopRight = 0x20,
        BottomLeft = 0x40,
        BottomRight = 0x80,
    };
    Q_ENUM(Edge)
    Q_DECLARE_FLAGS(Edges, Edge)

    explicit FrameLess(QWidget *target);
    ~FrameLess() override;

    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width) { m_borderWidth = width; }

    // The edge zone of the frame that holds the global position.
    Edges calculateCursorPosition(const QPoint &pos, const QRect &frame) const;

signals:
    void dragStarted();
    void dragStopped();
    void positionChanged(QPoint pos);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void mouseHover(QHoverEvent *event);
    void mouseLeave(QEvent *event);
    void mousePress(QMouseEvent *event);
    void mouseRealese(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void updateCursorShape(const QPoint &globalPos);

    QWidget *m_target;
    QRubberBand *m_rubberBand;
    bool m_cursorChanged = false;
    bool m_leftButtonPressed = false;
    Edges m_mousePress = None;
    Edges m_mouseMove = None;
    int m_borderWidth = 5;
    QPoint m_dragPos;
    bool m_dragStart = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FrameLess::Edges)
