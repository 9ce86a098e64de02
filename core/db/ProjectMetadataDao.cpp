/*
 * Keeps the named text values of one project, one row per data_name. Access by a single name goes
 * through findByDataName(): getValue() returns the text it finds, and addOrUpdate(), which
 * setValue() uses, picks update() or insert() from its result. init() must run before the writes,
 * and it carries existing rows over a rebuild with loadList() and addOrUpdate(). addOrUpdate()
 * holds a DbLock while the methods it calls take their own, so the lock must be re-entrant within
 * a thread.
 */
#include "core/db/ProjectMetadataDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbRow.h"
#include "core/db/SchemaRebuild.h"
#include "core/db/SchemaVersionDao.h"

#include <QSqlQuery>
#include <QVariant>

const QString ProjectMetadataDao::SCHEMA_NAME = QStringLiteral("SCHEMA_PROJECT_METADATA_VERSION");
const int ProjectMetadataDao::SCHEMA_VERSION = 1;
const QString ProjectMetadataDao::CREATE_TABLE = QStringLiteral(
    "CREATE TABLE project_metadata (    id INTEGER PRIMARY KEY AUTOINCREMENT,     data_name TEXT not null,     "
    "data_json TEXT not null,     creation_time DATETIME not null,     last_modified DATETIME not null);");
// Backs up the lookup in addOrUpdate(): SQLite refuses a direct insert() of a name that is already
// stored.
const QString ProjectMetadataDao::CREATE_INDEX = QStringLiteral(
    "CREATE UNIQUE INDEX IF NOT EXISTS unique_key_project_metadata__data_name     ON project_metadata(data_name)");

namespace {
const QString PROJECT_METADATA_TABLE = QStringLiteral("project_metadata");

QString projectMetadataContext(const char *operation)
{
    return QStringLiteral("ProjectMetadataDao::") + QLatin1String(operation);
}
} // namespace

// The connection is kept by reference, so it must outlive this object.
ProjectMetadataDao::ProjectMetadataDao(const DbConnection &connection)
    : m_connection(connection)
{
}

void ProjectMetadataDao::init(const SchemaVersionDao *schemaVersionDao) const
{
    // Filled before the drops and read after the new table and index exist. Both lambdas capture
    // it by reference, so it has to live until run() returns.
    ProjectMetadata::ListPtr kept;
    SchemaRebuild rebuild(projectMetadataContext("init"), SCHEMA_NAME, SCHEMA_VERSION);
    rebuild.keepRows([&] { kept = loadList(0); })
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_project_metadata__data_name"))
        .drop(QStringLiteral("DROP TABLE IF EXISTS project_metadata"))
        .createWhenMissing(PROJECT_METADATA_TABLE)
        .create(CREATE_TABLE)
        .createIndex(QStringLiteral("Creating index 'unique_key_project_metadata__data_name' index..."),
                     CREATE_INDEX)
        .restoreRows([&] {
            // loadList() gives null when there was no table, so nothing is restored.
            if (!kept)
                return;
            for (const ProjectMetadata::Ptr &row : *kept) {
                // An older table may hold NULL texts; the new one does not take them.
                row->setDataName(DatabaseSupport::notNullText(row->dataName()));
                row->setDataJson(DatabaseSupport::notNullText(row->dataJson()));
                // Kept rows that share a name collapse into one and the last one read wins: "a"
                // with 1 and then "a" with 2 leaves "a" with 2, without breaking the unique index.
                addOrUpdate(*row);
            }
        });
    rebuild.run(m_connection, schemaVersionDao);
}

ProjectMetadata::ListPtr ProjectMetadataDao::loadList(int limit) const
{
    const DbLock lock(m_connection);
    const QSqlDatabase db = lock.database();
    // Null means a missing table, while an empty table or a failed query gives an empty list.
    // init() meets this case on a new database, where the SELECT would fail.
    if (!DatabaseSupport::hasTable(db, PROJECT_METADATA_TABLE))
        return nullptr;
    QSqlQuery query(db);
    if (limit < 1)
        query.exec(QStringLiteral("SELECT * FROM project_metadata"));
    else
        query.exec(QStringLiteral("SELECT * FROM project_metadata     ORDER BY last_modified DESC     LIMIT ")
                   + QString::number(limit));
    DatabaseSupport::debugQuery(projectMetadataContext("loadList"), query);
    return buildResultList(query);
}

