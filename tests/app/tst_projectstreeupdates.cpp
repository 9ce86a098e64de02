#include "ProjectsTreeTestSupport.h"
#include "support/TestEnvironment.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "core/db/FileMetadataCache.h"
#include "core/files/ProjectNodeType.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/ReadOnlyFolder.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QApplication>
#include <QDirIterator>
#include <QSaveFile>
#include <QSignalSpy>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

namespace {

// What a row holds for its item, its path relative to the project first;
// ids and write times are the database's own.
QString rowText(const QString &projectPath, const FileMetadata &row)
{
    return QStringList{QDir(projectPath).relativeFilePath(QDir(projectPath).filePath(row.fullPath())),
                       QString::number(row.positionId()), row.isDraft() ? "draft" : "-",
                       row.isUnlisted() ? "unlisted" : "-", row.coverImageUrl(), row.coverImageDesc(),
                       row.contentTemplate(), row.directoryTemplate(), row.authorName()}
        .join(QLatin1Char('|'));
}

// Every row of the project, by relative path, read through a connection of
// the test's own.
QMap<QString, QString> rowsOf(const QString &projectPath)
{
    QMap<QString, QString> rows;
    const auto database = ProjectConfigDatabase::create(projectPath);
    const FileMetadata::ListPtr all = database->fileMetadataDao.findAll();
    for (const FileMetadata::Ptr &row : *all)
        rows.insert(QDir(projectPath).relativeFilePath(QDir(projectPath).filePath(row->fullPath())),
                    rowText(projectPath, *row));
    return rows;
}

// Settings beyond the order and marks: cover, templates, author.
void storeSettings(const QString &projectPath, const QString &path, const QString &tag)
{
    const auto database = ProjectConfigDatabase::create(projectPath);
    const FileMetadata::Ptr stored = database->fileMetadataDao.findByFullPath(path);
    FileMetadata row = stored ? *stored : FileMetadata(path);
    row.setCoverImageUrl(tag + ".png");
    row.setCoverImageDesc(tag + " cover");
    row.setContentTemplate("content_template_0_" + tag + ".html");
    row.setDirectoryTemplate("directory_template_1_" + tag + ".html");
    row.setAuthorName("Author of " + tag);
    QVERIFY(database->fileMetadataDao.addOrUpdate(row));
}

// The project's documents in the order of the site's page model (drafts
// included: the generator leaves them out).
QStringList siteDocuments(const QString &projectPath)
{
    ProjectContextBuilder builder(projectPath, QString(), Project());
    const auto context = builder.build(nullptr);
    QStringList names;
    for (const QString &path : context->documentFilePaths())
        names << QDir(projectPath).relativeFilePath(path);
    return names;
}

// The pages of documents a website export of the project writes.
QStringList sitePages(const QString &projectPath)
{
    const QString output = TestEnvironment::makeTempDir("site");
    ProjectSiteGenerator generator(projectPath, output, QString());
    if (!generator.generate())
        return {"<failed>"};
    QStringList pages;
    QDirIterator it(output, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << QDir(output).relativeFilePath(it.next());
    pages.sort();
    return pages;
}

QStringList treeOrderOf(const QString &projectPath)
{
    ProjectsTreeModel fresh;
    return childNames(fresh, open(fresh, projectPath));
}

// The rename fixture: four items in a manual order, a draft document with a
// cover and templates, and a folder of two documents, one a draft with its
// own cover and templates (drafts only: the site has no such templates).
QString makeRenameFixture(const QString &prefix)
{
    const QString project = makeProject({"Alpha.md", "Beta.md", "Gamma.md", "Notes/one.md", "Notes/two.md"}, prefix);
    storeOrder(project, {"Gamma.md", "Beta.md", "Notes", "Alpha.md"});
    storeOrder(project, {"Notes/two.md", "Notes/one.md"});
    storeMarks(project, project + "/Beta.md", true, false);
    storeMarks(project, project + "/Notes/one.md", true, true);
    storeSettings(project, project + "/Beta.md", "beta");
    storeSettings(project, project + "/Notes/one.md", "one");
    return project;
}

} // namespace

// The worker's results are emitted here on the front object, as the worker
// would; the tree must follow them without any request having run.
class TstProjectsTreeUpdates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void renameToTheSameNameKeepsTheItem();
    void renameReloadsAFolderAndKeepsTheOrder();
    void aSavedOrderKeepsFilesNotListedYet();
    void renameProjectShowsTheNewName();
    void deletionAcrossTwoFoldersEmitsOnce();
    void failedDeletionKeepsTheRow();
    void deletingAProjectRemovesItsRow();
    void movesLoadTheTargetFolder();
    void copies();
    void draftMarkIcons();
    void addedFilesAreListedOnce();
    void outsideRenameAndDeletion();
    void watchesStayBounded();
    void newDocumentBelowTheLastFile();
    void newItemsAboveAndInside();
    void newDocumentNeverReplacesAFile();
    void newDocumentInAMissingFolderOpensItsProject();
    void existenceTestAndReceivingFolder();
    void aSavedDocumentKeepsItsPlace();
    void outsideRenameCarriesTheRows_data();
    void outsideRenameCarriesTheRows();
    void rowsOfGoneEntriesStay();
    void renameAndMoveOntoAGoneDraftsName();
    void aRenameTheDatabaseCannotTakeIsRefused();
    void newFoldersInARowStayWhereTheyAre_data();
    void newFoldersInARowStayWhereTheyAre();

private:
    QStandardItem *item(const QString &path) { return m_model->itemFromIndex(m_model->getIndexByFullPath(path)); }

    std::unique_ptr<ProjectsTreeModel> m_model;
};

void TstProjectsTreeUpdates::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_model = std::make_unique<ProjectsTreeModel>();
}

void TstProjectsTreeUpdates::cleanup()
{
    m_model.reset();
}

