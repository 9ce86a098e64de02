#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class TopRightToolbar;
}

class AccountInfo;
class AppConfigDatabase;
class Project;
class ProjectsTreeModel;
class QAbstractItemModel;
class QAction;
class QMenu;
class QMouseEvent;
class SvgButton;
class ToolbarDialogs;

// The right half of the window top bar: run, stop, publish, export and
// account buttons acting on the current project, the project of the document
// shown (or the only open project when no document is open). It talks to the
// rest of the application only through SignalBus, the preferences, the
// account, the process scheduler and the two shared models.
//
// The open-files model is taken as the list model of the open documents: its
// row count is the number of open documents, and every insertion, removal or
// reset counts as a change of that number.
class TopRightToolbar : public QWidget
{
    Q_OBJECT

public:
    TopRightToolbar(ProjectsTreeModel *projectsTreeModel, QAbstractItemModel *openFilesModel, QWidget *parent = nullptr);
    ~TopRightToolbar() override;

    void initExportContextMenu();
    void updateStatusOfButtons(bool runButtonHovered);
    bool isProjectRunning() const;
    void showAccountDialog();
    void showLoginPromptDialog();

    QString currentProjectPath() const { return m_currentProjectPath; }
    SvgButton *runBtn() const;
    SvgButton *stopBtn() const;
    SvgButton *publishBtn() const;
    SvgButton *exportBtn() const;
    SvgButton *accountBtn() const;
    QMenu *exportMenu() const { return m_exportMenu; }

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void applyButtonStyle(SvgButton *button);
    void applyCurrentAccountInfo();
    void onLoggedIn();
    void onLoggedOut();
    void onCurrentTabChanged(const QString &currentFilePath);
    void onProjectCountChanged();
    void onOpenFilesCountChanged();
    void onBtnRunClicked();
    void onBtnStopClicked();
    void onBtnExportClicked(QMouseEvent *event);
    void onBtnPublishClicked();
    void onBtnAccountClicked();
    void onRunStarted(const QString &projectPath);
    void onRunFinished(const QString &projectPath, bool normalExit, int exitCode);
    void onExportAsWebsite();
    void onExportAsPdfFiles();

private:
    // Entries whose target is not built yet stay disabled.
    void disablePendingButtons();
    friend class CustomMacToolbarPrivate;

    using ProjectDialog = int (ToolbarDialogs::*)(const Project &, QWidget *);

    void setRunIcon(const QString &svgFilename, const QColor &color);
    // Runs the dialog for the current project when its record exists, and
    // announces the work it started when the user accepted.
    void runProjectDialog(ProjectDialog dialog, const QString &progressMessage);
    void setCurrentProjectPath(const QString &path);

    Ui::TopRightToolbar *ui;
    AppConfigDatabase *m_appConfigDb;
    ProjectsTreeModel *m_projectsTreeModel;
    QAbstractItemModel *m_openFilesModel;
    QString m_currentProjectPath;
    QMenu *m_exportMenu;
    QAction *m_exportAsWebsiteAction;
    QAction *m_exportAsPdfFilesAction;
    AccountInfo *m_accountInfo;
    bool m_accountDialogShown = false;
    bool m_loginPromptShown = false;
};
