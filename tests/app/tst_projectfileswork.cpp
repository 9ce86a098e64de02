/*
 * Calls the file operations of the background task without any user interface and checks the
 * result signal, the files on disk and the stored records. A call returns before its work is
 * reported, so a test connects a QSignalSpy first, makes the request and then waits up to ten
 * seconds. Failure travels in the arguments of the same signal: a failed rename reports the old
 * path twice, and a deletion lists what could not go. Records live in two places, the application
 * database for projects and opened files and a database in the project folder for metadata, and
 * both have to agree with the disk afterwards.
 */
#include "WorkerTestSupport.h"
#include "support/ByteNamedFiles.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"
#include "app/worker/BackgroundTask.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace WorkerTest;

class TstProjectFilesWork : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadOpenProjectsExaminesTheOldestAndHidesMissing();
    void loadOpenFilesKeepsExistingOnes();

    void createEmptyProject_data();
    void createEmptyProject();

    void renameFileMovesItsRecords();
    void renameFolderMovesRecordsOfEveryDescendant();
    void failedRenameChangesNothing_data();
    void failedRenameChangesNothing();
    void renameProjectAnnouncesFolderFirst();
    void renameProjectOntoExistingFolderKeepsPath();

    void deleteRemovesFilesFoldersAndAllTheirRecords();
    void deleteThatFailsKeepsFilesAndRecords();
    void deleteLinkToFolderLeavesTargetAlone();
    void deleteFolderWithNamesThatAreNotUtf8_data();
    void deleteFolderWithNamesThatAreNotUtf8();

private:
    // The rename results of the task, in the order they arrive, as text.
    const QStringList &recordRenames();

    std::unique_ptr<BackgroundTask> m_task;
    // Filled by the handlers that recordRenames() connects. It belongs to the test object, which
    // serves all tests in turn, so init() has to empty it.
    QStringList m_renames;
};

void TstProjectFilesWork::init()
{
    clearAppDb();
    m_renames.clear();
    m_task = std::make_unique<BackgroundTask>();
}

void TstProjectFilesWork::cleanup()
{
    // Destroying the task also ends the connections made by recordRenames(), so nothing is added
    // to the list after a test.
    m_task.reset();
}

// Both signals write into one list, which keeps their order relative to each other; two separate
// spies could not show that. The reference is to the live list, so a test takes it before the
// request and compares it afterwards. A second call in one test would record each event twice.
const QStringList &TstProjectFilesWork::recordRenames()
{
    connect(m_task.get(), &BackgroundTask::fileRenamed, this,
            [this](const QString &from, const QString &to) { m_renames << "file " + from + " > " + to; });
    connect(m_task.get(), &BackgroundTask::projectRenamed, this,
            [this](const QString &from, const QString &to, const QString &name) {
                m_renames << "project " + from + " > " + to + " as " + name;
            });
    return m_renames;
}

