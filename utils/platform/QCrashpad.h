#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Crash reporting. No crash-report handler ships on this platform, so starting
// it prepares the crash database folder, says once that reports are off and
// lets the program run on; it never ends the process.
class QCrashpad : public QObject
{
    Q_OBJECT
public:
    explicit QCrashpad(QObject *parent = nullptr);

    bool startCrashHandler(const QString &url, const QMap<QString, QString> &annotations);
    void setUploadsEnabled(bool enabled);
    bool isUploadsEnabled() const;

    // What would be sent with every report: "token", "format" and the caller's entries.
    const QMap<QString, QString> &annotations() const { return m_annotations; }
    QString databasePath() const;

private:
    QMap<QString, QString> m_annotations;
    bool m_databaseOpen = false;
};
