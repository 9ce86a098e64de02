#include "core/db/DbRow.h"

#include "core/db/SqliteStatement.h"

#include <QSqlQuery>
#include <QSqlRecord>

DbRow::DbRow(const QSqlQuery &query)
    : m_query(&query)
{
    const QSqlRecord record = query.record();
    m_columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        m_columns.insert(record.fieldName(i), i);
}

DbRow::DbRow(const SqliteStatement &statement)
    : m_statement(&statement)
{
    const int count = statement.columnCount();
    m_columns.reserve(count);
    for (int i = 0; i < count; ++i)
        m_columns.insert(statement.columnName(i), i);
}

bool DbRow::value(const QString &column, QVariant *out) const
{
    int index = m_columns.value(column, -1);
    if (index < 0) {
        // The database compares column names without regard to case.
        for (auto it = m_columns.constBegin(); it != m_columns.constEnd() && index < 0; ++it) {
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                index = it.value();
        }
        if (index < 0)
            return false;
    }
    const QVariant v = m_query ? m_query->value(index) : m_statement->value(index);
    if (!v.isValid() || v.isNull())
        return false;
    *out = v;
    return true;
}

int DbRow::toInt(const QString &column, int defaultValue) const
{
    QVariant v;
    if (!value(column, &v))
        return defaultValue;
    bool ok = false;
    const int result = v.toInt(&ok);
    return ok ? result : defaultValue;
}

qint64 DbRow::toLongLong(const QString &column, qint64 defaultValue) const
{
    QVariant v;
    if (!value(column, &v))
        return defaultValue;
    bool ok = false;
    const qint64 result = v.toLongLong(&ok);
    return ok ? result : defaultValue;
}

QString DbRow::toString(const QString &column, const QString &defaultValue) const
{
    QVariant v;
    if (!value(column, &v))
        return defaultValue;
    return v.toString();
}

bool DbRow::toBool(const QString &column, bool defaultValue) const
{
    QVariant v;
    if (!value(column, &v))
        return defaultValue;
    return v.toBool();
}

QDateTime DbRow::toDateTime(const QString &column, const QDateTime &defaultValue) const
{
    QVariant v;
    if (!value(column, &v))
        return defaultValue;
    return v.toDateTime();
}
