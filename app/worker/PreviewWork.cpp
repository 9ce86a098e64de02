// Preview pages: the requests of BackgroundTask that build the HTML5 preview
// page of a Markdown or rich-text document. They run on the preview
// renderer's own thread (PreviewRenderer), not behind the worker's jobs.

#include "app/worker/BackgroundTask.h"
#include "app/worker/PreviewRenderer.h"

#include "utils/thread/ThreadHandOver.h"

#include "utils/QtLog.h"

#include <QCoreApplication>

#include <atomic>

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
    m_previewThread = new QThread();
    m_previewRenderer = new PreviewRenderer();
    m_previewRenderer->moveToThread(m_previewThread);
    connect(m_previewThread, &QThread::finished, m_previewRenderer, &QObject::deleteLater);
    connect(m_previewRenderer, &PreviewRenderer::previewHtml5FileCreated, this,
            &BackgroundTask::previewHtml5FileCreated);
    m_previewThread->setObjectName(QStringLiteral("PreviewRenderer"));
    m_previewThread->start(QThread::InheritPriority);
}

namespace {
std::atomic<bool> s_previewRenderLeft{false};
} // namespace

bool BackgroundTask::previewRenderLeftRunning()
{
    return s_previewRenderLeft.load();
}

void BackgroundTask::stopPreviewThread()
{
    // Quitting never waits for a render: waiting jobs are dropped, the one
    // running writes nothing and ends at its next step. A render that does
    // not end within a moment (a long document's step) is left to end in
    // the background, its thread with it, while the program goes on
    // quitting.
    m_previewRenderer->requests()->stop();
    QCoreApplication::removePostedEvents(m_previewRenderer, QEvent::MetaCall);
    ThreadHandOver::release(PreviewRenderer::handOverKey());
    m_previewThread->quit();
    if (!m_previewThread->wait(PREVIEW_STOP_GRACE_MS)) {
        QtLog::info() << "BackgroundTask::stopPreviewThread - the preview render ends in the background";
        s_previewRenderLeft.store(true);
        m_previewThread = nullptr;
        m_previewRenderer = nullptr;
        return;
    }
    ThreadHandOver::acquire(PreviewRenderer::handOverKey());
    delete m_previewThread;
    m_previewThread = nullptr;
}
