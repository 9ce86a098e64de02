/*
 * Keeps one tab and one page for each row of the open files model and decides which of three views
 * fills the workspace: the page stack, the mind map or the help background. Model signals drive
 * the changes: inserted rows go through addFileTab, removed rows through removeTabs, and a row
 * number serves as tab index and page index alike, so the three must change together. Document
 * editors come from two pools, one per kind, and are reused after a tab closes. The constructor
 * also installs the checks run before tabs or the application close and when a file disappears.
 */
#include "app/workspace/CentralWorkspace.h"
#include "ui_CentralWorkspace.h"

#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/editing/panel/ClosingWrites.h"
#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "app/welcome/WelcomePage.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/workspace/CentralHelpBackground.h"
#include "core/files/FileTask.h"
#include "core/files/ProjectNodeType.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A document page while no editor can be built: its tab exists, the help
// background explains why nothing is shown.
class DocumentUnavailablePage : public QWidget
{
public:
    explicit DocumentUnavailablePage(QWidget *parent)
        : QWidget(parent)
    {
        // showPageStackOrNote recognises the page by this name; without Q_OBJECT the class cannot
        // be told apart by qobject_cast. The string must stay the same in both places.
        setObjectName(QStringLiteral("documentUnavailablePage"));
    }
};
} // namespace

CentralWorkspace::CentralWorkspace(CustomTabBarFlat *tabBar, QtUpdater *updater, ProjectsTreeModel *projectsTreeModel,
                                   OutlineTreeModel *, OpenFilesModel *openFilesModel, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CentralWorkspace)
    , m_tabBar(tabBar)
    , m_updater(updater)
    , m_projectsTreeModel(projectsTreeModel)
    , m_openFilesModel(openFilesModel)
    , m_pageStack(new QStackedWidget(this))
    , m_mindMapPanel(new QWidget(this))
    , m_helpBackground(new CentralHelpBackground(projectsTreeModel, this))
    , m_fileTask(new FileTask(this))
{
    ui->setupUi(this);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));
    m_mindMapPanel->setObjectName(QStringLiteral("mindMapPanel"));
    auto *mindMapLayout = new QVBoxLayout(m_mindMapPanel);
    mindMapLayout->setContentsMargins(0, 0, 0, 0);
    m_mindMapViewPanel = new MindMapViewPanel(projectsTreeModel, openFilesModel, m_mindMapPanel);
    mindMapLayout->addWidget(m_mindMapViewPanel);

    setAcceptDrops(true);
    // The stack paints nothing behind its views, so whatever the parent draws shows through.
    QPalette transparent = ui->rootStack->palette();
    transparent.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::transparent, Qt::SolidPattern));
    ui->rootStack->setPalette(transparent);
    ui->rootStack->setAutoFillBackground(false);
    ui->rootStack->addWidget(m_pageStack);
    ui->rootStack->addWidget(m_mindMapPanel);
    ui->rootStack->addWidget(m_helpBackground);

    // Documents already in the model get their tabs here: rowsInserted is connected only further
    // down, and it is not sent again for rows that exist.
    for (int row = 0; row < m_openFilesModel->count(); ++row)
        addFileTab(m_openFilesModel->getItemByIndex(row));

    applyTabBarVisibility();
    m_tabBar->setAutoFillBackground(false);
    m_pageStack->setAutoFillBackground(false);

    // The first page added became current before currentChanged was connected, so the tab bar is
    // brought level by hand. With no documents the index is -1.
    m_tabBar->setCurrentIndex(m_pageStack->currentIndex());
    connectSignals();
    // The models may outlive the workspace.
    QPointer<CentralWorkspace> self(this);
    m_openFilesModel->setGoneFileCheck([self](const QString &path) {
        return self ? self->goneFileFate(path) : OpenFilesModel::GoneFile();
    });
    // Every way tabs close writes their text first; one that cannot be
    // written keeps its tab open, unless the writer chooses to close
    // without it.
    m_openFilesModel->setClosingCheck(
        [self](const QStringList &paths) { return !self || self->writeBeforeClosing(paths); });

    // Prepares a free editor of each kind, unless one is free already, so the next document opened
    // need not wait for it to be built.
    adjustMarkdownPanelPool();
    adjustRichTextPanelPool();
    changeHelpBackgroundVisibility();

    // Before the application quits, the documents' text is written; one that
    // cannot be keeps the application open if the writer says so.
    ClosingGuard::get()->setCheck(this, [this](bool mayAsk) {
        // The answer decides whether closing goes on: with mayAsk it comes from writeBeforeClosing
        // and can be false, without it the writes are attempted and the answer is true whatever
        // their outcome.
        if (mayAsk)
            return writeBeforeClosing(documentPanels());
        ClosingWrites::writeOrLog(documentPanels());
        return true;
    });
}

