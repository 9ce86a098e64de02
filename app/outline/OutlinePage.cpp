/*
 * Shows the heading tree and turns what the user does with it into requests. Headings arrive in
 * onOutlineHeadingsBuilt and go to the model, which updates its rows and signals back;
 * onOutlineTreeItemsRebuilt then restores expansion and selection in the view. Clicks leave as
 * heading positions on the signal bus, while moves, copies and deletes go to the model or the
 * delete dialog, and the changed tree comes back with the next headings. The view's expanded and
 * collapsed signals feed the model's stored path list, so a rebuild and a collapse of the whole
 * tree run inside a batch of the model.
 */
#include "app/outline/OutlinePage.h"

#include "app/helpers/AppHelper.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/outline/OutlineDeleteDialog.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/outline/OutlineTreeView.h"
#include "app/shell/SignalBus.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QAction>
#include <QCommonStyle>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

// The toolbar may be null: the page then gets no collapse or expand requests, and
// onOutlineHeadingsBuilt takes no headings either. The model is used without a check and must not
// be null.
OutlinePage::OutlinePage(LeftColumnToolbar *toolbar, OutlineTreeModel *model, QWidget *parent)
    : QWidget(parent)
    , m_toolbar(toolbar)
    , m_treeView(new OutlineTreeView(this))
    , m_scrollBarStyle(new QCommonStyle())
    , m_model(model)
    , m_appHelper(new AppHelper(this))
    , m_contextMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("outlinePage"));
    // A child made after the view, so deleted after the scroll bar using it.
    m_scrollBarStyle->setParent(this);
    m_treeView->setObjectName(QStringLiteral("outlineTreeView"));
    initShortcuts();
    initContextMenu();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeView);

    m_treeView->setModel(m_model);
    // Has to follow setModel, which gives the view a new selection model. The model finds the
    // dragged row through it.
    m_model->setSelectionModel(m_treeView->selectionModel());
    m_treeView->setHeaderHidden(true);
    m_treeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_treeView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeView->setDragEnabled(true);
    m_treeView->setAcceptDrops(true);
    m_treeView->setDropIndicatorShown(true);
    m_treeView->setDragDropMode(QAbstractItemView::DragDrop);
    QtLog::debug() << "columnCount: " << m_model->columnCount();
    // Starts at 1 so that column 0, which holds the headings, stays visible. With no column or
    // just one there is nothing to hide.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_treeView->hideColumn(column);
    m_treeView->verticalScrollBar()->setStyle(m_scrollBarStyle);

    if (m_toolbar) {
        connect(m_toolbar, &LeftColumnToolbar::collapseRequested, this, &OutlinePage::onCollapseRequested);
        connect(m_toolbar, &LeftColumnToolbar::expandRequested, this, &OutlinePage::onExpandRequested);
    }
    connect(m_model, &OutlineTreeModel::outlineTreeItemsRebuilt, this, &OutlinePage::onOutlineTreeItemsRebuilt);
    connect(m_model, &OutlineTreeModel::updateDropIndicator, this, &OutlinePage::onUpdateDropIndicator);
    connect(m_treeView, &QAbstractItemView::pressed, this, &OutlinePage::onPressed);
    connect(m_treeView, &QTreeView::expanded, this, &OutlinePage::onExpanded);
    connect(m_treeView, &QTreeView::collapsed, this, &OutlinePage::onCollapsed);
    connect(m_treeView, &QAbstractItemView::activated, this, &OutlinePage::onActivated);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::outlineHeadingsBuilt, this, &OutlinePage::onOutlineHeadingsBuilt);
    connect(bus, &SignalBus::mindMapSelectionChanged, this, &OutlinePage::onMindMapSelectionChanged);
    connect(bus, &SignalBus::outlineNotFound, this, &OutlinePage::onOutlineNotFound);
    // These three may arrive while the focus is in another widget, so their slots first check that
    // the tree has it.
    connect(bus, &SignalBus::cutMenuSelected, this, &OutlinePage::onCutMenuSelected);
    connect(bus, &SignalBus::copyMenuSelected, this, &OutlinePage::onCopyMenuSelected);
    connect(bus, &SignalBus::pasteMenuSelected, this, &OutlinePage::onPasteMenuSelected);
}

OutlinePage::~OutlinePage() = default;

