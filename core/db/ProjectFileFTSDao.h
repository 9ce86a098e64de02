#pragma once

#include "core/db/ProjectFileFTS.h"

#include <QString>

#include <memory>
#include <vector>

class DbConnection;
class QSqlQuery;
class SchemaVersionDao;

// The FTS5 table project_files_fts of the application database: document
// texts searchable by project and relative path. Its rows are derived data:
// a rebuild of the table does not keep them.
class ProjectFileFTSDao
{
public:
    static const QString SCHEMA_NAME;
    static const int SCHEMA_VERSION;
    static const QString CREATE_TABLE;

    explicit ProjectFileFTSDao(const DbConnection &connection);

    void init(const SchemaVersionDao *schemaVersionDao) const;

    // Stores the record under (projectId, relativePath): an existing row keeps
    // its creation time and gets a new last-modified time; a new row sets the
    // record's rowId.
    void addOrUpdate(ProjectFileFTS &record) const;
    std::unique_ptr<ProjectFileFTS> findBy(int projectId, const QString &relativePath) const;
    void removeBy(int projectId, const QString &relativePath) const;
    void removeBy(int projectId) const;
    void removeAll() const;
    // All rows in table order when limit <= 0, else the most recently modified.
    std::vector<std::unique_ptr<ProjectFileFTS>> loadList(int limit) const;

private:
    static std::unique_ptr<ProjectFileFTS> build(const QSqlQuery &query);

    const DbConnection &m_connection;
};
