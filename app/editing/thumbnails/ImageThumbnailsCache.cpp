/*
 * Holds reduced pictures in one Store behind a mutex. readImage decodes a file without touching
 * the store; insert() then files the result through admit() and evict(), and find() hands it out
 * as a pixmap. cachePaths and cachedImages hold the same paths, and totalCost is the sum of the
 * cached costs, so a change to one must update the others under the same lock. originalSizes
 * stands outside that rule and keeps the paths that evict() drops.
 */
#include "app/editing/thumbnails/ImageThumbnailsCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <mutex>

struct ImageThumbnailsCache::Store
{
    std::mutex mutex;
    QStringList cachePaths;
    QHash<QString, QSize> originalSizes;
    QHash<QString, Picture> cachedImages;
    qint64 totalCost = 0;
    qint64 maxCost = ImageThumbnailsCache::DEFAULT_MAX_COST;
};

namespace {
// Bytes of pixel data, with depths under 8 bits counted as 8. 1024 x 768 at 32 bits costs 1024 *
// 768 * 32 / 8 = 3145728. The cast comes first so that the product is formed in 64 bits. A null
// picture is 0 x 0 and costs nothing.
qint64 thumbCachePictureCost(const QSize &size, int depth)
{
    return static_cast<qint64>(size.width()) * size.height() * qMax(depth, 8) / 8;
}
} // namespace

ImageThumbnailsCache::Store &ImageThumbnailsCache::store()
{
    // A function-local static is initialised once even when two threads arrive together.
    static Store *const instance = new Store;
    return *instance;
}

void ImageThumbnailsCache::init()
{
}

// Also true for a file that failed to load: its null image was inserted like any other, so the
// path is not read again while it stays cached.
bool ImageThumbnailsCache::contains(const QString &imagePath)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.cachedImages.contains(imagePath);
}

QPixmap ImageThumbnailsCache::find(const QString &imagePath)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return QPixmap();
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    const auto found = cache.cachedImages.find(imagePath);
    if (found == cache.cachedImages.end())
        return QPixmap();
    Picture &picture = found.value();
    // Converted in place and the image released, so one copy remains and later lookups skip the
    // work. The cost stays as counted at insert.
    if (picture.pixmap.isNull() && !picture.image.isNull()) {
        picture.pixmap = QPixmap::fromImage(picture.image);
        picture.image = QImage();
    }
    return picture.pixmap;
}

// Opens the slot for a new picture and takes its old cost off the total (0 for a new path). The
// caller must then set the cost, add it to totalCost and call evict(), after which the reference
// may be dead: a path inserted again keeps its old place and can itself be dropped.
ImageThumbnailsCache::Picture &ImageThumbnailsCache::admit(Store &cache, const QString &imagePath,
                                                           const QSize &originalSize)
{
    if (!cache.cachedImages.contains(imagePath))
        cache.cachePaths.append(imagePath);
    cache.originalSizes.insert(imagePath, originalSize);
    Picture &picture = cache.cachedImages[imagePath];
    cache.totalCost -= picture.cost;
    return picture;
}

void ImageThumbnailsCache::evict(Store &cache)
{
    // The newest path is the last one and never dropped.
    int dropped = 0;
    // Counts the drops and cuts the list once afterwards, instead of shifting it for each path.
    // With 501 cheap pictures one pass is enough; a single picture above maxCost stops the loop at
    // once.
    while (cache.cachePaths.size() - dropped > 1
           && (cache.cachePaths.size() - dropped > maxImages || cache.totalCost > cache.maxCost)) {
        const QString &oldest = cache.cachePaths.at(dropped);
        cache.totalCost -= cache.cachedImages.value(oldest).cost;
        cache.cachedImages.remove(oldest);
        ++dropped;
    }
    if (dropped > 0)
        cache.cachePaths.erase(cache.cachePaths.begin(), cache.cachePaths.begin() + dropped);
}

