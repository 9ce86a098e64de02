/*
 * Keeps the open projects as a tree of standard items whose roles hold path, node type, icon and
 * marks. Folders are read late: a closed one holds just a placeholder row, or is marked loaded
 * when empty, until loadDirectoryChildren swaps in the sorted listing. The model listens to its
 * own row and data signals, which keep the path index, the kept folder listings and the folder
 * watches in step with the rows. Worker results, changes of other programs and monitor events
 * arrive as signals; the monitor's wait for a timer and a judging thread before rows are touched.
 * Databases and metadata caches are held per project path.
 */
#include "app/projects/ProjectsTreeModel.h"

#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/FileMarks.h"
#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/files/ByteNames.h"
#include "core/files/ProjectFileSorter.h"
#include "core/files/ProjectNodeType.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QSet>
#include <QLocale>
#include <QSize>
#include <QThread>
#include <QTimer>
#include <QUrl>

const QString ProjectsTreeModel::MIME_TYPE = QStringLiteral("application/vnd.text.list");

namespace {
// The entry that makes a folder a project: detectProjectPath climbs until it finds one, and
// listFolder keeps it out of the tree.
const QString PROJECT_DB_NAME = QStringLiteral(".qyconfig");

// The same file or folder: the same path text, else the same place on disk.
bool samePath(const QString &a, const QString &b)
{
    // Comparing the text first spares a look at the disk in the usual case.
    if (a == b)
        return true;
    // Placeholder rows and rows with unreadable names carry an empty path, which must not match a
    // real one. Two empty paths have already compared equal above.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QFileInfo(a) == QFileInfo(b);
}
} // namespace

// The invisible root is taken once and used from then on. QStandardItemModel::clear() replaces
// that item, so m_rootItem must not be used after a clear().
ProjectsTreeModel::ProjectsTreeModel(QObject *parent)
    : QStandardItemModel(parent)
    , m_rootItem(invisibleRootItem())
    , m_appConfigDb(AppConfigDatabase::instance())
    , m_emptyIcon(QStringLiteral(":/icons/empty.svg"))
    , m_outsideChanges([this](const OutsideChangeSteps::Change &change) { applyOutsideChange(change); })
{
    setColumnCount(1);
    // Two single-shot timers with different delays end in the same slot, so reconcileNow has to
    // cope with being reached by either.
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(SETTLE_MS);
    connect(m_settleTimer, &QTimer::timeout, this, &ProjectsTreeModel::reconcileNow);
    m_arrivalTimer = new QTimer(this);
    m_arrivalTimer->setSingleShot(true);
    m_arrivalTimer->setInterval(ARRIVAL_QUIET_MS);
    connect(m_arrivalTimer, &QTimer::timeout, this, &ProjectsTreeModel::reconcileNow);
    m_judgingThread = new QThread(this);
    m_judgingThread->setObjectName(QStringLiteral("ProjectsTreeModel-judge"));
    m_judge = new RowJudgementWorker(m_judgingThread);
    // The worker is deleted as its thread finishes, so m_judge must not be used once the
    // destructor has waited for the thread.
    connect(m_judgingThread, &QThread::finished, m_judge, &QObject::deleteLater);
    // Queued, so that a judgement is applied in the model's own thread: items and views may not be
    // touched from the judging one.
    connect(m_judge, &RowJudgementWorker::rowsJudged, this, &ProjectsTreeModel::applyJudgement,
            Qt::QueuedConnection);
    m_judgingThread->start();
    // These three run inside each row or path change, before the call that made it returns.
    // Removal is caught beforehand, while the items still exist and can tell their paths and
    // children.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ProjectsTreeModel::onRowsAboutToBeRemoved);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ProjectsTreeModel::onRowsInserted);
    connect(this, &QAbstractItemModel::dataChanged, this, &ProjectsTreeModel::onDataChanged);
    // A reset announces no removed rows, so the two stores that hold item pointers are emptied
    // here, before the items go.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this]() {
        m_pathIndex.clear();
        m_listings.clear();
    });
    // The listings kept for a burst are not kept beyond it.
    connect(&m_outsideChanges, &OutsideChangeSteps::settled, this, [this]() { m_listings.clear(); });

    BackgroundTask *worker = BackgroundTask::get();
    connect(worker, &BackgroundTask::projectRenamed, this, &ProjectsTreeModel::onProjectRenamed);
    connect(worker, &BackgroundTask::fileRenamed, this, &ProjectsTreeModel::onFileRenamed);
    connect(worker, &BackgroundTask::filesDeleted, this, &ProjectsTreeModel::onFilesDeleted);
    connect(worker, &BackgroundTask::filesMovedInto, this, &ProjectsTreeModel::onFilesMovedInto);
    connect(worker, &BackgroundTask::filesMovedBefore, this, &ProjectsTreeModel::onFilesMovedBefore);
    connect(worker, &BackgroundTask::filesMovedAfter, this, &ProjectsTreeModel::onFilesMovedAfter);
    connect(worker, &BackgroundTask::fileCopied, this, &ProjectsTreeModel::onFileCopied);
    connect(worker, &BackgroundTask::filesCopied, this, &ProjectsTreeModel::onFilesCopied);
    connect(worker, &BackgroundTask::markedAsDraft, this, &ProjectsTreeModel::onMarkedAsDraft);
    connect(worker, &BackgroundTask::unmarkedAsDraft, this, &ProjectsTreeModel::onUnmarkedAsDraft);
    connect(worker, &BackgroundTask::markedAsUnlisted, this, &ProjectsTreeModel::onMarkedAsUnlisted);
    connect(worker, &BackgroundTask::unmarkedAsUnlisted, this, &ProjectsTreeModel::onUnmarkedAsUnlisted);

    SignalBus *bus = SignalBus::get();
    // Files the program adds itself go straight to their slot, without the steps used for outside
    // changes below.
    connect(bus, &SignalBus::fileAddedInternally, this, &ProjectsTreeModel::onFileAddedInternally);
    // Changes of other programs come in steps (a burst of thousands must not
    // hold the window).
    using Change = OutsideChangeSteps::Change;
    connect(bus, &SignalBus::fileAddedExternally, this,
            [this](const QString &path) { m_outsideChanges.take({Change::Added, path, QString()}); });
    connect(bus, &SignalBus::fileRenamedExternally, this, [this](const QString &from, const QString &to) {
        m_outsideChanges.take({Change::Renamed, from, to});
    });
    connect(bus, &SignalBus::fileDeletedExternally, this,
            [this](const QString &path) { m_outsideChanges.take({Change::Deleted, path, QString()}); });

    // Every change the monitor hears in a project, the program's own
    // included, is judged with the others once they have settled: the
    // reconciliation only moves rows where the files prove it, so the
    // worker's own moves (whose rows it carried) find nothing left to do.
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    connect(monitor, &FileSystemMonitor::fileAdded, this, &ProjectsTreeModel::scheduleReconcile);
    connect(monitor, &FileSystemMonitor::fileDeleted, this, &ProjectsTreeModel::scheduleReconcile);
    connect(monitor, &FileSystemMonitor::folderChanged, this, &ProjectsTreeModel::scheduleReconcile);
    // A rename touches two places, perhaps in different folders or projects, so both ends are
    // scheduled.
    connect(monitor, &FileSystemMonitor::fileRenamed, this, [this](const QString &from, const QString &to) {
        scheduleReconcile(from);
        scheduleReconcile(to);
    });

    // Icon paths are stored in the rows, so a change of appearance has to write them anew.
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ProjectsTreeModel::applyCurrentAppearance);
}