CentralWorkspace::~CentralWorkspace()
{
    // The pages go after this body has run; their removal must not reach the
    // workspace's slots (or the tab bar and models, which may be gone).
    m_pageStack->disconnect();
    delete ui;
}

QStackedWidget *CentralWorkspace::rootStack() const
{
    return ui->rootStack;
}

void CentralWorkspace::connectSignals()
{
    connect(m_openFilesModel, &QAbstractItemModel::dataChanged, this, &CentralWorkspace::onDataChanged);
    connect(m_openFilesModel, &OpenFilesModel::itemMoved, this, &CentralWorkspace::onItemMoved);
    connect(m_openFilesModel, &QAbstractItemModel::rowsInserted, this, &CentralWorkspace::onRowsInserted);
    connect(m_openFilesModel, &QAbstractItemModel::rowsRemoved, this, &CentralWorkspace::onRowsRemoved);
    connect(m_openFilesModel, &OpenFilesModel::countChanged, this, &CentralWorkspace::onOpenFilesCountChanged);
    connect(m_tabBar, &CustomTabBarFlat::tabClosingRequested, this, &CentralWorkspace::onTabClosingRequested);
    connect(m_tabBar, &CustomTabBarFlat::closingOthersRequested, this, &CentralWorkspace::onClosingOthersRequested);
    connect(m_tabBar, &CustomTabBarFlat::closingAllRequested, this, &CentralWorkspace::onClosingAllRequested);
    connect(m_tabBar, &CustomTabBarFlat::tabPressed, this, &CentralWorkspace::onTabPressed);
    // Slots run in the order they were connected, so the tab bar already has the new index when
    // onCurrentPageChanged runs.
    connect(m_pageStack, &QStackedWidget::currentChanged, m_tabBar, &CustomTabBarFlat::setCurrentIndex);
    connect(m_pageStack, &QStackedWidget::currentChanged, this, &CentralWorkspace::onCurrentPageChanged);

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::mindMapViewToggled, this, &CentralWorkspace::onMindMapViewToggled);
    connect(bus, &SignalBus::layoutSwitcherChanged, this, &CentralWorkspace::onLayoutSwitcherChanged);
    connect(bus, &SignalBus::outlineSelectionChanged, this, &CentralWorkspace::onOutlineSelectionChanged);
    connect(bus, &SignalBus::mindMapSelectionChanged, this, &CentralWorkspace::onMindMapSelectionChanged);
    connect(bus, &SignalBus::outlineActivated, this, &CentralWorkspace::onOutlineActivated);
    connect(bus, &SignalBus::outlineMovingSectionBefore, this, &CentralWorkspace::onOutlineMovingSectionBefore);
    connect(bus, &SignalBus::outlineMovingSectionAfter, this, &CentralWorkspace::onOutlineMovingSectionAfter);
    connect(bus, &SignalBus::outlineMovingSectionInto, this, &CentralWorkspace::onOutlineMovingSectionInto);
    connect(bus, &SignalBus::outlineCopyingSectionInto, this, &CentralWorkspace::onOutlineCopyingSectionInto);
    connect(bus, &SignalBus::outlineDeletingSection, this, &CentralWorkspace::onOutlineDeletingSection);
    connect(bus, &SignalBus::outlineInsertingSectionInto, this, &CentralWorkspace::onOutlineInsertingSectionInto);
    connect(bus, &SignalBus::outlineInsertingSectionAfter, this, &CentralWorkspace::onOutlineInsertingSectionAfter);
    connect(bus, &SignalBus::outlineRenamingSection, this, &CentralWorkspace::onOutlineRenamingSection);
    connect(bus, &SignalBus::windowCloseMenuSelected, this, &CentralWorkspace::onWindowCloseMenuSelected);
    connect(bus, &SignalBus::windowCloseAllMenuSelected, this, &CentralWorkspace::onWindowCloseAllMenuSelected);
    connect(bus, &SignalBus::windowTabMenuSelected, this, &CentralWorkspace::onWindowTabMenuSelected);
    connect(bus, &SignalBus::previousWindowTabMenuSelected, this,
            &CentralWorkspace::onPreviousWindowTabMenuSelected);
    connect(bus, &SignalBus::nextWindowTabMenuSelected, this, &CentralWorkspace::onNextWindowTabMenuSelected);
    connect(bus, &SignalBus::editorOnlyMenuSelected, this, &CentralWorkspace::onEditorOnlyMenuSelected);
    connect(bus, &SignalBus::viewTabBarMenuSelected, this, &CentralWorkspace::onViewTabBarMenuSelected);
    connect(bus, &SignalBus::beforeAppClosing, this, &CentralWorkspace::onSaveStatusBeforeClosing);
    connect(bus, &SignalBus::requestingImageThumbnails, this, &CentralWorkspace::onRequestingImageThumbnails);
}

