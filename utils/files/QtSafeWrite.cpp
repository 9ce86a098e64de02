#include "utils/files/QtSafeWrite.h"

#include "utils/QtLog.h"
#include "utils/files/InPlaceBackup.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <QThread>

#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

std::atomic<QtSafeWrite::LastLookHook> g_lastLookHook{nullptr};

// Long enough for another instance's write of a large file on a slow disk;
// a lock held longer is another program's, and the look is taken without it.
const int LAST_LOOK_LOCK_WAIT_MS = 3000;
const int LAST_LOOK_LOCK_POLL_MS = 10;

// The last look of a write over a known version of the file, right before
// the act that replaces or empties it. It holds an exclusive lock on the
// file it found, which every such write of this program takes before its
// look and keeps until its act is done: another instance's write either
// ends before this look (and this one finds the file changed) or waits for
// this one's act (and finds it changed then). No expected version: no look.
class LastLook
{
public:
    LastLook(const FileVersion *expected, const char *context)
        : m_expected(expected)
        , m_context(context)
    {
    }
    ~LastLook()
    {
        if (m_lockFd >= 0)
            ::close(m_lockFd);
    }
    LastLook(const LastLook &) = delete;
    LastLook &operator=(const LastLook &) = delete;

    bool guards() const { return m_expected != nullptr; }

    // Whether the file at the target is still the expected version (and the
    // open file `writeFd`, where given, is that file). Once it is, the lock
    // is held until this object goes.
    bool stillExpected(const QString &target, int writeFd = -1)
    {
        if (!m_expected)
            return true;
        if (const QtSafeWrite::LastLookHook hook = g_lastLookHook.load())
            hook(target);
        lock(target);
        const FileVersion found = FileVersion::at(target);
        bool same = found == *m_expected;
        if (same && writeFd >= 0) {
            struct stat open {};
            same = ::fstat(writeFd, &open) == 0 && FileVersion::of(open) == *m_expected;
        }
        if (!same)
            QtLog::info() << m_context << " - changed by another program while the new text was written, not "
                                          "written over: "
                          << target << ", expected=" << m_expected->toString() << ", found=" << found.toString();
        return same;
    }

private:
    void lock(const QString &target)
    {
        if (m_lockFd >= 0)
            return;
        do {
            m_lockFd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
        } while (m_lockFd < 0 && errno == EINTR);
        if (m_lockFd < 0)
            return;
        for (int waited = 0;; waited += LAST_LOOK_LOCK_POLL_MS) {
            if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno == EINTR)
                continue;
            // A file system without such locks: the look alone decides.
            if (errno != EWOULDBLOCK)
                return;
            if (waited >= LAST_LOOK_LOCK_WAIT_MS) {
                QtLog::warning() << m_context << " - the file stays locked by another program, looked at without "
                                                 "the lock: "
                                 << target;
                return;
            }
            QThread::msleep(LAST_LOOK_LOCK_POLL_MS);
        }
    }

    const FileVersion *m_expected;
    const char *m_context;
    int m_lockFd = -1;
};

// Writes the file where it stands (its inode, owner, group, mode and every
// hard link stay), after a record beside it of its bytes, of the bytes it is
// to hold and of what file it is, on disk before the file is emptied: a
// write that fails half-way puts the old bytes back, and one the process
// does not live to finish leaves the record for the next load, which tells
// a finished write from a cut one by it. Without the record nothing is
// written.
QtSafeWrite::Outcome writeInPlaceAfterBackup(const QString &target, const char *context, const QByteArray &after,
                                             LastLook &look, bool *opened)
{
    using Outcome = QtSafeWrite::Outcome;
    QFile original(target);
    if (!original.open(QIODevice::ReadOnly)) {
        QtLog::warning() << context << " - cannot read the file for its backup copy: " << target;
        return Outcome::Failed;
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
        return Outcome::Failed;
    }
    reachedStep(QtSafeWrite::InPlaceStep::BackupOnDisk);
    // Opened without emptying it: the file is emptied only once the last
    // look found it the version the record holds.
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        backup.remove();
        return Outcome::Failed;
    }
    if (opened)
        *opened = true;
    if (!look.stillExpected(target, file.handle())) {
        file.close();
        backup.remove();
        return Outcome::Changed;
    }
    if (!file.resize(0)) {
        logWriteFailed(context, target, file);
        file.close();
        backup.remove();
        return Outcome::Failed;
    }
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
        return Outcome::Written;
    }
    logWriteFailed(context, target, file);
    // The bytes the file had, from memory (the record holds them too).
    QFile restore(target);
    if (restore.open(QIODevice::WriteOnly | QIODevice::Truncate) && restore.write(before) == before.size() &&
        restore.flush() && ::fsync(restore.handle()) == 0) {
        restore.close();
        backup.remove();
        return Outcome::Failed;
    }
    QtLog::critical() << context << " - the file could not be written nor put back, its earlier text is kept in "
                      << backup.path();
    return Outcome::Failed;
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

