/*
 * Joins the projects tree view to its model, the signal bus and the background worker. Clicks,
 * keys, menu actions and bus signals end in slots that read the selection and then open a file,
 * run a dialog or hand work to the worker; the model's signals come back to expand, filter and
 * select rows. The view's open folders are mirrored in the model's FolderExpandedRole, and the
 * current filter is applied again whenever rows appear or a folder opens. Many slots hold
 * persistent indexes, because expanding a folder can load children and shift rows.
 */
#include "app/projects/ProjectsPage.h"

#include "app/helpers/ClipboardProxy.h"
#include "app/projectdialogs/AttachmentQuestion.h"
#include "app/projectdialogs/ProjectCopyDialog.h"
#include "app/projectdialogs/ProjectDeleteDialog.h"
#include "app/projectdialogs/ProjectMoveDialog.h"
#include "app/projectdialogs/ProjectRenameDialog.h"
#include "app/projects/ProjectNodeDelegate.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/projects/ProjectsTreeView.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QCommonStyle>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

// filterTreeItem() compares the current filter with the document and resource names; any other
// value, such as this one, shows all rows.
const QString ProjectsPage::FILTER_ALL_FILES = QStringLiteral("all-files");
const QString ProjectsPage::FILTER_DOC_FILES = QStringLiteral("doc-files");
const QString ProjectsPage::FILTER_RES_FILES = QStringLiteral("res-files");

namespace {
// These two types open in the editor, can carry marks and pass the document filter. Other file
// types count as resources.
bool isDocumentType(int type)
{
    return type == ProjectNodeType::MarkdownFile || type == ProjectNodeType::RichTextFile;
}

// An invalid index gives 0, which onActivated() takes as nothing to open.
int nodeTypeOf(const QModelIndex &index)
{
    return index.isValid() ? index.data(ProjectsTreeModel::NodeTypeRole).toInt() : 0;
}

// An invalid index gives an empty path, since its data() is an invalid QVariant.
QString filePathOf(const QModelIndex &index)
{
    return index.data(ProjectsTreeModel::FilePathRole).toString();
}
} // namespace

ProjectsPage::ProjectsPage(LeftColumnToolbar *toolbar, ProjectsTreeModel *model, QWidget *parent)
    : QWidget(parent)
    , m_toolbar(toolbar)
    , m_treeView(new ProjectsTreeView(this))
    , m_scrollBarStyle(new QCommonStyle())
    , m_model(model)
    , m_currentFilter(FILTER_DOC_FILES)
    , m_contextMenu(new QMenu(this))
{
    // The order matters: applyCurrentLanguage() sets texts on the actions that initContextMenu()
    // creates, so it would meet unset pointers if it ran first.
    initShortcuts();
    initContextMenu();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &ProjectsPage::applyCurrentLanguage);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeView);

    // setModel() gives the view a new selection model, so the model can be handed the right one
    // only after this call.
    m_treeView->setModel(m_model);
    m_treeView->setItemDelegate(new ProjectNodeDelegate(m_model, m_treeView));
    m_model->setSelectionModel(m_treeView->selectionModel());

    m_treeView->setHeaderHidden(true);
    m_treeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_treeView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectRows);

    // Column 0 holds the tree itself; any further columns of the model are hidden, and
    // resizeEvent() gives column 0 the width.
    const int columnCount = m_model->columnCount();
    QtLog::debug() << "columnCount: " << columnCount;
    for (int column = 1; column < columnCount; ++column)
        m_treeView->hideColumn(column);

    m_treeView->verticalScrollBar()->setStyle(m_scrollBarStyle);

    // Drops arrive as requests from the model: "into" leads to the move dialog, while "before" and
    // "after" go to moveBeforeOrAfter(). The two signals that report finished work restore the
    // selection, and the reorder signal also gets the new order saved.
    connect(m_model, &ProjectsTreeModel::updateDropIndicator, this, &ProjectsPage::onUpdateDropIndicator);
    connect(m_model, &ProjectsTreeModel::moveIntoRequested, this, &ProjectsPage::onMoveIntoRequested);
    connect(m_model, &ProjectsTreeModel::moveBeforeRequested, this, &ProjectsPage::onMoveBeforeRequested);
    connect(m_model, &ProjectsTreeModel::moveAfterRequested, this, &ProjectsPage::onMoveAfterRequested);
    connect(m_model, &ProjectsTreeModel::filesMovedInto, this, &ProjectsPage::onFilesMovedInto);
    connect(m_model, &ProjectsTreeModel::filesReordered, this, &ProjectsPage::onFilesReordered);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ProjectsPage::onRowsInserted);
    connect(m_model, &ProjectsTreeModel::projectDatabaseUnusable, this, &ProjectsPage::tellUnusableDatabase);

    connect(m_treeView, &CustomTreeView::singleClicked, this, &ProjectsPage::onSingleClicked);
    connect(m_treeView, &QTreeView::expanded, this, &ProjectsPage::onExpanded);
    connect(m_treeView, &QTreeView::collapsed, this, &ProjectsPage::onCollapsed);
    connect(m_treeView, &QAbstractItemView::activated, this, &ProjectsPage::onActivated);

    SignalBus *bus = SignalBus::get();
    // The cut, copy and paste signals of the bus reach the same slots as the context menu's
    // actions, so both ways obey the same focus check.
    connect(bus, &SignalBus::newDocumentCreated, this, &ProjectsPage::onNewDocumentCreated);
    connect(bus, &SignalBus::newFolderCreated, this, &ProjectsPage::onNewFolderCreated);
    connect(bus, &SignalBus::projectFolderOpened, this, &ProjectsPage::onProjectFolderOpened);
    connect(bus, &SignalBus::tabSelectedByUser, this, &ProjectsPage::onTabSelectedByUser);
    connect(bus, &SignalBus::cutMenuSelected, this, &ProjectsPage::onCutMenuSelected);
    connect(bus, &SignalBus::copyMenuSelected, this, &ProjectsPage::onCopyMenuSelected);
    connect(bus, &SignalBus::pasteMenuSelected, this, &ProjectsPage::onPasteMenuSelected);

    BackgroundTask *worker = BackgroundTask::get();
    // The four worker results differ in the title alone. tellRefusedMark() stays silent on
    // success, so a dialog appears just for a mark that was not stored.
    connect(worker, &BackgroundTask::markedAsDraft, this, [this](const QStringList &paths, bool success) {
        tellRefusedMark(tr("Mark as Draft"), paths, success);
    });
    connect(worker, &BackgroundTask::unmarkedAsDraft, this, [this](const QStringList &paths, bool success) {
        tellRefusedMark(tr("Remove Draft Mark"), paths, success);
    });
    connect(worker, &BackgroundTask::markedAsUnlisted, this, [this](const QStringList &paths, bool success) {
        tellRefusedMark(tr("Mark as Unlisted"), paths, success);
    });
    connect(worker, &BackgroundTask::unmarkedAsUnlisted, this, [this](const QStringList &paths, bool success) {
        tellRefusedMark(tr("Remove Unlisted Mark"), paths, success);
    });
}

