#include "publisher/server/ProjectSiteRunner.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/LocalAccess.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/QtLog.h"
#include "utils/http/LingeringClose.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/SocketAcceptor.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>

#include <unistd.h>

namespace {
constexpr int kPortAttempts = 50;
// Made where it is used: a global with a constructor would be built at every
// start of every program that links this library, and keep the network
// library loaded by programs that never serve.
QHostAddress siteRunnerLoopback()
{
    return QHostAddress(QHostAddress::LocalHost);
}
} // namespace

ProjectSiteRunner::ProjectSiteRunner(ProjectSiteGenerator *generator, QObject *parent)
    : QObject(parent)
    , m_generator(generator)
    , m_webSocketServer(new QWebSocketServer(QStringLiteral("Updates"), QWebSocketServer::NonSecureMode, this))
    , m_httpService(new HttpService(m_webSocketServer, this, this))
{
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(20);
    connect(&m_changeTimer, &QTimer::timeout, this, &ProjectSiteRunner::processChanges);

    // Pages of other sites may not listen to this project's changes.
    connect(m_webSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                if (!LocalAccess::isOwnOrigin(authenticator->origin(), m_httpService->port())) {
                    authenticator->setAllowed(false);
                    return;
                }
                if (!hasRoomFor(authenticator->origin())) {
                    QtLog::warning() << "ProjectSiteRunner - refused a page socket: " << m_sockets.size() << " are open";
                    authenticator->setAllowed(false);
                    return;
                }
                authenticator->setAllowed(true);
            });

    FileSystemMonitor::addWatchPath(generator->projectPath(), true, generator->outputPath());
    FileSystemMonitor::addWatchPath(ProjectConfigDatabase::getDatabaseFile(generator->projectPath()), false, QString());
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    connect(monitor, &FileSystemMonitor::fileAdded, this, &ProjectSiteRunner::onFileAdded);
    connect(monitor, &FileSystemMonitor::fileRenamed, this, &ProjectSiteRunner::onFileRenamed);
    connect(monitor, &FileSystemMonitor::fileModified, this, &ProjectSiteRunner::onFileModified);
    connect(monitor, &FileSystemMonitor::fileDeleted, this, &ProjectSiteRunner::onFileDeleted);
}

ProjectSiteRunner::~ProjectSiteRunner()
{
    stop();
}

int ProjectSiteRunner::maxPageSockets()
{
    return QtHttpLimits().maxConnections;
}

QString ProjectSiteRunner::projectPath() const
{
    return m_generator->projectPath();
}

void ProjectSiteRunner::setStartPorts(quint16 httpPort, quint16 webSocketPort)
{
    m_httpStartPort = httpPort;
    m_webSocketStartPort = webSocketPort;
}

bool ProjectSiteRunner::startWebSocketServer()
{
    quint16 port = m_webSocketStartPort;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt, ++port) {
        QtLog::info() << "Starting WebSocket server on " << port;
        if (m_webSocketServer->listen(siteRunnerLoopback(), port)) {
            connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &ProjectSiteRunner::onWsNewConnection,
                    Qt::UniqueConnection);
            delete m_wsAcceptor.data();
            m_wsAcceptor = SocketAcceptor::takeOver(m_webSocketServer, this);
            connect(m_wsAcceptor, &SocketAcceptor::accepted, this, &ProjectSiteRunner::onWsAccepted);
            QtLog::info() << "WebSocket server started on: "
                          << QStringLiteral("ws://%1:%2").arg(siteRunnerLoopback().toString()).arg(port);
            return true;
        }
    }
    QtLog::critical() << "Failed to start WebSocket server on " << (port - 1);
    return false;
}

bool ProjectSiteRunner::startHttpServer()
{
    return m_httpService->start(m_httpStartPort);
}

