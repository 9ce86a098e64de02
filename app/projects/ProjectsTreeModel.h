#pragma once

#include "app/projects/FolderWatches.h"
#include "app/projects/OutsideChangeSteps.h"
#include "app/projects/ProjectNodeItem.h"
#include "app/projects/RowJudgementWorker.h"
#include "app/projects/TreePathIndex.h"
#include "core/db/Project.h"

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QModelIndexList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStandardItemModel>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class AppConfigDatabase;
class FileMetadataCache;
class ProjectConfigDatabase;
class QItemSelectionModel;
class QThread;
class QTimer;

// The one model of everything the user has open: each open project folder,
// its folders and its files, loaded lazily. A project is listed one level
// deep when it is opened; a folder is read from disk when it is expanded or
// when a path look-up passes through it. A folder not read yet shows a single
// "Loading..." row when it has visible entries, which gives the view its
// expand arrow. Dot-entries and the project database are never listed.
//
// The model changes nothing on disk except when it creates new documents and
// folders: the worker's results and the file-system monitor's reports bring
// it in line (ProjectsTreeModelUpdates.cpp), and drops only request moves
// (ProjectsTreeModelDragDrop.cpp). Which row each file is, is judged on a
// thread of its own (RowJudgementWorker); the model shows what was judged.
// Everything else runs on the GUI thread.
class ProjectsTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        FileNameRole = Qt::UserRole + 4, // 260
        NodeTypeRole,                    // 261, a ProjectNodeType::FileType
        FilePathRole,                    // 262, absolute; "" for the placeholder
        IconPathRole,                    // 263
        ProjectNameRole,                 // 264, projects only
        SiteOutputRole,                  // 265, projects only
        PdfOutputRole,                   // 266, projects only
        IsOutputFolderRole,              // 267, folders only
        IsDraftRole,                     // 268
        IsUnlistedRole,                  // 269
        LastModifiedRole,                // 270, answered by data() as text
        ChildrenLoadedRole,              // 271
        FolderExpandedRole,              // 272, written by the projects page
    };
    Q_ENUM(Roles)

    static const QString MIME_TYPE;

    explicit ProjectsTreeModel(QObject *parent = nullptr);
    ~ProjectsTreeModel() override;

    // QAbstractItemModel
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // ---- Projects ----
    // Opens the project folder, or returns the open project that covers it.
    // A folder that is not there adds nothing and gives an invalid index.
    QModelIndex openProject(const Project &project);
    // Removes the project and records it as closed; false when it was not open.
    bool closeProject(const QString &projectPath);
    int projectCount() const;
    QStringList getOpenedProjectPaths() const;
    // The first open project, in row order, that is the path or holds it.
    QModelIndex getProjectIndexOfFile(const QString &path) const;
    QString getProjectPathOfFile(const QString &path) const;

    // ---- Look-up and loading ----
    // Loads the folders on the way; a folder missing the wanted entry is read
    // from disk once more, so a file that appeared since is found (and listed).
    QModelIndex getIndexByFullPath(const QString &path);
    QModelIndexList getIndexesByFilePaths(const QStringList &paths);
    QStringList getFilePathsByIndexes(const QModelIndexList &indexes) const;
    QStringList getChildrenPaths(const QModelIndex &index) const;
    void loadDirectoryChildren(const QString &folderPath, QStandardItem *item);
    void loadChildren(const QModelIndex &index);
    bool childrenLoaded(const QModelIndex &index) const;
    // A detached item with every role; node type 0 means "by the file name".
    QStandardItem *createStandardItem(const QString &path, bool reloadMetadataWhenMissing, int nodeType);
    // A row naming an entry of the folder whose name is not UTF-8.
    QStandardItem *createUnreadableNameItem(const QString &shownName);
    // Puts a new path at its place among the parent's children; a path listed
    // there already gives its existing item.
    QStandardItem *insertItemIntoParent(QStandardItem *parent, const QString &path, int nodeType);
    // The nearest folder upward holding a project database, else the folder itself.
    QString detectProjectPath(const QString &path);

    // ---- Per-project storage, opened on first use and kept ----
    std::shared_ptr<ProjectConfigDatabase> getConfigDb(const QString &projectPath);
    std::shared_ptr<FileMetadataCache> getMetadataCache(const QString &projectPath);

    // ---- Node tests ----
    bool isProjectNode(const QModelIndex &index) const;
    bool isFolderNode(const QModelIndex &index) const;
    bool isFileNode(const QModelIndex &index) const;
    bool isPlaceholder(const QModelIndex &index) const;
    bool isDraft(const QString &path);
    bool isUnlisted(const QString &path);

    // ---- Selection helpers ----
    QString selectionLabel(int fileCount, int folderCount) const;
    QString selectionLabel(const QModelIndexList &indexes) const;
    QString selectionLabel(const QStringList &paths) const;
    bool selectionContainFolder(const QModelIndexList &indexes);
    QModelIndex foundSameInTargetFolder(const QModelIndexList &indexes, const QString &targetFolder) const;
    QString foundSameInTargetFolder(const QStringList &paths, const QString &targetFolder) const;
    QModelIndex guessTargetFolderIndex(const QModelIndexList &indexes);
    QString guessTargetFolderPath(const QModelIndexList &indexes);
    QString buildMarkdownLinks(const QModelIndexList &indexes, const QString &documentPath);
    QItemSelectionModel *selectionModel() const;
    void setSelectionModel(QItemSelectionModel *selectionModel);

    QString toFullIndexPath(const QModelIndex &index) const;

    // ---- New documents and folders ----
    QModelIndex newDocument(const QModelIndex &target, ProjectNodeItem::NewItemLocation location,
                            const QString &fileName);
    QModelIndex newFolder(const QModelIndex &target, ProjectNodeItem::NewItemLocation location,
                          const QString &folderName);
    QModelIndex newDocument(const QString &folderPath, const QString &fileName);
    QModelIndex newFolder(const QString &folderPath, const QString &folderName);
    bool checkIfExistsOnCreatingNew(const QModelIndex &target, const QString &name) const;
    QModelIndex getFolderForNewItemByTargetIndex(const QModelIndex &target) const;
    // Null when nothing could be made on disk.
    QStandardItem *createDocumentItem(QStandardItem *folderItem, const QString &fileName);
    QStandardItem *createFolderItem(QStandardItem *folderItem, const QString &folderName);
    // The joined path, made or not; created tells which. A document is only
    // ever made as a new file: an entry of that name is left as it is.
    QString createDocumentFileOnDisk(const QString &folderPath, const QString &fileName, bool *created = nullptr);
    QString createFolderOnDisk(const QString &folderPath, const QString &folderName, bool *created = nullptr);

    // ---- Drag and drop, manual order ----
    bool isMoveTarget(const QModelIndexList &selectedIndexes, const QModelIndex &targetIndex) const;
    bool isReorderTarget(const QModelIndexList &selectedIndexes, const QModelIndex &parentIndex, int targetRow) const;
    void reorderFilesBefore(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    void reorderFilesAfter(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);

    // The number of folders the model currently keeps watched.
    int watchedFolderCount() const { return m_watches.folderCount(); }
    // How many times folders have been listed from disk so far.
    int folderListingCount() const { return m_folderListings; }
    // Changes made by other programs that wait for their step.
    int pendingOutsideChangeCount() const { return m_outsideChanges.pendingCount(); }

    // How long the tree waits after the last change reported from outside
    // before it decides which row each file of the project is
    // (FileRowReconciler): a burst of changes (a checkout, an editor's save)
    // is judged once, as a whole.
    static const int SETTLE_MS;
    // A file met or changed at a judgement may still be arriving (a copy
    // written in pieces): the project is looked at again after this time,
    // until its files have stayed as they were between two looks.
    static const int ARRIVAL_QUIET_MS;
    void setArrivalQuietMs(int ms);
    void setSettleMs(int ms);
    // Asks now, for every open project with changes reported, which row
    // each of its files is; the result is shown once judged.
    void reconcileNow();
    // Whether changes reported from outside (or a project's opening) wait
    // for their judgement, or are being judged.
    bool hasUnsettledChanges() const;
    // Called on the judging thread before each judgement (see
    // RowJudgementWorker::setObserver).
    void setJudgementObserver(std::function<void(const QString &projectPath)> observer);
    // Brings the order of a listed folder's items in line with the rows:
    // the order the project's rows give its entries now.
    void alignWithRows(const QModelIndex &folder);
    // The order to store for a listed folder: the files on disk in it, as
    // the tree lists them (after a drag), those it does not list yet where
    // the rows put them; never a path whose file is gone.
    QStringList getOrderToSave(const QModelIndex &folder);

signals:
    void projectCountChanged();
    void fileRenamed(const QModelIndex &nextIndex);
    void filesDeleted(const QModelIndex &nextIndex);
    void filesMovedInto(const QModelIndexList &targetFileIndexes, const QModelIndex &targetFolderIndex);
    void fileCopied(const QModelIndex &nextIndex);
    void filesCopied(const QModelIndex &nextIndex);
    void filesReordered(const QModelIndex &parentIndex, const QModelIndexList &reorderedIndexes);
    void updateDropIndicator(bool visible) const;
    void moveIntoRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    void moveBeforeRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    void moveAfterRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    // A project's rows were brought in line with its files; moves holds each
    // item that a file proved moved (old path => new path).
    void rowsReconciled(const QString &projectPath, const QMap<QString, QString> &moves);
    // The project database at the project's path cannot be used (told once
    // per problem); the tree shows no marks of it meanwhile.
    void projectDatabaseUnusable(const QString &projectPath, const QString &problem);

public slots:
    void onProjectRenamed(const QString &oldPath, const QString &newPath, const QString &newProjectName);
    void onFileRenamed(const QString &oldPath, const QString &newPath);
    // failedPaths: those still on disk; their rows stay.
    void onFilesDeleted(const QStringList &filePaths, const QStringList &failedPaths = QStringList());
    void onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder);
    void onFilesMovedBefore(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void onFilesMovedAfter(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void onFileCopied(const QString &filePath, const QString &targetFilePath);
    void onFilesCopied(const QStringList &filePaths, const QString &targetFolder);
    void onMarkedAsDraft(const QStringList &filePaths);
    void onUnmarkedAsDraft(const QStringList &filePaths);
    void onMarkedAsUnlisted(const QStringList &filePaths);
    void onUnmarkedAsUnlisted(const QStringList &filePaths);
    void onFileAddedInternally(const QString &filePath);
    void onFileAddedExternally(const QString &filePath);
    void onFileRenamedExternally(const QString &fromFilePath, const QString &toFilePath);
    void onFileDeletedExternally(const QString &filePath);

private slots:
    void applyCurrentAppearance();
    void updateOutputFolderIcon(QStandardItem *item);

private:

    QStandardItem *itemAt(const QModelIndex &index) const;
    int nodeTypeOf(const QStandardItem *item) const;
    QString pathOf(const QStandardItem *item) const;
    // The visible entries of a folder, listed the way the tree lists them.
    QFileInfoList listFolder(const QString &folderPath);
    // A folder item's state before it is read: a placeholder row, or loaded
    // at once when there is nothing to show.
    void prepareUnloadedFolder(QStandardItem *folderItem);
    // Scans the item's children for the path: the entry itself (found) or
    // the project or folder on the way to it (next); both null: missing.
    void scanChildren(QStandardItem *item, const QString &path, QStandardItem **found, QStandardItem **next) const;
    // Lets go of the watches and listings of every item in the subtree.
    void releaseWatches(QStandardItem *item);
    void onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    // The item of the path under the project item, from the path index.
    QStandardItem *indexedItem(const QString &path, const QStandardItem *project) const;
    void applyOutsideChange(const OutsideChangeSteps::Change &change);

    // A folder's entries in the order a listing gives them, kept while a
    // burst of outside changes lasts, so that each entry added is placed
    // without listing and sorting the folder again. It holds while the
    // folder's records are unchanged (FileMetadataCache::folderGeneration).
    struct FolderListing
    {
        QHash<QString, int> rankOf; // absolute path -> place in the listing
        quint64 generation = 0;
        // The children in the listing by rank; ordered means their rows
        // follow their ranks, so a new entry goes right after the child
        // ranked last before it.
        std::map<int, QStandardItem *> placed;
        bool ordered = true;
    };
    // Where the new path goes among the parent's rows: after the last row
    // that a listing of the folder puts before it (ties included, as the
    // listing breaks them), so that nothing moves when the folder is listed
    // again. *rank: the path's place in the listing, -1 when not listed.
    int placementRow(QStandardItem *parent, const QString &path, int *rank);
    // The parent's listing, made anew when the path is not in it or the
    // folder's records changed since.
    FolderListing &folderListing(QStandardItem *parent, const QString &absolutePath);
    // Shows the marks the project database holds for the paths.
    void applyStoredMarks(const QStringList &filePaths);
    // Shows the marks the project's cache holds for the item.
    void refreshMarks(QStandardItem *item);
    // The same for the items beside it whose names say they come from it
    // (conflict copies, merge sides: FileDerivatives).
    void refreshMarksOfCopies(QStandardItem *item);
    void addItemForPath(const QString &filePath);
    // A change reported in the project of the path: the project's rows are
    // reconciled once the changes have settled.
    void scheduleReconcile(const QString &path);
    // Asks the judging thread which row each file of the project is.
    void startJudgement(const QString &projectPath);
    // Shows what a judgement found: the rows (and so the marks and the
    // order of every folder it touched) and watches every folder walked.
    void applyJudgement(const RowJudgement &judgement);
    // The folder item's children in the order the cache's rows give them.
    void alignFolderWithRows(QStandardItem *folderItem);
    // The entries of the folder on disk in the order the project's rows
    // give them.
    QStringList entriesInRowsOrder(const QString &folderPath);
    // The project's database connection is dropped (with its cache) when
    // another file stands at the database's path than the one it opened.
    // True when it was.
    bool dropReplacedDatabase(const QString &projectPath);
    // Counts a mark or an order the tree has had stored in the project.
    void countOwnWrite(const QString &projectPath);
    // The marks of the item and of every listed item below it, as stored.
    void refreshMarksBelow(QStandardItem *item);
    // The folders whose entries are none of the project's documents.
    QStringList leftOutFolders(const QStandardItem *projectItem) const;
    QModelIndex createNewItem(const QModelIndex &target, ProjectNodeItem::NewItemLocation location,
                              const QString &name, bool folder);
    QModelIndex createNewItemInFolder(const QString &folderPath, const QString &name, bool folder);
    void reorderFiles(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex, bool after);
    // The drag came from this model (the projects view), not from another
    // view using the same type.
    bool isOwnDrag(const QMimeData *data) const;

    QPointer<QItemSelectionModel> m_selectionModel;
    QStandardItem *m_rootItem = nullptr;
    AppConfigDatabase *m_appConfigDb = nullptr;
    QHash<QString, std::shared_ptr<ProjectConfigDatabase>> m_dbHash;
    QHash<QString, std::shared_ptr<FileMetadataCache>> m_cacheHash;
    FolderWatches m_watches;
    QIcon m_emptyIcon;
    TreePathIndex m_pathIndex{FilePathRole};
    QHash<const QStandardItem *, FolderListing> m_listings;
    // The item being placed by insertItemIntoParent (its parent's listing
    // knows of it).
    const QStandardItem *m_placing = nullptr;
    // Rows taken out to be put back elsewhere keep their watches.
    bool m_keepingWatches = false;
    int m_folderListings = 0;
    OutsideChangeSteps m_outsideChanges;
    QTimer *m_settleTimer = nullptr;
    QSet<QString> m_unsettledProjects;
    // Projects being judged now, and the folders each burst touched.
    QSet<QString> m_judgedProjects;
    QHash<QString, QSet<QString>> m_touchedFolders;
    QHash<QString, QSet<QString>> m_judgedFolders;
    // The marks and orders the tree had stored per project, counted, and
    // their count when each judgement under way started: rows read by a
    // judgement may predate a write that came after it started.
    QHash<QString, int> m_ownWrites;
    QHash<QString, int> m_ownWritesJudged;
    // Starts the next look at projects with files still arriving.
    QTimer *m_arrivalTimer = nullptr;
    // The database file each connection of m_dbHash opened.
    QHash<QString, QPair<quint64, quint64>> m_dbFiles;
    // Problems with a project database already told.
    QHash<QString, QString> m_toldProblems;
    QThread *m_judgingThread = nullptr;
    RowJudgementWorker *m_judge = nullptr;
};
