#include "app/worker/BackgroundTaskWorker.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/thread/ThreadHandOver.h"

#include <QDir>
#include <QFileInfo>

BackgroundTaskWorker::BackgroundTaskWorker(QObject *parent)
    : QObject(parent)
{
    // Schema set-up and migrations run here, once, on the creating thread;
    // the worker thread later only opens its own connection to the file.
    appDatabase();

    // First of all connections: requests are emitted on the GUI thread and
    // results on the worker thread, each marked before it is posted.
    ThreadHandOver::releaseOnEverySignal(this, handOverKey());
    connectProjectFilesRequests();
    connectOrderAndMarksRequests();
    connectMoveCopyRequests();
    connectGitRequests();
    connectPdfExportRequests();
    connectInfoRequests();
    connectThumbnailsRequests();
}

BackgroundTaskWorker::~BackgroundTaskWorker()
{
    // Deleted on the worker thread when it finishes; the owner reads what this
    // thread did once QThread::wait() returns.
    ThreadHandOver::release(handOverKey());
}

const void *BackgroundTaskWorker::handOverKey()
{
    // A static address: the worker itself is freed on its own thread.
    return &staticMetaObject;
}

bool BackgroundTaskWorker::event(QEvent *event)
{
    ThreadHandOver::acquire(handOverKey());
    return QObject::event(event);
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
    // A database file that is a link, no file or damaged is left alone.
    const QString problem = ProjectConfigDatabase::checkDatabaseFile(projectPath);
    if (!problem.isEmpty()) {
        QtLog::warning() << "BackgroundTaskWorker::openProjectDatabase - not opened: " << projectPath << ": "
                         << problem;
        return nullptr;
    }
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

bool BackgroundTaskWorker::isOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString BackgroundTaskWorker::descendantNewPath(const QString &oldFolder, const QString &newFolder,
                                                const QString &path)
{
    return QDir(newFolder).filePath(QDir(oldFolder).relativeFilePath(path));
}
