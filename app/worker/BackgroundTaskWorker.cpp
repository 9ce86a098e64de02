#include "app/worker/BackgroundTaskWorker.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"

#include <QDir>

BackgroundTaskWorker::BackgroundTaskWorker(QObject *parent)
    : QObject(parent)
{
    // Schema set-up and migrations run here, once, on the creating thread;
    // the worker thread later only opens its own connection to the file.
    appDatabase();

    connectProjectFilesRequests();
    connectOrderAndMarksRequests();
    connectPreviewRequests();
}

QString BackgroundTaskWorker::checkProjectPath(const QStringList &projectPaths, const QString &path)
{
    for (const QString &projectPath : projectPaths) {
        if (FileUtils::isParent(projectPath, path))
            return projectPath;
    }
    return QString();
}

AppConfigDatabase *BackgroundTaskWorker::appDatabase()
{
    return AppConfigDatabase::instance();
}

std::shared_ptr<ProjectConfigDatabase> BackgroundTaskWorker::openProjectDatabase(const QString &projectPath)
{
    auto database = ProjectConfigDatabase::create(projectPath);
    if (!database->connection().isOpen())
        return nullptr;
    return database;
}

QString BackgroundTaskWorker::absoluteMetadataPath(const QString &projectPath, const QString &storedPath)
{
    // Stored paths are relative to the project folder, except those outside it.
    if (storedPath.startsWith(projectPath))
        return storedPath;
    return QDir(projectPath).filePath(storedPath);
}

QString BackgroundTaskWorker::descendantNewPath(const QString &oldFolder, const QString &newFolder,
                                                const QString &path)
{
    return QDir(newFolder).filePath(QDir(oldFolder).relativeFilePath(path));
}
