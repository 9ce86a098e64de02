/*
 * Keeps four logging settings in memory and mirrors them in a JSON file below the application data
 * folder. Construction loads the file or, when there is none, creates it from the member defaults;
 * the single-value setters then change their field and save at once. The text last read or written
 * is remembered, which lets setModeValues() skip a write. Paths are cached, but the folder is
 * checked at each request, so saving still works after the folder was deleted.
 */
#include "QtLogConf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

QtLogConf::QtLogConf()
{
    if (QFile::exists(getConfigPath()))
        loadFromFile();
    else
        saveToFile();
}

void QtLogConf::setLogLevel(QtMsgType level)
{
    m_logLevel = level;
    saveToFile();
}

QString QtLogConf::fileName() const
{
    // The fallback is worked out per call and not stored: write() saves the empty name.
    if (m_fileName.isEmpty())
        return QCoreApplication::applicationName() + QStringLiteral(".log");
    return m_fileName;
}

void QtLogConf::setFileName(const QString &name)
{
    m_fileName = name;
    saveToFile();
}

void QtLogConf::setMaxBackupCount(int count)
{
    m_maxBackupCount = count;
    saveToFile();
}

void QtLogConf::setMaxFileSize(qint64 bytes)
{
    m_maxFileSize = bytes;
    saveToFile();
}

void QtLogConf::setModeValues(qint64 maxFileSize, int maxBackupCount, const QString &fileName, QtMsgType level)
{
    m_maxFileSize = maxFileSize;
    m_maxBackupCount = maxBackupCount;
    m_fileName = fileName;
    m_logLevel = level;
    // QJsonObject keeps its keys sorted, so equal values give equal text. An empty m_storedText
    // means the last read or save failed, which forces a write.
    if (m_storedText.isEmpty() || m_storedText != formatted())
        saveToFile();
}

QString QtLogConf::getLogsDir()
{
    if (m_logsDir.isEmpty()) {
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        m_logsDir = QDir(appData).filePath(QStringLiteral("logs"));
    }
    // Created again whenever it went missing, even while the program runs.
    if (!QDir(m_logsDir).exists())
        QDir().mkpath(m_logsDir);
    return m_logsDir;
}

QString QtLogConf::getConfigPath()
{
    // With the path cached, getLogsDir() is called only for its effect of creating a missing
    // folder.
    if (m_configPath.isEmpty())
        m_configPath = QDir(getLogsDir()).filePath(QStringLiteral("qtlog.json"));
    else
        getLogsDir();
    return m_configPath;
}

QString QtLogConf::getLogFilePath()
{
    return QDir(getLogsDir()).filePath(fileName());
}

void QtLogConf::read(const QJsonObject &json)
{
    // A level that is absent or not a number reads as 0, which is QtDebugMsg.
    m_logLevel = static_cast<QtMsgType>(json.value(QStringLiteral("logLevel")).toInt());
    m_fileName = json.value(QStringLiteral("fileName")).toString();
    m_maxBackupCount = json.value(QStringLiteral("maxBackupCount")).toInt();
    m_maxFileSize = static_cast<qint64>(json.value(QStringLiteral("maxFileSize")).toDouble());
    if (!json.value(QStringLiteral("maxFileSize")).isDouble())
        m_maxFileSize = 0;
}

void QtLogConf::write(QJsonObject &json) const
{
    json.insert(QStringLiteral("logLevel"), static_cast<int>(m_logLevel));
    json.insert(QStringLiteral("fileName"), m_fileName);
    json.insert(QStringLiteral("maxBackupCount"), m_maxBackupCount);
    json.insert(QStringLiteral("maxFileSize"), static_cast<double>(m_maxFileSize));
}

void QtLogConf::loadFromFile()
{
    QFile file(getConfigPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_storedText = file.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(m_storedText);
    read(doc.object());
}

QByteArray QtLogConf::formatted() const
{
    QJsonObject json;
    write(json);
    return QJsonDocument(json).toJson(QJsonDocument::Indented) + '\n';
}

void QtLogConf::saveToFile()
{
    const QByteArray text = formatted();
    // Forgotten before opening, so that a failed save leaves it empty and the next setModeValues()
    // writes again.
    m_storedText.clear();
    QFile file(getConfigPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return;
    // QFile buffers, so a write error may show up only at flush().
    if (file.write(text) == text.size() && file.flush())
        m_storedText = text;
}