// ---- Pages and tabs ----

QWidget *CentralWorkspace::createWelcomePage()
{
    return new WelcomePage(m_updater, m_projectsTreeModel, this);
}

// Gives one open file its tab and page and returns the page index. Each branch calls addTab
// exactly once, also when no editor can be made, since a skipped row would shift the indexes of
// the tabs after it.
int CentralWorkspace::addFileTab(const OpenFileItem &item)
{
    QElapsedTimer timer;
    timer.start();
    if (item.isWelcomePage())
        return addTab(createWelcomePage(), item.itemIconFile(), item.itemText());

    const QString path = item.itemValue();
    const QString projectPath = m_projectsTreeModel->getProjectPathOfFile(path);
    const auto kind =
        ProjectNodeType::isMarkdownFile(path) ? DocumentPanelFactory::Markdown : DocumentPanelFactory::RichText;
    DocumentEditPanel *panel = getPanelFromPool(kind);
    if (!panel) {
        QtLog::info() << "CentralWorkspace::addFileTab - no editor for the document: filePath=" << path;
        return addTab(new DocumentUnavailablePage(this), item.itemIconFile(), item.itemText());
    }
    panel->setProjectPath(projectPath);
    // Placed first, then loaded: a loaded document asks for the preview and
    // the word count only as the page its stack shows, and a page not yet
    // placed would take itself for it (at a start with several documents,
    // the last one loaded would win over the current tab).
    const int index = addTab(panel, item.itemIconFile(), item.itemText());
    panel->setFileItem(item);
    // The pool may have just lost its last free panel; a spare is built later, so that opening
    // this document does not pay for two.
    refillPanelPoolLater(kind);
    QtLog::debug() << "CentralWorkspace::addFileTab - spent " << timer.elapsed() << " milliseconds";
    return index;
}

void CentralWorkspace::updateFileTab(int index, const OpenFileItem &item)
{
    QElapsedTimer timer;
    timer.start();
    m_tabBar->updateTab(index, item.itemIconFile(), item.itemText());
    // Welcome pages and pages without an editor fail the cast and only get the new tab icon and
    // text.
    if (auto *panel = qobject_cast<DocumentEditPanel *>(pageAt(index)))
        panel->setFileItem(item);
    QtLog::debug() << "CentralWorkspace::updateFileTab - spent " << timer.elapsed() << " milliseconds";
}

