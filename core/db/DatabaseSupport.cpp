/*
 * Reports executed statements to the log, counts the failed ones, and prepares values and path
 * bounds for queries. The two report methods each decide failure in their own way and then share
 * one function for counting and logging.
 */
#include "core/db/DatabaseSupport.h"

#include "core/db/SqliteStatement.h"

#include "utils/QtLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
// Kept per thread, so that a count compared before and after a step is not disturbed by failures
// elsewhere. It is never reset; only differences mean something.
thread_local quint64 t_failedStatements = 0;

void reportStatement(const QString &context, bool failed, const QString &error, const QString &sql)
{
    if (failed) {
        ++t_failedStatements;
        QtLog::critical() << context << " - Query error: " << error << ", SQL: " << sql;
        return;
    }
    QtLog::debug() << "Query OK: " << sql;
}
} // namespace

void DatabaseSupport::debugQuery(const QString &context, const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    // Qt refuses a statement on a closed connection without setting an error;
    // right after its execution a statement that succeeded is always active.
    const bool failed = error.type() != QSqlError::NoError || !query.isActive();
    const QString text = error.type() != QSqlError::NoError
        ? error.text()
        : QStringLiteral("statement not executed, connection not open");
    reportStatement(context, failed, text, query.lastQuery());
}

void DatabaseSupport::debugStatement(const QString &context, const SqliteStatement &statement)
{
    reportStatement(context, statement.failed(), statement.lastError(), statement.lastQuery());
}

quint64 DatabaseSupport::failedStatementCount()
{
    return t_failedStatements;
}

QVariant DatabaseSupport::dateTimeValue(const QDateTime &value)
{
    if (!value.isValid())
        return QVariant(QVariant::DateTime);
    return QVariant(value);
}

QString DatabaseSupport::notNullText(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

bool DatabaseSupport::hasTable(const QSqlDatabase &db, const QString &table)
{
    return db.tables(QSql::Tables).contains(table, Qt::CaseSensitive);
}

DatabaseSupport::PathRange DatabaseSupport::descendantsRange(const QString &folderPath)
{
    QString from = folderPath;
    // A folder already ending in "/", such as the root, gets no second one. "/a/b" gives the range
    // "/a/b/" to "/a/b0": "/a/b/c" lies inside, "/a/bc" beyond its end.
    if (!from.endsWith(QLatin1Char('/')))
        from += QLatin1Char('/');
    QString to = from;
    // The text holds at least the "/" here, even for an empty folder path, so the index is valid.
    to[to.size() - 1] = QLatin1Char('0');
    return {from, to};
}
