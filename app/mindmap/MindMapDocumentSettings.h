#pragma once

#include "core/db/FileMetadata.h"

#include <QString>
#include <functional>

class ProjectsTreeModel;

// The mind-map settings of one document (theme, layout, main topic), kept in
// the document's row of its project's database. Each call opens the project
// database anew; a missing row is made by the first write. A document outside
// every open project has no row and keeps nothing.
class MindMapDocumentSettings
{
public:
    MindMapDocumentSettings(ProjectsTreeModel *projectsTreeModel, const QString &filePath);

    // The stored row; null when there is none.
    FileMetadata::Ptr find() const;
    // Changes the row (made when missing) and stores it; false when the
    // document belongs to no open project.
    bool update(const std::function<void(FileMetadata &)> &change) const;

private:
    QString projectPath() const;

    ProjectsTreeModel *m_projectsTreeModel;
    QString m_filePath;
};
