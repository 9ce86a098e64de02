// Files of a generated site on a disk that is full: what stood at a file's
// place stays whole, the write says it failed and why, and no temporary file
// is left behind.

#include "publisher/site/SiteOutputFile.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Gives a marker instead of an empty array when the file cannot be opened, so a missing page and
// an empty one do not look alike in a comparison. A link is followed: the bytes are those of the
// file at its end.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets up files as a plain writer would: it truncates what stands there, keeps its inode and
// writes through a link. Missing parent folders are made first. QVERIFY2 and QCOMPARE return from
// this helper alone, so after a failure here the calling test still goes on to its next line.
void siteoutputfileWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The destructor flushes and closes the file on return, so a caller can read the bytes right
    // after the call.
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Descriptors the process holds open.
int openDescriptors()
{
    // The entries are links. System is needed to list those whose target is no path, such as pipes
    // and sockets. The number means something only against another count taken the same way, so
    // descriptors open before a test cancel out.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// Returns -1 when the file system cannot be queried. The callers ask for at least a positive
// number of bytes, so a failed query fails their check instead of passing unseen.
qint64 freeBytes(const QString &path)
{
    // The struct keyword is required: a function of the same name hides the type.
    struct statvfs info;
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes that an ordinary user may still take. Both are
    // widened before the multiplication, so the product is a 64-bit one.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// Builds bytes that depend on size and fill alone, so a test can call it again with the same
// arguments to get the expected content. Payloads of one fill and two sizes share their beginning;
// another fill changes nearly every byte.
QByteArray payload(int size, char fill)
{
    QByteArray bytes(size, fill);
    // A letter at every 97th place breaks up the run of equal bytes, so a block put at the wrong
    // offset shows. For size 300 the places 0, 97, 194 and 291 get 'a', 't', 'm' and 'f'.
    for (int i = 0; i < size; i += 97)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

// Qt Test runs the slots in the order of their declaration and calls a function once for each row
// of its _data slot. There are no fields: each test makes its own folders or disk, so none depends
// on an earlier one.
class TstSiteOutputFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void replacesWhatStandsAtItsPlace();
    void replacesWhatStandsInAFolderTheWritesMade();
    void copyKeepsPermissions();
    void sameBytesLeaveTheFileAlone_data();
    void sameBytesLeaveTheFileAlone();
    void replacedFilesAreFreed_data();
    void replacedFilesAreFreed();
    void earlierFileTakesTheNextPageOfItsFolder_data();
    void earlierFileTakesTheNextPageOfItsFolder();
    void fullDiskKeepsThePageAnEarlierFileWouldTake();
};

// A few kilobytes and just over what a buffered writer holds back, written and
// copied over an earlier file or onto a new name.
void TstSiteOutputFile::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("earlierFile");
    for (const bool copy : {false, true}) {
        // 3072 bytes fit into a 16384-byte buffer, so a buffered writer would meet the full disk
        // only when it flushes; 16385 bytes are one too many and reach the disk during the write.
        // Both moments of failure must be reported.
        for (const int size : {3 * 1024, 16 * 1024 + 1}) {
            for (const bool earlier : {true, false}) {
                // The name is put together from the three values, for example "write, 3072 bytes,
                // over an earlier file", so a failing row can be read without looking up its data.
                // The loops make eight rows.
                const QByteArray name = QByteArray(copy ? "copy" : "write") + ", " + QByteArray::number(size)
                    + " bytes, " + (earlier ? "over an earlier file" : "new file");
                QTest::newRow(name.constData()) << copy << size << earlier;
            }
        }
    }
}

// The order of the set-up matters: the source lies outside the small disk, and the target's folder
// and earlier file are made before the disk is filled. What fails is then the write of the page
// itself, not the making of its folder or of the test's own files.
void TstSiteOutputFile::fullDiskKeepsTheEarlierFile()
{
    QFETCH(bool, copy);
    QFETCH(int, size);
    QFETCH(bool, earlierFile);
    // The largest row needs 32770 bytes for the earlier file and 16385 for the new one, well
    // within 256 KiB, so the second attempt has room once the filling is released.
    SmallFileSystem disk(256 * 1024);
    // Where such a disk cannot be mounted the test is skipped with the reason, not failed.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("source")) + QStringLiteral("/picture.png");
    const QByteArray bytes = payload(size, 'n');
    siteoutputfileWriteFile(source, bytes);
    const QString folder = disk.filePath(QStringLiteral("site/pictures"));
    const QString target = folder + QStringLiteral("/picture.png");
    // Twice the size and another fill: a truncated, half overwritten or replaced file would differ
    // from these bytes.
    const QByteArray earlier = payload(size * 2, 'o');
    if (earlierFile)
        siteoutputfileWriteFile(target, earlier);
    else
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(disk.fill());

    QString error;
    const bool done = copy ? SiteOutputFile::copy(source, target, &error) : SiteOutputFile::write(target, bytes, &error);
    QVERIFY(!done);
    // The message is compared whole, so it is the system's own text for a full disk with no path
    // or prefix around it.
    QCOMPARE(error, QStringLiteral("No space left on device"));
    if (earlierFile)
        QCOMPARE(readAll(target), earlier);
    // Hidden and System are asked for so that a leftover with a leading dot or a broken link is
    // listed too. Without an earlier file the folder must be empty: a page cut short may not
    // appear under the final name either.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             earlierFile ? QStringList{QStringLiteral("picture.png")} : QStringList());

    // With room again the same call succeeds.
    disk.release();
    QVERIFY2(copy ? SiteOutputFile::copy(source, target, &error) : SiteOutputFile::write(target, bytes, &error),
             qPrintable(error));
    QCOMPARE(readAll(target), bytes);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("picture.png")});
}

