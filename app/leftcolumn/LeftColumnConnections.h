#pragma once

class LeftColumnToolbar;
class ProjectsPage;

// Wires the left column's toolbar to the projects page: the file filters to
// its filter slots, and collapse and expand to its tree while the projects
// view is shown.
void connectLeftColumnToProjectsPage(LeftColumnToolbar *toolbar, ProjectsPage *projectsPage);