void TstProjectsTreeUpdates::renameToTheSameNameKeepsTheItem()
{
    const QString project = makeProject({"a.md", "b.md"});
    storeOrder(project, {"b.md", "a.md"});
    const QModelIndex root = open(*m_model, project);
    QSignalSpy renamed(m_model.get(), &ProjectsTreeModel::fileRenamed);

    // A rename the worker could not make reports the old path twice.
    emit BackgroundTask::get()->fileRenamed(project + "/a.md", project + "/a.md");
    QCOMPARE(renamed.count(), 1);
    const QModelIndex index = renamed.at(0).at(0).toModelIndex();
    QCOMPARE(nameOf(index), QStringLiteral("a.md"));
    QCOMPARE(index.data(ProjectsTreeModel::FilePathRole).toString(), project + "/a.md");
    QCOMPARE(childNames(*m_model, root), QStringList({"b.md", "a.md"}));

    // The folder's order is saved again: b, a.
    QTRY_COMPARE_WITH_TIMEOUT(metadataOf(project, project + "/a.md") ? metadataOf(project, project + "/a.md")->positionId()
                                                                      : -1,
                              qint64(2), 10000);
    QCOMPARE(metadataOf(project, project + "/b.md")->positionId(), qint64(1));
}

void TstProjectsTreeUpdates::renameReloadsAFolderAndKeepsTheOrder()
{
    const QString project = makeProject({"first.md", "never/x.md", "empty/"});
    storeOrder(project, {"never", "empty", "first.md"});
    const QModelIndex root = open(*m_model, project);
    QVERIFY(QDir(project).rename("never", "renamed"));
    // The rows go with it, as the worker's rename carries them.
    QVERIFY(ProjectConfigDatabase::create(project)->fileMetadataDao.carryRows(project + "/never",
                                                                              project + "/renamed"));
    QSignalSpy renamed(m_model.get(), &ProjectsTreeModel::fileRenamed);

    emit BackgroundTask::get()->fileRenamed(project + "/never", project + "/renamed");
    QCOMPARE(renamed.count(), 1);
    const QModelIndex folder = renamed.at(0).at(0).toModelIndex();
    QCOMPARE(folder.row(), 0);
    QCOMPARE(nameOf(folder), QStringLiteral("renamed"));
    QCOMPARE(folder.data(Qt::DisplayRole).toString(), QStringLiteral("renamed"));
    // Only its placeholder was below it: it is read again, under the new path.
    QVERIFY(m_model->childrenLoaded(folder));
    QCOMPARE(m_model->getChildrenPaths(folder), QStringList{project + "/renamed/x.md"});
    QCOMPARE(iconOf(folder), QStringLiteral(":/icons/folder.svg"));

    // The order the rename stores is on disk before the next change, as
    // the worker's own next rename would come after it.
    QSignalSpy flushed(BackgroundTask::get(), &BackgroundTask::unmarkedAsDraft);
    BackgroundTask::get()->unmarkAsDraft(project, {});
    QVERIFY(flushed.wait(10000));

    // An empty loaded folder has nothing to read again.
    QVERIFY(QDir(project).rename("empty", "still-empty"));
    QVERIFY(ProjectConfigDatabase::create(project)->fileMetadataDao.carryRows(project + "/empty",
                                                                              project + "/still-empty"));
    emit BackgroundTask::get()->fileRenamed(project + "/empty", project + "/still-empty");
    QCOMPARE(m_model->getChildrenPaths(root),
             QStringList({project + "/renamed", project + "/still-empty", project + "/first.md"}));
}

// A file another program brought back whose notice has not come yet: the
// tree does not list it, and the order a rename in its folder stores keeps
// its row, marks and place, as the rows hold them.
void TstProjectsTreeUpdates::aSavedOrderKeepsFilesNotListedYet()
{
    const QString project = makeProject({"a.md", "b.md", "c.md"});
    storeOrder(project, {"a.md", "late.md", "b.md", "c.md"});
    storeMarks(project, project + "/late.md", true, false);
    const QModelIndex root = open(*m_model, project);
    QCOMPARE(childNames(*m_model, root), QStringList({"a.md", "b.md", "c.md"}));
    QFile late(project + "/late.md");
    QVERIFY(late.open(QIODevice::WriteOnly) && late.write("# Late\n") == 7);
    late.close();

    QSignalSpy renamed(m_model.get(), &ProjectsTreeModel::fileRenamed);
    BackgroundTask::get()->renameFile(project, project + "/c.md", "c2.md");
    QVERIFY(renamed.wait(10000));

    const auto stored = [&project]() {
        QStringList positions;
        for (const char *name : {"a.md", "late.md", "b.md", "c2.md"}) {
            const FileMetadata::Ptr row = metadataOf(project, project + "/" + QLatin1String(name));
            positions << (row ? QString::number(row->positionId()) : QStringLiteral("none"));
        }
        return positions;
    };
    QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringList({"1", "2", "3", "4"}), 10000);
    QVERIFY(metadataOf(project, project + "/late.md")->isDraft());
}

void TstProjectsTreeUpdates::renameProjectShowsTheNewName()
{
    const QString parent = makeProject({"Old Name/a.md"}, "parent");
    const QString oldPath = parent + "/Old Name";
    const QString newPath = parent + "/New Name";
    open(*m_model, oldPath);
    QVERIFY(QDir(parent).rename("Old Name", "New Name"));

    emit BackgroundTask::get()->fileRenamed(oldPath, newPath);
    emit BackgroundTask::get()->projectRenamed(oldPath, newPath, "A New Title");
    const QModelIndex root = m_model->index(0, 0);
    QCOMPARE(root.data(Qt::DisplayRole).toString(), QStringLiteral("A New Title"));
    QCOMPARE(nameOf(root), QStringLiteral("New Name"));
    QCOMPARE(root.data(ProjectsTreeModel::FilePathRole).toString(), newPath);
    QCOMPARE(m_model->getChildrenPaths(root), QStringList{newPath + "/a.md"});
}

void TstProjectsTreeUpdates::deletionAcrossTwoFoldersEmitsOnce()
{
    const QString project = makeProject({"one/a.md", "one/keep.md", "two/b.md", "two/keep.md"});
    open(*m_model, project);
    const QModelIndex two = m_model->getIndexByFullPath(project + "/two");
    QVERIFY(m_model->getIndexByFullPath(project + "/one/a.md").isValid());
    QVERIFY(m_model->getIndexByFullPath(project + "/two/b.md").isValid());
    QVERIFY(QFile::remove(project + "/one/a.md") && QFile::remove(project + "/two/b.md"));

    QSignalSpy deleted(m_model.get(), &ProjectsTreeModel::filesDeleted);
    QSignalSpy counted(m_model.get(), &ProjectsTreeModel::projectCountChanged);
    emit BackgroundTask::get()->filesDeleted({project + "/one/a.md", project + "/two/b.md"}, {}, {});
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toModelIndex(), two);
    QCOMPARE(counted.count(), 0);
    QCOMPARE(childNames(*m_model, m_model->getIndexByFullPath(project + "/one")), QStringList{"keep.md"});
    QCOMPARE(childNames(*m_model, two), QStringList{"keep.md"});
}