// A link at the place is replaced, never written through; a folder stays and
// the write fails; missing folders are made.
void TstSiteOutputFile::replacesWhatStandsAtItsPlace()
{
    // Four places are tried in one output folder: a link, a folder, a path whose parents are
    // missing, and a copy whose source is missing. The link points into a second folder, where a
    // write that followed it would be seen.
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("place"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    siteoutputfileWriteFile(outside + QStringLiteral("/kept.html"), "outside");
    QVERIFY(QFile::link(outside + QStringLiteral("/kept.html"), output + QStringLiteral("/linked.html")));
    QVERIFY(SiteOutputFile::write(output + QStringLiteral("/linked.html"), "page"));
    QVERIFY(!QFileInfo(output + QStringLiteral("/linked.html")).isSymLink());
    QCOMPARE(readAll(output + QStringLiteral("/linked.html")), QByteArray("page"));
    QCOMPARE(readAll(outside + QStringLiteral("/kept.html")), QByteArray("outside"));

    // The inner folder makes folder.html a folder with content; finding it again after the failed
    // write shows that nothing was cleared away to make room for the page.
    QVERIFY(QDir().mkpath(output + QStringLiteral("/folder.html/inner")));
    QString error;
    QVERIFY(!SiteOutputFile::write(output + QStringLiteral("/folder.html"), "page", &error));
    QCOMPARE(error, QStringLiteral("Is a directory"));
    QVERIFY(QFileInfo(output + QStringLiteral("/folder.html/inner")).isDir());

    QVERIFY(SiteOutputFile::write(output + QStringLiteral("/new/deep/page.html"), "deep"));
    QCOMPARE(readAll(output + QStringLiteral("/new/deep/page.html")), QByteArray("deep"));
    // The listing comes back sorted by name, so the expected names stand in that order. It also
    // shows that the failed write to folder.html left no temporary file beside it.
    QCOMPARE(QDir(output).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("folder.html"), QStringLiteral("linked.html"), QStringLiteral("new")}));

    QVERIFY(!SiteOutputFile::copy(outside + QStringLiteral("/missing.png"), output + QStringLiteral("/m.png"), &error));
    // A copy can fail on either of two files, so here the message must name the source as well as
    // the system's reason. The temporary folder's path varies, hence a search for both parts
    // instead of a whole comparison.
    QVERIFY2(error.contains(QStringLiteral("missing.png")) && error.contains(QStringLiteral("No such file or directory")),
             qPrintable(error));
}

