#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QMouseEvent;
class SvgButton;

namespace Ui {
class LeftColumnToolbar;
}

// The small toolbar at the top of the left column: a two-state switch between
// the projects tree and the outline, the projects tree's file filter (shown in
// the projects view only), and the outline's collapse or expand request. It
// holds no pointer to the pages; they and the main window connect to its
// signals.
class LeftColumnToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit LeftColumnToolbar(QWidget *parent = nullptr);
    ~LeftColumnToolbar() override;

    void showProjectsView();
    void showOutlineView();
    bool isCurrentOutlineView() const;
    bool isCollapsed() const { return m_collapsed; }

    SvgButton *projectsViewButton() const;
    SvgButton *outlineViewButton() const;
    SvgButton *filterButton() const;
    SvgButton *collapseOrExpandButton() const;
    QMenu *filterMenu() const { return m_filterMenu; }
    QList<QAction *> filterActions() const;

signals:
    void projectsViewRequested();
    void outlineViewRequested();
    void filterAllFiles();
    void filterDocFiles();
    void filterResFiles();
    void collapseRequested();
    void expandRequested();

protected slots:
    void applyButtonStyle(SvgButton *button);
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private slots:
    void onBtnProjectsViewCheckedChanged(bool checked);
    void onBtnOutlineViewCheckedChanged(bool checked);
    void onBtnFilterClicked(QMouseEvent *event);
    void onMenuAllFilesSelected();
    void onMenuDocFilesSelected();
    void onMenuResFilesSelected();
    void onBtnCollapseOrExpandClicked();

private:
    Ui::LeftColumnToolbar *ui;
    QMenu *m_filterMenu;
    QAction *m_actionAllFiles;
    QAction *m_actionDocFiles;
    QAction *m_actionResFiles;
    bool m_collapsed = false;
};
