#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// Logging configuration, kept in "qtlog.json" in the logs folder and written
// back whole on every change.
class QtLogConf
{
public:
    QtLogConf();

    QtMsgType logLevel() const { return m_logLevel; }
    void setLogLevel(QtMsgType level);
    // The stored name, or the application name followed by ".log" when empty.
    QString fileName() const;
    void setFileName(const QString &name);
    int maxBackupCount() const { return m_maxBackupCount; }
    void setMaxBackupCount(int count);
    qint64 maxFileSize() const { return m_maxFileSize; }
    void setMaxFileSize(qint64 bytes);
    // The four values a mode stores at its start, in one write; the file is
    // left alone when it already holds exactly them.
    void setModeValues(qint64 maxFileSize, int maxBackupCount, const QString &fileName, QtMsgType level);

    QString getLogsDir();
    QString getConfigPath();
    QString getLogFilePath();

    void read(const QJsonObject &json);
    void write(QJsonObject &json) const;
    void loadFromFile();
    void saveToFile();

private:
    QByteArray formatted() const;

private:
    QtMsgType m_logLevel = QtDebugMsg;
    QString m_fileName;
    int m_maxBackupCount = 5;
    qint64 m_maxFileSize = 10485760;
    QString m_configPath;
    QString m_logsDir;
    // The text of "qtlog.json" as this object last read or wrote it.
    QByteArray m_storedText;
};
