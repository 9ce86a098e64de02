#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QTimer;

class MindMapView;

// The mini-map: the whole mind map scaled down, with a frame around the part
// the view shows. Pressing or dragging in it asks the view to scroll there.
// The map's picture (MindMapThumbnailPicture) is drawn only while the
// mini-map is shown and only after the scene changed (refreshThumbnail(), or
// a new scene rectangle); scrolling and zooming only move the frame
// (refreshVisibleRect()). A hidden mini-map draws nothing and makes its
// picture when it is shown.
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
    // The least width and height of the frame: the part a view shows of a
    // huge map is under a pixel on the picture, and the frame must still be
    // seen, hit and dragged.
    static constexpr int MIN_FRAME_SIDE = 4;

    explicit MindMapThumbnailPanel(MindMapView *view, QWidget *parent = nullptr);

    QPixmap pixmap() const { return m_pixmap; }
    // Whether the picture waits to be drawn again for a changed scene.
    bool pictureStale() const { return m_pictureStale; }
    QRect visibleRect() const { return m_visibleRect; }
    // The picture's size for a scene of that size; empty for a scene
    // without area.
    static QSize pixmapSizeOfScene(const QSizeF &sceneSize);

signals:
    void visibleRectMoved(double hScrollRatio, double vScrollRatio);

public slots:
    // The scene or its theme changed: a shown mini-map draws its picture
    // anew and places its frame; a hidden one only notes that its picture is
    // out of date.
    void refreshThumbnail();
    // The view scrolled or zoomed: a shown mini-map moves its frame (and
    // draws its picture first only when that is out of date).
    void refreshVisibleRect();
    void applyCurrentAppearance();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The scene rectangle changed: the picture is out of date, and a shown
    // mini-map draws it once the events of the change are handled.
    void onSceneRectChanged();
    void renderPicture();
    void placeVisibleRect();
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
    bool m_pictureStale = true;
    QTimer *m_staleRenderTimer;
};