bool ImageThumbnailsCache::insert(const QString &imagePath, const QImage &thumbnail, const QSize &originalSize)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    Picture &picture = admit(cache, imagePath, originalSize);
    picture.image = thumbnail;
    // A pixmap left from an earlier insert would hide the new image, because find() converts only
    // while the pixmap is null.
    picture.pixmap = QPixmap();
    picture.cost = thumbCachePictureCost(thumbnail.size(), thumbnail.depth());
    cache.totalCost += picture.cost;
    evict(cache);
    return true;
}

bool ImageThumbnailsCache::insert(const QString &imagePath, const QPixmap &thumbnail, const QSize &originalSize)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    Picture &picture = admit(cache, imagePath, originalSize);
    picture.image = QImage();
    picture.pixmap = thumbnail;
    picture.cost = thumbCachePictureCost(thumbnail.size(), thumbnail.depth());
    cache.totalCost += picture.cost;
    evict(cache);
    return true;
}

void ImageThumbnailsCache::setMaxCost(qint64 bytes)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    cache.maxCost = bytes;
    // A lowered limit takes effect now, not at the next insert.
    evict(cache);
}

qint64 ImageThumbnailsCache::maxCost()
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.maxCost;
}

qint64 ImageThumbnailsCache::totalCost()
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.totalCost;
}

// Scales the longer side to the limit and cuts the other to whole pixels: 2048 x 1536 becomes 1024
// x 768. Smaller sizes pass unchanged, and a square takes the last branch.
QSize ImageThumbnailsCache::reducedSize(const QSize &size)
{
    const int width = size.width();
    const int height = size.height();
    if (qMax(width, height) <= MAX_PICTURE_SIDE)
        return size;
    if (width > height)
        return QSize(MAX_PICTURE_SIDE, static_cast<int>(double(MAX_PICTURE_SIDE) / width * height));
    return QSize(static_cast<int>(double(MAX_PICTURE_SIDE) / height * width), MAX_PICTURE_SIDE);
}

QImage ImageThumbnailsCache::readImage(const QString &imagePath, QSize *originalSize)
{
    QImageReader reader(imagePath);
    // Asked before decoding, since the scaled size must be set before read(). Some formats cannot
    // tell their size up front; those are decoded in full and reduced afterwards.
    const QSize size = reader.size();
    QImage image;
    if (size.isValid()) {
        const QSize reduced = reducedSize(size);
        if (reduced != size)
            reader.setScaledSize(reduced);
        image = reader.read();
        // A reader that cannot scale leaves the picture at full size.
        if (!image.isNull() && image.size() != reduced)
            image = image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        image = reader.read();
        if (!image.isNull() && reducedSize(image.size()) != image.size())
            image = image.scaled(reducedSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (originalSize)
        *originalSize = image.isNull() ? QSize(0, 0) : (size.isValid() ? size : image.size());
    return image;
}

QSize ImageThumbnailsCache::originalSize(const QString &imagePath)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    // A path never inserted gives the invalid QSize(), unlike the 0 x 0 that readImage reports for
    // a failed load.
    return cache.originalSizes.value(imagePath);
}

QStringList ImageThumbnailsCache::cachedPaths()
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.cachePaths;
}

bool ImageThumbnailsCache::compareImagePath(const QString &first, const QString &second)
{
    return QFileInfo(first).lastModified() > QFileInfo(second).lastModified();
}

void ImageThumbnailsCache::sort(QStringList &imagePaths)
{
    // The times are read once per file rather than once per comparison;
    // the order is that of compareImagePath.
    QVector<QPair<QDateTime, QString>> keyed;
    keyed.reserve(imagePaths.size());
    for (const QString &path : qAsConst(imagePaths))
        keyed.append({QFileInfo(path).lastModified(), path});
    // The comparison must stay strict: std::sort requires that equal times compare false both
    // ways.
    std::sort(keyed.begin(), keyed.end(),
              [](const QPair<QDateTime, QString> &a, const QPair<QDateTime, QString> &b) { return a.first > b.first; });
    for (int i = 0; i < keyed.size(); ++i)
        imagePaths[i] = keyed.at(i).second;
}
