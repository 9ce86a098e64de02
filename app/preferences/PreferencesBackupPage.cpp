/*
 * Shows the backup folder, the last backup time and the earlier snapshots, and lets the user
 * change the folder or open, restore or delete a snapshot. fill() loads the page from the
 * preferences; an edit of the folder is only a proposal until commitBackupDir() checks and stores
 * it. Backup, restore and delete are requested through SignalBus, and the finish signals for
 * backup and delete refresh the page. The history list and m_backupNames must keep the same order,
 * because the selected row is the index into the names.
 */
#include "app/preferences/PreferencesBackupPage.h"
#include "ui_PreferencesBackupPage.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/backup/BackupUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStringListModel>
#include <QUrl>

PreferencesBackupPage::PreferencesBackupPage(QWidget *parent)
    : PreferencesPage(parent)
    , ui(new Ui::PreferencesBackupPage)
    , m_preferences(PreferencesData::get())
    , m_historyModel(new QStringListModel(this))
{
    ui->setupUi(this);
    ui->lineEditBackupDirectory->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->listViewBackupHistory->setModel(m_historyModel);
    // The rows are formatted times that stand for snapshot names, so editing one would change the
    // text and not the snapshot.
    ui->listViewBackupHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (QPushButton *button : {ui->btnBrowseBackupDirectory, ui->btnOpenFolderBackup, ui->btnRestoreBackup,
                                ui->btnDeleteBackup})
        preparePushButton(button);

    fill();

    connect(ui->lineEditBackupDirectory, &QLineEdit::textChanged, this,
            &PreferencesBackupPage::onBackupDirTextChanged);
    connect(ui->btnBrowseBackupDirectory, &QPushButton::clicked, this,
            &PreferencesBackupPage::onBtnBrowseBackupDirectoryClicked);
    connect(ui->btnOpenFolderBackup, &QPushButton::clicked, this, &PreferencesBackupPage::onBtnOpenFolderBackupClicked);
    connect(ui->btnRestoreBackup, &QPushButton::clicked, this, &PreferencesBackupPage::onBtnRestoreBackupClicked);
    connect(ui->btnDeleteBackup, &QPushButton::clicked, this, &PreferencesBackupPage::onBtnDeleteBackupClicked);
    connect(SignalBus::get(), &SignalBus::backupFinished, this, &PreferencesBackupPage::onBackupFinished);
    connect(SignalBus::get(), &SignalBus::deleteBackupFinished, this, &PreferencesBackupPage::onDeleteBackupFinished);
    connect(m_preferences, &PreferencesData::generalBackupDirChanged, this,
            &PreferencesBackupPage::onGeneralBackupDirChanged);
}

PreferencesBackupPage::~PreferencesBackupPage()
{
    // The ui object is no QObject and has no parent to delete it; the widgets it points to are
    // children of the page and go with it.
    delete ui;
}

void PreferencesBackupPage::fill()
{
    // Refilling drops any folder text not yet committed, so the proposal flag goes with it.
    m_backupDirProposed = false;
    {
        // Loading the field is no proposal of a new folder.
        const QSignalBlocker blocker(ui->lineEditBackupDirectory);
        ui->lineEditBackupDirectory->setText(m_preferences->generalBackupDir());
    }

    // The folder the names were read from is remembered, so open, restore and delete build their
    // paths from it even if the preference has changed since.
    m_historyRoot = m_preferences->generalBackupDir();
    m_backupNames = BackupUtils::backupHistoryNames(m_historyRoot);
    QStringList texts;
    for (const QString &name : m_backupNames)
        texts << formatTime(BackupUtils::backupHistoryTime(name));
    m_historyModel->setStringList(texts);

    const bool hasHistory = !m_backupNames.isEmpty();
    // Replacing the string list resets the selection, so the first row is chosen again to give the
    // buttons a target.
    if (hasHistory)
        ui->listViewBackupHistory->setCurrentIndex(m_historyModel->index(0));
    ui->btnRestoreBackup->setEnabled(hasHistory);
    ui->btnDeleteBackup->setEnabled(hasHistory);

    updateLastBackupTime();
}

void PreferencesBackupPage::applyCurrentLanguage()
{
    ui->retranslateUi(this);
    // retranslateUi() puts the form's own texts back, so the time label has to be composed again
    // after it.
    updateLastBackupTime();
}

QString PreferencesBackupPage::formatTime(const QDateTime &time) const
{
    // Uses the language set in the preferences, which may differ from the system's.
    const QLocale locale(m_preferences->generalLanguage());
    return locale.toString(time, locale.dateTimeFormat(QLocale::ShortFormat));
}

void PreferencesBackupPage::updateLastBackupTime()
{
    showLastBackupTime(m_preferences->generalBackupDir());
}

void PreferencesBackupPage::showLastBackupTime(const QString &rootPath)
{
    // Read only: this run's snapshot is made by the backup itself.
    const QString snapshot = QDir(rootPath).absoluteFilePath(BackupUtils::currentBackupName());
    const QDateTime time = BackupUtils::lastBackupTime(snapshot);
    ui->labelLastBackupTime->setText(tr("Last backup time: ") + (time.isValid() ? formatTime(time) : tr("N/A")));
}

