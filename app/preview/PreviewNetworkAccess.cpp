#include "app/preview/PreviewNetworkAccess.h"

#include "app/preview/PreviewPictureReply.h"

#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/image/ScaledImageReader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QTimer>

namespace {

// Before the view has a width, pictures are scaled to the widest screen,
// and never below this width, whatever the screens say.
const int PREVIEW_PICTURE_MIN_WIDTH = 1024;

// Files the engine reads as text, never pictures to scale.
bool qyPreviewIsTextFile(const QString &path)
{
    static const QStringList suffixes{QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("css"),
                                      QStringLiteral("js"),   QStringLiteral("json"), QStringLiteral("md"),
                                      QStringLiteral("txt"),  QStringLiteral("woff"), QStringLiteral("woff2"),
                                      QStringLiteral("ttf"),  QStringLiteral("otf")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// The answer to a refused address: an error, delivered from the event loop as
// a real reply would be.
class PreviewRefusedReply : public QNetworkReply
{
public:
    PreviewRefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("Refused by the preview"));
        QTimer::singleShot(0, this, [this]() {
            emit errorOccurred(QNetworkReply::ContentAccessDenied);
            emit finished();
        });
        setFinished(true);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

QString qyPreviewCanonical(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A file that does not exist yet: its folder decides.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

bool qyPreviewInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = qyPreviewCanonical(folder);
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

PreviewNetworkAccess::PreviewNetworkAccess(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_allowedFolders(foldersFor(QStringList()))
    , m_pictureMaxPixels(ScaledImageReader::MAX_DECODED_PIXELS)
{
}

void PreviewNetworkAccess::setPictureLimits(int maxWidth, qint64 maxPixels)
{
    m_pictureMaxWidth = maxWidth;
    m_pictureMaxPixels = maxPixels;
}

void PreviewNetworkAccess::setViewWidth(int devicePixels)
{
    m_viewWidth = devicePixels;
}

int PreviewNetworkAccess::pictureMaxWidth() const
{
    int width = m_pictureMaxWidth;
    if (width <= 0) {
        // The widest the preview can grow to: the widest screen, in device
        // pixels.
        for (const QScreen *screen : QGuiApplication::screens())
            width = qMax(width, qRound(screen->geometry().width() * screen->devicePixelRatio()));
        width = qMax(width, PREVIEW_PICTURE_MIN_WIDTH);
    }
    // What the view shows of it: a wider copy would only cost the engine's
    // decoding more.
    return m_viewWidth > 0 ? qMin(width, m_viewWidth) : width;
}

void PreviewNetworkAccess::setDocumentFolders(const QStringList &folders)
{
    m_allowedFolders = foldersFor(folders);
    m_previewFolders.clear();
    for (const QString &folder : folders)
        m_previewFolders.append(PathUtils::previewCacheDirOf(folder).absolutePath());
}

QStringList PreviewNetworkAccess::allowedFolders() const
{
    return m_allowedFolders;
}

QStringList PreviewNetworkAccess::foldersFor(const QStringList &documentFolders)
{
    // Of the preview cache, only the shared scripts, includes and pictures,
    // and the preview folder of the shown document's own project: never the
    // pages of another project.
    QStringList folders;
    const QDir cache = PathUtils::previewCacheDir();
    for (const QString &name : PathUtils::previewSharedFolderNames())
        folders.append(cache.filePath(name));
    for (const QString &folder : documentFolders)
        folders.append(PathUtils::previewCacheDirOf(folder).absolutePath());
    return folders + documentFolders;
}

bool PreviewNetworkAccess::isAllowed(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return true;
    if (!url.isLocalFile())
        return false;
    const QString path = qyPreviewCanonical(url.toLocalFile());
    for (const QString &folder : allowedFolders()) {
        if (qyPreviewInside(path, folder))
            return true;
    }
    return false;
}

bool PreviewNetworkAccess::isPreviewPage(const QUrl &url) const
{
    if (!url.isLocalFile())
        return false;
    const QString path = qyPreviewCanonical(url.toLocalFile());
    for (const QString &folder : m_previewFolders) {
        if (qyPreviewInside(path, folder))
            return true;
    }
    return false;
}

QNetworkReply *PreviewNetworkAccess::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    if (op == GetOperation && isAllowed(request.url())) {
        // A picture larger than the preview shows is decoded whole by the
        // engine on the window's thread: it gets a scaled copy instead.
        if (request.url().isLocalFile()) {
            const QString path = request.url().toLocalFile();
            if (!qyPreviewIsTextFile(path)) {
                const QSize scaled = PreviewPictureReply::scaledSize(path, pictureMaxWidth(), m_pictureMaxPixels);
                if (scaled.isValid())
                    return new PreviewPictureReply(request, path, scaled, this);
            }
        }
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
    QtLog::info() << "PreviewNetworkAccess::createRequest - refused, url=" << request.url().toString();
    return new PreviewRefusedReply(op, request, this);
}
