#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The feedback report: the user's comment, a description of the machine and
// the program, and the current log file compressed. It leaves as one compact
// JSON object, Base64-encoded and scrambled twice (spiral, then diagonal
// order). The login token is never part of it: the request carries it in its
// header, as every other call to the hosting service does.
//
// The fields are taken on the GUI thread (the installation id lives in the
// settings); the body is built by requestBody(), which reads and compresses
// the log and may run on any thread.
class FeedbackReport
{
public:
    static const QString PLATFORM;

    // Comment and machine description; the log file is named separately.
    explicit FeedbackReport(const QString &comment);

    void setLogFilePath(const QString &path) { m_logFilePath = path; }
    QString logFilePath() const { return m_logFilePath; }

    // Every field but the log, by key.
    const QMap<QString, QString> &fields() const { return m_fields; }

    // The report as compact JSON (keys in sorted order), with
    // "log_compressed" when the log file can be read.
    QByteArray toJson() const;
    // The request body: toJson() in Base64, then scrambled.
    QByteArray requestBody() const;

    // "x64" for a 64-bit processor name, else "x86".
    static QString appArchitecture(const QString &cpuArchitecture);

private:
    QMap<QString, QString> m_fields;
    QString m_logFilePath;
};