// In a folder the writes made, a page is made without a look at its place
// first; whatever another writer put there meanwhile is still replaced, never
// written through. Once the writes are waited for, the folder is looked at
// again like any other.
void TstSiteOutputFile::replacesWhatStandsInAFolderTheWritesMade()
{
    // One SiteOutputReleases object is handed to all the writes, since it remembers which folders
    // they made. The test goes through three states: folder unknown, folder made by the first
    // write, and folder forgotten after wait().
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("made"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("madeoutside"));
    const QString folder = output + QStringLiteral("/made");
    // Made folders are looked up by their encoded path with a slash at the end. noteMadeFolder()
    // takes the same path as a QString, also with the slash; without it the two forms would not
    // name the same entry.
    const QByteArray folderKey = QFile::encodeName(folder) + '/';
    SiteOutputReleases releases;
    QVERIFY(!releases.madeFolder(folderKey));
    QVERIFY(SiteOutputFile::write(folder + QStringLiteral("/first.html"), "first", nullptr, &releases));
    QVERIFY(releases.madeFolder(folderKey));

    // Another program's link and file where the next pages go.
    siteoutputfileWriteFile(outside + QStringLiteral("/kept.html"), "outside");
    // These entries must appear after the first write, when the folder already counts as made. Had
    // they been there before, the write would have met a folder that it did not make, and the case
    // would not be tested.
    QVERIFY(QFile::link(outside + QStringLiteral("/kept.html"), folder + QStringLiteral("/linked.html")));
    QVERIFY(QFile::link(outside + QStringLiteral("/kept.html"), folder + QStringLiteral("/linked.png")));
    siteoutputfileWriteFile(folder + QStringLiteral("/other.html"), "other bytes");
    QVERIFY(SiteOutputFile::write(folder + QStringLiteral("/linked.html"), "page", nullptr, &releases));
    // "new" is shorter than what it replaces, so bytes written over the old ones without cutting
    // the file would read "newer bytes".
    QVERIFY(SiteOutputFile::write(folder + QStringLiteral("/other.html"), "new", nullptr, &releases));
    siteoutputfileWriteFile(outside + QStringLiteral("/picture.png"), "picture");
    QVERIFY(SiteOutputFile::copy(outside + QStringLiteral("/picture.png"), folder + QStringLiteral("/linked.png"),
                                 nullptr, &releases));
    // A page written twice in one run holds the second bytes.
    QVERIFY(SiteOutputFile::write(folder + QStringLiteral("/first.html"), "again", nullptr, &releases));
    QVERIFY(!QFileInfo(folder + QStringLiteral("/linked.html")).isSymLink());
    QVERIFY(!QFileInfo(folder + QStringLiteral("/linked.png")).isSymLink());
    QCOMPARE(readAll(folder + QStringLiteral("/linked.html")), QByteArray("page"));
    QCOMPARE(readAll(folder + QStringLiteral("/linked.png")), QByteArray("picture"));
    QCOMPARE(readAll(folder + QStringLiteral("/other.html")), QByteArray("new"));
    QCOMPARE(readAll(folder + QStringLiteral("/first.html")), QByteArray("again"));
    // Both links led to this file. It would hold "page" or "picture" had a write or a copy gone
    // through one of them.
    QCOMPARE(readAll(outside + QStringLiteral("/kept.html")), QByteArray("outside"));

    // The output folder, made by the caller.
    releases.noteMadeFolder(output + QStringLiteral("/"));
    QVERIFY(releases.madeFolder(QFile::encodeName(output) + '/'));
    QVERIFY(SiteOutputFile::write(output + QStringLiteral("/index.html"), "index", nullptr, &releases));
    QCOMPARE(readAll(output + QStringLiteral("/index.html")), QByteArray("index"));

    // wait() also ends the knowledge of made folders. From here a write has to look at its place
    // first, which is what lets the repeated "again" below find its bytes already there.
    releases.wait();
    QVERIFY(!releases.madeFolder(folderKey));
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/first.html")).constData(), &before), 0);
    QVERIFY(SiteOutputFile::write(folder + QStringLiteral("/first.html"), "again", nullptr, &releases));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/first.html")).constData(), &after), 0);
    // A new file put in place of the old one would as a rule have another inode, and a rewrite of
    // the same file would move its time stamp; the two comparisons together cover both.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("first.html"), QStringLiteral("linked.html"), QStringLiteral("linked.png"),
                          QStringLiteral("other.html")}));
}

