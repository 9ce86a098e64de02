#pragma once

#include "core/db/Project.h"

#include <QList>
#include <QString>

class CustomListModel;

// The rows of the lists of known projects (the project list dialog and the
// welcome page's recent projects): item text the project's name, item value
// its folder shown with the home folder as "~".
class ProjectListEntries
{
public:
    // The path with a leading home folder written as "~"; any other path,
    // one that merely contains the home folder's text included, unchanged.
    static QString displayPath(const QString &fullPath);
    // The reverse of displayPath(): only a leading "~" stands for the home
    // folder, so a path that holds "~" elsewhere is taken as it is.
    static QString fullPath(const QString &displayPath);

    // Replaces the model's items by the projects, in their order. A project
    // whose folder is not there (deleted, or on a disk that is not mounted)
    // is left out of the list but keeps its stored row, so that it comes back
    // with its settings once the folder is there again. Returns the number
    // of projects left out.
    static int fill(CustomListModel *model, const QList<Project> &projects, const char *caller);

    ProjectListEntries() = delete;
};
