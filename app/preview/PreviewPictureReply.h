#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QSize>

template <typename T> class QFutureWatcher;

// The answer to a request for a picture larger than the preview can show:
// a copy scaled to what it can, read on a pool thread (ScaledImageReader:
// a picture of many millions of pixels is never decoded whole) and handed
// to the engine as a PNG file once it is ready. A picture that cannot be
// read within that bound is an error, as an unreadable file is. Dropped
// before it is ready (its page closed), the reply keeps nothing: what the
// pool thread still reads is let go as it ends.
class PreviewPictureReply : public QNetworkReply
{
    Q_OBJECT

public:
    // The size the picture at path reaches the preview at, read from its
    // header: invalid when the file is no picture to scale (not one, a
    // vector or animated picture, or one no larger than what the preview
    // shows), which the engine then reads as it is.
    static QSize scaledSize(const QString &path, int maxWidth, qint64 maxPixels);

    // Reads the picture at path at size (as scaledSize() gives it).
    PreviewPictureReply(const QNetworkRequest &request, const QString &path, const QSize &size,
                        QObject *parent = nullptr);
    ~PreviewPictureReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void onRead();

    QFutureWatcher<QByteArray> *m_watcher;
    QByteArray m_data;
    qint64 m_offset = 0;
};
