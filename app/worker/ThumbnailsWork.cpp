// Image thumbnails: the request of BackgroundTask that collects a project's
// images and fills ImageThumbnailsCache with reduced pictures, batch by batch,
// its do-slot on the worker thread and its connection. Batches are announced
// on SignalBus. The worker makes QImages only; pixmaps are made on the GUI
// thread when the cache is read there.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"

#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "app/shell/SignalBus.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QDirIterator>
#include <QImage>

namespace {

const QStringList IMAGE_PATTERNS = {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.svg"),
                                    QStringLiteral("*.gif"), QStringLiteral("*.bmp")};
const int MAX_IMAGE_PATHS = 1000;
const int BATCH_SIZE = 4;

} // namespace

// ---- Front (GUI thread) ----

void BackgroundTask::generateImageThumbnails(const QString &projectPath, const QString &currentDocPath)
{
    emit m_worker->generateImageThumbnails(projectPath, currentDocPath);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectThumbnailsRequests()
{
    connect(this, &BackgroundTaskWorker::generateImageThumbnails, this,
            &BackgroundTaskWorker::doGenerateImageThumbnails);
}

void BackgroundTaskWorker::doGenerateImageThumbnails(const QString &projectPath, const QString &currentDocPath)
{
    QString siteOutputPath;
    QString pdfOutputPath;
    const Project project = appDatabase()->projectDao.findByFullPath(projectPath);
    if (project.isValid()) {
        siteOutputPath = project.siteOutputPath();
        pdfOutputPath = project.pdfOutputPath();
    }

    // Hidden entries are skipped and linked folders not followed.
    QDirIterator iterator(projectPath, IMAGE_PATTERNS, QDir::Files, QDirIterator::Subdirectories);
    QStringList imagePaths;
    while (imagePaths.size() < MAX_IMAGE_PATHS && iterator.hasNext()) {
        const QString path = iterator.next();
        if (!siteOutputPath.isEmpty() && FileUtils::isParent(siteOutputPath, path))
            continue;
        if (!pdfOutputPath.isEmpty() && FileUtils::isParent(pdfOutputPath, path))
            continue;
        imagePaths.append(path);
    }
    ImageThumbnailsCache::sort(imagePaths);

    QStringList batch;
    for (const QString &path : qAsConst(imagePaths)) {
        batch.append(path);
        if (batch.size() == BATCH_SIZE) {
            generateImageThumbnailsInternally(projectPath, currentDocPath, batch);
            batch.clear();
        }
    }
    generateImageThumbnailsInternally(projectPath, currentDocPath, batch);
}

void BackgroundTaskWorker::generateImageThumbnailsInternally(const QString &projectPath, const QString &currentDocPath,
                                                             const QStringList &imagePaths)
{
    for (const QString &path : imagePaths) {
        if (ImageThumbnailsCache::contains(path)) {
            QtLog::debug() << "BackgroundTaskWorker::generateImageThumbnailsInternally - found in cache: " << path;
            continue;
        }
        QtLog::debug() << "BackgroundTaskWorker::generateImageThumbnailsInternally - loading image: " << path;
        // Decoded at the reduced size where the format allows it.
        QSize originalSize;
        const QImage image = ImageThumbnailsCache::readImage(path, &originalSize);
        ImageThumbnailsCache::insert(path, image, originalSize);
    }
    emit SignalBus::get()->imageThumbnailsGenerated(projectPath, currentDocPath, imagePaths);
}
