/*
 * Builds the preference pages, shows the one chosen in the list and turns changes into saves and
 * backup requests. A page writes a value to the shared PreferencesData; when that reports itself
 * dirty, the dialog saves it and emits backupRequested on the SignalBus. Appearance and language
 * changes run the other way, from PreferencesData through the dialog to the pages. A finished
 * restore makes the pages read their values again. Closing or hiding first lets the Backup page
 * commit its folder.
 */
#include "app/preferences/PreferencesDialog.h"
#include "ui_PreferencesDialog.h"

#include "app/preferences/PreferencesBackupPage.h"
#include "app/preferences/PreferencesEditorPage.h"
#include "app/preferences/PreferencesGeneralPage.h"
#include "app/preferences/PreferencesPreviewPage.h"
#include "app/preferences/PreferencesUpdatePage.h"
#include "app/preferences/PreferencesViewPage.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomListItemDelegate.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/platform/MacUtils.h"

#include <QCloseEvent>
#include <QHideEvent>

PreferencesDialog::PreferencesDialog(QtUpdater *updater, QWidget *parent)
    : CustomDialog(parent)
    , ui(new Ui::PreferencesDialog)
    , m_updater(updater)
    , m_preferences(PreferencesData::get())
{
    ui->setupUi(this);
    setWindowTitle(tr("Preferences"));

    ui->prefsListWidget->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->prefsListWidget->setCurrentRow(0);
    // An item view does not own its delegate, so the dialog is the parent that deletes it.
    ui->prefsListWidget->setItemDelegate(new CustomListItemDelegate(ui->prefsListWidget, this));

    ui->splitter->setHandleWidth(1);
    ui->splitter->setChildrenCollapsible(false);
    ui->splitter->setSizes({250, 750});

    // Each page loads itself before it connects its controls, so building
    // the dialog writes nothing back.
    auto *updatePage = new PreferencesUpdatePage(m_updater, ui->stackedWidget);
    m_backupPage = new PreferencesBackupPage(ui->stackedWidget);
    // The row number of the list is used directly as the page index, so this order must match the
    // rows of the form: row 4 is Update, row 5 is Backup.
    m_pages = {new PreferencesGeneralPage(ui->stackedWidget), new PreferencesEditorPage(ui->stackedWidget),
               new PreferencesViewPage(ui->stackedWidget),    new PreferencesPreviewPage(ui->stackedWidget),
               updatePage,                                    m_backupPage};
    for (PreferencesPage *page : m_pages)
        ui->stackedWidget->addWidget(page);
    ui->stackedWidget->setCurrentIndex(0);

    connect(ui->prefsListWidget, &QListWidget::currentRowChanged, ui->stackedWidget,
            &QStackedWidget::setCurrentIndex);
    connect(updatePage, &PreferencesUpdatePage::checkingUpdatesStarting, this, &QDialog::close);

    // The signals connected below report later changes, so the current appearance and language are
    // applied once by hand, after m_pages is filled, because both methods pass them on to the
    // pages.
    applyCurrentAppearance();
    applyCurrentLanguage();

    connect(m_preferences, &PreferencesData::currentAppearanceChanged, this,
            &PreferencesDialog::applyCurrentAppearance);
    connect(m_preferences, &PreferencesData::generalLanguageChanged, this, &PreferencesDialog::applyCurrentLanguage);
    connect(m_preferences, &PreferencesData::dirtyChanged, this, &PreferencesDialog::onDirtyChanged);
    connect(SignalBus::get(), &SignalBus::restoreBackupFinished, this, &PreferencesDialog::onRestoreBackupFinished);
}

PreferencesDialog::~PreferencesDialog()
{
    delete ui;
}

void PreferencesDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    ui->splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(appearance->separatorColor.name()));
    ui->listPanel->setBackgroundColor(appearance->leftPanelBackground);
    for (PreferencesPage *page : qAsConst(m_pages))
        page->applyCurrentAppearance();
}

void PreferencesDialog::applyCurrentLanguage()
{
    ui->retranslateUi(this);
    setWindowTitle(tr("Preferences"));
    for (PreferencesPage *page : qAsConst(m_pages))
        page->applyCurrentLanguage();
}

// The state is read from the preferences, so a change back to clean ends at the check. Saving
// comes before the request, so a backup made on it can find the new values stored.
void PreferencesDialog::onDirtyChanged()
{
    if (!m_preferences->dirty())
        return;
    m_preferences->save();
    emit SignalBus::get()->backupRequested();
}

// The folder is set before the refill because the Backup page is among the pages that read their
// values again.
void PreferencesDialog::onRestoreBackupFinished(const QString &backupDir)
{
    m_preferences->setGeneralBackupDir(backupDir, true);
    for (PreferencesPage *page : qAsConst(m_pages))
        page->fill();
}

void PreferencesDialog::closeEvent(QCloseEvent *event)
{
    m_backupPage->commitBackupDir();
    CustomDialog::closeEvent(event);
}

// A plain hide() sends no close event, so the folder is committed here too. Closing a visible
// dialog runs both handlers; the second commit finds the field equal to the stored folder.
void PreferencesDialog::hideEvent(QHideEvent *event)
{
    m_backupPage->commitBackupDir();
    CustomDialog::hideEvent(event);
}
