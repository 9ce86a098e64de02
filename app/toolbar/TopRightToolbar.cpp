/*
 * Drives the run, stop, export, publish and account buttons from the current project, its run
 * process and the account state. Tab, project and open file changes choose m_currentProjectPath,
 * and updateStatusOfButtons() derives the look of the project buttons from it. Run and stop only
 * send requests over SignalBus; the buttons change once ProcessScheduler reports a start or
 * finish. Export and publish look up the project record and run a modal dialog from
 * ToolbarDialogs, as the account button does for the account or the login.
 */
#include "app/toolbar/TopRightToolbar.h"

#include "app/projects/ProjectsTreeModel.h"
#include "app/run/ProcessScheduler.h"
#include "app/shell/PendingCommands.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "app/toolbar/TopToolbarStyle.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/AccountInfo.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "ui_TopRightToolbar.h"
#include "utils/QtLog.h"
#include "utils/svg/SvgUtils.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/process/ProcessController.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>

namespace {
// Arrives from currentTabChanged in place of a file path; onCurrentTabChanged() then keeps the
// project that was current.
const QString WELCOME_PAGE = QStringLiteral(":welcome_page:");
const QString RUN_ICON = QStringLiteral(":/icons/toolbar_run.svg");
const QString RUN_HOVERED_ICON = QStringLiteral(":/icons/toolbar_run_hovered.svg");
const QString RUN_OPEN_ICON = QStringLiteral(":/icons/toolbar_run_open.svg");
const QString ACCOUNT_ICON = QStringLiteral(":/icons/toolbar_account.svg");
const QString ACCOUNT_EMPTY_ICON = QStringLiteral(":/icons/toolbar_account_empty.svg");

// Normal, hovered and unchecked icon colours; an invalid colour keeps the
// drawing's own colours.
void setIconColors(SvgButton *button, const QColor &color)
{
    button->setSvgColorNormal(color);
    button->setSvgColorHovered(color);
    button->setSvgColorUnchecked(color);
}
} // namespace

