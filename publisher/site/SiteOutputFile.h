#pragma once

#include <QByteArray>
#include <QString>

// One file of a generated site, replaced only by a complete new one. A file
// that already holds the very bytes (a copy: and the source's permissions) is
// left alone: not written, its time stamp kept, so that exporting again costs
// no more than the files that changed (and spares uploads and file watchers).
// A file that is not there yet is written in place, and removed again when
// the write fails. Where something else stands at the target, the bytes go to
// a temporary file made new beside it, which is renamed over the target once
// every byte was written and the file closed; a write that fails (a full
// disk) removes the temporary file and leaves what stood at the target as it
// was. Whatever stands at the target, a link included, is replaced and never
// written through; a folder stays and the write fails. Missing folders are
// made. Nothing waits for the disk: a generated file can always be made
// again, and a wait per page would slow an export of thousands of pages.
class SiteOutputFile
{
public:
    // error, where given, gets the reason of a failure as the system words it
    // ("No space left on device").
    static bool write(const QString &target, const QByteArray &bytes, QString *error = nullptr);
    // A copy of the source file, with the source's permissions.
    static bool copy(const QString &sourcePath, const QString &target, QString *error = nullptr);
};
