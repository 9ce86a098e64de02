#include "core/db/FileMetadata.h"

#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <mutex>
#include <vector>

#include <pwd.h>
#include <unistd.h>

QString FileMetadata::m_osUserName;

namespace {
// whoami answers at once; the limits only keep a broken system from hanging the caller.
const int WHOAMI_TIMEOUT_MS = 5000;
}

FileMetadata::FileMetadata(const QString &fullPath)
    : m_fullPath(fullPath)
    , m_lastModified(QDateTime::currentDateTime())
{
    const QFileInfo info(fullPath);
    m_dirPath = info.absolutePath();
    m_fileName = info.fileName();
}

FileMetadata::Ptr FileMetadata::fromStoredPaths(const QString &fullPath, const QString &dirPath,
                                                const QString &fileName)
{
    // Nothing is derived from the paths: a stored row holds all three.
    Ptr m(new FileMetadata());
    m->m_fullPath = fullPath;
    m->m_dirPath = dirPath;
    m->m_fileName = fileName;
    return m;
}

QDateTime FileMetadata::firstMeetingTime(const QFileInfo &item)
{
    QDateTime time = item.birthTime();
    if (!time.isValid())
        time = item.metadataChangeTime();
    return time.isValid() ? time : QDateTime::currentDateTime();
}

void FileMetadata::setFullPath(const QString &fullPath)
{
    m_fullPath = fullPath;
    const QFileInfo info(fullPath);
    m_dirPath = info.dir().path();
    m_fileName = info.fileName();
}

namespace {

// The name whoami prints: the effective user's entry in the user database.
QString fileMetadataUserDatabaseName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd *found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found || !found->pw_name)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

// Asks whoami itself: only where the user database has no entry to read.
QString fileMetadataWhoamiOutput()
{
    QProcess process;
    process.start(QStringLiteral("whoami"), QStringList(), QIODevice::ReadWrite);
    QString output;
    if (process.waitForStarted(WHOAMI_TIMEOUT_MS)) {
        process.closeWriteChannel();
        process.waitForFinished(WHOAMI_TIMEOUT_MS);
        const QByteArray bytes = process.readAllStandardOutput();
        const int nul = bytes.indexOf('\0');
        output = QString::fromLocal8Bit(nul < 0 ? bytes : bytes.left(nul));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(WHOAMI_TIMEOUT_MS);
        }
    } else {
        QtLog::warning() << "FileMetadata::getOsUserName - whoami not started, error=" << process.errorString();
    }
    return output;
}

} // namespace

QString FileMetadata::getOsUserName()
{
    // Filled once, by whichever thread asks first; the others wait for it.
    static std::once_flag filled;
    std::call_once(filled, [] {
        QString output = fileMetadataUserDatabaseName();
        if (output.isEmpty())
            output = fileMetadataWhoamiOutput();
        QtLog::debug() << "Command output: " << output;
        const QString name = output.trimmed();
        if (name.isEmpty())
            m_osUserName = QStringLiteral("Unknown User");
        else
            m_osUserName = name.left(1).toUpper() + name.mid(1);
    });
    return m_osUserName;
}
