#pragma once

#include <QObject>
#include <QString>

class CustomMacToolbarPrivate;
class ProjectsTreeModel;
class QAbstractItemModel;
class QMainWindow;

// The main window's top bar: application logo, mind-map switcher, column
// layout switcher, window title, run and stop buttons of the current
// project's local website, publish, export and account buttons. This is what
// the main window creates and calls; the bar itself is built and run by the
// private part, in the window's top tool-bar area.
//
// The open-files model is the list model of the open documents (one row per
// document).
class CustomMacToolbar : public QObject
{
public:
    CustomMacToolbar(ProjectsTreeModel *projectsTreeModel, QAbstractItemModel *openFilesModel,
                     QMainWindow *mainWindow);
    ~CustomMacToolbar() override;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    void toggleToolbarShown();
    void setWindowTitle(const QString &title);
    // Red, green and blue from 0 to 1. The desktop draws the window frame
    // here, so this changes nothing.
    void changeTitleBarColor(double red, double green, double blue);
    bool isMindMapOn() const;
    void setLeftColumnVisible(bool visible);
    void setCenterColumnVisible(bool visible);
    void setRightColumnVisible(bool visible);
    void updateRunStopButtons(bool hovered);

    CustomMacToolbarPrivate *d() const { return m_private; }

private:
    CustomMacToolbarPrivate *m_private;
    QMainWindow *m_mainWindow;
    bool m_visible = true;
};
