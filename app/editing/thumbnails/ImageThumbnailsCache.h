#pragma once

#include <QHash>
#include <QtGlobal>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// The process-wide cache of reduced project images, keyed by the image path
// exactly as given. The background worker fills it while the user interface
// reads it: one mutex guards every member, so each call is safe on any
// thread. The worker stores QImages; a QPixmap is made from a stored image on
// the GUI thread, the first time find() asks for it, and kept.
//
// At most maxImages paths stay, holding pictures of at most maxCost bytes
// in all; beyond either limit the path inserted first goes first (neither a
// lookup nor a repeated insert makes a path younger). The newest picture
// always stays, even one above the cost limit on its own.
class ImageThumbnailsCache
{
public:
    static const int maxImages = 500;
    // The longer side of a stored picture: room for the insert panel's
    // preview and the settings dialog's tile.
    static const int MAX_PICTURE_SIDE = 1024;
    // Room for a grid's worth of pictures and their previews: about thirty
    // reduced 4:3 photographs, hundreds of small pictures.
    static const qint64 DEFAULT_MAX_COST = 96 * 1024 * 1024;

    // The cost limit in bytes; tests shorten it.
    static void setMaxCost(qint64 bytes);
    static qint64 maxCost();
    // Bytes of the pictures cached now.
    static qint64 totalCost();

    // Reads an image file reduced to at most MAX_PICTURE_SIDE on its longer
    // side, decoding at the reduced size where the format allows it (JPEG);
    // the size before reduction goes to originalSize (0 x 0 when the file
    // does not load, and then the image is null). Any thread.
    static QImage readImage(const QString &imagePath, QSize *originalSize = nullptr);
    // The size an image of that size is reduced to.
    static QSize reducedSize(const QSize &size);

    // Nothing to set up; kept for the panel that calls it once.
    static void init();

    static bool contains(const QString &imagePath);
    // The cached picture, or a null one when the path is not cached. GUI
    // thread only (pixmaps belong to it); elsewhere the answer is null.
    static QPixmap find(const QString &imagePath);
    // Stores the picture of a path with the image's size before reduction;
    // a path already cached gets the new picture and keeps its place. Any
    // thread. Always true.
    static bool insert(const QString &imagePath, const QImage &thumbnail, const QSize &originalSize);
    // The same for a picture made on the GUI thread.
    static bool insert(const QString &imagePath, const QPixmap &thumbnail, const QSize &originalSize);

    // The size of the image before it was reduced, kept for the life of the
    // process; invalid when never inserted.
    static QSize originalSize(const QString &imagePath);
    // The cached paths, first inserted first.
    static QStringList cachedPaths();

    // Orders image paths newest first by their files' last-modified times;
    // files of equal time come in no defined order.
    static void sort(QStringList &imagePaths);
    // True when the first file was modified later than the second.
    static bool compareImagePath(const QString &first, const QString &second);

    ImageThumbnailsCache() = delete;

private:
    struct Picture
    {
        QImage image;
        QPixmap pixmap;
        qint64 cost = 0;
    };
    struct Store;

    // The one store, made on first use and never destroyed: pixmaps must not
    // outlive the application object's platform, so none is freed at exit.
    static Store &store();
    // Under the lock: records the path and its size, drops the oldest paths
    // beyond the limit, and gives the picture slot of the path.
    static Picture &admit(Store &store, const QString &imagePath, const QSize &originalSize);
    // Under the lock: drops the oldest paths while a limit is exceeded.
    static void evict(Store &store);
};
