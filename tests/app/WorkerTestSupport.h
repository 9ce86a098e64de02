#pragma once

#include "support/TestEnvironment.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/DbConnection.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Fixtures for the background worker tests: project folders on disk and rows
// in the application and project databases, read and written on the test's
// own (GUI) thread through its own connections.
namespace WorkerTest {

// A new project folder holding the given entries (relative; a trailing "/"
// makes a folder, anything else a file with its own path as content).
inline QString makeProject(const QStringList &entries, const QString &prefix = QStringLiteral("project"))
{
    const QString root = TestEnvironment::makeTempDir(prefix);
    for (const QString &entry : entries) {
        const QString path = QDir(root).filePath(entry);
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(entry.toUtf8());
        }
    }
    return root;
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline AppConfigDatabase *appDb()
{
    return AppConfigDatabase::instance();
}

inline void clearAppDb()
{
    appDb()->projectDao.removeAll();
    appDb()->projectFileDao.removeAll();
}

// Stores a project row; the modification time decides the loading order.
inline Project storeProject(const QString &path, bool opened, bool recent, const QDateTime &lastModified)
{
    Project project(path);
    project.setName(QFileInfo(path).fileName());
    project.setOpened(opened);
    project.setRecent(recent);
    appDb()->projectDao.insert(project);
    const DbLock lock(appDb()->connection());
    QSqlQuery query(lock.database());
    query.prepare(QStringLiteral("UPDATE projects SET last_modified = :time WHERE id = :id"));
    query.bindValue(QStringLiteral(":time"), lastModified);
    query.bindValue(QStringLiteral(":id"), project.id());
    query.exec();
    return appDb()->projectDao.findByFullPath(path);
}

inline ProjectFile storeFile(const QString &path, bool opened, const QDateTime &lastOpened = QDateTime())
{
    ProjectFile file(path);
    file.setOpened(opened);
    file.setLastOpened(lastOpened.isValid() ? lastOpened : QDateTime::currentDateTime());
    appDb()->projectFileDao.insert(file);
    return appDb()->projectFileDao.findByFullPath(path);
}

// A file_metadata row for the absolute path, with the given position and marks.
inline void storeMetadata(const QString &projectPath, const QString &path, qint64 position = 0, bool draft = false,
                          bool unlisted = false)
{
    const auto database = ProjectConfigDatabase::create(projectPath);
    FileMetadata row(path);
    row.setPositionId(position);
    row.setIsDraft(draft);
    row.setIsUnlisted(unlisted);
    database->fileMetadataDao.addOrUpdate(row);
}

inline FileMetadata::Ptr metadataOf(const QString &projectPath, const QString &path)
{
    return ProjectConfigDatabase::create(projectPath)->fileMetadataDao.findByFullPath(path);
}

} // namespace WorkerTest
