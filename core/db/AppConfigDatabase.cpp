#include "core/db/AppConfigDatabase.h"

#include "utils/PathUtils.h"
#include "utils/QtLog.h"

const QString AppConfigDatabase::DB_NAME = QStringLiteral("appconfig");

AppConfigDatabase *AppConfigDatabase::instance()
{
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
    if (m_connection.isOpen())
        QtLog::debug() << "DatabaseManager::close - Closing database";
    m_connection.close();
}

void AppConfigDatabase::initDiskDb(const QString &name)
{
    QtLog::debug() << "Preparing disk DB file path...";
    const QString path = PathUtils::appConfigDbPath(name);
    m_connection.setDatabaseName(path);
    m_connection.setWriteAheadLog(true);
    QtLog::debug() << "Opening disk DB...";
    QtLog::debug() << "Disk DB file: " << path;
    const bool ok = m_connection.open();
    QtLog::debug() << "Disk DB connection opened: " << (ok ? "OK" : "Error");
}
