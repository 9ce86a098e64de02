#include "app/preview/PreviewPictureReply.h"

#include "utils/QtLog.h"
#include "utils/image/ScaledImageReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkRequest>
#include <QtConcurrent>

namespace {

// Compressed lightly: the engine decodes it on the window's thread.
const int PREVIEW_PICTURE_PNG_QUALITY = 80;

QByteArray qyPreviewScaledPng(const QString &path, int width)
{
    // Decoded within the reader's own bound, whatever the preview shows.
    const QImage image = ScaledImageReader::read(path, width);
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", PREVIEW_PICTURE_PNG_QUALITY))
        return QByteArray();
    return bytes;
}

} // namespace

QSize PreviewPictureReply::scaledSize(const QString &path, int maxWidth, qint64 maxPixels)
{
    // Only a plain file: a pipe would hold the window's thread.
    if (!QFileInfo(path).isFile())
        return QSize();
    QImageReader reader(path);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || format.startsWith("svg"))
        return QSize();
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QSize();
    const QSize fitted = ScaledImageReader::fittedSize(size, maxWidth, maxPixels);
    if (fitted == size)
        return QSize();
    // A moving picture keeps its frames while it can be decoded at all.
    const bool moving = reader.supportsAnimation() && reader.imageCount() != 1;
    if (moving && qint64(size.width()) * size.height() <= ScaledImageReader::MAX_DECODED_PIXELS)
        return QSize();
    return fitted;
}

PreviewPictureReply::PreviewPictureReply(const QNetworkRequest &request, const QString &path, const QSize &size,
                                         QObject *parent)
    : QNetworkReply(parent)
    , m_watcher(new QFutureWatcher<QByteArray>(this))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    QNetworkReply::open(QIODevice::ReadOnly);
    connect(m_watcher, &QFutureWatcher<QByteArray>::finished, this, &PreviewPictureReply::onRead);
    QtLog::debug() << "PreviewPictureReply - read scaled on a pool thread: " << path;
    const int width = size.width();
    m_watcher->setFuture(QtConcurrent::run([path, width]() { return qyPreviewScaledPng(path, width); }));
}

PreviewPictureReply::~PreviewPictureReply()
{
    // The pool thread ends its read alone; its bytes go with the future.
    m_watcher->disconnect(this);
}

void PreviewPictureReply::onRead()
{
    if (isFinished())
        return;
    m_data = m_watcher->result();
    m_watcher->setFuture(QFuture<QByteArray>());
    if (m_data.isEmpty()) {
        setError(QNetworkReply::ContentNotFoundError, QStringLiteral("The picture cannot be read"));
        setFinished(true);
        emit errorOccurred(QNetworkReply::ContentNotFoundError);
        emit finished();
        return;
    }
    setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
    setHeader(QNetworkRequest::ContentLengthHeader, m_data.size());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    // A copy of a file that may change on disk: the engine keeps none of it
    // for a later page, which asks for the picture again, as it does for a
    // file it reads itself.
    setRawHeader("Cache-Control", "no-store, no-cache, must-revalidate");
    setRawHeader("Pragma", "no-cache");
    setRawHeader("Expires", "0");
    emit metaDataChanged();
    emit downloadProgress(m_data.size(), m_data.size());
    emit readyRead();
    setFinished(true);
    emit finished();
}

void PreviewPictureReply::abort()
{
    if (isFinished())
        return;
    m_watcher->disconnect(this);
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled"));
    setFinished(true);
    emit errorOccurred(QNetworkReply::OperationCanceledError);
    emit finished();
}

qint64 PreviewPictureReply::bytesAvailable() const
{
    return m_data.size() - m_offset + QNetworkReply::bytesAvailable();
}

qint64 PreviewPictureReply::readData(char *data, qint64 maxSize)
{
    if (m_offset >= m_data.size())
        return isFinished() ? -1 : 0;
    const qint64 count = qMin(maxSize, qint64(m_data.size()) - m_offset);
    memcpy(data, m_data.constData() + m_offset, size_t(count));
    m_offset += count;
    if (m_offset >= m_data.size()) {
        m_data.clear();
        m_offset = 0;
    }
    return count;
}
