/*
 * Gives every thread its own SQLite connection to one file behind a single object. A shared
 * Registry keeps the settings and the table of connections under its mutex; a connection is made
 * on a thread's first use and released when the thread finishes or close() runs. DbLock adds a
 * lock per file within the process, and DbTransaction holds it around a write transaction.
 * Settings belong before the first open, because existing connections do not pick them up.
 */
#include "core/db/DbConnection.h"

#include "utils/QtLog.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlError>
#include <QThread>
#include <QUuid>

#include <mutex>

const QString DbConnection::DRIVER = QStringLiteral("QSQLITE");
const int DbConnection::BUSY_TIMEOUT_MS = 5000;

void DbConnection::loadDriver()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A connection made and dropped at once; the driver stays loaded.
        const QString name = QStringLiteral("driver-load");
        QSqlDatabase::addDatabase(DRIVER, name);
        QSqlDatabase::removeDatabase(name);
    });
}

namespace {
// One in-process lock per database file.
std::shared_ptr<std::recursive_mutex> mutexForFile(const QString &fileName)
{
    // The table holds weak pointers, so a mutex lives only as long as someone outside uses it.
    // Objects opened on the same file meet at the same mutex.
    static std::mutex guard;
    static QHash<QString, std::weak_ptr<std::recursive_mutex>> mutexes;
    const QString key = QFileInfo(fileName).absoluteFilePath();
    // Lookup and insertion happen under one guard; otherwise two threads could each create a mutex
    // for the same file.
    const std::lock_guard<std::mutex> locker(guard);
    std::shared_ptr<std::recursive_mutex> mutex = mutexes.value(key).lock();
    if (!mutex) {
        // Expired entries are swept only when a new mutex is needed, which keeps the table from
        // growing with every file ever opened.
        for (auto it = mutexes.begin(); it != mutexes.end();)
            it = it.value().expired() ? mutexes.erase(it) : std::next(it);
        mutex = std::make_shared<std::recursive_mutex>();
        mutexes.insert(key, mutex);
    }
    return mutex;
}
} // namespace

// Held through a shared pointer so that the handler of a finished thread can find out whether it
// still exists. The mutex guards the settings and the connection table.
struct DbConnection::Registry
{
    // Standard mutexes rather than Qt's: the thread sanitizer sees their
    // pthread calls, so it checks what they guard.
    std::mutex mutex;
    QString name;
    QString fileName;
    bool writeAheadLog = false;
    int busyTimeoutMs = BUSY_TIMEOUT_MS;
    // A mutex of its own until setDatabaseName() puts the file's shared one here, so fileMutex()
    // never returns null.
    std::shared_ptr<std::recursive_mutex> fileMutex = std::make_shared<std::recursive_mutex>();
    struct Entry
    {
        QSqlDatabase db;
        QMetaObject::Connection finished;
    };
    QHash<QThread *, Entry> connections;
    int serial = 0;

    QString nameFor(QThread *thread)
    {
        const QString base = name + QStringLiteral("-thread-")
            + QString::number(reinterpret_cast<quintptr>(thread), 16);
        QString candidate = base;
        // A new thread can get the address of an ended one whose connection name is still
        // registered, because release() runs outside the mutex. A thread at address 7f10 then gets
        // "-thread-7f10-1" instead of "-thread-7f10".
        while (QSqlDatabase::contains(candidate))
            candidate = base + QStringLiteral("-") + QString::number(++serial);
        return candidate;
    }

    // Settings of every new connection, once it is open.
    void configure(const QSqlDatabase &db) const
    {
        if (!writeAheadLog || !db.isOpen())
            return;
        // The journal mode is stored in the file, but the synchronous setting belongs to the
        // connection, so it is repeated for each. A failure is only logged and the connection
        // stays in use.
        for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
            QSqlQuery query(db);
            if (!query.exec(QLatin1String(pragma)))
                QtLog::warning() << "DbConnection::configure - connection=" << db.connectionName()
                                 << ", statement=" << pragma << ", error=" << query.lastError().text();
        }
    }

    static void release(QSqlDatabase &db)
    {
        const QString connectionName = db.connectionName();
        db.close();
        // removeDatabase() expects that no copy of the connection is left, so the caller's object
        // is emptied first. The name is read beforehand, as the empty object no longer has it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }

    // The calling thread's connection; created (and opened) when missing. Caller holds the mutex.
    QSqlDatabase &connectionOfCurrentThread(const std::shared_ptr<Registry> &self, bool *created)
    {
        QThread *thread = QThread::currentThread();
        auto it = connections.find(thread);
        if (it != connections.end()) {
            *created = false;
            // The reference points into the table; use it only while holding the mutex.
            return it.value().db;
        }
        *created = true;
        const QString connectionName = nameFor(thread);
        QSqlDatabase db = QSqlDatabase::addDatabase(DRIVER, connectionName);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busyTimeoutMs));
        it = connections.insert(thread, Entry{db, QMetaObject::Connection()});
        db = QSqlDatabase();
        // Closed on its own thread when that thread ends; the object may be gone by then.
        std::weak_ptr<Registry> weak = self;
        // A strong pointer in the handler would keep the registry alive until the thread ends.
        it.value().finished = QObject::connect(thread, &QThread::finished, [weak, thread]() {
            std::shared_ptr<Registry> registry = weak.lock();
            if (!registry)
                return;
            QSqlDatabase db;
            {
                const std::lock_guard<std::mutex> locker(registry->mutex);
                // When close() came first, take() yields an invalid connection and nothing more is
                // done. The actual closing waits until the mutex is free, so other threads are not
                // held up by it.
                db = registry->connections.take(thread).db;
            }
            if (db.isValid()) {
                QtLog::debug() << "DbConnection::threadFinished - closing connection=" << db.connectionName();
                release(db);
            }
        });
        return it.value().db;
    }
};

