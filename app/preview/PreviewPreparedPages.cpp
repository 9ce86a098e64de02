#include "app/preview/PreviewPreparedPages.h"

#include "app/preview/PreviewPageUpdater.h"

#include <QMutexLocker>

PreviewPreparedPages *PreviewPreparedPages::get()
{
    static PreviewPreparedPages instance;
    return &instance;
}

std::shared_ptr<const PreviewPreparedPages::Page> PreviewPreparedPages::prepare(const QString &html)
{
    auto page = std::make_shared<Page>();
    page->html = html;
    QString content;
    page->split = PreviewPageUpdater::splitPage(html, &page->frameKey, &content);
    page->scripts = !page->split || PreviewPageUpdater::hasOwnScripts(content);
    if (!page->scripts)
        page->blocks = PreviewHtmlBlocks(content);
    return page;
}

void PreviewPreparedPages::put(const QString &previewFile, std::shared_ptr<const Page> page)
{
    const QMutexLocker locker(&m_mutex);
    m_pages.insert(previewFile, std::move(page));
}

std::shared_ptr<const PreviewPreparedPages::Page> PreviewPreparedPages::take(const QString &previewFile)
{
    const QMutexLocker locker(&m_mutex);
    return m_pages.take(previewFile);
}
