/*
 * The setters only store statements and callbacks, and nothing touches the database until run.
 * Drops, creates and indexes are executed in the order they were added. Run tests the version
 * twice, once before the transaction as a cheap exit and once inside it. Failures in the loops and
 * callbacks are not returned but noticed by comparing DatabaseSupport's failure counter after each
 * step, so every statement a callback runs has to reach debugQuery.
 */
#include "core/db/SchemaRebuild.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/SchemaVersionDao.h"
#include "utils/QtLog.h"

#include <QSqlDatabase>
#include <QSqlQuery>

SchemaRebuild::SchemaRebuild(const QString &context, const QString &schemaName, int currentVersion)
    : m_context(context)
    , m_schemaName(schemaName)
    , m_currentVersion(currentVersion)
{
}

// The callback also runs for a database without a stored version, whose table may not exist yet;
// it must then avoid a failing statement, or run rolls back.
SchemaRebuild &SchemaRebuild::keepRows(std::function<void()> read)
{
    m_keepRows = std::move(read);
    return *this;
}

SchemaRebuild &SchemaRebuild::drop(const QString &statement)
{
    m_drops << statement;
    return *this;
}

SchemaRebuild &SchemaRebuild::createWhenMissing(const QString &table)
{
    m_table = table;
    return *this;
}

SchemaRebuild &SchemaRebuild::create(const QString &statement)
{
    m_creates << statement;
    return *this;
}

SchemaRebuild &SchemaRebuild::createIndex(const QString &announcement, const QString &statement)
{
    m_indexes << Index{announcement, statement};
    return *this;
}

SchemaRebuild &SchemaRebuild::restoreRows(std::function<void()> write)
{
    m_restoreRows = std::move(write);
    return *this;
}

bool SchemaRebuild::exec(const QSqlDatabase &db, const QString &statement) const
{
    QSqlQuery query(db);
    const bool ok = query.exec(statement);
    DatabaseSupport::debugQuery(m_context, query);
    return ok;
}

bool SchemaRebuild::rollBack(const QSqlDatabase &db, int storedVersion, const char *step) const
{
    exec(db, QStringLiteral("ROLLBACK"));
    QtLog::critical() << m_context << " - schema rebuild rolled back, schemaName=" << m_schemaName
                      << ", storedVersion=" << storedVersion << ", currentVersion=" << m_currentVersion
                      << ", failedStep=" << step;
    return false;
}

// The versions object must not be null and has to work on the same connection, or its version
// write would fall outside this transaction. Its methods take the DbLock again while it is held
// here, so the lock has to be re-entrant.
bool SchemaRebuild::run(const DbConnection &connection, const SchemaVersionDao *versions) const
{
    const DbLock lock(connection);
    const QSqlDatabase db = lock.database();
    int stored = versions->getVersionNum(m_schemaName);
    if (stored >= m_currentVersion && DatabaseSupport::hasTable(db, m_table))
        return true;

    // Counted from here, so that failures logged earlier do not undo this rebuild.
    const quint64 failuresBefore = DatabaseSupport::failedStatementCount();
    const auto failed = [failuresBefore]() { return DatabaseSupport::failedStatementCount() != failuresBefore; };

    // IMMEDIATE takes the write lock now (waiting through the busy timeout), so
    // another connection can neither interleave nor deadlock with the rebuild.
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"))) {
        QtLog::critical() << m_context << " - schema rebuild not started, schemaName=" << m_schemaName;
        return false;
    }
    // Another connection may have rebuilt the group while this one waited.
    stored = versions->getVersionNum(m_schemaName);
    const bool behind = stored < m_currentVersion;
    // A failed version read gives 0, which looks like an outdated group; without this check the
    // drops would follow.
    if (failed())
        return rollBack(db, stored, "readVersion");

    // With stored 1 and current 2 the rows are read, the drops run and the rows are written back;
    // with stored 2 and the table missing, only the creates run.
    if (behind) {
        if (m_keepRows)
            m_keepRows();
        if (failed())
            return rollBack(db, stored, "keepRows");
        for (const QString &statement : m_drops)
            exec(db, statement);
        if (failed())
            return rollBack(db, stored, "drop");
    }

    if (!DatabaseSupport::hasTable(db, m_table)) {
        for (const QString &statement : m_creates)
            exec(db, statement);
        for (const Index &index : m_indexes) {
            QtLog::debug() << index.announcement;
            exec(db, index.statement);
        }
        if (failed())
            return rollBack(db, stored, "create");
        versions->setVersionNum(m_schemaName, m_currentVersion);
        if (failed())
            return rollBack(db, stored, "setVersion");
    }

    if (behind && m_restoreRows) {
        m_restoreRows();
        if (failed())
            return rollBack(db, stored, "restoreRows");
    }

    // A failed COMMIT can leave the transaction open, for instance when the database is busy, so
    // it is rolled back as well.
    if (!exec(db, QStringLiteral("COMMIT")))
        return rollBack(db, stored, "commit");
    return true;
}
