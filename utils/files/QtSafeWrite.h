#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QFileDevice;

// Whole-file writes that never leave a half-written file behind. A regular file
// (or a new one) is written through a save file: the content goes to a
// temporary file beside it, which replaces the file only when every byte was
// written, so a write that fails half-way (a full disk) leaves the earlier
// content as it was. A file that must keep its inode (more than one hard
// link, or an owner a new file cannot be given) is written in place after a
// named record beside it of its old and new bytes (InPlaceBackup). A link is followed, so it stays a link and its target gets
// the content. Devices and pipes cannot be replaced and are written directly.
//
// Small writes are only buffered in memory: a full disk shows only when the
// buffer goes out. So every write, the flush of the buffer and the final
// replace are checked, and any failure among them is a failed write.
class QtSafeWrite
{
public:
    // Runs write on the opened file and keeps the result only when write returns
    // true and the bytes reach the disk. context ("Class::method") starts the
    // warning logged on a failed write; a file that cannot be opened is not
    // logged, but *opened (when given) tells it apart from a failed write.
    static bool writeWholeFile(const QString &path, const char *context,
                               const std::function<bool(QFileDevice &)> &write, bool *opened = nullptr);

    // The whole array, every byte of it written or the file left as it was.
    static bool writeBytes(const QString &path, const QByteArray &bytes, const char *context,
                           bool *opened = nullptr);

    // The steps of a write in place, for tests that stop the process at one
    // of them (as a crash or a power cut would): the record of the old and
    // new bytes is half written, then on disk; the file is emptied, half of
    // its new bytes are written, all of them are on disk.
    enum class InPlaceStep { BackupHalfWritten, BackupOnDisk, Truncated, HalfWritten, Written };
    using InPlaceStepHook = void (*)(InPlaceStep step);
    // Called at each step of every write in place; null (the default) for none.
    static void setInPlaceStepHook(InPlaceStepHook hook);

private:
    // `bytes`, where given, are what `write` writes.
    static bool writeWhole(const QString &path, const char *context, const std::function<bool(QFileDevice &)> &write,
                           const QByteArray *bytes, bool *opened);
};