// The mode is 0744, which a file made with the usual defaults does not get, so it can only come
// from the source. The target's folder "out" does not exist yet and has to be made by the copy.
void TstSiteOutputFile::copyKeepsPermissions()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("modes"));
    siteoutputfileWriteFile(folder + QStringLiteral("/script.sh"), "#!/bin/sh\n");
    // QFile::permissions() reports the rights of the current user next to those of the owner. The
    // test owns the file, so the User flags repeat the Owner flags; without them the comparison at
    // the end would fail.
    const QFileDevice::Permissions modes = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/script.sh"), modes));
    QVERIFY(SiteOutputFile::copy(folder + QStringLiteral("/script.sh"), folder + QStringLiteral("/out/script.sh")));
    QCOMPARE(QFile::permissions(folder + QStringLiteral("/out/script.sh")), modes);
}

// A file that already holds the bytes (and, for a copy, the permissions) is
// not written again: same file, same time stamp. Anything else at its place
// is replaced, a link holding the same bytes too.
void TstSiteOutputFile::sameBytesLeaveTheFileAlone_data()
{
    // earlier and earlierMode describe what stands at the target before the call, link puts it
    // behind a symbolic link, and leftAlone is the expected outcome. The bytes written are the
    // same 40 KiB in every row.
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<int>("earlierMode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("leftAlone");
    const QByteArray bytes = payload(40 * 1024, 'n');
    QByteArray sameSize = bytes;
    // The size stays the same and the last byte but one changes, so neither a comparison of sizes
    // nor one of the first blocks is enough to tell the files apart.
    sameSize[sameSize.size() - 2] = '#';
    for (const bool copy : {false, true}) {
        const QByteArray kind = copy ? "copy, " : "write, ";
        QTest::newRow((kind + "same bytes").constData()) << copy << bytes << 0644 << false << true;
        QTest::newRow((kind + "other bytes of the same size").constData())
            << copy << sameSize << 0644 << false << false;
        QTest::newRow((kind + "fewer bytes").constData())
            << copy << bytes.left(bytes.size() - 1) << 0644 << false << false;
        QTest::newRow((kind + "more bytes").constData()) << copy << bytes + 'x' << 0644 << false << false;
        QTest::newRow((kind + "a link to the same bytes").constData()) << copy << bytes << 0644 << true << false;
        QTest::newRow((kind + "empty").constData()) << copy << QByteArray() << 0644 << false << false;
    }
    // This row exists for copies only: a plain write has no source whose permissions the target
    // would have to match.
    QTest::newRow("copy, same bytes, other permissions") << true << bytes << 0600 << false << false;
}

void TstSiteOutputFile::sameBytesLeaveTheFileAlone()
{
    QFETCH(bool, copy);
    QFETCH(QByteArray, earlier);
    QFETCH(int, earlierMode);
    QFETCH(bool, link);
    QFETCH(bool, leftAlone);
    const QByteArray bytes = payload(40 * 1024, 'n');
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("same"));
    const QString source = folder + QStringLiteral("/source.png");
    siteoutputfileWriteFile(source, bytes);
    // The source's mode is set outright so that it does not depend on the umask; a copy is later
    // expected to carry exactly this mode.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0644) == 0);
    const QString target = folder + QStringLiteral("/site/page.html");
    const QString linked = folder + QStringLiteral("/elsewhere.html");
    // In the link row the earlier bytes go to a file outside the site folder and the target is a
    // link to it. The site folder is then not made by this call, hence the mkpath() that follows.
    siteoutputfileWriteFile(link ? linked : target, earlier);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/site")));
    if (link)
        QVERIFY(QFile::link(linked, target));
    QVERIFY(::chmod(QFile::encodeName(link ? linked : target).constData(), mode_t(earlierMode)) == 0);
    // Access and modification time are both set to one fixed second long past, which a file
    // written during the test cannot have. This comes after the set-up writes, as they would move
    // the stamp again.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Without AT_SYMLINK_NOFOLLOW the stamp would land on the file behind the link, while lstat()
    // reads the link itself.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), old, AT_SYMLINK_NOFOLLOW) == 0);
    struct stat before;
    QVERIFY(::lstat(QFile::encodeName(target).constData(), &before) == 0);

    QString error;
    QVERIFY2(copy ? SiteOutputFile::copy(source, target, &error) : SiteOutputFile::write(target, bytes, &error),
             qPrintable(error));
    struct stat after;
    QVERIFY(::lstat(QFile::encodeName(target).constData(), &after) == 0);
    QVERIFY(S_ISREG(after.st_mode));
    QCOMPARE(readAll(target), bytes);
    // Both halves are needed: a rewrite in place keeps the inode but moves the stamp, and the
    // number of a removed file may be given to its successor.
    QCOMPARE(after.st_ino == before.st_ino && after.st_mtim.tv_sec == 1000000000, leftAlone);
    if (copy)
        QCOMPARE(int(after.st_mode & 0777), 0644);
    if (link)
        QCOMPARE(readAll(linked), earlier);
    QCOMPARE(QDir(folder + QStringLiteral("/site"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("page.html")});
}

// The files that writes replace are removed, by the releases or by the write
// itself: on a disk with room for two versions of a page, the page is
// replaced again and again, and once the releases are waited for, no
// earlier file is left under another name, no descriptor open, and the disk
// has all its room but the pages'.
void TstSiteOutputFile::replacedFilesAreFreed_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("releases");
    for (const bool copy : {false, true}) {
        for (const bool releases : {true, false}) {
            const QByteArray name =
                QByteArray(copy ? "copy" : "write") + (releases ? ", freed by the releases" : ", freed by the call");
            QTest::newRow(name.constData()) << copy << releases;
        }
    }
}

