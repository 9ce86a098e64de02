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

// A document has at most one preview job waiting: a newer request while its
// job waits replaces the job's text (see PreviewRequestQueue).
static void qyPreviewQueueRequest(BackgroundTaskWorker *worker, const PreviewRequestQueue::Request &request)
{
    const quint64 ticket = worker->previewRequests()->add(request);
    if (ticket != 0)
        emit worker->createPreviewHtml5(request.filePath, ticket);
}

void BackgroundTask::createMarkdownPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                const QString &mdText, double scrollRatio)
{
    qyPreviewQueueRequest(m_worker, {false, projectPath, filePath, mdText, scrollRatio});
}

void BackgroundTask::createRichTextPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                const QString &rtHtml, double scrollRatio)
{
    qyPreviewQueueRequest(m_worker, {true, projectPath, filePath, rtHtml, scrollRatio});
}

void BackgroundTask::connectPreviewResults()
{
    connect(m_worker, &BackgroundTaskWorker::previewHtml5FileCreated, this, &BackgroundTask::previewHtml5FileCreated);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectPreviewRequests()
{
    connect(this, &BackgroundTaskWorker::createPreviewHtml5, this, &BackgroundTaskWorker::doCreatePreviewHtml5);
}

void BackgroundTaskWorker::doCreatePreviewHtml5(const QString &filePath, quint64 ticket)
{
    PreviewRequestQueue::Request request;
    if (!m_previewRequests->take(filePath, ticket, &request)) {
        QtLog::debug() << "BackgroundTaskWorker::doCreatePreviewHtml5 - superseded, filePath=" << filePath;
        return;
    }
    const QString stylePath = PreviewStyle::stylePathForDocument(request.projectPath, request.filePath);
    const QString page = request.richText
        ? PreviewPageBuilder::createRichTextPreviewHtml5Internally(request.filePath, stylePath, request.text,
                                                                  request.scrollRatio)
        : PreviewPageBuilder::createMarkdownPreviewHtml5Internally(request.filePath, stylePath, request.text,
                                                                  request.scrollRatio);
    writePreviewPage(request.filePath, stylePath, page);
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
