/*
 * Checks backup, restore and deletion of snapshot folders against real files under a temporary
 * backup root. Before each test and data row, init points the shared preferences at a fresh root
 * and empties the three source folders, so the tests need no order among themselves. A test lays
 * out files or snapshot folders, calls BackupUtils or BackupService, then compares listings,
 * contents and signal counts. Those counts matter because one backup announces itself twice: after
 * the copies, and later when user_config is written. Where a test needs a database or its own
 * preferences, it declares them before the service that holds their pointers, so they outlive it.
 */
#include "core/backup/BackupService.h"
#include "core/backup/BackupUtils.h"
#include "core/backup/UserConfig.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

// Counts from a fixed base, so names repeat from run to run: 0 gives 20200606_17_30_04_123 and 1
// gives 20200606_17_31_04_123. Negative values give older names. Every part has a fixed width, so
// string order is also time order, which the sorting below relies on.
QString snapshotName(int minutesAfterBase)
{
    const QDateTime base(QDate(2020, 6, 6), QTime(17, 30, 4, 123));
    return base.addSecs(60 * minutesAfterBase).toString(QStringLiteral("yyyyMMdd_hh_mm_ss_zzz"));
}

// Creates missing parent folders first and replaces the content of an existing file. The result of
// mkpath is not looked at, because a folder that could not be made shows up as a failed open.
bool writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("{}"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Lists one level only, without sub-folders, so nested files need a call of their own. The sort is
// case-sensitive and expected lists must be written in that order. A missing folder also gives an
// empty list, so an empty result does not prove that the folder exists.
QStringList fileNames(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The random part gives every call its own database name, so rows written by one test do not turn
// up in another. The caller owns the result and lends the service a bare pointer.
std::unique_ptr<AppConfigDatabase> makeDatabase()
{
    return std::make_unique<AppConfigDatabase>(QStringLiteral("appconfig-")
                                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Leaves the folder present but empty, whether or not it existed before.
void emptyDir(const QString &dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
}

} // namespace

// Qt Test runs each private slot as a test, except init and the slots ending in _data, which fill
// the rows for the test of the same name. A renamed test therefore needs its _data slot renamed
// too.
class TstBackup : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void currentSnapshotTrimsHistory_data();
    void currentSnapshotTrimsHistory();
    void trimmingLeavesLinkedFoldersAlone();
    void historyNamesAndTimes();
    void hasBackupData();
    void lastBackupTime();

    void backupKeepsRelativePaths();
    void requestsWithinTheDelayEachGetARun();
    void restoreKeepsExistingFiles();
    void restoreRefusesNonSnapshotFolder_data();
    void restoreRefusesNonSnapshotFolder();
    void deleteRemovesOnlySnapshotsOfTheRoot_data();
    void deleteRemovesOnlySnapshotsOfTheRoot();

    void backupWritesUserConfig();
    void restoreWritesRowsAndReopensFirst50();
    void restoreWithDamagedUserConfig();

private:
    // Replaced by init before every test and data row, so no snapshot folder carries over from one
    // to the next.
    QString m_root;
};

// Qt Test calls this before each test function and again before each data row.
void TstBackup::init()
{
    m_root = TestEnvironment::makeTempDir(QStringLiteral("backup-root"));
    PreferencesData::get()->setGeneralBackupDir(m_root, false);
    // These three folders are shared by all tests in the process. Files left in them would be
    // copied by the next backup and would break the exact listings.
    emptyDir(PathUtils::customAppearanceDir());
    emptyDir(PathUtils::previewStyleDir());
    emptyDir(PathUtils::mindMapThemeDir());
}

void TstBackup::currentSnapshotTrimsHistory_data()
{
    QTest::addColumn<int>("olderCount");
    QTest::addColumn<int>("expectedHistory");
    // The limit is 100 older snapshots: 105 lose their oldest five, exactly 100 lose none, and 3
    // stay well below the limit.
    QTest::newRow("105 older") << 105 << 100;
    QTest::newRow("exactly 100 older") << 100 << 100;
    QTest::newRow("a few older") << 3 << 3;
}

// The rows share one process, yet each expects a trim, so the once-only trimming has to start
// afresh when init changes the root.
void TstBackup::currentSnapshotTrimsHistory()
{
    QFETCH(int, olderCount);
    QFETCH(int, expectedHistory);

    QDir root(m_root);
    QStringList older;
    // 37 shares no factor with 105, 100 or 3, so each number below olderCount comes up exactly
    // once. With 105 the order starts 0, 37, 74, 6. A row whose count is a multiple of 37 would
    // produce duplicate names.
    for (int i = 0; i < olderCount; ++i) {
        // Created out of order: the name decides, not the creation order.
        const QString name = snapshotName((i * 37) % olderCount);
        QVERIFY(root.mkpath(name + QStringLiteral("/appearance")));
        older.append(name);
    }
    // Two decoys: a folder without a snapshot name, and a plain file whose name is older than
    // every snapshot. Trimming must require both the name and a real folder, or one of them would
    // go.
    QVERIFY(root.mkdir(QStringLiteral("notes")));
    QVERIFY(writeFile(root.absoluteFilePath(snapshotName(-1)), "a plain file"));

    const QDir current = BackupUtils::backupCurrent();
    QVERIFY(current.exists());
    QCOMPARE(current.dirName(), BackupUtils::currentBackupName());
    // The outer absolutePath steps up one level, so this checks that the current snapshot lies
    // directly in the root.
    QCOMPARE(QFileInfo(current.absolutePath()).absolutePath(), QFileInfo(m_root).absoluteFilePath());

    // Newest first, as the history is expected. With 105 folders, numbers 104 down to 5 are kept
    // and 4 down to 0 must be gone. In the other two rows the removed part is empty and the loop
    // below does nothing.
    std::sort(older.begin(), older.end(), std::greater<QString>());
    const QStringList kept = older.mid(0, expectedHistory);
    // The current snapshot exists by now but is not in the list, so it takes none of the 100
    // places.
    QCOMPARE(BackupUtils::backupHistoryNames(m_root), kept);
    QVERIFY(root.exists(QStringLiteral("notes")));
    QVERIFY(QFileInfo(root.absoluteFilePath(snapshotName(-1))).isFile());
    for (const QString &removed : older.mid(expectedHistory))
        QVERIFY2(!root.exists(removed), qPrintable(removed));

    // A second use in the same run neither trims nor changes anything.
    QVERIFY(root.mkdir(snapshotName(-2)));
    // In the rows that end with 100 kept, the folder just made is the 101st and the oldest, so a
    // second trim would delete it.
    BackupUtils::backupCurrent();
    QVERIFY(root.exists(snapshotName(-2)));
}

// Deleting recursively through a link would empty the folder it points to, so a link that looks
// like the oldest snapshot must not be followed.
void TstBackup::trimmingLeavesLinkedFoldersAlone()
{
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "keep me"));
    QDir root(m_root);
    // The link sits in the root under a name 100 minutes before the base, which would make it the
    // first candidate for removal.
    QVERIFY(QFile::link(outside, root.absoluteFilePath(snapshotName(-100))));
    for (int i = 0; i < 101; ++i)
        QVERIFY(root.mkdir(snapshotName(i)));

    BackupUtils::backupCurrent();
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
    QVERIFY(!root.exists(snapshotName(0)));
    // 101 real folders less the oldest make 100. A link still counted as history would make it
    // 101.
    QCOMPARE(BackupUtils::backupHistoryNames(m_root).size(), 100);
}