void ProjectSiteRunner::stop()
{
    m_changeTimer.stop();
    m_httpService->stop();
    const QList<QWebSocket *> sockets = m_socketOrder;
    m_sockets.clear();
    m_socketOrder.clear();
    m_hiddenPages.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    // Connections still in their handshake close; the server deletes them.
    const QList<Handshake> handshakes = m_handshakes;
    m_handshakes.clear();
    for (const Handshake &handshake : handshakes) {
        if (QTcpSocket *socket = handshake.socket())
            socket->abort();
    }
    delete m_wsAcceptor.data(); // before the descriptor it watches is closed
    if (m_webSocketServer->isListening())
        m_webSocketServer->close();
}

double ProjectSiteRunner::getScrollRatio(const QString &filePath) const
{
    QtLog::debug() << "ProjectSiteRunner::getScrollRatio - filePath=" << filePath;
    return m_scrollRatios.value(filePath, 0.0);
}

void ProjectSiteRunner::setScrollRatio(const QString &filePath, double ratio)
{
    QtLog::debug() << "ProjectSiteRunner::setScrollRatio - filePath=" << filePath << ", scrollRatio=" << ratio;
    if (ratio > 0)
        m_scrollRatios.insert(filePath, ratio);
    else
        m_scrollRatios.remove(filePath);
    UpdateMessage message;
    message.setFilePath(relativeToProject(filePath));
    message.setScrollRatio(ratio);
    sendToPages(message);
}

int ProjectSiteRunner::openHandshakes() const
{
    int open = 0;
    for (const Handshake &handshake : m_handshakes)
        open += handshake.socket() && handshake.socket()->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void ProjectSiteRunner::onWsAccepted(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        QtLog::warning() << "ProjectSiteRunner::onWsAccepted - cannot use an accepted connection: "
                         << socket->errorString();
        ::close(static_cast<int>(descriptor));
        delete socket;
        return;
    }
    // A connection that never finishes its handshake holds a descriptor
    // until the handshake time runs out: a crowd of them is held to a
    // bounded number, the oldest giving way to a new one, so that a page
    // connecting among them (which sends its handshake at once) gets
    // through however many come.
    m_handshakes.erase(std::remove_if(m_handshakes.begin(), m_handshakes.end(),
                                      [](const Handshake &open) {
                                          return !open.socket()
                                              || open.socket()->state() != QAbstractSocket::ConnectedState;
                                      }),
                       m_handshakes.end());
    if (m_handshakes.size() >= MAX_HANDSHAKES) {
        if (!m_handshakesCrowded) {
            QtLog::warning() << "ProjectSiteRunner::onWsAccepted - " << m_handshakes.size()
                             << " connections are in their handshake; the oldest give way to new ones";
            m_handshakesCrowded = true;
        }
        ++m_handshakesDisplaced;
        m_lastDisplaced.start();
        if (QTcpSocket *oldest = m_handshakes.takeFirst().socket())
            oldest->abort();
    } else if (m_handshakesCrowded && m_handshakes.size() < MAX_HANDSHAKES / 2
               && m_lastDisplaced.elapsed() >= m_webSocketServer->handshakeTimeoutMS()) {
        QtLog::info() << "ProjectSiteRunner::onWsAccepted - handshakes have room again; " << m_handshakesDisplaced
                      << " connections gave way meanwhile";
        m_handshakesCrowded = false;
        m_handshakesDisplaced = 0;
    }
    Handshake handshake(socket);
    handshake.since.start();
    m_handshakes.append(handshake);
    // The server's own time for a handshake applies only to connections it
    // accepts itself.
    QTimer::singleShot(m_webSocketServer->handshakeTimeoutMS(), socket, [this, socket]() { endHandshake(socket); });
    // The server deletes the socket if the handshake fails; once it is a
    // page socket, the socket goes with that (onWsNewConnection).
    m_webSocketServer->handleConnection(socket);
}

void ProjectSiteRunner::endHandshake(QTcpSocket *socket)
{
    for (int i = 0; i < m_handshakes.size(); ++i) {
        if (m_handshakes[i].socket() == socket) {
            QtLog::debug() << "ProjectSiteRunner::endHandshake - no handshake within "
                           << m_webSocketServer->handshakeTimeoutMS() << " ms, closed";
            m_handshakes.removeAt(i);
            socket->abort();
            return;
        }
    }
}

bool ProjectSiteRunner::hasRoomFor(const QString &origin) const
{
    return m_sockets.size() < maxPageSockets() || pageToReplace(origin);
}

