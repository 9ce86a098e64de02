#pragma once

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
};

// Makes the record for a write in place of `target`, whose status before the
// write is `file`: `before` and `after` and the file's identity, flushed to
// disk with the file's permission bits. Its path, or an empty string where
// none could be made (nothing is left then). It is written under a name of
// its own and takes the record's name only once on disk, never in place of
// another file. `halfWritten` is called with half of it written (for tests
// that stop the process there).
QString create(const QString &target, const struct stat &file, const QByteArray &before, const QByteArray &after,
               const std::function<void()> &halfWritten = {});
// Removes a record made by create() (only a file that still is the one it
// was: same device and inode, and a record), the removal flushed to disk;
// whether it is gone.
bool remove(const QString &recordPath);
bool remove(const Left &left);
// The records left by writes in place of the file at `target` that did not
// end, oldest first: those in its folder (whatever the file was named when
// they were made) that name this very file. Files of a record's name that
// this program did not make, or that belong to another file, are not among
// them.
QList<Left> leftFor(const QString &target);

} // namespace InPlaceBackup
