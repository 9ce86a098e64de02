/*
 * Wraps a designer call's writes in BEGIN IMMEDIATE and COMMIT or ROLLBACK, using the growth of a
 * shared count of failed statements to decide which.
 */
#include "publisher/server/DesignerTransaction.h"

#include "core/db/DatabaseSupport.h"
#include "utils/QtLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
bool run(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    const bool ok = query.exec(statement);
    DatabaseSupport::debugQuery(QStringLiteral("DesignerTransaction"), query);
    return ok;
}
} // namespace

DesignerTransaction::DesignerTransaction(const DbConnection &connection)
    : m_lock(connection)
    , m_failuresBefore(DatabaseSupport::failedStatementCount())
{
    // IMMEDIATE takes the write lock now, so the reads that check the request
    // see the rows the writes then change.
    m_active = run(m_lock.database(), QStringLiteral("BEGIN IMMEDIATE"));
    // Taken again after BEGIN, so only later failures count: with 3 here, one failed write makes 4
    // and commit() rolls back.
    m_failuresBefore = DatabaseSupport::failedStatementCount();
}

DesignerTransaction::~DesignerTransaction()
{
    // Runs before m_lock is destroyed, so the rollback still happens under the lock.
    if (m_active)
        rollBack();
}

bool DesignerTransaction::commit()
{
    if (!m_active)
        return false;
    if (DatabaseSupport::failedStatementCount() != m_failuresBefore) {
        rollBack();
        return false;
    }
    m_active = false;
    if (run(m_lock.database(), QStringLiteral("COMMIT")))
        return true;
    // SQLite can leave the transaction open when COMMIT fails, for instance when busy, so it is
    // ended explicitly.
    m_active = true;
    rollBack();
    return false;
}

void DesignerTransaction::rollBack()
{
    m_active = false;
    run(m_lock.database(), QStringLiteral("ROLLBACK"));
    QtLog::warning() << "DesignerTransaction::rollBack - the designer's change was not stored";
}
