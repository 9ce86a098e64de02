#pragma once

#include <QWidget>

class ProjectsTreeModel;

namespace Ui {
class CentralHelpBackground;
}

// The page the central workspace shows while no document is open: the first
// steps (new project, open a folder as a project, new document) as large text
// links with their shortcuts beside them, and a hint that documents are opened
// from the left column. It paints no background of its own.
class CentralHelpBackground : public QWidget
{
    Q_OBJECT

public:
    CentralHelpBackground(ProjectsTreeModel *projectsTreeModel, QWidget *parent = nullptr);
    ~CentralHelpBackground() override;

    // A line below the hint (empty hides it): why an open document shows this
    // page instead of an editor.
    void setNote(const QString &note);
    QString note() const;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onBtnCreateProjectClicked();
    void onBtnOpenProjectClicked();
    void onBtnNewDocumentClicked();
    void onBtnGoToFileClicked();
    void onBtnRecentFilesClicked();

private:
    void updateShortcuts();

    Ui::CentralHelpBackground *ui;
    ProjectsTreeModel *m_projectsTreeModel;
};
