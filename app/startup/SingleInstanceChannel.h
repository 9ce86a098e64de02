#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The way a second start of the application reaches the running instance: a
// local socket in the user's runtime folder, named after the application and
// the user. The running instance listens; a second start sends one request
// line and leaves. Only the request to show the window exists.
class SingleInstanceChannel : public QObject
{
    Q_OBJECT

public:
    static const QByteArray SHOW_WINDOW_REQUEST;

    explicit SingleInstanceChannel(QObject *parent = nullptr);

    // Full path of the socket (or a bare name in the temporary folder where
    // there is no runtime folder).
    static QString serverName();
    // Called by the instance that owns the single-instance lock: a socket left
    // by an earlier run is removed first. False (and a warning) when it cannot
    // listen; the settings flag still reaches the running instance then.
    bool listen();
    bool isListening() const;
    // Called by a second start: true when the running instance took the request.
    static bool requestShowWindow(int timeoutMs = 1000);

signals:
    void showWindowRequested();

private slots:
    void onNewConnection();

private:
    void readRequest(QLocalSocket *socket);

    QLocalServer *m_server;
};
