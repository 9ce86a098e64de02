#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class MindMapView;

// The mini-map: the whole mind map scaled down, with a frame around the part
// the view shows. Pressing or dragging in it asks the view to scroll there.
class MindMapThumbnailPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int INNER_MARGIN = 5;
    static constexpr int MAX_PIXMAP_WIDTH = 320;
    static constexpr int MAX_PIXMAP_HEIGHT = 180;
    // The narrowest and the lowest picture of a map: a map far taller than
    // wide, or far wider than tall, still shows a picture whose frame can
    // be seen and dragged.
    static constexpr int MIN_PIXMAP_SIDE = 20;

    explicit MindMapThumbnailPanel(MindMapView *view, QWidget *parent = nullptr);

    QPixmap pixmap() const { return m_pixmap; }
    QRect visibleRect() const { return m_visibleRect; }
    // The picture's size for a scene of that size; empty for a scene
    // without area.
    static QSize pixmapSizeOfScene(const QSizeF &sceneSize);

signals:
    void visibleRectMoved(double hScrollRatio, double vScrollRatio);

public slots:
    void refreshThumbnail();
    void applyCurrentAppearance();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect calculateVisibleRect(const QPoint &pos) const;
    void emitRatios();
    double pixmapLeft() const;
    double pixmapTop() const;

    MindMapView *m_view;
    QPixmap m_pixmap;
    QRect m_visibleRect;
    QPoint m_pressedPos;
    bool m_dragging = false;
    QPoint m_grabOffset;
};
