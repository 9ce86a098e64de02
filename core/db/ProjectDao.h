#pragma once

#include "core/db/Project.h"

#include <QList>
#include <QString>

class DbConnection;
class QSqlQuery;
class SchemaVersionDao;

// The table projects of the application database: one row per known project
// folder, keyed by full_path (unique index). Every statement is prepared with
// named placeholders and logged through DatabaseSupport::debugQuery.
class ProjectDao
{
public:
    static const QString SCHEMA_NAME;
    static const int SCHEMA_VERSION;
    static const QString CREATE_TABLE;
    static const QString CREATE_INDEX;

    explicit ProjectDao(const DbConnection &connection);

    void init(const SchemaVersionDao *schemaVersionDao) const;

    // All rows in table order when limit <= 0, else the most recently modified.
    QList<Project> loadList(int limit) const;
    Project findByFullPath(const QString &fullPath) const;
    // Updates the row of the record's path (keeping its id and creation time) or inserts a new one.
    void addOrUpdate(Project &project) const;
    void update(Project &project) const;
    void insert(Project &project) const;
    void removeById(int id) const;
    void removeByFullPath(const QString &fullPath) const;
    // Every project that is not open leaves the recent list.
    void clearRecent() const;
    void removeAll() const;
    int countOpened() const;
    // Open projects, oldest modification first.
    QList<Project> loadListOfOpened(int limit) const;
    // Recent projects (open ones included), newest modification first.
    QList<Project> loadListOfRecent(int limit) const;

    static Project buildProject(const QSqlQuery &query);
    static QList<Project> buildProjectList(QSqlQuery &query);

private:
    void bindColumns(QSqlQuery &query, const Project &project) const;

    const DbConnection &m_connection;
};