ProjectsPage::~ProjectsPage()
{
    // The scroll bar must not outlive the style it was given.
    m_treeView->verticalScrollBar()->setStyle(nullptr);
    // QWidget::setStyle() takes no ownership, so the page deletes the style itself, after the
    // scroll bar has let go of it.
    delete m_scrollBarStyle;
}

void ProjectsPage::initShortcuts()
{
    // The window context lets both rename keys work wherever the focus is in the window, as long
    // as a row is selected in the tree.
    auto *renameShortcut = new QShortcut(QKeySequence(QStringLiteral("Shift+F6")), this);
    renameShortcut->setContext(Qt::WindowShortcut);
    connect(renameShortcut, &QShortcut::activated, this, &ProjectsPage::onRenameMenuSelected);
    auto *renameShortcutF2 = new QShortcut(QKeySequence(QStringLiteral("F2")), this);
    renameShortcutF2->setContext(Qt::WindowShortcut);
    connect(renameShortcutF2, &QShortcut::activated, this, &ProjectsPage::onRenameMenuSelected);
    auto *deleteShortcut = new QShortcut(QKeySequence(QStringLiteral("Backspace")), this);
    // Backspace acts only while the focus is in this page or its children. With the window context
    // it would open the delete dialog while text is being edited elsewhere.
    deleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteShortcut, &QShortcut::activated, this, &ProjectsPage::onDeleteMenuSelected);
}