int CentralWorkspace::addTab(QWidget *page, const QString &svgFilename, const QString &text)
{
    // The tab goes in before the page: adding the first page to an empty stack emits
    // currentChanged, and the tab bar must already have tab 0 to select.
    m_tabBar->addTab(svgFilename, text);
    const int index = m_pageStack->addWidget(page);
    if (m_pageStack->count() >= 2 && PreferencesData::get()->viewShowTabBar()) {
        // The tab bar is passed in from outside and may be destroyed before the timer fires; the
        // workspace itself is covered by being the timer's context object.
        QPointer<CustomTabBarFlat> tabBar(m_tabBar);
        QTimer::singleShot(m_delays.tabBarShowMs, this, [this, tabBar]() {
            // The documents may have been closed meanwhile: one document never
            // shows the bar.
            if (tabBar && m_pageStack->count() >= 2 && PreferencesData::get()->viewShowTabBar())
                tabBar->show();
        });
    }
    return index;
}

void CentralWorkspace::removeTabs(int first, int last)
{
    m_tabBar->removeTabs(first, last);
    // Counting down keeps the remaining indexes valid, since removing page 3 does not move page 2.
    // The upper end is clamped to the stack: for rows 1 to 4 and three pages it starts at 2.
    for (int index = qMin(last, m_pageStack->count() - 1); index >= first; --index) {
        QWidget *page = m_pageStack->widget(index);
        // removeWidget leaves the page a child of the stack, so its ownership still has to be
        // settled below.
        m_pageStack->removeWidget(page);
        if (qobject_cast<DocumentEditPanel *>(page)) {
            // Free again: hidden, waiting for the next document of its kind.
            page->setParent(this);
            page->hide();
        } else {
            // Welcome pages and pages without an editor are never reused.
            page->hide();
            // Deletion waits for the event loop, so a page whose own signal led here is not
            // destroyed while still running.
            page->deleteLater();
        }
    }
    applyTabBarVisibility();
}

void CentralWorkspace::applyTabBarVisibility()
{
    // One document needs no bar: with 1 page it is hidden, with 2 the preference decides.
    m_tabBar->setVisible(m_pageStack->count() >= 2 && PreferencesData::get()->viewShowTabBar());
}

QWidget *CentralWorkspace::pageAt(int index) const
{
    // An index outside the stack, -1 included, gives null, so callers can cast the result without
    // checking the index first.
    return m_pageStack->widget(index);
}

// ---- Panel pools ----

DocumentEditPanel *CentralWorkspace::getMarkdownPanelFromPool()
{
    return getPanelFromPool(DocumentPanelFactory::Markdown);
}

DocumentEditPanel *CentralWorkspace::getRichTextPanelFromPool()
{
    return getPanelFromPool(DocumentPanelFactory::RichText);
}

// Returns a panel that is in no tab, building and pooling a new one when all are taken. The pool
// holds used and free panels together; being outside the page stack is what makes one free, so
// there is no flag to keep in step. The caller must place the panel in the stack before asking
// again, or the same one is handed out twice.
DocumentEditPanel *CentralWorkspace::getPanelFromPool(DocumentPanelFactory::Kind kind)
{
    QVector<QWidget *> &pool = kind == DocumentPanelFactory::Markdown ? m_markdownPool : m_richTextPool;
    const char *caller = kind == DocumentPanelFactory::Markdown ? "CentralWorkspace::getMarkdownPanelFromPool "
                                                                : "CentralWorkspace::getRichTextPanelFromPool ";
    for (QWidget *panel : qAsConst(pool)) {
        if (m_pageStack->indexOf(panel) < 0) {
            QtLog::debug() << caller << "- reuse existing panel, poolSize=" << pool.size();
            // Both places that append to the pools add panels made by DocumentPanelFactory, which
            // makes this cast valid.
            return static_cast<DocumentEditPanel *>(panel);
        }
    }
    DocumentEditPanel *panel = DocumentPanelFactory::create(kind, m_fileTask, this);
    if (!panel)
        return nullptr;
    pool.append(panel);
    QtLog::debug() << caller << "- created new panel, poolSize=" << pool.size();
    return panel;
}

