#pragma once

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// One statement run on the SQLite handle of a Qt connection, for reads of
// many rows: each value is made from the current row as SQLite holds it,
// without the copy of every row that a QSqlQuery keeps. The values are the
// ones the Qt driver gives for the same row (see value), so a DbRow reads
// both alike.
//
// The statement belongs to the connection of the calling thread and is
// finalized when the object goes: declare it after the operation's DbLock,
// so that it is finished before the lock is released (SQLite does not close
// a connection that still has statements).
//
//   const DbLock lock(m_connection);
//   SqliteStatement statement(lock.database());
//   if (statement.prepare(sql) && statement.bindValues(values))
//       while (statement.next()) ...
class SqliteStatement
{
public:
    using Values = QVector<QPair<QString, QVariant>>;

    // Without a usable handle (another driver, a closed connection) nothing
    // can be prepared.
    explicit SqliteStatement(const QSqlDatabase &db);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Whether the connection is an SQLite one whose handle is open.
    bool hasHandle() const { return m_handle != nullptr; }

    // False, with nothing prepared, without a handle or when SQLite refuses
    // the text (a missing table, a syntax error).
    bool prepare(const QString &sql);
    // Binds each value to its named placeholder (":name") as the Qt driver
    // binds it; false when a placeholder is not in the statement or SQLite
    // refuses a value.
    bool bindValues(const Values &values);

    // Steps to the next row: false at the end of the result or when the step
    // failed (then failed() is true and lastError() tells why). Once false,
    // it stays false.
    bool next();
    bool failed() const { return !m_error.isEmpty(); }
    // SQLite's message and what failed, as the Qt driver words it.
    QString lastError() const { return m_error; }
    QString lastQuery() const { return m_sql; }

    int columnCount() const;
    // As the Qt driver names the column.
    QString columnName(int index) const;
    // The value of a column of the current row by its storage class:
    // INTEGER a qlonglong, FLOAT a double, BLOB a QByteArray, NULL a null
    // QVariant, anything else the text as a QString.
    QVariant value(int index) const;

private:
    // SQLite's result code.
    int bind(int index, const QVariant &value);

    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_sql;
    QString m_error;
    bool m_finished = false;
};