QWebSocket *ProjectSiteRunner::pageToReplace(const QString &origin) const
{
    // The back/forward cache keeps pages with their sockets: one the browser
    // has hidden goes first, else the oldest of the new page's origin, which
    // is a page of the same owner that has been open longest.
    for (QWebSocket *socket : m_socketOrder) {
        if (m_hiddenPages.contains(socket))
            return socket;
    }
    for (QWebSocket *socket : m_socketOrder) {
        if (socket->origin() == origin)
            return socket;
    }
    return nullptr;
}

void ProjectSiteRunner::forgetSocket(QWebSocket *socket)
{
    m_sockets.remove(socket);
    m_socketOrder.removeOne(socket);
    m_hiddenPages.remove(socket);
}

void ProjectSiteRunner::onWsNewConnection()
{
    QWebSocket *socket = m_webSocketServer->nextPendingConnection();
    if (!socket) {
        QtLog::debug() << "ProjectSiteRunner::onWsNewConnection - socket is null";
        return;
    }
    // The messages a page sends are a few bytes: one past the bound closes
    // the socket (1009) before its bytes are gathered.
    socket->setMaxAllowedIncomingFrameSize(MAX_PAGE_MESSAGE_BYTES);
    socket->setMaxAllowedIncomingMessageSize(MAX_PAGE_MESSAGE_BYTES);
    // Its handshake is over. The page socket does not delete the connection
    // it was made from: that goes with it.
    for (int i = 0; i < m_handshakes.size(); ++i) {
        QTcpSocket *connection = m_handshakes[i].socket();
        if (connection && connection->peerPort() == socket->peerPort()
            && connection->peerAddress() == socket->peerAddress()) {
            m_handshakes.removeAt(i);
            connect(socket, &QObject::destroyed, connection, &QObject::deleteLater);
            watchQueuedBytes(socket, connection);
            lingerOnClose(socket, connection);
            break;
        }
    }
    const QUrl url = socket->requestUrl();
    QtLog::debug() << "ProjectSiteRunner::onWsNewConnection - url=" << url.toString();
    // The handshake must name this server as its host, from this server's pages.
    const QString host = url.host() + QLatin1Char(':') + QString::number(url.port());
    if (!LocalAccess::isLocalHost(host, m_webSocketServer->serverPort())
        || !LocalAccess::isOwnOrigin(socket->origin(), m_httpService->port())) {
        QtLog::warning() << "ProjectSiteRunner::onWsNewConnection - refused a connection from another site";
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        socket->deleteLater();
        return;
    }
    // The page names its document; the rebuilds render it. A name that
    // leads out of the project (an absolute path elsewhere, "..", a link) or
    // into its database or output is refused.
    const QString sourceFile = QUrlQuery(url).queryItemValue(QStringLiteral("sourceFile"), QUrl::FullyDecoded);
    if (!sourceFile.isEmpty()
        && DesignerInput::projectPath(m_generator->projectPath(), m_generator->outputPath(), sourceFile).isEmpty()) {
        QtLog::warning() << "ProjectSiteRunner::onWsNewConnection - refused a page socket for a file outside the "
                            "project: "
                         << sourceFile.left(200);
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        socket->deleteLater();
        return;
    }
    if (m_sockets.size() >= maxPageSockets()) {
        QWebSocket *replaced = pageToReplace(socket->origin());
        if (!replaced) {
            QtLog::warning() << "ProjectSiteRunner::onWsNewConnection - refused a page socket past the cap";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            return;
        }
        QtLog::debug() << "ProjectSiteRunner::onWsNewConnection - a newer page takes the place of "
                       << replaced->requestUrl().toString();
        forgetSocket(replaced);
        replaced->disconnect(this);
        replaced->close(static_cast<QWebSocketProtocol::CloseCode>(CLOSE_CODE_REPLACED),
                        QStringLiteral("a newer page listens in its place"));
        replaced->deleteLater();
    }
    connect(socket, &QWebSocket::textMessageReceived, this, &ProjectSiteRunner::onWsTextMessageReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &ProjectSiteRunner::onWsBinaryMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &ProjectSiteRunner::onWsDisconnected);
    m_sockets.insert(socket, sourceFile);
    m_socketOrder.append(socket);
    // A page served before the latest rebuild may connect after that
    // rebuild's message went out: the version tells it.
    socket->sendTextMessage(UpdateMessage::versionJson(m_generator->projectLastModified()));
}

