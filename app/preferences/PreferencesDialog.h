#pragma once

#include "app/widgets/CustomDialog.h"

#include <QList>

class PreferencesBackupPage;
class PreferencesData;
class PreferencesPage;
class QtUpdater;

namespace Ui {
class PreferencesDialog;
}

// The preferences window: a list of pages on the left, the chosen page on
// the right. Every control writes its preference at once; the dialog saves
// the preferences as soon as they are dirty and asks for a backup, so there
// is no OK, Cancel or Apply, and closing keeps every change.
//
// The main window keeps one modeless instance; the welcome page runs a new
// one modally each time.
class PreferencesDialog : public CustomDialog
{
    Q_OBJECT

public:
    // updater: the application's updater, or null when updates are off; not owned.
    explicit PreferencesDialog(QtUpdater *updater, QWidget *parent = nullptr);
    ~PreferencesDialog() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onDirtyChanged();
    void onRestoreBackupFinished(const QString &backupDir);

private:
    Ui::PreferencesDialog *ui;
    QtUpdater *m_updater;
    PreferencesData *m_preferences;
    // In list order: General, Editor, View, Preview, Update, Backup.
    QList<PreferencesPage *> m_pages;
    PreferencesBackupPage *m_backupPage = nullptr;
};