void ProjectMetadataDao::addOrUpdate(ProjectMetadata &projectMetadata) const
{
    // Its lookup and its write form one step for the other threads.
    const DbLock operationLock(m_connection);
    const ProjectMetadata::Ptr stored = findByDataName(projectMetadata.dataName());
    if (stored) {
        // update() finds its row by id, and the caller's record may still hold -1.
        projectMetadata.setId(stored->id());
        projectMetadata.setCreationTime(stored->creationTime());
        projectMetadata.setLastModified(QDateTime::currentDateTime());
        update(projectMetadata);
    } else {
        insert(projectMetadata);
    }
}

// Shared by update() and insert(), so the SQL of both must use these four placeholder names. A
// null QString is bound as SQL NULL, which the not null columns refuse; an empty one is accepted.
void ProjectMetadataDao::bindColumns(QSqlQuery &query, const ProjectMetadata &m) const
{
    query.bindValue(QStringLiteral(":data_name"), m.dataName());
    query.bindValue(QStringLiteral(":data_json"), m.dataJson());
    query.bindValue(QStringLiteral(":creation_time"), DatabaseSupport::dateTimeValue(m.creationTime()));
    query.bindValue(QStringLiteral(":last_modified"), DatabaseSupport::dateTimeValue(m.lastModified()));
}

// Matches on the id alone, so the name can change too; an id without a row changes nothing and is
// no error.
void ProjectMetadataDao::update(ProjectMetadata &projectMetadata) const
{
    projectMetadata.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("UPDATE project_metadata SET     data_name = :data_name,     "
                                     "data_json = :data_json,     creation_time = :creation_time,     "
                                     "last_modified = :last_modified WHERE id = (:id)"))) {
        bindColumns(query, projectMetadata);
        query.bindValue(QStringLiteral(":id"), projectMetadata.id());
        query.exec();
    }
    DatabaseSupport::debugQuery(projectMetadataContext("update"), query);
}

void ProjectMetadataDao::insert(ProjectMetadata &projectMetadata) const
{
    // Both times are replaced, whatever the record held.
    const QDateTime now = QDateTime::currentDateTime();
    projectMetadata.setCreationTime(now);
    projectMetadata.setLastModified(now);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("INSERT INTO project_metadata (     data_name,     data_json,     "
                                     "creation_time,     last_modified ) VALUES (     :data_name,     "
                                     ":data_json,     :creation_time,     :last_modified )"))) {
        bindColumns(query, projectMetadata);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectMetadataContext("insert"), query);
    // The lock must still be held, because the last inserted id belongs to the connection. A
    // failed insert leaves the id at 0, which AUTOINCREMENT does not give out.
    projectMetadata.setId(query.lastInsertId().toInt());
}

ProjectMetadata::Ptr ProjectMetadataDao::findByDataName(const QString &dataName) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("SELECT * FROM project_metadata WHERE data_name = :data_name "))) {
        query.bindValue(QStringLiteral(":data_name"), dataName);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectMetadataContext("findByDataName"), query);
    // The unique index allows one match at most, so a single next() is enough. A failed query also
    // ends in null.
    if (query.isActive() && query.next())
        return buildResult(query);
    return nullptr;
}

