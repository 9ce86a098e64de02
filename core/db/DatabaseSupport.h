#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class QSqlDatabase;
class QSqlQuery;
class SqliteStatement;

// Base of both database classes and the home of what every data-access class
// shares: the query log line, NULL-aware binding of date-times and the bounds
// of a folder's descendants.
class DatabaseSupport
{
public:
    // Called after every executed statement. A failed statement gives one
    // critical line "<context> - Query error: <driver text>, SQL: <statement>",
    // a successful one a debug line "Query OK: <statement>". The statement is
    // the prepared text with its placeholders, so bound values never reach the log.
    static void debugQuery(const QString &context, const QSqlQuery &query);
    // The same report for a statement run on the connection's SQLite handle,
    // once its rows are read: failed when one of its steps failed.
    static void debugStatement(const QString &context, const SqliteStatement &statement);

    // How many statements debugQuery has reported as failed on the calling
    // thread. A schema rebuild compares it before and after each of its steps.
    static quint64 failedStatementCount();

    // A date-time as it is bound to a statement: an invalid one becomes NULL.
    static QVariant dateTimeValue(const QDateTime &value);

    // A text for a "not null" column: a null QString would be bound as NULL.
    static QString notNullText(const QString &value);

    // Whether the connection's user tables contain the table (exact, case-sensitive).
    static bool hasTable(const QSqlDatabase &db, const QString &table);

    // The paths strictly below a folder, as a half-open range [from, to) under
    // SQLite's BINARY collation: from is the folder with one trailing "/", to the
    // same text with that "/" replaced by "0" (the next byte). A column compared
    // with "col >= :from AND col < :to" matches exactly the paths that begin with
    // the folder and "/": case-sensitive, and "%" or "_" have no special meaning.
    struct PathRange
    {
        QString from;
        QString to;
    };
    static PathRange descendantsRange(const QString &folderPath);

protected:
    DatabaseSupport() = default;
    ~DatabaseSupport() = default;
};