void TstProjectsTreeUpdates::failedDeletionKeepsTheRow()
{
    const QString project = makeProject({"locked.md", "gone.md", "dir/x.md", "dir/y.md"});
    open(*m_model, project);
    QVERIFY(m_model->getIndexByFullPath(project + "/dir/x.md").isValid());
    QVERIFY(QFile::remove(project + "/gone.md") && QFile::remove(project + "/dir/y.md"));

    QSignalSpy deleted(m_model.get(), &ProjectsTreeModel::filesDeleted);
    emit BackgroundTask::get()->filesDeleted({project + "/locked.md", project + "/gone.md", project + "/dir"},
                                             {project + "/locked.md", project + "/dir"}, {});
    QCOMPARE(deleted.count(), 1);
    QVERIFY(m_model->getIndexByFullPath(project + "/locked.md").isValid());
    QCOMPARE(childNames(*m_model, m_model->index(0, 0)).contains("gone.md"), false);
    // The folder that could not be removed whole shows what is left in it.
    QCOMPARE(childNames(*m_model, m_model->getIndexByFullPath(project + "/dir")), QStringList{"x.md"});
}

void TstProjectsTreeUpdates::deletingAProjectRemovesItsRow()
{
    const QString project = makeProject({"a.md"});
    const QString other = makeProject({"b.md"});
    open(*m_model, project);
    open(*m_model, other);
    QSignalSpy counted(m_model.get(), &ProjectsTreeModel::projectCountChanged);
    QSignalSpy deleted(m_model.get(), &ProjectsTreeModel::filesDeleted);
    QVERIFY(QDir(project).removeRecursively());
    emit BackgroundTask::get()->filesDeleted({project}, {}, {});
    QCOMPARE(counted.count(), 1);
    QCOMPARE(deleted.count(), 1);
    QVERIFY(!deleted.at(0).at(0).toModelIndex().isValid());
    QCOMPARE(m_model->getOpenedProjectPaths(), QStringList{other});
}

void TstProjectsTreeUpdates::movesLoadTheTargetFolder()
{
    const QString project = makeProject({"a.md", "b.md", "target/deep/old.md", "target/old.md"});
    const QModelIndex root = open(*m_model, project);
    const QModelIndex target = m_model->getIndexByFullPath(project + "/target");
    QVERIFY(!m_model->childrenLoaded(target));
    QVERIFY(QFile::rename(project + "/a.md", project + "/target/a.md"));
    QVERIFY(QFile::rename(project + "/b.md", project + "/target/b.md"));

    QSignalSpy moved(m_model.get(), &ProjectsTreeModel::filesMovedInto);
    QMap<QString, QString> map{{project + "/a.md", project + "/target/a.md"},
                               {project + "/b.md", project + "/target/b.md"}};
    emit BackgroundTask::get()->filesMovedInto(map, project + "/target");
    QCOMPARE(moved.count(), 1);
    const QModelIndexList indexes = moved.at(0).at(0).value<QModelIndexList>();
    QCOMPARE(m_model->getFilePathsByIndexes(indexes), QStringList({project + "/target/a.md", project + "/target/b.md"}));
    QCOMPARE(moved.at(0).at(1).toModelIndex(), target);
    QVERIFY(m_model->childrenLoaded(target));
    QCOMPARE(childNames(*m_model, root), QStringList{"target"});

    // Before or after a file: into that file's folder.
    QVERIFY(QFile::rename(project + "/target/a.md", project + "/target/deep/a.md"));
    emit BackgroundTask::get()->filesMovedBefore({{project + "/target/a.md", project + "/target/deep/a.md"}},
                                                 project + "/target/deep/old.md");
    QCOMPARE(moved.count(), 2);
    QCOMPARE(moved.at(1).at(1).toModelIndex(), m_model->getIndexByFullPath(project + "/target/deep"));
    QCOMPARE(m_model->getFilePathsByIndexes(moved.at(1).at(0).value<QModelIndexList>()),
             QStringList{project + "/target/deep/a.md"});
    QVERIFY(!childNames(*m_model, target).contains("a.md"));

    QVERIFY(QFile::rename(project + "/target/b.md", project + "/target/deep/b.md"));
    emit BackgroundTask::get()->filesMovedAfter({{project + "/target/b.md", project + "/target/deep/b.md"}},
                                                project + "/target/deep/old.md");
    QCOMPARE(moved.count(), 3);
    QCOMPARE(moved.at(2).at(1).toModelIndex(), m_model->getIndexByFullPath(project + "/target/deep"));
    QVERIFY(childNames(*m_model, m_model->getIndexByFullPath(project + "/target/deep")).contains("b.md"));
}

void TstProjectsTreeUpdates::copies()
{
    const QString project = makeProject({"a.md", "to/x.md"});
    open(*m_model, project);
    const QModelIndex to = m_model->getIndexByFullPath(project + "/to");
    QVERIFY(m_model->getIndexByFullPath(project + "/to/x.md").isValid());
    QVERIFY(QFile::copy(project + "/a.md", project + "/to/a.md"));

    QSignalSpy copied(m_model.get(), &ProjectsTreeModel::fileCopied);
    emit BackgroundTask::get()->fileCopied(project + "/a.md", project + "/to/a.md", true);
    QCOMPARE(copied.count(), 1);
    QCOMPARE(copied.at(0).at(0).toModelIndex().data(ProjectsTreeModel::FilePathRole).toString(),
             project + "/to/a.md");

    QVERIFY(QFile::copy(project + "/a.md", project + "/to/b.md"));
    QSignalSpy many(m_model.get(), &ProjectsTreeModel::filesCopied);
    emit BackgroundTask::get()->filesCopied({project + "/a.md"}, project + "/to", {});
    QCOMPARE(many.count(), 1);
    QCOMPARE(many.at(0).at(0).toModelIndex(), to);
    QVERIFY(childNames(*m_model, to).contains("b.md"));
    emit BackgroundTask::get()->filesCopied({project + "/a.md"}, project + "/nowhere", {project + "/a.md"});
    QVERIFY(!many.at(1).at(0).toModelIndex().isValid());
}