// Called back by m_outsideChanges for one change at a time. The second path is filled in just for
// a rename; additions and deletions are queued with an empty one.
void ProjectsTreeModel::applyOutsideChange(const OutsideChangeSteps::Change &change)
{
    switch (change.kind) {
    case OutsideChangeSteps::Change::Added: onFileAddedExternally(change.path); break;
    case OutsideChangeSteps::Change::Renamed: onFileRenamedExternally(change.path, change.toPath); break;
    case OutsideChangeSteps::Change::Deleted: onFileDeletedExternally(change.path); break;
    }
}

ProjectsTreeModel::~ProjectsTreeModel()
{
    // The model's own handlers are cut off first, so that no row or data signal reaches them while
    // the stores they work on are being taken down.
    disconnect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ProjectsTreeModel::onRowsAboutToBeRemoved);
    disconnect(this, &QAbstractItemModel::rowsInserted, this, &ProjectsTreeModel::onRowsInserted);
    disconnect(this, &QAbstractItemModel::dataChanged, this, &ProjectsTreeModel::onDataChanged);
    // A judgement under way ends first; what it found is not shown.
    disconnect(m_judge, nullptr, this, nullptr);
    // quit() takes effect when the running slot returns, and wait() blocks until the thread has
    // ended. Without the wait the QThread, a child of this model, could be destroyed while still
    // running, which Qt treats as fatal.
    m_judgingThread->quit();
    m_judgingThread->wait();
    // clear() resets the model without announcing removed rows, so releaseWatches does not run for
    // them; the watches are therefore released in one go afterwards.
    clear();
    m_watches.releaseAll();
    // Each cache was built on a shared pointer to its project's database, so the caches go before
    // the databases.
    m_cacheHash.clear();
    m_dbHash.clear();
}

// ---- Model overrides -------------------------------------------------------

QVariant ProjectsTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QStandardItemModel::data(index, role);
    switch (role) {
    case Qt::SizeHintRole:
        return QSize(10, 20);
    case Qt::DisplayRole:
        // A project shows its stored display name, which may differ from its folder's name; other
        // rows show the file name.
        if (QStandardItemModel::data(index, NodeTypeRole).toInt() == ProjectNodeType::ProjectRoot)
            return QStandardItemModel::data(index, ProjectNameRole);
        return QStandardItemModel::data(index, FileNameRole);
    case Qt::DecorationRole:
        // The decoration is the same empty picture for every row; the path of the real icon is
        // under IconPathRole.
        return m_emptyIcon;
    case Qt::ToolTipRole: {
        // A name that cannot be read says why instead.
        if (QStandardItemModel::data(index, NodeTypeRole).toInt() == ProjectNodeType::UnreadableName)
            return QStandardItemModel::data(index, role);
        QString path = QStandardItemModel::data(index, FilePathRole).toString();
        const QString home = QDir::homePath();
        // Replacing an empty text would make QString put the "~" around each character, so the
        // path is left alone when no home is known.
        if (!home.isEmpty())
            path.replace(home, QStringLiteral("~"), Qt::CaseSensitive);
        return path;
    }
    // Read from the disk at each call and given as text in the system's short format, so the
    // answer follows the file and not the time stored when the row was made. A file that is gone
    // gives an empty text.
    case LastModifiedRole: {
        const QString path = QStandardItemModel::data(index, FilePathRole).toString();
        const QDateTime time = QFileInfo(path).lastModified();
        return time.isValid() ? QLocale::system().toString(time, QLocale::ShortFormat) : QString();
    }
    default:
        return QStandardItemModel::data(index, role);
    }
}