// The result does not follow the order of the names and has no entry for a name without a row, so
// callers should match on dataName(). A name given twice still yields its row once.
ProjectMetadata::ListPtr ProjectMetadataDao::findByDataNames(const QStringList &dataNames) const
{
    // Without names the statement would end after WHERE and fail to parse.
    if (dataNames.isEmpty())
        return std::make_shared<ProjectMetadata::List>();
    QStringList conditions;
    // Two names give "data_name = :data_name_0 OR data_name = :data_name_1". The binding loop
    // below must number them the same way.
    for (int i = 0; i < dataNames.size(); ++i)
        conditions << QStringLiteral(" data_name = :data_name_%1").arg(i);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("SELECT * FROM project_metadata WHERE ")
                      + conditions.join(QStringLiteral(" OR ")))) {
        for (int i = 0; i < dataNames.size(); ++i)
            query.bindValue(QStringLiteral(":data_name_%1").arg(i), dataNames.at(i));
        query.exec();
    }
    DatabaseSupport::debugQuery(projectMetadataContext("findByDataNames"), query);
    return buildResultList(query);
}

// A name without a row gives a null QString, for which isEmpty() is true as well.
QString ProjectMetadataDao::getValue(const QString &dataName) const
{
    const ProjectMetadata::Ptr found = findByDataName(dataName);
    return found ? found->dataJson() : QString();
}

// A fresh record is enough, since addOrUpdate() takes over the id and creation time of a stored
// row. An empty value is stored like any other; removing the row takes removeByDataName().
void ProjectMetadataDao::setValue(const QString &dataName, const QString &value) const
{
    ProjectMetadata metadata;
    metadata.setDataName(dataName);
    metadata.setDataJson(value);
    addOrUpdate(metadata);
}

QString ProjectMetadataDao::getProjectDisplayName() const
{
    return getValue(ProjectMetadata::PROJECT_DISPLAY_NAME);
}

QString ProjectMetadataDao::getGlobalContentTemplate() const
{
    return getValue(ProjectMetadata::GLOBAL_CONTENT_TEMPLATE);
}

QString ProjectMetadataDao::getGlobalDirectoryTemplate() const
{
    return getValue(ProjectMetadata::GLOBAL_DIRECTORY_TEMPLATE);
}

void ProjectMetadataDao::setProjectDisplayName(const QString &value) const
{
    setValue(ProjectMetadata::PROJECT_DISPLAY_NAME, value);
}

void ProjectMetadataDao::setGlobalContentTemplate(const QString &value) const
{
    setValue(ProjectMetadata::GLOBAL_CONTENT_TEMPLATE, value);
}

void ProjectMetadataDao::setGlobalDirectoryTemplate(const QString &value) const
{
    setValue(ProjectMetadata::GLOBAL_DIRECTORY_TEMPLATE, value);
}

void ProjectMetadataDao::removeById(int id) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM project_metadata WHERE id = :id "))) {
        query.bindValue(QStringLiteral(":id"), id);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectMetadataContext("removeById"), query);
}

void ProjectMetadataDao::removeByDataName(const QString &dataName) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(QStringLiteral("DELETE FROM project_metadata WHERE data_name = :data_name "))) {
        query.bindValue(QStringLiteral(":data_name"), dataName);
        query.exec();
    }
    DatabaseSupport::debugQuery(projectMetadataContext("removeByDataName"), query);
}

void ProjectMetadataDao::removeAll() const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    // The id counter stays, so with AUTOINCREMENT later rows do not reuse the deleted ids.
    query.exec(QStringLiteral("DELETE FROM project_metadata"));
    DatabaseSupport::debugQuery(projectMetadataContext("removeAll"), query);
}

// The query must already stand on a row, as after a successful next().
ProjectMetadata::Ptr ProjectMetadataDao::buildResult(const QSqlQuery &query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    auto m = std::make_shared<ProjectMetadata>();
    m->setId(row.toInt(QStringLiteral("id"), 0));
    m->setDataName(row.toString(QStringLiteral("data_name"), QString()));
    m->setDataJson(row.toString(QStringLiteral("data_json"), QString()));
    m->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    m->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return m;
}

// Reads from the query's position to its end, so it expects a query just executed. It does not
// return null, which leaves null in loadList() to mean a missing table.
ProjectMetadata::ListPtr ProjectMetadataDao::buildResultList(QSqlQuery &query)
{
    auto list = std::make_shared<ProjectMetadata::List>();
    if (!query.isActive())
        return list;
    while (query.next())
        list->push_back(buildResult(query));
    return list;
}
