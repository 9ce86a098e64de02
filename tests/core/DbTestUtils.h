#pragma once

// Helpers shared by the database tests: a log recorder and a loader of SQL
// fixture files into a database file.

#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

// Records every message of the process while it lives (any thread).
class LogRecorder
{
public:
    LogRecorder()
    {
        QMutexLocker locker(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handler);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker locker(&mutex());
        current() = nullptr;
    }

    QStringList messages(QtMsgType type) const
    {
        QMutexLocker locker(&mutex());
        QStringList out;
        for (const auto &m : m_messages)
            if (m.first == type)
                out << m.second;
        return out;
    }
    QStringList all() const
    {
        QMutexLocker locker(&mutex());
        QStringList out;
        for (const auto &m : m_messages)
            out << m.second;
        return out;
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        m_messages.clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static LogRecorder *&current()
    {
        static LogRecorder *r = nullptr;
        return r;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        QMutexLocker locker(&mutex());
        if (current())
            current()->m_messages << qMakePair(type, msg);
    }

    QtMessageHandler m_previous = nullptr;
    QList<QPair<QtMsgType, QString>> m_messages;
};

namespace DbTestUtils {

// Runs the statements of an SQL file (separated by ";" at a line end) against
// a database file, on a connection of its own. Returns the first error, or "".
inline QString loadSqlFile(const QString &sqlFile, const QString &dbFile)
{
    QFile file(sqlFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + sqlFile;
    const QString text = QString::fromUtf8(file.readAll());
    QString error;
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbFile);
        if (!db.open())
            return QStringLiteral("cannot open ") + dbFile;
        QString statement;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QStringLiteral("--")))
                continue;
            statement += line + QLatin1Char('\n');
            if (line.trimmed().endsWith(QLatin1Char(';'))) {
                QSqlQuery query(db);
                if (!query.exec(statement) && error.isEmpty())
                    error = query.lastError().text() + QStringLiteral(": ") + statement;
                statement.clear();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// Runs one query on a connection of its own and returns the rows, columns joined by "|".
inline QStringList queryRows(const QString &dbFile, const QString &sql)
{
    QStringList rows;
    const QString name = QStringLiteral("inspect-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbFile);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QStringList cols;
                    for (int i = 0; i < query.record().count(); ++i)
                        cols << query.value(i).toString();
                    rows << cols.join(QLatin1Char('|'));
                }
            } else {
                rows << QStringLiteral("ERROR: ") + query.lastError().text();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace DbTestUtils
