/*
 * Connects signals of the toolbar to slots of the projects page, so that neither class has to know
 * the other.
 */
#include "app/leftcolumn/LeftColumnConnections.h"

#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/projects/ProjectsPage.h"

// Call it once per pair: a second call would connect everything again and run the slots twice. Qt
// drops the connections when either object is destroyed.
void connectLeftColumnToProjectsPage(LeftColumnToolbar *toolbar, ProjectsPage *projectsPage)
{
    QObject::connect(toolbar, &LeftColumnToolbar::filterAllFiles, projectsPage, &ProjectsPage::onFilterAllFiles);
    QObject::connect(toolbar, &LeftColumnToolbar::filterDocFiles, projectsPage, &ProjectsPage::onFilterDocFiles);
    QObject::connect(toolbar, &LeftColumnToolbar::filterResFiles, projectsPage, &ProjectsPage::onFilterResFiles);
    // The page acts on collapse and expand only while it is shown.
    QObject::connect(toolbar, &LeftColumnToolbar::collapseRequested, projectsPage, &ProjectsPage::onCollapseRequested);
    QObject::connect(toolbar, &LeftColumnToolbar::expandRequested, projectsPage, &ProjectsPage::onExpandRequested);
}
