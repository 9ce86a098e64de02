/*
 * Opens the application's SQLite file and readies its tables. Construction probes the file on a
 * short-lived connection, renames a damaged one, shortens the lock wait when another program holds
 * it, and then opens the lasting connection. Only after that are the data-access members
 * initialised, schema versions first because the others are handed that member. What the probe
 * found stays in m_fileState for callers.
 */
#include "core/db/AppConfigDatabase.h"

#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

const QString AppConfigDatabase::DB_NAME = QStringLiteral("appconfig");
const int AppConfigDatabase::PROBE_BUSY_TIMEOUT_MS = 1000;
const int AppConfigDatabase::HELD_BUSY_TIMEOUT_MS = 50;

namespace {

// SQLite's primary result codes, as the driver reports them (extended codes
// carry the primary one in their low byte).
const int SQLITE_BUSY_CODE = 5;
const int SQLITE_LOCKED_CODE = 6;
const int SQLITE_CORRUPT_CODE = 11;
const int SQLITE_NOTADB_CODE = 26;

// The mask reduces an extended code to its primary one: 261 is 256 + 5 and gives 5, busy. Text
// that is no number gives -1, which matches none of the codes above.
int sqlitePrimaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

} // namespace

AppConfigDatabase *AppConfigDatabase::instance()
{
    // The constructor opens a connection for the constructing thread only. isOpen() looks at the
    // calling thread, so the check below opens one for each further thread that comes here.
    static AppConfigDatabase database(DB_NAME);
    if (!database.m_connection.isOpen()) {
        const bool ok = database.m_connection.open();
        QtLog::debug() << "App config disk DB connection opened: " << "status=" << (ok ? "OK" : "Error");
    }
    return &database;
}

AppConfigDatabase::AppConfigDatabase(const QString &name)
    : m_connection(QStringLiteral("appconfig"))
    , schemaVersionDao(m_connection)
    , projectDao(m_connection)
    , projectFileDao(m_connection)
    , projectFileFtsDao(m_connection)
{
    initDiskDb(name);
    schemaVersionDao.init();
    projectDao.init(&schemaVersionDao);
    projectFileDao.init(&schemaVersionDao);
    projectFileFtsDao.init(&schemaVersionDao);
}

AppConfigDatabase::~AppConfigDatabase()
{
    // The test covers the calling thread's connection and decides only about the log line; close()
    // releases those of all threads.
    if (m_connection.isOpen())
        QtLog::debug() << "DatabaseManager::close - Closing database";
    m_connection.close();
}

QString AppConfigDatabase::filePath() const
{
    return m_connection.databaseName();
}

void AppConfigDatabase::probeFile(const QString &path)
{
    m_fileState = FileState::Sound;
    // A missing or empty file counts as sound, since SQLite makes a new database of it.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return;
    // A unique name is needed because addDatabase() replaces an existing connection of the same
    // name.
    const QString name = QStringLiteral("appconfig-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int failure = 0;
    QString failureText;
    {
        // The inner block ends the life of the query and the database object before
        // removeDatabase(), which expects no user of the connection to remain.
        QSqlDatabase database = QSqlDatabase::addDatabase(DbConnection::DRIVER, name);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(PROBE_BUSY_TIMEOUT_MS));
        if (database.open()) {
            QSqlQuery query(database);
            // Reading the schema finds a file that is no database, or a
            // damaged one; taking the write lock finds another program's.
            if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))
                || !query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                failure = sqlitePrimaryCode(query.lastError());
                failureText = query.lastError().text();
            } else {
                // The lock was taken only to see whether it can be had; it is given back before
                // the lasting connection opens.
                query.exec(QStringLiteral("ROLLBACK"));
            }
        } else {
            failure = sqlitePrimaryCode(database.lastError());
            failureText = database.lastError().text();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Failures with other codes leave the state at Sound.
    if (failure == SQLITE_BUSY_CODE || failure == SQLITE_LOCKED_CODE) {
        m_fileState = FileState::HeldByAnotherProgram;
        QtLog::critical() << "AppConfigDatabase - another program holds the database: " << path << ": "
                          << failureText;
    } else if (failure == SQLITE_CORRUPT_CODE || failure == SQLITE_NOTADB_CODE) {
        m_fileState = FileState::Damaged;
        QtLog::critical() << "AppConfigDatabase - the database is damaged: " << path << ": " << failureText;
    }
}

void AppConfigDatabase::setDamagedFileAside(const QString &path)
{
    // Kept, for whoever wants to look into it; the program starts anew.
    const QString aside = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // After a failed rename m_damagedFileSetAside stays empty while m_fileState remains Damaged,
    // so the state alone does not tell that a new file was made.
    if (!QFile::rename(path, aside)) {
        QtLog::critical() << "AppConfigDatabase - the damaged database cannot be set aside: " << path;
        return;
    }
    // SQLite finds these companions by the database's name. They move along under the new name, so
    // that the old log does not lie beside the new database.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    }
    m_damagedFileSetAside = aside;
    QtLog::warning() << "AppConfigDatabase - the damaged database was set aside as " << aside;
}

void AppConfigDatabase::initDiskDb(const QString &name)
{
    QtLog::debug() << "Preparing disk DB file path...";
    const QString path = PathUtils::appConfigDbPath(name);
    probeFile(path);
    if (m_fileState == FileState::Damaged)
        setDamagedFileAside(path);
    // DbConnection reads the timeout when it creates a thread's connection and the log mode when
    // it opens one, so both must be set before open().
    if (m_fileState == FileState::HeldByAnotherProgram)
        m_connection.setBusyTimeout(HELD_BUSY_TIMEOUT_MS);
    m_connection.setDatabaseName(path);
    m_connection.setWriteAheadLog(true);
    QtLog::debug() << "Opening disk DB...";
    QtLog::debug() << "Disk DB file: " << path;
    const bool ok = m_connection.open();
    QtLog::debug() << "Disk DB connection opened: " << (ok ? "OK" : "Error");
}