void OutlinePage::initShortcuts()
{
    const struct {
        const char *keys;
        void (OutlinePage::*slot)();
    } shortcuts[] = {
        {"Ctrl+Up", &OutlinePage::onMoveUpMenuSelected},
        {"Ctrl+Down", &OutlinePage::onMoveDownMenuSelected},
        {"Backspace", &OutlinePage::onDeleteMenuSelected},
    };
    for (const auto &entry : shortcuts) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(entry.keys)), this);
        // Limits the keys to focus within this page. With the default window-wide context,
        // Backspace would also be caught while another part of the window has the focus.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, entry.slot);
    }
}

void OutlinePage::initContextMenu()
{
    auto addAction = [this](const QString &text, const QKeySequence &keys, void (OutlinePage::*slot)()) {
        QAction *action = m_contextMenu->addAction(text);
        // The page owns the action from here on; the menu merely lists it.
        action->setParent(this);
        action->setShortcut(keys);
        // Ties the action's keys to the menu itself, so that they serve there as a label; the move
        // and delete keys that work in the page are those of initShortcuts. With a window-wide
        // context both would claim Ctrl+Up, and Qt would treat the key as ambiguous and trigger
        // neither action.
        action->setShortcutContext(Qt::WidgetShortcut);
        // Some platforms leave shortcuts out of context menus unless the action asks for them.
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_actionCut = addAction(tr("Cut"), QKeySequence::Cut, &OutlinePage::onCutMenuSelected);
    m_actionCopy = addAction(tr("Copy"), QKeySequence::Copy, &OutlinePage::onCopyMenuSelected);
    m_actionPaste = addAction(tr("Paste"), QKeySequence::Paste, &OutlinePage::onPasteMenuSelected);
    m_contextMenu->addSeparator();
    m_actionMoveUp = addAction(tr("Move Up"), QKeySequence(QStringLiteral("Ctrl+Up")),
                               &OutlinePage::onMoveUpMenuSelected);
    m_actionMoveDown = addAction(tr("Move Down"), QKeySequence(QStringLiteral("Ctrl+Down")),
                                 &OutlinePage::onMoveDownMenuSelected);
    m_contextMenu->addSeparator();
    m_actionDelete = addAction(tr("Delete..."), QKeySequence(QStringLiteral("Backspace")),
                               &OutlinePage::onDeleteMenuSelected);
    m_contextMenu->addSeparator();
    connect(m_contextMenu, &QMenu::aboutToShow, this, &OutlinePage::onContextMenuAboutToShow);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position comes in the page's own coordinates, while a menu is opened at a global
        // one.
        ModalCallProvider::get()->execMenu(*m_contextMenu, mapToGlobal(pos));
    });
}

void OutlinePage::onContextMenuAboutToShow()
{
    // Worked out anew at each opening, since the selection, the clipboard and the neighbours of
    // the selected row change in between.
    const bool selected = firstSelectedIndex().isValid();
    m_actionCut->setEnabled(selected);
    m_actionCopy->setEnabled(selected);
    // A first test only: the clipboard holds some outline index. Whether that still names a row of
    // this tree, and whether the section may go into the selected one, is decided in
    // onPasteMenuSelected.
    m_actionPaste->setEnabled(selected && ClipboardProxy::get()->outlineIndex().isValid());
    m_actionMoveUp->setEnabled(canMoveUp());
    m_actionMoveDown->setEnabled(canMoveDown());
    m_actionDelete->setEnabled(selected);
}

QModelIndex OutlinePage::firstSelectedIndex() const
{
    return m_treeView->firstSelectedIndex();
}

QModelIndexList OutlinePage::selectedIndexes() const
{
    return m_treeView->selectionModel() ? m_treeView->selectionModel()->selectedIndexes() : QModelIndexList();
}

void OutlinePage::selectIndex(const QModelIndex &index)
{
    // An invalid index leaves the selection and the scroll position as they are; it does not clear
    // them.
    if (!index.isValid())
        return;
    // A row under a collapsed parent has no place in the view to scroll to, so the ancestors are
    // opened first. expandIndex passes over those already open, which saves a needless trip
    // through onExpanded.
    QList<QModelIndex> ancestors = m_appHelper->getParentsOfIndex(index);
    for (int i = ancestors.size() - 1; i >= 0; --i)
        expandIndex(ancestors.at(i));
    // This selects the row without making it the current one. The current index, which the model
    // takes as the dragged row, is set by a press in the view.
    m_treeView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_treeView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void OutlinePage::expandIndex(const QModelIndex &index)
{
    if (index.isValid() && !m_treeView->isExpanded(index))
        m_treeView->expand(index);
}

bool OutlinePage::canMoveUp() const
{
    const QModelIndex index = firstSelectedIndex();
    // Moves stay among siblings, so the first row under a parent has nowhere to go, even if there
    // are rows above that parent.
    return index.isValid() && m_model->rowCount(index.parent()) > 0 && index.row() > 0;
}

bool OutlinePage::canMoveDown() const
{
    const QModelIndex index = firstSelectedIndex();
    // With three siblings, rows 0 and 1 pass (1 < 2) and row 2 does not.
    return index.isValid() && index.row() < m_model->rowCount(index.parent()) - 1;
}

void OutlinePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Column 0 takes the whole width of the view, less 14 pixels kept free for the vertical scroll
    // bar while it shows. The base class comes first.
    int width = m_treeView->width();
    if (m_treeView->verticalScrollBar()->isVisible())
        width -= 14;
    m_treeView->setColumnWidth(0, width);
}

