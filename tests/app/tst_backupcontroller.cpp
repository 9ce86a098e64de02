/*
 * Checks the backup controller by emitting requests on the shared signal bus and looking at the
 * files, answering signals and modal messages that result. A test sets up its folders, builds a
 * controller on a bare widget, attaches its spies and then emits the request. Backups run after a
 * delay, so those tests poll for the finished signal, while restore and delete are expected to
 * have answered by the time the emit returns. The bus and the preferences are shared by the whole
 * process, so init gives each test a backup folder of its own.
 */
#include "app/backup/BackupController.h"
#include "app/shell/SignalBus.h"
#include "core/backup/BackupUtils.h"
#include "core/backup/UserConfig.h"
#include "core/db/AppConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

class TestBackupController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so a row never
    // sees the snapshots of the one before it.
    void init();
    void requestsWithinTheDelayEachRunIntoTheRunsSnapshot();
    void restoreOfSixtyOpenProjectsOpensFifty();
    void restoreReportsFilesItLeftOut();
    void deleteAnswersOnTheHub();
    void unwritableFolderFallsBackToTheDefaultWithANotice_data();
    void unwritableFolderFallsBackToTheDefaultWithANotice();

private:
    // Returns false when the file cannot be opened or is written short, so callers wrap it in
    // QVERIFY and stop before testing against a half-made fixture.
    static bool writeTestFile(const QString &path, const QByteArray &content = QByteArrayLiteral("{}"))
    {
        // QFile does not create missing folders, and the snapshot folders named by the tests do
        // not exist yet. The result is not checked here because a failure shows up in the open
        // below.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    QString snapshotIn(const QString &name) const { return QDir(m_root).absoluteFilePath(name); }

    QString m_root;
};

void TestBackupController::init()
{
    m_root = TestEnvironment::makeTempDir(QStringLiteral("backups"));
    PreferencesData::get()->setGeneralBackupDir(m_root, false);
}

void TestBackupController::requestsWithinTheDelayEachRunIntoTheRunsSnapshot()
{
    QVERIFY(writeTestFile(PathUtils::customAppearanceDir() + QStringLiteral("/Mine.json")));
    QVERIFY(writeTestFile(PathUtils::previewStyleDir() + QStringLiteral("/Print.css")));
    QWidget window;
    BackupController controller(&window);
    // Long enough for both requests below to be emitted before the first run starts, short enough
    // to keep the polling brief.
    controller.setBackupDelay(20);
    // The spy must be attached before the requests, since it counts only what is emitted during
    // its lifetime.
    QSignalSpy finished(SignalBus::get(), &SignalBus::backupFinished);

    emit SignalBus::get()->backupRequested();
    emit SignalBus::get()->backupRequested();
    // Each request runs: after the copies, and again once the user
    // configuration is on the disk; both into this run's snapshot.
    QTRY_COMPARE(finished.count(), 4);

    const QStringList snapshots = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Comparing the whole list proves that two requests left one folder, not two, and that its
    // name is the one the utility reports for the current run.
    QCOMPARE(snapshots, QStringList{BackupUtils::currentBackupName()});
    // The name is a run of digit groups of 8, 2, 2, 2 and 3, as in 20240102_03_04_05_006, the form
    // the restore tests use for their own snapshots.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{8}_\\d{2}_\\d{2}_\\d{2}_\\d{3}$")).match(snapshots.first()).hasMatch());
    const QDir snapshot(snapshotIn(snapshots.first()));
    // An exact list, so a stray file in the appearance folder would fail it. This test is
    // declared, and so run, ahead of restoreReportsFilesItLeftOut, which puts Taken.json and
    // Fresh.json there.
    QCOMPARE(QDir(snapshot.filePath(QStringLiteral("appearance"))).entryList(QDir::Files), QStringList{"Mine.json"});
    QCOMPARE(QDir(snapshot.filePath(QStringLiteral("preview_style"))).entryList(QDir::Files), QStringList{"Print.css"});
    // The test wrote no theme file, so this folder is expected in the snapshot even with nothing
    // of the test's to copy.
    QVERIFY(snapshot.exists(QStringLiteral("mindmap_theme")));
    QFile userConfig(snapshot.filePath(QStringLiteral("user_config")));
    QVERIFY(userConfig.open(QIODevice::ReadOnly));
    UserConfig config;
    config.fromBinaryData(userConfig.readAll());
    QCOMPARE(config.preferences(), PreferencesData::get()->toJsonObject());
}

