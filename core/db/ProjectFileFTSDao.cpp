/*
 * Stores, finds and deletes document texts in an FTS5 table, one row per project and relative
 * path. init() comes first, since it creates the table. addOrUpdate() asks findBy() whether to run
 * an UPDATE or an INSERT, and rows read back become records in build(). addOrUpdate() holds a
 * DbLock on the shared connection while findBy() takes another, so the lock has to be re-entrant
 * within a thread. A failed statement is not reported to the caller, only passed to
 * DatabaseSupport::debugQuery.
 */
#include "core/db/ProjectFileFTSDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbRow.h"
#include "core/db/SchemaRebuild.h"
#include "core/db/SchemaVersionDao.h"

#include <QSqlQuery>
#include <QVariant>

const QString ProjectFileFTSDao::SCHEMA_NAME = QStringLiteral("SCHEMA_PROJECT_FILES_FTS_VERSION");
const int ProjectFileFTSDao::SCHEMA_VERSION = 3;
// FTS5 takes no unique index or constraint, so only addOrUpdate() keeps the pair of project_id and
// relative_path unique. UNINDEXED columns are stored and can be compared, but a MATCH does not
// search them.
const QString ProjectFileFTSDao::CREATE_TABLE = QStringLiteral(
    "CREATE VIRTUAL TABLE project_files_fts USING fts5 (    project_id UNINDEXED,     relative_path,     "
    "file_content,     creation_time UNINDEXED,     last_modified UNINDEXED);");

namespace {
QString ftsContext(const char *operation)
{
    return QStringLiteral("ProjectFileFTSDao::") + QLatin1String(operation);
}
} // namespace

ProjectFileFTSDao::ProjectFileFTSDao(const DbConnection &connection)
    : m_connection(connection)
{
}

void ProjectFileFTSDao::init(const SchemaVersionDao *schemaVersionDao) const
{
    // The statements are only collected here; the connection is handed over in run(), so nothing
    // reaches the database earlier. No step saves the old rows, so after a rebuild the texts have
    // to be added again.
    SchemaRebuild rebuild(ftsContext("init"), SCHEMA_NAME, SCHEMA_VERSION);
    rebuild.drop(QStringLiteral("DROP TABLE IF EXISTS project_files_fts"))
        .createWhenMissing(QStringLiteral("project_files_fts"))
        .create(CREATE_TABLE);
    rebuild.run(m_connection, schemaVersionDao);
}

// Saving (7, "a.html") twice inserts on the first call and updates that same row on the second, so
// the pair keeps one row.
void ProjectFileFTSDao::addOrUpdate(ProjectFileFTS &record) const
{
    // Its lookup and its writes form one step for the other threads.
    const DbLock operationLock(m_connection);
    const std::unique_ptr<ProjectFileFTS> stored = findBy(record.projectId(), record.relativePath());
    const QDateTime now = QDateTime::currentDateTime();
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (stored) {
        record.setCreationTime(stored->creationTime());
        record.setLastModified(now);
        if (query.prepare(QStringLiteral(
                "UPDATE project_files_fts SET     project_id = (:project_id),     relative_path = (:relative_path),"
                "     file_content = (:file_content),     creation_time = (:creation_time),     "
                "last_modified = (:last_modified) WHERE rowid = (:rowid)"))) {
            query.bindValue(QStringLiteral(":project_id"), record.projectId());
            query.bindValue(QStringLiteral(":relative_path"), record.relativePath());
            query.bindValue(QStringLiteral(":file_content"), record.fileContent());
            query.bindValue(QStringLiteral(":creation_time"), DatabaseSupport::dateTimeValue(record.creationTime()));
            query.bindValue(QStringLiteral(":last_modified"), DatabaseSupport::dateTimeValue(record.lastModified()));
            // The id comes from the stored row, because a record built from a path alone still has
            // rowId 0.
            query.bindValue(QStringLiteral(":rowid"), stored->rowId());
            query.exec();
        }
        DatabaseSupport::debugQuery(ftsContext("addOrUpdate"), query);
        return;
    }
    record.setCreationTime(now);
    record.setLastModified(now);
    if (query.prepare(QStringLiteral(
            "INSERT INTO project_files_fts (     project_id,     relative_path,     file_content,     "
            "creation_time,     last_modified ) VALUES (     (:project_id),     (:relative_path),     "
            "(:file_content),     (:creation_time),     (:last_modified) )"))) {
        query.bindValue(QStringLiteral(":project_id"), record.projectId());
        query.bindValue(QStringLiteral(":relative_path"), record.relativePath());
        query.bindValue(QStringLiteral(":file_content"), record.fileContent());
        query.bindValue(QStringLiteral(":creation_time"), DatabaseSupport::dateTimeValue(record.creationTime()));
        query.bindValue(QStringLiteral(":last_modified"), DatabaseSupport::dateTimeValue(record.lastModified()));
        query.exec();
    }
    DatabaseSupport::debugQuery(ftsContext("addOrUpdate"), query);
    // Read while the lock is held: SQLite remembers the last inserted id per connection, and
    // another insert would replace it. After a failed insert toInt() gives 0.
    record.setRowId(query.lastInsertId().toInt());
}

