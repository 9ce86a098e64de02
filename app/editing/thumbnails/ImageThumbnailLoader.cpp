/*
 * Decodes on pool threads and brings results back to the loader's own thread. request() marks a
 * path pending and queues a job; the job fills ImageThumbnailsCache and posts finish(), which
 * clears the mark and emits imageLoaded. m_pending has no lock, so request() and isPending()
 * belong on the loader's thread, where finish() runs.
 */
#include "app/editing/thumbnails/ImageThumbnailLoader.h"

#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

ImageThumbnailLoader *ImageThumbnailLoader::get()
{
    // The application object owns the loader; once that deletes it, the QPointer is null and the
    // next call makes a new one.
    static QPointer<ImageThumbnailLoader> instance;
    if (!instance) {
        instance = new ImageThumbnailLoader(QCoreApplication::instance());
        QtLog::debug() << "ImageThumbnailLoader::get - created new ImageThumbnailLoader instance.";
    }
    return instance;
}

ImageThumbnailLoader::ImageThumbnailLoader(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(2);
}

ImageThumbnailLoader::~ImageThumbnailLoader()
{
    m_pool.waitForDone();
}

void ImageThumbnailLoader::request(const QString &imagePath)
{
    if (imagePath.isEmpty() || m_pending.contains(imagePath))
        return;
    m_pending.insert(imagePath);
    QtLog::debug() << "ImageThumbnailLoader::request - loading image: " << imagePath;
    // The destructor waits for the pool, and a call queued to a deleted
    // object is dropped.
    m_pool.start([this, imagePath]() {
        QSize originalSize;
        const QImage image = ImageThumbnailsCache::readImage(imagePath, &originalSize);
        ImageThumbnailsCache::insert(imagePath, image, originalSize);
        QMetaObject::invokeMethod(
            this, [this, imagePath, image]() { finish(imagePath, image); }, Qt::QueuedConnection);
    });
}

void ImageThumbnailLoader::finish(const QString &imagePath, const QImage &image)
{
    // Cleared before the signal, so a slot may request the same path again.
    m_pending.remove(imagePath);
    if (image.isNull())
        QtLog::warning() << "ImageThumbnailLoader::finish - cannot read image: " << imagePath;
    emit imageLoaded(imagePath, image);
}

void ImageThumbnailLoader::waitForDone()
{
    m_pool.waitForDone();
    // The finished jobs have left finish() calls in the event queue; this delivers them now.
    QCoreApplication::sendPostedEvents(this);
}