void ProjectsPage::initContextMenu()
{
    // The custom policy turns a right click into a signal. Its position is in the page's
    // coordinates, and the menu needs global ones.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ModalCallProvider::get()->execMenu(*m_contextMenu, mapToGlobal(pos)); });

    // Makes an action without text, puts it at the end of the menu and returns it. The texts come
    // from applyCurrentLanguage(), so a new action needs a line there too.
    auto addAction = [this](const QKeySequence &shortcut) {
        auto *action = new QAction(this);
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // The keys act through the page's shortcuts and the main menus;
            // the menu only shows them.
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcutVisibleInContextMenu(true);
        }
        m_contextMenu->addAction(action);
        return action;
    };
    SignalBus *bus = SignalBus::get();
    // New folder, new document and the two close actions are passed on to the bus as they are; the
    // page has no slot of its own for them.
    m_actionNewFolder = addAction(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    connect(m_actionNewFolder, &QAction::triggered, bus, &SignalBus::newFolderMenuSelected);
    m_actionNewDocument = addAction(QKeySequence::New);
    connect(m_actionNewDocument, &QAction::triggered, bus, &SignalBus::newDocumentMenuSelected);
    m_contextMenu->addSeparator();
    m_actionCut = addAction(QKeySequence::Cut);
    connect(m_actionCut, &QAction::triggered, this, &ProjectsPage::onCutMenuSelected);
    m_actionCopy = addAction(QKeySequence::Copy);
    connect(m_actionCopy, &QAction::triggered, this, &ProjectsPage::onCopyMenuSelected);
    m_actionPaste = addAction(QKeySequence::Paste);
    connect(m_actionPaste, &QAction::triggered, this, &ProjectsPage::onPasteMenuSelected);
    m_contextMenu->addSeparator();
    m_actionDraft = addAction(QKeySequence());
    connect(m_actionDraft, &QAction::triggered, this, &ProjectsPage::onDraftSwitchMenuSelected);
    m_actionUnlisted = addAction(QKeySequence());
    connect(m_actionUnlisted, &QAction::triggered, this, &ProjectsPage::onUnlistedSwitchMenuSelected);
    m_contextMenu->addSeparator();
    // This parses as one sequence of two strokes, which makes the menu show both rename keys. The
    // keys themselves act through the two shortcuts set up in initShortcuts().
    m_actionRename = addAction(QKeySequence(QStringLiteral("Shift+F6, F2")));
    connect(m_actionRename, &QAction::triggered, this, &ProjectsPage::onRenameMenuSelected);
    m_actionCopyTo = addAction(QKeySequence());
    connect(m_actionCopyTo, &QAction::triggered, this, &ProjectsPage::onCopyToMenuSelected);
    m_actionMoveTo = addAction(QKeySequence());
    connect(m_actionMoveTo, &QAction::triggered, this, &ProjectsPage::onMoveToMenuSelected);
    m_actionDelete = addAction(QKeySequence(QStringLiteral("Backspace")));
    connect(m_actionDelete, &QAction::triggered, this, &ProjectsPage::onDeleteMenuSelected);
    m_contextMenu->addSeparator();
    m_actionReveal = addAction(QKeySequence());
    connect(m_actionReveal, &QAction::triggered, this, &ProjectsPage::onRevealInFinderMenuSelected);
    m_contextMenu->addSeparator();
    m_actionCloseProject = addAction(QKeySequence());
    connect(m_actionCloseProject, &QAction::triggered, bus, &SignalBus::closeProjectMenuSelected);
    m_actionCloseAllProjects = addAction(QKeySequence());
    connect(m_actionCloseAllProjects, &QAction::triggered, bus, &SignalBus::closeAllProjectsMenuSelected);

    // Enabled states and mark texts depend on the selection and the clipboard, so they are worked
    // out anew each time the menu opens.
    connect(m_contextMenu, &QMenu::aboutToShow, this, &ProjectsPage::onContextMenuAboutToShow);
}

QList<QAction *> ProjectsPage::menuActions() const
{
    // The actions come in the order they have in the menu, without the separators.
    return {m_actionNewFolder, m_actionNewDocument, m_actionCut,    m_actionCopy,         m_actionPaste,
            m_actionDraft,     m_actionUnlisted,    m_actionRename, m_actionCopyTo,       m_actionMoveTo,
            m_actionDelete,    m_actionReveal,      m_actionCloseProject, m_actionCloseAllProjects};
}

void ProjectsPage::applyCurrentLanguage()
{
    // Runs once from the constructor and again on each language change. It puts the two mark
    // actions back to "Mark as ..."; onContextMenuAboutToShow() sets the fitting text when the
    // menu opens on something that can be marked.
    m_actionNewFolder->setText(tr("New Folder"));
    m_actionNewDocument->setText(tr("New Document"));
    m_actionCut->setText(tr("Cut"));
    m_actionCopy->setText(tr("Copy"));
    m_actionPaste->setText(tr("Paste"));
    m_actionDraft->setText(tr("Mark as Draft"));
    m_actionUnlisted->setText(tr("Mark as Unlisted"));
    m_actionRename->setText(tr("Rename..."));
    m_actionCopyTo->setText(tr("Copy To..."));
    m_actionMoveTo->setText(tr("Move To..."));
    m_actionDelete->setText(tr("Delete..."));
    m_actionCloseProject->setText(tr("Close Project"));
    m_actionReveal->setText(tr("Show in File Manager"));
    m_actionCloseAllProjects->setText(tr("Close All Projects"));
}

// ---- Selection ---------------------------------------------------------------

QModelIndex ProjectsPage::firstSelectedIndex() const
{
    return m_treeView->firstSelectedIndex();
}

QModelIndexList ProjectsPage::selectedIndexes() const
{
    return m_treeView->selectionModel()->selectedIndexes();
}

void ProjectsPage::selectIndex(const QModelIndex &index)
{
    // Callers may pass the result of a lookup unchecked: an invalid index leaves the selection as
    // it was.
    if (!index.isValid())
        return;
    // Expanding the parents can load children and move rows, which would leave a plain index
    // pointing at the wrong place.
    const QPersistentModelIndex target(index);
    const QList<QModelIndex> parents = m_appHelper.getParentsOfIndex(index);
    // From the nearest parent up to the project.
    for (int i = parents.size() - 1; i >= 0; --i)
        expandIndex(parents.at(i));
    // Replaces the whole selection and also moves the current index, so that keyboard steps go on
    // from the new row.
    m_treeView->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    m_treeView->scrollTo(target, QAbstractItemView::EnsureVisible);
}

void ProjectsPage::expandIndex(const QModelIndex &index)
{
    // Expanding goes through the view, whose expanded signal runs onExpanded(); that is where an
    // unloaded folder gets its children and the filter is applied.
    if (index.isValid() && !m_treeView->isExpanded(index))
        m_treeView->expand(index);
}