// Listing and reading a time have different rules: a name may be listed without giving a valid
// time, and the current name gives a time without being listed.
void TstBackup::historyNamesAndTimes()
{
    QDir root(m_root);
    const QString exact = QStringLiteral("20200606_17_30_04_123");
    const QString wrapped = QStringLiteral("copy_20210101_00_00_00_000_old");
    const QString afternoon = QStringLiteral("20200606_23_59_59_999");
    for (const QString &name : {exact, wrapped, afternoon, QStringLiteral("2020_06_06"),
                                BackupUtils::currentBackupName()})
        QVERIFY(root.mkdir(name));

    // The name with text around its timestamp is listed, while 2020_06_06 is too short to match
    // and the current snapshot is left out.
    QCOMPARE(BackupUtils::backupHistoryNames(m_root), (QStringList{wrapped, afternoon, exact}));
    // Without an argument the root comes from the preferences, which init set to the same folder.
    QCOMPARE(BackupUtils::backupHistoryNames(), (QStringList{wrapped, afternoon, exact}));

    QCOMPARE(BackupUtils::backupHistoryTime(exact), QDateTime(QDate(2020, 6, 6), QTime(17, 30, 4, 123)));
    // An hour of 23 makes sure the name is read on a 24-hour clock.
    QCOMPARE(BackupUtils::backupHistoryTime(afternoon), QDateTime(QDate(2020, 6, 6), QTime(23, 59, 59, 999)));
    // Here the whole name has to be a timestamp; one embedded in other text is not enough.
    QVERIFY(!BackupUtils::backupHistoryTime(wrapped).isValid());
    QVERIFY(BackupUtils::backupHistoryTime(BackupUtils::currentBackupName()).isValid());
}

