#pragma once

#include "utils/files/FileVersion.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

// The record that a write in place (the file truncated, then written where
// it stands) makes beside the file first. It holds the file's text before the
// write, the text the write is to leave, and what the file is (its device,
// inode and birth time, so that the record follows the file through a rename
// and never passes to another file that takes its name), with the size and
// SHA-256 checksum of both texts. It is on disk (its bytes and its name)
// before the file is truncated and removed once the new bytes are on disk:
// should the program be killed or the machine stop between the two, the
// next load tells a finished write from a cut one by the record, and has
// both whole texts to choose from.
//
// Its name is the file's with a dot in front and ".quillory-backup" behind
// (".chapter.md.quillory-backup"), "-2", "-3" … added where that name is
// taken. A hidden name is not listed in the projects tree nor published with
// the site. The name alone proves nothing: a file is taken for a record only
// when its first line and its own identity (device and inode, written into
// it) show that this program made it, and a file that does not is never
// offered, written over or removed.
//
// The write that makes a record holds an open file description lock on it
// from its first byte until it removes it: no other write takes it for a
// piece left by a killed one, and no load offers or removes it meanwhile. A
// record nobody holds is one whose write did not live to remove it.
namespace InPlaceBackup {

// A record left by a write in place that did not end.
struct Left
{
    QString path;
    // When the write began, and the file's name then.
    QDateTime made;
    QString fileName;
    QByteArray before;
    QByteArray after;
    // The record's own identity, checked again before it is removed.
    quint64 device = 0;
    quint64 inode = 0;
    // Whether the file is proved to be the one the record was made for: its
    // birth time and the record's are both known and the same. Where the
    // file system keeps no birth times, a new file may have taken the inode
    // number of a deleted one, and only the file's bytes can tell.
    bool sameBirth = false;
};

// The record of a write in place while the write runs: it holds the lock,
// and removes only the very file it wrote. Dropped without remove(), the
// record stays on disk (as a write the process did not live to finish
// leaves it) and its lock ends.
class Record
{
public:
    Record() = default;
    Record(const QString &path, int fd, quint64 device, quint64 inode);
    Record(Record &&other) noexcept;
    Record &operator=(Record &&other) noexcept;
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    ~Record();

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // Removes the record (only when its name still is this file), the
    // removal flushed to disk; whether it is gone.
    bool remove();

private:
    void release();

    QString m_path;
    int m_fd = -1;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

// Makes the record for a write in place of `target`, whose status before the
// write is `file`: `before` and `after` and the file's identity, flushed to
// disk with the file's permission bits, held until it is removed or dropped.
// Invalid where none could be made (nothing is left then). It is written
// under a name of its own and takes the record's name only once on disk,
// never in place of another file. `halfWritten` is called with half of it
// written (for tests that stop the process there).
Record begin(const QString &target, const struct stat &file, const QByteArray &before, const QByteArray &after,
             const std::function<void()> &halfWritten = {});
// A record made and left on disk as a write that stops after it leaves it;
// its path, or an empty string where none could be made.
QString create(const QString &target, const struct stat &file, const QByteArray &before, const QByteArray &after);
// Removes a record left on disk (only a file that still is the one it was:
// same device and inode, a record, and no write holding it), the removal
// flushed to disk; whether it is gone.
bool remove(const QString &recordPath);
bool remove(const Left &left);
// The records left by writes in place of the file at `target` that did not
// end, oldest first: those in its folder (whatever the file was named when
// they were made) and, where `searchRoot` is given (the project the file is
// in), in the folders under it (the file moved since to another folder)
// that name this very file. The project's folders are walked once in a
// process (no hidden one, no link followed, a bounded number of them), for
// the folders that hold files of a record's name: records are left by a
// run that ended. Files of a record's name that this program did
// not make, that belong to another file or that a running write holds are
// not among them.
QList<Left> leftFor(const QString &target, const QString &searchRoot = QString());

// Whether `current` is what a write of `after` left when it was cut short:
// no longer, and each byte the one written there (or a zero byte, as a file
// system leaves a block whose data never reached the disk).
bool isCutFrom(const QByteArray &current, const QByteArray &after);

// What the records of one file, judged together against the file's bytes,
// leave to the writer to choose.
struct Offer
{
    enum class Ready { FinishTheSave, KeepTheFile, Nothing };
    // The records the choice settles (all of them go once it is made).
    QList<Left> records;
    // The file's bytes now, and the version of the file they were read
    // from: the chosen text is written only over that very version.
    QByteArray current;
    FileVersion version;
    // The text the last write was to leave, and the record it is in.
    QByteArray finished;
    Left last;
    // The latest whole text the file held, or an earlier write was to leave
    // in it, before the last write: never a text a write cut short. Absent
    // where there is none but `finished`.
    QByteArray backup;
    bool hasBackup = false;
    // Whether `backup` is the text an earlier write was to leave (its own
    // write cut short too), not the one the file held.
    bool backupIsEarlierSave = false;
    // The file holds a beginning of `finished`.
    bool cut = false;
    // The answer that is ready: never a text a write did not finish, never a
    // text written into a file that cannot be told from a stranger's.
    Ready ready = Ready::Nothing;
    // The file is not proved to be the records' one: it holds no text at all
    // (or zeros only) and no birth time tells it apart from a new file.
    bool unproven = false;
};

// The records left for the file at `target` (see leftFor()), judged
// together: those whose write ended (the file holds the text it was to
// leave) or never began (the file holds the text from before it) are
// removed on the way; what remains is one choice. Without records, the
// offer has none. A file whose identity no birth time proves and whose
// bytes are none of the records' texts nor a beginning of one is not their
// file: they are neither offered nor removed.
Offer offerFor(const QString &target, const QString &searchRoot = QString());
// Removes every record of the offer, once its choice is made.
bool settle(const Offer &offer);

// How the file's birth time is read: milliseconds since the epoch, 0 where
// the file system keeps none. Tests put a reader of a file system without
// birth times in its place; null puts the system's back.
using BirthReader = qint64 (*)(const QByteArray &path);
void setBirthReader(BirthReader reader);

} // namespace InPlaceBackup
