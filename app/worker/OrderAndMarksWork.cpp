// Manual order of a folder's children and the draft and unlisted marks: the
// requests of BackgroundTask, their do-slots on the worker thread and their
// connections. All of them write file_metadata rows of one project database.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"

#include "core/db/DbConnection.h"
#include "core/db/ProjectConfigDatabase.h"
#include "utils/QtLog.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

// ---- Front (GUI thread) ----

void BackgroundTask::saveSortedPaths(const QString &projectPath, const QString &parentPath,
                                     const QStringList &childrenPaths)
{
    emit m_worker->saveSortedPaths(projectPath, parentPath, childrenPaths);
}

void BackgroundTask::markAsDraft(const QString &projectPath, const QStringList &filePaths)
{
    emit m_worker->markAsDraft(projectPath, filePaths);
}

void BackgroundTask::unmarkAsDraft(const QString &projectPath, const QStringList &filePaths)
{
    emit m_worker->unmarkAsDraft(projectPath, filePaths);
}

void BackgroundTask::markAsUnlisted(const QString &projectPath, const QStringList &filePaths)
{
    emit m_worker->markAsUnlisted(projectPath, filePaths);
}

void BackgroundTask::unmarkAsUnlisted(const QString &projectPath, const QStringList &filePaths)
{
    emit m_worker->unmarkAsUnlisted(projectPath, filePaths);
}

void BackgroundTask::connectOrderAndMarksResults()
{
    connect(m_worker, &BackgroundTaskWorker::markedAsDraft, this, &BackgroundTask::markedAsDraft);
    connect(m_worker, &BackgroundTaskWorker::unmarkedAsDraft, this, &BackgroundTask::unmarkedAsDraft);
    connect(m_worker, &BackgroundTaskWorker::markedAsUnlisted, this, &BackgroundTask::markedAsUnlisted);
    connect(m_worker, &BackgroundTaskWorker::unmarkedAsUnlisted, this, &BackgroundTask::unmarkedAsUnlisted);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectOrderAndMarksRequests()
{
    connect(this, &BackgroundTaskWorker::saveSortedPaths, this, &BackgroundTaskWorker::doSaveSortedPaths);
    connect(this, &BackgroundTaskWorker::markAsDraft, this, &BackgroundTaskWorker::doMarkAsDraft);
    connect(this, &BackgroundTaskWorker::unmarkAsDraft, this, &BackgroundTaskWorker::doUnmarkAsDraft);
    connect(this, &BackgroundTaskWorker::markAsUnlisted, this, &BackgroundTaskWorker::doMarkAsUnlisted);
    connect(this, &BackgroundTaskWorker::unmarkAsUnlisted, this, &BackgroundTaskWorker::doUnmarkAsUnlisted);
}

void BackgroundTaskWorker::doSaveSortedPaths(const QString &projectPath, const QString &parentPath,
                                             const QStringList &childrenPaths)
{
    const auto database = openProjectDatabase(projectPath);
    if (!database) {
        QtLog::warning() << "BackgroundTaskWorker::doSaveSortedPaths - no project database: " << projectPath;
        return;
    }
    const FileMetadataDao &metadataDao = database->fileMetadataDao;

    QHash<QString, FileMetadata::Ptr> rowsByPath;
    const FileMetadata::ListPtr children = metadataDao.findChildrenByDirPath(parentPath);
    for (const FileMetadata::Ptr &row : *children)
        rowsByPath.insert(absoluteMetadataPath(projectPath, row->fullPath()), row);

    // Positions 1..n in list order, rewritten for the whole folder every time.
    qint64 position = 0;
    for (const QString &childPath : childrenPaths) {
        ++position;
        FileMetadata::Ptr row = rowsByPath.take(childPath);
        if (!row) {
            // A path named twice, or one outside the folder, may have a row all the same.
            row = metadataDao.findByFullPath(childPath);
            if (!row)
                row = std::make_shared<FileMetadata>(childPath);
        }
        row->setPositionId(position);
        metadataDao.addOrUpdate(*row);
    }
    // Children the list leaves out lose their whole row; a row whose file is
    // gone stays, marks and all, for the file may come back or another prove
    // to be it.
    for (auto row = rowsByPath.cbegin(); row != rowsByPath.cend(); ++row) {
        const QFileInfo file(row.key());
        if (file.exists() || file.isSymLink())
            metadataDao.removeById(row.value()->id());
    }
}

void BackgroundTaskWorker::doMarkAsDraft(const QString &projectPath, const QStringList &filePaths)
{
    const bool success = writeMark(projectPath, filePaths, Mark::Draft, true);
    emit markedAsDraft(filePaths, success);
}

void BackgroundTaskWorker::doUnmarkAsDraft(const QString &projectPath, const QStringList &filePaths)
{
    const bool success = writeMark(projectPath, filePaths, Mark::Draft, false);
    emit unmarkedAsDraft(filePaths, success);
}

void BackgroundTaskWorker::doMarkAsUnlisted(const QString &projectPath, const QStringList &filePaths)
{
    const bool success = writeMark(projectPath, filePaths, Mark::Unlisted, true);
    emit markedAsUnlisted(filePaths, success);
}

void BackgroundTaskWorker::doUnmarkAsUnlisted(const QString &projectPath, const QStringList &filePaths)
{
    const bool success = writeMark(projectPath, filePaths, Mark::Unlisted, false);
    emit unmarkedAsUnlisted(filePaths, success);
}

bool BackgroundTaskWorker::writeMark(const QString &projectPath, const QStringList &filePaths, Mark mark,
                                     bool value)
{
    if (filePaths.isEmpty())
        return true;
    const auto database = openProjectDatabase(projectPath);
    if (!database) {
        QtLog::warning() << "BackgroundTaskWorker::writeMark - no project database: " << projectPath;
        return false;
    }
    const FileMetadataDao &metadataDao = database->fileMetadataDao;
    auto setMark = [mark, value](FileMetadata &row) {
        if (mark == Mark::Draft)
            row.setIsDraft(value);
        else
            row.setIsUnlisted(value);
    };

    // All the rows or none: a mark is shown only once it is stored, and a
    // selection is never left half marked.
    DbTransaction transaction(database->connection());
    const auto refused = [&](const QString &path) {
        QtLog::warning() << "BackgroundTaskWorker::writeMark - the project database refused the write: " << path;
        if (transaction.isActive())
            transaction.rollback();
        return false;
    };
    QSet<QString> withRow;
    const FileMetadata::ListPtr rows = metadataDao.findByFullPaths(filePaths);
    if (!rows)
        return refused(projectPath);
    for (const FileMetadata::Ptr &row : *rows) {
        withRow.insert(absoluteMetadataPath(projectPath, row->fullPath()));
        setMark(*row);
        if (!metadataDao.addOrUpdate(*row))
            return refused(row->fullPath());
    }
    // A missing row already means unmarked: only setting a mark creates one.
    if (value) {
        for (const QString &path : filePaths) {
            if (withRow.contains(path))
                continue;
            withRow.insert(path);
            FileMetadata row(path);
            setMark(row);
            if (!metadataDao.addOrUpdate(row))
                return refused(path);
        }
    }
    if (transaction.isActive() && !transaction.commit())
        return refused(projectPath);
    return true;
}
