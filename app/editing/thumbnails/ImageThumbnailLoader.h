#pragma once

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

// Reads pictures that ImageThumbnailsCache does not hold, off the GUI
// thread: each file is decoded at its reduced size on a pool thread, stored
// in the cache and announced with imageLoaded() on the GUI thread. A path
// asked for again while it is being read is read once.
class ImageThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    static ImageThumbnailLoader *get();
    ~ImageThumbnailLoader() override;

    void request(const QString &imagePath);
    bool isPending(const QString &imagePath) const { return m_pending.contains(imagePath); }
    // Blocks until every request has been read (tests and benchmarks).
    void waitForDone();

signals:
    // A null image when the file does not load.
    void imageLoaded(const QString &imagePath, const QImage &image);

private:
    explicit ImageThumbnailLoader(QObject *parent);
    void finish(const QString &imagePath, const QImage &image);

    QThreadPool m_pool;
    QSet<QString> m_pending;
};