void OutlinePage::onOutlineHeadingsBuilt(const QString &filePath, OutlineHeadingListPtr headings,
                                         bool dueToOutlineRefactoring)
{
    // While the left column shows something else, new headings are ignored and the model keeps the
    // rows it has.
    if (!m_toolbar || !m_toolbar->isCurrentOutlineView())
        return;
    // Path and flag are kept because onOutlineNotFound comes without arguments and passes them on.
    m_filePath = filePath;
    m_outlineRefactoring = dueToOutlineRefactoring;
    m_model->updateOutlineHeadings(filePath, headings, dueToOutlineRefactoring);
}

void OutlinePage::onOutlineNotFound()
{
    if (!isVisible())
        return;
    // A null list counts as no headings: the model removes its rows and still reports a rebuild,
    // so onOutlineTreeItemsRebuilt runs for the empty tree too.
    m_model->updateOutlineHeadings(m_filePath, nullptr, m_outlineRefactoring);
}

void OutlinePage::onOutlineTreeItemsRebuilt(const QString &filePath, bool outlineRefactoring)
{
    m_filePath = filePath;
    // The model keeps the rows that stand for the same headings as before,
    // with their state in the view. The rebuild shows them as it shows new
    // rows: no current row, nothing selected, and expanded exactly where the
    // stored paths, the top level and the selection say, each such row
    // reported as expanded (so recorded by onExpanded) once. A heading cut or
    // copied before no longer counts. Every expansion below is recorded by
    // onExpanded; the list is written once, when all are done.
    m_clipboardItem = QPersistentModelIndex();
    m_treeView->selectionModel()->clear();
    m_model->beginExpandedPathsBatch();
    const QList<QModelIndex> expandedIndexes = m_model->getExpandedIndexes();
    // Makes each row go through expandAnew once, although it may be the ancestor of several stored
    // rows. At the end the same set tells which rows must not be collapsed.
    QSet<QModelIndex> shownExpanded;
    shownExpanded.reserve(expandedIndexes.size() + m_model->rowCount());
    auto showExpanded = [this, &shownExpanded](const QModelIndex &index) {
        if (!index.isValid() || shownExpanded.contains(index))
            return;
        shownExpanded.insert(index);
        m_treeView->expandAnew(index);
    };
    const bool debug = QtLog::debugEnabled();
    for (const QModelIndex &index : expandedIndexes) {
        // A stored path that no longer leads to a heading comes back as an invalid index.
        if (!index.isValid())
            continue;
        if (debug)
            QtLog::debug() << "OutlinePage::onOutlineRebuilt - expanding index: " << m_model->getHeadingText(index);
        // Ancestors are shown before the flag is set: their own paths may be missing from the
        // stored list, so onExpanded has to record them.
        for (const QModelIndex &ancestor : m_appHelper->getParentsOfIndex(index))
            showExpanded(ancestor);
        // Its path is the stored one.
        m_showingStoredExpansion = true;
        showExpanded(index);
        m_showingStoredExpansion = false;
        if (debug)
            QtLog::debug() << "OutlinePage::onOutlineRebuilt - expanded index: " << m_model->getHeadingText(index);
    }
    // Top-level rows open after every rebuild, also those that were collapsed before it.
    for (int row = 0; row < m_model->rowCount(); ++row)
        showExpanded(m_model->index(row, 0));
    const QModelIndex selected = m_model->selectedIndex();
    if (selected.isValid()) {
        const QList<QModelIndex> ancestors = m_appHelper->getParentsOfIndex(selected);
        for (int i = ancestors.size() - 1; i >= 0; --i)
            showExpanded(ancestors.at(i));
    }
    // Rows the model has reused bring their earlier expansion with them. Those that nothing above
    // asked for are gathered first and then closed together, so the tree is not changed while it
    // is being walked.
    QModelIndexList stale;
    collectExpandedRows(QModelIndex(), shownExpanded, stale);
    m_treeView->collapseQuietly(stale);
    // Comes after all expanding and collapsing, so that the row is centred in the final layout. An
    // invalid index, when the stored selection has no row, does nothing.
    selectIndex(selected);
    m_model->endExpandedPathsBatch();
    if (outlineRefactoring) {
        // The heading may have moved in the text, so its new position is sent out. Without a
        // selected row the data is empty and the position sent is 0.
        const int headingStart = selected.data(OutlineTreeModel::HeadingTextStartRole).toInt();
        QtLog::debug() << "OutlinePage::onOutlineRebuilt - headingStart=" << headingStart;
        emit SignalBus::get()->outlineSelectionChanged(headingStart);
    }
}

