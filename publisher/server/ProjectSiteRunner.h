#pragma once

#include "publisher/server/UpdateMessage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QTcpSocket>

class HttpService;
class LingeringClose;
class ProjectSiteGenerator;
class QWebSocket;
class QWebSocketServer;
class SocketAcceptor;

// Serves a site generated in run mode until the process quits: an HTTP server
// from port 3000 and a live-reload WebSocket server "Updates" from port 3200,
// both on 127.0.0.1. Watches the project folder and its database; each change
// cleans and rebuilds the affected output, regenerates the pages open in
// browsers and tells every page what changed. Changes that arrive together
// (a burst of saves) are handled once, in order.
class ProjectSiteRunner : public QObject
{
    Q_OBJECT

public:
    ProjectSiteRunner(ProjectSiteGenerator *generator, QObject *parent);
    ~ProjectSiteRunner() override;

    bool startWebSocketServer();
    bool startHttpServer();
    // Closes the HTTP listener, the live-reload server and every page socket.
    void stop();

    ProjectSiteGenerator *siteGenerator() const { return m_generator; }
    QWebSocketServer *webSocketServer() const { return m_webSocketServer; }
    HttpService *httpService() const { return m_httpService; }
    QString projectPath() const;

    double getScrollRatio(const QString &filePath) const;
    void setScrollRatio(const QString &filePath, double ratio);

    // First ports of the two searches (3000 and 3200 unless changed).
    void setStartPorts(quint16 httpPort, quint16 webSocketPort);
    quint16 httpStartPort() const { return m_httpStartPort; }
    // How long changes are gathered before they are handled (default 20 ms).
    void setChangeDelay(int ms) { m_changeTimer.setInterval(ms); }
    // Page sockets open at once. A page past them takes the place of the
    // oldest page the browser has hidden, else of the oldest page of its own
    // origin; with neither it is refused at its handshake.
    static int maxPageSockets();
    int openPageSockets() const { return m_sockets.size(); }
    // Connections of the live-reload port still in their handshake. One more
    // takes the place of the oldest, which has had the longest to send its
    // handshake (a page sends it at once); a connection that has sent none
    // within the server's handshake time is closed.
    static constexpr int MAX_HANDSHAKES = 64;
    int openHandshakes() const;
    // The close code a page hears when a newer page takes its place.
    static constexpr int CLOSE_CODE_REPLACED = 4001;
    // The largest message a page may send (it tells whether it is shown);
    // a larger one closes its socket with 1009.
    static constexpr quint64 MAX_PAGE_MESSAGE_BYTES = 4 * 1024;
    // The most bytes held for a page socket whose peer reads nothing (the
    // pongs to its pings, the messages to it); past them it is closed.
    static constexpr qint64 MAX_PAGE_QUEUED_BYTES = 256 * 1024;
    // Pages that have told the server the browser hides them.
    int hiddenPages() const { return m_hiddenPages.size(); }

signals:
    // Every message sent to the pages, as sent.
    void updateSent(QString json);

protected slots:
    void onWsAccepted(qintptr descriptor);
    void onWsNewConnection();
    void onWsTextMessageReceived(QString message);
    void onWsBinaryMessageReceived(QByteArray message);
    void onWsDisconnected();
    void onFileAdded(QString filePath);
    void onFileRenamed(QString fromFilePath, QString toFilePath);
    void onFileModified(QString filePath);
    void onFileDeleted(QString filePath);

private:
    enum class ChangeKind { Added, Modified, Renamed, Deleted };
    struct Change
    {
        ChangeKind kind;
        QString path;
        QString toPath;
    };

    // Closes the connection if it is still in its handshake.
    void endHandshake(QTcpSocket *socket);
    void queueChange(ChangeKind kind, const QString &path, const QString &toPath = QString());
    void processChanges();
    bool isInExportFolder(const QString &path) const;
    void buildChange(const Change &change, QSet<QString> &liveSet);
    UpdateMessage messageFor(const Change &change) const;
    // The page socket a new page of origin would take the place of at the
    // cap; none when it has to be refused.
    QWebSocket *pageToReplace(const QString &origin) const;
    bool hasRoomFor(const QString &origin) const;
    void forgetSocket(QWebSocket *socket);
    // Closes a page socket whose peer leaves too much unread on its connection.
    void watchQueuedBytes(QWebSocket *socket, QTcpSocket *connection);
    void lingerOnClose(QWebSocket *socket, QTcpSocket *connection);
    void sendToPages(const UpdateMessage &message);
    QString relativeToProject(const QString &path) const;
    QString relativeToSiteFolder(const QString &path) const;

    ProjectSiteGenerator *m_generator;
    QWebSocketServer *m_webSocketServer;
    QHash<QWebSocket *, QString> m_sockets;   // page socket: source file of its page
    QList<QWebSocket *> m_socketOrder;        // page sockets, oldest first
    QSet<QWebSocket *> m_hiddenPages;         // pages the browser has hidden
    // A connection in its handshake. Its socket is watched through a plain
    // QObject guard: the list is walked while descriptors may have run out,
    // and a checked downcast (the sanitizer build checks every one) needs
    // descriptors of its own for a class of a shared library.
    struct Handshake
    {
        explicit Handshake(QTcpSocket *socket = nullptr)
            : connection(socket)
            , alive(socket)
        {
        }
        QTcpSocket *socket() const { return alive ? connection : nullptr; }

        QTcpSocket *connection;
        QPointer<QObject> alive;
        QElapsedTimer since;
    };
    QList<Handshake> m_handshakes; // oldest first
    // While connections crowd the handshakes (until none has given way for a
    // handshake time): said once, and how many gave way.
    bool m_handshakesCrowded = false;
    int m_handshakesDisplaced = 0;
    // Connections of closed page sockets, kept until their close message is through.
    QList<QPointer<LingeringClose>> m_lingering;
    QElapsedTimer m_lastDisplaced;
    QPointer<SocketAcceptor> m_wsAcceptor;
    HttpService *m_httpService;
    QHash<QString, double> m_scrollRatios;
    quint16 m_httpStartPort = 3000;
    quint16 m_webSocketStartPort = 3200;
    QList<Change> m_pendingChanges;
    QTimer m_changeTimer;
};
