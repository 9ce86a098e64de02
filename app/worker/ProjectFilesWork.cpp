// Loading, creating, renaming and deleting projects and files: the requests of
// BackgroundTask, their do-slots on the worker thread and their connections.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"
#include "app/worker/OwnFileChanges.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/files/TreeRemoval.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// ---- Front (GUI thread) ----

void BackgroundTask::loadOpenProjects(int limit)
{
    emit m_worker->loadOpenProjects(limit);
}

void BackgroundTask::loadOpenFiles()
{
    emit m_worker->loadOpenFiles();
}

void BackgroundTask::createEmptyProject(const QString &projectName, const QString &projectPath)
{
    OwnFileChanges::get()->touch(projectPath);
    emit m_worker->createEmptyProject(projectName, projectPath);
}

void BackgroundTask::renameProject(const QString &projectPath, const QString &newProjectName,
                                   const QString &newFileName)
{
    OwnFileChanges::get()->touch({projectPath, QFileInfo(projectPath).dir().filePath(newFileName)});
    emit m_worker->renameProject(projectPath, newProjectName, newFileName);
}

void BackgroundTask::renameFile(const QString &projectPath, const QString &filePath, const QString &newFileName)
{
    OwnFileChanges::get()->touch({filePath, QFileInfo(filePath).dir().filePath(newFileName)});
    emit m_worker->renameFile(projectPath, filePath, newFileName);
}

void BackgroundTask::deleteFiles(const QStringList &projectPaths, const QStringList &filePaths)
{
    OwnFileChanges::get()->touch(filePaths);
    emit m_worker->deleteFiles(projectPaths, filePaths);
}