void ProjectsPage::previewIndex(const QModelIndex &index)
{
    // Takes the same path as a real click, so a held Shift key or a selection of several indexes
    // stops the preview here too.
    if (index.isValid())
        onSingleClicked(index);
}

void ProjectsPage::activateIndex(const QModelIndex &index)
{
    if (index.isValid())
        onActivated(index);
}

// ---- Filter ------------------------------------------------------------------

void ProjectsPage::onFilterAllFiles()
{
    m_currentFilter = FILTER_ALL_FILES;
    // An invalid index stands for the invisible root, so the walk starts at the projects and
    // covers all that is open below them.
    filterTreeItem(QModelIndex());
}

void ProjectsPage::onFilterDocFiles()
{
    m_currentFilter = FILTER_DOC_FILES;
    filterTreeItem(QModelIndex());
}

void ProjectsPage::onFilterResFiles()
{
    m_currentFilter = FILTER_RES_FILES;
    filterTreeItem(QModelIndex());
}

void ProjectsPage::filterTreeItem(const QModelIndex &index)
{
    const int type = nodeTypeOf(index);
    // Files are decided here and end the recursion. Projects and folders are never hidden
    // themselves, even when the filter leaves nothing to show inside them.
    if (index.isValid() && type != ProjectNodeType::ProjectRoot && type != ProjectNodeType::Folder) {
        const bool document = isDocumentType(type);
        // An entry whose name cannot be read shows under every filter.
        bool shown = true;
        if (type == ProjectNodeType::UnreadableName) {
            showTreeItem(index);
            return;
        }
        // Under doc-files a Markdown row shows and an image row is hidden; under res-files it is
        // the other way round; under all-files both show.
        if (m_currentFilter == FILTER_DOC_FILES)
            shown = document;
        else if (m_currentFilter == FILTER_RES_FILES)
            shown = !document;
        if (shown)
            showTreeItem(index);
        else
            hideTreeItem(index);
        return;
    }
    // Rows in a collapsed folder are out of sight, so they are passed over, which keeps a filter
    // change cheap in a large tree. onExpanded() filters them when the folder opens, so they don't
    // keep the state of an earlier filter.
    if (index.isValid() && !m_treeView->isExpanded(index))
        return;
    const int rows = m_model->rowCount(index);
    for (int row = 0; row < rows; ++row)
        filterTreeItem(m_model->index(row, 0, index));
}

void ProjectsPage::showTreeItem(const QModelIndex &index)
{
    // Asking first means the view is touched only when the row's state really changes.
    if (m_treeView->isRowHidden(index.row(), index.parent()))
        m_treeView->setRowHidden(index.row(), index.parent(), false);
}

void ProjectsPage::hideTreeItem(const QModelIndex &index)
{
    if (!m_treeView->isRowHidden(index.row(), index.parent()))
        m_treeView->setRowHidden(index.row(), index.parent(), true);
}

void ProjectsPage::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    // A folder put elsewhere in its folder's order (where the rows put it)
    // stays open as it was.
    for (int row = first; row <= last; ++row) {
        // Freshly inserted rows are collapsed in the view; the expanded state survives in the
        // model's role, written by onExpanded() and onCollapsed().
        const QModelIndex inserted = m_model->index(row, 0, parent);
        // Both roles are needed. A folder marked open whose children are not loaded would start
        // loading from onExpanded() in the middle of this insertion.
        if (inserted.data(ProjectsTreeModel::FolderExpandedRole).toBool()
            && inserted.data(ProjectsTreeModel::ChildrenLoadedRole).toBool())
            m_treeView->expand(inserted);
    }
    // New rows start out visible whatever the filter is, so the parent is filtered again. If it is
    // collapsed, this returns at once and the work waits for onExpanded().
    filterTreeItem(parent);
}

// ---- Expansion -----------------------------------------------------------------

void ProjectsPage::onExpanded(const QModelIndex &index)
{
    const QString fileName = index.data(ProjectsTreeModel::FileNameRole).toString();
    const int type = nodeTypeOf(index);
    const bool loaded = index.data(ProjectsTreeModel::ChildrenLoadedRole).toBool();
    QtLog::debug() << "ProjectsPage::onExpanded - fileName=" << fileName << ", nodeType=" << type
                   << ", childrenLoaded=" << loaded;
    // loadChildren() changes the rows of the model, and the index is still needed twice after it.
    const QPersistentModelIndex expanded(index);
    // Children are loaded on the first opening and not again while the role says they are there.
    // Projects are left out: their rows are not loaded from here.
    if (!loaded && type == ProjectNodeType::Folder) {
        QtLog::debug() << "ProjectsPage::onExpanded - loading children";
        m_model->loadChildren(expanded);
    }
    // The role keeps the open state with the item, where onRowsInserted() finds it after the row
    // has been put in another place.
    m_model->setData(expanded, true, ProjectsTreeModel::FolderExpandedRole);
    // Has to come after the loading, as the filter can only hide rows that exist.
    filterTreeItem(expanded);
}

