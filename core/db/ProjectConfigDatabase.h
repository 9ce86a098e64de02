#pragma once

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/FileMetadataDao.h"
#include "core/db/ProjectMetadataDao.h"
#include "core/db/SchemaVersionDao.h"
#include "core/pagetemplate/PageTemplateDao.h"

#include <QString>

#include <memory>

// The project database ".qyconfig" inside a project folder: per-document
// metadata, page templates and named project values. Each create() opens a
// new connection; an object is meant for the thread that created it (another
// thread would get a connection of its own).
class ProjectConfigDatabase : public DatabaseSupport
{
    // Declared first: the data-access members are built on them.
    QString m_projectPath;
    DbConnection m_connection;

public:
    static const QString DB_FILE_NAME;

    static std::shared_ptr<ProjectConfigDatabase> create(const QString &projectPath);
    static QString getDatabaseFile(const QString &projectPath);
    // Empty when the project's database file is missing (it will be made)
    // or is a sound database; otherwise what is wrong with it. A database
    // left in the middle of a write (its journal beside it, as a kill or a
    // power cut leaves it) is first rolled back, as SQLite does at the next
    // open; apart from that the file is only read, so a damaged database is
    // reported before anything opens it for writing.
    static QString checkDatabaseFile(const QString &projectPath);
    // False for a path that is a symbolic link or something other than a
    // file: such a database is never opened, so nothing is made or written
    // outside the project.
    static bool mayOpenDatabaseFile(const QString &dbFile);

    explicit ProjectConfigDatabase(const QString &projectPath);
    ~ProjectConfigDatabase();
    ProjectConfigDatabase(const ProjectConfigDatabase &) = delete;
    ProjectConfigDatabase &operator=(const ProjectConfigDatabase &) = delete;

    QString projectPath() const;
    bool initDiskDb(const QString &dbFile);
    const DbConnection &connection() const { return m_connection; }

    // Data-access members, built in this order on the connection and
    // initialised in the same order after the file is open:
    // schemaVersionDao, then the file-metadata, page-template and
    // project-metadata tables (fileMetadataDao also takes the project path).
    SchemaVersionDao schemaVersionDao;
    FileMetadataDao fileMetadataDao;
    PageTemplateDao pageTemplateDao;
    ProjectMetadataDao projectMetadataDao;
};