// Adds files step by step, and the answer must stay false until the first one that counts. A
// missing root and an empty one are both plain false.
void TstBackup::hasBackupData()
{
    QVERIFY(!BackupUtils::hasBackupData(m_root + QStringLiteral("/missing")));
    QVERIFY(!BackupUtils::hasBackupData(m_root));

    // The current run's snapshot never counts.
    QVERIFY(writeFile(BackupUtils::userConfigBackupPath(), "data"));
    QVERIFY(!BackupUtils::hasBackupData(m_root));

    QDir root(m_root);
    const QString old = root.absoluteFilePath(snapshotName(0));
    QVERIFY(root.mkdir(snapshotName(0)));
    QVERIFY(writeFile(old + QStringLiteral("/appearance/dark.css")));
    QVERIFY(writeFile(old + QStringLiteral("/mindmap_theme/theme.txt")));
    // A .css file in appearance and a .txt file in mindmap_theme are the wrong kinds for their
    // folders, so this snapshot still counts as empty.
    QVERIFY(!BackupUtils::hasBackupData(m_root));
    QVERIFY2(!QFileInfo::exists(old + QStringLiteral("/preview_style")), "the test creates nothing");

    // One file settles it, and it shows two rules at once: sub-folders are searched and the
    // extension is matched without regard to case. Note that .html counts here although a backup
    // copies only .css files from the style folder.
    QVERIFY(writeFile(old + QStringLiteral("/preview_style/nested/print.HTML")));
    QVERIFY(BackupUtils::hasBackupData(m_root));
}

// The result is the newest modification time among the files that count as backup data, not the
// time in the folder name.
void TstBackup::lastBackupTime()
{
    QDir root(m_root);
    const QString snapshot = root.absoluteFilePath(snapshotName(0));
    QVERIFY(root.mkdir(snapshotName(0)));
    // A snapshot without files has no time to report, so the result is invalid.
    QVERIFY(!BackupUtils::lastBackupTime(snapshot).isValid());

    const QDateTime base(QDate(2021, 3, 1), QTime(12, 0));
    struct Entry
    {
        QString path;
        int minutes;
    };
    // The first three entries count, and the newest of them is 9 minutes after the base. The last
    // two are newer but must be ignored: one has the wrong extension for its folder, the other
    // lies outside the known sub-folders.
    const QList<Entry> entries{
        {QStringLiteral("user_config"), 0},
        {QStringLiteral("appearance/a.json"), 5},
        {QStringLiteral("preview_style/deep/p.html"), 9},
        {QStringLiteral("mindmap_theme/ignored.css"), 60},
        {QStringLiteral("other.json"), 90},
    };
    for (const Entry &entry : entries) {
        const QString path = snapshot + QLatin1Char('/') + entry.path;
        QVERIFY(writeFile(path));
        QFile file(path);
        // setFileTime needs an open file. It comes after writeFile has closed its own handle,
        // because a later write would move the time again.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(base.addSecs(60 * entry.minutes), QFileDevice::FileModificationTime));
    }
    // 12:00 plus 9 minutes gives 12:09. An answer of 13:00 or 13:30 would mean that an ignored
    // file was counted.
    QCOMPARE(BackupUtils::lastBackupTime(snapshot), base.addSecs(60 * 9));
}