void ProjectsPage::onCollapsed(const QModelIndex &index)
{
    // Without this, a folder the writer closed would spring open again when its row is next
    // inserted.
    m_model->setData(index, false, ProjectsTreeModel::FolderExpandedRole);
}

void ProjectsPage::onCollapseRequested()
{
    // The request is ignored while the page is not on show, so the tree doesn't change behind
    // another page.
    if (!isVisible())
        return;
    // Only the projects are closed. Folders inside them keep their own state in the view and look
    // as before when the project opens again.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_treeView->collapse(m_model->index(row, 0));
}

void ProjectsPage::onExpandRequested()
{
    if (!isVisible())
        return;
    // Opens the projects but none of the folders in them; a folder that was left open shows its
    // rows again.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_treeView->expand(m_model->index(row, 0));
}

void ProjectsPage::onProjectFolderOpened(const QModelIndex &index)
{
    QtLog::debug() << "ProjectsPage::onProjectFolderOpened...";
    // Expanding the project can change rows, and the index is compared with the others afterwards.
    const QPersistentModelIndex opened(index);
    expandIndex(opened);
    const QModelIndexList projects = m_model->getIndexesByFilePaths(m_model->getOpenedProjectPaths());
    // Leaves the project just opened as the one expanded project, so its documents are not pushed
    // out of sight by the others.
    for (const QModelIndex &project : projects) {
        if (project != opened)
            m_treeView->collapse(project);
    }
}

// ---- Clicks --------------------------------------------------------------------

void ProjectsPage::onSingleClicked(const QModelIndex &index)
{
    // A click with Shift extends the selection, so it must not open a file on the way.
    if (m_appHelper.isShiftKeyDown())
        return;
    // With several indexes selected the click belongs to a selection, and it would be unclear
    // which file to preview.
    if (selectedIndexes().size() > 1)
        return;
    const QString filePath = filePathOf(index);
    const int type = nodeTypeOf(index);
    QtLog::debug() << "ProjectsPage::onSingleClicked - filePath=" << filePath << ", nodeType=" << type;
    if (isDocumentType(type)) {
        emit SignalBus::get()->openingFileTab(filePath, false);
        return;
    }
    QtLog::debug() << "ProjectsPage::onSingleClicked - No editor preview for non-document file: "
                   << FileUtils::toFileUrl(filePath);
}

void ProjectsPage::onActivated(const QModelIndex &index)
{
    const QString filePath = filePathOf(index);
    const int type = nodeTypeOf(index);
    QtLog::debug() << "ProjectsPage::onActivated - filePath=" << filePath << ", nodeType=" << type;
    if (isDocumentType(type)) {
        QElapsedTimer timer;
        timer.start();
        // Receivers connected directly run inside the emit, so the logged time includes their work
        // of opening the file.
        emit SignalBus::get()->fileActivated(filePath);
        QtLog::debug() << "ProjectsPage::onActivated - activating file spent " << timer.elapsed()
                       << " milliseconds";
        return;
    }
    // These have no file to hand over: folders and projects open in the tree, and the rest are
    // placeholders or an invalid index. What remains are resource files, which go to the desktop's
    // own program.
    if (type == 0 || type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Folder
        || type == ProjectNodeType::Loading || type == ProjectNodeType::UnreadableName)
        return;
    const QUrl url = FileUtils::toFileUrl(filePath);
    QtLog::debug() << "ProjectsPage::onActivated - open externally: " << url;
    QDesktopServices::openUrl(url);
}

// ---- Signal hub ------------------------------------------------------------------

void ProjectsPage::onNewDocumentCreated(const QModelIndex &newDocumentIndex)
{
    // selectIndex() expands the parents and may change rows, so the index is kept persistent and
    // tested again before the document is activated.
    const QPersistentModelIndex created(newDocumentIndex);
    selectIndex(created);
    if (created.isValid())
        onActivated(created);
}

void ProjectsPage::onNewFolderCreated(const QModelIndex &nextIndex)
{
    selectIndex(nextIndex);
}

void ProjectsPage::onTabSelectedByUser(const QString &currentFilePath)
{
    // This is a marker for a tab without a file, so there is no row to select and the selection
    // stays.
    if (currentFilePath == QLatin1String(":welcome_page:"))
        return;
    selectIndex(m_model->getIndexByFullPath(currentFilePath));
}

// ---- Clipboard -----------------------------------------------------------------

bool ProjectsPage::treeHasFocus() const
{
    // The clipboard slots ask this first, so a cut, copy or paste signal from the bus does not
    // touch the file clipboard while the writer works outside the tree.
    return m_treeView->hasFocus();
}

void ProjectsPage::onCutMenuSelected()
{
    putSelectionOnClipboard(true, "ProjectsPage::onCutMenuSelected");
}

void ProjectsPage::onCopyMenuSelected()
{
    putSelectionOnClipboard(false, "ProjectsPage::onCopyMenuSelected");
}

