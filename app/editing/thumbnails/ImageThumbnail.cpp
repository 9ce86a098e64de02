/*
 * Turns an image path into a painted tile. setImagePath takes the pixmap from ImageThumbnailsCache
 * at once, or asks ImageThumbnailLoader and waits for onImageLoaded; both routes end in
 * takePicture, which may shrink what it keeps. takePicture, resizeEvent and paintEvent all measure
 * with pictureRect, so the kept picture and the drawn one agree in size. When the tile outgrows
 * what it kept, resizeEvent sends the path through setImagePath again.
 */
#include "app/editing/thumbnails/ImageThumbnail.h"

#include "app/editing/thumbnails/ImageThumbnailLoader.h"
#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "utils/QtLog.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QString LOADING_ICON = QStringLiteral(":/icons/loading-white.svg");

} // namespace

ImageThumbnail::ImageThumbnail(QWidget *parent)
    : QWidget(parent)
{
    setUpForm();
}

ImageThumbnail::ImageThumbnail(const QString &imagePath, int width, int height, int margin, QWidget *parent)
    : QWidget(parent)
    , m_margin(margin)
{
    setUpForm();
    // The size comes before the path: takePicture shrinks a picture only when minimum and maximum
    // size are equal, and measures it against the current size.
    if (width > 0 && height > 0)
        setFixedSize(width, height);
    setImagePath(imagePath);
}

void ImageThumbnail::setUpForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ImageThumbnail"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
}

void ImageThumbnail::setImagePath(const QString &imagePath)
{
    m_imagePath = imagePath;
    if (imagePath.isEmpty())
        return;
    if (ImageThumbnailsCache::contains(imagePath)) {
        // A load still awaited for an earlier path no longer concerns this tile.
        QObject::disconnect(m_loading);
        takePicture(ImageThumbnailsCache::find(imagePath));
    } else {
        QtLog::debug() << "ImageThumbnail::ImageThumbnail - loading image: " << imagePath;
        m_picture = QPixmap();
        m_pictureSourceSize = QSize();
        ImageThumbnailLoader *loader = ImageThumbnailLoader::get();
        // One connection serves any number of path changes; a second would run onImageLoaded
        // twice. disconnect() empties the handle, so this test holds again afterwards.
        if (!m_loading)
            m_loading = connect(loader, &ImageThumbnailLoader::imageLoaded, this, &ImageThumbnail::onImageLoaded);
        loader->request(imagePath);
    }
    update();
}

void ImageThumbnail::onImageLoaded(const QString &imagePath, const QImage &image)
{
    // The loader reports to every waiting tile, so answers for other paths, or for one this tile
    // has since left, arrive here too.
    if (imagePath != m_imagePath)
        return;
    QObject::disconnect(m_loading);
    takePicture(QPixmap::fromImage(image));
    update();
}

void ImageThumbnail::takePicture(const QPixmap &picture)
{
    m_pictureSourceSize = picture.size();
    m_picture = picture;
    // A grid tile paints its picture small: it keeps no more of it.
    if (picture.isNull() || minimumSize() != maximumSize())
        return;
    const QRect target = pictureRect(picture.size(), size(), m_margin);
    if (target.width() > 0 && target.height() > 0 && target.size() != picture.size())
        m_picture = picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ImageThumbnail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Equal sizes mean nothing was cut away, so there is no larger picture to fetch.
    if (m_picture.isNull() || m_picture.size() == m_pictureSourceSize)
        return;
    // Grown beyond the picture it kept: take the picture again.
    const QRect target = pictureRect(m_pictureSourceSize, size(), m_margin);
    if (target.width() > m_picture.width() || target.height() > m_picture.height())
        setImagePath(m_imagePath);
}

void ImageThumbnail::setCanvasSize(int width, int height)
{
    setFixedWidth(width);
    setFixedHeight(height);
    update();
}

void ImageThumbnail::setHovered(bool hovered)
{
    m_hovered = hovered;
    update();
}

void ImageThumbnail::setBackground(const QColor &color)
{
    m_background = color;
}

void ImageThumbnail::setBackgroundHovered(const QColor &color)
{
    m_backgroundHovered = color;
}

// Limits the width, then the height, and centres the result. A 1024 x 768 picture in a 64 x 64
// tile with margin 5 has 54 x 54 to fill: the height becomes 54 / 1024 * 768 = 40.5, cut to 40, so
// it lands at (5, 12) as 54 x 40. A tile smaller than its margins gives a side of zero or less,
// which callers must check.
QRect ImageThumbnail::pictureRect(const QSize &pictureSize, const QSize &tileSize, int margin)
{
    const int innerWidth = tileSize.width() - 2 * margin;
    const int innerHeight = tileSize.height() - 2 * margin;
    const int w = pictureSize.width();
    const int h = pictureSize.height();
    int width = w;
    int height = h;
    if (w > innerWidth) {
        height = static_cast<int>(static_cast<double>(innerWidth) / w * h);
        width = innerWidth;
    }
    if (height > innerHeight) {
        // Worked out from the source size again: 256 x 512 in a 54 x 54 space is first 54 x 108,
        // then 27 x 54.
        width = static_cast<int>(static_cast<double>(innerHeight) / h * w);
        height = innerHeight;
    }
    return QRect((tileSize.width() - width) / 2, (tileSize.height() - height) / 2, width, height);
}

void ImageThumbnail::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_hovered = true;
    update();
}

void ImageThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    emit thumbnailClicked(m_imagePath);
}

void ImageThumbnail::enterEvent(QEvent *event)
{
    Q_UNUSED(event)
    setCursor(Qt::ArrowCursor);
    m_hovered = true;
    update();
    emit thumbnailHovered(m_imagePath);
}

void ImageThumbnail::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    setCursor(Qt::ArrowCursor);
    m_hovered = false;
    update();
}

void ImageThumbnail::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_hovered ? m_backgroundHovered : m_background);

    if (m_picture.isNull()) {
        const int side = qMin(width() - 2 * m_margin, height() - 2 * m_margin);
        if (side > 0 && QFile::exists(LOADING_ICON)) {
            QSvgRenderer icon(LOADING_ICON);
            icon.render(&painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
        }
        return;
    }
    const QRect target = pictureRect(m_picture.size(), size(), m_margin);
    if (target.width() <= 0 || target.height() <= 0)
        return;
    // A picture already reduced to this tile has the target size, so only one kept larger is
    // really scaled here.
    const QPixmap scaled =
        m_picture.scaled(target.width(), target.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(target.topLeft(), scaled);
}
