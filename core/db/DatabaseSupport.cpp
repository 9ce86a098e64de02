#include "core/db/DatabaseSupport.h"

#include "utils/QtLog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
thread_local quint64 t_failedStatements = 0;
}

void DatabaseSupport::debugQuery(const QString &context, const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    // Qt refuses a statement on a closed connection without setting an error;
    // right after its execution a statement that succeeded is always active.
    if (error.type() != QSqlError::NoError || !query.isActive()) {
        ++t_failedStatements;
        const QString text = error.type() != QSqlError::NoError
            ? error.text()
            : QStringLiteral("statement not executed, connection not open");
        QtLog::critical() << context << " - Query error: " << text << ", SQL: " << query.lastQuery();
        return;
    }
    QtLog::debug() << "Query OK: " << query.lastQuery();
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
    if (!from.endsWith(QLatin1Char('/')))
        from += QLatin1Char('/');
    QString to = from;
    to[to.size() - 1] = QLatin1Char('0');
    return {from, to};
}
