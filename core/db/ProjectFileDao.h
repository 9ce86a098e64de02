#pragma once

#include "core/db/ProjectFile.h"

#include <QList>
#include <QString>

class DbConnection;
class QSqlQuery;
class SchemaVersionDao;

// The table project_files of the application database: one row per document
// that has been open in a tab, keyed by full_path (unique index). Every
// statement is prepared with named placeholders and logged through
// DatabaseSupport::debugQuery.
class ProjectFileDao
{
public:
    static const QString SCHEMA_NAME;
    static const int SCHEMA_VERSION;
    static const QString CREATE_TABLE;
    static const QString CREATE_INDEX;

    explicit ProjectFileDao(const DbConnection &connection);

    void init(const SchemaVersionDao *schemaVersionDao) const;

    // All rows in table order when limit <= 0, else the most recently modified.
    QList<ProjectFile> loadList(int limit) const;
    ProjectFile findByFullPath(const QString &fullPath) const;
    // Updates the row of the record's path (keeping its id and creation time) or inserts a new one.
    void addOrUpdate(ProjectFile &file) const;
    void update(ProjectFile &file) const;
    void insert(ProjectFile &file) const;
    // When the path has a row: that row alone is opened (and recent).
    void setOnlyOneOpenedByFullPath(const QString &fullPath) const;
    // When the path has a row: that row alone is being edited (and recent, last edited now).
    void setOnlyOneEditingByFullPath(const QString &fullPath) const;
    // The documents anywhere below the folder, in table order. The folder is a
    // case-sensitive path prefix: "/p/a_b" matches neither "/p/axb/…" nor "/p/A_b/…".
    QList<ProjectFile> findByParentFolder(const QString &folderPath) const;
    // Every document that is not open leaves the recent list.
    void clearRecent() const;
    void removeByFullPath(const QString &fullPath) const;
    // The records of a document or folder moved from oldPath to newPath (and
    // of every document below a folder) follow it: a tab reopened at the next
    // start opens the file where it is now. A record the new path had already
    // gives way to the one that followed the file.
    void carryToPath(const QString &oldPath, const QString &newPath) const;
    void removeAll() const;
    // Open documents, earliest opened first.
    QList<ProjectFile> loadListOfOpened(int limit) const;
    // Recent documents that are not open, most recently edited first.
    QList<ProjectFile> loadListOfRecent(int limit) const;

    static ProjectFile buildProjectFile(const QSqlQuery &query);
    static QList<ProjectFile> buildProjectFileList(QSqlQuery &query);

private:
    void bindColumns(QSqlQuery &query, const ProjectFile &file) const;

    const DbConnection &m_connection;
};