void OutlinePage::collectExpandedRows(const QModelIndex &parent, const QSet<QModelIndex> &except,
                                      QModelIndexList &rows) const
{
    const int count = m_model->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (!except.contains(index) && m_treeView->isExpanded(index))
            rows << index;
        // Descends into rows that are not expanded as well: the view remembers the expansion of
        // rows hidden under a collapsed parent.
        if (m_model->hasChildren(index))
            collectExpandedRows(index, except, rows);
    }
}

void OutlinePage::onUpdateDropIndicator(bool visible)
{
    m_treeView->setDropIndicatorShown(visible);
}

void OutlinePage::onPressed(const QModelIndex &index)
{
    const int headingStart = index.data(OutlineTreeModel::HeadingTextStartRole).toInt();
    QtLog::debug() << "OutlinePage::onPressed - headingStart=" << headingStart;
    emit SignalBus::get()->outlineSelectionChanged(headingStart);
    const QModelIndex current = m_treeView->currentIndex();
    // Storing the selection writes to the database, hence the check that the row differs from the
    // stored one.
    if (current.isValid() && current != m_model->selectedIndex())
        m_model->setSelectedIndex(current);
}

void OutlinePage::onActivated(const QModelIndex &index)
{
    const int headingStart = index.data(OutlineTreeModel::HeadingTextStartRole).toInt();
    QtLog::debug() << "OutlinePage::onActivated - headingStart=" << headingStart;
    emit SignalBus::get()->outlineActivated(headingStart);
}

void OutlinePage::onExpanded(const QModelIndex &index)
{
    const bool debug = QtLog::debugEnabled();
    if (debug)
        QtLog::debug() << "OutlinePage::onExpanded - headingText=" << m_model->getHeadingText(index);
    // A row a rebuild shows expanded from its stored path is stored already:
    // recording it would change nothing (but the debug line).
    if (m_showingStoredExpansion && !debug)
        return;
    m_model->addExpandedIndex(index);
}

void OutlinePage::onCollapsed(const QModelIndex &index)
{
    if (QtLog::debugEnabled())
        QtLog::debug() << "OutlinePage::onCollapsed - headingText=" << m_model->getHeadingText(index);
    m_model->removeExpandedIndex(index);
}

void OutlinePage::onCollapseRequested()
{
    if (!isVisible())
        return;
    // Each collapse comes back through onCollapsed and drops a path from the stored list. The
    // batch turns these into one write at the end.
    m_model->beginExpandedPathsBatch();
    // Collapses the top-level rows alone. Expanded rows below them keep their state and their
    // stored paths, and show open again when the parent is opened.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_treeView->collapse(m_model->index(row, 0));
    m_model->endExpandedPathsBatch();
}

void OutlinePage::onExpandRequested()
{
    if (!isVisible())
        return;
    m_treeView->expandAll();
}

void OutlinePage::onMindMapSelectionChanged(int headingTextStart)
{
    // Changes the stored path and not the view's selection, which follows at the next rebuild. A
    // position where no heading text starts gives an invalid index and changes nothing.
    const QModelIndex index = m_model->findModelIndex(headingTextStart);
    if (index.isValid() && index != m_model->selectedIndex())
        m_model->setSelectedIndex(index);
}

void OutlinePage::putOnClipboard(bool cutting, const char *logPrefix)
{
    const QModelIndex index = firstSelectedIndex();
    const QString text = m_model->getHeadingText(index);
    QtLog::debug() << "OutlinePage::" << logPrefix << " - headingText=" << text;
    ClipboardProxy *clipboard = ClipboardProxy::get();
    // A cut moves nothing yet; the flag makes the later paste a move instead of a copy.
    clipboard->setCutting(cutting);
    clipboard->setText(text);
    // The index is kept twice: as a plain one on the clipboard and as a persistent one here, which
    // follows its row and turns invalid when the row is removed. clipboardIndex accepts the first
    // only if it agrees with the second.
    clipboard->setOutlineIndex(index);
    m_clipboardItem = index;
}

