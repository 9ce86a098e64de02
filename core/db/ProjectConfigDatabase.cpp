#include "core/db/ProjectConfigDatabase.h"

#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <mutex>

#include <sys/stat.h>

const QString ProjectConfigDatabase::DB_FILE_NAME = QStringLiteral(".qyconfig");

std::shared_ptr<ProjectConfigDatabase> ProjectConfigDatabase::create(const QString &projectPath)
{
    QtLog::debug() << "ProjectConfigDatabase::create - projectPath=" << projectPath;
    auto database = std::make_shared<ProjectConfigDatabase>(projectPath);
    if (!database->m_connection.isOpen() && mayOpenDatabaseFile(getDatabaseFile(projectPath))) {
        const bool ok = database->m_connection.open();
        QtLog::debug() << "ProjectConfigDatabase::create - disk DB connection opened: " << "projectPath="
                       << projectPath << ", status=" << (ok ? "OK" : "Error");
    }
    return database;
}

QString ProjectConfigDatabase::getDatabaseFile(const QString &projectPath)
{
    const QString dbFilePath = QDir(projectPath).filePath(DB_FILE_NAME);
    QtLog::debug() << "ProjectConfigDatabase::getDatabaseFile " << "- projectPath=" << projectPath
                   << ", dbFilePath=" << dbFilePath;
    return dbFilePath;
}

namespace {

// A database file as it lay on disk when it passed the check: the same file,
// unchanged since, need not be read through again.
struct CheckedDatabaseFile
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};

    static bool read(const QString &path, CheckedDatabaseFile *file)
    {
        struct stat status;
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        file->device = status.st_dev;
        file->inode = status.st_ino;
        file->size = status.st_size;
        file->modified = status.st_mtim;
        return true;
    }
    bool operator==(const CheckedDatabaseFile &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::mutex checkedDatabaseFilesMutex;
QHash<QString, CheckedDatabaseFile> checkedDatabaseFiles;

// A write the program did not live to end (killed, or the machine stopped)
// leaves its journal beside the database, and SQLite undoes that write at
// the next connection that may write the file; a read-only connection
// cannot undo it and refuses to read the database at all. Undone here first,
// by a connection that may write, as SQLite does it: what is judged next is
// the database as that write found it. Empty where nothing stands beside the
// file or the write was undone; else why it could not be.
QString rollBackUnfinishedWrite(const QString &file)
{
    const QFileInfo journal(file + QStringLiteral("-journal"));
    const QFileInfo log(file + QStringLiteral("-wal"));
    if (!journal.exists() && !journal.isSymLink() && !log.exists() && !log.isSymLink())
        return {};
    QtLog::info() << "ProjectConfigDatabase::checkDatabaseFile - a journal stands beside the database, it is "
                     "opened to be written so that an unfinished write is undone: "
                  << file;
    QString problem;
    const QString name = QStringLiteral("project-rollback-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(file);
        // Another process may be in the middle of a write it will end: its
        // journal is no unfinished one, and SQLite waits for it.
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DbConnection::BUSY_TIMEOUT_MS));
        if (!database.open()) {
            problem = database.lastError().text();
        } else {
            // The first read takes the file's lock, and SQLite plays the
            // journal back before it reads.
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
                problem = query.lastError().databaseText();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!problem.isEmpty())
        QtLog::warning() << "ProjectConfigDatabase::checkDatabaseFile - an unfinished write cannot be undone: "
                         << file << ": " << problem;
    return problem;
}

} // namespace