void TstProjectsTreeUpdates::draftMarkIcons()
{
    const QString project = makeProject({"a.md", "dir/b.md", "site/index.md"});
    Project record(project);
    record.setSiteOutputPath(project + "/site");
    m_model->openProject(record);
    const QModelIndex a = m_model->getIndexByFullPath(project + "/a.md");
    const QModelIndex dir = m_model->getIndexByFullPath(project + "/dir");
    const QModelIndex site = m_model->getIndexByFullPath(project + "/site");
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);

    // The worker has written the rows when it answers.
    storeMarks(project, project + "/a.md", true, false);
    storeMarks(project, project + "/dir", true, false);
    storeMarks(project, project + "/site", true, false);
    emit BackgroundTask::get()->markedAsDraft({project + "/a.md", project + "/dir", project + "/site",
                                               project + "/not-listed.md"},
                                              true);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(iconOf(a), QStringLiteral(":/icons/file_text_draft.svg"));
    QCOMPARE(iconOf(dir), QStringLiteral(":/icons/folder_draft.svg"));
    QCOMPARE(iconOf(site), QStringLiteral(":/icons/folder_output_light.svg"));
    QVERIFY(m_model->isDraft(project + "/site"));

    storeMarks(project, project + "/dir", true, true);
    emit BackgroundTask::get()->markedAsUnlisted({project + "/dir"}, true);
    QCOMPARE(iconOf(dir), QStringLiteral(":/icons/folder_draft_unlisted.svg"));
    storeMarks(project, project + "/dir", false, true);
    emit BackgroundTask::get()->unmarkedAsDraft({project + "/dir"}, true);
    QCOMPARE(iconOf(dir), QStringLiteral(":/icons/folder_unlisted.svg"));
    storeMarks(project, project + "/dir", false, false);
    emit BackgroundTask::get()->unmarkedAsUnlisted({project + "/dir"}, true);
    QCOMPARE(iconOf(dir), QStringLiteral(":/icons/folder.svg"));
    QVERIFY(!dir.data(ProjectsTreeModel::IsDraftRole).toBool());
    QVERIFY(!dir.data(ProjectsTreeModel::IsUnlistedRole).toBool());
    // The cache follows the database: a new item reads the marks from it.
    QVERIFY(m_model->getMetadataCache(project)->getByFilePath(project + "/a.md")->isDraft());
    QVERIFY(!m_model->getMetadataCache(project)->getByFilePath(project + "/dir")->isDraft());
}

void TstProjectsTreeUpdates::addedFilesAreListedOnce()
{
    const QString project = makeProject({"open/a.md", "closed/b.md"});
    open(*m_model, project);
    const QModelIndex openFolder = m_model->getIndexByFullPath(project + "/open");
    m_model->loadChildren(openFolder);
    const QModelIndex closed = m_model->getIndexByFullPath(project + "/closed");

    QVERIFY(QFile(project + "/open/shot.png").open(QIODevice::WriteOnly));
    emit SignalBus::get()->fileAddedInternally(project + "/open/shot.png");
    QCOMPARE(childNames(*m_model, openFolder), QStringList({"a.md", "shot.png"}));
    // Reported twice (and found by a look-up before): still one row.
    emit SignalBus::get()->fileAddedExternally(project + "/open/shot.png");
    QCOMPARE(childNames(*m_model, openFolder), QStringList({"a.md", "shot.png"}));

    // A folder from outside is listed with what it holds.
    QVERIFY(QDir().mkpath(project + "/open/new/inner"));
    emit SignalBus::get()->fileAddedExternally(project + "/open/new");
    const QModelIndex added = m_model->getIndexByFullPath(project + "/open/new");
    QCOMPARE(typeOf(added), int(ProjectNodeType::Folder));
    QVERIFY(m_model->childrenLoaded(added));
    QCOMPARE(childNames(*m_model, added), QStringList{"inner"});

    // Into a folder not yet read: beside its placeholder until it is.
    QVERIFY(QFile(project + "/closed/c.md").open(QIODevice::WriteOnly));
    emit SignalBus::get()->fileAddedExternally(project + "/closed/c.md");
    QVERIFY(childNames(*m_model, closed).contains("c.md"));

    // Dot-entries (the database journal) and vanished files are not listed.
    QVERIFY(QFile(project + "/open/.qyconfig-journal").open(QIODevice::WriteOnly));
    emit SignalBus::get()->fileAddedExternally(project + "/open/.qyconfig-journal");
    emit SignalBus::get()->fileAddedExternally(project + "/open/vanished.md");
    QCOMPARE(childNames(*m_model, openFolder), QStringList({"new", "a.md", "shot.png"}));
    // Outside every project: nothing.
    emit SignalBus::get()->fileAddedExternally(QDir::tempPath() + "/x.md");
}

void TstProjectsTreeUpdates::outsideRenameAndDeletion()
{
    const QString project = makeProject({"dir/a.md", "b.md"});
    open(*m_model, project);
    QVERIFY(m_model->getIndexByFullPath(project + "/dir/a.md").isValid());
    QVERIFY(QDir(project).rename("dir", "moved"));
    emit SignalBus::get()->fileRenamedExternally(project + "/dir", project + "/moved");
    const QModelIndex moved = m_model->getIndexByFullPath(project + "/moved");
    QCOMPARE(nameOf(moved), QStringLiteral("moved"));
    QCOMPARE(m_model->getChildrenPaths(moved), QStringList{project + "/moved/a.md"});

    QVERIFY(QFile::rename(project + "/b.md", project + "/.b.md"));
    emit SignalBus::get()->fileRenamedExternally(project + "/b.md", project + "/.b.md");
    QCOMPARE(childNames(*m_model, m_model->index(0, 0)), QStringList{"moved"});

    // A project folder gone (an unmounted disk): the row goes, the stored
    // record stays as it was.
    Project record(project);
    record.setOpened(true);
    appDb()->projectDao.insert(record);
    QSignalSpy counted(m_model.get(), &ProjectsTreeModel::projectCountChanged);
    emit SignalBus::get()->fileDeletedExternally(project);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(m_model->projectCount(), 0);
    QVERIFY(appDb()->projectDao.findByFullPath(project).opened());
}

