#pragma once

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/ProjectDao.h"
#include "core/db/ProjectFileDao.h"
#include "core/db/ProjectFileFTSDao.h"
#include "core/db/SchemaVersionDao.h"

#include <QString>

// The application database "appconfig" in the application data folder: known
// projects, opened and recent documents and the full-text table. One object
// per process (instance()); every thread that uses it gets its own connection
// to the file (DbConnection), so the GUI thread and the background worker may
// use the data-access members at the same time.
class AppConfigDatabase : public DatabaseSupport
{
    // Declared first: the data-access members are built on it.
    DbConnection m_connection;

public:
    static const QString DB_NAME;

    static AppConfigDatabase *instance();

    // Opens (creating when missing) the file of that name in the application
    // data folder and creates or rebuilds every table. instance() uses "appconfig".
    explicit AppConfigDatabase(const QString &name);
    ~AppConfigDatabase();
    AppConfigDatabase(const AppConfigDatabase &) = delete;
    AppConfigDatabase &operator=(const AppConfigDatabase &) = delete;

    void initDiskDb(const QString &name);
    const DbConnection &connection() const { return m_connection; }

    SchemaVersionDao schemaVersionDao;
    ProjectDao projectDao;
    ProjectFileDao projectFileDao;
    ProjectFileFTSDao projectFileFtsDao;
};
