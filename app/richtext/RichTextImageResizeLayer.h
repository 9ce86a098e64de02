#pragma once

#include "app/helpers/AppHelper.h"

#include <QRect>
#include <QWidget>

#include <array>

// The frame with eight square handles that the rich-text editor lays over the
// picture at the caret. Dragging a handle resizes the frame live (Shift keeps
// its proportions); the release reports the new picture size. Only the bands
// along the border take the mouse: the inside stays the editor's.
class RichTextImageResizeLayer : public QWidget
{
    Q_OBJECT

public:
    enum Handle {
        NoHandle = 0,
        Left = 1,
        Right = 2,
        Top = 3,
        Bottom = 4,
        TopLeft = 5,
        TopRight = 6,
        BottomLeft = 7,
        BottomRight = 8
    };

    explicit RichTextImageResizeLayer(QWidget *parent = nullptr);

    // Places the layer around a picture rectangle given in the parent's
    // coordinates, then repaints, raises it and updates the mask.
    void updateGeometry(const QRect &imageRect);
    void setMaxWidth(int maxWidth);
    int maxWidth() const { return m_maxWidth; }

    QRect imageRect() const;
    QRect resizeHandleLeft() const;
    QRect resizeHandleRight() const;
    QRect resizeHandleTop() const;
    QRect resizeHandleBottom() const;
    QRect resizeHandleTopLeft() const;
    QRect resizeHandleTopRight() const;
    QRect resizeHandleBottomLeft() const;
    QRect resizeHandleBottomRight() const;

    int activeHandle() const { return m_activeHandle; }

    static const int HANDLE_SIZE = 6;
    static const int HANDLE_MARGIN = 1;

signals:
    void imageResized(int width, int height);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMaskRegion();
    // In the order left, right, top, bottom, top-left, top-right,
    // bottom-left, bottom-right (the handle numbers minus one).
    std::array<QRect, 8> handleRects() const;
    int handleAt(const QPoint &pos) const;
    QRect draggedGeometry(const QPoint &parentPos, bool keepRatio) const;

    int m_maxWidth = 0;
    int m_handleSize = HANDLE_SIZE;
    int m_margin = HANDLE_MARGIN;
    AppHelper m_appHelper;
    int m_activeHandle = NoHandle;
    QRect m_startRect;
};
