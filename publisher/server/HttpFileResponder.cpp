#include "publisher/server/HttpFileResponder.h"

#include "QyVersion.h"
#include "core/files/FileUtils.h"
#include "core/text/HtmlEntities.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/server/LocalAccess.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/site/SiteConfig.h"
#include "utils/QtLog.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/mustache/Mustache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantHash>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Pages up to this size are read whole as they are sent (the run's token
// goes into their designer settings); of a larger page only the head is, and
// the rest is sent as it lies on disk. The page markers lie in the head too.
constexpr qint64 WHOLE_PAGE_BYTES = 4 * 1024 * 1024;

QString readUtf8(const QString &path, qint64 maxBytes = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(maxBytes < 0 ? file.readAll() : file.read(qMin(maxBytes, file.size())));
}

QString encodedName(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Where the links of a listing start, relative to the listing's own address:
// "./" when that address ends in "/", else "./<folder>/" (the browser reads a
// relative link against the address's parent then).
QString listingBase(const QString &requestPath)
{
    if (requestPath.isEmpty() || requestPath.endsWith(QLatin1Char('/')))
        return QStringLiteral("./");
    return QStringLiteral("./") + encodedName(requestPath.section(QLatin1Char('/'), -1)) + QLatin1Char('/');
}

// The link of a listed entry: a path relative to the listing, percent-encoded,
// so that no name can be read as a scheme ("javascript:"), a query or a
// fragment.
QString entryLink(const QString &base, const QString &name, bool isDir)
{
    const QString link = base + encodedName(name);
    return isDir ? link + QLatin1Char('/') : link;
}

bool isRootOrInside(const QString &root, const QString &path)
{
    return path == root || FileUtils::isParent(root, path);
}
} // namespace

HttpFileResponder::HttpFileResponder(QtHttpRequest *request, QtHttpResponse *response,
                                     ProjectSiteGenerator *generator)
    : QObject(nullptr)
    , m_request(request)
    , m_response(response)
    , m_generator(generator)
{
    connect(m_response, &QtHttpResponse::done, this, &QObject::deleteLater);
    if (m_request->method() == QtHttpRequest::HTTP_GET) {
        connect(m_request, &QtHttpRequest::data, this, &HttpFileResponder::receiveRequestData);
        connect(m_request, &QtHttpRequest::end, this, &HttpFileResponder::reply);
        return;
    }
    m_response->writeHead(QtHttpResponse::MethodNotAllowed);
    m_response->end(QStringLiteral("Http method is not allowed: %1").arg(m_request->methodString()).toUtf8());
}

HttpFileResponder::~HttpFileResponder()
{
    delete m_request;
}

void HttpFileResponder::receiveRequestData(QByteArray data)
{
    m_body.append(data);
}

QString HttpFileResponder::confinedOutputPath(const QString &outputPath, const QString &requestPath)
{
    if (requestPath.contains(QChar(0)) || requestPath.contains(QLatin1Char('\\')))
        return QString();
    const QString root = QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
    QString relative = requestPath;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (QDir::isAbsolutePath(relative))
        return QString();
    const QString target = relative.isEmpty() ? root : QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (!isRootOrInside(root, target))
        return QString();
    // A link inside the output folder may not lead out of it, neither for the
    // file itself nor for a folder a new page would be written into.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return target;
    QString existing = target;
    while (!QFileInfo::exists(existing) && existing != root && existing.contains(QLatin1Char('/')))
        existing = QFileInfo(existing).absolutePath();
    if (!isRootOrInside(canonicalRoot, QFileInfo(existing).canonicalFilePath()))
        return QString();
    return target;
}

