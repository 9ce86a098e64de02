#include "core/db/FileMetadata.h"

#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString FileMetadata::m_osUserName;

namespace {
// whoami answers at once; the limits only keep a broken system from hanging the caller.
const int WHOAMI_TIMEOUT_MS = 5000;
}

FileMetadata::FileMetadata(const QString &fullPath)
    : m_fullPath(fullPath)
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(m_creationTime)
{
    const QFileInfo info(fullPath);
    m_dirPath = info.absolutePath();
    m_fileName = info.fileName();
}

void FileMetadata::setFullPath(const QString &fullPath)
{
    m_fullPath = fullPath;
    const QFileInfo info(fullPath);
    m_dirPath = info.dir().path();
    m_fileName = info.fileName();
}

QString FileMetadata::getOsUserName()
{
    if (!m_osUserName.isEmpty())
        return m_osUserName;

    QProcess process;
    process.start(QStringLiteral("whoami"), QStringList(), QIODevice::ReadWrite);
    QString output;
    if (process.waitForStarted(WHOAMI_TIMEOUT_MS)) {
        process.closeWriteChannel();
        process.waitForFinished(WHOAMI_TIMEOUT_MS);
        const QByteArray bytes = process.readAllStandardOutput();
        const int nul = bytes.indexOf('\0');
        output = QString::fromLocal8Bit(nul < 0 ? bytes : bytes.left(nul));
        QtLog::debug() << "Command output: " << output;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(WHOAMI_TIMEOUT_MS);
        }
    } else {
        QtLog::warning() << "FileMetadata::getOsUserName - whoami not started, error=" << process.errorString();
    }

    const QString name = output.trimmed();
    if (name.isEmpty())
        m_osUserName = QStringLiteral("Unknown User");
    else
        m_osUserName = name.left(1).toUpper() + name.mid(1);
    return m_osUserName;
}
