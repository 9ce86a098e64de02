/*
 * Builds the page of large text links from which the writer starts a project, opens a folder or
 * creates a document, each visible link running its dialog. The constructor sets the fonts once,
 * then colours and texts are applied there and again whenever PreferencesData reports a new
 * appearance or language. Shortcut texts are not stored: they are looked up by action name in the
 * top-level window, on a language change and each time the page is shown. Results leave through
 * the dialogs or SignalBus, so the page changes no workspace state itself.
 */
#include "app/workspace/CentralHelpBackground.h"
#include "ui_CentralHelpBackground.h"

#include "app/projectdialogs/CreateEmptyProjectDialog.h"
#include "app/projectdialogs/NewDocumentDialog.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/widgets/IconButton.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QModelIndex>

namespace {
// The shortcut of the window's menu entry, as the menu shows it; empty where
// the window has no such entry (or it has no shortcut).
QString helpBackgroundShortcutText(const QWidget *page, const char *actionName)
{
    // findChild searches the whole tree below the top-level window, so the entry is found by
    // object name wherever its menu sits. A renamed action gives null here and the label goes
    // blank without a message.
    const QAction *action = page->window()->findChild<QAction *>(QLatin1String(actionName));
    return action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
}
} // namespace

CentralHelpBackground::CentralHelpBackground(ProjectsTreeModel *projectsTreeModel, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CentralHelpBackground)
    , m_projectsTreeModel(projectsTreeModel)
{
    ui->setupUi(this);

    QFont linkFont = font();
    linkFont.setPixelSize(16);
    for (IconButton *button :
         {ui->btnNewProject, ui->btnOpenProject, ui->btnNewDocument, ui->btnGoToFile, ui->btnRecentFiles}) {
        button->setIconVisible(false);
        button->labelText()->setFont(linkFont);
    }
    for (QLabel *label : {ui->shortcutCreateProject, ui->shortcutOpenProject, ui->shortcutNewDocument,
                          ui->shortcutGoToFile, ui->shortcutRecentFiles, ui->labelDoubleClickFiles, ui->labelNote})
        label->setFont(linkFont);
    ui->labelNote->setWordWrap(true);
    ui->labelNote->hide();

    ui->btnGoToFile->hide();
    ui->shortcutGoToFile->hide();
    ui->btnRecentFiles->hide();
    ui->shortcutRecentFiles->hide();

    // The preference signals report only later changes, so both slots are run once by hand to give
    // the page its first colours and texts.
    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &CentralHelpBackground::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this,
            &CentralHelpBackground::applyCurrentLanguage);
    connect(ui->btnNewProject, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnCreateProjectClicked);
    connect(ui->btnOpenProject, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnOpenProjectClicked);
    connect(ui->btnNewDocument, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnNewDocumentClicked);
    connect(ui->btnGoToFile, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnGoToFileClicked);
    connect(ui->btnRecentFiles, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnRecentFilesClicked);
}

CentralHelpBackground::~CentralHelpBackground()
{
    // Frees only the struct of pointers; the widgets it names are children of this page and go
    // with the QWidget destructor.
    delete ui;
}

void CentralHelpBackground::setNote(const QString &note)
{
    ui->labelNote->setText(note);
    // Visibility follows the text: an empty note hides the label, so it takes no room in the
    // layout.
    ui->labelNote->setVisible(!note.isEmpty());
}

QString CentralHelpBackground::note() const
{
    return ui->labelNote->text();
}

void CentralHelpBackground::applyCurrentLanguage()
{
    ui->btnNewProject->setText(tr("New Project"));
    ui->btnOpenProject->setText(tr("Open Project"));
    ui->btnNewDocument->setText(tr("New Document"));
    ui->btnGoToFile->setText(tr("Go to File"));
    ui->btnRecentFiles->setText(tr("Recent Files"));
    // NativeText can translate the names of keys, so the shortcuts are rebuilt along with the
    // other texts.
    updateShortcuts();
    ui->labelDoubleClickFiles->setText(tr("Double-click files on left side to open"));
}

void CentralHelpBackground::updateShortcuts()
{
    // Read from the menu entries that do the same, so the page never
    // advertises keys the menus do not use.
    ui->shortcutCreateProject->setText(helpBackgroundShortcutText(this, "actionCreate_Empty_Project"));
    ui->shortcutOpenProject->setText(helpBackgroundShortcutText(this, "actionOpen_Folder_as_Project"));
    ui->shortcutNewDocument->setText(helpBackgroundShortcutText(this, "actionNew_Document"));
}

void CentralHelpBackground::showEvent(QShowEvent *event)
{
    // The page is built before the window's menus are: look again on showing.
    updateShortcuts();
    QWidget::showEvent(event);
}

void CentralHelpBackground::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    for (IconButton *button : {ui->btnNewProject, ui->btnOpenProject, ui->btnNewDocument, ui->btnGoToFile, ui->btnRecentFiles})
        button->setTextColor(appearance->colorBlue);
    // name() gives the #rrggbb form, so a mid grey of 128, 128, 128 yields "color: #808080;".
    const QString grey = QStringLiteral("color: %1;").arg(appearance->foregroundDisabled.name());
    for (QLabel *label : {ui->shortcutCreateProject, ui->shortcutOpenProject, ui->shortcutNewDocument, ui->shortcutGoToFile,
                          ui->shortcutRecentFiles, ui->labelDoubleClickFiles, ui->labelNote})
        label->setStyleSheet(grey);
    update();
}

void CentralHelpBackground::onBtnCreateProjectClicked()
{
    CreateEmptyProjectDialog dialog(this);
    ModalCallProvider::get()->execDialog(dialog);
}

void CentralHelpBackground::onBtnOpenProjectClicked()
{
    const QString folder =
        ModalCallProvider::get()->getExistingDirectory(this, tr("Open a Folder as Project"), QDir::homePath());
    // No folder chosen, as after a cancelled dialog: nothing is announced.
    if (folder.isEmpty())
        return;
    // The page only announces the folder; opening the project is left to the listeners of the
    // signal.
    emit SignalBus::get()->projectOpenedFromListView(folder);
}

void CentralHelpBackground::onBtnNewDocumentClicked()
{
    // The invalid index stands for no chosen tree entry, since this page has no selection to
    // offer.
    NewDocumentDialog dialog(m_projectsTreeModel, QModelIndex(), this);
    ModalCallProvider::get()->execDialog(dialog);
}

void CentralHelpBackground::onBtnGoToFileClicked()
{
}

void CentralHelpBackground::onBtnRecentFilesClicked()
{
}
