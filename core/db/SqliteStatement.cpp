/*
 * Drives SQLite's C interface on a handle borrowed from Qt's driver; only the statement is owned
 * here, and the connection must outlive it. The calls go prepare, bindValues, next, then value for
 * the current row, and prepare may be called again to start over with another text. m_statement is
 * null while nothing is prepared, which bindValues and next test, and m_finished and m_error
 * record how the stepping ended.
 */
#include "core/db/SqliteStatement.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

namespace {
// The texts the Qt driver puts beside SQLite's message.
const QString STEP_FAILED = QStringLiteral("Unable to fetch row");

QString sqliteMessage(sqlite3 *handle)
{
    return QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(handle)));
}
} // namespace

SqliteStatement::SqliteStatement(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    if (!driver || !db.isOpen())
        return;
    const QVariant handle = driver->handle();
    // The variant stores the pointer itself, so constData points to an sqlite3* and is
    // dereferenced once; the type name is compared first because the cast checks nothing.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::prepare(const QString &sql)
{
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_sql = sql;
    m_error.clear();
    m_finished = false;
    if (!m_handle)
        return false;
    const void *tail = nullptr;
    const int rc = sqlite3_prepare16_v2(m_handle, sql.constData(), int(sql.size() * sizeof(QChar)), &m_statement,
                                        &tail);
    // Empty text or a mere comment gives SQLITE_OK with a null statement, so both are tested.
    // m_error stays empty here, which leaves the return value as the only sign.
    if (rc != SQLITE_OK || !m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return false;
    }
    return true;
}

bool SqliteStatement::bindValues(const Values &values)
{
    if (!m_statement)
        return false;
    for (const auto &placeholder : values) {
        const int index = sqlite3_bind_parameter_index(m_statement, placeholder.first.toUtf8().constData());
        if (index < 1 || bind(index, placeholder.second) != SQLITE_OK)
            return false;
    }
    return true;
}

int SqliteStatement::bind(int index, const QVariant &value)
{
    // Tested before the type, so that a null int is bound as NULL and not as 0.
    if (value.isNull())
        return sqlite3_bind_null(m_statement, index);
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(m_statement, index, value.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // An unsigned 3000000000 exceeds the 2147483647 that an int can hold, so 64 bits are used.
        return sqlite3_bind_int64(m_statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(m_statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local array is gone
        // before the statement is stepped.
        return sqlite3_bind_blob(m_statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    // Everything else as its text; a date-time with its milliseconds.
    const QString text = value.userType() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODateWithMs)
                                                                  : value.toString();
    return sqlite3_bind_text16(m_statement, index, text.constData(), int(text.size() * sizeof(QChar)),
                               SQLITE_TRANSIENT);
}

bool SqliteStatement::next()
{
    if (!m_statement || m_finished)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // Stepping again after the end would make SQLite restart the statement and give the rows anew;
    // the flag prevents that.
    m_finished = true;
    if (rc != SQLITE_DONE)
        m_error = sqliteMessage(m_handle) + QLatin1Char(' ') + STEP_FAILED;
    return false;
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QString SqliteStatement::columnName(int index) const
{
    if (!m_statement)
        return QString();
    // The Qt driver leaves the quotes out of a column's name.
    return QString(reinterpret_cast<const QChar *>(sqlite3_column_name16(m_statement, index)))
        .remove(QLatin1Char('"'));
}

// Needs a current row, so next must have returned true, and an index from 0 to columnCount() - 1;
// neither is checked here.
QVariant SqliteStatement::value(int index) const
{
    // The storage class is read before any text is asked for: asking
    // converts the value in place.
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, index));
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, index)),
                                   sqlite3_column_bytes(m_statement, index)));
    default:
        // The length comes in bytes, so 10 bytes make 5 QChars; passing it keeps text with
        // embedded zero characters whole. The QString copies the buffer, which SQLite may discard
        // at the next step.
        return QVariant(QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(m_statement, index)),
                                sqlite3_column_bytes16(m_statement, index) / int(sizeof(QChar))));
    }
}
