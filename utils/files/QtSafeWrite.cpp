#include "utils/files/QtSafeWrite.h"

#include "utils/QtLog.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

namespace {

void logWriteFailed(const char *context, const QString &path, const QFileDevice &file)
{
    QtLog::warning() << context << " - write failed: " << path << ", error=" << file.errorString();
}

bool finishDirectWrite(QFileDevice &file, const char *context)
{
    // Buffered bytes reach the disk only here; a full disk shows up as a failed
    // flush or close, which must not pass for a successful write.
    const bool flushed = file.flush();
    file.close();
    if (!flushed || file.error() != QFileDevice::NoError) {
        logWriteFailed(context, file.fileName(), file);
        return false;
    }
    return true;
}

} // namespace

bool QtSafeWrite::writeWholeFile(const QString &path, const char *context,
                                 const std::function<bool(QFileDevice &)> &write, bool *opened)
{
    if (opened)
        *opened = false;
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isFile()) {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (opened)
            *opened = true;
        if (!write(file) || file.error() != QFileDevice::NoError) {
            logWriteFailed(context, path, file);
            file.close();
            return false;
        }
        return finishDirectWrite(file, context);
    }

    QSaveFile file(target);
    // Where no temporary file can be made beside it, the file is not written
    // at all: a direct write would empty it first and could leave it cut.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (opened)
        *opened = true;
    // The commit does not see a failure of the buffer's last flush (it would
    // put a cut file in place): flush first, and give up on any error so far.
    if (!write(file) || file.error() != QFileDevice::NoError || !file.flush()) {
        logWriteFailed(context, path, file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        logWriteFailed(context, path, file);
        return false;
    }
    return true;
}

bool QtSafeWrite::writeBytes(const QString &path, const QByteArray &bytes, const char *context, bool *opened)
{
    return writeWholeFile(
        path, context, [&](QFileDevice &file) { return file.write(bytes) == bytes.size(); }, opened);
}
