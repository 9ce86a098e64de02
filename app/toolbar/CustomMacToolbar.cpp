/*
 * Passes the main window's calls on to CustomMacToolbarPrivate, which builds and runs the bar. The
 * only state kept here is m_visible, which starts true and flips with each toggle. Showing or
 * hiding the bar by another way would leave that flag wrong.
 */
#include "app/toolbar/CustomMacToolbar.h"

#include "app/toolbar/CustomMacToolbarPrivate.h"

#include <QMainWindow>

CustomMacToolbar::CustomMacToolbar(ProjectsTreeModel *projectsTreeModel, QAbstractItemModel *openFilesModel,
                                   QMainWindow *mainWindow)
    : QObject(mainWindow)
    , m_private(new CustomMacToolbarPrivate(projectsTreeModel, openFilesModel, mainWindow, this))
    , m_mainWindow(mainWindow)
{
}

// Deleting the private part here removes it from this object's children, so the base class does
// not delete it again.
CustomMacToolbar::~CustomMacToolbar()
{
    delete m_private;
}

void CustomMacToolbar::setVisible(bool visible)
{
    // The private part can only toggle, so asking for the present state must do nothing.
    if (visible != m_visible)
        toggleToolbarShown();
}

void CustomMacToolbar::toggleToolbarShown()
{
    m_private->toggleToolbarShown();
    m_visible = !m_visible;
}

void CustomMacToolbar::setWindowTitle(const QString &title)
{
    m_private->setWindowTitle(title);
}

void CustomMacToolbar::changeTitleBarColor(double red, double green, double blue)
{
    m_private->changeTitleBarColor(red, green, blue);
}

bool CustomMacToolbar::isMindMapOn() const
{
    return m_private->isMindMapOn();
}

void CustomMacToolbar::setLeftColumnVisible(bool visible)
{
    m_private->setLeftColumnVisible(visible);
}

void CustomMacToolbar::setCenterColumnVisible(bool visible)
{
    m_private->setCenterColumnVisible(visible);
}

void CustomMacToolbar::setRightColumnVisible(bool visible)
{
    m_private->setRightColumnVisible(visible);
}

void CustomMacToolbar::updateRunStopButtons(bool hovered)
{
    m_private->updateRunStopButtons(hovered);
}
