/*
 * Reads one column of a query's current row by building a DbRow for that single call, so the
 * result's column names are indexed anew each time and nothing is remembered between calls.
 */
#include "core/db/DbField.h"

#include "core/db/DbRow.h"

#include <QSqlQuery>

int DbField::toInt(const QSqlQuery &query, const QString &column, int defaultValue)
{
    return DbRow(query).toInt(column, defaultValue);
}

QString DbField::toString(const QSqlQuery &query, const QString &column, const QString &defaultValue)
{
    return DbRow(query).toString(column, defaultValue);
}

bool DbField::toBool(const QSqlQuery &query, const QString &column, bool defaultValue)
{
    return DbRow(query).toBool(column, defaultValue);
}

QDateTime DbField::toDateTime(const QSqlQuery &query, const QString &column, const QDateTime &defaultValue)
{
    return DbRow(query).toDateTime(column, defaultValue);
}
