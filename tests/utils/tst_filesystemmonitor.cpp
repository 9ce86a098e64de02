/*
 * Checks the signals a file system monitor sends when files and folders below a watched path are
 * renamed, added, deleted or rewritten, and which paths it watches afterwards. A test makes its
 * own temporary folder, registers a path with addWatchPath, changes the disk and, where signals
 * matter, waits in the event loop for spies to record them. The monitor is reached through static
 * calls and shared by the tests, so the helpers pick out what lies below a given folder.
 */
#include "support/TestEnvironment.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Makes missing parent folders first. An existing file is emptied and rewritten in place, and the
// QFile closes on return, so the content is written out before the test goes on. The function has
// to return void, because QVERIFY leaves it with a plain return on failure.
void writeFile(const QString &path, const QByteArray &content = "text")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Arguments of every emission whose first path lies below root.
QList<QStringList> under(const QSignalSpy &spy, const QString &root)
{
    QList<QStringList> result;
    for (const QList<QVariant> &args : spy) {
        // The added slash keeps out siblings whose names merely begin like root, and root itself.
        if (args.value(0).toString().startsWith(root + QLatin1Char('/'))) {
            QStringList paths;
            // A rename carries the old path and then the new one, so its entry has two strings.
            for (const QVariant &arg : args)
                paths.append(arg.toString());
            result.append(paths);
        }
    }
    return result;
}

// Also true for the folder itself. The added slash keeps "/outline" from counting as part of
// "/out".
bool anyWatchedUnder(const QString &folder)
{
    for (const QString &path : FileSystemMonitor::watchedPaths()) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}
} // namespace

class TstFileSystemMonitor : public QObject
{
    Q_OBJECT

private slots:
    void renameGivesOneRenamed();
    void twoCopiesGiveTwoAdded();
    void exclusionByPathComponents();
    void linkedFolderIsNotFollowed();
    void recreatedFolderIsWatchedAgain();
    void folderMadeAnewBetweenTwoLooksIsWatchedAgain_data();
    void folderMadeAnewBetweenTwoLooksIsWatchedAgain();
    void modifiedFileAndSafeSaves();
    void deletionAndAddingInOneNotification();
    void fileWatchedAloneMovedAway_data();
    void fileWatchedAloneMovedAway();
    void goneFileIsWatchedAgainWhenBack_data();
    void goneFileIsWatchedAgainWhenBack();
};

// One file gone and one come in the same folder must be told as a single fileRenamed, not as a
// deletion and an addition.
void TstFileSystemMonitor::renameGivesOneRenamed()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("rename"));
    writeFile(root + "/a.md");
    FileSystemMonitor::addWatchPath(root, true, QString());
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    // Spies record only what is sent after they are made, so they must exist before the rename.
    QSignalSpy renamed(monitor, &FileSystemMonitor::fileRenamed);
    QSignalSpy added(monitor, &FileSystemMonitor::fileAdded);
    QSignalSpy deleted(monitor, &FileSystemMonitor::fileDeleted);
    QVERIFY(QFile::rename(root + "/a.md", root + "/b.md"));
    QTRY_COMPARE(under(renamed, root).size(), 1);
    // The wait above ends at the first match, so this gives a second or a stray signal time to
    // arrive before the final checks.
    QTest::qWait(100);
    QCOMPARE(under(renamed, root), QList<QStringList>({{root + "/a.md", root + "/b.md"}}));
    QVERIFY(under(added, root).isEmpty());
    QVERIFY(under(deleted, root).isEmpty());
}