TopRightToolbar::TopRightToolbar(ProjectsTreeModel *projectsTreeModel, QAbstractItemModel *openFilesModel,
                                 QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TopRightToolbar)
    , m_appConfigDb(AppConfigDatabase::instance())
    , m_projectsTreeModel(projectsTreeModel)
    , m_openFilesModel(openFilesModel)
    , m_exportMenu(new QMenu(this))
    , m_exportAsWebsiteAction(new QAction(QIcon(QStringLiteral(":/icons/export_site.svg")),
                                          tr("Export as a website..."), this))
    , m_exportAsPdfFilesAction(new QAction(QIcon(QStringLiteral(":/icons/file_pdf.svg")),
                                           tr("Export as PDF files..."), this))
    , m_accountInfo(AccountInfo::get())
{
    // Creates the buttons, so it has to run before anything reaches them through ui.
    ui->setupUi(this);
    setFixedHeight(30);
    initExportContextMenu();

    ui->btnRun->setIconSize(22, 22);
    ui->btnRun->setSvgFilename(RUN_ICON);
    ui->btnStop->setIconSize(22, 22);
    ui->btnStop->setSvgFilename(QStringLiteral(":/icons/toolbar_stop.svg"));
    // No project is current yet, so there is nothing to stop; updateStatusOfButtons() shows the
    // button when the current project runs.
    ui->btnStop->hide();
    ui->btnExport->setIconSize(22, 22);
    ui->btnExport->setSvgFilename(QStringLiteral(":/icons/toolbar_export.svg"));
    ui->btnPublish->setIconSize(22, 22);
    ui->btnPublish->setSvgFilename(QStringLiteral(":/icons/toolbar_publish.svg"));
    ui->btnAccount->setIconSize(26, 26);
    ui->btnAccount->setSvgFilename(ACCOUNT_EMPTY_ICON);

    // Must follow the icon setup above, because the colours of the run button depend on which icon
    // file it holds.
    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &TopRightToolbar::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &TopRightToolbar::applyCurrentLanguage);
    applyCurrentAccountInfo();

    connect(m_accountInfo, &AccountInfo::accountInfoChanged, this, &TopRightToolbar::applyCurrentAccountInfo);
    // Queued, so these slots run from the event loop after the emitter has returned. onLoggedOut()
    // may run a modal dialog, which would otherwise hold up the code that emitted the signal.
    connect(m_accountInfo, &AccountInfo::loggedIn, this, &TopRightToolbar::onLoggedIn, Qt::QueuedConnection);
    connect(m_accountInfo, &AccountInfo::loggedOut, this, &TopRightToolbar::onLoggedOut, Qt::QueuedConnection);

    connect(ui->btnRun, &SvgWidget::mouseReleased, this, &TopRightToolbar::onBtnRunClicked);
    connect(ui->btnStop, &SvgWidget::mouseReleased, this, &TopRightToolbar::onBtnStopClicked);
    connect(ui->btnExport, &SvgWidget::mouseReleased, this, &TopRightToolbar::onBtnExportClicked);
    connect(ui->btnPublish, &SvgWidget::mouseReleased, this, &TopRightToolbar::onBtnPublishClicked);
    connect(ui->btnAccount, &SvgWidget::mouseReleased, this, &TopRightToolbar::onBtnAccountClicked);
    disablePendingButtons();
    // Hovering goes through the full status update, so entering the button while the project runs
    // keeps the open icon instead of the hovered run icon.
    connect(ui->btnRun, &SvgWidget::mouseEnter, this, [this]() { updateStatusOfButtons(true); });
    connect(ui->btnRun, &SvgWidget::mouseLeave, this, [this]() { updateStatusOfButtons(false); });

    ProcessScheduler *scheduler = ProcessScheduler::get();
    connect(scheduler, &ProcessScheduler::runStarted, this, &TopRightToolbar::onRunStarted);
    connect(scheduler, &ProcessScheduler::runFinished, this, &TopRightToolbar::onRunFinished);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::currentTabChanged, this, &TopRightToolbar::onCurrentTabChanged);
    // The Run and Stop menu commands act like the buttons.
    connect(bus, &SignalBus::runMenuSelected, this, &TopRightToolbar::onBtnRunClicked);
    connect(bus, &SignalBus::stopMenuSelected, this, &TopRightToolbar::onBtnStopClicked);
    // Either model may be null. The slots test the pointers again because they can also be reached
    // in other ways, such as onOpenFilesCountChanged() from onProjectCountChanged().
    if (m_projectsTreeModel)
        connect(m_projectsTreeModel, &ProjectsTreeModel::projectCountChanged, this,
                &TopRightToolbar::onProjectCountChanged);
    // Insertions, removals and resets share one slot, which asks the model for its row count and
    // needs none of the signal arguments.
    if (m_openFilesModel) {
        connect(m_openFilesModel, &QAbstractItemModel::rowsInserted, this, &TopRightToolbar::onOpenFilesCountChanged);
        connect(m_openFilesModel, &QAbstractItemModel::rowsRemoved, this, &TopRightToolbar::onOpenFilesCountChanged);
        connect(m_openFilesModel, &QAbstractItemModel::modelReset, this, &TopRightToolbar::onOpenFilesCountChanged);
    }
}

TopRightToolbar::~TopRightToolbar()
{
    delete ui;
}

SvgButton *TopRightToolbar::runBtn() const { return ui->btnRun; }
SvgButton *TopRightToolbar::stopBtn() const { return ui->btnStop; }
SvgButton *TopRightToolbar::publishBtn() const { return ui->btnPublish; }
SvgButton *TopRightToolbar::exportBtn() const { return ui->btnExport; }
SvgButton *TopRightToolbar::accountBtn() const { return ui->btnAccount; }

void TopRightToolbar::initExportContextMenu()
{
    // The actions are connected once here; their texts and icons are set again on language and
    // appearance changes without touching the connections.
    connect(m_exportAsWebsiteAction, &QAction::triggered, this, &TopRightToolbar::onExportAsWebsite);
    connect(m_exportAsPdfFilesAction, &QAction::triggered, this, &TopRightToolbar::onExportAsPdfFiles);
    m_exportMenu->addAction(m_exportAsWebsiteAction);
    m_exportMenu->addAction(m_exportAsPdfFilesAction);
}