// Every folder of an open project is watched, listed in the tree or not
// (a change in a folder never expanded is heard too), and no more: reading
// a folder again adds none, a removed folder takes its watch with it.
void TstProjectsTreeUpdates::watchesStayBounded()
{
    const QString project = makeProject({"a/b/c/d.md", "e/f.md", "g.md"});
    open(*m_model, project);
    // The parent folder, the project and its five folders.
    const int opened = m_model->watchedFolderCount();
    QCOMPARE(opened, 6);
    QVERIFY(FileSystemMonitor::watchedPaths().contains(project + "/a/b/c"));
    QVERIFY(m_model->getIndexByFullPath(project + "/a/b/c/d.md").isValid());
    QVERIFY(m_model->getIndexByFullPath(project + "/e/f.md").isValid());
    QCOMPARE(m_model->watchedFolderCount(), opened);

    for (int i = 0; i < 5; ++i)
        m_model->loadChildren(m_model->index(0, 0));
    QCOMPARE(m_model->watchedFolderCount(), opened);
    QVERIFY(FileSystemMonitor::watchedPaths().contains(project + "/a/b/c"));

    // A removed folder takes its watches with it, once the change has settled.
    QVERIFY(m_model->getIndexByFullPath(project + "/a/b/c/d.md").isValid());
    QVERIFY(QDir(project + "/a").removeRecursively());
    emit BackgroundTask::get()->filesDeleted({project + "/a"}, {}, {});
    QTRY_COMPARE(m_model->watchedFolderCount(), opened - 3);
    QVERIFY(!FileSystemMonitor::watchedPaths().contains(project + "/a/b"));

    QVERIFY(m_model->closeProject(project));
    QCOMPARE(m_model->watchedFolderCount(), 0);
}

void TstProjectsTreeUpdates::newDocumentBelowTheLastFile()
{
    const QString project = makeProject({"x.md", "y.md", "z.md"});
    storeOrder(project, {"x.md", "y.md", "z.md"});
    const QModelIndex root = open(*m_model, project);
    const QModelIndex last = m_model->getIndexByFullPath(project + "/z.md");

    // The projects page answers the request with a reorder within the folder
    // (which makes new items: the request's paths are read when it comes).
    QList<QStringList> requests;
    connect(m_model.get(), &ProjectsTreeModel::moveAfterRequested, m_model.get(),
            [&](const QModelIndexList &sources, const QModelIndex &target) {
                requests << m_model->getFilePathsByIndexes(sources + QModelIndexList{target});
            });
    connect(m_model.get(), &ProjectsTreeModel::moveAfterRequested, m_model.get(),
            &ProjectsTreeModel::reorderFilesAfter);
    QSignalSpy reordered(m_model.get(), &ProjectsTreeModel::filesReordered);

    const QModelIndex created = m_model->newDocument(last, ProjectNodeItem::Below, "new.md");
    QVERIFY(created.isValid());
    QVERIFY(QFileInfo(project + "/new.md").isFile());
    QCOMPARE(QFileInfo(project + "/new.md").size(), qint64(0));
    QCOMPARE(requests, QList<QStringList>{QStringList({project + "/new.md", project + "/z.md"})});
    QCOMPARE(reordered.count(), 1);
    QCOMPARE(childNames(*m_model, root), QStringList({"x.md", "y.md", "z.md", "new.md"}));
    QCOMPARE(created.data(ProjectsTreeModel::FilePathRole).toString(), project + "/new.md");
}

void TstProjectsTreeUpdates::newItemsAboveAndInside()
{
    const QString project = makeProject({"x.md", "dir/in.md"});
    storeOrder(project, {"dir", "x.md"});
    const QModelIndex root = open(*m_model, project);
    QSignalSpy before(m_model.get(), &ProjectsTreeModel::moveBeforeRequested);
    QSignalSpy after(m_model.get(), &ProjectsTreeModel::moveAfterRequested);

    const QModelIndex folder = m_model->newFolder(m_model->getIndexByFullPath(project + "/x.md"),
                                                  ProjectNodeItem::Above, "made");
    QVERIFY(QFileInfo(project + "/made").isDir());
    QCOMPARE(typeOf(folder), int(ProjectNodeType::Folder));
    QCOMPARE(before.count(), 1);
    QCOMPARE(before.at(0).at(1).toModelIndex().data(ProjectsTreeModel::FilePathRole).toString(), project + "/x.md");

    // Inside: the sorted place, no request.
    const QModelIndex inside = m_model->newDocument(m_model->getIndexByFullPath(project + "/dir"),
                                                    ProjectNodeItem::Inside, "inner.md");
    QCOMPARE(inside.parent(), m_model->getIndexByFullPath(project + "/dir"));
    QVERIFY(QFileInfo(project + "/dir/inner.md").isFile());
    QCOMPARE(before.count() + after.count(), 1);

    // A file target with Inside means the file's folder.
    const QModelIndex beside = m_model->newDocument(m_model->getIndexByFullPath(project + "/x.md"),
                                                    ProjectNodeItem::Inside, "beside.md");
    QCOMPARE(beside.parent(), root);

    // Names that would leave the folder are refused.
    for (const QString &name : {QStringLiteral("../out.md"), QStringLiteral("/tmp/abs.md"), QString()}) {
        QVERIFY(!m_model->newDocument(root, ProjectNodeItem::Inside, name).isValid());
        QVERIFY(!m_model->newFolder(root, ProjectNodeItem::Inside, name).isValid());
    }
    QVERIFY(!QFileInfo::exists(QFileInfo(project).path() + "/out.md"));
}

void TstProjectsTreeUpdates::newDocumentNeverReplacesAFile()
{
    const QString project = makeProject({"x.md"});
    const QModelIndex root = open(*m_model, project);
    // Appeared between the dialog's existence test and the creation.
    QFile appeared(project + "/taken.md");
    QVERIFY(appeared.open(QIODevice::WriteOnly));
    appeared.write("precious");
    appeared.close();

    QVERIFY(!m_model->newDocument(root, ProjectNodeItem::Inside, "taken.md").isValid());
    QCOMPARE(contentOf(project + "/taken.md"), QByteArray("precious"));
    bool created = true;
    m_model->createDocumentFileOnDisk(project, "taken.md", &created);
    QVERIFY(!created);
    QCOMPARE(contentOf(project + "/taken.md"), QByteArray("precious"));
}