void TstFileSystemMonitor::twoCopiesGiveTwoAdded()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("copies"));
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("source"));
    writeFile(source + "/one.md");
    writeFile(source + "/two.png");
    FileSystemMonitor::addWatchPath(root, true, QString());
    QSignalSpy added(FileSystemMonitor::get(), &FileSystemMonitor::fileAdded);
    QVERIFY(QFile::copy(source + "/one.md", root + "/one.md"));
    QVERIFY(QFile::copy(source + "/two.png", root + "/two.png"));
    QTRY_COMPARE(under(added, root).size(), 2);
    QTest::qWait(100);
    QStringList paths;
    for (const QStringList &args : under(added, root))
        paths.append(args.first());
    // The order in which the two signals arrive is not part of the check.
    paths.sort();
    QCOMPARE(paths, QStringList({root + "/one.md", root + "/two.png"}));
}

void TstFileSystemMonitor::exclusionByPathComponents()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("exclusion"));
    writeFile(root + "/out/index.html");
    writeFile(root + "/out/deep/page.html");
    // "outline" begins with "out" but is another folder: a plain prefix test on the paths would
    // leave it out as well.
    writeFile(root + "/outline/notes.md");
    writeFile(root + "/doc.md");
    FileSystemMonitor::addWatchPath(root, true, root + "/out");
    const QStringList watched = FileSystemMonitor::watchedPaths();
    QVERIFY(watched.contains(root));
    QVERIFY(watched.contains(root + "/doc.md"));
    QVERIFY(watched.contains(root + "/outline"));
    QVERIFY(watched.contains(root + "/outline/notes.md"));
    QVERIFY(!anyWatchedUnder(root + "/out"));

    // Even a trailing slash on the excluded folder excludes by components.
    const QString second = TestEnvironment::makeTempDir(QStringLiteral("exclusion2"));
    writeFile(second + "/out/x.html");
    writeFile(second + "/outline/y.md");
    FileSystemMonitor::addWatchPath(second, true, second + "/out/");
    QVERIFY(!anyWatchedUnder(second + "/out"));
    QVERIFY(FileSystemMonitor::watchedPaths().contains(second + "/outline/y.md"));
}

// The link sits inside root and leads to a folder outside it. Neither the path through the link
// nor the target's own path may be watched, so that a recursive watch stays within root.
void TstFileSystemMonitor::linkedFolderIsNotFollowed()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("links"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    writeFile(outside + "/secret.md");
    writeFile(root + "/doc.md");
    QVERIFY(QFile::link(outside, root + "/linked"));
    FileSystemMonitor::addWatchPath(root, true, QString());
    QVERIFY(FileSystemMonitor::watchedPaths().contains(root + "/doc.md"));
    QVERIFY(!anyWatchedUnder(root + "/linked"));
    QVERIFY(!anyWatchedUnder(outside));
}

void TstFileSystemMonitor::recreatedFolderIsWatchedAgain()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("recreate"));
    writeFile(root + "/sub/old.md");
    FileSystemMonitor::addWatchPath(root, true, QString());
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    QSignalSpy deleted(monitor, &FileSystemMonitor::fileDeleted);
    QSignalSpy added(monitor, &FileSystemMonitor::fileAdded);
    QVERIFY(QDir(root + "/sub").removeRecursively());
    // Waiting here lets the removal be handled before the folder returns, which makes the two
    // changes separate notices.
    QTRY_VERIFY(!under(deleted, root).isEmpty());
    QVERIFY(QDir().mkpath(root + "/sub"));
    QTRY_VERIFY(under(added, root).contains(QStringList{root + "/sub"}));
    // The file below must not be written before the new folder is watched, or its arrival could
    // pass unseen.
    QTRY_VERIFY(FileSystemMonitor::watchedPaths().contains(root + "/sub"));
    added.clear();
    writeFile(root + "/sub/new.md");
    QTRY_VERIFY(under(added, root).contains(QStringList{root + "/sub/new.md"}));
}

void TstFileSystemMonitor::folderMadeAnewBetweenTwoLooksIsWatchedAgain_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::newRow("the whole tree watched") << true;
    QTest::newRow("each folder watched alone, as the projects tree watches") << false;
}