void TstProjectFilesWork::loadOpenProjectsExaminesTheOldestAndHidesMissing()
{
    // 60 open projects (and a closed one), stored out of time order; number i
    // was modified i minutes after the base time.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    QStringList paths;
    for (int i = 0; i < 60; ++i)
        paths << makeProject({}, QStringLiteral("open%1").arg(i));
    // First the odd numbers from 59 down to 1, then the even ones upwards. The order of insertion
    // thus differs from the order of time, and a result sorted by time cannot come about by
    // chance. Number 7 is the one stored as not recent.
    for (int i = 59; i >= 0; i -= 2)
        storeProject(paths.at(i), true, i != 7, base.addSecs(60 * i));
    for (int i = 0; i < 60; i += 2)
        storeProject(paths.at(i), true, true, base.addSecs(60 * i));
    // Has the same time as number 0, the oldest. If closed projects were not filtered out, this
    // one would fall within the first 50 and show up in the result.
    storeProject(makeProject({}, QStringLiteral("closed")), false, true, base);
    // A folder gone among the oldest 50 and one among the newest 10.
    QVERIFY(QDir(paths.at(12)).removeRecursively());
    QVERIFY(QDir(paths.at(55)).removeRecursively());

    QSignalSpy loaded(m_task.get(), &BackgroundTask::openProjectsLoaded);
    // The limit applies to the rows examined, not to the projects returned. Numbers 0 to 49 are
    // looked at and 12 is missing on disk, so 49 projects arrive; number 50 does not move up to
    // fill the gap.
    m_task->loadOpenProjects(50);
    QVERIFY(loaded.wait(10000));

    const auto projects = loaded.at(0).at(0).value<QList<Project>>();
    QStringList expected = paths.mid(0, 50);
    expected.removeAt(12);
    QStringList loadedPaths;
    for (const Project &project : projects) {
        loadedPaths << project.fullPath();
        QVERIFY2(project.recent(), qPrintable(project.fullPath()));
    }
    QCOMPARE(loadedPaths, expected);
    // The missing folder's row is kept as it was (an unmounted disk must not
    // lose a project's settings), a row beyond the limit is not examined, and
    // the project that was not recent is recent in its row too.
    QVERIFY(appDb()->projectDao.findByFullPath(paths.at(12)).opened());
    QVERIFY(appDb()->projectDao.findByFullPath(paths.at(55)).isValid());
    QVERIFY(appDb()->projectDao.findByFullPath(paths.at(7)).recent());
}

void TstProjectFilesWork::loadOpenFilesKeepsExistingOnes()
{
    const QString project = makeProject({"a.md", "b.md", "c.md", "closed.md"});
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // Stored out of order: by time it is closed.md at 0 seconds, a.md at 10, gone.md at 20, c.md
    // at 30 and b.md at 40. Without the closed and the missing file that leaves a, c, b.
    storeFile(project + "/c.md", true, base.addSecs(30));
    storeFile(project + "/gone.md", true, base.addSecs(20));
    storeFile(project + "/a.md", true, base.addSecs(10));
    storeFile(project + "/closed.md", false, base);
    storeFile(project + "/b.md", true, base.addSecs(40));

    QSignalSpy loaded(m_task.get(), &BackgroundTask::openFilesLoaded);
    m_task->loadOpenFiles();
    QVERIFY(loaded.wait(10000));

    QStringList loadedPaths;
    for (const ProjectFile &file : loaded.at(0).at(0).value<QList<ProjectFile>>())
        loadedPaths << file.fullPath();
    QCOMPARE(loadedPaths, QStringList({project + "/a.md", project + "/c.md", project + "/b.md"}));
    // An open file that is missing on disk loses its row, unlike a missing project, whose row is
    // kept. The closed file is left out of the result, but its row stays.
    QVERIFY(!appDb()->projectFileDao.findByFullPath(project + "/gone.md").isValid());
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/closed.md").isValid());
}

void TstProjectFilesWork::createEmptyProject_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("readOnlyParent");
    QTest::addColumn<bool>("success");

    QTest::newRow("new folder with missing parents") << "parent/deeper/My Book" << false << true;
    QTest::newRow("existing empty folder") << "existing" << false << true;
    // "blocker" is a regular file, so no folder can be created beneath it.
    QTest::newRow("a file in the way") << "blocker/My Book" << false << false;
    QTest::newRow("read-only parent folder") << "locked/My Book" << true << false;
}

void TstProjectFilesWork::createEmptyProject()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, readOnlyParent);
    QFETCH(bool, success);

    // A name with a slash at the end becomes a folder. Any other becomes a file whose content is
    // its own relative path, which lets the tests recognize a file after it was moved or left
    // alone.
    const QString root = makeProject({"existing/", "blocker", "locked/"}, QStringLiteral("create"));
    const QString projectPath = root + "/" + relativePath;
    // A pointer, because just one row needs the lock, and the lock has to outlive the block below
    // and last until the worker has answered.
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (readOnlyParent) {
        readOnly = std::make_unique<ReadOnlyFolder>(root + "/locked");
        if (!readOnly->isActive())
            QSKIP(qPrintable(readOnly->error()));
    }

    QSignalSpy created(m_task.get(), &BackgroundTask::emptyProjectCreated);
    m_task->createEmptyProject(QStringLiteral("My Book"), projectPath);
    QVERIFY(created.wait(10000));

    // The signal repeats the name and path of the request in both outcomes; the last argument
    // alone tells them apart.
    QCOMPARE(created.at(0), QVariantList({QStringLiteral("My Book"), projectPath, success}));
    // The configuration file marks a folder as a project. It has to be there after a success and
    // must not be left behind after a failure.
    QCOMPARE(QFileInfo::exists(projectPath + "/.qyconfig"), success);
    if (success)
        QCOMPARE(ProjectConfigDatabase::create(projectPath)->projectMetadataDao.getProjectDisplayName(),
                 QStringLiteral("My Book"));
    // What was in the way is untouched, and no project row is made either way.
    QCOMPARE(contentOf(root + "/blocker"), QByteArray("blocker"));
    QVERIFY(!appDb()->projectDao.findByFullPath(projectPath).isValid());
}