// A backup mirrors each source folder with its sub-folders, but only for the file kinds that
// folder holds: notes.txt and Mine.html are left behind, and Paper.JSON passes despite its
// capitals.
void TstBackup::backupKeepsRelativePaths()
{
    const QString appearance = PathUtils::customAppearanceDir();
    const QString styles = PathUtils::previewStyleDir();
    const QString themes = PathUtils::mindMapThemeDir();
    QVERIFY(writeFile(appearance + QStringLiteral("/Night.json"), "top"));
    QVERIFY(writeFile(appearance + QStringLiteral("/more/Paper.JSON")));
    // One name in two folders: both are kept.
    QVERIFY(writeFile(appearance + QStringLiteral("/more/Night.json"), "nested"));
    QVERIFY(writeFile(appearance + QStringLiteral("/notes.txt")));
    QVERIFY(writeFile(styles + QStringLiteral("/Mine.css")));
    QVERIFY(writeFile(styles + QStringLiteral("/Mine.html")));
    QVERIFY(writeFile(themes + QStringLiteral("/Forest.json")));

    // Left over from an earlier backup of this run.
    QVERIFY(writeFile(BackupUtils::previewStyleBackupDir() + QStringLiteral("/Old.html")));

    BackupService service;
    QSignalSpy finished(&service, &BackupService::backupFinished);
    service.backup();
    // The copies are made inside the call, so the first signal is there without running the event
    // loop and the listings can be checked at once.
    QCOMPARE(finished.count(), 1);

    const QString appearanceBackup = BackupUtils::appearanceBackupDir();
    QCOMPARE(fileNames(appearanceBackup), (QStringList{"Night.json"}));
    QCOMPARE(fileNames(appearanceBackup + QStringLiteral("/more")), (QStringList{"Night.json", "Paper.JSON"}));
    QCOMPARE(FileUtils::readFileToByteArray(appearanceBackup + QStringLiteral("/Night.json")), QByteArray("top"));
    QCOMPARE(FileUtils::readFileToByteArray(appearanceBackup + QStringLiteral("/more/Night.json")),
             QByteArray("nested"));
    // Old.html is gone, so files without a source are removed from the snapshot and not merely
    // added to.
    QCOMPARE(fileNames(BackupUtils::previewStyleBackupDir()), (QStringList{"Mine.css"}));
    QCOMPARE(fileNames(BackupUtils::mindMapThemeBackupDir()), (QStringList{"Forest.json"}));

    // A file the user removed is gone from the snapshot after the next run.
    QVERIFY(QFile::remove(appearance + QStringLiteral("/more/Night.json")));
    service.backup();
    QCOMPARE(fileNames(appearanceBackup + QStringLiteral("/more")), (QStringList{"Paper.JSON"}));
    // Both backups wrote into the same current snapshot; a second call in one run does not start a
    // new folder.
    QCOMPARE(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{BackupUtils::currentBackupName()});
}