void ProjectsPage::putSelectionOnClipboard(bool cutting, const char *caller)
{
    // The caller's name serves the log lines alone; it tells cut from copy there.
    if (!treeHasFocus()) {
        QtLog::debug() << caller << " - skipped (no focus)";
        return;
    }
    const QStringList paths = m_model->getFilePathsByIndexes(selectedIndexes());
    QtLog::debug() << caller << " - filePaths=" << paths;
    // The flag travels with the paths, and onPasteMenuSelected() reads it later to choose between
    // moving and copying. Copy has to clear it, or files copied after an earlier cut would be
    // moved.
    ClipboardProxy::get()->setCutting(cutting);
    ClipboardProxy::get()->setFilePaths(paths);
}

void ProjectsPage::onPasteMenuSelected()
{
    if (!treeHasFocus()) {
        QtLog::debug() << "ProjectsPage::onPasteMenuSelected - skipped (no focus)";
        return;
    }
    ClipboardProxy *clipboard = ClipboardProxy::get();
    const QStringList pasted = clipboard->filePaths();
    QtLog::debug() << "ProjectsPage::onPasteMenuSelected - filePaths=" << pasted;
    if (pasted.isEmpty())
        return;

    const QModelIndexList selection = selectedIndexes();
    // Without a target folder there is nowhere to paste, so nothing happens and the clipboard
    // keeps its content.
    QModelIndex target = m_model->guessTargetFolderIndex(selection);
    if (!target.isValid())
        return;
    // A single selected project or folder is itself the target. Any other selection keeps the
    // guessed folder, for example the one around a selected document.
    if (selection.size() == 1) {
        const int type = nodeTypeOf(selection.first());
        if (type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Folder)
            target = selection.first();
    }
    // The index is held until a dialog gets it, so it is kept persistent against changes of the
    // tree on the way.
    const QPersistentModelIndex targetIndex(target);
    const QString targetPath = filePathOf(targetIndex);

    QStringList filePaths;
    for (const QString &path : pasted) {
        // A folder is never pasted into itself or below itself.
        if (QFileInfo(path).isDir() && FileUtils::isParent(path, targetPath))
            continue;
        filePaths << path;
    }
    // Pasting a folder into its own subfolder leaves the list empty, and the paste ends here
    // without a dialog.
    if (filePaths.isEmpty())
        return;

    // Looks the paths up in the tree, which tells files of the open projects from files that come
    // from elsewhere.
    const QModelIndexList items = m_model->getIndexesByFilePaths(filePaths);
    // Files from outside the tree have no rows to move, so they are copied even if the clipboard
    // says cut.
    if (items.isEmpty()) {
        clipboard->setFilePaths(QStringList());
        runCopyDialog(filePaths, targetIndex);
    } else if (clipboard->cutting()) {
        // Emptied before the dialog runs: once the files are moved, the old paths lead nowhere and
        // a second paste would fail.
        clipboard->setFilePaths(QStringList());
        runMoveDialog(items, targetIndex);
    } else {
        // The clipboard keeps its paths: the same files can be pasted again.
        runCopyDialog(pasted, targetIndex);
    }
}

// ---- Context menu --------------------------------------------------------------

void ProjectsPage::onContextMenuAboutToShow()
{
    const QModelIndexList selection = selectedIndexes();
    const bool any = !selection.isEmpty();
    // Pasting needs both a selection, from which the target folder is found, and paths on the
    // clipboard.
    const bool pasteable = any && !ClipboardProxy::get()->filePaths().isEmpty();
    m_actionCut->setEnabled(any);
    m_actionCopy->setEnabled(any);
    m_actionPaste->setEnabled(pasteable);

    bool markable = false;
    bool draft = false;
    bool unlisted = false;
    // One folder or document is enough to enable the mark actions, and one marked entry turns them
    // into "Remove". With one draft among three documents the menu offers "Remove Draft Mark", and
    // switchMark() then unmarks all three.
    for (const QModelIndex &index : selection) {
        const int type = nodeTypeOf(index);
        markable = markable || type == ProjectNodeType::Folder || isDocumentType(type);
        draft = draft || index.data(ProjectsTreeModel::IsDraftRole).toBool();
        unlisted = unlisted || index.data(ProjectsTreeModel::IsUnlistedRole).toBool();
    }
    m_actionDraft->setEnabled(markable);
    m_actionUnlisted->setEnabled(markable);
    // When nothing can be marked the actions are disabled and keep the text they had.
    if (markable) {
        m_actionDraft->setText(draft ? tr("Remove Draft Mark") : tr("Mark as Draft"));
        m_actionUnlisted->setText(unlisted ? tr("Remove Unlisted Mark") : tr("Mark as Unlisted"));
    }

    m_actionRename->setEnabled(any);
    m_actionCopyTo->setEnabled(any);
    m_actionMoveTo->setEnabled(any);
    m_actionDelete->setEnabled(any);
    // Closing concerns one project, so it is offered for a single selected index, which may also
    // lie inside the project.
    m_actionCloseProject->setEnabled(selection.size() == 1);
    m_actionNewFolder->setEnabled(true);
    m_actionNewDocument->setEnabled(true);
    m_actionReveal->setEnabled(true);
    m_actionCloseAllProjects->setEnabled(true);
}

void ProjectsPage::onDraftSwitchMenuSelected()
{
    switchMark(Mark::Draft);
}

