#pragma once

#include "app/helpers/AppHelper.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QWidget>

class LeftColumnToolbar;
class ProjectsTreeModel;
class ProjectsTreeView;
class QAction;
class QCommonStyle;
class QMenu;

// The page of the left column that shows the open projects as a tree: the
// file filter of the left-column toolbar, folders read on first expansion,
// clicks that open documents, the context menu (new, cut, copy, paste, marks,
// rename, copy to, move to, delete, reveal, close), the Edit menu's clipboard
// commands while the tree has the focus, and the model's drop requests turned
// into reorders, moves or the move dialog. The item dialogs call back into it
// to select and reveal their results.
class ProjectsPage : public QWidget
{
    Q_OBJECT

public:
    static const QString FILTER_ALL_FILES;
    static const QString FILTER_DOC_FILES;
    static const QString FILTER_RES_FILES;

    // The toolbar's filter and collapse/expand signals are connected by the
    // column that owns both (it may be null).
    ProjectsPage(LeftColumnToolbar *toolbar, ProjectsTreeModel *model, QWidget *parent = nullptr);
    ~ProjectsPage() override;

    ProjectsTreeModel *model() const { return m_model; }
    ProjectsTreeView *treeView() const { return m_treeView; }
    QString currentFilter() const { return m_currentFilter; }

    QModelIndex firstSelectedIndex() const;
    QModelIndexList selectedIndexes() const;
    // Expands the ancestors (reading folders on the way), then makes the item
    // current and selected and scrolls to it.
    void selectIndex(const QModelIndex &index);
    void expandIndex(const QModelIndex &index);
    void previewIndex(const QModelIndex &index);
    void activateIndex(const QModelIndex &index);

    // The context menu and its entries, in menu order (for the menu's owner
    // and for tests).
    QMenu *contextMenu() const { return m_contextMenu; }
    QList<QAction *> menuActions() const;

public slots:
    void onFilterAllFiles();
    void onFilterDocFiles();
    void onFilterResFiles();
    void onCollapseRequested();
    void onExpandRequested();

protected slots:
    void applyCurrentLanguage();
    void onUpdateDropIndicator(bool visible);
    void onMoveIntoRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    void onMoveBeforeRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    void onMoveAfterRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    void onFilesMovedInto(const QModelIndexList &targetFileIndexes, const QModelIndex &targetFolderIndex);
    void onFilesReordered(const QModelIndex &parentIndex, const QModelIndexList &reorderedIndexes);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onSingleClicked(const QModelIndex &index);
    void onExpanded(const QModelIndex &index);
    void onCollapsed(const QModelIndex &index);
    void onActivated(const QModelIndex &index);
    void onNewDocumentCreated(const QModelIndex &newDocumentIndex);
    void onNewFolderCreated(const QModelIndex &nextIndex);
    void onProjectFolderOpened(const QModelIndex &index);
    void onTabSelectedByUser(const QString &currentFilePath);
    void onCutMenuSelected();
    void onCopyMenuSelected();
    void onPasteMenuSelected();
    void onContextMenuAboutToShow();
    void onDraftSwitchMenuSelected();
    void onUnlistedSwitchMenuSelected();
    void onRenameMenuSelected();
    void onCopyToMenuSelected();
    void onMoveToMenuSelected();
    void onDeleteMenuSelected();
    void onRevealInFinderMenuSelected();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Mark { Draft, Unlisted };

    void initShortcuts();
    void initContextMenu();
    void filterTreeItem(const QModelIndex &index);
    void showTreeItem(const QModelIndex &index);
    void hideTreeItem(const QModelIndex &index);
    void switchMark(Mark mark);
    // A mark the project database did not take is told; the tree shows what
    // is stored.
    void tellRefusedMark(const QString &title, const QStringList &filePaths, bool success);
    // The project database at a project's path cannot be used (another
    // program put something else there).
    void tellUnusableDatabase(const QString &projectPath, const QString &problem);
    // A drop before or after an item: a reorder within its folder, or a move
    // (asking about attachments once when items leave their project).
    void moveBeforeOrAfter(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex, bool after);
    void runCopyDialog(const QStringList &filePaths, const QModelIndex &targetIndex);
    void runMoveDialog(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex);
    // The folder the copy and move dialogs propose for the selection; invalid
    // when there is none.
    QModelIndex proposedTargetFolder(const QModelIndexList &selection) const;
    bool treeHasFocus() const;
    // Cut and copy: the selected items' paths, while the tree has the focus.
    void putSelectionOnClipboard(bool cutting, const char *caller);

    LeftColumnToolbar *m_toolbar = nullptr;
    ProjectsTreeView *m_treeView = nullptr;
    QCommonStyle *m_scrollBarStyle = nullptr;
    ProjectsTreeModel *m_model = nullptr;
    QString m_currentFilter;
    AppHelper m_appHelper;
    QMenu *m_contextMenu = nullptr;

    QAction *m_actionNewFolder = nullptr;
    QAction *m_actionNewDocument = nullptr;
    QAction *m_actionCut = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionPaste = nullptr;
    QAction *m_actionDraft = nullptr;
    QAction *m_actionUnlisted = nullptr;
    QAction *m_actionRename = nullptr;
    QAction *m_actionCopyTo = nullptr;
    QAction *m_actionMoveTo = nullptr;
    QAction *m_actionDelete = nullptr;
    QAction *m_actionReveal = nullptr;
    QAction *m_actionCloseProject = nullptr;
    QAction *m_actionCloseAllProjects = nullptr;
};