QModelIndex OutlinePage::clipboardIndex() const
{
    const QModelIndex index = ClipboardProxy::get()->outlineIndex();
    // For a plain index, isValid looks at nothing but its own fields and does not tell whether the
    // row still exists; the persistent index does. The model test turns away an index that belongs
    // to another model.
    if (!index.isValid() || !m_clipboardItem.isValid() || index.model() != m_model)
        return QModelIndex();
    // Compare by row and parent through the persistent index only: the plain
    // index may name an item that a rebuild has deleted.
    if (m_clipboardItem.row() != index.row() || m_clipboardItem.column() != index.column()
        || m_clipboardItem.internalPointer() != index.internalPointer())
        return QModelIndex();
    return m_clipboardItem;
}

void OutlinePage::onCutMenuSelected()
{
    if (!m_treeView->hasFocus()) {
        QtLog::debug() << "OutlinePage::onCutMenuSelected - skipped (no focus)";
        return;
    }
    putOnClipboard(true, "onCutMenuSelected");
}

void OutlinePage::onCopyMenuSelected()
{
    if (!m_treeView->hasFocus()) {
        QtLog::debug() << "OutlinePage::onCopyMenuSelected - skipped (no focus)";
        return;
    }
    putOnClipboard(false, "onCopyMenuSelected");
}

void OutlinePage::onPasteMenuSelected()
{
    if (!m_treeView->hasFocus()) {
        QtLog::debug() << "OutlinePage::onPasteMenuSelected - skipped (no focus)";
        return;
    }
    const QModelIndex source = clipboardIndex();
    if (!source.isValid())
        return;
    const QModelIndex target = firstSelectedIndex();
    if (!target.isValid())
        return;
    QtLog::debug() << "OutlinePage::onPasteMenuSelected - headingText=" << m_model->getHeadingText(source);
    // A section cannot go into itself, into one of its own subsections or
    // under a level-6 heading: the text would be cut apart.
    if (!m_model->canMoveInsideTarget(source, target)) {
        QtLog::debug() << "OutlinePage::onPasteMenuSelected - refused: target is the section itself, "
                          "one of its subsections or a level-6 heading";
        return;
    }
    ClipboardProxy *clipboard = ClipboardProxy::get();
    // Both calls send a request and leave the rows alone; the changed tree arrives with the next
    // headings.
    if (clipboard->cutting())
        m_model->moveSectionInto(source, target);
    else
        m_model->copySectionInto(source, target);
    // One cut or copy serves one paste. A refused paste returns earlier and keeps the clipboard,
    // so the user can choose another target.
    clipboard->clear();
    m_clipboardItem = QPersistentModelIndex();
}

void OutlinePage::onMoveUpMenuSelected()
{
    QtLog::debug() << "OutlinePage::onMoveUpMenuSelected...";
    // Needed although the menu disables its action, because the keyboard shortcut calls this slot
    // directly.
    if (!canMoveUp())
        return;
    const QModelIndex selected = firstSelectedIndex();
    // Moving up means going before the previous sibling: row 2 goes before row 1. canMoveUp has
    // made sure that this sibling exists.
    m_model->moveSectionBefore(selected, selected.sibling(selected.row() - 1, 0));
}

void OutlinePage::onMoveDownMenuSelected()
{
    QtLog::debug() << "OutlinePage::onMoveDownMenuSelected...";
    if (!canMoveDown())
        return;
    const QModelIndex selected = firstSelectedIndex();
    // The mirror of moving up: row 1 goes after row 2, which canMoveDown has shown to exist.
    m_model->moveSectionAfter(selected, selected.sibling(selected.row() + 1, 0));
}

void OutlinePage::onDeleteMenuSelected()
{
    const QModelIndex selected = firstSelectedIndex();
    if (!selected.isValid())
        return;
    QtLog::debug() << "OutlinePage::onDeleteMenuSelected...";
    const std::shared_ptr<OutlineHeading> heading = m_model->getHeading(selected);
    if (!heading)
        return;
    // The dialog sends the deletion request itself when it is accepted. It shares ownership of the
    // heading, so the heading stays alive even if a rebuild replaces the model's entries while the
    // question is open.
    auto *dialog = new OutlineDeleteDialog(heading, this);
    ModalCallProvider::get()->execDialog(*dialog);
}