void ProjectSiteRunner::watchQueuedBytes(QWebSocket *socket, QTcpSocket *connection)
{
    // The socket answers every ping with a pong of its own: a peer that
    // pings and reads nothing would have them gathered without end. Past the
    // bound the peer is cut off; it would read no close message either.
    const QPointer<QWebSocket> page(socket);
    const auto look = [this, page, connection]() {
        if (!page || connection->bytesToWrite() <= MAX_PAGE_QUEUED_BYTES)
            return;
        QtLog::warning() << "ProjectSiteRunner::watchQueuedBytes - the page reads nothing of "
                         << connection->bytesToWrite() << " bytes, closed: " << page->requestUrl().toString();
        forgetSocket(page);
        page->abort();
        page->deleteLater();
    };
    // After the page socket's own handling of what came in.
    connect(connection, &QIODevice::readyRead, socket, look);
    connect(connection, &QIODevice::bytesWritten, socket, look);
}

void ProjectSiteRunner::lingerOnClose(QWebSocket *socket, QTcpSocket *connection)
{
    // The page socket writes its close message and closes the connection at
    // once, often with the page's bytes unread (the rest of a message too
    // large): the reset that follows would drop the close message, and the
    // page would not learn why it was closed. The connection is kept open
    // until the message is through (LingeringClose), a bounded number of them
    // at a time, the oldest closing first.
    const QPointer<ProjectSiteRunner> runner(this);
    connect(socket, &QWebSocket::aboutToClose, connection, [runner, connection]() {
        if (!runner)
            return;
        QList<QPointer<LingeringClose>> &lingering = runner->m_lingering;
        lingering.erase(std::remove_if(lingering.begin(), lingering.end(),
                                       [](const QPointer<LingeringClose> &kept) { return !kept || !kept->isOpen(); }),
                        lingering.end());
        while (lingering.size() >= maxPageSockets())
            lingering.takeFirst()->finish();
        if (LingeringClose *kept = LingeringClose::keep(connection, runner))
            lingering.append(kept);
    });
}

void ProjectSiteRunner::onWsTextMessageReceived(QString message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket) {
        QtLog::debug() << "ProjectSiteRunner::onWsTextMessageReceived - socket is null";
        return;
    }
    QtLog::debug() << "ProjectSiteRunner::onWsTextMessageReceived " << "- url=" << socket->requestUrl().toString()
                   << ", message=" << message;
    // A page tells when the browser hides it (another tab, the back/forward
    // cache) and shows it again.
    const QJsonValue visible = QJsonDocument::fromJson(message.left(256).toUtf8()).object().value(QStringLiteral("visible"));
    if (!visible.isBool() || !m_sockets.contains(socket))
        return;
    if (visible.toBool())
        m_hiddenPages.remove(socket);
    else
        m_hiddenPages.insert(socket);
}

void ProjectSiteRunner::onWsBinaryMessageReceived(QByteArray message)
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket) {
        QtLog::debug() << "ProjectSiteRunner::onWsBinaryMessageReceived - socket is null";
        return;
    }
    QtLog::debug() << "ProjectSiteRunner::onWsBinaryMessageReceived " << "- url=" << socket->requestUrl().toString()
                   << ", message=" << message;
}

void ProjectSiteRunner::onWsDisconnected()
{
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket) {
        QtLog::debug() << "ProjectSiteRunner::onWsDisconnected - socket is null";
        return;
    }
    QtLog::debug() << "ProjectSiteRunner::onWsDisconnected " << "- url=" << socket->requestUrl().toString() << ", closeCode=" << int(socket->closeCode());
    forgetSocket(socket);
    socket->deleteLater();
}

void ProjectSiteRunner::onFileAdded(QString filePath)
{
    queueChange(ChangeKind::Added, filePath);
}