// The = comparisons are ordinary ones, not full-text matches, so the path must be equal in full
// and SQLite scans the table for it. Null stands for a failed query as well as for no row.
std::unique_ptr<ProjectFileFTS> ProjectFileFTSDao::findBy(int projectId, const QString &relativePath) const
{
    // Declared before the query, so the query is destroyed first, while the lock is still held.
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    // rowid is named because * does not include it, and build() reads it.
    if (query.prepare(QStringLiteral("SELECT rowid,* FROM project_files_fts     WHERE project_id = :project_id "
                                     "        AND relative_path = :relative_path "))) {
        query.bindValue(QStringLiteral(":project_id"), projectId);
        query.bindValue(QStringLiteral(":relative_path"), relativePath);
        query.exec();
    }
    DatabaseSupport::debugQuery(ftsContext("findBy"), query);
    if (query.isActive() && query.next())
        return build(query);
    return nullptr;
}

void ProjectFileFTSDao::removeBy(int projectId, const QString &relativePath) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM project_files_fts WHERE project_id = :project_id     "
                                     "AND relative_path = :relative_path"))) {
        query.bindValue(QStringLiteral(":project_id"), projectId);
        query.bindValue(QStringLiteral(":relative_path"), relativePath);
        query.exec();
    }
    DatabaseSupport::debugQuery(ftsContext("removeBy"), query);
}

void ProjectFileFTSDao::removeBy(int projectId) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM project_files_fts WHERE project_id = :project_id"))) {
        query.bindValue(QStringLiteral(":project_id"), projectId);
        query.exec();
    }
    DatabaseSupport::debugQuery(ftsContext("removeBy"), query);
}

void ProjectFileFTSDao::removeAll() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    // Deletes the rows only; the virtual table stays and can be filled again without init().
    query.exec(QStringLiteral("DELETE FROM project_files_fts"));
    DatabaseSupport::debugQuery(ftsContext("removeAll"), query);
}

std::vector<std::unique_ptr<ProjectFileFTS>> ProjectFileFTSDao::loadList(int limit) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    // The limit can be joined into the SQL text because an int needs no quoting.
    if (limit <= 0)
        query.exec(QStringLiteral("SELECT rowid,* FROM project_files_fts"));
    else
        query.exec(QStringLiteral("SELECT rowid,* FROM project_files_fts     ORDER BY last_modified DESC     LIMIT ")
                   + QString::number(limit));
    DatabaseSupport::debugQuery(ftsContext("loadList"), query);
    std::vector<std::unique_ptr<ProjectFileFTS>> list;
    if (query.isActive()) {
        while (query.next())
            list.push_back(build(query));
    }
    return list;
}

// Reads the row the query stands on, so next() must have returned true before the call.
std::unique_ptr<ProjectFileFTS> ProjectFileFTSDao::build(const QSqlQuery &query)
{
    // One fallback for both times, so they agree when neither column gives a value.
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    auto record = std::make_unique<ProjectFileFTS>(QString());
    record->setRowId(row.toInt(QStringLiteral("rowid"), 0));
    record->setProjectId(row.toInt(QStringLiteral("project_id"), 0));
    record->setRelativePath(row.toString(QStringLiteral("relative_path"), QString()));
    record->setFileContent(row.toString(QStringLiteral("file_content"), QString()));
    record->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    record->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return record;
}