// A disk of 262144 bytes holds two versions of a 102400-byte page but not three. If the replaced
// files stayed, round 2 would need room for rounds 0, 1 and 2, about 307 KB, and its write would
// fail.
void TstSiteOutputFile::replacedFilesAreFreed()
{
    QFETCH(bool, copy);
    QFETCH(bool, releases);
    constexpr int PAGE_SIZE = 100 * 1024;
    SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString sources = TestEnvironment::makeTempDir(QStringLiteral("sources"));
    const QString folder = disk.filePath(QStringLiteral("site/pages"));
    // Taken before the site's folders exist, so their blocks count as used later on and have to
    // fit into the allowance of the check in the loop.
    const qint64 emptyDisk = freeBytes(disk.path());
    QVERIFY(emptyDisk > 2 * PAGE_SIZE);
    const int descriptorsBefore = openDescriptors();
    {
        // The object lives in a block of its own, so the last count of descriptors comes after its
        // destructor.
        SiteOutputReleases freeing;
        for (int round = 0; round < 6; ++round) {
            // Size and fill change with the round (round 3 writes 102397 bytes of 'd'), so no
            // write finds its bytes already in place and leaves the file alone.
            const QByteArray bytes = payload(PAGE_SIZE - round, char('a' + round));
            const QString source = sources + QStringLiteral("/page-%1.html").arg(round);
            siteoutputfileWriteFile(source, bytes);
            // A second page in the folder of the first, replaced in the same round.
            for (const QString &name : {QStringLiteral("page.html"), QStringLiteral("small.html")}) {
                const QString target = folder + QLatin1Char('/') + name;
                const QByteArray written = name == QStringLiteral("page.html") ? bytes : bytes.left(1000);
                // The source is cut to the small page's bytes only after page.html has been copied
                // from it, so the order of the two names matters.
                if (name != QStringLiteral("page.html"))
                    siteoutputfileWriteFile(source, written);
                QString error;
                // With nullptr the call has to free the earlier file by itself, and the wait()
                // further down has nothing to wait for.
                SiteOutputReleases *releasing = releases ? &freeing : nullptr;
                QVERIFY2(copy ? SiteOutputFile::copy(source, target, &error, releasing)
                              : SiteOutputFile::write(target, written, &error, releasing),
                         qPrintable(QStringLiteral("round %1, %2: %3").arg(round).arg(name, error)));
                QCOMPARE(readAll(target), written);
            }
            freeing.wait();
            QCOMPARE(openDescriptors(), descriptorsBefore);
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     QStringList({QStringLiteral("page.html"), QStringLiteral("small.html")}));
            // One page of 102400 bytes may be in use, and 16 KiB more for the small page and the
            // folders. An earlier page left behind would take some 100 KiB and exceed that.
            QVERIFY2(freeBytes(disk.path()) >= emptyDisk - PAGE_SIZE - 16 * 1024,
                     qPrintable(QStringLiteral("round %1: %2 of %3 bytes free")
                                    .arg(round)
                                    .arg(freeBytes(disk.path()))
                                    .arg(emptyDisk)));
        }
    }
    QCOMPARE(openDescriptors(), descriptorsBefore);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("page.html"), QStringLiteral("small.html")}));
}

