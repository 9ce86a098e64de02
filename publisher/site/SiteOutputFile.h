#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One file of a generated site, replaced only by a complete new one. A file
// that already holds the very bytes (a copy: and the source's permissions) is
// left alone: not written, its time stamp kept, so that exporting again costs
// no more than the files that changed (and spares uploads and file watchers).
// A file that is not there yet is written in place, and removed again when
// the write fails. Where something else stands at the target, the bytes go to
// a temporary file made new beside it, which is renamed over the target once
// every byte was written and the file closed; a write that fails (a full
// disk) removes the temporary file and leaves what stood at the target as it
// was. An earlier file swaps names with the new one and is removed after, so
// that it is freed outside the rename, which holds the folder's lock: threads
// writing into one folder do not queue behind the freeing of each other's
// earlier files. With releases given, the earlier file is kept instead as a
// spare, written over for the next file of its folder: only when nothing
// else has it open (a reader of the earlier page keeps reading the earlier
// bytes) and no other name links to it. Whatever stands at the target, a
// link included, is replaced and never written through; a folder stays and
// the write fails. Missing folders are made. Nothing waits for the disk to store the bytes: a
// generated file can always be made again, and a wait per page would slow an
// export of thousands of pages.
class SiteOutputReleases;

class SiteOutputFile
{
public:
    // error, where given, gets the reason of a failure as the system words it
    // ("No space left on device"). releases, where given, removes the
    // replaced file; else the call does.
    static bool write(const QString &target, const QByteArray &bytes, QString *error = nullptr,
                      SiteOutputReleases *releases = nullptr);
    // A copy of the source file, with the source's permissions.
    static bool copy(const QString &sourcePath, const QString &target, QString *error = nullptr,
                     SiteOutputReleases *releases = nullptr);
};

// Removes the files that an export replaced, on threads of their own.
// Freeing a file's blocks can wait on the disk (a file system that discards
// freed blocks does so at once, a few milliseconds a file): the threads that
// render and write pages hand the earlier file over and go on, and the waits
// of several files overlap. The threads wait on the disk, not on a
// processor, so there are as many of them whatever the cores. A file handed
// over while many are still waiting is removed by the caller at once.
class SiteOutputReleases
{
public:
    SiteOutputReleases();
    // Removes what is still waiting first.
    ~SiteOutputReleases();
    SiteOutputReleases(const SiteOutputReleases &) = delete;
    SiteOutputReleases &operator=(const SiteOutputReleases &) = delete;

    // Takes over an earlier file that was replaced, now under this
    // temporary name, to remove it.
    void release(const QByteArray &path);
    // Returns once every file handed over is removed, the spares too.
    void wait();

    // Spares: an earlier file that was replaced, kept under its temporary
    // name in its folder to take the next new file written there, in place
    // of a file made new and the earlier one removed (each an operation on
    // the folder, under its lock, and on the disk's blocks). takeSpare gives
    // one of the folder's, or nothing; keepSpare puts one back.
    QByteArray takeSpare(const QByteArray &folder);
    void keepSpare(const QByteArray &folder, const QByteArray &path);
    // No more spares: those kept and those offered are removed.
    void refuseSpares();

    // Folders made by the writes since the last wait() (or by the caller,
    // for the output folder): a file to be written in one is made at once,
    // without a look first at what stands at its place, which would wait for
    // the folder's lock behind every file being made in it. Something that
    // stands there all the same (made meanwhile) is replaced as always.
    void noteMadeFolder(const QString &folder);
    bool madeFolder(const QByteArray &folder) const;
    bool madeFolder(const QString &folder) const;

private:
    // Hands every spare over for removal.
    void releaseSpares();

    class Threads;
    std::unique_ptr<Threads> m_threads;
    class Spares;
    std::unique_ptr<Spares> m_spares;
    class MadeFolders;
    std::unique_ptr<MadeFolders> m_madeFolders;
};