void TstProjectsTreeUpdates::newDocumentInAMissingFolderOpensItsProject()
{
    const QString base = makeProject({}, "base");
    const QString folder = base + "/new/chain/of/folders";
    // The main window opens the project it is asked for.
    QStringList asked;
    connect(SignalBus::get(), &SignalBus::openProjectOfNewDocumentOrFolder, m_model.get(),
            [&](const QString &path) {
                asked << path;
                m_model->openProject(Project(path));
            });
    const QModelIndex created = m_model->newDocument(folder, "first.md");
    QCOMPARE(asked, QStringList{folder});
    QVERIFY(created.isValid());
    QVERIFY(QFileInfo(folder + "/first.md").isFile());
    QCOMPARE(m_model->getOpenedProjectPaths(), QStringList{folder});

    // A folder inside that project now: the project is detected upward.
    const QModelIndex sub = m_model->newFolder(folder + "/sub", "inner");
    QCOMPARE(asked.last(), folder);
    QCOMPARE(sub.data(ProjectsTreeModel::FilePathRole).toString(), folder + "/sub/inner");
    QVERIFY(QFileInfo(folder + "/sub/inner").isDir());
    QCOMPARE(m_model->projectCount(), 1);
}

void TstProjectsTreeUpdates::existenceTestAndReceivingFolder()
{
    QVERIFY(!m_model->getFolderForNewItemByTargetIndex(QModelIndex()).isValid());
    QVERIFY(!m_model->checkIfExistsOnCreatingNew(QModelIndex(), "x.md"));
    QVERIFY(!m_model->newDocument(QModelIndex(), ProjectNodeItem::Inside, "x.md").isValid());

    const QString project = makeProject({"x.md", "dir/y.md"});
    const QModelIndex root = open(*m_model, project);
    const QModelIndex x = m_model->getIndexByFullPath(project + "/x.md");
    const QModelIndex dir = m_model->getIndexByFullPath(project + "/dir");
    QCOMPARE(m_model->getFolderForNewItemByTargetIndex(QModelIndex()), root);
    QCOMPARE(m_model->getFolderForNewItemByTargetIndex(x), root);
    QCOMPARE(m_model->getFolderForNewItemByTargetIndex(dir), dir);
    QVERIFY(m_model->checkIfExistsOnCreatingNew(x, "x.md"));
    QVERIFY(m_model->checkIfExistsOnCreatingNew(dir, "y.md"));
    QVERIFY(!m_model->checkIfExistsOnCreatingNew(x, "y.md"));
}

void TstProjectsTreeUpdates::aSavedDocumentKeepsItsPlace()
{
    const QString project = makeProject({});
    const QModelIndex root = open(*m_model, project);
    // Made from the tree, A and then B: the newer first.
    QVERIFY(m_model->newDocument(project, QStringLiteral("A.md")).isValid());
    TestEnvironment::waitUntilBornLaterThan(project + "/A.md");
    QVERIFY(m_model->newDocument(project, QStringLiteral("B.md")).isValid());
    QCOMPARE(childNames(*m_model, root), QStringList({"B.md", "A.md"}));

    // The tree as it lists the folder anew, and the site's contents (the
    // merged PDF takes the same page model).
    const auto treeOrder = [&project]() {
        ProjectsTreeModel fresh;
        return childNames(fresh, open(fresh, project));
    };
    const auto siteOrder = [&project]() {
        ProjectContextBuilder builder(project, QString(), Project());
        const auto context = builder.build(nullptr);
        QStringList names;
        for (const auto &document : *context->documents())
            names << QFileInfo(document->fullDocumentPath()).fileName();
        return names;
    };
    QCOMPARE(siteOrder(), QStringList({"B.md", "A.md"}));

    // A typed into and saved: the file is replaced, and born anew.
    TestEnvironment::waitUntilBornLaterThan(project + "/B.md");
    QSaveFile save(project + "/A.md");
    QVERIFY(save.open(QIODevice::WriteOnly));
    save.write("# A\n\nTyped into.\n");
    QVERIFY(save.commit());
    QCOMPARE(treeOrder(), QStringList({"B.md", "A.md"}));
    QCOMPARE(siteOrder(), QStringList({"B.md", "A.md"}));

    // Renamed through the worker, as the tree's rename does: in its place too.
    QSignalSpy renamed(BackgroundTask::get(), &BackgroundTask::fileRenamed);
    BackgroundTask::get()->renameFile(project, project + "/A.md", QStringLiteral("A2.md"));
    QVERIFY(renamed.wait(10000));
    QCOMPARE(childNames(*m_model, root), QStringList({"B.md", "A2.md"}));
    QCOMPARE(treeOrder(), QStringList({"B.md", "A2.md"}));
    QCOMPARE(siteOrder(), QStringList({"B.md", "A2.md"}));
}

void TstProjectsTreeUpdates::outsideRenameCarriesTheRows_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("a draft document") << "Beta.md"
                                      << "Beta2.md";
    QTest::newRow("a folder of two documents, one a draft") << "Notes"
                                                            << "Notes2";
}