namespace {

// Looks at the path itself, not at what a link leads to. If the call fails, the structure stays
// zeroed.
struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

} // namespace

// With the releases, the earlier file of a replaced page takes the next page
// written into its folder (no file made new, none removed), unless something
// else still refers to it: a reader that has it open or mapped keeps reading
// its bytes, a second name keeps them. The next page gets exactly its bytes
// and the mode of a file made new, and once the releases are waited for only
// the pages are left.
void TstSiteOutputFile::earlierFileTakesTheNextPageOfItsFolder_data()
{
    QTest::addColumn<QString>("hold");
    QTest::addColumn<int>("earlierSize");
    QTest::addColumn<int>("nextSize");
    QTest::addColumn<bool>("taken");
    // A spare longer than the next page has to be cut, and a shorter one has to grow. In the last
    // three rows something still refers to the earlier file, so reusing it would change bytes that
    // a reader or a second name relies on.
    QTest::newRow("shorter page") << QStringLiteral("nothing") << 20000 << 3000 << true;
    QTest::newRow("longer page") << QStringLiteral("nothing") << 3000 << 40000 << true;
    QTest::newRow("earlier file of another mode") << QStringLiteral("mode") << 5000 << 5000 << true;
    QTest::newRow("held open by a reader") << QStringLiteral("open") << 5000 << 3000 << false;
    QTest::newRow("mapped by a reader") << QStringLiteral("map") << 5000 << 3000 << false;
    QTest::newRow("linked under another name") << QStringLiteral("link") << 5000 << 3000 << false;
}