void CentralWorkspace::adjustMarkdownPanelPool()
{
    adjustPanelPool(DocumentPanelFactory::Markdown);
}

void CentralWorkspace::adjustRichTextPanelPool()
{
    adjustPanelPool(DocumentPanelFactory::RichText);
}

void CentralWorkspace::refillPanelPoolLater(DocumentPanelFactory::Kind kind)
{
    QTimer::singleShot(m_delays.poolRefillMs, this, [this, kind]() {
        // While the current document is still loading, the refill is put off by the same delay
        // again, because building an editor would compete with that load for the GUI thread.
        const DocumentEditPanel *panel = currentPanel();
        if (panel && panel->isLoading()) {
            refillPanelPoolLater(kind);
            return;
        }
        adjustPanelPool(kind);
    });
}

// Provides a spare panel of the kind: it stops at the first one found outside the stack and builds
// one only if there is none. With two Markdown documents open and two panels pooled, a third is
// made; a second call then changes nothing.
void CentralWorkspace::adjustPanelPool(DocumentPanelFactory::Kind kind)
{
    QVector<QWidget *> &pool = kind == DocumentPanelFactory::Markdown ? m_markdownPool : m_richTextPool;
    for (QWidget *panel : qAsConst(pool)) {
        if (m_pageStack->indexOf(panel) < 0)
            return;
    }
    DocumentEditPanel *panel = DocumentPanelFactory::create(kind, m_fileTask, this);
    if (!panel)
        return;
    // A child that is in no layout would otherwise appear in the workspace's corner once the
    // workspace is shown.
    panel->hide();
    pool.append(panel);
}

// ---- Model changes ----

void CentralWorkspace::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        updateFileTab(row, m_openFilesModel->getItemByIndex(row));
}

void CentralWorkspace::onItemMoved(int row, const QString &oldPath, const QString &newPath)
{
    // The same document under its new name: the editor keeps its text,
    // typing not written yet included, and is not loaded again.
    auto *panel = qobject_cast<DocumentEditPanel *>(pageAt(row));
    // The path is compared so that a row holding something else, or a panel that already follows
    // the new name, is left alone.
    if (panel && panel->filePath() == oldPath)
        panel->followMovedFile(newPath);
}

// Decides what becomes of a tab whose file is reported gone. The order matters: a file that exists
// again is kept, one that findMovedFile locates is followed, unsaved changes keep the tab until
// the writer is asked, and otherwise the untouched default goes back to the model.
OpenFilesModel::GoneFile CentralWorkspace::goneFileFate(const QString &path)
{
    OpenFilesModel::GoneFile fate;
    auto *panel = qobject_cast<DocumentEditPanel *>(pageAt(m_openFilesModel->indexOfItemValue(path)));
    const bool ownPanel = panel && panel->filePath() == path;
    if (QFileInfo(path).isFile()) {
        // Deleted and written again (a checkout): the same document, changed
        // from outside. The notice of the new file may never come (a file
        // watched alone is not watched again), so the panel reads it now.
        QtLog::info() << "CentralWorkspace::goneFileFate - the file is back: " << path;
        if (ownPanel)
            panel->takeFileWrittenAgain();
        fate.fate = OpenFilesModel::GoneFile::Keep;
        return fate;
    }
    if (!ownPanel)
        return fate;
    // Anywhere in its project: the target folder may be one the projects
    // tree never loaded, which no one watches.
    const QString folder = panel->projectPath().isEmpty() ? QFileInfo(path).absolutePath() : panel->projectPath();
    const QString moved = panel->findMovedFile(folder);
    if (!moved.isEmpty()) {
        fate.fate = OpenFilesModel::GoneFile::MoveTo;
        fate.newPath = moved;
        return fate;
    }
    if (!panel->hasUnsavedChanges())
        return fate;
    // Asked once the notice is handled, not inside it, and once the file
    // stayed away a moment longer: the question is then about a changed
    // file if it comes back meanwhile.
    fate.fate = OpenFilesModel::GoneFile::Keep;
    // Panels are reused, so a live pointer is not enough: after the delay the panel must still
    // show this path and still sit in a tab, otherwise the question would be about another
    // document.
    QPointer<DocumentEditPanel> asked(panel);
    QTimer::singleShot(m_delays.goneFileQuestionMs, this, [this, asked, path]() {
        if (!asked || asked->filePath() != path || m_pageStack->indexOf(asked) < 0)
            return;
        // The callback takes the document out of the model, and rowsRemoved then removes its tab
        // and page.
        asked->askAboutDeletedFile([this, path]() { m_openFilesModel->removeByItemValue(path); });
    });
    return fate;
}