// A rename by another program leaves the rows as the tree's own rename
// (through the worker) leaves them: every setting under the new name, the
// draft out of the site, the order as it was, now and after a new listing.
void TstProjectsTreeUpdates::outsideRenameCarriesTheRows()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QString outside = makeRenameFixture("outside");
    const QString own = makeRenameFixture("own");
    const QModelIndex outsideRoot = open(*m_model, outside);
    const QModelIndex ownRoot = open(*m_model, own);
    m_model->loadChildren(m_model->getIndexByFullPath(outside + "/Notes"));
    const QMap<QString, QString> before = rowsOf(outside);
    const QDateTime bornBefore = metadataOf(outside, outside + "/" + from)->creationTime();
    const QStringList siteBefore = siteDocuments(outside);
    QCOMPARE(siteBefore, QStringList({"Gamma.md", "Beta.md", "Notes/two.md", "Notes/one.md", "Alpha.md"}));
    const QStringList pagesBefore = sitePages(outside);
    QVERIFY2(pagesBefore.contains("alpha.html"), qPrintable(pagesBefore.join(", ")));
    QVERIFY(pagesBefore.contains("notes/two.html"));
    QVERIFY(!pagesBefore.contains("beta.html"));
    QVERIFY(!pagesBefore.contains("notes/one.html"));

    QVERIFY(QDir(outside).rename(from, to));
    emit SignalBus::get()->fileRenamedExternally(outside + "/" + from, outside + "/" + to);

    QSignalSpy renamed(BackgroundTask::get(), &BackgroundTask::fileRenamed);
    BackgroundTask::get()->renameFile(own, own + "/" + from, to);
    QVERIFY(renamed.wait(10000));
    QCOMPARE(renamed.at(0).at(1).toString(), own + "/" + to);
    // The outside rename is judged once the changes have settled: the file
    // kept its inode, so its rows follow it, and the tree shows them once
    // the window has the judgement.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(outside).contains(to) && !rowsOf(outside).contains(from)
                                 && !m_model->hasUnsettledChanges(),
                             10000);

    // The rows as they were, under the new name; none left under the old.
    QMap<QString, QString> expected;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QString path = it.key();
        QString text = it.value();
        if (path == from || path.startsWith(from + "/")) {
            path = to + path.mid(from.size());
            text = path + text.mid(it.key().size());
        }
        expected.insert(path, text);
    }
    QCOMPARE(rowsOf(outside), expected);
    QCOMPARE(metadataOf(outside, outside + "/" + to)->creationTime(), bornBefore);
    // The same rows for what the tree's own rename carried.
    const QMap<QString, QString> ownRows = rowsOf(own);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (it.key() == to || it.key().startsWith(to + "/"))
            QCOMPARE(ownRows.value(it.key()), it.value());
    }

    // The tree: the mark shown, the order kept, as after the own rename and
    // as a new listing gives it.
    const QStringList order = {"Gamma.md", from == "Beta.md" ? to : "Beta.md", from == "Notes" ? to : "Notes",
                               "Alpha.md"};
    QCOMPARE(childNames(*m_model, outsideRoot), order);
    QCOMPARE(childNames(*m_model, ownRoot), order);
    QCOMPARE(treeOrderOf(outside), order);
    const QString draftPath = outside + "/" + (from == "Beta.md" ? to : to + "/one.md");
    QVERIFY(m_model->isDraft(draftPath));
    QVERIFY(m_model->getMetadataCache(outside)->getByFilePath(draftPath)->isDraft());

    // The site: the order as it was, the draft still out.
    QStringList site = siteBefore;
    site.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(from) + "(?=/|$)"), to);
    QCOMPARE(siteDocuments(outside), site);
    QCOMPARE(siteDocuments(own), site);
    QStringList pages = pagesBefore;
    // A folder's list page and its documents' pages, or the document's page.
    const QString fromPage = QFileInfo(from).completeBaseName().toLower();
    const QString toPage = QFileInfo(to).completeBaseName().toLower();
    pages.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(fromPage) + "(?=/|\\.html$)"), toPage);
    pages.sort();
    QCOMPARE(sitePages(outside), pages);
    QCOMPARE(sitePages(own), pages);
    QVERIFY(!pages.contains("beta2.html"));
    QVERIFY(!pages.contains("notes2/one.html"));
}

// A row whose file has gone stays, marks, place and all (one that carries
// nothing goes with its file), for as long as the file takes to come back: a document rewritten by deleting and creating it,
// one gone and made again, a folder removed, one gone while the program was
// closed. Nothing is waited for: nothing is forgotten after a time.
void TstProjectsTreeUpdates::rowsOfGoneEntriesStay()
{
    const QString project = makeProject({"Old.md", "Kept.md", "Other.md", "x.md.tmp", "Gone/in.md"});
    storeOrder(project, {"Old.md", "Kept.md", "Other.md"});
    storeMarks(project, project + "/Old.md", true, false);
    storeMarks(project, project + "/Kept.md", true, false);
    storeMarks(project, project + "/Gone/in.md", true, false);
    const QModelIndex root = open(*m_model, project);
    m_model->loadChildren(m_model->getIndexByFullPath(project + "/Gone"));
    QVERIFY(metadataOf(project, project + "/x.md.tmp")); // met when listed
    const int oldId = metadataOf(project, project + "/Old.md")->id();
    const QDateTime oldMet = metadataOf(project, project + "/Old.md")->creationTime();

    // Kept.md rewritten (deleted, then made at once); the others gone.
    QVERIFY(QFile::remove(project + "/Kept.md"));
    QVERIFY(QFile::remove(project + "/Old.md"));
    QVERIFY(QFile::remove(project + "/x.md.tmp"));
    QVERIFY(QDir(project + "/Gone").removeRecursively());
    QFile rewritten(project + "/Kept.md");
    QVERIFY(rewritten.open(QIODevice::WriteOnly));
    rewritten.write("# Kept\n");
    rewritten.close();
    QSignalSpy reconciled(m_model.get(), &ProjectsTreeModel::rowsReconciled);
    for (const QString &name : {"Kept.md", "Old.md", "x.md.tmp", "Gone"})
        emit SignalBus::get()->fileDeletedExternally(project + "/" + name);
    emit SignalBus::get()->fileAddedExternally(project + "/Kept.md");
    QVERIFY(reconciled.wait(10000));

    // A row that carried nothing went with its file.
    QVERIFY(!metadataOf(project, project + "/x.md.tmp"));
    QCOMPARE(metadataOf(project, project + "/Old.md")->id(), oldId);
    QVERIFY(metadataOf(project, project + "/Old.md")->isDraft());
    QVERIFY(metadataOf(project, project + "/Gone/in.md")->isDraft());
    QVERIFY(metadataOf(project, project + "/Kept.md")->isDraft());
    QCOMPARE(metadataOf(project, project + "/Kept.md")->positionId(), qint64(2));
    QCOMPARE(childNames(*m_model, root), QStringList({"Kept.md", "Other.md"}));

    // Old.md made again, weeks later as far as the project can tell: the
    // same document, its mark, its place and its first-met time back.
    QFile again(project + "/Old.md");
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write("# Old, again\n");
    again.close();
    emit SignalBus::get()->fileAddedExternally(project + "/Old.md");
    QVERIFY(m_model->isDraft(project + "/Old.md"));
    QCOMPARE(metadataOf(project, project + "/Old.md")->id(), oldId);
    QCOMPARE(metadataOf(project, project + "/Old.md")->positionId(), qint64(1));
    QCOMPARE(metadataOf(project, project + "/Old.md")->creationTime(), oldMet);
    QCOMPARE(childNames(*m_model, root), QStringList({"Old.md", "Kept.md", "Other.md"}));
    QCOMPARE(childNames(*m_model, root), treeOrderOf(project));
    const QStringList pages = sitePages(project);
    QVERIFY(pages.contains("other.html"));
    QVERIFY(!pages.contains("old.html"));
    QVERIFY(!pages.contains("kept.html"));

    // Gone while no one was looking: the row stays all the same.
    QVERIFY(QFile::remove(project + "/Other.md"));
    ProjectsTreeModel later;
    open(later, project);
    QVERIFY(metadataOf(project, project + "/Other.md"));
    QCOMPARE(metadataOf(project, project + "/Other.md")->positionId(), qint64(3));
}