void ProjectSiteRunner::onFileRenamed(QString fromFilePath, QString toFilePath)
{
    queueChange(ChangeKind::Renamed, fromFilePath, toFilePath);
}

void ProjectSiteRunner::onFileModified(QString filePath)
{
    queueChange(ChangeKind::Modified, filePath);
}

void ProjectSiteRunner::onFileDeleted(QString filePath)
{
    queueChange(ChangeKind::Deleted, filePath);
}

bool ProjectSiteRunner::isInExportFolder(const QString &path) const
{
    const Project project = m_generator->project();
    if (!project.isValid())
        return false;
    for (const QString &folder : {project.siteOutputPath(), project.pdfOutputPath()}) {
        if (!folder.isEmpty() && (QDir::cleanPath(folder) == QDir::cleanPath(path) || FileUtils::isParent(folder, path)))
            return true;
    }
    return false;
}

void ProjectSiteRunner::queueChange(ChangeKind kind, const QString &path, const QString &toPath)
{
    if (isInExportFolder(path))
        return;
    switch (kind) {
    case ChangeKind::Added: QtLog::debug() << "ProjectSiteRunner::onFileAdded - filePath=" << path; break;
    case ChangeKind::Modified: QtLog::debug() << "ProjectSiteRunner::onFileModified - filePath=" << path; break;
    case ChangeKind::Deleted: QtLog::debug() << "ProjectSiteRunner::onFileDeleted - filePath=" << path; break;
    case ChangeKind::Renamed:
        QtLog::debug() << "ProjectSiteRunner::onFileRenamed " << "- fromFilePath=" << path << ", toFilePath=" << toPath;
        break;
    }
    if (kind == ChangeKind::Added || kind == ChangeKind::Renamed)
        FileSystemMonitor::addWatchPath(kind == ChangeKind::Renamed ? toPath : path, true, QString());
    // A burst of saves of one file is one change.
    if (kind == ChangeKind::Modified) {
        for (const Change &pending : qAsConst(m_pendingChanges)) {
            if (pending.path == path && (pending.kind == ChangeKind::Modified || pending.kind == ChangeKind::Added))
                return;
        }
    }
    m_pendingChanges.append(Change{kind, path, toPath});
    if (!m_changeTimer.isActive())
        m_changeTimer.start();
}

void ProjectSiteRunner::processChanges()
{
    // Changes reported while these are handled queue up behind them.
    const QList<Change> changes = m_pendingChanges;
    m_pendingChanges.clear();
    if (changes.isEmpty())
        return;
    QSet<QString> liveSet;
    for (const QString &source : qAsConst(m_sockets)) {
        if (!source.isEmpty())
            liveSet.insert(source);
    }
    for (const Change &change : changes)
        buildChange(change, liveSet);
    m_generator->processLiveSourceFiles(liveSet);
    for (const Change &change : changes)
        sendToPages(messageFor(change));
}