void ProjectsPage::onUnlistedSwitchMenuSelected()
{
    switchMark(Mark::Unlisted);
}

void ProjectsPage::switchMark(Mark mark)
{
    const int role = mark == Mark::Draft ? ProjectsTreeModel::IsDraftRole : ProjectsTreeModel::IsUnlistedRole;
    // The worker takes the paths of one project per call, so they are grouped by project. A QHash
    // has no order of its own; projectOrder keeps the order of the selection.
    QHash<QString, QStringList> pathsByProject;
    QStringList projectOrder;
    bool anyMarked = false;
    for (const QModelIndex &index : selectedIndexes()) {
        const QString filePath = filePathOf(index);
        const QString projectPath = m_model->getProjectPathOfFile(filePath);
        const int type = nodeTypeOf(index);
        if (type == ProjectNodeType::Folder || isDocumentType(type)) {
            if (!pathsByProject.contains(projectPath))
                projectOrder << projectPath;
            pathsByProject[projectPath] << filePath;
        }
        // Taken over the whole selection, not per project, to match the text shown in the menu. A
        // selected draft in one project makes the call for another project an unmark too.
        anyMarked = anyMarked || index.data(role).toBool();
    }
    BackgroundTask *worker = BackgroundTask::get();
    for (const QString &projectPath : projectOrder) {
        const QStringList &paths = pathsByProject.value(projectPath);
        if (mark == Mark::Draft) {
            // A mixed selection is therefore first cleared as a whole; switching once more marks
            // all of it.
            if (anyMarked)
                worker->unmarkAsDraft(projectPath, paths);
            else
                worker->markAsDraft(projectPath, paths);
        } else {
            if (anyMarked)
                worker->unmarkAsUnlisted(projectPath, paths);
            else
                worker->markAsUnlisted(projectPath, paths);
        }
    }
}

void ProjectsPage::tellRefusedMark(const QString &title, const QStringList &filePaths, bool success)
{
    // Connected to the results of all mark tasks, successful ones included, so success has to end
    // here without a word.
    if (success || filePaths.isEmpty())
        return;
    QStringList names;
    // The dialog shows bare file names, one time each: a/x.md and b/x.md give a single "x.md". The
    // log line below keeps the full paths.
    for (const QString &path : filePaths) {
        const QString name = QFileInfo(path).fileName();
        if (!names.contains(name))
            names << name;
    }
    QtLog::warning() << "ProjectsPage::tellRefusedMark - not stored: " << filePaths.join(QStringLiteral(", "));
    ModalCallProvider::get()->warning(this, title,
                                      tr("Could not change the mark of %1: the project database could not be "
                                         "written, so nothing was changed.")
                                          .arg(names.join(QStringLiteral(", "))));
}

void ProjectsPage::tellUnusableDatabase(const QString &projectPath, const QString &problem)
{
    // In the status bar, where it stays in sight without taking a key typed
    // for the text.
    const QString name = QFileInfo(projectPath).fileName();
    // Name and problem go in with one arg() call, so a "%2" in a folder name is not taken for a
    // place to fill.
    emit SignalBus::get()->updateProgressNotification(
        tr("The project database of \"%1\" cannot be used: %2. The tree shows no marks of it until a sound "
           "one stands in its place.")
            .arg(name, problem),
        -1, false);
}

void ProjectsPage::onRenameMenuSelected()
{
    // Renaming works on one entry: with several selected, the first one is taken.
    QModelIndex index = firstSelectedIndex();
    if (!index.isValid())
        return;
    ProjectRenameDialog dialog(this, index);
    ModalCallProvider::get()->execDialog(dialog);
}

void ProjectsPage::onCopyToMenuSelected()
{
    const QModelIndexList selection = selectedIndexes();
    // The guessed folder is a proposal that the dialog starts from; if there is none, no dialog
    // opens.
    const QModelIndex target = proposedTargetFolder(selection);
    if (target.isValid())
        runCopyDialog(m_model->getFilePathsByIndexes(selection), target);
}

void ProjectsPage::onMoveToMenuSelected()
{
    const QModelIndexList selection = selectedIndexes();
    const QModelIndex target = proposedTargetFolder(selection);
    // The move gets the indexes themselves, while the copy above needs no more than paths.
    if (target.isValid())
        runMoveDialog(selection, target);
}

QModelIndex ProjectsPage::proposedTargetFolder(const QModelIndexList &selection) const
{
    // Turns an empty selection into an invalid index, so the callers need to check the target
    // alone.
    return selection.isEmpty() ? QModelIndex() : m_model->guessTargetFolderIndex(selection);
}

void ProjectsPage::onDeleteMenuSelected()
{
    // The Backspace shortcut also arrives with nothing selected, and an empty delete dialog would
    // make no sense.
    if (selectedIndexes().isEmpty())
        return;
    ProjectDeleteDialog dialog(this);
    ModalCallProvider::get()->execDialog(dialog);
}

void ProjectsPage::onRevealInFinderMenuSelected()
{
    // With several entries selected, the first one is shown.
    const QModelIndex index = firstSelectedIndex();
    if (index.isValid())
        BackgroundTask::get()->showInGraphicalShell(filePathOf(index));
}