void CentralWorkspace::onRowsInserted(const QModelIndex &, int first, int last)
{
    QElapsedTimer timer;
    timer.start();
    // addTab appends, so rows and pages stay aligned as long as the model adds new rows at its
    // end.
    for (int row = first; row <= last; ++row)
        addFileTab(m_openFilesModel->getItemByIndex(row));
    QtLog::debug() << "CentralWorkspace::onRowsInserted - spent " << timer.elapsed() << " milliseconds";
}

void CentralWorkspace::onRowsRemoved(const QModelIndex &, int first, int last)
{
    for (int index = first; index <= last; ++index) {
        // Done for the whole range before a page leaves the stack: afterwards the indexes no
        // longer lead to these panels.
        if (auto *panel = qobject_cast<DocumentEditPanel *>(pageAt(index)))
            panel->setClosing(true);
    }
    removeTabs(first, last);
}

void CentralWorkspace::onOpenFilesCountChanged()
{
    QElapsedTimer timer;
    timer.start();
    emit SignalBus::get()->updatingWindowTitle();
    changeHelpBackgroundVisibility();
    // With the last document gone the map has nothing to stand for, so its switching off is
    // announced on the bus, where this workspace listens too.
    if (m_openFilesModel->count() == 0)
        emit SignalBus::get()->mindMapViewToggled(false);
    QtLog::debug() << "CentralWorkspace::onOpenFilesCountChanged - spent " << timer.elapsed() << " milliseconds";
}

// Picks the view to show from the number of open documents. With none, the help background comes
// up without a note, and the listeners for preview and word count are told there is nothing to
// show.
void CentralWorkspace::changeHelpBackgroundVisibility()
{
    if (m_openFilesModel->count() == 0) {
        m_helpBackground->setNote(QString());
        ui->rootStack->setCurrentWidget(m_helpBackground);
        emit SignalBus::get()->previewNotFound();
        emit SignalBus::get()->wordsCountNotFound();
        return;
    }
    const int editing = m_openFilesModel->editingIndex();
    // A negative editing index, meaning no remembered document, falls back to the first tab.
    selectIndex(editing >= 0 ? editing : 0);
    // Only the help background is replaced; an open mind map stays in front.
    if (ui->rootStack->currentWidget() == m_helpBackground)
        ui->rootStack->setCurrentWidget(m_pageStack);
    showPageStackOrNote();
}

void CentralWorkspace::showPageStackOrNote()
{
    if (ui->rootStack->currentWidget() == m_mindMapPanel)
        return;
    QWidget *page = m_pageStack->currentWidget();
    if (page && page->objectName() == QLatin1String("documentUnavailablePage")) {
        const QString name = QFileInfo(currentFilePath()).fileName();
        m_helpBackground->setNote(tr("\"%1\" is open, but documents cannot be edited in this version yet.").arg(name));
        ui->rootStack->setCurrentWidget(m_helpBackground);
        return;
    }
    m_helpBackground->setNote(QString());
    if (m_openFilesModel->count() > 0)
        ui->rootStack->setCurrentWidget(m_pageStack);
}