QtSafeWrite::Outcome writeInPlace(const QString &target, const char *context,
                                  const std::function<bool(QFileDevice &)> &write, const QByteArray *bytes,
                                  LastLook &look, bool *opened)
{
    if (bytes)
        return writeInPlaceAfterBackup(target, context, *bytes, look, opened);
    QByteArray rendered;
    if (!renderBytes(context, write, &rendered)) {
        QtLog::warning() << context << " - write failed: " << target;
        return QtSafeWrite::Outcome::Failed;
    }
    return writeInPlaceAfterBackup(target, context, rendered, look, opened);
}

} // namespace

bool QtSafeWrite::writeWholeFile(const QString &path, const char *context,
                                 const std::function<bool(QFileDevice &)> &write, bool *opened)
{
    return writeWhole(path, context, write, nullptr, nullptr, opened) == Outcome::Written;
}

QtSafeWrite::Outcome QtSafeWrite::writeWhole(const QString &path, const char *context,
                                             const std::function<bool(QFileDevice &)> &write,
                                             const QByteArray *bytes, const FileVersion *expected, bool *opened)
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
            return Outcome::Failed;
        if (opened)
            *opened = true;
        if (!write(file) || file.error() != QFileDevice::NoError) {
            logWriteFailed(context, path, file);
            file.close();
            return Outcome::Failed;
        }
        return finishDirectWrite(file, context) ? Outcome::Written : Outcome::Failed;
    }

    LastLook look(expected, context);
    // A file with other names (hard links) is one file: replacing it would
    // give the text to this name only.
    struct stat old {};
    const bool existing = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    if (look.guards() && (existing ? FileVersion::of(old) : FileVersion()) != *expected) {
        QtLog::info() << context << " - changed by another program since it was read, not written over: " << target;
        return Outcome::Changed;
    }
    if (existing && old.st_nlink > 1)
        return writeInPlace(target, context, write, bytes, look, opened);

    QSaveFile file(target);
    // Where no temporary file can be made beside it, the file is not written
    // at all: a direct write would empty it first and could leave it cut.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::Failed;
    // The new file is the old one's: its owner, group and mode, before it
    // takes the old one's place. Where the owner cannot be given to it (a
    // file of another user, writable by this one), the file is written in
    // place instead.
    if (existing && (::fchown(file.handle(), old.st_uid, old.st_gid) != 0 ||
                     ::fchmod(file.handle(), old.st_mode & 07777) != 0)) {
        file.cancelWriting();
        QtLog::info() << context << " - the file's owner cannot be kept by a new file, it is written in place: "
                      << target;
        return writeInPlace(target, context, write, bytes, look, opened);
    }
    if (opened)
        *opened = true;
    // The commit does not see a failure of the buffer's last flush (it would
    // put a cut file in place): flush first, and give up on any error so far.
    // The bytes reach the disk before the last look, so that nothing slow
    // stands between the look and the rename.
    if (!write(file) || file.error() != QFileDevice::NoError || !file.flush() ||
        (look.guards() && ::fsync(file.handle()) != 0)) {
        logWriteFailed(context, path, file);
        file.cancelWriting();
        return Outcome::Failed;
    }
    if (!look.stillExpected(target)) {
        file.cancelWriting();
        return Outcome::Changed;
    }
    if (!file.commit()) {
        logWriteFailed(context, path, file);
        return Outcome::Failed;
    }
    return Outcome::Written;
}

void QtSafeWrite::setInPlaceStepHook(InPlaceStepHook hook)
{
    g_inPlaceStepHook.store(hook);
}

void QtSafeWrite::setLastLookHook(LastLookHook hook)
{
    g_lastLookHook.store(hook);
}

bool QtSafeWrite::writeBytes(const QString &path, const QByteArray &bytes, const char *context, bool *opened)
{
    return writeWhole(
               path, context, [&](QFileDevice &file) { return file.write(bytes) == bytes.size(); }, &bytes,
               nullptr, opened) == Outcome::Written;
}

QtSafeWrite::Outcome QtSafeWrite::writeBytesOver(const QString &path, const QByteArray &bytes,
                                                 const FileVersion &expected, const char *context, bool *opened)
{
    return writeWhole(
        path, context, [&](QFileDevice &file) { return file.write(bytes) == bytes.size(); }, &bytes, &expected,
        opened);
}
