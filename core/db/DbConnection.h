#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <mutex>

// The connections of one database object to its SQLite file, one per thread.
// Qt allows a QSqlDatabase only on the thread that created it, so every thread
// that reaches the file gets its own connection, named after the object and
// the thread ("appconfig-{uuid}-thread-7f12…"), with a busy timeout so that
// short writes of one thread wait for those of another instead of failing.
// A thread's connection is opened on its first use and closed when its QThread
// finishes; the object closes all that remain when it is destroyed.
// Data-access objects keep a reference to this object and reach the calling
// thread's connection through a DbLock in every operation (see below).
class DbConnection
{
public:
    static const QString DRIVER;
    static const int BUSY_TIMEOUT_MS;

    // Loads the driver's library now, once per process: the first connection
    // need not load it, nor wait while another thread loads a library.
    static void loadDriver();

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

    // Uses the application database in write-ahead-log mode with normal
    // synchronisation: readers and the writer do not block each other and a
    // commit needs no disk flush. Set before the first open.
    void setWriteAheadLog(bool enabled);
    // How long a statement waits for another program's lock before it
    // fails (BUSY_TIMEOUT_MS unless set). Set before the first open.
    void setBusyTimeout(int ms);
    int busyTimeout() const;

    // The in-process lock of the database file, shared by every DbConnection
    // of the process on the same file.
    std::shared_ptr<std::recursive_mutex> fileMutex() const;

private:
    struct Registry;
    std::shared_ptr<Registry> m_registry;
};

// Holds the in-process lock of a connection's database file for one
// data-access operation and gives the calling thread's connection. Statements
// of different threads on one file never overlap inside the process, so they
// never wait on SQLite's file locks for each other; the busy timeout is left
// for other processes. Declare it before any QSqlQuery of the operation so
// that the statements are finished before the lock is released. Recursive:
// an operation may call others of the same file.
//
//   const DbLock lock(m_connection);
//   QSqlQuery query(lock.database());
class DbLock
{
public:
    explicit DbLock(const DbConnection &connection);
    ~DbLock();
    DbLock(const DbLock &) = delete;
    DbLock &operator=(const DbLock &) = delete;

    QSqlDatabase database() const;

private:
    const DbConnection &m_connection;
    std::shared_ptr<std::recursive_mutex> m_mutex;
};

// Runs the statements the calling thread makes on a connection, for as long
// as it lives, in one transaction, and holds the file's in-process lock
// meanwhile. Outside a transaction SQLite takes and drops the file's lock and
// checks for a journal around every statement; inside one, once. The
// transaction takes the write lock at once ("BEGIN IMMEDIATE", waiting like
// any write for another process that holds it), so that a write inside it
// never has to give up. Committed when the object goes; when the commit fails
// its changes are rolled back and a warning logged. When the transaction
// cannot begin (a read-only file), the statements run one by one as they
// would without it.
class DbTransaction
{
public:
    explicit DbTransaction(const DbConnection &connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    // Whether the statements run inside the transaction.
    bool isActive() const { return m_active; }
    // Commits now (else it is done at the end of the scope); false where the
    // commit failed and the changes were rolled back.
    bool commit();
    // Undoes every change made inside the transaction and ends it.
    void rollback();

private:
    DbLock m_lock;
    bool m_active = false;
};