DbConnection::DbConnection(const QString &prefix)
    : m_registry(std::make_shared<Registry>())
{
    // Qt's connection names are global to the process; the unique part keeps objects with the same
    // prefix apart.
    m_registry->name = prefix + QStringLiteral("-") + QUuid::createUuid().toString();
}

DbConnection::~DbConnection()
{
    close();
}

QString DbConnection::name() const
{
    return m_registry->name;
}

QString DbConnection::threadConnectionName() const
{
    return database().connectionName();
}

void DbConnection::setDatabaseName(const QString &fileName)
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    m_registry->fileName = fileName;
    m_registry->fileMutex = mutexForFile(fileName);
    // Connections that are already open stay on their file until they are reopened.
    for (Registry::Entry &entry : m_registry->connections)
        entry.db.setDatabaseName(fileName);
}

QString DbConnection::databaseName() const
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    return m_registry->fileName;
}

bool DbConnection::open()
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    bool created = false;
    QSqlDatabase &db = m_registry->connectionOfCurrentThread(m_registry, &created);
    // Also retries a connection that exists but is closed, unlike database(), which opens only one
    // it has just created.
    if (!db.isOpen()) {
        if (db.open())
            m_registry->configure(db);
        else
            QtLog::warning() << "DbConnection::open - connection=" << db.connectionName()
                             << ", error=" << db.lastError().text();
    }
    return db.isOpen();
}

bool DbConnection::isOpen() const
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    // Only looks the thread up; asking must not create a connection.
    const auto it = m_registry->connections.constFind(QThread::currentThread());
    return it != m_registry->connections.constEnd() && it.value().db.isOpen();
}

void DbConnection::close()
{
    QList<Registry::Entry> entries;
    {
        const std::lock_guard<std::mutex> locker(m_registry->mutex);
        // The entries are moved out under the mutex and released after it. Connections of other
        // threads are closed here too, so those threads must have finished using them.
        entries = m_registry->connections.values();
        m_registry->connections.clear();
    }
    for (Registry::Entry &entry : entries) {
        QObject::disconnect(entry.finished);
        Registry::release(entry.db);
    }
}

QSqlDatabase DbConnection::database() const
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    bool created = false;
    QSqlDatabase &db = m_registry->connectionOfCurrentThread(m_registry, &created);
    if (created) {
        if (db.open())
            m_registry->configure(db);
        else
            QtLog::warning() << "DbConnection::database - connection=" << db.connectionName()
                             << ", error=" << db.lastError().text();
    }
    // The copy shares the thread's connection. Drop it before the thread ends or close() runs, and
    // do not pass it to another thread.
    return db;
}

void DbConnection::setWriteAheadLog(bool enabled)
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    m_registry->writeAheadLog = enabled;
}

void DbConnection::setBusyTimeout(int ms)
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    // Takes effect for connections created afterwards; existing ones keep their timeout.
    m_registry->busyTimeoutMs = ms;
}

int DbConnection::busyTimeout() const
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    return m_registry->busyTimeoutMs;
}

std::shared_ptr<std::recursive_mutex> DbConnection::fileMutex() const
{
    const std::lock_guard<std::mutex> locker(m_registry->mutex);
    return m_registry->fileMutex;
}

DbLock::DbLock(const DbConnection &connection)
    : m_connection(connection)
    , m_mutex(connection.fileMutex())
{
    // The lock keeps its own pointer to the mutex, so the destructor unlocks the same one even if
    // the file name changes meanwhile. The mutex is recursive: a thread may nest these locks.
    m_mutex->lock();
}

DbLock::~DbLock()
{
    m_mutex->unlock();
}

QSqlDatabase DbLock::database() const
{
    return m_connection.database();
}

DbTransaction::DbTransaction(const DbConnection &connection)
    : m_lock(connection)
{
    QSqlDatabase db = m_lock.database();
    if (!db.isOpen())
        return;
    QSqlQuery query(db);
    // IMMEDIATE takes the write lock at once, so a busy file shows here and not halfway through
    // the changes. A transaction nested on the same thread fails to begin and stays inactive,
    // leaving commit or rollback to the outer one.
    m_active = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!m_active)
        QtLog::debug() << "DbTransaction - statements run one by one: " << query.lastError().text();
}

DbTransaction::~DbTransaction()
{
    // Leaving the scope commits, even on an early return; changes are dropped only by an explicit
    // rollback() before that.
    commit();
}

bool DbTransaction::commit()
{
    // True here means that nothing is left to commit, which is also the answer after rollback().
    if (!m_active)
        return true;
    // Cleared first, so the destructor does not try a second time whatever the outcome.
    m_active = false;
    QSqlDatabase db = m_lock.database();
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    QtLog::warning() << "DbTransaction - commit failed, changes rolled back: " << query.lastError().text();
    // A COMMIT that fails, for instance on a busy file, can leave the transaction open; ending it
    // lets the connection begin another.
    QSqlQuery rollback(db);
    rollback.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void DbTransaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    QSqlQuery query(m_lock.database());
    if (!query.exec(QStringLiteral("ROLLBACK")))
        QtLog::warning() << "DbTransaction - rollback failed: " << query.lastError().text();
}
