#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>

// The connections of one database object to its SQLite file, one per thread.
// Qt allows a QSqlDatabase only on the thread that created it, so every thread
// that reaches the file gets its own connection, named after the object and
// the thread ("appconfig-{uuid}-thread-7f12…"), with a busy timeout so that
// short writes of one thread wait for those of another instead of failing.
// A thread's connection is opened on its first use and closed when its QThread
// finishes; the object closes all that remain when it is destroyed.
// Data-access objects keep a reference to this object and ask it for the
// calling thread's connection in every operation.
class DbConnection
{
public:
    static const QString DRIVER;
    static const int BUSY_TIMEOUT_MS;

    // prefix: "appconfig" or "project"; the object's name becomes the prefix,
    // "-" and a new QUuid in its default text form.
    explicit DbConnection(const QString &prefix);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    QString name() const;
    // The connection name of the calling thread's connection.
    QString threadConnectionName() const;

    // The database file. Set it before the first open.
    void setDatabaseName(const QString &fileName);
    QString databaseName() const;

    // Opens the calling thread's connection (creating it when needed); the result of the open.
    bool open();
    // Whether the calling thread has an open connection.
    bool isOpen() const;
    // Closes and unregisters every thread's connection.
    void close();

    // The calling thread's connection, created and opened on first use.
    QSqlDatabase database() const;

private:
    struct Registry;
    std::shared_ptr<Registry> m_registry;
};
