#pragma once

#include "core/db/FileMetadata.h"
#include "core/db/SqliteStatement.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DbConnection;
class DbRow;
class QSqlQuery;
class SchemaVersionDao;

// The table file_metadata of a project database. Paths are stored relative to
// the project folder ("notes/a.md" in dir_path "notes"; items directly in the
// project folder have dir_path "."), so a project keeps its settings when its
// folder moves; a path outside the project folder stays absolute. Every finder
// and remover takes absolute or stored paths alike.
//
// A single result is a shared pointer, null when there is no row; a list is a
// shared pointer to a vector. Every statement is prepared with named
// placeholders and logged through DatabaseSupport::debugQuery. Lists are read
// on the connection's SQLite handle (SqliteStatement), which gives each row
// as it comes, and through QSqlQuery where that handle cannot prepare the
// statement; both give the same records.
class FileMetadataDao
{
public:
    static const QString SCHEMA_NAME;
    static const int SCHEMA_VERSION;
    static const QString CREATE_TABLE;
    static const QString CREATE_INDEX_FULL_PATH;
    static const QString CREATE_INDEX_DIR_PATH_FILE_NAME;

    FileMetadataDao(const DbConnection &connection, const QString &projectPath);

    void init(const SchemaVersionDao *schemaVersionDao) const;

    // Null when the table does not exist; all rows in table order when
    // limit < 1, else the most recently modified ones.
    FileMetadata::ListPtr loadList(int limit) const;

    // Puts the record into stored form (in place), then updates the row of its
    // id (keeping the row's creation time) or inserts a new row. Every write
    // answers whether the database took it.
    bool addOrUpdate(FileMetadata &fileMetadata) const;
    // A record whose creation time is invalid gets the first-meeting time of
    // its item (FileMetadata::firstMeetingTime).
    bool insert(FileMetadata &fileMetadata) const;
    // Records the first meeting with each item that has no row yet, in one
    // transaction; the rows made. Nothing is written when the database
    // cannot be written (the items are then met again next time).
    FileMetadata::ListPtr meet(const QList<QFileInfo> &items) const;
    bool update(FileMetadata &fileMetadata) const;

    // An item of the project was renamed or moved within it from oldPath to
    // newPath: its row and, below a folder, every row beneath it go along
    // with all they hold (position, marks, cover, templates, creation time).
    // Rows still at newPath or beneath it belong to items gone from there and
    // are removed first, so that none of them passes to the item. One
    // transaction: false, with nothing changed, when a write fails. With no
    // row at or below oldPath there is nothing to carry and nothing changes.
    bool carryRows(const QString &oldPath, const QString &newPath) const;

    // What one reconciliation (FileRowReconciler) changes of a row: where its
    // item now is (empty: where it was) and what was seen of its file. Only
    // these columns are written, so a mark stored meanwhile stays.
    struct RowPlace
    {
        int id = -1;
        QString fullPath;
        FileIdentity identity;
    };
    // Removes the replaced rows (blank rows whose items proved to be others),
    // then stores the changed rows and the rows of newly met items (those
    // whose path has a row by now are left out), in one transaction: false,
    // with nothing changed, when a write fails.
    bool storePlaces(const QList<int> &replaced, const QList<RowPlace> &places, QList<FileMetadata> &newRows) const;

    FileMetadata::Ptr findById(int id) const;
    FileMetadata::Ptr findByFullPath(const QString &fullPath) const;
    // One statement for all paths; rows in database order, paths without a row absent.
    FileMetadata::ListPtr findByFullPaths(const QStringList &fullPaths) const;
    // The rows directly in the folder, by ascending position.
    FileMetadata::ListPtr findChildrenByDirPath(const QString &dirPath) const;
    // The rows in the folder and in every folder beneath it, by ascending
    // position. Prefixes match case-sensitively and literally ("%" and "_" are
    // plain characters); for the project folder itself every row inside the
    // project is returned.
    FileMetadata::ListPtr findDescendantsByDirPath(const QString &dirPath) const;
    FileMetadata::ListPtr findAll() const;
    FileMetadata::ListPtr findDraft() const;

    bool removeById(int id) const;
    bool removeByFullPath(const QString &fullPath) const;
    // The rows directly in the folder; neither deeper rows nor the folder's own row.
    bool removeByDirPath(const QString &dirPath) const;
    // The item's own row and every row beneath it, at any depth.
    bool removeItemAndBelow(const QString &path) const;
    void removeAll() const;

    QString projectPath() const { return m_projectPath; }

    // The stored form of a path: relative to the project folder, or the path
    // unchanged when its relative form begins with "..". The project folder is ".".
    QString ensureRelativePath(const QString &path) const;
    // Puts fullPath (re-deriving dirPath and fileName) and then dirPath into stored form.
    void ensureRelativePaths(FileMetadata &fileMetadata) const;

    static FileMetadata::Ptr buildResult(const QSqlQuery &query);
    // A column that is missing or NULL gives the record's default; a missing
    // creation or modification time gives now.
    static FileMetadata::Ptr buildResult(const DbRow &row, const QDateTime &now);
    // The records of the rows still to come of an executed query (empty when
    // it is not active) or of a prepared statement (the rows until the end or
    // until a step fails).
    static FileMetadata::ListPtr buildResultList(QSqlQuery &query);
    static FileMetadata::ListPtr buildResultList(QSqlQuery &query, const QDateTime &now);
    static FileMetadata::ListPtr buildResultList(SqliteStatement &statement, const QDateTime &now);

private:
    void bindColumns(QSqlQuery &query, const FileMetadata &fileMetadata) const;
    // Prepares the statement, binds its one value (when a placeholder is given), runs and logs it.
    bool execBound(QSqlQuery &query, const char *operation, const QString &sql, const QString &placeholder,
                   const QVariant &value) const;
    FileMetadata::Ptr findOne(const char *operation, const QString &sql, const QString &placeholder,
                              const QVariant &value) const;
    // Runs a read of many rows with its named values bound and logs it.
    FileMetadata::ListPtr findList(const char *operation, const QString &sql,
                                   const SqliteStatement::Values &values) const;
    // removeItemAndBelow inside a transaction its caller holds.
    bool removeItemAndBelowInTransaction(const QString &path) const;
    bool remove(const char *operation, const QString &sql, const QString &placeholder, const QVariant &value) const;

    const DbConnection &m_connection;
    QString m_projectPath;
};
