#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

// One project image painted as a tile: a square of the background colour
// (the hovered colour while the mouse is over it or pressed) with the
// picture fitted inside the margin, never enlarged. The picture comes from
// ImageThumbnailsCache, or is read off the GUI thread when the cache does not
// hold it; a tile without a picture (still loading, or unreadable) shows the
// loading icon. A tile of fixed size keeps the picture only as large as it
// paints it. Reports hovering and clicks.
class ImageThumbnail : public QWidget
{
    Q_OBJECT

public:
    explicit ImageThumbnail(QWidget *parent = nullptr);
    // A tile of the given fixed size (when both are above 0) showing the image.
    ImageThumbnail(const QString &imagePath, int width, int height, int margin, QWidget *parent = nullptr);

    QString imagePath() const { return m_imagePath; }
    // The picture painted (null while none); for tests.
    QPixmap picture() const { return m_picture; }
    bool hovered() const { return m_hovered; }
    QColor background() const { return m_background; }
    QColor backgroundHovered() const { return m_backgroundHovered; }

    // An empty path keeps the current picture. A path the cache does not
    // hold shows the loading icon until its picture has been read.
    void setImagePath(const QString &imagePath);
    void setCanvasSize(int width, int height);
    void setHovered(bool hovered);
    void setBackground(const QColor &color);
    void setBackgroundHovered(const QColor &color);

    // Where paintEvent draws a picture of that size in a tile of that size
    // with that margin.
    static QRect pictureRect(const QSize &pictureSize, const QSize &tileSize, int margin);

signals:
    void thumbnailHovered(const QString &imagePath);
    void thumbnailClicked(const QString &imagePath);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUpForm();
    void takePicture(const QPixmap &picture);
    void onImageLoaded(const QString &imagePath, const QImage &image);

    QString m_imagePath;
    QPixmap m_picture;
    // The size of the picture before the tile reduced it.
    QSize m_pictureSourceSize;
    QMetaObject::Connection m_loading;
    int m_margin = 10;
    bool m_hovered = false;
    QColor m_background = Qt::green;
    QColor m_backgroundHovered = Qt::blue;
};