Qt::ItemFlags ProjectsTreeModel::flags(const QModelIndex &index) const
{
    // The empty area of the view has no index, yet it must accept drops.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // A name that cannot be read is only shown: nothing may take it up.
    if (index.data(NodeTypeRole).toInt() == ProjectNodeType::UnreadableName)
        return Qt::ItemIsEnabled;
    // Starts from QAbstractItemModel's flags (enabled and selectable), passing over
    // QStandardItemModel's. Flags set on a single item, such as its drop flag, therefore do not
    // reach the views; a new restriction has to be written here.
    return QAbstractItemModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions ProjectsTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions ProjectsTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QHash<int, QByteArray> ProjectsTreeModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(FileNameRole, "fileName");
    names.insert(NodeTypeRole, "nodeType");
    names.insert(FilePathRole, "filePath");
    names.insert(IconPathRole, "iconPath");
    names.insert(ProjectNameRole, "projectName");
    names.insert(SiteOutputRole, "siteOutput");
    names.insert(PdfOutputRole, "pdfOutput");
    names.insert(IsOutputFolderRole, "isOutputFolder");
    names.insert(IsDraftRole, "isDraft");
    names.insert(IsUnlistedRole, "isUnlisted");
    names.insert(LastModifiedRole, "lastModified");
    names.insert(ChildrenLoadedRole, "childrenLoaded");
    names.insert(FolderExpandedRole, "folderExpanded");
    return names;
}

// ---- Small helpers ---------------------------------------------------------

QStandardItem *ProjectsTreeModel::itemAt(const QModelIndex &index) const
{
    // An invalid index gives null, and nodeTypeOf and pathOf accept null. Calls can thus be
    // chained without checks: the path of an index that was not found is simply an empty text.
    return index.isValid() ? itemFromIndex(index) : nullptr;
}

int ProjectsTreeModel::nodeTypeOf(const QStandardItem *item) const
{
    return item ? item->data(NodeTypeRole).toInt() : 0;
}

QString ProjectsTreeModel::pathOf(const QStandardItem *item) const
{
    return item ? item->data(FilePathRole).toString() : QString();
}

