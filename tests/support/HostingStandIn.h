#pragma once

// Runs the local stand-in of the hosting service (tools/hosting-standin) on
// 127.0.0.1 for the length of one test, and reads back what it received.
// Header-only and free of Q_OBJECT, so any test can include it.

#include "core/account/HostingSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>

class HostingStandIn
{
public:
    static QString script()
    {
        return QStringLiteral(QUILLORY_SOURCE_DIR "/tools/hosting-standin/hosting_standin.py");
    }

    // Starts the service keeping its data in dataDir; false when it did not
    // come up. The extra arguments are the script's options.
    bool start(const QString &dataDir, const QStringList &extraArgs = {})
    {
        m_dataDir = dataDir;
        // The system's interpreter: the one the install script provides for,
        // and quick to start (a version manager's wrapper found first in
        // PATH can take seconds).
        const QString systemPython = QStringLiteral("/usr/bin/python3");
        m_process.setProgram(QFileInfo(systemPython).isExecutable() ? systemPython : QStringLiteral("python3"));
        m_process.setArguments(QStringList{script(), QStringLiteral("--data"), dataDir} + extraArgs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(30000))
            return false;
        // Generous: on a loaded machine the interpreter and its key take a while.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return false;
        }
        const QJsonObject ready = QJsonDocument::fromJson(m_process.readLine()).object();
        m_api = ready.value(QStringLiteral("api")).toString();
        m_storage = ready.value(QStringLiteral("storage")).toString();
        m_token = ready.value(QStringLiteral("token")).toString();
        return !m_api.isEmpty();
    }

    // Gives the running service new behaviour options (--fail, --stall, …)
    // and empties what it kept; cheaper than a new start for each case.
    bool configure(const QStringList &args)
    {
        const QUrl api(m_api);
        QTcpSocket socket;
        socket.connectToHost(api.host(), static_cast<quint16>(api.port()));
        if (!socket.waitForConnected(10000))
            return false;
        const QByteArray body = QJsonDocument(QJsonObject{{"args", QJsonArray::fromStringList(args)}}).toJson();
        socket.write("POST /__standin__/configure HTTP/1.1\r\nHost: " + api.authority().toUtf8()
                     + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(60000))
            answer += socket.readAll();
        return answer.startsWith("HTTP/1.1 200") || answer.startsWith("HTTP/1.0 200");
    }

    ~HostingStandIn()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString apiBase() const { return m_api; }
    QString storagePrefix() const { return m_storage; }
    QString dataDir() const { return m_dataDir; }
    // The login token it hands out (started with --key or --token).
    QString token() const { return m_token; }
    QString siteDir(const QString &site) const { return m_dataDir + QStringLiteral("/sites/") + site; }

    // Points the program's settings file (read by the publisher children this
    // test starts, not by the test process) at this service, with the key
    // that checks its tokens and, unless empty, a login of an earlier
    // version, which the program takes over at start.
    void pointProgramAt(const QString &issuer, const QByteArray &publicKeyPem, const QString &token) const
    {
        QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillory/Quillory.conf"),
                           QSettings::IniFormat);
        settings.setValue(HostingSettings::WEBSITE_BASE_URL_KEY, m_api);
        settings.setValue(HostingSettings::STORAGE_URL_PREFIX_KEY, m_storage);
        settings.setValue(HostingSettings::TOKEN_ISSUER_KEY, issuer);
        settings.setValue(HostingSettings::TOKEN_PUBLIC_KEY_KEY, QString::fromLatin1(publicKeyPem));
        if (token.isEmpty())
            settings.remove(QStringLiteral("IDTK"));
        else
            settings.setValue(QStringLiteral("IDTK"), token);
        settings.sync();
    }

    QJsonObject stats() const
    {
        QFile file(m_dataDir + QStringLiteral("/stats.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // One object per call it answered, in order.
    QList<QJsonObject> journal(const QString &call = QString()) const
    {
        QList<QJsonObject> entries;
        QFile file(m_dataDir + QStringLiteral("/journal.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (!entry.isEmpty() && (call.isEmpty() || entry.value(QStringLiteral("call")).toString() == call))
                entries.append(entry);
        }
        return entries;
    }

    // Relative paths of the successful uploads, in order (a path twice when
    // it was stored twice).
    QStringList uploadedPaths() const
    {
        QStringList paths;
        for (const QJsonObject &entry : journal(QStringLiteral("upload"))) {
            if (entry.value(QStringLiteral("status")).toInt() == 200)
                paths.append(entry.value(QStringLiteral("path")).toString());
        }
        return paths;
    }

    int completedCount() const
    {
        int count = 0;
        for (const QJsonObject &entry : journal(QStringLiteral("upload_complete")))
            count += entry.value(QStringLiteral("status")).toInt() == 200 ? 1 : 0;
        return count;
    }

private:
    QProcess m_process;
    QString m_dataDir;
    QString m_api;
    QString m_storage;
    QString m_token;
};