void PreferencesBackupPage::onBackupDirTextChanged(const QString &text)
{
    // The field is loaded with its signals blocked: every change seen here
    // is the user's.
    m_backupDirProposed = true;
    // This runs on each edit, so a half-typed folder is only looked at; creating and storing it
    // waits for commitBackupDir().
    if (text != m_preferences->generalBackupDir() && BackupUtils::hasBackupData(text))
        showLastBackupTime(text);
}

void PreferencesBackupPage::commitBackupDir()
{
    const QString text = ui->lineEditBackupDirectory->text();
    // A field the user left alone may be older than the preference (another
    // preferences window changed it); it must not bring the old folder back.
    if (!m_backupDirProposed)
        return;
    // An emptied or unchanged field proposes nothing new. fill() restores the stored folder and
    // clears the flag, so later changes of the preference show up again.
    if (text.isEmpty() || text == m_preferences->generalBackupDir()) {
        fill();
        return;
    }

    const QFileInfo info(text);
    // The tests run left to right, so mkpath() is reached only for a full path that is free or
    // already a folder, and it succeeds for an existing folder. "backups" fails the first test,
    // the full path of a regular file the second.
    if (info.isRelative() || (info.exists() && !info.isDir()) || !QDir().mkpath(text)) {
        QtLog::warning() << "PreferencesDialog::checkAndSaveNewBackupDir - refused backup dir: " << text;
        // Refilled before the warning, so the field already shows the stored folder while the
        // dialog is open; the message still names the refused one from the local copy.
        fill();
        ModalCallProvider::get()->warning(
            this, tr("Data backup directory"),
            tr("\"%1\" cannot be used as the data backup directory. Please choose a folder by its full path.")
                .arg(text));
        return;
    }

    // The folder is stored before the request goes out, so a handler that reads the preference
    // finds the new one. The proposal flag is still set at this point, which makes
    // onGeneralBackupDirChanged() leave the page alone; the fill() below refreshes it and clears
    // the flag.
    m_preferences->setGeneralBackupDir(text, true);
    emit SignalBus::get()->backupRequested();
    fill();
}

void PreferencesBackupPage::onBtnBrowseBackupDirectoryClicked()
{
    const QString path = ModalCallProvider::get()->getExistingDirectory(
        window(), tr("Select Data Backup Directory"), ui->lineEditBackupDirectory->text(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty path and leaves the field as it was. A chosen one passes
    // through textChanged and so counts as a proposal, like typed text.
    if (!path.isEmpty())
        ui->lineEditBackupDirectory->setText(path);
}

QString PreferencesBackupPage::currentSnapshotName() const
{
    const QModelIndex index = ui->listViewBackupHistory->currentIndex();
    // With no usable selection the name is empty, which the button handlers take as nothing to do.
    if (!index.isValid() || index.row() >= m_backupNames.size())
        return QString();
    return m_backupNames.at(index.row());
}

void PreferencesBackupPage::onBtnOpenFolderBackupClicked()
{
    const QString name = currentSnapshotName();
    if (name.isEmpty())
        return;
    const QString path = QDir(m_historyRoot).filePath(name);
    // The snapshot may have disappeared since the list was read.
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool PreferencesBackupPage::confirm(const QString &text, const QString &acceptText)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok | QMessageBox::Cancel, this);
    // Cancel is the default, so pressing Enter straight away neither restores nor deletes.
    box.setDefaultButton(QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(acceptText);
    box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
    Appearance::fixPushButtons(box.buttons());
    ModalCallProvider::get()->execMessageBox(box);
    // Only the accept button counts as consent; Escape or closing the box gives false.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

void PreferencesBackupPage::onBtnRestoreBackupClicked()
{
    // The name rather than the row is held while the question is open, so a refill of the list
    // meanwhile cannot put another entry's name in its place.
    const QString name = currentSnapshotName();
    if (name.isEmpty())
        return;
    const QString time = formatTime(BackupUtils::backupHistoryTime(name));
    if (confirm(tr("Do you want to restore from the backup \"<em>%1</em>\" now?").arg(time), tr("Restore")))
        emit SignalBus::get()->restoreBackupRequested(QDir(m_historyRoot).filePath(name));
}

void PreferencesBackupPage::onBtnDeleteBackupClicked()
{
    const QString name = currentSnapshotName();
    if (name.isEmpty())
        return;
    const QString time = formatTime(BackupUtils::backupHistoryTime(name));
    // The row stays in the list for now; onDeleteBackupFinished() reads the history again.
    if (confirm(tr("Do you want to delete the backup \"<em>%1</em>\" now?").arg(time), tr("Delete")))
        emit SignalBus::get()->deleteBackupRequested(QDir(m_historyRoot).filePath(name));
}

void PreferencesBackupPage::onGeneralBackupDirChanged()
{
    // A folder the user is still proposing must not be overwritten by a change made elsewhere.
    if (!m_backupDirProposed)
        fill();
}

void PreferencesBackupPage::onBackupFinished()
{
    // Only the label is renewed, so an uncommitted folder text survives a backup that ends
    // meanwhile.
    updateLastBackupTime();
}

void PreferencesBackupPage::onDeleteBackupFinished()
{
    // Rebuilds names and rows together, so the selected row keeps pointing at the right snapshot.
    fill();
}