// Requests are delayed but not merged: two requests inside one delay still lead to two full runs.
void TstBackup::requestsWithinTheDelayEachGetARun()
{
    QVERIFY(writeFile(PathUtils::customAppearanceDir() + QStringLiteral("/Night.json")));
    BackupService service;
    QCOMPARE(BackupService::BACKUP_DELAY_MS, 100);
    // Shortened from 100 ms to keep the test quick; it must be set before the requests are made.
    service.setBackupDelay(20);
    QSignalSpy finished(&service, &BackupService::backupFinished);
    service.requestBackup();
    service.requestBackup();
    // Nothing may run inside requestBackup itself, since the runs wait for the event loop.
    QCOMPARE(finished.count(), 0);
    // Two runs, not one: each announced once after the copies and once when
    // its user configuration is on the disk.
    QTRY_COMPARE(finished.count(), 4);
    // Three times the delay, so that an unwanted extra run would have time to show up in the
    // count.
    QTest::qWait(60);
    QCOMPARE(finished.count(), 4);

    const QStringList snapshots = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(snapshots.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{8}_\\d{2}_\\d{2}_\\d{2}_\\d{3}$")).match(snapshots.first()).hasMatch());
    const QDir snapshot(QDir(m_root).absoluteFilePath(snapshots.first()));
    QVERIFY(QFileInfo(snapshot.absoluteFilePath(QStringLiteral("user_config"))).isFile());
    QCOMPARE(fileNames(snapshot.absoluteFilePath(QStringLiteral("appearance"))), QStringList{"Night.json"});
    // Nothing was copied into these two, as init had emptied their sources, yet a backup creates
    // all the sub-folders.
    QVERIFY(snapshot.exists(QStringLiteral("preview_style")));
    QVERIFY(snapshot.exists(QStringLiteral("mindmap_theme")));

    // A request after the runs gets a run of its own.
    service.requestBackup();
    // One more run adds two signals to the four already counted.
    QTRY_COMPARE(finished.count(), 6);
}

// A restore adds files but never overwrites one the user has. A name already taken is skipped and
// reported, and the restore as a whole still succeeds.
void TstBackup::restoreKeepsExistingFiles()
{
    QDir root(m_root);
    const QString snapshot = root.absoluteFilePath(snapshotName(0));
    QVERIFY(writeFile(snapshot + QStringLiteral("/appearance/Night.json"), "from backup"));
    QVERIFY(writeFile(snapshot + QStringLiteral("/appearance/sub/Night.html"), "page"));
    QVERIFY(writeFile(snapshot + QStringLiteral("/preview_style/Mine.css"), "css"));
    QVERIFY(writeFile(snapshot + QStringLiteral("/preview_style/Mine.html"), "not restored"));

    const QString appearance = PathUtils::customAppearanceDir();
    QVERIFY(writeFile(appearance + QStringLiteral("/Night.json"), "user's own"));

    BackupService service;
    int reloads = 0;
    // The lambda holds a reference to the local counter, so the service may call it only while
    // this test is running.
    service.setReloadAppearance([&reloads]() { ++reloads; });
    QSignalSpy finished(&service, &BackupService::restoreBackupFinished);

    QSignalSpy notRestored(&service, &BackupService::backupFilesNotRestored);
    // Must be registered before the call. Qt Test also fails the test if the announced warning
    // does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to copy file: .*Night\\.json => ")));
    QVERIFY(service.restoreBackup(snapshot));

    QFile kept(appearance + QStringLiteral("/Night.json"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArrayLiteral("user's own"));
    QCOMPARE(fileNames(appearance), (QStringList{"Night.json"}));
    // Appearance files may be .html as well as .json, while in preview_style only the .css file
    // comes back.
    QCOMPARE(fileNames(appearance + QStringLiteral("/sub")), (QStringList{"Night.html"}));
    // The file left out is reported, not passed over.
    const QStringList left{snapshot + QStringLiteral("/appearance/Night.json")};
    QCOMPARE(service.filesNotRestored(), left);
    QCOMPARE(notRestored.count(), 1);
    QCOMPARE(notRestored.first().first().toStringList(), left);
    QCOMPARE(fileNames(PathUtils::previewStyleDir()), (QStringList{"Mine.css"}));
    QCOMPARE(reloads, 1);
    QCOMPARE(finished.count(), 1);
    // The signal carries the backup root, not the snapshot that was restored. Canonical paths are
    // compared because a temporary folder may be reached through a link.
    QCOMPARE(QFileInfo(finished.at(0).at(0).toString()).canonicalFilePath(), QFileInfo(m_root).canonicalFilePath());
    QVERIFY2(QFileInfo(snapshot + QStringLiteral("/mindmap_theme")).isDir(), "missing sub-folders are created");
}

void TstBackup::restoreRefusesNonSnapshotFolder_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("create");
    QTest::newRow("missing snapshot") << snapshotName(3) << false;
    QTest::newRow("not a snapshot name") << "photos" << true;
    QTest::newRow("empty path") << QString() << false;
}

// A refused restore must stop before its first effect: no copied file, no reload, no finished
// signal and no created folder.
void TstBackup::restoreRefusesNonSnapshotFolder()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, create);
    // An empty path is passed on as it is, because absoluteFilePath would turn it into the root
    // itself and test something else.
    const QString path = relativePath.isEmpty() ? QString() : QDir(m_root).absoluteFilePath(relativePath);
    // The stray file would be restored if the folder were accepted, so the empty listing further
    // down proves the refusal.
    if (create)
        QVERIFY(writeFile(path + QStringLiteral("/appearance/Stray.json")));

    BackupService service;
    int reloads = 0;
    service.setReloadAppearance([&reloads]() { ++reloads; });
    QSignalSpy finished(&service, &BackupService::restoreBackupFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^BackupService::restoreBackup - ")));
    QVERIFY(!service.restoreBackup(path));
    // A refused restore stays silent, unlike a refused deletion, which does send its finished
    // signal.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(reloads, 0);
    QCOMPARE(fileNames(PathUtils::customAppearanceDir()), QStringList());
    if (!create && !path.isEmpty())
        QVERIFY2(!QFileInfo::exists(path), "a refused restore creates nothing");
}