void TstProjectFilesWork::renameFileMovesItsRecords()
{
    const QString project = makeProject({"notes/a.md"});
    // Position 3 and the draft mark are unlike a new row's likely values, so finding them under
    // the new path shows that the old row was carried over.
    storeMetadata(project, project + "/notes/a.md", 3, true);
    storeFile(project + "/notes/a.md", true);

    QSignalSpy renamed(m_task.get(), &BackgroundTask::fileRenamed);
    m_task->renameFile(project, project + "/notes/a.md", "b.md");
    QVERIFY(renamed.wait(10000));

    // The request gives a bare new name, while the signal carries both full paths.
    QCOMPARE(renamed.at(0), QVariantList({project + "/notes/a.md", project + "/notes/b.md"}));
    // The content still reads "notes/a.md", the text written by the fixture, so this is the same
    // file under another name.
    QCOMPARE(contentOf(project + "/notes/b.md"), QByteArray("notes/a.md"));
    QVERIFY(!metadataOf(project, project + "/notes/a.md"));
    const FileMetadata::Ptr row = metadataOf(project, project + "/notes/b.md");
    QVERIFY(row);
    QCOMPARE(row->positionId(), 3);
    QVERIFY(row->isDraft());
    const ProjectFile file = appDb()->projectFileDao.findByFullPath(project + "/notes/b.md");
    QVERIFY(file.isValid());
    // The name is stored beside the path, so a rename has to update both.
    QCOMPARE(file.name(), QStringLiteral("b.md"));
    QVERIFY(file.opened());
}

void TstProjectFilesWork::renameFolderMovesRecordsOfEveryDescendant()
{
    // "older" starts with the same letters as "old". Replacing a mere text prefix would turn
    // older/c.md into newer/c.md, so descendants have to be matched with the slash that follows
    // the folder's name.
    const QString project = makeProject({"old/a.md", "old/deep/er/b.md", "older/c.md"});
    storeMetadata(project, project + "/old", 1);
    storeMetadata(project, project + "/old/deep/er/b.md", 2, false, true);
    storeMetadata(project, project + "/older/c.md", 4, true);
    // No record is stored for the folders in between. The file two levels further down has to be
    // found by its path, not by walking from record to record.
    storeFile(project + "/old/deep/er/b.md", true);
    storeFile(project + "/older/c.md", true);

    QSignalSpy renamed(m_task.get(), &BackgroundTask::fileRenamed);
    m_task->renameFile(project, project + "/old", "new");
    QVERIFY(renamed.wait(10000));

    QCOMPARE(renamed.at(0), QVariantList({project + "/old", project + "/new"}));
    QCOMPARE(metadataOf(project, project + "/new")->positionId(), 1);
    const FileMetadata::Ptr deep = metadataOf(project, project + "/new/deep/er/b.md");
    QVERIFY(deep);
    QVERIFY(deep->isUnlisted());
    // The position and the unlisted mark travel with the row, just as they do for a single file.
    QCOMPARE(deep->positionId(), 2);
    QVERIFY(!metadataOf(project, project + "/old/deep/er/b.md"));
    // A sibling whose name merely starts alike keeps its records.
    QCOMPARE(metadataOf(project, project + "/older/c.md")->positionId(), 4);
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/older/c.md").isValid());
    const ProjectFile moved = appDb()->projectFileDao.findByFullPath(project + "/new/deep/er/b.md");
    QVERIFY(moved.isValid());
    QCOMPARE(moved.name(), QStringLiteral("b.md"));
}