// The first write replaces first.html and leaves its earlier file as a spare; the second write,
// into the same folder, may take that spare. Whether it did is told from the inode number noted
// before both.
void TstSiteOutputFile::earlierFileTakesTheNextPageOfItsFolder()
{
    QFETCH(QString, hold);
    QFETCH(int, earlierSize);
    QFETCH(int, nextSize);
    QFETCH(bool, taken);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("spares"));
    const QString folder = root + QStringLiteral("/site/pages");
    const QString first = folder + QStringLiteral("/first.html");
    const QString second = folder + QStringLiteral("/second.html");
    const QByteArray earlier = payload(earlierSize, 'e');
    siteoutputfileWriteFile(first, earlier);
    siteoutputfileWriteFile(second, payload(100, 'o'));
    const ino_t earlierFile = statOf(first).st_ino;

    QFile reader(first);
    void *mapping = MAP_FAILED;
    const QString otherName = root + QStringLiteral("/kept.html");
    if (hold == QStringLiteral("mode")) {
        QVERIFY(::chmod(QFile::encodeName(first).constData(), 0600) == 0);
    } else if (hold == QStringLiteral("open")) {
        QVERIFY(reader.open(QIODevice::ReadOnly));
    } else if (hold == QStringLiteral("map")) {
        QVERIFY(reader.open(QIODevice::ReadOnly));
        mapping = ::mmap(nullptr, size_t(earlierSize), PROT_READ, MAP_SHARED, reader.handle(), 0);
        QVERIFY(mapping != MAP_FAILED);
        // The mapping outlives the descriptor, so from here on it alone holds the file.
        reader.close();
    } else if (hold == QStringLiteral("link")) {
        QVERIFY(::link(QFile::encodeName(first).constData(), QFile::encodeName(otherName).constData()) == 0);
    }

    const QByteArray next = payload(nextSize, 'n');
    {
        SiteOutputReleases releases;
        QString error;
        QVERIFY2(SiteOutputFile::write(first, payload(1000, 'f'), &error, &releases), qPrintable(error));
        QVERIFY2(SiteOutputFile::write(second, next, &error, &releases), qPrintable(error));
        // In the held rows the earlier file still exists, so its inode number cannot be given to a
        // new file and equality would mean that it was really reused.
        QCOMPARE(statOf(second).st_ino == earlierFile, taken);
        // Should another process open a spare while it is checked, the
        // kernel signals the export (SIGIO), which must not end it.
        if (taken)
            QCOMPARE(::raise(SIGIO), 0);
        // In the row with the shorter page, a spare of 20000 bytes that was not cut to 3000 would
        // show its old tail here.
        QCOMPARE(readAll(second), next);
        QCOMPARE(readAll(first), payload(1000, 'f'));
        // first.html was made new.
        QCOMPARE(statOf(second).st_mode, statOf(first).st_mode);
        releases.wait();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("first.html"), QStringLiteral("second.html")}));
    }

    if (hold == QStringLiteral("open")) {
        // Nothing was read before the writes, so these bytes come from the file as it is now.
        QCOMPARE(reader.readAll(), earlier);
    } else if (hold == QStringLiteral("map")) {
        // The bytes are copied out before the mapping goes, and compared only afterwards, since a
        // failing QCOMPARE returns at once and would leave the mapping in place.
        const QByteArray mapped(static_cast<const char *>(mapping), earlierSize);
        ::munmap(mapping, size_t(earlierSize));
        QCOMPARE(mapped, earlier);
    } else if (hold == QStringLiteral("link")) {
        QCOMPARE(readAll(otherName), earlier);
    }
}

// An earlier file too short for the next page of its folder, on a full disk:
// that page keeps its earlier bytes, the failure says why, and no file is
// left beside the pages.
void TstSiteOutputFile::fullDiskKeepsThePageAnEarlierFileWouldTake()
{
    SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString folder = disk.filePath(QStringLiteral("site/pages"));
    const QString first = folder + QStringLiteral("/first.html");
    const QString second = folder + QStringLiteral("/second.html");
    siteoutputfileWriteFile(first, payload(1000, 'e'));
    const QByteArray earlier = payload(2000, 'o');
    siteoutputfileWriteFile(second, earlier);
    SiteOutputReleases releases;
    QString error;
    // Done while there is still room: it turns the first 1000-byte file into the spare that the
    // next write could take.
    QVERIFY2(SiteOutputFile::write(first, payload(1000, 'f'), &error, &releases), qPrintable(error));
    QVERIFY(disk.fill());

    // 64 KiB do not fit into the 1000-byte spare, so it would have to grow on a disk without room.
    // The failure must leave second.html as it was, whichever file the bytes were meant for.
    QVERIFY(!SiteOutputFile::write(second, payload(64 * 1024, 'n'), &error, &releases));
    QCOMPARE(error, QStringLiteral("No space left on device"));
    QCOMPARE(readAll(second), earlier);
    QCOMPARE(readAll(first), payload(1000, 'f'));
    releases.wait();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("first.html"), QStringLiteral("second.html")}));
}

// The class with Q_OBJECT is defined in a source file, so its generated moc code is included
// below, after the definition.
QUILLORY_TEST_MAIN_CORE(TstSiteOutputFile)
#include "tst_siteoutputfile.moc"
