/*
 * Cuts a page's HTML into a const Page and passes it from the writing thread to the view, keyed by
 * preview file. cut() does the shared work, and qyPreparedFinished() adds the block splitting and
 * heading ids before the page becomes const. The mutex guards only the map, so cutting runs
 * outside the lock.
 */
#include "app/preview/PreviewPreparedPages.h"

#include "app/preview/PreviewPageUpdater.h"

#include <QMutexLocker>

PreviewPreparedPages *PreviewPreparedPages::get()
{
    static PreviewPreparedPages instance;
    return &instance;
}

namespace {

std::shared_ptr<const PreviewPreparedPages::Page> qyPreparedFinished(std::shared_ptr<PreviewPreparedPages::Page> page)
{
    if (page->blocks.isValid())
        page->blocks.splitLongBlocks(PreviewPreparedPages::SPLIT_AHEAD_MIN_CHARS);
    // Compared with the shown page's on the window's thread.
    if (!page->scripts)
        page->blocks.noteHeadingIds();
    return page;
}

} // namespace

std::shared_ptr<const PreviewPreparedPages::Page> PreviewPreparedPages::prepare(const QString &html)
{
    return qyPreparedFinished(cut(html));
}

std::shared_ptr<PreviewPreparedPages::Page> PreviewPreparedPages::cut(const QString &html)
{
    auto page = std::make_shared<Page>();
    page->html = html;
    QString content;
    page->split = PreviewPageUpdater::splitPage(html, &page->frameKey, &content);
    // A page that cannot be split counts as having scripts, so its blocks stay empty.
    page->scripts = !page->split || PreviewPageUpdater::hasOwnScripts(content);
    if (!page->scripts)
        page->blocks = PreviewHtmlBlocks(content);
    return page;
}

std::shared_ptr<const PreviewPreparedPages::Page> PreviewPreparedPages::prepareToWrite(const QString &html)
{
    std::shared_ptr<Page> page = cut(html);
    const int open = html.indexOf(PreviewPageUpdater::CONTENT_OPEN);
    // The last closing marker is taken, so one inside the document does not end the content early.
    const int close = html.lastIndexOf(PreviewPageUpdater::CONTENT_CLOSE);
    const int start = open + PreviewPageUpdater::CONTENT_OPEN.size();
    if (page->scripts || !page->blocks.isValid() || page->blocks.html().size() < PreviewPageUpdater::PARTS_MIN_CHARS
        || open < 0 || close < start)
        return qyPreparedFinished(std::move(page));
    // Grouping changes the HTML, so the page is cut again: its html and blocks must describe the
    // same text.
    return prepare(html.left(start) + page->blocks.groupedHtml() + html.mid(close));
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
