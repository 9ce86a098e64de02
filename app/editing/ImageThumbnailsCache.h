#pragma once

#include <QHash>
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
// At most maxImages paths stay; beyond that the path inserted first goes
// first (neither a lookup nor a repeated insert makes a path younger).
class ImageThumbnailsCache
{
public:
    static const int maxImages = 500;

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
    };
    struct Store;

    // The one store, made on first use and never destroyed: pixmaps must not
    // outlive the application object's platform, so none is freed at exit.
    static Store &store();
    // Under the lock: records the path and its size, drops the oldest paths
    // beyond the limit, and gives the picture slot of the path.
    static Picture &admit(Store &store, const QString &imagePath, const QSize &originalSize);
};