void TopRightToolbar::applyButtonStyle(SvgButton *button)
{
    TopToolbarStyle::applyButtonFrame(button);
}

void TopRightToolbar::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    for (SvgButton *button : {ui->btnRun, ui->btnStop, ui->btnExport, ui->btnPublish, ui->btnAccount})
        applyButtonStyle(button);
    // Only the plain run icon is tinted with the toolbar foreground. The hovered and open icons
    // get an invalid colour and keep their own, and the file name tells which one is showing when
    // the appearance changes.
    setIconColors(ui->btnRun, ui->btnRun->svgFilename() == RUN_ICON ? appearance->topToolbarButtonForeground : QColor());
    setIconColors(ui->btnStop, QColor());
    for (SvgButton *button : {ui->btnExport, ui->btnPublish}) {
        button->setSvgColorNormal(appearance->topToolbarButtonForeground);
        button->setSvgColorUnchecked(appearance->topToolbarButtonForeground);
    }
    // The export menu's icons in the menu's text colour.
    m_exportAsWebsiteAction->setIcon(
        SvgUtils::recoloredIcon(QStringLiteral(":/icons/export_site.svg"), appearance->foreground));
    m_exportAsPdfFilesAction->setIcon(SvgUtils::recoloredIcon(QStringLiteral(":/icons/file_pdf.svg"), appearance->foreground));
    applyCurrentAccountInfo();
}

void TopRightToolbar::applyCurrentLanguage()
{
    ui->btnRun->setToolTip(tr("Run Project as a Website"));
    ui->btnStop->setToolTip(tr("Stop the Project Website"));
    ui->btnExport->setToolTip(tr("Export Project"));
    ui->btnPublish->setToolTip(tr("Publish to Quillory Hosting"));
    ui->btnAccount->setToolTip(tr("Account"));
    m_exportAsWebsiteAction->setText(tr("Export as a website..."));
    m_exportAsPdfFilesAction->setText(tr("Export as PDF files..."));
}

// Runs at construction, on appearance changes and on accountInfoChanged. The icon follows the
// validity of the id token, the same test onBtnAccountClicked() uses to choose its dialog.
void TopRightToolbar::applyCurrentAccountInfo()
{
    ui->btnAccount->setSvgFilename(m_accountInfo->isIdTokenValid() ? ACCOUNT_ICON : ACCOUNT_EMPTY_ICON);
    setIconColors(ui->btnAccount, QColor());
}

void TopRightToolbar::onLoggedIn()
{
}

void TopRightToolbar::onLoggedOut()
{
    // The slot is queued, so the account may have changed since the signal; the prompt appears
    // only if there is still no valid token.
    if (!m_accountInfo->isIdTokenValid())
        showLoginPromptDialog();
}

// Changing the path and refreshing the buttons belong together: assigning m_currentProjectPath
// alone would leave the icons and the stop button showing the previous project's state.
void TopRightToolbar::setCurrentProjectPath(const QString &path)
{
    m_currentProjectPath = path;
    updateStatusOfButtons(false);
}

void TopRightToolbar::onCurrentTabChanged(const QString &currentFilePath)
{
    if (currentFilePath == WELCOME_PAGE || !m_projectsTreeModel)
        return;
    const QStringList projectPaths = m_projectsTreeModel->getOpenedProjectPaths();
    // The first opened project that contains the file becomes current. With /a and /b open, a tab
    // for /b/notes.md selects /b. If none contains it, the loop ends without a change and the
    // previous project stays current.
    for (const QString &projectPath : projectPaths) {
        if (FileUtils::isParent(projectPath, currentFilePath)) {
            setCurrentProjectPath(projectPath);
            return;
        }
    }
}

void TopRightToolbar::onProjectCountChanged()
{
    // While projects remain, the rule for open files decides; with none left, the path is cleared
    // and the project buttons are disabled.
    if (m_projectsTreeModel && m_projectsTreeModel->projectCount() > 0)
        onOpenFilesCountChanged();
    else
        setCurrentProjectPath(QString());
}

