#pragma once

#include "core/markdown/OutlineHeading.h"

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSet>
#include <QWidget>

class AppHelper;
class LeftColumnToolbar;
class OutlineTreeModel;
class OutlineTreeView;
class QAction;
class QCommonStyle;
class QMenu;

// The outline of the current document in the left column: the heading tree,
// kept in step with the editor and the mind map, with cut, copy and paste of
// sections, moves among siblings, drags and a confirmed delete. Every edit
// leaves as a request (through the model or the delete dialog); the page is
// rebuilt from the heading tree the document sends back.
class OutlinePage : public QWidget
{
    Q_OBJECT

public:
    OutlinePage(LeftColumnToolbar *toolbar, OutlineTreeModel *model, QWidget *parent = nullptr);
    ~OutlinePage() override;

    OutlineTreeModel *model() const { return m_model; }
    OutlineTreeView *treeView() const { return m_treeView; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QModelIndex firstSelectedIndex() const;
    QModelIndexList selectedIndexes() const;
    void selectIndex(const QModelIndex &index);
    void expandIndex(const QModelIndex &index);
    bool canMoveUp() const;
    bool canMoveDown() const;

public slots:
    void onCutMenuSelected();
    void onCopyMenuSelected();
    void onPasteMenuSelected();
    void onMoveUpMenuSelected();
    void onMoveDownMenuSelected();
    void onDeleteMenuSelected();

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onCollapseRequested();
    void onExpandRequested();
    void onOutlineTreeItemsRebuilt(const QString &filePath, bool outlineRefactoring);
    void onUpdateDropIndicator(bool visible);
    void onPressed(const QModelIndex &index);
    void onExpanded(const QModelIndex &index);
    void onCollapsed(const QModelIndex &index);
    void onActivated(const QModelIndex &index);
    void onOutlineHeadingsBuilt(const QString &filePath, OutlineHeadingListPtr headings,
                                bool dueToOutlineRefactoring);
    void onMindMapSelectionChanged(int headingTextStart);
    void onOutlineNotFound();
    void onContextMenuAboutToShow();

private:
    void initShortcuts();
    void initContextMenu();
    // Puts the first selected heading on the clipboard, for a move or a copy.
    void putOnClipboard(bool cutting, const char *logPrefix);
    // The clipboard's outline index, when it still names an item of this
    // outline (every rebuild forgets it).
    QModelIndex clipboardIndex() const;
    // The rows under the parent, at every depth, that the view shows
    // expanded, but for those in except.
    void collectExpandedRows(const QModelIndex &parent, const QSet<QModelIndex> &except, QModelIndexList &rows) const;

    LeftColumnToolbar *m_toolbar;
    OutlineTreeView *m_treeView;
    QCommonStyle *m_scrollBarStyle;
    QString m_filePath;
    bool m_outlineRefactoring = false;
    OutlineTreeModel *m_model;
    AppHelper *m_appHelper;
    QMenu *m_contextMenu;
    QAction *m_actionCut = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionPaste = nullptr;
    QAction *m_actionMoveUp = nullptr;
    QAction *m_actionMoveDown = nullptr;
    QAction *m_actionDelete = nullptr;
    QPersistentModelIndex m_clipboardItem;
    // While a rebuild shows a row expanded that a stored path names.
    bool m_showingStoredExpansion = false;
};