void TstBackup::deleteRemovesOnlySnapshotsOfTheRoot_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("snapshot of the root") << "snapshot" << true;
    QTest::newRow("snapshot path with trailing slash") << "trailing" << true;
    QTest::newRow("other folder of the root") << "other" << false;
    QTest::newRow("snapshot of another folder") << "elsewhere" << false;
    QTest::newRow("path climbing out of the root") << "climb" << false;
    QTest::newRow("linked folder named like a snapshot") << "link" << false;
}

// Deletion needs a real folder with a snapshot name that lies directly in the root. Each refused
// row breaks one of these conditions and keeps the others where it can.
void TstBackup::deleteRemovesOnlySnapshotsOfTheRoot()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/keep.txt")));
    // The name is that of a proper snapshot, so only its place outside the root can be the reason
    // for refusing it.
    const QString elsewhere = outside + QLatin1Char('/') + snapshotName(0);
    QVERIFY(writeFile(elsewhere + QStringLiteral("/user_config")));
    QDir root(m_root);

    QString path;
    QString mustSurvive;
    if (kind == QLatin1String("snapshot") || kind == QLatin1String("trailing")) {
        path = root.absoluteFilePath(snapshotName(1));
        QVERIFY(writeFile(path + QStringLiteral("/appearance/a.json")));
        // Taken before the slash is added. In the two rows that delete, this is the folder that
        // has to disappear, and the final check turns the expectation round.
        mustSurvive = path;
        if (kind == QLatin1String("trailing"))
            path += QLatin1Char('/');
    } else if (kind == QLatin1String("other")) {
        path = root.absoluteFilePath(QStringLiteral("notes"));
        QVERIFY(writeFile(path + QStringLiteral("/n.txt")));
        mustSurvive = path;
    } else if (kind == QLatin1String("elsewhere")) {
        path = elsewhere;
        mustSurvive = elsewhere;
    } else if (kind == QLatin1String("climb")) {
        // The text begins with the root's own path, so comparing prefixes would accept it. Only a
        // cleaned path shows that it leads to the other temporary folder.
        path = m_root + QStringLiteral("/../") + QFileInfo(outside).fileName() + QLatin1Char('/') + snapshotName(0);
        mustSurvive = elsewhere;
    } else {
        path = root.absoluteFilePath(snapshotName(2));
        QVERIFY(QFile::link(outside, path));
        // Looks at the link's target, since deleting through the link would destroy the file
        // there.
        mustSurvive = outside + QStringLiteral("/keep.txt");
    }

    BackupService service;
    QSignalSpy finished(&service, &BackupService::deleteBackupFinished);
    // Announced only for the refused rows, because an expected warning that never comes would fail
    // the rows that delete.
    if (!removed)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^BackupService::deleteBackup - ")));
    QCOMPARE(service.deleteBackup(path), removed);
    // Sent once whether or not anything was deleted, so a receiver cannot take it as proof of
    // success.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(QFileInfo::exists(mustSurvive), !removed);
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