void TestBackupController::restoreOfSixtyOpenProjectsOpensFifty()
{
    QList<Project> projects;
    for (int i = 0; i < 60; ++i) {
        // The path is padded to two digits, p00 to p59, so that sorting by text and by number
        // agree and the p00 and p49 checks below hold in either order. The name is left unpadded.
        Project project(QStringLiteral("/restored/p%1").arg(i, 2, 10, QLatin1Char('0')));
        project.setName(QStringLiteral("p%1").arg(i));
        project.setOpened(true);
        projects.append(project);
    }
    ProjectFile document(QStringLiteral("/restored/p00/a.md"));
    document.setOpened(true);
    UserConfig config;
    config.setProjects(projects);
    config.setProjectFiles({document});
    const QString snapshot = snapshotIn(QStringLiteral("20240102_03_04_05_006"));
    QVERIFY(writeTestFile(snapshot + QStringLiteral("/user_config"), config.toBinaryData()));

    QWidget window;
    BackupController controller(&window);
    ScriptedModalCalls modal;
    QSignalSpy opened(&controller, &BackupController::openProjectsRestored);
    QSignalSpy openedFiles(&controller, &BackupController::openFilesRestored);
    QSignalSpy finished(SignalBus::get(), &SignalBus::restoreBackupFinished);
    // No event loop runs between this emit and the checks, so the restore has to be complete when
    // the emit returns.
    emit SignalBus::get()->restoreBackupRequested(snapshot);

    int stored = 0;
    // Counts by path prefix, so projects stored by anything else do not disturb the total.
    for (const Project &project : AppConfigDatabase::instance()->projectDao.loadList(0))
        stored += project.fullPath().startsWith(QStringLiteral("/restored/")) ? 1 : 0;
    // The limit of fifty applies to opening only: all sixty projects reach the database, and p50
    // to p59 are merely not reopened.
    QCOMPARE(stored, 60);
    QCOMPARE(opened.count(), 1);
    const auto reopened = opened.first().first().value<QList<Project>>();
    QCOMPARE(reopened.size(), 50);
    QCOMPARE(reopened.first().fullPath(), QStringLiteral("/restored/p00"));
    QCOMPARE(reopened.last().fullPath(), QStringLiteral("/restored/p49"));
    QCOMPARE(openedFiles.count(), 1);
    QCOMPARE(finished.count(), 1);
    // The finished signal carries the folder holding the snapshots, not the snapshot itself.
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QDir(finished.first().first().toString()).canonicalPath(), QDir(m_root).canonicalPath());
    // Nothing was left out: no message.
    QVERIFY(modal.calls.isEmpty());
}

