#pragma once

#include "utils/files/FileVersion.h"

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
//
// A write over a known version of the file (writeBytesOver) looks at the file
// once more at the last moment, right before the new file is renamed over it
// or before it is emptied to be written in place: where another program
// changed it meanwhile, nothing is written. That look is taken holding a lock
// on the file that every such write of this program takes, so that two
// instances writing one file never both find it unchanged.
class QtSafeWrite
{
public:
    // What a write over a known version of the file came to.
    enum class Outcome {
        Written,
        // Nothing written (a full disk, no permission); the file is as it was.
        Failed,
        // The file is no longer the version the write was to replace:
        // nothing was written.
        Changed,
    };

    // Runs write on the opened file and keeps the result only when write returns
    // true and the bytes reach the disk. context ("Class::method") starts the
    // warning logged on a failed write; a file that cannot be opened is not
    // logged, but *opened (when given) tells it apart from a failed write.
    static bool writeWholeFile(const QString &path, const char *context,
                               const std::function<bool(QFileDevice &)> &write, bool *opened = nullptr);

    // The whole array, every byte of it written or the file left as it was.
    static bool writeBytes(const QString &path, const QByteArray &bytes, const char *context,
                           bool *opened = nullptr);

    // As writeBytes, but only over the version of the file that `expected`
    // names (a missing file's: only where no file stands yet). Changed
    // where the file at the path is another one at the last moment.
    static Outcome writeBytesOver(const QString &path, const QByteArray &bytes, const FileVersion &expected,
                                  const char *context, bool *opened = nullptr);

    // The steps of a write in place, for tests that stop the process at one
    // of them (as a crash or a power cut would): the record of the old and
    // new bytes is half written, then on disk; the file is emptied, half of
    // its new bytes are written, all of them are on disk.
    enum class InPlaceStep { BackupHalfWritten, BackupOnDisk, Truncated, HalfWritten, Written };
    using InPlaceStepHook = void (*)(InPlaceStep step);
    // Called at each step of every write in place; null (the default) for none.
    static void setInPlaceStepHook(InPlaceStepHook hook);
    // Called on the writing thread right before a write over a known version
    // takes its last look at the file (the file it would replace, with every
    // byte of the new text written), for tests that change the file in that
    // moment; null (the default) for none.
    using LastLookHook = void (*)(const QString &target);
    static void setLastLookHook(LastLookHook hook);

private:
    // `bytes`, where given, are what `write` writes; `expected`, where given,
    // the version of the file it may replace.
    static Outcome writeWhole(const QString &path, const char *context,
                              const std::function<bool(QFileDevice &)> &write, const QByteArray *bytes,
                              const FileVersion *expected, bool *opened);
};