// Reads the stored file back through UserConfig, so writing and reading are checked together.
void TstBackup::backupWritesUserConfig()
{
    auto db = makeDatabase();
    Project project(QStringLiteral("/home/me/Novel"));
    project.setName(QStringLiteral("Novel"));
    project.setOpened(true);
    db->projectDao.addOrUpdate(project);
    ProjectFile file(QStringLiteral("/home/me/Novel/chapter.md"));
    file.setCursorPosition(17);
    db->projectFileDao.addOrUpdate(file);

    PreferencesData prefs;
    prefs.setEditorFont(QStringLiteral("IBM Plex Mono"), false);
    BackupService service(&prefs);
    service.setDatabase(db.get());
    QSignalSpy finished(&service, &BackupService::backupFinished);
    service.backup();
    QCOMPARE(finished.count(), 1);
    // The first signal comes before user_config is complete, so the file may be opened only after
    // the second.
    QTRY_COMPARE(finished.count(), 2);

    QFile stored(BackupUtils::userConfigBackupPath());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    UserConfig config;
    config.fromBinaryData(stored.readAll());
    QCOMPARE(config.preferences(), prefs.toJsonObject());
    QCOMPARE(config.projects().size(), 1);
    QCOMPARE(config.projects().at(0).fullPath(), QStringLiteral("/home/me/Novel"));
    QVERIFY(config.projects().at(0).opened());
    QCOMPARE(config.projectFiles().size(), 1);
    QCOMPARE(config.projectFiles().at(0).cursorPosition(), 17);
}