void TestBackupController::restoreReportsFilesItLeftOut()
{
    // This snapshot has no user_config file, so the restore must also finish with appearance files
    // alone.
    const QString snapshot = snapshotIn(QStringLiteral("20240102_03_04_05_007"));
    QVERIFY(writeTestFile(snapshot + QStringLiteral("/appearance/Taken.json"), "from the backup"));
    QVERIFY(writeTestFile(snapshot + QStringLiteral("/appearance/Fresh.json")));
    QVERIFY(writeTestFile(PathUtils::customAppearanceDir() + QStringLiteral("/Taken.json"), "the user's"));

    QWidget window;
    BackupController controller(&window);
    ScriptedModalCalls modal;
    QSignalSpy finished(SignalBus::get(), &SignalBus::restoreBackupFinished);
    // Stays -1 if the signal never comes. It is set to the number of messages shown so far, so 0
    // means that the signal came before the warning.
    int finishedBeforeMessage = -1;
    // One scripted answer for the one message expected.
    modal.answers << QVariant();
    connect(SignalBus::get(), &SignalBus::restoreBackupFinished, this, [&] { finishedBeforeMessage = modal.calls.size(); });
    // Qt Test fails the function if an announced warning does not arrive, so these two lines also
    // check that the failed copy is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to copy file: .*Taken\\.json")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^BackupController::onRestoreBackupFinished")));
    emit SignalBus::get()->restoreBackupRequested(snapshot);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finishedBeforeMessage, 0);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("warning"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("Restore Backup"));
    QVERIFY(modal.calls.first().text.contains(QDir::toNativeSeparators(snapshot + QStringLiteral("/appearance/Taken.json"))));
    QVERIFY(!modal.calls.first().text.contains(QStringLiteral("Fresh.json")));
    QVERIFY(QFileInfo::exists(PathUtils::customAppearanceDir() + QStringLiteral("/Fresh.json")));
    QFile kept(PathUtils::customAppearanceDir() + QStringLiteral("/Taken.json"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // A file already in place wins over the one in the backup: the name clash is reported and the
    // user's content is kept.
    QCOMPARE(kept.readAll(), QByteArray("the user's"));
}

void TestBackupController::unwritableFolderFallsBackToTheDefaultWithANotice_data()
{
    QTest::addColumn<QString>("chosen"); // below the folder holding a file "taken"
    // A plain file where a folder is needed blocks its creation whatever the user's rights, which
    // permission bits would not do for an administrator.
    QTest::newRow("a file stands at its path") << "taken";
    QTest::newRow("a folder below a file") << "taken/backups";
}

void TestBackupController::unwritableFolderFallsBackToTheDefaultWithANotice()
{
    QFETCH(QString, chosen);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("unwritable"));
    QVERIFY(writeTestFile(folder + QStringLiteral("/taken"), "not a folder"));
    // For the second row this gives taken/backups below the temporary folder, where taken is a
    // file, so neither the folder nor its parent can be made.
    const QString chosenPath = folder + QLatin1Char('/') + chosen;
    PreferencesData::get()->setGeneralBackupDir(chosenPath, false);
    QWidget window;
    BackupController controller(&window);
    controller.setBackupDelay(1);
    ScriptedModalCalls modal;
    QSignalSpy finished(SignalBus::get(), &SignalBus::backupFinished);

    emit SignalBus::get()->backupRequested();
    emit SignalBus::get()->backupRequested();
    QTRY_COMPARE(finished.count(), 4);

    // Kept in the default folder, and said once.
    const QString defaultSnapshot = PathUtils::defaultBackupDir().absoluteFilePath(BackupUtils::currentBackupName());
    QVERIFY(QFileInfo(defaultSnapshot + QStringLiteral("/user_config")).isFile());
    // Two requests give four finished signals yet a single message, so the notice must not be
    // repeated for each run.
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("warning"));
    QVERIFY2(modal.calls.first().text.contains(QDir::toNativeSeparators(chosenPath))
                 && modal.calls.first().text.contains(QDir::toNativeSeparators(PathUtils::defaultBackupDir().absolutePath())),
             qPrintable(modal.calls.first().text));
    // The writer's choice and the file in the way stay as they were.
    QCOMPARE(PreferencesData::get()->generalBackupDir(), chosenPath);
    QFile taken(folder + QStringLiteral("/taken"));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("not a folder"));
}

void TestBackupController::deleteAnswersOnTheHub()
{
    const QString snapshot = snapshotIn(QStringLiteral("20240102_03_04_05_008"));
    // The snapshot holds a file in a subfolder, so the deletion has to be recursive to pass the
    // last check.
    QVERIFY(writeTestFile(snapshot + QStringLiteral("/appearance/A.json")));
    QWidget window;
    BackupController controller(&window);
    QSignalSpy finished(SignalBus::get(), &SignalBus::deleteBackupFinished);
    emit SignalBus::get()->deleteBackupRequested(snapshot);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!QFileInfo::exists(snapshot));
}

QUILLORY_TEST_MAIN_GUI(TestBackupController)
#include "tst_backupcontroller.moc"
