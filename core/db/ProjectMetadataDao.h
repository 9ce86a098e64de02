#pragma once

#include "core/db/ProjectMetadata.h"

#include <QString>
#include <QStringList>

class DbConnection;
class QSqlQuery;
class SchemaVersionDao;

// The table project_metadata of a project database: texts under unique names,
// with typed access to the three reserved ones. A single result is a shared
// pointer, null when there is no row; a list is a shared pointer to a vector.
// Every statement is prepared with named placeholders and logged through
// DatabaseSupport::debugQuery.
class ProjectMetadataDao
{
public:
    static const QString SCHEMA_NAME;
    static const int SCHEMA_VERSION;
    static const QString CREATE_TABLE;
    static const QString CREATE_INDEX;

    explicit ProjectMetadataDao(const DbConnection &connection);

    void init(const SchemaVersionDao *schemaVersionDao) const;

    // Null when the table does not exist; all rows in table order when
    // limit < 1, else the most recently modified ones.
    ProjectMetadata::ListPtr loadList(int limit) const;

    // Keyed by the name, whatever id the record carries: updates the row of
    // that name (keeping its id and creation time) or inserts a new one.
    void addOrUpdate(ProjectMetadata &projectMetadata) const;
    void insert(ProjectMetadata &projectMetadata) const;
    void update(ProjectMetadata &projectMetadata) const;

    ProjectMetadata::Ptr findByDataName(const QString &dataName) const;
    // One statement for all names; rows in database order, names without a row absent.
    ProjectMetadata::ListPtr findByDataNames(const QStringList &dataNames) const;

    // The stored text, or a null QString when there is no row.
    QString getProjectDisplayName() const;
    QString getGlobalContentTemplate() const;
    QString getGlobalDirectoryTemplate() const;
    void setProjectDisplayName(const QString &value) const;
    void setGlobalContentTemplate(const QString &value) const;
    void setGlobalDirectoryTemplate(const QString &value) const;

    void removeById(int id) const;
    void removeByDataName(const QString &dataName) const;
    void removeAll() const;

    static ProjectMetadata::Ptr buildResult(const QSqlQuery &query);
    static ProjectMetadata::ListPtr buildResultList(QSqlQuery &query);

private:
    QString getValue(const QString &dataName) const;
    void setValue(const QString &dataName, const QString &value) const;
    void bindColumns(QSqlQuery &query, const ProjectMetadata &projectMetadata) const;

    const DbConnection &m_connection;
};
