#include "app/worker/PreviewRenderer.h"

#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewPreparedPages.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/thread/ThreadHandOver.h"

#include <QFileInfo>

PreviewRenderer::PreviewRenderer(QObject *parent)
    : QObject(parent)
{
    // First of all connections: jobs are emitted on the GUI thread and
    // results on the renderer's thread, each marked before it is posted.
    ThreadHandOver::releaseOnEverySignal(this, handOverKey());
    connect(this, &PreviewRenderer::createPreviewHtml5, this, &PreviewRenderer::doCreatePreviewHtml5);
}

PreviewRenderer::~PreviewRenderer()
{
    // Deleted on its own thread when that finishes.
    ThreadHandOver::release(handOverKey());
}

QString PreviewRenderer::previewOwnerFolder(const QString &projectPath, const QString &filePath)
{
    return projectPath.isEmpty() ? QFileInfo(filePath).absolutePath() : projectPath;
}

const void *PreviewRenderer::handOverKey()
{
    return &staticMetaObject;
}

bool PreviewRenderer::event(QEvent *event)
{
    ThreadHandOver::acquire(handOverKey());
    return QObject::event(event);
}

void PreviewRenderer::doCreatePreviewHtml5(const QString &filePath, quint64 ticket)
{
    PreviewRequestQueue::Request request;
    if (!m_requests->take(filePath, ticket, &request)) {
        QtLog::debug() << "PreviewRenderer::doCreatePreviewHtml5 - superseded, filePath=" << filePath;
        return;
    }
    // Quitting drops the render: a reading of its markup under way ends at
    // once.
    const std::shared_ptr<PreviewRequestQueue> requests = m_requests;
    const PreviewHtmlParse::Watch dropWatch([requests] { return requests->stopped(); });
    const QString stylePath = PreviewStyle::stylePathForDocument(request.projectPath, request.filePath);
    const QString page = request.richText
        ? PreviewPageBuilder::createRichTextPreviewHtml5Internally(request.filePath, stylePath, request.text,
                                                                  request.scrollRatio)
        : PreviewPageBuilder::createMarkdownPreviewHtml5Internally(request.filePath, stylePath, request.text,
                                                                  request.scrollRatio);
    // Quitting: the page is not wanted any more.
    if (m_requests->stopped())
        return;
    writePreviewPage(request.projectPath, request.filePath, stylePath, page);
}

void PreviewRenderer::writePreviewPage(const QString &projectPath, const QString &filePath,
                                       const QString &stylePath, const QString &page)
{
    // Each project's pages lie in a folder of its own, the only one of the
    // cache its previews may read.
    const QString previewFile = PathUtils::previewCachePath(previewOwnerFolder(projectPath, filePath), filePath);
    // Cut here for the web view, so that a long page is not cut on the GUI
    // thread; a long document's blocks are written in groups.
    std::shared_ptr<const PreviewPreparedPages::Page> prepared = PreviewPreparedPages::prepareToWrite(page);
    if (m_requests->stopped())
        return;
    // A page that did not reach the disk is not announced: the preview would
    // show the previous page as if it were the current one.
    if (!FileUtils::writeStringToFile(previewFile, prepared->html, "UTF-8")) {
        QtLog::warning() << "PreviewRenderer::writePreviewPage - the preview page could not be written: "
                         << previewFile;
        return;
    }
    PreviewPreparedPages::get()->put(previewFile, std::move(prepared));
    emit previewHtml5FileCreated(previewFile, QFileInfo(stylePath).completeBaseName());
}
