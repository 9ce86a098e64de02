#pragma once

#include "app/preferences/PreferencesPage.h"

#include <QDateTime>
#include <QStringList>

class PreferencesData;
class QStringListModel;

namespace Ui {
class PreferencesBackupPage;
}

// The Backup page: the backup folder, when this run last wrote its backup,
// and the snapshots of earlier runs, which the user can open, restore or
// delete. The page does no file work itself: it asks through the signal hub
// and refills itself when the answer comes back.
//
// A folder typed or chosen in the field is only a proposal until the dialog
// is hidden or closed (commitBackupDir()); until then nothing is created,
// pruned or stored there.
class PreferencesBackupPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit PreferencesBackupPage(QWidget *parent = nullptr);
    ~PreferencesBackupPage() override;

    void fill() override;
    void applyCurrentLanguage() override;

    // Stores the folder of the field as the backup folder when it differs
    // from the stored one, which saves the preferences and asks for backups
    // into it. A path that cannot be a folder is refused with a message and
    // the field shows the stored folder again.
    void commitBackupDir();

    // The snapshot folder names behind the history list, newest first.
    QStringList backupNames() const { return m_backupNames; }

private slots:
    void onBackupDirTextChanged(const QString &text);
    void onBtnBrowseBackupDirectoryClicked();
    void onBtnOpenFolderBackupClicked();
    void onBtnRestoreBackupClicked();
    void onBtnDeleteBackupClicked();
    void onGeneralBackupDirChanged();
    void onBackupFinished();
    void onDeleteBackupFinished();

private:
    void updateLastBackupTime();
    void showLastBackupTime(const QString &rootPath);
    QString formatTime(const QDateTime &time) const;
    // The snapshot path of the history row that is current; empty when none.
    QString currentSnapshotName() const;
    bool confirm(const QString &text, const QString &acceptText);

    Ui::PreferencesBackupPage *ui;
    PreferencesData *m_preferences;
    QStringList m_backupNames;
    QStringListModel *m_historyModel;
    // The folder the history list was read from.
    QString m_historyRoot;
    // Whether the field holds the user's proposal rather than the folder it
    // was loaded with.
    bool m_backupDirProposed = false;
};
