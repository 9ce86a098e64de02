#include "utils/files/QtSafeWrite.h"

#include "utils/QtLog.h"
#include "utils/files/InPlaceBackup.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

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

std::atomic<QtSafeWrite::InPlaceStepHook> g_inPlaceStepHook{nullptr};

void reachedStep(QtSafeWrite::InPlaceStep step)
{
    if (const QtSafeWrite::InPlaceStepHook hook = g_inPlaceStepHook.load())
        hook(step);
}

// Writes the file where it stands (its inode, owner, group, mode and every
// hard link stay), after a record beside it of its bytes, of the bytes it is
// to hold and of what file it is, on disk before the file is emptied: a
// write that fails half-way puts the old bytes back, and one the process
// does not live to finish leaves the record for the next load, which tells
// a finished write from a cut one by it. Without the record nothing is
// written.
bool writeInPlaceAfterBackup(const QString &target, const char *context, const QByteArray &after, bool *opened)
{
    QFile original(target);
    if (!original.open(QIODevice::ReadOnly)) {
        QtLog::warning() << context << " - cannot read the file for its backup copy: " << target;
        return false;
    }
    const QByteArray before = original.readAll();
    const bool read = original.error() == QFileDevice::NoError;
    original.close();
    struct stat status {};
    InPlaceBackup::Record backup =
        read && ::stat(QFile::encodeName(target).constData(), &status) == 0
            ? InPlaceBackup::begin(target, status, before, after,
                                   []() { reachedStep(QtSafeWrite::InPlaceStep::BackupHalfWritten); })
            : InPlaceBackup::Record();
    if (!backup.isValid()) {
        QtLog::warning() << context << " - no backup copy can be made beside the file, it is not written: "
                         << target;
        return false;
    }
    reachedStep(QtSafeWrite::InPlaceStep::BackupOnDisk);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        backup.remove();
        return false;
    }
    if (opened)
        *opened = true;
    reachedStep(QtSafeWrite::InPlaceStep::Truncated);
    const int half = after.size() / 2;
    bool written = file.write(after.constData(), half) == half;
    if (written)
        reachedStep(QtSafeWrite::InPlaceStep::HalfWritten);
    written = written && file.write(after.constData() + half, after.size() - half) == after.size() - half &&
              file.error() == QFileDevice::NoError && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (written && file.error() == QFileDevice::NoError) {
        reachedStep(QtSafeWrite::InPlaceStep::Written);
        backup.remove();
        return true;
    }
    logWriteFailed(context, target, file);
    // The bytes the file had, from memory (the record holds them too).
    QFile restore(target);
    if (restore.open(QIODevice::WriteOnly | QIODevice::Truncate) && restore.write(before) == before.size() &&
        restore.flush() && ::fsync(restore.handle()) == 0) {
        restore.close();
        backup.remove();
        return false;
    }
    QtLog::critical() << context << " - the file could not be written nor put back, its earlier text is kept in "
                      << backup.path();
    return false;
}

// What `write` writes, taken from a temporary file: a write in place records
// the bytes it is to leave before it empties the file.
bool renderBytes(const char *context, const std::function<bool(QFileDevice &)> &write, QByteArray *bytes)
{
    QTemporaryFile rendered;
    if (!rendered.open()) {
        QtLog::warning() << context << " - no temporary file for the text to write";
        return false;
    }
    if (!write(rendered) || rendered.error() != QFileDevice::NoError || !rendered.flush() || !rendered.seek(0))
        return false;
    *bytes = rendered.readAll();
    return rendered.error() == QFileDevice::NoError;
}

bool writeInPlace(const QString &target, const char *context, const std::function<bool(QFileDevice &)> &write,
                  const QByteArray *bytes, bool *opened)
{
    if (bytes)
        return writeInPlaceAfterBackup(target, context, *bytes, opened);
    QByteArray rendered;
    if (!renderBytes(context, write, &rendered)) {
        QtLog::warning() << context << " - write failed: " << target;
        return false;
    }
    return writeInPlaceAfterBackup(target, context, rendered, opened);
}

} // namespace

bool QtSafeWrite::writeWholeFile(const QString &path, const char *context,
                                 const std::function<bool(QFileDevice &)> &write, bool *opened)
{
    return writeWhole(path, context, write, nullptr, opened);
}

bool QtSafeWrite::writeWhole(const QString &path, const char *context,
                             const std::function<bool(QFileDevice &)> &write, const QByteArray *bytes, bool *opened)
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

    // A file with other names (hard links) is one file: replacing it would
    // give the text to this name only.
    struct stat old {};
    const bool existing = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    if (existing && old.st_nlink > 1)
        return writeInPlace(target, context, write, bytes, opened);

    QSaveFile file(target);
    // Where no temporary file can be made beside it, the file is not written
    // at all: a direct write would empty it first and could leave it cut.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The new file is the old one's: its owner, group and mode, before it
    // takes the old one's place. Where the owner cannot be given to it (a
    // file of another user, writable by this one), the file is written in
    // place instead.
    if (existing && (::fchown(file.handle(), old.st_uid, old.st_gid) != 0 ||
                     ::fchmod(file.handle(), old.st_mode & 07777) != 0)) {
        file.cancelWriting();
        QtLog::info() << context << " - the file's owner cannot be kept by a new file, it is written in place: "
                      << target;
        return writeInPlace(target, context, write, bytes, opened);
    }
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

void QtSafeWrite::setInPlaceStepHook(InPlaceStepHook hook)
{
    g_inPlaceStepHook.store(hook);
}

bool QtSafeWrite::writeBytes(const QString &path, const QByteArray &bytes, const char *context, bool *opened)
{
    return writeWhole(
        path, context, [&](QFileDevice &file) { return file.write(bytes) == bytes.size(); }, &bytes, opened);
}