void TopRightToolbar::onOpenFilesCountChanged()
{
    // With files open, the current tab determines the project, so the path is left alone.
    if (m_openFilesModel && m_openFilesModel->rowCount() > 0)
        return;
    const QStringList projectPaths =
        m_projectsTreeModel ? m_projectsTreeModel->getOpenedProjectPaths() : QStringList();
    // Without open files, a project is current only if the choice is clear: one opened project
    // gives its path, while none or two give an empty path.
    setCurrentProjectPath(projectPaths.size() == 1 ? projectPaths.constFirst() : QString());
}

void TopRightToolbar::onRunStarted(const QString &projectPath)
{
    // Runs of other projects do not concern these buttons. For the current one the signal is just
    // a prompt to refresh, as the running state is read from the scheduler again.
    if (projectPath == m_currentProjectPath)
        updateStatusOfButtons(false);
}

void TopRightToolbar::onRunFinished(const QString &projectPath, bool, int)
{
    if (projectPath == m_currentProjectPath)
        updateStatusOfButtons(false);
}

bool TopRightToolbar::isProjectRunning() const
{
    // Without a project the scheduler is not asked. For a non-empty path getRunProcess() has to
    // return an object, since the result is used directly.
    if (m_currentProjectPath.isEmpty())
        return false;
    return ProcessScheduler::get()->getRunProcess(m_currentProjectPath)->isRunning();
}

// Icon and colour are set together, because changing the file alone would leave the tint of the
// previous icon on the new one.
void TopRightToolbar::setRunIcon(const QString &svgFilename, const QColor &color)
{
    ui->btnRun->setSvgFilename(svgFilename);
    setIconColors(ui->btnRun, color);
}

// Chooses between three states, tested in this order: the current project runs, no project is
// current, or a project is current and idle. The hover argument matters only in the idle state.
void TopRightToolbar::updateStatusOfButtons(bool runButtonHovered)
{
    if (isProjectRunning()) {
        // The run button now opens the document in the running website, so it
        // must be usable even when no project was current before.
        setRunIcon(RUN_OPEN_ICON, QColor());
        ui->btnRun->setIconEnabled(true);
        ui->btnRun->setToolTip(tr("Open document in website"));
        ui->btnRun->show();
        ui->btnStop->setIconEnabled(true);
        ui->btnStop->update();
        ui->btnStop->show();
        return;
    }
    // Stop is hidden as well as disabled, which also takes its item out of the bar, since
    // ToolbarItem::isShown() goes by the widget's hidden state.
    if (m_currentProjectPath.isEmpty()) {
        for (SvgButton *button : {ui->btnRun, ui->btnStop, ui->btnExport, ui->btnPublish})
            button->setIconEnabled(false);
        ui->btnStop->hide();
        return;
    }
    ui->btnRun->setIconEnabled(true);
    // The hovered icon has its own colours and the normal one is tinted, so each branch passes the
    // matching colour along with the file.
    if (runButtonHovered)
        setRunIcon(RUN_HOVERED_ICON, QColor());
    else
        setRunIcon(RUN_ICON, Appearance::current()->topToolbarButtonForeground);
    ui->btnStop->setIconEnabled(false);
    ui->btnStop->hide();
    ui->btnExport->setIconEnabled(true);
    ui->btnPublish->setIconEnabled(true);
    ui->btnRun->setToolTip(tr("Run project as a website"));
    // Has to come after the export and publish buttons are enabled above; otherwise a button whose
    // command is pending would end up enabled.
    disablePendingButtons();
}

void TopRightToolbar::disablePendingButtons()
{
    for (SvgButton *button : {ui->btnExport, ui->btnPublish, ui->btnAccount})
        PendingCommands::disableIfPending(button);
}

void TopRightToolbar::onBtnRunClicked()
{
    QtLog::debug() << "TopToolbar::onBtnRunClicked - projectPath=" << m_currentProjectPath;
    // Also while the project runs: the request then opens the document in
    // the running website.
    if (!m_currentProjectPath.isEmpty())
        emit SignalBus::get()->projectRunRequested(m_currentProjectPath);
}