// git removes a folder its checkout empties and makes it again for the files
// that come into it, faster than the monitor looks: the folder's listing
// reads as it was, while the watch went with the folder removed.
void TstFileSystemMonitor::folderMadeAnewBetweenTwoLooksIsWatchedAgain()
{
    QFETCH(bool, recursive);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("anew"));
    writeFile(root + "/sub/old.md");
    FileSystemMonitor::addWatchPath(root, recursive, QString());
    // Without recursion the watch on root does not cover what lies inside sub, so sub is
    // registered by itself.
    if (!recursive)
        FileSystemMonitor::addWatchPath(root + "/sub", false, QString());
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    QSignalSpy deleted(monitor, &FileSystemMonitor::fileDeleted);
    QSignalSpy added(monitor, &FileSystemMonitor::fileAdded);
    QSignalSpy renamed(monitor, &FileSystemMonitor::fileRenamed);
    // No notice is handled in between.
    QVERIFY(QDir(root + "/sub").removeRecursively());
    QVERIFY(QDir().mkpath(root + "/sub"));
    writeFile(root + "/sub/other.md");
    // old.md is gone and other.md has come. One of each can be read as a rename or told as a
    // deletion, so either signal shows that the change was noticed.
    QTRY_VERIFY(!under(deleted, root).isEmpty() || !under(renamed, root).isEmpty());

    added.clear();
    // Signals up to here may stem from the removed folder. A file written only now shows whether
    // the new one is watched.
    writeFile(root + "/sub/later.md");
    QTRY_VERIFY(under(added, root).contains(QStringList{root + "/sub/later.md"}));
    QVERIFY(FileSystemMonitor::watchedPaths().contains(root + "/sub"));
}

// QSaveFile puts a new file in the old one's place, so the file watched at first is gone after one
// save. Repeated rounds check that the monitor goes on reporting the path.
void TstFileSystemMonitor::modifiedFileAndSafeSaves()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("modified"));
    writeFile(root + "/doc.md", "first");
    FileSystemMonitor::addWatchPath(root, true, QString());
    QSignalSpy modified(FileSystemMonitor::get(), &FileSystemMonitor::fileModified);
    // Each save writes a new file and renames it over the old one.
    for (int round = 1; round <= 3; ++round) {
        QSaveFile save(root + "/doc.md");
        QVERIFY(save.open(QIODevice::WriteOnly));
        save.write("round " + QByteArray::number(round));
        QVERIFY(save.commit());
        // Each round waits for its own signal before the next save, so two saves cannot merge into
        // one notice. The total goes 1, 2, 3.
        QTRY_COMPARE(under(modified, root).size(), round);
    }
    QCOMPARE(under(modified, root).last(), QStringList{root + "/doc.md"});
}

void TstFileSystemMonitor::deletionAndAddingInOneNotification()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("mixed"));
    writeFile(root + "/gone.md");
    FileSystemMonitor::addWatchPath(root, false, QString());
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    QSignalSpy added(monitor, &FileSystemMonitor::fileAdded);
    QSignalSpy deleted(monitor, &FileSystemMonitor::fileDeleted);
    QSignalSpy renamed(monitor, &FileSystemMonitor::fileRenamed);
    // Three changes reported in one notification (handled before the
    // watcher's own notifications arrive, which then find nothing new).
    QVERIFY(QFile::remove(root + "/gone.md"));
    writeFile(root + "/x.md");
    writeFile(root + "/y.md");
    // The direct call handles the folder at once, without a return to the event loop, so all three
    // changes are met in one look.
    monitor->onDirChanged(root);
    QTest::qWait(200);
    // One file gone and two come leave no single pair, so no rename may be reported: one deletion
    // and two additions are expected.
    QCOMPARE(under(renamed, root).size(), 0);
    QCOMPARE(under(deleted, root), QList<QStringList>({{root + "/gone.md"}}));
    QStringList paths;
    for (const QStringList &args : under(added, root))
        paths.append(args.first());
    paths.sort();
    QCOMPARE(paths, QStringList({root + "/x.md", root + "/y.md"}));
}

