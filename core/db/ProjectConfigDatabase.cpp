#include "core/db/ProjectConfigDatabase.h"

#include "utils/QtLog.h"

#include <QDir>

const QString ProjectConfigDatabase::DB_FILE_NAME = QStringLiteral(".qyconfig");

std::shared_ptr<ProjectConfigDatabase> ProjectConfigDatabase::create(const QString &projectPath)
{
    QtLog::debug() << "ProjectConfigDatabase::create - projectPath=" << projectPath;
    auto database = std::make_shared<ProjectConfigDatabase>(projectPath);
    if (!database->m_connection.isOpen()) {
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

ProjectConfigDatabase::ProjectConfigDatabase(const QString &projectPath)
    : m_projectPath(projectPath)
    , m_connection(QStringLiteral("project"))
    , schemaVersionDao(m_connection)
    , fileMetadataDao(m_connection, projectPath)
    , pageTemplateDao(m_connection)
    , projectMetadataDao(m_connection)
{
    initDiskDb(getDatabaseFile(projectPath));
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

bool ProjectConfigDatabase::initDiskDb(const QString &dbFile)
{
    QtLog::debug() << "Initialising disk DB...";
    m_connection.setDatabaseName(dbFile);
    QtLog::debug() << "Opening disk DB...";
    QtLog::debug() << "Disk DB file: " << dbFile;
    const bool ok = m_connection.open();
    QtLog::debug() << "Disk DB connection opened: " << (ok ? "OK" : "Error");
    return ok;
}
