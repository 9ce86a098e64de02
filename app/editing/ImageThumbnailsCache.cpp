/*
 * Keeps reduced pictures, their insertion order and their original sizes in one locked store, and
 * hands the pictures out as pixmaps. Both inserts go through admit(), which registers the path,
 * trims the store and returns the slot that the caller fills under the same lock. find() converts
 * a stored image in place, so a slot holds one form of the picture at a time. Sorting stands
 * apart: it reads file times from disk and uses neither the store nor its lock.
 */
#include "app/editing/ImageThumbnailsCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <mutex>

struct ImageThumbnailsCache::Store
{
    std::mutex mutex;
    // Oldest path at the front. It lists each key of cachedImages once, and admit() changes both
    // together because eviction relies on that match.
    QStringList cachePaths;
    // Not trimmed with the pictures, so originalSize() still answers for a path whose picture was
    // evicted.
    QHash<QString, QSize> originalSizes;
    QHash<QString, Picture> cachedImages;
};

ImageThumbnailsCache::Store &ImageThumbnailsCache::store()
{
    static Store *const instance = new Store;
    return *instance;
}

void ImageThumbnailsCache::init()
{
}

bool ImageThumbnailsCache::contains(const QString &imagePath)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.cachedImages.contains(imagePath);
}

QPixmap ImageThumbnailsCache::find(const QString &imagePath)
{
    const QCoreApplication *application = QCoreApplication::instance();
    // A worker gets a null pixmap even for a cached path, so contains() may say true where find()
    // gives nothing.
    if (!application || QThread::currentThread() != application->thread())
        return QPixmap();
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    const auto found = cache.cachedImages.find(imagePath);
    if (found == cache.cachedImages.end())
        return QPixmap();
    Picture &picture = found.value();
    // The conversion runs once per stored image; the image is then released so the pixels are not
    // held twice.
    if (picture.pixmap.isNull() && !picture.image.isNull()) {
        picture.pixmap = QPixmap::fromImage(picture.image);
        picture.image = QImage();
    }
    return picture.pixmap;
}

ImageThumbnailsCache::Picture &ImageThumbnailsCache::admit(Store &cache, const QString &imagePath,
                                                           const QSize &originalSize)
{
    // Tested before the slot is made below, because operator[] would make a new path look already
    // listed.
    if (!cache.cachedImages.contains(imagePath))
        cache.cachePaths.append(imagePath);
    cache.originalSizes.insert(imagePath, originalSize);
    // The new path is the youngest, so it is never among those dropped.
    const int excess = cache.cachePaths.size() - maxImages;
    // With 501 paths the excess is 1 and index 0 goes.
    for (int i = 0; i < excess; ++i)
        cache.cachedImages.remove(cache.cachePaths.at(i));
    if (excess > 0)
        cache.cachePaths.erase(cache.cachePaths.begin(), cache.cachePaths.begin() + excess);
    // Creates an empty slot for a new path. The reference points into the shared hash, so callers
    // write through it before releasing the lock.
    return cache.cachedImages[imagePath];
}

bool ImageThumbnailsCache::insert(const QString &imagePath, const QImage &thumbnail, const QSize &originalSize)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    Picture &picture = admit(cache, imagePath, originalSize);
    picture.image = thumbnail;
    // find() converts only when the pixmap is null, so a leftover one would hide the new image.
    picture.pixmap = QPixmap();
    return true;
}

bool ImageThumbnailsCache::insert(const QString &imagePath, const QPixmap &thumbnail, const QSize &originalSize)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    Picture &picture = admit(cache, imagePath, originalSize);
    picture.image = QImage();
    picture.pixmap = thumbnail;
    return true;
}

QSize ImageThumbnailsCache::originalSize(const QString &imagePath)
{
    Store &cache = store();
    const std::lock_guard<std::mutex> lock(cache.mutex);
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
    std::sort(keyed.begin(), keyed.end(),
              [](const QPair<QDateTime, QString> &a, const QPair<QDateTime, QString> &b) { return a.first > b.first; });
    for (int i = 0; i < keyed.size(); ++i)
        imagePaths[i] = keyed.at(i).second;
}