void ProjectSiteRunner::buildChange(const Change &change, QSet<QString> &liveSet)
{
    const QString project = m_generator->projectPath();
    const QString &path = change.path;
    const QString kindPath = change.kind == ChangeKind::Renamed ? change.toPath : path;
    ProjectSiteGenerator *g = m_generator;
    // The project database holds the page templates and the site's values:
    // the configuration and the values the page model took from it are read
    // again, and every page made before is old.
    const QFileInfo changed(path);
    if (QDir::cleanPath(changed.absolutePath()) == QDir::cleanPath(project)
        && changed.fileName().startsWith(QFileInfo(ProjectConfigDatabase::getDatabaseFile(project)).fileName())) {
        g->markDatabaseChanged();
        g->setProjectLastModified();
        return;
    }
    // Only documents that come or go change the page model's tree; an edited
    // document is read again alone.
    const bool isDocument = ProjectSiteGenerator::isProjectDocument(project, g->outputPath(), g->project(), kindPath);
    if (isDocument && change.kind != ChangeKind::Modified)
        g->markStructureChanged();
    else if (!isDocument && !g->isProjectResource(kindPath))
        g->markSiteChanged();
    if (g->isSiteAssetFile(kindPath)) {
        switch (change.kind) {
        case ChangeKind::Added: g->processSiteAssetFile(relativeToSiteFolder(path), path); break;
        case ChangeKind::Modified:
            g->cleanSiteAssetFileOutput(relativeToSiteFolder(path));
            g->processSiteAssetFile(relativeToSiteFolder(path), path);
            break;
        case ChangeKind::Renamed:
            g->cleanSiteAssetFileOutput(relativeToSiteFolder(path));
            g->processSiteAssetFile(relativeToSiteFolder(change.toPath), change.toPath);
            break;
        case ChangeKind::Deleted: g->cleanSiteAssetFileOutput(relativeToSiteFolder(path)); break;
        }
    } else if (isDocument) {
        g->setProjectLastModified();
        switch (change.kind) {
        case ChangeKind::Added: liveSet.insert(path); break;
        case ChangeKind::Modified:
            g->cleanProjectDocumentOutput(path);
            liveSet.insert(path);
            break;
        case ChangeKind::Renamed:
            g->cleanProjectDocumentOutput(path);
            liveSet.insert(change.toPath);
            break;
        case ChangeKind::Deleted: g->cleanProjectDocumentOutput(path); break;
        }
    } else if (g->isProjectResource(kindPath)) {
        switch (change.kind) {
        case ChangeKind::Added: g->processProjectResource(path); break;
        case ChangeKind::Modified:
            g->setProjectLastModified();
            g->cleanProjectResourceOutput(path);
            g->processProjectResource(path);
            break;
        case ChangeKind::Renamed:
            g->cleanProjectResourceOutput(path);
            g->processProjectResource(change.toPath);
            break;
        case ChangeKind::Deleted: g->cleanProjectResourceOutput(path); break;
        }
    } else if (g->isSiteCustomPage(kindPath)) {
        switch (change.kind) {
        case ChangeKind::Added: g->processSiteCustomPage(relativeToSiteFolder(path), path, true); break;
        case ChangeKind::Modified:
            g->setProjectLastModified();
            g->cleanSiteCustomTemplateOutput(relativeToSiteFolder(path));
            g->processSiteCustomPage(relativeToSiteFolder(path), path, true);
            break;
        case ChangeKind::Renamed:
            g->cleanSiteCustomTemplateOutput(relativeToSiteFolder(path));
            g->processSiteCustomPage(relativeToSiteFolder(change.toPath), change.toPath, true);
            break;
        case ChangeKind::Deleted: g->cleanSiteCustomTemplateOutput(relativeToSiteFolder(path)); break;
        }
    }
}

UpdateMessage ProjectSiteRunner::messageFor(const Change &change) const
{
    UpdateMessage message;
    message.setFilePath(relativeToProject(change.path));
    const bool isDocument = ProjectSiteGenerator::isProjectDocument(m_generator->projectPath(), m_generator->outputPath(),
                                                                    m_generator->project(), change.path);
    switch (change.kind) {
    case ChangeKind::Added:
    case ChangeKind::Modified: message.setModified(true); break;
    case ChangeKind::Renamed:
        if (isDocument) {
            message.setRenamed(true);
            message.setRenamedTo(relativeToProject(change.toPath));
        } else {
            message.setModified(true);
        }
        break;
    case ChangeKind::Deleted:
        if (isDocument)
            message.setDeleted(true);
        else
            message.setModified(true);
        break;
    }
    return message;
}

void ProjectSiteRunner::sendToPages(const UpdateMessage &message)
{
    const QString json = message.toJson();
    for (auto it = m_sockets.constBegin(); it != m_sockets.constEnd(); ++it)
        it.key()->sendTextMessage(json);
    emit updateSent(json);
}

QString ProjectSiteRunner::relativeToProject(const QString &path) const
{
    return QDir(m_generator->projectPath()).relativeFilePath(path);
}

QString ProjectSiteRunner::relativeToSiteFolder(const QString &path) const
{
    return QDir(QDir(m_generator->projectPath()).filePath(QStringLiteral("__site__"))).relativeFilePath(path);
}