void TstProjectFilesWork::failedRenameChangesNothing_data()
{
    // Names that already exist, including the file's own, and names that are no plain file name.
    // In each case the signal still arrives, so whoever waits for it is released.
    QTest::addColumn<QString>("newFileName");
    QTest::newRow("existing name") << "b.md";
    QTest::newRow("same name") << "a.md";
    QTest::newRow("parent reference") << "../a.md";
    QTest::newRow("path with a folder") << "sub/a.md";
    QTest::newRow("empty") << "";
    QTest::newRow("dot-dot") << "..";
}

void TstProjectFilesWork::failedRenameChangesNothing()
{
    QFETCH(QString, newFileName);
    // The folder "sub" exists, so the file system itself would carry out a rename to "sub/a.md".
    // It is the check of the name that has to refuse it.
    const QString project = makeProject({"a.md", "b.md", "sub/"});
    storeMetadata(project, project + "/a.md", 1, true);
    storeMetadata(project, project + "/b.md", 2);
    storeFile(project + "/a.md", true);

    QSignalSpy renamed(m_task.get(), &BackgroundTask::fileRenamed);
    m_task->renameFile(project, project + "/a.md", newFileName);
    QVERIFY(renamed.wait(10000));

    // The old path in both places means that nothing was renamed. There is no separate signal for
    // failure.
    QCOMPARE(renamed.at(0), QVariantList({project + "/a.md", project + "/a.md"}));
    QCOMPARE(contentOf(project + "/a.md"), QByteArray("a.md"));
    QCOMPARE(contentOf(project + "/b.md"), QByteArray("b.md"));
    // The places where "sub/a.md" and "../a.md" would have ended up: the sub-folder has to be
    // empty still, and the project's parent folder must not have gained an a.md.
    QCOMPARE(QDir(project + "/sub").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QVERIFY(!QFileInfo::exists(QFileInfo(project).path() + "/a.md"));
    QCOMPARE(metadataOf(project, project + "/a.md")->positionId(), 1);
    QVERIFY(metadataOf(project, project + "/a.md")->isDraft());
    QCOMPARE(metadataOf(project, project + "/b.md")->positionId(), 2);
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/a.md").isValid());
}

void TstProjectFilesWork::renameProjectAnnouncesFolderFirst()
{
    const QString parent = makeProject({"Old Name/notes/a.md"}, QStringLiteral("projects"));
    const QString oldPath = parent + "/Old Name";
    const QString newPath = parent + "/New Name";
    storeProject(oldPath, true, true, QDateTime::currentDateTime());
    storeFile(oldPath + "/notes/a.md", true);
    storeMetadata(oldPath, oldPath + "/notes/a.md", 5, true);

    // Connects the recording before the request goes out. The spy below just waits for the last
    // signal; the order is judged from this list.
    const QStringList &events = recordRenames();
    QSignalSpy done(m_task.get(), &BackgroundTask::projectRenamed);
    // The title and the folder name are separate arguments and differ here, so a mix-up between
    // the two would show in the checks below.
    m_task->renameProject(oldPath, QStringLiteral("My Title"), QStringLiteral("New Name"));
    QVERIFY(done.wait(10000));

    // The folder is announced first, like any renamed file, and then the project with its title. A
    // listener can thus adjust its paths before it handles the project.
    QCOMPARE(events, QStringList({"file " + oldPath + " > " + newPath,
                                  "project " + oldPath + " > " + newPath + " as My Title"}));
    const Project project = appDb()->projectDao.findByFullPath(newPath);
    QVERIFY(project.isValid());
    QCOMPARE(project.name(), QStringLiteral("My Title"));
    QVERIFY(!appDb()->projectDao.findByFullPath(oldPath).isValid());
    // Rows of opened files hold full paths, so those beneath the project have to follow the
    // folder.
    QVERIFY(appDb()->projectFileDao.findByFullPath(newPath + "/notes/a.md").isValid());
    QCOMPARE(ProjectConfigDatabase::create(newPath)->projectMetadataDao.getProjectDisplayName(),
             QStringLiteral("My Title"));
    // Metadata keys are relative to the project folder and stay valid.
    QCOMPARE(metadataOf(newPath, newPath + "/notes/a.md")->positionId(), 5);
}

void TstProjectFilesWork::renameProjectOntoExistingFolderKeepsPath()
{
    const QString parent = makeProject({"Mine/a.md", "Taken/b.md"}, QStringLiteral("projects"));
    const QString oldPath = parent + "/Mine";
    storeProject(oldPath, true, true, QDateTime::currentDateTime());

    const QStringList &events = recordRenames();
    QSignalSpy done(m_task.get(), &BackgroundTask::projectRenamed);
    m_task->renameProject(oldPath, QStringLiteral("Renamed"), QStringLiteral("Taken"));
    QVERIFY(done.wait(10000));

    // The folder name is taken, so the path stays and both signals give it as old and new. The
    // title is changed all the same, in the signal as in both databases.
    QCOMPARE(events, QStringList({"file " + oldPath + " > " + oldPath,
                                  "project " + oldPath + " > " + oldPath + " as Renamed"}));
    QCOMPARE(contentOf(parent + "/Taken/b.md"), QByteArray("Taken/b.md"));
    QCOMPARE(contentOf(oldPath + "/a.md"), QByteArray("Mine/a.md"));
    QCOMPARE(appDb()->projectDao.findByFullPath(oldPath).name(), QStringLiteral("Renamed"));
    QCOMPARE(ProjectConfigDatabase::create(oldPath)->projectMetadataDao.getProjectDisplayName(),
             QStringLiteral("Renamed"));
}

void TstProjectFilesWork::deleteRemovesFilesFoldersAndAllTheirRecords()
{
    // "dirt" starts like "dir" and must survive the deletion of that folder, for the same reason
    // as "older" in the rename test.
    const QString project = makeProject({"a.md", "dir/b.md", "dir/deep/er/c.md", "dirt/d.md", "keep.md"});
    const QString outside = makeProject({"x.md"}, QStringLiteral("outside"));
    storeMetadata(project, project + "/a.md", 1, true);
    storeMetadata(project, project + "/dir", 2);
    storeMetadata(project, project + "/dir/b.md", 1, true);
    storeMetadata(project, project + "/dir/deep", 1);
    storeMetadata(project, project + "/dir/deep/er/c.md", 1, false, true);
    storeMetadata(project, project + "/dirt/d.md", 1, true);
    // Metadata for a file that does not exist on disk. Deleting it has to clear the record
    // nevertheless.
    storeMetadata(project, project + "/gone.md", 3, true);
    storeMetadata(project, project + "/keep.md", 4, true);
    storeFile(project + "/a.md", true);
    storeFile(project + "/dir/deep/er/c.md", true);
    storeFile(project + "/dirt/d.md", true);
    storeFile(outside + "/x.md", true);

    const QStringList requested{project + "/a.md", project + "/dir", project + "/gone.md", outside + "/x.md"};
    QSignalSpy deleted(m_task.get(), &BackgroundTask::filesDeleted);
    m_task->deleteFiles({project}, requested);
    QVERIFY(deleted.wait(10000));

    // The three lists are the request, the items that could not be deleted and the entries that
    // keep a folder from going. A file that was already gone is not a failure, and neither is one
    // outside the given project.
    QCOMPARE(deleted.at(0), QVariantList({requested, QStringList(), QStringList()}));
    for (const QString &path : requested)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    // Also looks for paths that were not requested themselves: deleting a folder has to take along
    // the records of everything below it.
    for (const char *path : {"/a.md", "/dir", "/dir/b.md", "/dir/deep", "/dir/deep/er/c.md", "/gone.md"})
        QVERIFY2(!metadataOf(project, project + QLatin1String(path)), path);
    QVERIFY(!appDb()->projectFileDao.findByFullPath(project + "/a.md").isValid());
    QVERIFY(!appDb()->projectFileDao.findByFullPath(project + "/dir/deep/er/c.md").isValid());
    QVERIFY(!appDb()->projectFileDao.findByFullPath(outside + "/x.md").isValid());
    // Neighbours keep theirs; a new file at a deleted deep path starts unmarked.
    QVERIFY(metadataOf(project, project + "/dirt/d.md")->isDraft());
    QVERIFY(metadataOf(project, project + "/keep.md")->isDraft());
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/dirt/d.md").isValid());
    QVERIFY(QDir().mkpath(project + "/dir/deep/er"));
    QFile recreated(project + "/dir/deep/er/c.md");
    QVERIFY(recreated.open(QIODevice::WriteOnly));
    QVERIFY(!metadataOf(project, project + "/dir/deep/er/c.md"));
}

void TstProjectFilesWork::deleteThatFailsKeepsFilesAndRecords()
{
    const QString project = makeProject({"locked/a.md", "locked/sub/b.md", "free.md"});
    storeMetadata(project, project + "/locked", 1);
    storeMetadata(project, project + "/locked/a.md", 1, true);
    storeMetadata(project, project + "/locked/sub/b.md", 2, false, true);
    storeMetadata(project, project + "/free.md", 2, true);
    storeFile(project + "/locked/a.md", true);
    storeFile(project + "/locked/sub/b.md", true);
    storeFile(project + "/free.md", true);
    // Open the project database before the mount, so that its file exists.
    QVERIFY(ProjectConfigDatabase::create(project)->connection().isOpen());

    // Removing an entry needs write access to the folder that holds it, so a.md and sub are stuck
    // while their parent is read-only. The object lives until the test ends and so covers the
    // worker's attempt.
    ReadOnlyFolder readOnly(project + "/locked");
    if (!readOnly.isActive())
        QSKIP(qPrintable(readOnly.error()));

    // Two items inside the locked folder and one beside it; the order matters, as the expected
    // lists use positions 0 and 1. Both locked items count as failed, but just the sub-folder
    // appears in the third list, since that one names what keeps a folder and a.md is a plain
    // file.
    const QStringList requested{project + "/locked/a.md", project + "/locked/sub", project + "/free.md"};
    QSignalSpy deleted(m_task.get(), &BackgroundTask::filesDeleted);
    m_task->deleteFiles({project}, requested);
    QVERIFY(deleted.wait(10000));

    // The folder cannot leave its read-only parent: nothing of it goes.
    QCOMPARE(deleted.at(0), QVariantList({requested, QStringList({requested.at(0), requested.at(1)}),
                                          QStringList{requested.at(1)}}));
    QCOMPARE(contentOf(project + "/locked/a.md"), QByteArray("locked/a.md"));
    QCOMPARE(contentOf(project + "/locked/sub/b.md"), QByteArray("locked/sub/b.md"));
    QVERIFY(metadataOf(project, project + "/locked/a.md")->isDraft());
    QVERIFY(metadataOf(project, project + "/locked/sub/b.md")->isUnlisted());
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/locked/a.md").isValid());
    QVERIFY(appDb()->projectFileDao.findByFullPath(project + "/locked/sub/b.md").isValid());
    // The file that could go went, with its records.
    QVERIFY(!QFileInfo::exists(project + "/free.md"));
    QVERIFY(!metadataOf(project, project + "/free.md"));
    QVERIFY(!appDb()->projectFileDao.findByFullPath(project + "/free.md").isValid());
}

void TstProjectFilesWork::deleteLinkToFolderLeavesTargetAlone()
{
    // The link sits inside the project, and its target is a folder elsewhere. Deletion has to
    // remove the link and not descend through it.
    const QString project = makeProject({"a.md"});
    const QString elsewhere = makeProject({"precious.md", "inner/keep.md"}, QStringLiteral("elsewhere"));
    QVERIFY(QFile::link(elsewhere, project + "/link"));

    QSignalSpy deleted(m_task.get(), &BackgroundTask::filesDeleted);
    m_task->deleteFiles({project}, {project + "/link"});
    QVERIFY(deleted.wait(10000));

    QCOMPARE(deleted.at(0).at(1).toStringList(), QStringList());
    // Asks about the link itself. exists() follows a link to its target, so it would not tell
    // whether the link is still there.
    QVERIFY(!QFileInfo(project + "/link").isSymLink());
    QCOMPARE(contentOf(elsewhere + "/precious.md"), QByteArray("precious.md"));
    QCOMPARE(contentOf(elsewhere + "/inner/keep.md"), QByteArray("inner/keep.md"));
}

void TstProjectFilesWork::deleteFolderWithNamesThatAreNotUtf8_data()
{
    QTest::addColumn<QString>("readOnly");   // a sub-folder mounted read-only, or none
    QTest::addColumn<QStringList>("kept");   // what the result names, relative to the folder
    QTest::newRow("every entry can go") << QString() << QStringList();
    // The escaped bytes are the UTF-8 form of the replacement character, which stands in a QString
    // for a byte that could not be decoded. The result can therefore name such a file for display,
    // but its path no longer leads to it.
    QTest::newRow("entries that cannot go: nothing goes, those are named")
        << "Sub" << QStringList{"Sub/b.md", QString::fromUtf8("Sub/x\xef\xbf\xbdy.md")};
}

// A folder holding names that are not UTF-8 is deleted whole, by the bytes
// of its names; where one entry cannot go, none does, and the result names it.
void TstProjectFilesWork::deleteFolderWithNamesThatAreNotUtf8()
{
    QFETCH(QString, readOnly);
    QFETCH(QStringList, kept);
    const QString project = makeProject({"Notes/a.md", "Notes/Sub/b.md", "keep.md"});
    const QString folder = project + "/Notes";
    // These names are put together as bytes because a QString cannot carry them unchanged.
    // encodeName() gives the folder's path in the same form.
    for (const QByteArray &name : ByteNamedFiles::fixtureNames())
        QVERIFY(ByteNamedFiles::write(QFile::encodeName(folder) + '/' + name, "bytes of " + name));
    storeMetadata(project, project + "/Notes/a.md", 1, true);
    // Taken before the lock and the request, to be compared with the folder after a failed
    // deletion. The count makes sure that the byte-named files really were created, as the test
    // would prove little without them.
    const auto before = ByteNamedFiles::readTree(QFile::encodeName(folder));
    QCOMPARE(before.size(), 5);

    std::unique_ptr<ReadOnlyFolder> locked;
    if (!readOnly.isEmpty()) {
        // Set after the files were written, because writing into a read-only folder would fail.
        locked = std::make_unique<ReadOnlyFolder>(folder + "/" + readOnly);
        if (!locked->isActive())
            QSKIP(qPrintable(locked->error()));
    }
    QSignalSpy deleted(m_task.get(), &BackgroundTask::filesDeleted);
    m_task->deleteFiles({project}, {folder});
    QVERIFY(deleted.wait(10000));

    QStringList keptPaths;
    for (const QString &entry : kept)
        keptPaths << folder + "/" + entry;
    if (kept.isEmpty()) {
        QCOMPARE(deleted.at(0), QVariantList({QStringList{folder}, QStringList(), QStringList()}));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!metadataOf(project, project + "/Notes/a.md"));
    } else {
        // The folder is listed as failed once, and the third list names the entries in it by full
        // path. A file that could have gone, such as Notes/a.md, is not named, although it stays
        // too.
        QCOMPARE(deleted.at(0), QVariantList({QStringList{folder}, QStringList{folder}, keptPaths}));
        // Compares the whole tree with the earlier reading, so a folder emptied in part would be
        // noticed even where the names are not UTF-8.
        QCOMPARE(ByteNamedFiles::readTree(QFile::encodeName(folder)), before);
        QVERIFY(metadataOf(project, project + "/Notes/a.md")->isDraft());
    }
    QCOMPARE(contentOf(project + "/keep.md"), QByteArray("keep.md"));
}

QUILLORY_TEST_MAIN_CORE(TstProjectFilesWork)
#include "tst_projectfileswork.moc"
