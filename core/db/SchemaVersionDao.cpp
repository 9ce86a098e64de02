/*
 * Reads and writes one version number per name. Each statement runs under the connection's DbLock
 * and goes to debugQuery whether it succeeded or not, which lets a caller notice failures there.
 * The table has to exist before the other methods are used, so init comes first. It has no unique
 * constraint on schema_name: one row per name rests on setVersionNum looking before it writes.
 */
#include "core/db/SchemaVersionDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbField.h"

#include <QSqlQuery>

const QString SchemaVersionDao::CREATE_TABLE = QStringLiteral(
    "CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );");

namespace {
const QString SELECT_BY_NAME = QStringLiteral("SELECT * FROM schema_version WHERE schema_name = :schema_name");
}

SchemaVersionDao::SchemaVersionDao(const DbConnection &connection)
    : m_connection(connection)
{
}

void SchemaVersionDao::init() const
{
    const DbLock lock(m_connection);
    const QSqlDatabase db = lock.database();
    if (DatabaseSupport::hasTable(db, QStringLiteral("schema_version")))
        return;
    QSqlQuery query(db);
    query.exec(CREATE_TABLE);
    DatabaseSupport::debugQuery(QStringLiteral("SchemaVersionDao::init"), query);
}

int SchemaVersionDao::getVersionNum(const QString &schemaName) const
{
    const DbLock lock(m_connection);
    // Declared after the lock, so the query is destroyed before the lock is released.
    QSqlQuery query(lock.database());
    if (query.prepare(SELECT_BY_NAME)) {
        query.bindValue(QStringLiteral(":schema_name"), schemaName);
        query.exec();
    }
    DatabaseSupport::debugQuery(QStringLiteral("SchemaVersionDao::getVersionNum"), query);
    // After a failed prepare or exec the query is inactive, so next is not tried and the result is
    // 0, the same as for a name without a row.
    if (query.isActive() && query.next())
        return DbField::toInt(query, QStringLiteral("version_num"), 0);
    return 0;
}

// The caller's context goes into the log, so the lookup appears under the operation it serves.
bool SchemaVersionDao::hasRow(const QString &schemaName, const QString &context) const
{
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    if (query.prepare(SELECT_BY_NAME)) {
        query.bindValue(QStringLiteral(":schema_name"), schemaName);
        query.exec();
    }
    DatabaseSupport::debugQuery(context, query);
    return query.isActive() && query.next();
}

void SchemaVersionDao::setVersionNum(const QString &schemaName, int version) const
{
    // Its lookup and its writes form one step for the other threads.
    const DbLock operationLock(m_connection);
    const QString context = QStringLiteral("SchemaVersionDao::setVersionNum");
    const bool exists = hasRow(schemaName, context);
    const DbLock lock(m_connection);
    QSqlQuery query(lock.database());
    // Both texts use the same two placeholders, so the binding below serves either: a first
    // version 1 is inserted, a later version 2 updates that row.
    const QString sql = exists
        ? QStringLiteral("UPDATE schema_version SET version_num = :version_num WHERE schema_name = :schema_name")
        : QStringLiteral("INSERT INTO schema_version (     schema_name,     version_num ) VALUES (     "
                         ":schema_name,     :version_num )");
    if (query.prepare(sql)) {
        query.bindValue(QStringLiteral(":schema_name"), schemaName);
        query.bindValue(QStringLiteral(":version_num"), version);
        query.exec();
    }
    DatabaseSupport::debugQuery(context, query);
}
