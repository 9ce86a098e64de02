/*
 * Finds the project that holds the document, opens that project's database and reads or rewrites
 * the document's row there. Reading and writing both look the project up again, so nothing from
 * the database is held between calls.
 */
#include "app/mindmap/MindMapDocumentSettings.h"

#include "app/projects/ProjectsTreeModel.h"
#include "core/db/ProjectConfigDatabase.h"
#include "utils/QtLog.h"

MindMapDocumentSettings::MindMapDocumentSettings(ProjectsTreeModel *projectsTreeModel, const QString &filePath)
    : m_projectsTreeModel(projectsTreeModel)
    , m_filePath(filePath)
{
}

QString MindMapDocumentSettings::projectPath() const
{
    if (!m_projectsTreeModel || m_filePath.isEmpty())
        return QString();
    return m_projectsTreeModel->getProjectPathOfFile(m_filePath);
}

FileMetadata::Ptr MindMapDocumentSettings::find() const
{
    const QString project = projectPath();
    if (project.isEmpty())
        return nullptr;
    const auto database = ProjectConfigDatabase::create(project);
    return database ? database->fileMetadataDao.findByFullPath(m_filePath) : nullptr;
}

bool MindMapDocumentSettings::update(const std::function<void(FileMetadata &)> &change) const
{
    const QString project = projectPath();
    if (project.isEmpty()) {
        QtLog::warning() << "MindMapDocumentSettings::update - no project holds file=" << m_filePath;
        return false;
    }
    const auto database = ProjectConfigDatabase::create(project);
    if (!database)
        return false;
    const FileMetadata::Ptr stored = database->fileMetadataDao.findByFullPath(m_filePath);
    FileMetadata row = stored ? *stored : FileMetadata(QString());
    // The row is looked up by full path, so a new one needs it before it is stored.
    if (!stored)
        row.setFullPath(m_filePath);
    // The callback works on a copy of the stored row: fields it leaves alone keep their stored
    // values, and the row behind the shared pointer stays unchanged.
    change(row);
    database->fileMetadataDao.addOrUpdate(row);
    return true;
}
