// Preview pages: the requests of BackgroundTask that build the HTML5 preview
// page of a Markdown or rich-text document. They run on the preview
// renderer's own thread (PreviewRenderer), not behind the worker's jobs.

#include "app/worker/BackgroundTask.h"
#include "app/worker/PreviewRenderer.h"

#include "utils/thread/ThreadHandOver.h"

#include <QCoreApplication>

// A document has at most one preview job waiting: a newer request while its
// job waits replaces the job's text (see PreviewRequestQueue).
static void qyPreviewQueueRequest(PreviewRenderer *renderer, const PreviewRequestQueue::Request &request)
{
    const quint64 ticket = renderer->requests()->add(request);
    if (ticket != 0)
        emit renderer->createPreviewHtml5(request.filePath, ticket);
}

void BackgroundTask::createMarkdownPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                const QString &mdText, double scrollRatio)
{
    qyPreviewQueueRequest(m_previewRenderer, {false, projectPath, filePath, mdText, scrollRatio});
}

void BackgroundTask::createRichTextPreviewHtml5(const QString &projectPath, const QString &filePath,
                                                const QString &rtHtml, double scrollRatio)
{
    qyPreviewQueueRequest(m_previewRenderer, {true, projectPath, filePath, rtHtml, scrollRatio});
}

void BackgroundTask::connectPreviewResults()
{
    m_previewRenderer = new PreviewRenderer();
    m_previewRenderer->moveToThread(&m_previewThread);
    connect(&m_previewThread, &QThread::finished, m_previewRenderer, &QObject::deleteLater);
    connect(m_previewRenderer, &PreviewRenderer::previewHtml5FileCreated, this,
            &BackgroundTask::previewHtml5FileCreated);
    m_previewThread.setObjectName(QStringLiteral("PreviewRenderer"));
    m_previewThread.start(QThread::InheritPriority);
}

void BackgroundTask::stopPreviewThread()
{
    // As the worker: waiting jobs are dropped, the running one ends.
    QCoreApplication::removePostedEvents(m_previewRenderer, QEvent::MetaCall);
    ThreadHandOver::release(PreviewRenderer::handOverKey());
    m_previewThread.quit();
    m_previewThread.wait();
    ThreadHandOver::acquire(PreviewRenderer::handOverKey());
}