// Restored rows are matched by full path: p05 is updated and takes the new name, so the table ends
// with 61 rows and not 62.
void TstBackup::restoreWritesRowsAndReopensFirst50()
{
    auto db = makeDatabase();
    Project existing(QStringLiteral("/projects/p05"));
    existing.setName(QStringLiteral("old name"));
    db->projectDao.addOrUpdate(existing);

    QList<Project> projects;
    for (int i = 0; i < 61; ++i) {
        // Two padded digits give p00 to p60, so the paths sort in the same order as the numbers.
        Project project(QStringLiteral("/projects/p%1").arg(i, 2, 10, QLatin1Char('0')));
        project.setName(QStringLiteral("p%1").arg(i));
        project.setOpened(i != 3); // 60 opened
        projects.append(project);
    }
    QList<ProjectFile> files;
    for (int i = 0; i < 3; ++i) {
        ProjectFile file(QStringLiteral("/projects/p00/doc%1.md").arg(i));
        file.setOpened(i == 1);
        files.append(file);
    }
    files.append(ProjectFile()); // a row without a path is skipped
    UserConfig config;
    config.setPreferences(QJsonObject{{"editor_text_size", 22}});
    config.setProjects(projects);
    config.setProjectFiles(files);

    const QString snapshot = QDir(m_root).absoluteFilePath(snapshotName(0));
    QVERIFY(writeFile(snapshot + QStringLiteral("/user_config"), config.toBinaryData()));

    PreferencesData prefs;
    BackupService service(&prefs);
    service.setDatabase(db.get());
    QSignalSpy openedProjects(&service, &BackupService::openedProjectsRestored);
    QSignalSpy openedFiles(&service, &BackupService::openedProjectFilesRestored);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^BackupService::restoreUserConfig - skipped")));
    QVERIFY(service.restoreBackup(snapshot));

    QCOMPARE(prefs.editorTextSize(), 22);
    // The restored size is also saved to the settings, under a key spelled differently from the
    // one in the backup.
    QCOMPARE(QSettings().value("editor.text.size").toInt(), 22);

    const QList<Project> rows = db->projectDao.loadList(0);
    QCOMPARE(rows.size(), 61);
    QCOMPARE(db->projectDao.findByFullPath(QStringLiteral("/projects/p05")).name(), QStringLiteral("p5"));
    QCOMPARE(db->projectFileDao.loadList(0).size(), 3);

    QCOMPARE(openedProjects.count(), 1);
    const auto reopened = openedProjects.at(0).at(0).value<QList<Project>>();
    // Only opened projects count towards the limit of 50. p03 is closed, so the list is p00 to p02
    // and p04 to p50, which is 3 plus 47. The ten opened projects after p50 are stored but not
    // reopened.
    QCOMPARE(reopened.size(), 50);
    QCOMPARE(reopened.first().fullPath(), QStringLiteral("/projects/p00"));
    QCOMPARE(reopened.at(3).fullPath(), QStringLiteral("/projects/p04"));
    QCOMPARE(reopened.last().fullPath(), QStringLiteral("/projects/p50"));
    QCOMPARE(openedFiles.count(), 1);
    const auto reopenedFiles = openedFiles.at(0).at(0).value<QList<ProjectFile>>();
    QCOMPARE(reopenedFiles.size(), 1);
    QCOMPARE(reopenedFiles.at(0).fullPath(), QStringLiteral("/projects/p00/doc1.md"));

    // Removes the saved text size so that later tests do not start from it.
    QSettings().clear();
}

// Unreadable user_config does not stop a restore: preferences and rows stay as they were, the
// theme file is still copied, and the call returns true.
void TstBackup::restoreWithDamagedUserConfig()
{
    auto db = makeDatabase();
    const QString snapshot = QDir(m_root).absoluteFilePath(snapshotName(0));
    QVERIFY(writeFile(snapshot + QStringLiteral("/user_config"), "not binary json"));
    QVERIFY(writeFile(snapshot + QStringLiteral("/mindmap_theme/Forest.json")));

    PreferencesData prefs;
    const QJsonObject before = prefs.toJsonObject();
    BackupService service(&prefs);
    service.setDatabase(db.get());
    QSignalSpy openedProjects(&service, &BackupService::openedProjectsRestored);
    QSignalSpy finished(&service, &BackupService::restoreBackupFinished);
    QVERIFY(service.restoreBackup(snapshot));

    QCOMPARE(prefs.toJsonObject(), before);
    QVERIFY(db->projectDao.loadList(0).isEmpty());
    // The signal is sent even with nothing to reopen, so receivers must cope with an empty list.
    QCOMPARE(openedProjects.count(), 1);
    QVERIFY(openedProjects.at(0).at(0).value<QList<Project>>().isEmpty());
    QCOMPARE(fileNames(PathUtils::mindMapThemeDir()), QStringList{"Forest.json"});
    QCOMPARE(finished.count(), 1);
}

// The class with Q_OBJECT is defined in this source file and not in a header, which is why the
// generated moc code is included below.
QUILLORY_TEST_MAIN_CORE(TstBackup)
#include "tst_backup.moc"