void CentralWorkspace::selectIndex(int index)
{
    if (index < 0 || index >= m_pageStack->count())
        return;
    m_pageStack->setCurrentIndex(index);
    // Needed besides the currentChanged connection: that signal is not sent when the page is
    // already current, though the tab bar may show another tab.
    m_tabBar->setCurrentIndex(index);
}

// ---- Queries for the main window ----

int CentralWorkspace::currentIndex() const
{
    return m_pageStack->currentIndex();
}

void CentralWorkspace::setCurrentIndex(int index)
{
    selectIndex(index);
}

QString CentralWorkspace::currentFilePath() const
{
    return m_openFilesModel->itemValueOfIndex(currentIndex());
}

DocumentEditPanel *CentralWorkspace::currentPanel() const
{
    // Null on a welcome page, on a page without an editor and with no page at all; the callers
    // test for it.
    return qobject_cast<DocumentEditPanel *>(m_pageStack->currentWidget());
}

bool CentralWorkspace::isCurrentMarkdownEditor() const
{
    QWidget *page = m_pageStack->currentWidget();
    // Pool membership tells the kind, not the file name, so a Markdown file whose editor could not
    // be built does not count as one.
    return page && m_markdownPool.contains(page);
}

bool CentralWorkspace::isCurrentRichTextEditor() const
{
    QWidget *page = m_pageStack->currentWidget();
    return page && m_richTextPool.contains(page);
}

bool CentralWorkspace::isMindMapView() const
{
    return ui->rootStack->currentWidget() == m_mindMapPanel;
}

QWidget *CentralWorkspace::documentEditDialog() const
{
    return m_mindMapViewPanel->view()->documentEditDialog();
}

QWidget *CentralWorkspace::madeDocumentEditDialog() const
{
    return m_mindMapViewPanel->view()->madeDocumentEditDialog();
}

void CentralWorkspace::setFocusInEditor()
{
    // While the map stands for the document, the keys are the map's: the
    // editor out of sight would take an undo or a letter that neither the
    // writer nor the map sees.
    if (isMindMapView()) {
        m_mindMapViewPanel->view()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (DocumentEditPanel *panel = currentPanel())
        panel->setFocusInEditor();
}

void CentralWorkspace::requestPreview()
{
    if (DocumentEditPanel *panel = currentPanel())
        panel->requestHtmlPreview();
    else
        emit SignalBus::get()->previewNotFound();
}

void CentralWorkspace::refreshOutline()
{
    if (DocumentEditPanel *panel = currentPanel())
        panel->refreshOutline();
    else
        emit SignalBus::get()->outlineNotFound();
}

void CentralWorkspace::requestWordsCounting()
{
    if (DocumentEditPanel *panel = currentPanel())
        panel->requestWordsCounting();
}

void CentralWorkspace::adjustEditorGeometryIfNeeded()
{
    if (DocumentEditPanel *panel = currentPanel())
        panel->adjustEditorGeometry();
}

void CentralWorkspace::saveFileEditorStatus(DocumentEditPanel *panel)
{
    const QString path = panel->filePath();
    // A panel with no file, or whose document has left the model, has no entry to save to, so its
    // status is dropped.
    if (path.trimmed().isEmpty() || m_openFilesModel->indexOfItemValue(path) < 0)
        return;
    const int cursorPosition = panel->getCursorPosition();
    const int selectionStart = panel->getSelectionStart();
    const int selectionEnd = panel->getSelectionEnd();
    const int scrollContentY = panel->getScrollBarValue();
    QtLog::debug() << "CentralWorkspace::saveFileEditorStatus" << " - filePath=" << path
                   << ", cursorPosition=" << cursorPosition << ", selectionStart=" << selectionStart
                   << ", selectionEnd=" << selectionEnd << ", scrollContentY=" << scrollContentY;
    m_openFilesModel->saveFileStatus(path, cursorPosition, selectionStart, selectionEnd, scrollContentY);
}