QFileInfoList ProjectsTreeModel::listFolder(const QString &folderPath)
{
    ++m_folderListings;
    // Folders come first, then names regardless of case. Without QDir::Hidden, dot-entries are
    // left out on Unix. This is the order rows keep when the folder belongs to no project.
    QFileInfoList entries = QDir(folderPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDot | QDir::NoDotDot,
                                                           QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
    // The project database is a dot-entry; skipped by name all the same.
    for (int i = entries.size() - 1; i >= 0; --i) {
        // The loop counts down so that removing an entry does not shift those still to be looked
        // at.
        if (entries.at(i).fileName() == PROJECT_DB_NAME)
            entries.removeAt(i);
    }
    return entries;
}

void ProjectsTreeModel::prepareUnloadedFolder(QStandardItem *folderItem)
{
    // Looks one level ahead, so that the view can offer to expand the folder without its rows
    // being built. Names Qt cannot read count too: 0 entries and 1 unreadable name make 1, so the
    // folder gets a placeholder and can be opened to show that name.
    const QString folderPath = pathOf(folderItem);
    const int count = listFolder(folderPath).size() + ByteNames::unreadableNames(folderPath).size();
    if (count == 0) {
        // Nothing to read later, so the folder counts as loaded; in the other branch the role
        // stays false, as createStandardItem set it.
        folderItem->setData(true, ChildrenLoadedRole);
    } else {
        folderItem->appendRow(createStandardItem(QString(), false, ProjectNodeType::Loading));
    }
    QtLog::debug() << "ProjectsTreeModel::prepareUnloadedFolder - childDir=" << folderPath
                   << ", grandchildrenCount=" << count;
}

// ---- Projects --------------------------------------------------------------

QModelIndex ProjectsTreeModel::openProject(const Project &project)
{
    const QString fullPath = project.fullPath();
    if (fullPath.isEmpty()) {
        QtLog::critical() << "ProjectsTreeModel::openProject - no full path found";
        return QModelIndex();
    }
    QtLog::debug() << "ProjectsTreeModel::openProject - fullPath: " << fullPath;

    // Also true for a folder inside an open project: with /w/site open, opening /w/site/docs adds
    // no row and returns that of /w/site. The reverse does not hold: opening /w then adds a second
    // root.
    const QModelIndex existing = getProjectIndexOfFile(fullPath);
    if (existing.isValid())
        return existing;

    // A folder that is not there (an unmounted disk, a removed folder) is
    // not shown; its stored record and settings stay for when it is back.
    if (!QFileInfo(fullPath).isDir()) {
        QtLog::warning() << "ProjectsTreeModel::openProject - folder not found, not shown: " << fullPath;
        return QModelIndex();
    }

    QStandardItem *item = createStandardItem(fullPath, false, ProjectNodeType::ProjectRoot);
    // The output paths must be on the row before its children are read, because createStandardItem
    // compares each folder with them.
    if (!project.siteOutputPath().isEmpty())
        item->setData(project.siteOutputPath(), SiteOutputRole);
    if (!project.pdfOutputPath().isEmpty())
        item->setData(project.pdfOutputPath(), PdfOutputRole);
    // The row has to be in the tree before its folder is loaded: loading looks for the project of
    // a path among the root's rows, and without it the entries would get neither marks nor the
    // project's order.
    m_rootItem->appendRow(item);
    // A project folder's own renaming or removal shows in the folder above it, so that one is
    // watched here. Its contents are watched by loadDirectoryChildren.
    m_watches.watch(item, FolderWatches::ParentFolder, QFileInfo(fullPath).dir().path());
    // What happened to the files while the project was closed; the tree
    // lists the folder meanwhile and shows the judgement when it comes.
    m_unsettledProjects.insert(fullPath);
    startJudgement(fullPath);
    emit projectCountChanged();

    loadDirectoryChildren(fullPath, item);
    return item->index();
}

bool ProjectsTreeModel::closeProject(const QString &projectPath)
{
    QtLog::debug() << "ProjectsTreeModel::closeProject - " << projectPath;
    for (int row = 0; row < m_rootItem->rowCount(); ++row) {
        QStandardItem *item = m_rootItem->child(row, 0);
        if (!samePath(pathOf(item), projectPath))
            continue;
        // Removing the row also releases the watches below it, through onRowsAboutToBeRemoved. The
        // item is deleted with it and must not be used afterwards; the loop ends with the return
        // below, so the changed row count does no harm.
        m_rootItem->removeRow(row);

        const ProjectDao &projectDao = m_appConfigDb->projectDao;
        Project project = projectDao.findByFullPath(projectPath);
        if (project.isValid()) {
            project.setOpened(false);
            projectDao.update(project);
        } else {
            // A project without a stored record gets one now, as closed and recent. Its name is
            // the last part of the path: /w/my site is stored as "my site".
            Project closed(projectPath);
            closed.setName(QUrl::fromLocalFile(projectPath).fileName(QUrl::FullyDecoded));
            closed.setOpened(false);
            closed.setRecent(true);
            projectDao.insert(closed);
        }
        // Sent after the record is written and the row is gone, so that listeners find the project
        // already closed.
        emit SignalBus::get()->backupRequested();
        emit projectCountChanged();
        return true;
    }
    return false;
}

int ProjectsTreeModel::projectCount() const
{
    return m_rootItem->rowCount();
}

QStringList ProjectsTreeModel::getOpenedProjectPaths() const
{
    QStringList paths;
    for (int row = 0; row < m_rootItem->rowCount(); ++row)
        paths << pathOf(m_rootItem->child(row, 0));
    return paths;
}

QModelIndex ProjectsTreeModel::getProjectIndexOfFile(const QString &path) const
{
    for (int row = 0; row < m_rootItem->rowCount(); ++row) {
        QStandardItem *item = m_rootItem->child(row, 0);
        if (FileUtils::isParent(pathOf(item), path))
            return item->index();
    }
    return QModelIndex();
}

QString ProjectsTreeModel::getProjectPathOfFile(const QString &path) const
{
    return pathOf(itemAt(getProjectIndexOfFile(path)));
}

// ---- Per-project storage ---------------------------------------------------

std::shared_ptr<ProjectConfigDatabase> ProjectsTreeModel::getConfigDb(const QString &projectPath)
{
    // One connection per project, found by the exact path text. Callers should pass the path as
    // the project's row spells it, or a second connection is opened for the same project.
    auto found = m_dbHash.constFind(projectPath);
    if (found != m_dbHash.constEnd())
        return found.value();
    std::shared_ptr<ProjectConfigDatabase> database = ProjectConfigDatabase::create(projectPath);
    m_dbHash.insert(projectPath, database);
    QPair<quint64, quint64> file;
    // Remembers which file the connection was opened on, for dropReplacedDatabase to compare. When
    // that cannot be told, no entry is kept, and the next file found at the path counts as another
    // one.
    if (RowJudgementWorker::fileIdentityOf(ProjectConfigDatabase::getDatabaseFile(projectPath), &file.first,
                                           &file.second))
        m_dbFiles.insert(projectPath, file);
    else
        m_dbFiles.remove(projectPath);
    return database;
}

bool ProjectsTreeModel::dropReplacedDatabase(const QString &projectPath)
{
    // Without an open connection there is nothing to drop; getConfigDb will open whatever file
    // stands there.
    if (!m_dbHash.contains(projectPath))
        return false;
    QPair<quint64, quint64> now;
    const bool exists = RowJudgementWorker::fileIdentityOf(ProjectConfigDatabase::getDatabaseFile(projectPath),
                                                           &now.first, &now.second);
    // Opened as (5, 100): finding (5, 100) or no file keeps the connection, finding (5, 120) drops
    // it.
    const auto opened = m_dbFiles.constFind(projectPath);
    // The connection still reads and writes the file it opened, even once
    // that file is deleted or renamed away: one renamed over it is another.
    // No file at the path (taken away to be put back, by git stash or a
    // sync tool): the connection stays until one stands there, so that none
    // is made in its place.
    if (!exists || (opened != m_dbFiles.constEnd() && opened.value() == now))
        return false;
    QtLog::info() << "ProjectsTreeModel::dropReplacedDatabase - another database file at the path, projectPath="
                  << projectPath;
    // The cache was built on the old connection, so it goes too. Both are made again on the next
    // call for them, while a caller still holding a shared pointer keeps the old object alive
    // until it lets go.
    m_cacheHash.remove(projectPath);
    m_dbHash.remove(projectPath);
    m_dbFiles.remove(projectPath);
    return true;
}

std::shared_ptr<FileMetadataCache> ProjectsTreeModel::getMetadataCache(const QString &projectPath)
{
    auto found = m_cacheHash.constFind(projectPath);
    if (found != m_cacheHash.constEnd())
        return found.value();
    // The first use of a cache also opens the project's database. Its records are read later, by
    // folder or by single file.
    auto cache = std::make_shared<FileMetadataCache>(
        std::shared_ptr<const ProjectConfigDatabase>(getConfigDb(projectPath)));
    m_cacheHash.insert(projectPath, cache);
    return cache;
}

// ---- Items -----------------------------------------------------------------

QStandardItem *ProjectsTreeModel::createStandardItem(const QString &path, bool reloadMetadataWhenMissing,
                                                     int nodeType)
{
    const QFileInfo info(path);
    // Type 0 means "tell by the name". The name alone cannot show that something is a folder, so
    // callers must pass Folder themselves.
    if (nodeType == 0 && !path.isEmpty())
        nodeType = ProjectNodeType::getTypeByFileName(info.fileName());

    bool draft = false;
    bool unlisted = false;
    FileMarks shown;
    // A root is created before it stands in the tree and a placeholder has no path, so neither can
    // look up a project or marks.
    if (nodeType != ProjectNodeType::ProjectRoot && nodeType != ProjectNodeType::Loading) {
        const QString projectPath = getProjectPathOfFile(path);
        if (!projectPath.isEmpty()) {
            const std::shared_ptr<FileMetadataCache> cache = getMetadataCache(projectPath);
            // Whether a missing record is read from the database is up to the caller.
            // loadDirectoryChildren passes false, as it has just read the whole folder;
            // insertItemIntoParent passes true for its single new path.
            const auto rowOf = [&cache, reloadMetadataWhenMissing](const QString &filePath) {
                if (cache->contains(filePath))
                    return cache->getByFilePath(filePath);
                return reloadMetadataWhenMissing ? cache->reloadFile(filePath) : FileMetadata::Ptr();
            };
            const FileMetadata::Ptr record = rowOf(path);
            if (record) {
                draft = record->isDraft();
                unlisted = record->isUnlisted();
            }
            // The roles hold the item's own marks; the icon shows what the
            // site does with the file: a conflict copy of a draft is a draft
            // too (FileMarks).
            shown = FileMarks::of(path, [&](const QString &filePath) {
                return filePath == path ? record : rowOf(filePath);
            });
        }
    }

    bool outputFolder = false;
    // A folder is marked when it is a project output folder or lies in one: with the output at
    // /w/site/out, /w/site/out/css is marked and /w/site/docs is not.
    if (nodeType == ProjectNodeType::Folder) {
        const QStandardItem *project = itemAt(getProjectIndexOfFile(path));
        if (project) {
            for (const int role : {int(SiteOutputRole), int(PdfOutputRole)}) {
                const QString output = project->data(role).toString();
                if (!output.isEmpty() && FileUtils::isParent(output, path))
                    outputFolder = true;
            }
        }
    }

    const QString iconPath =
        ProjectNodeItem::getIconPathByNodeType(nodeType, outputFolder, shown.isDraft(), shown.isUnlisted());
    auto *item = new QStandardItem;
    if (nodeType == ProjectNodeType::Loading) {
        const QString text = tr("Loading...");
        item->setText(text);
        item->setData(text, FileNameRole);
        item->setData(nodeType, NodeTypeRole);
        item->setData(QString(), FilePathRole);
        item->setData(iconPath, IconPathRole);
    } else {
        const QString fileName = info.fileName();
        item->setText(fileName);
        if (nodeType == ProjectNodeType::ProjectRoot) {
            // Creating a project's row opens its database for the display name; the folder's name
            // stands in when none is stored.
            QString displayName = getConfigDb(path)->projectMetadataDao.getProjectDisplayName();
            if (displayName.isEmpty())
                displayName = fileName;
            item->setData(displayName, ProjectNameRole);
        }
        item->setData(fileName, FileNameRole);
        item->setData(nodeType, NodeTypeRole);
        // The path is kept as it was given, not made absolute or canonical. Children are built
        // from their folder's path, so one project's rows share one spelling, which the exact text
        // matches in the path index and in scanChildren rely on.
        item->setData(info.filePath(), FilePathRole);
        item->setData(iconPath, IconPathRole);
        item->setData(outputFolder, IsOutputFolderRole);
        item->setData(draft, IsDraftRole);
        item->setData(unlisted, IsUnlistedRole);
        item->setData(info.lastModified(), LastModifiedRole);
    }
    // Rows start as not loaded. The returned item has no parent yet, so the caller owns it until
    // it is inserted.
    item->setData(false, ChildrenLoadedRole);
    item->setEditable(false);
    return item;
}

// Reads the folder and replaces all its rows, whether or not it was loaded before. Item pointers
// and indexes below this folder no longer hold afterwards, and folders that were loaded in it are
// back to a placeholder.
void ProjectsTreeModel::loadDirectoryChildren(const QString &folderPath, QStandardItem *item)
{
    if (!item)
        return;
    // Watched before it is listed, so that a change between the two steps is still heard.
    m_watches.watch(item, FolderWatches::Contents, folderPath);

    QFileInfoList entries = listFolder(folderPath);
    const QString projectPath = getProjectPathOfFile(folderPath);
    if (!projectPath.isEmpty()) {
        // Another database put at the path since: shown once judged.
        if (dropReplacedDatabase(projectPath))
            scheduleReconcile(projectPath);
        getConfigDb(projectPath);
        const std::shared_ptr<FileMetadataCache> cache = getMetadataCache(projectPath);
        // The order counts: the folder's records are read and met with the entries before sorting,
        // because the sorter works from the cache.
        cache->reloadDir(folderPath);
        cache->meet(entries);
        ProjectFileSorter(cache).sort(entries);
        // Rows of entries gone meanwhile stay, marks and all: the file may
        // come back, or another prove to be it (FileRowReconciler).
    }

    // Takes away the placeholder or the old rows. Their watches and path entries go with them
    // through onRowsAboutToBeRemoved; the watch just put on this folder itself stays.
    if (item->rowCount() > 0)
        item->removeRows(0, item->rowCount());

    QList<QStandardItem *> rows;
    rows.reserve(entries.size());
    for (const QFileInfo &entry : entries) {
        QStandardItem *child;
        if (entry.isDir()) {
            child = createStandardItem(entry.filePath(), false, ProjectNodeType::Folder);
            // Done while the child is not in the model yet, so its placeholder comes in with it
            // and sends no signal of its own.
            prepareUnloadedFolder(child);
        } else {
            child = createStandardItem(entry.filePath(), false, 0);
        }
        rows << child;
    }
    // Entries whose names Qt cannot read are not left out in silence.
    for (const QString &name : ByteNames::unreadableNames(folderPath))
        rows << createUnreadableNameItem(name);
    // One insertion for the whole folder: views lay out once.
    if (!rows.isEmpty())
        item->insertRows(item->rowCount(), rows);
    // Set after the rows are in, so handlers of the insertion still see the old value. An empty
    // folder, or one that cannot be read, counts as loaded as well.
    item->setData(true, ChildrenLoadedRole);
}

QStandardItem *ProjectsTreeModel::createUnreadableNameItem(const QString &shownName)
{
    auto *item = new QStandardItem(shownName);
    item->setData(shownName, FileNameRole);
    item->setData(int(ProjectNodeType::UnreadableName), NodeTypeRole);
    // No path: nothing in the tree can reach the file by a name Qt reads otherwise.
    item->setData(QString(), FilePathRole);
    item->setData(ProjectNodeItem::getIconPathByNodeType(ProjectNodeType::UnreadableName, false, false, false),
                  IconPathRole);
    // data() hands this text out for this node type, where other rows get their path as the
    // tooltip.
    item->setToolTip(tr("The name \"%1\" is not valid UTF-8 text (each \uFFFD marks a byte that is not), so "
                        "Quillory cannot open, move or rename this file. Rename it in a file manager to work on "
                        "it here; copies of its folder keep it as it is.")
                         .arg(shownName));
    item->setEditable(false);
    return item;
}

// Reads the folder again even if it is loaded already; childrenLoaded() tells a caller whether a
// read is still due.
void ProjectsTreeModel::loadChildren(const QModelIndex &index)
{
    QStandardItem *item = itemAt(index);
    if (item)
        loadDirectoryChildren(pathOf(item), item);
}

bool ProjectsTreeModel::childrenLoaded(const QModelIndex &index) const
{
    return index.data(ChildrenLoadedRole).toBool();
}

// Looks through one level in three passes, cheapest first. It sets found when a row is the path,
// next when a folder row holds it further down, and leaves both null when nothing fits. For
// /w/site/docs/a.md among the rows of /w/site, the first pass finds nothing and the second sets
// next to docs.
void ProjectsTreeModel::scanChildren(QStandardItem *item, const QString &path, QStandardItem **found,
                                     QStandardItem **next) const
{
    *found = nullptr;
    *next = nullptr;
    const int count = item->rowCount();
    // The exact path text first: paths in the tree are built from their
    // folder's, so this is the usual match and needs no look at the disk.
    for (int row = 0; row < count; ++row) {
        QStandardItem *child = item->child(row, 0);
        if (pathOf(child) == path) {
            *found = child;
            return;
        }
    }
    for (int row = 0; row < count; ++row) {
        QStandardItem *child = item->child(row, 0);
        const QString childPath = pathOf(child);
        const int type = nodeTypeOf(child);
        if ((type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Folder)
            && FileUtils::isParent(childPath, path)) {
            // Reached when the folder is the wanted place under another spelling; an equal text
            // was caught by the first pass.
            if (samePath(childPath, path))
                *found = child;
            else
                *next = child;
            return;
        }
    }
    // Another spelling of the same place (a link, "..", a doubled separator).
    for (int row = 0; row < count; ++row) {
        // Each comparison may ask the disk, once per row, which is why this pass comes last.
        QStandardItem *child = item->child(row, 0);
        if (nodeTypeOf(child) != ProjectNodeType::Loading && samePath(pathOf(child), path)) {
            *found = child;
            return;
        }
    }
}

// One path can have several rows when a project and a folder above it are both open, so the match
// must lie under the given project.
QStandardItem *ProjectsTreeModel::indexedItem(const QString &path, const QStandardItem *project) const
{
    if (!project)
        return nullptr;
    for (QStandardItem *item : m_pathIndex.items(path)) {
        const QStandardItem *top = item;
        // parent() is null for a row directly under the invisible root, so the climb ends at the
        // project's row.
        while (top->parent())
            top = top->parent();
        if (top == project)
            return item;
    }
    return nullptr;
}

QModelIndex ProjectsTreeModel::getIndexByFullPath(const QString &path)
{
    QStandardItem *current = itemAt(getProjectIndexOfFile(path));
    // The path as the tree spells it: found without a look at any folder.
    if (QStandardItem *known = indexedItem(path, current))
        return known->index();
    // Goes down one level a turn, reading folders that are not loaded. For /w/site/docs/a.md with
    // docs still closed: /w/site gives docs as next, docs is read, and its row for a.md is found.
    while (current) {
        if (samePath(pathOf(current), path))
            return current->index();
        if (!current->data(ChildrenLoadedRole).toBool())
            loadDirectoryChildren(pathOf(current), current);

        QStandardItem *found = nullptr;
        QStandardItem *next = nullptr;
        scanChildren(current, path, &found, &next);
        if (!found && !next) {
            // Not listed (yet): the folder is read once more, when there is
            // something on disk to find. A path that is gone (each file of a
            // folder deleted whole) never lists a folder again.
            const QFileInfo wanted(path);
            if (!wanted.exists() && !wanted.isSymLink())
                return QModelIndex();
            loadDirectoryChildren(pathOf(current), current);
            scanChildren(current, path, &found, &next);
        }
        if (found)
            return found->index();
        // Null when the second scan found nothing either, which ends the loop with an invalid
        // index.
        current = next;
    }
    return QModelIndex();
}

QModelIndexList ProjectsTreeModel::getIndexesByFilePaths(const QStringList &paths)
{
    // Paths that are not found are left out, so the result can be shorter than the input and must
    // not be matched to it by position.
    QModelIndexList indexes;
    for (const QString &path : paths) {
        const QModelIndex index = getIndexByFullPath(path);
        if (index.isValid())
            indexes << index;
    }
    return indexes;
}

QStringList ProjectsTreeModel::getFilePathsByIndexes(const QModelIndexList &indexes) const
{
    // Keeps the positions, unlike the reverse lookup above: a valid and an invalid index give a
    // path and an empty text.
    QStringList paths;
    for (const QModelIndex &index : indexes)
        paths << (index.isValid() ? index.data(FilePathRole).toString() : QString());
    return paths;
}

QStringList ProjectsTreeModel::getChildrenPaths(const QModelIndex &index) const
{
    QStringList paths;
    // An invalid index stands for the top level and gives the projects' paths. Placeholders and
    // unreadable names have no path and are left out; a folder that is not loaded is not read for
    // this.
    const QStandardItem *item = index.isValid() ? itemFromIndex(index) : m_rootItem;
    for (int row = 0; item && row < item->rowCount(); ++row) {
        const QString path = pathOf(item->child(row, 0));
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

QStandardItem *ProjectsTreeModel::insertItemIntoParent(QStandardItem *parent, const QString &path, int nodeType)
{
    if (!parent)
        return nullptr;
    const QString name = QFileInfo(path).fileName();
    for (QStandardItem *listed : m_pathIndex.items(path)) {
        if ((listed->parent() ? listed->parent() : m_rootItem) == parent)
            return listed;
    }

    int insertRow = parent->rowCount();
    int rank = -1;
    const QString projectPath = getProjectPathOfFile(path);
    if (!projectPath.isEmpty()) {
        // Inside a project the row follows the project's order. The rank is the entry's place in
        // the folder's kept listing and stays -1 when there is none.
        insertRow = placementRow(parent, path, &rank);
    } else if (nodeType == ProjectNodeType::Folder) {
        // Outside every project there is no order of the project's to follow.
        for (int row = 0; row < parent->rowCount(); ++row) {
            // Stops at the first row that is no folder or has a greater name: with folders a and c
            // and a file x, b goes to row 1. Files outside a project go to the end.
            QStandardItem *child = parent->child(row, 0);
            if (nodeTypeOf(child) != ProjectNodeType::Folder
                || QString::compare(name, child->data(FileNameRole).toString(), Qt::CaseSensitive) < 0) {
                insertRow = row;
                break;
            }
        }
    }
    QStandardItem *item = createStandardItem(path, true, nodeType);
    // Tells onRowsInserted that this row is accounted for. Without it the folder's listing would
    // be dropped at each insertion, and a burst of new files would have to list the folder again
    // and again. It must be null again right after.
    m_placing = item;
    parent->insertRow(insertRow, item);
    m_placing = nullptr;
    // Noted once the row is in place, so that later placements in this folder can go by it.
    const auto listing = m_listings.find(parent);
    if (rank >= 0 && listing != m_listings.end())
        listing->placed[rank] = item;
    return item;
}

QString ProjectsTreeModel::detectProjectPath(const QString &path)
{
    const QFileInfo info(path);
    // A path that is no existing folder is taken for a file, and the search begins in the folder
    // that would hold it.
    const QString start = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QString current = start;
    // Climbs to the nearest folder holding a project database. For /w/site/docs/a.md with one in
    // /w/site, it tries /w/site/docs, then returns /w/site. With none on the way up, the starting
    // folder /w/site/docs is returned.
    while (true) {
        if (QFileInfo::exists(QDir(current).filePath(PROJECT_DB_NAME)))
            return current;
        if (current == QDir::rootPath() || current.isEmpty())
            break;
        const QString parent = QFileInfo(current).dir().absolutePath();
        // Ends the climb where a folder is its own parent, such as a drive's root that differs
        // from rootPath(); otherwise the loop would not end.
        if (parent == current)
            break;
        current = parent;
    }
    return start;
}

// ---- Node tests ------------------------------------------------------------

bool ProjectsTreeModel::isProjectNode(const QModelIndex &index) const
{
    return index.data(NodeTypeRole).toInt() == ProjectNodeType::ProjectRoot;
}

bool ProjectsTreeModel::isFolderNode(const QModelIndex &index) const
{
    return index.data(NodeTypeRole).toInt() == ProjectNodeType::Folder;
}

bool ProjectsTreeModel::isFileNode(const QModelIndex &index) const
{
    // Whatever is neither project nor folder counts, so placeholders and unreadable names pass
    // too. Callers that need a real file have to rule those out.
    return !isProjectNode(index) && !isFolderNode(index);
}

bool ProjectsTreeModel::isPlaceholder(const QModelIndex &index) const
{
    return index.data(NodeTypeRole).toInt() == ProjectNodeType::Loading;
}

bool ProjectsTreeModel::isDraft(const QString &path)
{
    // Tells the item's own mark, which can differ from what its icon shows. The lookup may read
    // folders on its way, and a path that is not found counts as unmarked.
    return getIndexByFullPath(path).data(IsDraftRole).toBool();
}

bool ProjectsTreeModel::isUnlisted(const QString &path)
{
    return getIndexByFullPath(path).data(IsUnlistedRole).toBool();
}

QString ProjectsTreeModel::toFullIndexPath(const QModelIndex &index) const
{
    return ProjectNodeItem::toFullIndexPath(index);
}

// ---- Watches ---------------------------------------------------------------

void ProjectsTreeModel::releaseWatches(QStandardItem *item)
{
    if (!item)
        return;
    m_watches.release(item);
    // Listings are kept by item pointer, so they must go before the item does; a new item could
    // otherwise come to the same address and find a stranger's listing.
    m_listings.remove(item);
    for (int row = 0; row < item->rowCount(); ++row)
        releaseWatches(item->child(row, 0));
}

void ProjectsTreeModel::onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    const QStandardItem *parentItem = parent.isValid() ? itemFromIndex(parent) : m_rootItem;
    if (!parentItem)
        return;
    // The folder's listing outlives the removal and just forgets the row placed at that rank, so a
    // run of removals does not force a new listing. An unlisted path has rank -1, under which
    // nothing is placed, and a rank now held by another row is left alone.
    const auto listing = m_listings.find(parentItem);
    for (int row = first; row <= last; ++row) {
        QStandardItem *child = parentItem->child(row, 0);
        if (listing != m_listings.end() && child) {
            const int rank = listing->rankOf.value(QFileInfo(pathOf(child)).absoluteFilePath(), -1);
            const auto placed = listing->placed.find(rank);
            if (placed != listing->placed.end() && placed->second == child)
                listing->placed.erase(placed);
        }
        // Dropped in either case, since onRowsInserted adds the rows again wherever they are put
        // back. With m_keepingWatches set, the watches and listings below stay; both hang on the
        // item pointers, so that suits just items that live on after the removal.
        m_pathIndex.removeTree(child);
        if (!m_keepingWatches)
            releaseWatches(child);
    }
}

void ProjectsTreeModel::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    const QStandardItem *parentItem = parent.isValid() ? itemFromIndex(parent) : m_rootItem;
    if (!parentItem)
        return;
    for (int row = first; row <= last; ++row) {
        const QStandardItem *child = parentItem->child(row, 0);
        // Adds what is below the row too: a folder arrives with its placeholder, and a row put
        // back brings all it holds.
        m_pathIndex.addTree(child);
        // Rows placed by anything else than insertItemIntoParent are not in
        // the folder's listing.
        if (child != m_placing)
            m_listings.remove(parentItem);
    }
}

void ProjectsTreeModel::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                      const QVector<int> &roles)
{
    // An empty role list means that anything may have changed. Changes of marks, icons or the
    // loaded state end here and cost nothing.
    if (!roles.isEmpty() && !roles.contains(FilePathRole))
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QStandardItem *item = itemFromIndex(index(row, 0, topLeft.parent()));
        if (!item)
            continue;
        m_pathIndex.update(item);
        // A listing knows the paths as they were.
        m_listings.remove(item);
        // Both listings hold outdated paths: the row's own, whose entries are named after its
        // path, and that of the folder it stands in.
        m_listings.remove(item->parent() ? item->parent() : m_rootItem);
    }
}

// ---- Appearance ------------------------------------------------------------

void ProjectsTreeModel::applyCurrentAppearance()
{
    for (int row = 0; row < m_rootItem->rowCount(); ++row)
        updateOutputFolderIcon(m_rootItem->child(row, 0));
}

// Works out folder icons again from the marks stored in the rows, without the disk or the
// database. Project rows keep their icon and are just passed through; any other row ends the
// descent.
void ProjectsTreeModel::updateOutputFolderIcon(QStandardItem *item)
{
    if (!item)
        return;
    const int type = nodeTypeOf(item);
    if (type == ProjectNodeType::Folder) {
        item->setData(ProjectNodeItem::getIconPathByNodeType(type, item->data(IsOutputFolderRole).toBool(),
                                                             item->data(IsDraftRole).toBool(),
                                                             item->data(IsUnlistedRole).toBool()),
                      IconPathRole);
    } else if (type != ProjectNodeType::ProjectRoot) {
        return;
    }
    for (int row = 0; row < item->rowCount(); ++row)
        updateOutputFolderIcon(item->child(row, 0));
}
