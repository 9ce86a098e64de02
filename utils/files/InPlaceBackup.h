#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

// The copy of a file's bytes that a write in place (the file truncated, then
// written where it stands) makes beside it first. It is a named, hidden file
// in the file's folder, on disk (its bytes and its name) before the file is
// truncated, and removed once the new bytes are on disk: should the program
// be killed or the machine stop between the two, the earlier text survives
// there, and the next load of the file finds it.
//
// Its name is the file's with a dot in front and ".quillory-backup" behind
// (".chapter.md.quillory-backup"), "-2", "-3" … added where an earlier copy
// is still there. A hidden name is not listed in the projects tree nor
// published with the site, and no document is named so.
namespace InPlaceBackup {

// Makes the copy of `bytes` beside `target` with the file's permission bits
// (`mode`), both flushed to disk; its path, or an empty string where no copy
// could be made (nothing is left then). It is written under another name
// and named so only once on disk. `halfWritten` is called with half of the
// bytes written (for tests that stop the process there).
QString create(const QString &target, const QByteArray &bytes, mode_t mode,
               const std::function<void()> &halfWritten = {});
// Removes a copy, the removal flushed to disk; whether it is gone.
bool remove(const QString &backupPath);
// The copies left beside `target` by writes that did not end, in the order
// they were made.
QStringList leftBeside(const QString &target);

} // namespace InPlaceBackup