void TopRightToolbar::onBtnStopClicked()
{
    QtLog::debug() << "TopToolbar::onBtnStopClicked - projectPath=" << m_currentProjectPath;
    // The Stop menu command arrives here too, whatever the state of the button, so the path is
    // tested here and not left to the disabled icon.
    if (!m_currentProjectPath.isEmpty())
        emit SignalBus::get()->projectStopRequested(m_currentProjectPath);
}

void TopRightToolbar::onBtnExportClicked(QMouseEvent *event)
{
    // The menu opens at the mouse position or, when there is no event, at the button's lower left
    // corner. Both points are in the button's coordinates and are mapped to the screen for the
    // menu.
    const QPoint pos = event ? event->pos() : QPoint(0, ui->btnExport->height());
    ModalCallProvider::get()->execMenu(*m_exportMenu, ui->btnExport->mapToGlobal(pos));
}

void TopRightToolbar::onExportAsWebsite()
{
    QtLog::debug() << "TopToolbar::onExportAsWebsite - projectPath=" << m_currentProjectPath;
    // Passes the dialog as a pointer to a member function, so the checks before it and the notice
    // after it are shared with the PDF export and publishing.
    runProjectDialog(&ToolbarDialogs::execExportAsWebsite, tr("Exporting as a website..."));
}

void TopRightToolbar::onExportAsPdfFiles()
{
    QtLog::debug() << "TopToolbar::onExportAsPdfFiles - projectPath=" << m_currentProjectPath;
    runProjectDialog(&ToolbarDialogs::execExportAsPdfFiles, tr("Exporting as PDF files..."));
}

void TopRightToolbar::onBtnPublishClicked()
{
    QtLog::debug() << "TopToolbar::onBtnPublishClicked - projectPath=" << m_currentProjectPath;
    runProjectDialog(&ToolbarDialogs::execPublishWebsite, tr("Publishing to Quillory hosting..."));
}

// Common path of the export and publish commands: find the current project, run the given dialog
// and announce progress if it was accepted. An empty path or a project missing from the database
// ends it without opening anything.
void TopRightToolbar::runProjectDialog(ProjectDialog dialog, const QString &progressMessage)
{
    if (m_currentProjectPath.isEmpty())
        return;
    // The record is looked up on each call, so the dialog works with what the database holds now
    // rather than with a copy kept since the project became current.
    const Project project = m_appConfigDb->projectDao.findByFullPath(m_currentProjectPath);
    if (!project.isValid())
        return;
    // The call through the member pointer is virtual, so a set installed with
    // ToolbarDialogs::setCurrent() answers with its own version. Any result other than Accepted
    // emits nothing.
    if ((ToolbarDialogs::get()->*dialog)(project, this) == QDialog::Accepted)
        emit SignalBus::get()->showProgressNotification(true, progressMessage);
}

void TopRightToolbar::onBtnAccountClicked()
{
    QtLog::debug() << "TopToolbar::onBtnAccountClicked...";
    if (m_accountInfo->isIdTokenValid())
        showAccountDialog();
    else
        showLoginPromptDialog();
}

void TopRightToolbar::showAccountDialog()
{
    // The modal loop still delivers events, so this method can be entered again before
    // execAccount() returns; the flag makes that second call do nothing.
    if (m_accountDialogShown)
        return;
    m_accountDialogShown = true;
    ToolbarDialogs::get()->execAccount(this);
    m_accountDialogShown = false;
}

void TopRightToolbar::showLoginPromptDialog()
{
    // Both the account button and onLoggedOut() lead here, so a logout reported while the prompt
    // is open does not stack a second one. The flag is separate from the account dialog's, so the
    // prompt can still open while that dialog is running.
    if (m_loginPromptShown)
        return;
    m_loginPromptShown = true;
    ToolbarDialogs::get()->execLoginPrompt(this);
    // Cleared only after the dialog has returned, whatever its result, so the prompt can be opened
    // again.
    m_loginPromptShown = false;
}