void BackgroundTask::connectProjectFilesResults()
{
    connect(m_worker, &BackgroundTaskWorker::openProjectsLoaded, this, &BackgroundTask::openProjectsLoaded);
    connect(m_worker, &BackgroundTaskWorker::openFilesLoaded, this, &BackgroundTask::openFilesLoaded);
    connect(m_worker, &BackgroundTaskWorker::emptyProjectCreated, this, &BackgroundTask::emptyProjectCreated);
    connect(m_worker, &BackgroundTaskWorker::projectRenamed, this, &BackgroundTask::projectRenamed);
    connect(m_worker, &BackgroundTaskWorker::fileRenamed, this, &BackgroundTask::fileRenamed);
    connect(m_worker, &BackgroundTaskWorker::filesDeleted, this, &BackgroundTask::filesDeleted);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectProjectFilesRequests()
{
    connect(this, &BackgroundTaskWorker::loadOpenProjects, this, &BackgroundTaskWorker::doLoadOpenProjects);
    connect(this, &BackgroundTaskWorker::loadOpenFiles, this, &BackgroundTaskWorker::doLoadOpenFiles);
    connect(this, &BackgroundTaskWorker::createEmptyProject, this, &BackgroundTaskWorker::doCreateEmptyProject);
    connect(this, &BackgroundTaskWorker::renameProject, this, &BackgroundTaskWorker::doRenameProject);
    connect(this, &BackgroundTaskWorker::renameFile, this, &BackgroundTaskWorker::doRenameFile);
    connect(this, &BackgroundTaskWorker::deleteFiles, this, &BackgroundTaskWorker::doDeleteFiles);
}

namespace {

// A bare file name: no folder part, not "." or "..".
bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool isUsablePath(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

} // namespace

void BackgroundTaskWorker::doLoadOpenProjects(int limit)
{
    QtLog::debug() << "BackgroundTaskWorker::doLoadOpenProjects - loading opened projects...";
    const ProjectDao &projectDao = appDatabase()->projectDao;
    QList<Project> stored = projectDao.loadListOfOpened(limit);
    QtLog::debug() << "BackgroundTaskWorker::doLoadOpenProjects - openedSize=" << stored.size();

    QList<Project> openProjects;
    for (Project &project : stored) {
        if (QFileInfo::exists(project.fullPath())) {
            if (!project.recent()) {
                project.setRecent(true);
                projectDao.update(project);
            }
            openProjects.append(project);
        } else {
            // Not shown, but kept: a folder on a disk that is not mounted
            // now comes back with its settings once the disk is.
            QtLog::info() << "BackgroundTaskWorker::doLoadOpenProjects - folder not found, not shown: "
                          << project.fullPath();
        }
    }
    QtLog::debug() << "BackgroundTaskWorker::doLoadOpenProjects - emitting signal: openProjectsLoaded";
    emit openProjectsLoaded(openProjects);
}

void BackgroundTaskWorker::doLoadOpenFiles()
{
    QtLog::debug() << "BackgroundTaskWorker::doLoadOpenFiles - loading opened files...";
    const ProjectFileDao &fileDao = appDatabase()->projectFileDao;
    const QList<ProjectFile> stored = fileDao.loadListOfOpened(15);
    QtLog::debug() << "BackgroundTaskWorker::doLoadOpenFiles - openedSize=" << stored.size();

    QList<ProjectFile> openFiles;
    for (const ProjectFile &file : stored) {
        if (QFileInfo::exists(file.fullPath()))
            openFiles.append(file);
        else
            fileDao.removeByFullPath(file.fullPath());
    }
    QtLog::debug() << "BackgroundTaskWorker::doLoadOpenFiles - emitting signal: openFilesLoaded";
    emit openFilesLoaded(openFiles);
}

void BackgroundTaskWorker::doCreateEmptyProject(const QString &projectName, const QString &projectPath)
{
    QtLog::debug() << "BackgroundTaskWorker::doCreateNewProject - start";
    // A relative path would land in whatever the working folder happens to be.
    const bool dirMade = isUsablePath(projectPath) && QDir::root().mkpath(projectPath)
        && QFileInfo(projectPath).isDir();
    if (dirMade)
        QtLog::debug() << "BackgroundTaskWorker::doCreateNewProject - created project dir: " << projectPath;
    else
        QtLog::warning() << "BackgroundTaskWorker::doCreateNewProject - failed to create project dir: "
                         << projectPath;

    bool dbMade = false;
    if (dirMade) {
        if (const auto database = openProjectDatabase(projectPath)) {
            database->projectMetadataDao.setProjectDisplayName(projectName);
            // Read back: a folder that lets the file be opened but not written fails here.
            dbMade = database->projectMetadataDao.getProjectDisplayName() == projectName;
        }
    }
    QtLog::debug() << "BackgroundTaskWorker::doCreateNewProject - initialised project db: "
                   << (dbMade ? "true" : "false");

    emit emptyProjectCreated(projectName, projectPath, dirMade && dbMade);
    QtLog::debug() << "BackgroundTaskWorker::doCreateNewProject - finish";
}

void BackgroundTaskWorker::doRenameProject(const QString &projectPath, const QString &newProjectName,
                                           const QString &newFileName)
{
    const ProjectDao &projectDao = appDatabase()->projectDao;
    Project project = projectDao.findByFullPath(projectPath);
    if (project.isValid() && project.name() != newProjectName) {
        project.setName(newProjectName);
        projectDao.update(project);
    }
    if (const auto database = openProjectDatabase(projectPath)) {
        if (database->projectMetadataDao.getProjectDisplayName() != newProjectName)
            database->projectMetadataDao.setProjectDisplayName(newProjectName);
    }

    // The display name stays changed even when the folder keeps its name;
    // the unchanged path tells listeners that the folder was not renamed.
    const QString newPath = renameItem(projectPath, projectPath, newFileName);
    emit projectRenamed(projectPath, newPath, newProjectName);
}

void BackgroundTaskWorker::doRenameFile(const QString &projectPath, const QString &filePath,
                                        const QString &newFileName)
{
    renameItem(projectPath, filePath, newFileName);
}

QString BackgroundTaskWorker::renameItem(const QString &projectPath, const QString &filePath,
                                         const QString &newFileName)
{
    const QString oldPath = QDir::cleanPath(filePath);
    const QFileInfo oldInfo(oldPath);
    bool isFolder = oldInfo.isDir();
    const QString newPath = QDir(oldInfo.path()).filePath(newFileName);

    const auto failed = [this, &filePath, &newPath](const char *why) {
        QtLog::debug() << "BackgroundTaskWorker::doRenameFile - failed to rename: " << filePath << " => "
                       << newPath;
        QtLog::warning() << "BackgroundTaskWorker::doRenameFile - " << why << ": " << filePath;
        emit fileRenamed(filePath, filePath);
        return filePath;
    };
    // The new name is a bare name: anything else would move the item elsewhere.
    if (!isUsablePath(filePath) || !isBareFileName(newFileName))
        return failed("not a name within the folder");

    // Renaming the project folder itself moves its database along; its keys
    // are relative to it and stay as they are.
    const bool isProjectFolder = QDir::cleanPath(projectPath) == oldPath;
    const auto database = isProjectFolder ? nullptr : openProjectDatabase(projectPath);
    // Rows left at the new path belong to items gone from there: they go
    // before the item lands, never to pass to it.
    if (database && !isOnDisk(newPath) && !database->fileMetadataDao.removeItemAndBelow(newPath))
        return failed("the project database could not be written");
    // QFile::rename never replaces an existing item.
    if (!QFile::rename(oldPath, newPath))
        return failed("not renamed on disk");
    // Position, marks, cover and templates go along; where they cannot, the
    // item takes its old name again rather than lose them (a draft would be
    // published).
    if (database && !database->fileMetadataDao.carryRows(oldPath, newPath)) {
        if (QFile::rename(newPath, oldPath))
            return failed("the project database could not be written");
        QtLog::critical() << "BackgroundTaskWorker::doRenameFile - renamed, its records left behind: " << oldPath
                          << " => " << newPath;
    }

    AppConfigDatabase *const appDb = appDatabase();
    Project project = appDb->projectDao.findByFullPath(oldPath);
    if (project.isValid()) {
        project.setFullPath(newPath);
        appDb->projectDao.update(project);
        isFolder = true;
    } else {
        ProjectFile file = appDb->projectFileDao.findByFullPath(oldPath);
        if (file.isValid()) {
            file.setName(QFileInfo(newPath).fileName());
            file.setFullPath(newPath);
            appDb->projectFileDao.update(file);
        }
    }
    if (isFolder) {
        const QList<ProjectFile> files = appDb->projectFileDao.findByParentFolder(oldPath);
        for (ProjectFile file : files) {
            QtLog::debug() << "BackgroundTaskWorker::doRenameFile - id=" << file.id()
                           << ", fullPath=" << file.fullPath() << ", editing=" << (file.editing() ? "true" : "false")
                           << ", opened=" << (file.opened() ? "true" : "false");
            file.setFullPath(descendantNewPath(oldPath, newPath, file.fullPath()));
            appDb->projectFileDao.update(file);
            QtLog::debug() << "BackgroundTaskWorker::doRenameFile - update file path in cache: " << oldPath
                           << " => " << newPath;
        }
    }

    emit fileRenamed(filePath, newPath);
    return newPath;
}

void BackgroundTaskWorker::doDeleteFiles(const QStringList &projectPaths, const QStringList &filePaths)
{
    QStringList failedPaths;
    QStringList keptEntries;
    for (const QString &path : filePaths) {
        QStringList kept;
        if (!deleteOne(projectPaths, path, &kept)) {
            failedPaths.append(path);
            for (const QString &entry : qAsConst(kept))
                keptEntries << (entry == QLatin1String(".") ? path : QDir(path).filePath(entry));
        }
    }
    emit filesDeleted(filePaths, failedPaths, keptEntries);
}

bool BackgroundTaskWorker::deleteOne(const QStringList &projectPaths, const QString &path, QStringList *kept)
{
    const QString target = QDir::cleanPath(path);
    if (!isUsablePath(path) || target == QDir::rootPath() || target == QDir::cleanPath(QDir::homePath())) {
        QtLog::warning() << "BackgroundTaskWorker::doDeleteFiles - refused to remove: " << path;
        return false;
    }

    // A link is removed as a link: its target, even a folder, stays untouched.
    const QFileInfo info(target);
    const bool isFolder = info.isDir() && !info.isSymLink();
    if (isFolder) {
        // By the bytes of the names, all or nothing: a name that is not UTF-8
        // is no reason to delete the rest and keep the folder.
        const bool removed = TreeRemoval::removeFolder(target, kept);
        QtLog::debug() << (removed ? "BackgroundTaskWorker::doDeleteFiles - removed dir: "
                                   : "BackgroundTaskWorker::doDeleteFiles - failed to remove dir: ")
                       << target;
        if (!removed)
            QtLog::warning() << "BackgroundTaskWorker::doDeleteFiles - kept in " << target << ": "
                             << kept->join(QStringLiteral(", "));
    } else {
        const bool removed = QFile::remove(target);
        QtLog::debug() << (removed ? "BackgroundTaskWorker::doDeleteFiles - removed file: "
                                   : "BackgroundTaskWorker::doDeleteFiles - failed to remove file: ")
                       << target;
    }
    const bool gone = !isOnDisk(target);

    // Records go with what has left the disk and stay with what is still there.
    // A project database that went with the deleted folder needs nothing.
    const QString projectPath = checkProjectPath(projectPaths, target);
    const auto database = (!projectPath.isEmpty() && QFileInfo(projectPath).isDir())
        ? openProjectDatabase(projectPath)
        : nullptr;
    const ProjectFileDao &fileDao = appDatabase()->projectFileDao;

    if (!isFolder) {
        if (gone) {
            if (database)
                database->fileMetadataDao.removeByFullPath(target);
            fileDao.removeByFullPath(target);
            QtLog::debug() << "BackgroundTaskWorker::doDeleteFiles - removed from db: " << target;
        }
        return gone;
    }

    if (database) {
        const FileMetadataDao &metadataDao = database->fileMetadataDao;
        // Every row below the folder, at any depth, so that no mark or position
        // re-attaches to a later item of the same path.
        const FileMetadata::ListPtr descendants = metadataDao.findDescendantsByDirPath(target);
        for (const FileMetadata::Ptr &row : *descendants) {
            if (gone || !isOnDisk(absoluteMetadataPath(projectPath, row->fullPath())))
                metadataDao.removeById(row->id());
        }
        if (gone)
            metadataDao.removeByFullPath(target);
    }
    if (gone)
        appDatabase()->projectDao.removeByFullPath(target);
    const QList<ProjectFile> files = fileDao.findByParentFolder(target);
    for (const ProjectFile &file : files) {
        if (gone || !isOnDisk(file.fullPath())) {
            fileDao.removeByFullPath(file.fullPath());
            QtLog::debug() << "BackgroundTaskWorker::doDeleteFiles - removed from db: " << file.fullPath();
        }
    }
    return gone;
}