QString ProjectConfigDatabase::checkDatabaseFile(const QString &projectPath)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("ProjectConfigDatabase", text); };
    const QString file = QDir(projectPath).filePath(DB_FILE_NAME);
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return {};
    // SQLite follows a link: the database would be made, or another
    // program's database written, outside the project.
    if (!info.exists())
        return tr("it is a symbolic link that leads nowhere");
    if (info.isSymLink())
        return tr("it is a symbolic link to \"%1\", outside the project's own files").arg(info.symLinkTarget());
    if (!info.isFile())
        return tr("it is not a file");
    // SQLite makes a database of an empty file.
    if (info.size() == 0)
        return {};

    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        return tr("it cannot be read: %1").arg(raw.errorString());
    static const QByteArray MAGIC("SQLite format 3\0", 16);
    if (raw.read(MAGIC.size()) != MAGIC)
        return tr("it is not a database");
    raw.close();

    // Before the look at what was checked already: a write killed since
    // may have left its journal and no change in the file itself.
    const QString unfinished = rollBackUnfinishedWrite(file);
    if (!unfinished.isEmpty())
        return tr("it was left in the middle of a write that cannot be undone here (%1); the journal \"%2\" "
                  "beside it holds what that write replaced and belongs with it")
            .arg(unfinished, DB_FILE_NAME + QStringLiteral("-journal"));

    // The publisher checks the file before it opens the project and again
    // when it builds the site: the second time it is known to be sound.
    const QString key = info.absoluteFilePath();
    CheckedDatabaseFile onDisk;
    const bool stated = CheckedDatabaseFile::read(key, &onDisk);
    if (stated) {
        const std::lock_guard<std::mutex> lock(checkedDatabaseFilesMutex);
        const auto checked = checkedDatabaseFiles.constFind(key);
        if (checked != checkedDatabaseFiles.constEnd() && checked.value() == onDisk)
            return {};
    }

    QString problem;
    const QString name = QStringLiteral("project-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(file);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!database.open()) {
            problem = tr("it cannot be opened: %1").arg(database.lastError().text());
        } else {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
                problem = tr("it is damaged: %1").arg(query.lastError().databaseText());
            else if (query.value(0).toString() != QLatin1String("ok"))
                problem = tr("it is damaged: %1").arg(query.value(0).toString());
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!problem.isEmpty()) {
        QtLog::critical() << "ProjectConfigDatabase::checkDatabaseFile - " << file << ": " << problem;
        return problem;
    }
    // Remembered as it was before the check: a change made meanwhile shows
    // as a difference next time.
    if (stated) {
        const std::lock_guard<std::mutex> lock(checkedDatabaseFilesMutex);
        checkedDatabaseFiles.insert(key, onDisk);
    }
    return problem;
}

ProjectConfigDatabase::ProjectConfigDatabase(const QString &projectPath)
    : m_projectPath(projectPath)
    , m_connection(QStringLiteral("project"))
    , schemaVersionDao(m_connection)
    , fileMetadataDao(m_connection, projectPath)
    , pageTemplateDao(m_connection)
    , projectMetadataDao(m_connection)
{
    // A database that may not be opened stays closed, with no table made.
    if (!initDiskDb(getDatabaseFile(projectPath)) && !mayOpenDatabaseFile(getDatabaseFile(projectPath)))
        return;
    schemaVersionDao.init();
    fileMetadataDao.init(&schemaVersionDao);
    pageTemplateDao.init(&schemaVersionDao);
    projectMetadataDao.init(&schemaVersionDao);
}

ProjectConfigDatabase::~ProjectConfigDatabase()
{
    if (m_connection.isOpen())
        QtLog::debug() << "DatabaseManager::close - Closing database";
    m_connection.close();
}

QString ProjectConfigDatabase::projectPath() const
{
    return m_projectPath;
}

bool ProjectConfigDatabase::mayOpenDatabaseFile(const QString &dbFile)
{
    // Only a file of the project's own, or none yet: never what a symbolic
    // link leads to, where SQLite would make or change a database.
    const QFileInfo info(dbFile);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        QtLog::critical() << "ProjectConfigDatabase - not opened, not a file of the project's own: " << dbFile;
        return false;
    }
    return true;
}

bool ProjectConfigDatabase::initDiskDb(const QString &dbFile)
{
    if (!mayOpenDatabaseFile(dbFile))
        return false;
    QtLog::debug() << "Initialising disk DB...";
    m_connection.setDatabaseName(dbFile);
    QtLog::debug() << "Opening disk DB...";
    QtLog::debug() << "Disk DB file: " << dbFile;
    const bool ok = m_connection.open();
    QtLog::debug() << "Disk DB connection opened: " << (ok ? "OK" : "Error");
    return ok;
}
