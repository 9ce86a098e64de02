// Preview pages: the requests of BackgroundTask that build the HTML5 preview
// page of a Markdown or rich-text document, their do-slots on the worker
// thread and their connections.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"
#include "app/worker/PreviewPageBuilder.h"

#include "appearance/preview/PreviewStyle.h"
#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QFileInfo>

// ---- Front (GUI thread) ----

void BackgroundTask::createMarkdownPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                const QString &mdText, double scrollRatio)
{
    emit m_worker->createMarkdownPreviewHtml5(projectPath, filePath, mdText, scrollRatio);
}

void BackgroundTask::createRichTextPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                const QString &rtHtml, double scrollRatio)
{
    emit m_worker->createRichTextPreviewHtml5(projectPath, filePath, rtHtml, scrollRatio);
}

void BackgroundTask::connectPreviewResults()
{
    connect(m_worker, &BackgroundTaskWorker::previewHtml5FileCreated, this, &BackgroundTask::previewHtml5FileCreated);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectPreviewRequests()
{
    connect(this, &BackgroundTaskWorker::createMarkdownPreviewHtml5, this,
            &BackgroundTaskWorker::doCreateMarkdownPreviewHtml5);
    connect(this, &BackgroundTaskWorker::createRichTextPreviewHtml5, this,
            &BackgroundTaskWorker::doCreateRichTextPreviewHtml5);
}

void BackgroundTaskWorker::doCreateMarkdownPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                        const QString &mdText, double scrollRatio)
{
    const QString stylePath = PreviewStyle::stylePathForDocument(projectPath, filePath);
    const QString page =
        PreviewPageBuilder::createMarkdownPreviewHtml5Internally(filePath, stylePath, mdText, scrollRatio);
    writePreviewPage(filePath, stylePath, page);
}

void BackgroundTaskWorker::doCreateRichTextPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                        const QString &rtHtml, double scrollRatio)
{
    const QString stylePath = PreviewStyle::stylePathForDocument(projectPath, filePath);
    const QString page =
        PreviewPageBuilder::createRichTextPreviewHtml5Internally(filePath, stylePath, rtHtml, scrollRatio);
    writePreviewPage(filePath, stylePath, page);
}

void BackgroundTaskWorker::writePreviewPage(const QString &filePath, const QString &stylePath, const QString &page)
{
    const QString previewFile = PathUtils::previewCachePath(filePath);
    // A page that did not reach the disk is not announced: the preview would
    // show the previous page as if it were the current one.
    if (!FileUtils::writeStringToFile(previewFile, page, "UTF-8")) {
        QtLog::warning() << "BackgroundTaskWorker::writePreviewPage - the preview page could not be written: "
                         << previewFile;
        return;
    }
    emit previewHtml5FileCreated(previewFile, QFileInfo(stylePath).completeBaseName());
}