void TstFileSystemMonitor::fileWatchedAloneMovedAway_data()
{
    QTest::addColumn<bool>("moved");
    QTest::addRow("moved to an unwatched folder") << true;
    QTest::addRow("deleted") << false;
}

// The folder the file moves to is not watched, so its new path is not reported. Both rows
// therefore expect the same single fileDeleted with the old path.
void TstFileSystemMonitor::fileWatchedAloneMovedAway()
{
    QFETCH(bool, moved);
    // An open document in a folder no one lists: only the file is watched.
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("alone"));
    writeFile(root + "/sub/doc.md");
    FileSystemMonitor::addWatchPath(root + "/sub/doc.md", false, QString());
    QSignalSpy deleted(FileSystemMonitor::get(), &FileSystemMonitor::fileDeleted);
    if (moved)
        QVERIFY(QFile::rename(root + "/sub/doc.md", root + "/doc.md"));
    else
        QVERIFY(QFile::remove(root + "/sub/doc.md"));
    QTRY_COMPARE(under(deleted, root), QList<QStringList>({{root + "/sub/doc.md"}}));
}

// The folderListed rows add a watch on the file's folder beside the one on the file;
// folderMadeAgain removes the whole folder instead of the file alone.
void TstFileSystemMonitor::goneFileIsWatchedAgainWhenBack_data()
{
    QTest::addColumn<bool>("folderListed");
    QTest::addColumn<bool>("folderMadeAgain");
    QTest::addRow("watched alone") << false << false;
    QTest::addRow("watched alone, its folder made again") << false << true;
    QTest::addRow("in a listed folder") << true << false;
}

void TstFileSystemMonitor::goneFileIsWatchedAgainWhenBack()
{
    QFETCH(bool, folderListed);
    QFETCH(bool, folderMadeAgain);
    // A file gone long enough for its notice to be handled, then back (a
    // checkout that deletes and later writes it again): it is reported, and
    // watched again, with no one asking for it anew.
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("back"));
    const QString path = root + "/sub/doc.md";
    writeFile(path, "first");
    if (folderListed)
        FileSystemMonitor::addWatchPath(root + "/sub", false, QString());
    FileSystemMonitor::addWatchPath(path, false, QString());
    QSignalSpy modified(FileSystemMonitor::get(), &FileSystemMonitor::fileModified);
    QSignalSpy deleted(FileSystemMonitor::get(), &FileSystemMonitor::fileDeleted);
    if (folderMadeAgain)
        QVERIFY(QDir(root + "/sub").removeRecursively());
    else
        QVERIFY(QFile::remove(path));
    QTRY_VERIFY(!under(deleted, root).isEmpty());
    // The path has to leave the list before the file is written again, so that its return is not
    // just a change to a file still watched.
    QTRY_VERIFY(!FileSystemMonitor::watchedPaths().contains(path));
    // writeFile also makes the folder again in the row that removed it. The return is expected as
    // one fileModified for the known path.
    writeFile(path, "back again");
    QTRY_COMPARE(under(modified, root).size(), 1);
    QCOMPARE(under(modified, root).first(), QStringList{path});
    // The wait comes before the next write, as a change made before the watch is back could be
    // lost.
    QTRY_VERIFY(FileSystemMonitor::watchedPaths().contains(path));
    // Watched as before: a change in place is reported.
    writeFile(path, "changed in place");
    QTRY_COMPARE(under(modified, root).size(), 2);
    // These calls mirror the addWatchPath calls above. The monitor restored the file's watch by
    // itself, so this also checks that removal ends a restored watch.
    FileSystemMonitor::removeWatchPath(path, false);
    if (folderListed)
        FileSystemMonitor::removeWatchPath(root + "/sub", false);
    QVERIFY(!FileSystemMonitor::watchedPaths().contains(path));
}

QUILLORY_TEST_MAIN_CORE(TstFileSystemMonitor)
#include "tst_filesystemmonitor.moc"
