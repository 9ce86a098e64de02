#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class QSqlQuery;

// Readers of one column of a query's current row, for a row read alone (each
// call looks the column up anew; a loop over many rows reads them through one
// DbRow). Each returns the given default when the row has no such column, when
// the column is NULL or when its value is not valid, so older tables with fewer
// columns read cleanly.
class DbField
{
public:
    static int toInt(const QSqlQuery &query, const QString &column, int defaultValue);
    static QString toString(const QSqlQuery &query, const QString &column, const QString &defaultValue);
    static bool toBool(const QSqlQuery &query, const QString &column, bool defaultValue);
    // A text that is no ISO 8601 date-time gives an invalid date-time, not the default.
    static QDateTime toDateTime(const QSqlQuery &query, const QString &column, const QDateTime &defaultValue);
};
