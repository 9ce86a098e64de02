#include "core/db/DbRow.h"

#include "core/db/SqliteStatement.h"

#include <QSqlQuery>
#include <QSqlRecord>

DbRow::DbRow(const QSqlQuery &query)
    : m_query(&query)
{
    const QSqlRecord record = query.record();
    m_columns.reserve(record.count());
    m_names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        addColumn(record.fieldName(i), i);
}

DbRow::DbRow(const SqliteStatement &statement)
    : m_statement(&statement)
{
    const int count = statement.columnCount();
    m_columns.reserve(count);
    m_names.reserve(count);
    for (int i = 0; i < count; ++i)
        addColumn(statement.columnName(i), i);
}

void DbRow::addColumn(const QString &name, int index)
{
    // A later column of the same name is the one the name finds.
    const auto earlier = m_columns.constFind(name);
    if (earlier != m_columns.constEnd())
        m_names[earlier.value()].clear();
    m_columns.insert(name, index);
    m_names.append(name);
    m_lastDates.append(LastDate());
}

int DbRow::columnIndex(const QString &column) const
{
    // The next row begins again with the first column.
    if (m_next >= m_names.size())
        m_next = 0;
    if (m_next < m_names.size() && !m_names.at(m_next).isEmpty() && m_names.at(m_next) == column)
        return m_next++;
    int index = m_columns.value(column, -1);
    if (index < 0) {
        // The database compares column names without regard to case.
        for (auto it = m_columns.constBegin(); it != m_columns.constEnd() && index < 0; ++it) {
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                index = it.value();
        }
        if (index < 0)
            return -1;
    }
    m_next = index + 1;
    return index;
}

bool DbRow::value(const QString &column, QVariant *out) const
{
    return valueAt(columnIndex(column), out);
}

bool DbRow::valueAt(int index, QVariant *out) const
{
    if (index < 0)
        return false;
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
    const int index = columnIndex(column);
    QVariant v;
    if (!valueAt(index, &v))
        return defaultValue;
    if (v.userType() != QMetaType::QString)
        return v.toDateTime();
    // Making a local date-time looks at the system's time zone each time;
    // rows written together follow each other with the same times, so a
    // text like the one of the row before gives that row's date-time again.
    LastDate &last = m_lastDates[index];
    const QString text = v.toString();
    if (!last.known || last.text != text) {
        last.text = text;
        last.value = v.toDateTime();
        last.known = true;
    }
    return last.value;
}
