#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlQuery;
class SqliteStatement;

// The current row of a query's result, read by column name. The names are
// looked up once for the whole result, so a loop over many rows reads each
// value by its position. A row of a QSqlQuery and one of a SqliteStatement
// over the same data read alike: both give the Qt driver's values, and the
// conversions below are the same for both. Each reader returns the given
// default when the result has no such column, when the column is NULL or
// when its value is not valid, so older tables with fewer columns read
// cleanly.
class DbRow
{
public:
    explicit DbRow(const QSqlQuery &query);
    explicit DbRow(const SqliteStatement &statement);

    int toInt(const QString &column, int defaultValue) const;
    qint64 toLongLong(const QString &column, qint64 defaultValue) const;
    QString toString(const QString &column, const QString &defaultValue) const;
    bool toBool(const QString &column, bool defaultValue) const;
    // A text that is no ISO 8601 date-time gives an invalid date-time, not the default.
    QDateTime toDateTime(const QString &column, const QDateTime &defaultValue) const;

private:
    void addColumn(const QString &name, int index);
    int columnIndex(const QString &column) const;
    bool value(const QString &column, QVariant *out) const;
    // By position; false for -1.
    bool valueAt(int index, QVariant *out) const;

    // One of the two, the other null.
    const QSqlQuery *m_query = nullptr;
    const SqliteStatement *m_statement = nullptr;
    // Each column's position in the result, by name (as the database names it).
    QHash<QString, int> m_columns;
    // The names by position; empty where the name stands for a later column
    // (a result may name two columns alike).
    QVector<QString> m_names;
    // Readers ask for the columns mostly in the result's order: the column
    // after the one found last is tried first.
    mutable int m_next = 0;
    // By position: the text of the last date-time read there and what it gave.
    struct LastDate
    {
        bool known = false;
        QString text;
        QDateTime value;
    };
    mutable QVector<LastDate> m_lastDates;
};