void ProjectsPage::runCopyDialog(const QStringList &filePaths, const QModelIndex &targetIndex)
{
    // Takes paths rather than indexes, because pasted files may come from outside the tree. The
    // dialog lives on the stack and is gone when this returns, so execDialog() has to run it to
    // its end.
    ProjectCopyDialog dialog(filePaths, targetIndex, this);
    ModalCallProvider::get()->execDialog(dialog);
}

void ProjectsPage::runMoveDialog(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex)
{
    // Sources are indexes here, so whatever is moved must have a row in the tree.
    ProjectMoveDialog dialog(sourceIndexes, targetIndex, this);
    ModalCallProvider::get()->execDialog(dialog);
}

// ---- Drag and drop --------------------------------------------------------------

void ProjectsPage::onUpdateDropIndicator(bool visible)
{
    m_treeView->setDropIndicatorShown(visible);
}

void ProjectsPage::onMoveIntoRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex)
{
    // A drop into a folder goes through the move dialog first. A drop between rows acts without
    // that dialog.
    runMoveDialog(sourceIndexes, targetIndex);
}

void ProjectsPage::onMoveBeforeRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex)
{
    moveBeforeOrAfter(sourceIndexes, targetIndex, false);
}

void ProjectsPage::onMoveAfterRequested(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex)
{
    moveBeforeOrAfter(sourceIndexes, targetIndex, true);
}

void ProjectsPage::moveBeforeOrAfter(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex,
                                     bool after)
{
    const QModelIndex targetParent = targetIndex.parent();
    bool sameFolder = true;
    // A single source from another folder makes the whole drop a move; the sources are not split
    // into two groups.
    for (const QModelIndex &source : sourceIndexes)
        sameFolder = sameFolder && source.parent() == targetParent;
    // Within one folder no file changes place on disk, only the order of the rows. When the model
    // reports it with filesReordered, onFilesReordered() has the order saved.
    if (sameFolder) {
        if (after)
            m_model->reorderFilesAfter(sourceIndexes, targetIndex);
        else
            m_model->reorderFilesBefore(sourceIndexes, targetIndex);
        return;
    }

    const QStringList projectPaths = m_model->getOpenedProjectPaths();
    const QStringList filePaths = m_model->getFilePathsByIndexes(sourceIndexes);
    const QString target = filePathOf(targetIndex);
    // QFileInfo compares the places the paths lead to, so two spellings of the same project folder
    // count as one project.
    const QFileInfo targetProject(m_model->getProjectPathOfFile(target));
    // Stays true without a question as long as all sources belong to the target's project.
    bool copyAttachments = true;
    for (const QString &path : filePaths) {
        // The first source from another project brings up the question, and its answer holds for
        // all files. Of three files with two from elsewhere, the writer is asked once.
        if (QFileInfo(m_model->getProjectPathOfFile(path)) != targetProject) {
            copyAttachments = AttachmentQuestion::ask(this);
            break;
        }
    }
    // The worker gets paths, not indexes, since rows may have changed by the time the files are
    // moved.
    if (after)
        BackgroundTask::get()->moveFilesAfter(projectPaths, filePaths, target, copyAttachments);
    else
        BackgroundTask::get()->moveFilesBefore(projectPaths, filePaths, target, copyAttachments);
}

void ProjectsPage::onFilesMovedInto(const QModelIndexList &targetFileIndexes, const QModelIndex &targetFolderIndex)
{
    // Copied into persistent indexes before the folder is expanded, because that can load children
    // and shift the rows of the moved files.
    QList<QPersistentModelIndex> moved;
    for (const QModelIndex &index : targetFileIndexes)
        moved << index;
    if (targetFolderIndex.isValid())
        expandIndex(targetFolderIndex);
    QItemSelectionModel *selection = m_treeView->selectionModel();
    // Cleared once, then each moved file is added, so that exactly these files end up selected and
    // the writer can go on with them.
    selection->clearSelection();
    for (const QPersistentModelIndex &index : moved)
        selection->select(index, QItemSelectionModel::Select);
}

void ProjectsPage::onFilesReordered(const QModelIndex &parentIndex, const QModelIndexList &reorderedIndexes)
{
    // Each call adds to the selection, and the last entry stays the current one.
    for (const QModelIndex &index : reorderedIndexes)
        m_treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
    const QString parentPath = filePathOf(parentIndex);
    // Saves the order of the whole folder as the model holds it now, not just the entries that
    // were moved, so it has to run after the rows are in place.
    BackgroundTask::get()->saveSortedPaths(m_model->getProjectPathOfFile(parentPath), parentPath,
                                           m_model->getOrderToSave(parentIndex));
}

// ---- Layout ----------------------------------------------------------------------

void ProjectsPage::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    int width = m_treeView->width();
    // A visible scroll bar gets 14 pixels kept free: a tree 300 wide gives the column 286. Without
    // this, the ends of the rows would lie under the bar.
    if (m_treeView->verticalScrollBar()->isVisible())
        width -= 14;
    m_treeView->setColumnWidth(0, width);
}
