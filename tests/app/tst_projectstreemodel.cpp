/*
 * Tests what ProjectsTreeModel shows and answers: opening and closing projects, lazy loading,
 * look-ups by path, the place of new rows, labels, icons, index paths and Markdown links. Tests
 * that need a project make one on disk and open it, so rows are compared with real files. Names,
 * marks and order come from the project's database, which has to be filled before the project is
 * opened. Look-ups by path load the folders they pass through, and several tests call them just
 * for that. The application database, the appearance and the file monitor are shared by the
 * process, so init() resets the first two and the closing test compares watch counts.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/TestEnvironment.h"
#include "app/shell/SignalBus.h"
#include "core/files/ProjectNodeType.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

class TstProjectsTreeModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every case starts with no open project.
    void init();
    void cleanup();

    void openingListsTheFirstLevelLazily();
    void roleNamesAndDisplayData();
    void expandingReplacesThePlaceholder();
    void displayNameComesFromTheProjectDatabase();
    void openingCoveredOrMissingFolders();
    void closingRecordsTheProject_data();
    void closingRecordsTheProject();
    void lookUpLoadsOnTheWayAndFindsNewFiles();
    void insertionOrder_data();
    void insertionOrder();
    void selectionLabels_data();
    void selectionLabels();
    void selectionHelpers();
    void marksFromTheMetadata();
    void icons_data();
    void icons();
    void appearanceChangeRecolorsOutputFolders();
    void indexPathRoundTrip();
    void indexPathOddInput();
    void detectsTheProjectOnDisk();
    void buildsMarkdownLinks();

private:
    std::unique_ptr<ProjectsTreeModel> m_model;
};

void TstProjectsTreeModel::init()
{
    clearAppDb();
    // The appearance outlives a test, and two tests here switch it to dark. The icon names
    // expected elsewhere need it light again.
    useAppearance(QStringLiteral("Light"));
    m_model = std::make_unique<ProjectsTreeModel>();
}

void TstProjectsTreeModel::cleanup()
{
    m_model.reset();
}

// Opening reads one level only: the folders in it get a placeholder or nothing, and their own
// entries wait for loadChildren() or a look-up.
void TstProjectsTreeModel::openingListsTheFirstLevelLazily()
{
    const QString project = makeProject(fixtureEntries());
    // Makes sure the file is not there yet, so that finding it after open() proves that opening
    // made it.
    QVERIFY(!QFileInfo::exists(project + "/.qyconfig"));
    QSignalSpy counted(m_model.get(), &ProjectsTreeModel::projectCountChanged);

    const QModelIndex root = open(*m_model, project);
    QVERIFY(root.isValid());
    QCOMPARE(counted.count(), 1);
    QCOMPARE(m_model->projectCount(), 1);
    // Opening a folder without a project database makes one.
    QVERIFY(QFileInfo(project + "/.qyconfig").isFile());

    QCOMPARE(typeOf(root), int(ProjectNodeType::ProjectRoot));
    QVERIFY(m_model->childrenLoaded(root));
    QStringList names = childNames(*m_model, root);
    // No order has been stored, so the names are compared sorted. The order between groups is
    // checked below.
    names.sort();
    // The new .qyconfig lies in this folder by now and must not be listed.
    QCOMPARE(names, QStringList({"a.md", "b.rtxt", "data.bin", "dotsonly", "empty", "notes", "pic.png"}));
    // Folders and documents come before the other files.
    const QStringList rows = childNames(*m_model, root);
    QVERIFY(rows.indexOf("pic.png") > rows.indexOf("a.md"));
    QVERIFY(rows.indexOf("data.bin") > rows.indexOf("notes"));

    const QHash<QString, int> types{{"a.md", ProjectNodeType::MarkdownFile}, {"b.rtxt", ProjectNodeType::RichTextFile},
                                    {"pic.png", ProjectNodeType::ImageFile}, {"data.bin", ProjectNodeType::OtherFile},
                                    {"notes", ProjectNodeType::Folder},      {"empty", ProjectNodeType::Folder},
                                    {"dotsonly", ProjectNodeType::Folder}};
    for (int row = 0; row < m_model->rowCount(root); ++row) {
        const QModelIndex child = m_model->index(row, 0, root);
        QCOMPARE(typeOf(child), types.value(nameOf(child)));
        QCOMPARE(child.data(ProjectsTreeModel::FilePathRole).toString(), project + "/" + nameOf(child));
    }

    // A folder with visible entries holds one placeholder; one without any
    // (empty, or only dot-entries) holds nothing and counts as loaded.
    const QModelIndex notes = m_model->index(rows.indexOf("notes"), 0, root);
    // The one child lets a view draw an expander before the folder has been read.
    QCOMPARE(m_model->rowCount(notes), 1);
    const QModelIndex placeholder = m_model->index(0, 0, notes);
    QCOMPARE(typeOf(placeholder), int(ProjectNodeType::Loading));
    QCOMPARE(nameOf(placeholder), QStringLiteral("Loading..."));
    // The placeholder stands for no file, so its path is empty.
    QCOMPARE(placeholder.data(ProjectsTreeModel::FilePathRole).toString(), QString());
    QCOMPARE(iconOf(placeholder), QStringLiteral(":/icons/loading.svg"));
    QVERIFY(m_model->isPlaceholder(placeholder));
    QVERIFY(!m_model->childrenLoaded(notes));
    for (const char *name : {"empty", "dotsonly"}) {
        const QModelIndex folder = m_model->index(rows.indexOf(name), 0, root);
        // Without a child there is no expander, and nothing is left to load when the folder is
        // opened.
        QCOMPARE(m_model->rowCount(folder), 0);
        QVERIFY(m_model->childrenLoaded(folder));
    }
}

// Covers the numbers and names of the roles, the values shown for a plain file and the flags a
// view relies on for dragging.
void TstProjectsTreeModel::roleNamesAndDisplayData()
{
    const QString project = makeProject({"a.md"});
    const QModelIndex root = open(*m_model, project);
    const QHash<int, QByteArray> names = m_model->roleNames();
    const QList<QByteArray> expected{"fileName",    "nodeType",  "filePath",       "iconPath", "projectName",
                                     "siteOutput",  "pdfOutput", "isOutputFolder", "isDraft",  "isUnlisted",
                                     "lastModified", "childrenLoaded", "folderExpanded"};
    // The roles run from 260 without a gap in the order of this list, from fileName at 260 to
    // folderExpanded at 272. A role put in the middle shifts the later ones and fails here.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(names.value(260 + i), expected.at(i));
    QCOMPARE(names.value(Qt::DisplayRole), QByteArray("display"));

    const QModelIndex file = m_model->index(0, 0, root);
    QCOMPARE(file.data(Qt::DisplayRole).toString(), QStringLiteral("a.md"));
    QCOMPARE(file.data(Qt::SizeHintRole).toSize(), QSize(10, 20));
    QVERIFY(file.data(Qt::DecorationRole).canConvert<QIcon>());
    // The project folder lies in the (private) home folder.
    QCOMPARE(file.data(Qt::ToolTipRole).toString(),
             QString(project + "/a.md").replace(QDir::homePath(), QStringLiteral("~")));
    // Needed beside the comparison above: for a project outside the home folder replace() would
    // change nothing, and the full path would pass.
    QVERIFY(file.data(Qt::ToolTipRole).toString().startsWith("~/"));
    QCOMPARE(file.data(ProjectsTreeModel::LastModifiedRole).toString(),
             QLocale::system().toString(QFileInfo(project + "/a.md").lastModified(), QLocale::ShortFormat));
    // The row stays after the file is gone. The time is read from disk when asked for, so it turns
    // into an empty text.
    QVERIFY(QFile::remove(project + "/a.md"));
    QCOMPARE(file.data(ProjectsTreeModel::LastModifiedRole).toString(), QString());

    QCOMPARE(m_model->flags(file), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled
                                       | Qt::ItemIsDropEnabled);
    // The invalid index stands for the empty area under the rows, which must accept drops for a
    // view to offer them there.
    QCOMPARE(m_model->flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));
    QCOMPARE(m_model->supportedDragActions(), Qt::DropActions(Qt::MoveAction));
    QCOMPARE(m_model->supportedDropActions(), Qt::DropActions(Qt::MoveAction));
}

void TstProjectsTreeModel::expandingReplacesThePlaceholder()
{
    const QString project = makeProject(fixtureEntries());
    const QModelIndex root = open(*m_model, project);
    // Finding a folder does not load it, only the folders above it, so "notes" still holds its
    // placeholder.
    const QModelIndex notes = m_model->getIndexByFullPath(project + "/notes");
    QVERIFY(notes.isValid());
    QVERIFY(!m_model->childrenLoaded(notes));

    m_model->loadChildren(notes);
    QVERIFY(m_model->childrenLoaded(notes));
    QStringList names = childNames(*m_model, notes);
    names.sort();
    // Three names and no "Loading...": the placeholder has been replaced, not added to.
    QCOMPARE(names, QStringList({"deep", "one.md", "two.md"}));
    const QModelIndex deep = m_model->getIndexByFullPath(project + "/notes/deep");
    // Loading goes one level at a time, so the subfolder gets a placeholder of its own.
    QCOMPARE(childNames(*m_model, deep), QStringList{"Loading..."});
    // The tree watches what it has listed.
    QVERIFY(FileSystemMonitor::watchedPaths().contains(project + "/notes"));
    Q_UNUSED(root)
}

void TstProjectsTreeModel::displayNameComesFromTheProjectDatabase()
{
    const QString project = makeProject({"a.md"});
    // Written before open(), which reads the name from this database.
    ProjectConfigDatabase::create(project)->projectMetadataDao.setProjectDisplayName("My Book");
    const QModelIndex root = open(*m_model, project);
    QCOMPARE(root.data(ProjectsTreeModel::ProjectNameRole).toString(), QStringLiteral("My Book"));
    // For a project the display text is the display name, while the file name role keeps the name
    // of the folder on disk.
    QCOMPARE(root.data(Qt::DisplayRole).toString(), QStringLiteral("My Book"));
    QCOMPARE(nameOf(root), QFileInfo(project).fileName());
    QCOMPARE(iconOf(root), QStringLiteral(":/icons/project.svg"));
}

// Covers a folder inside an open project, a folder around one, and folders that cannot be opened.
void TstProjectsTreeModel::openingCoveredOrMissingFolders()
{
    const QString outer = makeProject({"inner/a.md", "b.md"});
    const QString inner = outer + "/inner";
    const QModelIndex innerIndex = open(*m_model, inner);
    // With no display name set, the folder's own name is used.
    QCOMPARE(innerIndex.data(ProjectsTreeModel::ProjectNameRole).toString(), QStringLiteral("inner"));

    // A folder inside an open project gives that project and adds nothing.
    QSignalSpy counted(m_model.get(), &ProjectsTreeModel::projectCountChanged);
    // The slash at the end must not make it look like another folder.
    QCOMPARE(open(*m_model, inner + "/"), innerIndex);
    QCOMPARE(m_model->projectCount(), 1);

    // The parent folder of an open project is a second project; look-ups
    // go to the first in row order.
    const QModelIndex outerIndex = open(*m_model, outer);
    QVERIFY(outerIndex.isValid() && outerIndex != innerIndex);
    QCOMPARE(m_model->getOpenedProjectPaths(), QStringList({inner, outer}));
    // The file lies in both projects. The inner one was opened first and has the lower row, so it
    // wins.
    QCOMPARE(m_model->getProjectPathOfFile(inner + "/a.md"), inner);
    QCOMPARE(m_model->getProjectPathOfFile(outer + "/b.md"), outer);
    // The path starts with the same text as the outer project but lies in a sibling folder, so the
    // match has to end at a slash.
    QCOMPARE(m_model->getProjectPathOfFile(outer + "x/b.md"), QString());
    // Counts the outer project only: opening the covered folder again gave no signal.
    QCOMPARE(counted.count(), 1);

    // A missing folder (an unmounted disk) and an empty path add no row.
    const QString missing = TestEnvironment::makeTempDir("unmounted") + "/book";
    QVERIFY(!open(*m_model, missing).isValid());
    QVERIFY(!open(*m_model, QString()).isValid());
    QCOMPARE(m_model->projectCount(), 2);
    // Opening writes a .qyconfig into the folder, so a missing folder must be turned down before
    // anything is created.
    QVERIFY(!QFileInfo::exists(missing));
}

void TstProjectsTreeModel::closingRecordsTheProject_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("known to the application") << true;
    QTest::newRow("unknown to the application") << false;
}

// Closing must update the row of a project the application knows, and add one for a project it
// does not.
void TstProjectsTreeModel::closingRecordsTheProject()
{
    QFETCH(bool, stored);
    const QString project = makeProject({"a.md", "sub/b.md", "sub/deeper/c.md"}, "My Project");
    if (stored) {
        Project row(project);
        row.setName("Stored name");
        // Set to the opposite of what closing should leave, so the check on opened() below cannot
        // pass by chance.
        row.setOpened(true);
        row.setRecent(false);
        appDb()->projectDao.insert(row);
    }
    // Watches can come from elsewhere in the process, so the end of the test compares with this
    // count and not with zero.
    const int watchedBefore = FileSystemMonitor::watchedPaths().size();
    open(*m_model, project);
    // Loads "sub" and "sub/deeper" on the way, which with the project itself makes the three
    // watched folders expected next.
    QVERIFY(m_model->getIndexByFullPath(project + "/sub/deeper/c.md").isValid());
    QVERIFY(m_model->watchedFolderCount() >= 3);

    QSignalSpy counted(m_model.get(), &ProjectsTreeModel::projectCountChanged);
    QSignalSpy backup(SignalBus::get(), &SignalBus::backupRequested);
    // Only the path of a project closes it. A folder inside is refused without a signal.
    QVERIFY(!m_model->closeProject(project + "/sub"));
    QCOMPARE(counted.count(), 0);
    QVERIFY(m_model->closeProject(project));
    QCOMPARE(counted.count(), 1);
    // The spy was there for the refused call too, so this one request comes from the real close.
    QCOMPARE(backup.count(), 1);
    QCOMPARE(m_model->projectCount(), 0);

    const Project row = appDb()->projectDao.findByFullPath(project);
    QVERIFY(row.isValid());
    QVERIFY(!row.opened());
    // A stored name survives closing; a new row takes the name of the folder.
    QCOMPARE(row.name(), stored ? QStringLiteral("Stored name") : QFileInfo(project).fileName());
    if (!stored)
        QVERIFY(row.recent());
    // Every folder the project had watched is let go.
    QCOMPARE(m_model->watchedFolderCount(), 0);
    const QStringList watched = FileSystemMonitor::watchedPaths();
    // The folder around the project is checked as well, as it must not stay watched either.
    for (const QString &path : watched)
        QVERIFY2(!path.startsWith(project) && path != QFileInfo(project).path(), qPrintable(path));
    QCOMPARE(watched.size(), watchedBefore);
}

// Follows a look-up through unloaded folders, through a folder listed too early, and to paths that
// have no row.
void TstProjectsTreeModel::lookUpLoadsOnTheWayAndFindsNewFiles()
{
    const QString project = makeProject(fixtureEntries());
    const QModelIndex root = open(*m_model, project);
    QCOMPARE(m_model->getIndexByFullPath(project), root);
    // A slash at the end gives the same row.
    QCOMPARE(m_model->getIndexByFullPath(project + "/"), root);

    const QModelIndex deepFile = m_model->getIndexByFullPath(project + "/notes/deep/c.md");
    QVERIFY(deepFile.isValid());
    QCOMPARE(nameOf(deepFile), QStringLiteral("c.md"));
    // Both "deep" and "notes" were unloaded before the look-up and have been read on the way.
    QVERIFY(m_model->childrenLoaded(deepFile.parent()));
    QVERIFY(m_model->childrenLoaded(deepFile.parent().parent()));

    // Created after its folder was listed: the folder is read once more.
    QFile later(project + "/notes/deep/later.md");
    QVERIFY(later.open(QIODevice::WriteOnly));
    // Closed before the look-up, so the file is complete on disk and no handle is left open.
    later.close();
    const int rowsBefore = m_model->rowCount(deepFile.parent());
    const QModelIndex found = m_model->getIndexByFullPath(later.fileName());
    QVERIFY(found.isValid());
    // One row more: reading the folder again adds the new file without repeating the others.
    QCOMPARE(m_model->rowCount(found.parent()), rowsBefore + 1);

    // The folder may be read again for this too, but a name that is not on disk still gives no
    // row.
    QVERIFY(!m_model->getIndexByFullPath(project + "/notes/nothing.md").isValid());
    QVERIFY(!m_model->getIndexByFullPath(project + "/.hidden.md").isValid());
    QVERIFY(!m_model->getIndexByFullPath(QDir::tempPath() + "/elsewhere.md").isValid());

    // A path without a row is left out here, so three paths give two indexes.
    const QModelIndexList indexes = m_model->getIndexesByFilePaths(
        {project + "/a.md", project + "/gone.md", project + "/notes/one.md"});
    // The other direction keeps the positions: an invalid index becomes an empty string, so three
    // indexes give three paths.
    QCOMPARE(m_model->getFilePathsByIndexes(indexes + QModelIndexList{QModelIndex()}),
             QStringList({project + "/a.md", project + "/notes/one.md", QString()}));
    // A path the tree does not know is no draft, rather than an error.
    QVERIFY(!m_model->isDraft(project + "/gone.md"));
}

// Each case stores an order for the entries, then adds newPath, which has no stored position
// unless it is listed already.
void TstProjectsTreeModel::insertionOrder_data()
{
    QTest::addColumn<QStringList>("entries");    // in manual order
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("expected");

    // QTest checks the type of each value put into a row, so the enumerator is turned into an int
    // to fit the column.
    const int folder = ProjectNodeType::Folder;
    // A new folder has no position and is the newest: a listing puts it first,
    // whatever its name.
    QTest::newRow("folder b before the folders a and C and the file")
        << QStringList{"a/", "C/", "z.md"} << "b" << folder << QStringList{"b", "a", "C", "z.md"};
    QTest::newRow("folder first when the first child is a file")
        << QStringList{"y.md", "x.md"} << "b" << folder << QStringList{"b", "y.md", "x.md"};
    QTest::newRow("folder c before the folders a and b")
        << QStringList{"a/", "b/"} << "c" << folder << QStringList{"c", "a", "b"};
    QTest::newRow("listed already: no second row")
        << QStringList{"a/", "z.md"} << "z.md" << int(ProjectNodeType::MarkdownFile) << QStringList{"a", "z.md"};
    // The new document goes to the end of the folders and documents, which is still ahead of
    // pic.png in the group of other files.
    QTest::newRow("a document before the other files")
        << QStringList{"a/", "pic.png"} << "new.md" << int(ProjectNodeType::MarkdownFile)
        << QStringList{"a", "new.md", "pic.png"};
}

void TstProjectsTreeModel::insertionOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, newPath);
    QFETCH(int, type);
    QFETCH(QStringList, expected);

    const QString project = makeProject(entries);
    QStringList relative;
    for (const QString &entry : entries)
        relative << QString(entry).remove('/');
    storeOrder(project, relative);
    const QModelIndex root = open(*m_model, project);
    // Checks the starting order, so a failure further down can only come from the insertion.
    QCOMPARE(childNames(*m_model, root), relative);

    const QString path = project + "/" + newPath;
    if (type == ProjectNodeType::Folder)
        QVERIFY(QDir().mkpath(path));
    else if (!QFileInfo::exists(path))
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    // For a path that has a row already, the existing item is returned and none is added.
    QStandardItem *item = m_model->insertItemIntoParent(m_model->itemFromIndex(root), path, type);
    QVERIFY(item);
    QCOMPARE(item->data(ProjectsTreeModel::FilePathRole).toString(), path);
    QCOMPARE(childNames(*m_model, root), expected);
    // The place a listing of the folder gives it: nothing moves by itself.
    ProjectsTreeModel fresh;
    QCOMPARE(childNames(fresh, open(fresh, project)), expected);
    // An inserted item is neither marked as loaded nor given a placeholder, whether it is a file
    // or a folder.
    QVERIFY(!item->data(ProjectsTreeModel::ChildrenLoadedRole).toBool());
    QCOMPARE(item->rowCount(), 0);
}

// A part with a count of 0 is left out together with the "and", and each part has its own
// singular.
void TstProjectsTreeModel::selectionLabels_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("folders");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << 0 << 0 << "";
    QTest::newRow("one file") << 1 << 0 << "1 File";
    QTest::newRow("two files") << 2 << 0 << "2 Files";
    QTest::newRow("one folder") << 0 << 1 << "1 Folder";
    QTest::newRow("two folders") << 0 << 2 << "2 Folders";
    QTest::newRow("two files and one folder") << 2 << 1 << "2 Files and 1 Folder";
    QTest::newRow("one file and twelve folders") << 1 << 12 << "1 File and 12 Folders";
}

// Asks for the same label in three ways: from counts, from indexes and from paths.
void TstProjectsTreeModel::selectionLabels()
{
    QFETCH(int, files);
    QFETCH(int, folders);
    QFETCH(QString, expected);
    QCOMPARE(m_model->selectionLabel(files, folders), expected);

    // The same counts from tree items and from paths on disk.
    QStringList entries;
    for (int i = 0; i < files; ++i)
        entries << QStringLiteral("f%1.md").arg(i);
    for (int i = 0; i < folders; ++i)
        entries << QStringLiteral("d%1/").arg(i);
    const QString project = makeProject(entries);
    const QModelIndex root = open(*m_model, project);
    QModelIndexList indexes;
    // A path that does not exist must count as neither a file nor a folder, so the labels stay the
    // same with it in the list.
    QStringList paths{project + "/not-there.md"};
    for (int row = 0; row < m_model->rowCount(root); ++row) {
        indexes << m_model->index(row, 0, root);
        paths << indexes.last().data(ProjectsTreeModel::FilePathRole).toString();
    }
    QCOMPARE(m_model->selectionLabel(indexes), expected);
    QCOMPARE(m_model->selectionLabel(paths), expected);
    QCOMPARE(m_model->selectionContainFolder(indexes), folders > 0);
}

// Covers the helpers that serve moving and pasting: name clashes in a target folder, the folder a
// selection points to, and the kind of a node.
void TstProjectsTreeModel::selectionHelpers()
{
    const QString project = makeProject({"a.md", "sub/a.md", "sub/b.md", "c.md"});
    const QModelIndex root = open(*m_model, project);
    const QModelIndex a = m_model->getIndexByFullPath(project + "/a.md");
    const QModelIndex c = m_model->getIndexByFullPath(project + "/c.md");
    const QModelIndex sub = m_model->getIndexByFullPath(project + "/sub");
    const QModelIndex subB = m_model->getIndexByFullPath(project + "/sub/b.md");

    // Returns the source whose name is already taken in the target. There is no c.md in "sub", but
    // there is an a.md, so the second source is the answer.
    QCOMPARE(m_model->foundSameInTargetFolder(QModelIndexList{c, a}, project + "/sub"), a);
    QCOMPARE(m_model->foundSameInTargetFolder(QModelIndexList{c}, project + "/sub"), QModelIndex());
    // The same question for plain paths, answered with a path, or an empty string when there is no
    // clash.
    QCOMPARE(m_model->foundSameInTargetFolder(QStringList{project + "/c.md", project + "/a.md"}, project + "/sub"),
             project + "/a.md");
    QCOMPARE(m_model->foundSameInTargetFolder(QStringList{project + "/c.md"}, project + "/sub"), QString());

    // The first index decides: a file gives its parent folder, a folder or project gives itself.
    // The second index, a.md, would have given the project.
    QCOMPARE(m_model->guessTargetFolderIndex({subB, a}), sub);
    QCOMPARE(m_model->guessTargetFolderIndex({sub, a}), sub);
    QCOMPARE(m_model->guessTargetFolderIndex({root}), root);
    QCOMPARE(m_model->guessTargetFolderIndex({}), QModelIndex());
    QCOMPARE(m_model->guessTargetFolderPath({a}), project);
    QCOMPARE(m_model->guessTargetFolderPath({}), QString());

    QVERIFY(m_model->isProjectNode(root) && !m_model->isFileNode(root));
    QVERIFY(m_model->isFolderNode(sub) && !m_model->isFileNode(sub));
    // An invalid index counts as a file, as it is neither a project nor a folder. A caller that
    // needs a real row has to check isValid() itself.
    QVERIFY(m_model->isFileNode(a) && m_model->isFileNode(QModelIndex()));
    QStringList children = m_model->getChildrenPaths(sub);
    children.sort();
    QCOMPARE(children, QStringList({project + "/sub/a.md", project + "/sub/b.md"}));
}

// The last two arguments of storeMetadata() are the draft and the unlisted mark. They are stored
// before the project is opened and must reach the look-ups by path as well as the icons.
void TstProjectsTreeModel::marksFromTheMetadata()
{
    const QString project = makeProject({"a.md", "b.md", "sub/c.rtxt"});
    storeMetadata(project, project + "/a.md", 0, true, false);
    storeMetadata(project, project + "/sub", 0, true, true);
    storeMetadata(project, project + "/sub/c.rtxt", 0, false, true);
    open(*m_model, project);
    const QModelIndex a = m_model->getIndexByFullPath(project + "/a.md");
    QVERIFY(m_model->isDraft(project + "/a.md"));
    QVERIFY(!m_model->isUnlisted(project + "/a.md"));
    QCOMPARE(iconOf(a), QStringLiteral(":/icons/file_text_draft.svg"));
    // No metadata was stored for b.md, so it counts as unmarked and gets the plain icon.
    QCOMPARE(iconOf(m_model->getIndexByFullPath(project + "/b.md")), QStringLiteral(":/icons/file_text.svg"));
    QCOMPARE(iconOf(m_model->getIndexByFullPath(project + "/sub")), QStringLiteral(":/icons/folder_draft_unlisted.svg"));
    QVERIFY(m_model->isUnlisted(project + "/sub/c.rtxt"));
    QCOMPARE(iconOf(m_model->getIndexByFullPath(project + "/sub/c.rtxt")),
             QStringLiteral(":/icons/file_rtxt_unlisted.svg"));
}

// The types are given as plain numbers, so a renumbering of ProjectNodeType shows up here.
void TstProjectsTreeModel::icons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("output");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<bool>("unlisted");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("icon");

    QTest::newRow("project") << 1 << true << true << true << false << "project.svg";
    QTest::newRow("output folder, light") << 2 << true << false << false << false << "folder_output_light.svg";
    QTest::newRow("output folder, dark") << 2 << true << false << false << true << "folder_output_dark.svg";
    // For a folder, output comes before the marks: draft and unlisted are both set and neither
    // shows.
    QTest::newRow("draft output folder") << 2 << true << true << true << false << "folder_output_light.svg";
    QTest::newRow("draft unlisted folder") << 2 << false << true << true << true << "folder_draft_unlisted.svg";
    QTest::newRow("draft folder") << 2 << false << true << false << false << "folder_draft.svg";
    QTest::newRow("unlisted folder") << 2 << false << false << true << false << "folder_unlisted.svg";
    // The dark appearance changes only the icons of output folders; a plain folder keeps its icon.
    QTest::newRow("folder") << 2 << false << false << false << true << "folder.svg";
    QTest::newRow("Markdown, output flag ignored") << 3 << true << false << false << false << "file_text.svg";
    QTest::newRow("draft unlisted Markdown") << 3 << false << true << true << false << "file_text_draft_unlisted.svg";
    QTest::newRow("unlisted Markdown") << 3 << false << false << true << false << "file_text_unlisted.svg";
    QTest::newRow("draft rich text") << 4 << false << true << false << false << "file_rtxt_draft.svg";
    QTest::newRow("rich text") << 4 << false << false << false << false << "file_rtxt.svg";
    // Draft and unlisted show on folders, Markdown and rich text. An image ignores both.
    QTest::newRow("draft image") << 5 << false << true << true << false << "file_image.svg";
    QTest::newRow("PDF") << 6 << false << false << false << false << "file_pdf.svg";
    QTest::newRow("audio") << 7 << false << false << false << false << "file_audio.svg";
    QTest::newRow("video") << 8 << false << false << false << false << "file_video.svg";
    QTest::newRow("other") << 9 << false << true << false << false << "file_other.svg";
    QTest::newRow("placeholder") << 10 << false << false << false << false << "loading.svg";
    // Type 0 and numbers outside the known range fall back to the icon for other files.
    QTest::newRow("no type") << 0 << false << false << false << false << "file_other.svg";
    QTest::newRow("unknown type") << 42 << true << true << true << true << "file_other.svg";
}

void TstProjectsTreeModel::icons()
{
    QFETCH(int, type);
    QFETCH(bool, output);
    QFETCH(bool, draft);
    QFETCH(bool, unlisted);
    QFETCH(bool, dark);
    QFETCH(QString, icon);
    // Set in both directions, since the icon path depends on the current appearance and not on an
    // argument.
    useAppearance(dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    QCOMPARE(Appearance::current()->isDark(), dark);
    QCOMPARE(ProjectNodeItem::getIconPathByNodeType(type, output, draft, unlisted), ":/icons/" + icon);
}

// Two output folders are set, one at the top level and one nested in a plain folder, to see which
// rows the appearance touches.
void TstProjectsTreeModel::appearanceChangeRecolorsOutputFolders()
{
    const QString project = makeProject({"site/sub/page.md", "out/pdf/x.pdf", "notes/a.md"});
    // The record goes straight to openProject(), because the output paths have to be known when
    // the rows are made.
    Project record(project);
    record.setSiteOutputPath(project + "/site");
    record.setPdfOutputPath(project + "/out/pdf");
    const QModelIndex root = m_model->openProject(record);
    QCOMPARE(root.data(ProjectsTreeModel::SiteOutputRole).toString(), project + "/site");
    // A folder below an output folder counts as output too.
    const QModelIndex nested = m_model->getIndexByFullPath(project + "/site/sub");
    const QModelIndex pdf = m_model->getIndexByFullPath(project + "/out/pdf");
    // The folder above an output folder does not: "out" merely holds "out/pdf".
    const QModelIndex out = m_model->getIndexByFullPath(project + "/out");
    const QModelIndex notes = m_model->getIndexByFullPath(project + "/notes");
    for (const QModelIndex &index : {nested, pdf})
        QCOMPARE(iconOf(index), QStringLiteral(":/icons/folder_output_light.svg"));
    QVERIFY(!out.data(ProjectsTreeModel::IsOutputFolderRole).toBool());
    QVERIFY(nested.data(ProjectsTreeModel::IsOutputFolderRole).toBool());

    // Created after the look-ups, so the signals it counts come from the change of appearance and
    // not from loading.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    useAppearance(QStringLiteral("Dark"));
    // No reload in between: rows that are already there must change their icons in place.
    for (const QModelIndex &index : {nested, pdf, m_model->getIndexByFullPath(project + "/site")})
        QCOMPARE(iconOf(index), QStringLiteral(":/icons/folder_output_dark.svg"));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(iconOf(out), QStringLiteral(":/icons/folder.svg"));
    QCOMPARE(iconOf(notes), QStringLiteral(":/icons/folder.svg"));
    QCOMPARE(iconOf(root), QStringLiteral(":/icons/project.svg"));
    // A page inside the output folder keeps its file icon.
    QCOMPARE(iconOf(m_model->getIndexByFullPath(project + "/site/sub/page.md")), QStringLiteral(":/icons/file_text.svg"));
}

// An index path is the row numbers from the project down, joined by "-". Turning an index into
// such a path and back must give the same index.
void TstProjectsTreeModel::indexPathRoundTrip()
{
    const QString first = makeProject({"a/b/c.md", "a/d.md", "e.md"});
    const QString second = makeProject({"x.md", "y.md"});
    open(*m_model, first);
    open(*m_model, second);
    // Loads "a" and "a/b", so that the indexes below them exist.
    const QModelIndex deep = m_model->getIndexByFullPath(first + "/a/b/c.md");
    QCOMPARE(ProjectNodeItem::toFullIndexPath(m_model->index(0, 0)), QStringLiteral("0"));
    const QModelIndex secondChild = m_model->index(1, 0, m_model->index(1, 0));
    // Second project, second child: rows 1 and 1.
    QCOMPARE(m_model->toFullIndexPath(secondChild), QStringLiteral("1-1"));
    QCOMPARE(ProjectNodeItem::toFullIndexPath(QModelIndex()), QString());

    for (const QModelIndex &index : {deep, deep.parent(), secondChild, m_model->index(1, 0)}) {
        const QString path = ProjectNodeItem::toFullIndexPath(index);
        // One dash for each parent. c.md lies under b, a and the project, so its path has three; a
        // project has none.
        QCOMPARE(path.count('-'), [&] {
            int depth = 0;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                ++depth;
            return depth;
        }());
        QCOMPARE(ProjectNodeItem::toModelIndex(m_model.get(), path), index);
    }
}

void TstProjectsTreeModel::indexPathOddInput()
{
    const QString first = makeProject({"a/b.md", "c.md"});
    const QModelIndex root = open(*m_model, first);
    // Loads "a", so that its row 0 in the last case is b.md and not the placeholder.
    m_model->getIndexByFullPath(first + "/a/b.md");
    const QModelIndex a = m_model->getIndexByFullPath(first + "/a");
    QCOMPARE(ProjectNodeItem::toModelIndex(m_model.get(), QString()), QModelIndex());
    QCOMPARE(ProjectNodeItem::toModelIndex(nullptr, "0"), QModelIndex());
    // There is one project, so row 7 does not exist, and with no other part to go on the result is
    // invalid.
    QCOMPARE(ProjectNodeItem::toModelIndex(m_model.get(), "7"), QModelIndex());
    // A middle row out of range is skipped; the next numbers go on from there.
    QCOMPARE(ProjectNodeItem::toModelIndex(m_model.get(), QStringLiteral("0-9-%1").arg(a.row())), a);
    // A part that is not a number counts as 0.
    QCOMPARE(ProjectNodeItem::toModelIndex(m_model.get(), "x"), root);
    // The dash at the end leaves an empty last part. It counts as 0 and so leads to the first
    // child of "a".
    QCOMPARE(ProjectNodeItem::toModelIndex(m_model.get(), "0-" + QString::number(a.row()) + "-"),
             m_model->index(0, 0, a));
}

// Works on the disk alone, with no project open: the nearest folder upwards with a project
// database is the project.
void TstProjectsTreeModel::detectsTheProjectOnDisk()
{
    const QString project = makeProject({"sub/deeper/a.md"});
    const QString plain = makeProject({"x/y.md"});
    ProjectConfigDatabase::create(project);
    QVERIFY(QFileInfo::exists(project + "/.qyconfig"));
    QCOMPARE(m_model->detectProjectPath(project + "/sub/deeper/a.md"), project);
    // The search starts at the folder itself, so a folder, a file in it and the project give the
    // same answer.
    QCOMPARE(m_model->detectProjectPath(project + "/sub/deeper"), project);
    QCOMPARE(m_model->detectProjectPath(project), project);
    // With no project database found, the folder itself is the answer, or for a file the folder it
    // lies in.
    QCOMPARE(m_model->detectProjectPath(plain + "/x"), plain + "/x");
    QCOMPARE(m_model->detectProjectPath(plain + "/x/y.md"), plain + "/x");
}

void TstProjectsTreeModel::buildsMarkdownLinks()
{
    const QString project = makeProject({"docs/guide.md", "img/my pic.png", "notes.md"});
    open(*m_model, project);
    const QModelIndexList indexes = m_model->getIndexesByFilePaths({project + "/img/my pic.png", project + "/notes.md"});
    // The paths are relative to the folder of the second argument, "docs", hence the "../". An
    // image gets a leading "!". The space is encoded in the link target but kept in the label, and
    // a line break stands between links, not after the last.
    QCOMPARE(m_model->buildMarkdownLinks(indexes, project + "/docs/guide.md"),
             QStringLiteral("![../img/my pic.png](../img/my%20pic.png)\n[../notes.md](../notes.md)"));
}

QUILLORY_TEST_MAIN_GUI(TstProjectsTreeModel)
#include "tst_projectstreemodel.moc"
