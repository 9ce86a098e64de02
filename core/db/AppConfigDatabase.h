#pragma once

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/ProjectDao.h"
#include "core/db/ProjectFileDao.h"
#include "core/db/ProjectFileFTSDao.h"
#include "core/db/SchemaVersionDao.h"

#include <QString>

#include <atomic>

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
    // How long opening waits for another program's lock on the file.
    static const int PROBE_BUSY_TIMEOUT_MS;
    // How long each statement waits while another program holds the file:
    // the program starts and stops within seconds, without what is stored.
    static const int HELD_BUSY_TIMEOUT_MS;

    // What opening found.
    enum class FileState
    {
        Sound,
        // Another program holds a lock on it: reads and writes may fail.
        HeldByAnotherProgram,
        // No database, or a damaged one: set aside, and a new one made.
        Damaged,
    };
    FileState fileState() const { return m_fileState; }
    QString filePath() const;
    // Where a damaged file was moved to; empty when none was.
    QString damagedFileSetAside() const { return m_damagedFileSetAside; }
    // True the first time only: what opening found is told to the writer
    // once for this object.
    bool takeFileStateNotice() const { return !m_fileStateTold.exchange(true); }

    static AppConfigDatabase *instance();

    // Opens (creating when missing) the file of that name in the application
    // data folder and creates or rebuilds every table. instance() uses "appconfig".
    explicit AppConfigDatabase(const QString &name);
    ~AppConfigDatabase();
    AppConfigDatabase(const AppConfigDatabase &) = delete;
    AppConfigDatabase &operator=(const AppConfigDatabase &) = delete;

    void initDiskDb(const QString &name);
    const DbConnection &connection() const { return m_connection; }

private:
    // Checks the file with a connection of its own before the object's
    // connections open it.
    void probeFile(const QString &path);
    void setDamagedFileAside(const QString &path);

    FileState m_fileState = FileState::Sound;
    QString m_damagedFileSetAside;
    mutable std::atomic<bool> m_fileStateTold{false};

public:
    SchemaVersionDao schemaVersionDao;
    ProjectDao projectDao;
    ProjectFileDao projectFileDao;
    ProjectFileFTSDao projectFileFtsDao;
};