// The tree's rename and move land on a name whose row outlived its file:
// the stale row goes, the item keeps its own settings, and the database
// takes the write (no unique-key failure passed over).
void TstProjectsTreeUpdates::renameAndMoveOntoAGoneDraftsName()
{
    const QString project = makeProject({"Draft.md", "Doc.md", "sub/Moved.md", "Other.md"});
    storeOrder(project, {"Draft.md", "Doc.md", "Other.md"});
    storeMarks(project, project + "/Draft.md", true, false);
    storeMarks(project, project + "/sub/Moved.md", true, false);
    storeMetadata(project, project + "/Moved.md", 7); // public, its file gone long ago
    // Gone, and not told: the stale rows are still there when the work comes.
    QVERIFY(QFile::remove(project + "/Draft.md"));
    const QModelIndex root = open(*m_model, project);
    QVERIFY(metadataOf(project, project + "/Draft.md")->isDraft());

    QSignalSpy renamed(BackgroundTask::get(), &BackgroundTask::fileRenamed);
    BackgroundTask::get()->renameFile(project, project + "/Doc.md", "Draft.md");
    QVERIFY(renamed.wait(10000));
    QCOMPARE(renamed.at(0).at(1).toString(), project + "/Draft.md");
    const FileMetadata::Ptr row = metadataOf(project, project + "/Draft.md");
    QVERIFY(!row->isDraft());
    QCOMPARE(row->positionId(), qint64(2));
    QVERIFY(!metadataOf(project, project + "/Doc.md"));
    QVERIFY(!m_model->isDraft(project + "/Draft.md"));
    QCOMPARE(childNames(*m_model, root), QStringList({"sub", "Draft.md", "Other.md"}));
    QVERIFY(sitePages(project).contains("draft.html"));

    QSignalSpy moved(BackgroundTask::get(), &BackgroundTask::filesMovedInto);
    BackgroundTask::get()->moveFilesInto({project}, {project + "/sub/Moved.md"}, project, false);
    QVERIFY(moved.wait(10000));
    QVERIFY(QFileInfo::exists(project + "/Moved.md"));
    QVERIFY(metadataOf(project, project + "/Moved.md")->isDraft());
    QCOMPARE(metadataOf(project, project + "/Moved.md")->positionId(), qint64(0));
    QVERIFY(m_model->isDraft(project + "/Moved.md"));
    QVERIFY(!sitePages(project).contains("moved.html"));
    QCOMPARE(childNames(*m_model, root), treeOrderOf(project));
}

// A rename whose rows the project database cannot take is not made: the
// draft keeps its name and its mark, and the result says it failed.
void TstProjectsTreeUpdates::aRenameTheDatabaseCannotTakeIsRefused()
{
    const QString project = makeRenameFixture("locked");
    ReadOnlyFolder readOnly(project + "/.qyconfig");
    if (!readOnly.isActive())
        QSKIP(qPrintable(readOnly.error()));
    QSignalSpy renamed(BackgroundTask::get(), &BackgroundTask::fileRenamed);
    BackgroundTask::get()->renameFile(project, project + "/Beta.md", "Beta2.md");
    QVERIFY(renamed.wait(10000));
    QCOMPARE(renamed.at(0).at(1).toString(), project + "/Beta.md");
    QVERIFY(QFileInfo::exists(project + "/Beta.md"));
    QVERIFY(!QFileInfo::exists(project + "/Beta2.md"));
    QVERIFY(metadataOf(project, project + "/Beta.md")->isDraft());
}

void TstProjectsTreeUpdates::newFoldersInARowStayWhereTheyAre_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("ordered"); // given a manual order
    QTest::addColumn<QStringList>("made");
    QTest::newRow("three parts in an empty project")
        << QStringList() << QStringList() << QStringList({"Part One", "Part Three", "Part Two"});
    QTest::newRow("the output folder among documents and folders")
        << QStringList({"a.md", "b.md", "Old/"}) << QStringList()
        << QStringList({"Part One", "__output__", "Part Two", "A"});
    QTest::newRow("beside items in a manual order")
        << QStringList({"a.md", "b.md", "Old/"}) << QStringList({"b.md", "Old", "a.md"})
        << QStringList({"Z", "Part One", "a"});
}

// Each new folder is where a listing of the folder puts it, right after it
// is made: nothing moves by itself at the next start.
void TstProjectsTreeUpdates::newFoldersInARowStayWhereTheyAre()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, ordered);
    QFETCH(QStringList, made);
    const QString project = makeProject(entries);
    if (!ordered.isEmpty())
        storeOrder(project, ordered);
    const QModelIndex root = open(*m_model, project);
    for (const QString &name : made) {
        const QModelIndex folder = m_model->newFolder(root, ProjectNodeItem::Inside, name);
        QVERIFY(folder.isValid());
        QCOMPARE(childNames(*m_model, root), treeOrderOf(project));
    }
    for (const QString &name : made)
        QVERIFY(childNames(*m_model, root).contains(name));
}

QUILLORY_TEST_MAIN_GUI(TstProjectsTreeUpdates)
#include "tst_projectstreeupdates.moc"