void HttpFileResponder::reply()
{
    QtLog::debug() << "HttpFileResponder::reply - url=" << m_request->url().toString();
    const QString path = m_request->path();
    QString relativePath = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    const QString outputRoot = QDir::cleanPath(m_generator->outputPath());
    const QString outputFilePath = confinedOutputPath(outputRoot, path);
    if (outputFilePath.isEmpty()) {
        replyNotFound();
        return;
    }
    const QFileInfo info(outputFilePath);
    if (info.isDir() && m_request->url().path(QUrl::FullyEncoded).contains(QLatin1String("%2F"), Qt::CaseInsensitive)) {
        // The browser reads an encoded slash as part of a name, so relative
        // links would resolve against another folder: the folder is listed
        // under its own address.
        replyFolderAddress(QDir(outputRoot).relativeFilePath(outputFilePath));
        return;
    }
    if (info.isDir()) {
        QtLog::debug() << "HttpFileResponder::reply " << "- Listing directory: outputFilePath=" << outputFilePath;
        replyDirectoryList(path, outputFilePath);
        return;
    }
    if (path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        QtLog::debug() << "HttpFileResponder::reply - outputPath=" << m_generator->outputPath()
                       << ", htmlFilePath=" << outputFilePath;
        relativePath = QDir(outputRoot).relativeFilePath(outputFilePath);
        regeneratePage(relativePath, outputFilePath);
    }
    replyFileContent(outputFilePath);
}

void HttpFileResponder::regeneratePage(const QString &relativePath, const QString &htmlFilePath)
{
    if (QFileInfo::exists(htmlFilePath)) {
        static const QRegularExpression markers(
            QStringLiteral("source_file:\\s*\"(.+)\",\\s*project_last_modified:\\s*\"([\\d]+)\""));
        const QRegularExpressionMatch match = markers.match(readUtf8(htmlFilePath, WHOLE_PAGE_BYTES));
        if (!match.hasMatch())
            return;
        // The page holds the source file HTML-escaped, as every value of its
        // settings script.
        const QString sourceFile = HtmlEntities::decodeAll(match.captured(1));
        const QString stamp = match.captured(2);
        QtLog::debug() << "HttpFileResponder::reply - sourceFile=" << sourceFile << ", projectLastModified=" << stamp;
        if (stamp.toLongLong() != m_generator->projectLastModified()) {
            QtLog::debug() << "HttpFileResponder::reply " << "- processing source file: " << sourceFile;
            m_generator->processLiveSourceFile(sourceFile);
        }
        return;
    }
    QString source;
    if (auto context = m_generator->projectContext())
        source = context->findSourceFile(relativePath);
    if (!source.isEmpty()) {
        QtLog::debug() << "HttpFileResponder::reply " << "- processing source file: " << source;
        m_generator->processLiveSourceFile(source);
        return;
    }
    // A custom page is made under its page path, which the generator looks
    // up in the configuration; one put into the site folder since the
    // configuration was last read is found there when it is read again.
    const QString sitePage = QDir(QDir(m_generator->projectPath()).filePath(QStringLiteral("__site__")))
                                 .filePath(relativePath);
    if ((m_generator->siteConfig() && m_generator->siteConfig()->customPages().contains(relativePath))
        || (m_generator->isSiteCustomPage(sitePage) && QFileInfo(sitePage).isFile())) {
        QtLog::debug() << "HttpFileResponder::reply " << "- processing custom page: " << relativePath;
        m_generator->processLiveSourceFile(relativePath);
        return;
    }
    // Any other name is no page of this site: it is answered as missing and
    // never recorded, so a request cannot add rows to the project database.
    QtLog::debug() << "HttpFileResponder::reply - no document or custom page for relativePath=" << relativePath;
}

void HttpFileResponder::replyDirectoryList(const QString &path, const QString &dirPath)
{
    QVariantList files;
    const QFileInfoList entries = QDir(dirPath).entryInfoList(QDir::AllEntries | QDir::NoDot | QDir::NoDotDot,
                                                              QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    const QString base = listingBase(path);
    // "." and ".." come first, as the listing of the file system gives them.
    for (const QString &dot : {QStringLiteral("./"), QStringLiteral("../")}) {
        QVariantHash entry;
        entry.insert(QStringLiteral("fileName"), dot);
        const bool isSelf = dot == QLatin1String("./");
        entry.insert(QStringLiteral("href"), isSelf ? base : base == QLatin1String("./") ? dot : base + dot);
        entry.insert(QStringLiteral("isDir"), true);
        files.append(entry);
    }
    for (const QFileInfo &info : entries) {
        QVariantHash entry;
        entry.insert(QStringLiteral("fileName"), info.isDir() ? info.fileName() + QLatin1Char('/') : info.fileName());
        entry.insert(QStringLiteral("href"), entryLink(base, info.fileName(), info.isDir()));
        entry.insert(QStringLiteral("isDir"), info.isDir());
        files.append(entry);
    }
    QVariantHash context;
    context.insert(QStringLiteral("path"), path);
    context.insert(QStringLiteral("version"), QString::fromLatin1(getQyAppVersion()));
    context.insert(QStringLiteral("files"), files);
    Mustache::QtVariantContext variantContext{QVariant(context)};
    Mustache::Renderer renderer;
    const QByteArray page =
        renderer.render(readUtf8(QStringLiteral(":/config/dir_listing_template.html")), &variantContext).toUtf8();
    m_response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html"));
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(page.size()));
    m_response->writeHead(QtHttpResponse::Ok);
    m_response->end(page);
}

