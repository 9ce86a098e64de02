#pragma once

#include <QWidget>

class ProjectsTreeModel;
class QLabel;
class QtUpdater;

// The welcome tab's page until the full welcome page takes its place: the
// application's name and a line on how to begin.
class WelcomePlaceholder : public QWidget
{
    Q_OBJECT

public:
    WelcomePlaceholder(QtUpdater *updater, ProjectsTreeModel *projectsTreeModel, QWidget *parent = nullptr);

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    QLabel *m_labelTitle;
    QLabel *m_labelHint;
};