void HttpFileResponder::replyFileContent(const QString &filePath)
{
    if (!QFileInfo(filePath).isFile()) {
        replyNotFound();
        return;
    }
    // Opened here rather than by the file object, so that the system's
    // reason for a failure is known.
    const int descriptor = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    auto file = std::make_unique<QFile>();
    if (descriptor < 0 || !file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0)
            ::close(descriptor);
        QtLog::warning() << "HttpFileResponder::replyFileContent - cannot read " << filePath << ": "
                         << std::strerror(descriptor < 0 ? openError : EIO);
        replyUnreadable(descriptor < 0 && (openError == EMFILE || openError == ENFILE));
        return;
    }
    // What is sent before the rest of the file: a page's head with the token.
    QByteArray head;
    if (filePath.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        head = file->read(qMin(WHOLE_PAGE_BYTES, file->size()));
        if (!file->atEnd()) {
            const qint64 headBytes = qMax(0, head.indexOf("</head>"));
            head.truncate(static_cast<int>(headBytes));
            file->seek(headBytes);
        }
        head = LocalAccess::withRunToken(head);
    }
    static const QMimeDatabase mimeDatabase;
    const QString type = mimeDatabase.mimeTypeForFile(filePath).name();
    const qint64 rest = qMax<qint64>(0, file->size() - file->pos());
    m_response->setHeader(QStringLiteral("Content-Type"), type);
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(head.size() + rest));
    m_response->writeHead(QtHttpResponse::Ok);
    m_response->write(head);
    // The file goes out in pieces as the browser takes them.
    m_response->endWithBody(file.release(), rest);
}

void HttpFileResponder::replyUnreadable(bool outOfDescriptors)
{
    // A failure is never answered as success: the browser shows the error,
    // and one out of descriptors is told when to ask again.
    const QByteArray body = outOfDescriptors
        ? QByteArrayLiteral("The server has too many files open; try again in a moment.")
        : (QStringLiteral("The file cannot be read: ") + m_request->path().toHtmlEscaped()).toUtf8();
    m_response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html"));
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    if (outOfDescriptors)
        m_response->setHeader(QStringLiteral("Retry-After"), QStringLiteral("1"));
    m_response->writeHead(outOfDescriptors ? QtHttpResponse::ServiceUnavailable : QtHttpResponse::InternalServerError);
    m_response->end(body);
}

void HttpFileResponder::replyFolderAddress(const QString &relativeFolder)
{
    QString location = QStringLiteral("/");
    if (relativeFolder != QLatin1String(".")) {
        for (const QString &segment : relativeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            location += encodedName(segment) + QLatin1Char('/');
    }
    const QByteArray body = (QStringLiteral("Moved to ") + location.toHtmlEscaped()).toUtf8();
    m_response->setHeader(QStringLiteral("Location"), location);
    m_response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html"));
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    m_response->writeHead(QtHttpResponse::MovedTemporarily);
    m_response->end(body);
}

void HttpFileResponder::replyNotFound()
{
    // The path the browser asked for, never where the output lies on disk.
    const QByteArray body = (QStringLiteral("File not found: ") + m_request->path().toHtmlEscaped()).toUtf8();
    m_response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html"));
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    m_response->writeHead(QtHttpResponse::NotFound);
    m_response->end(body);
}
