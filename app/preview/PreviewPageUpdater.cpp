#include "app/preview/PreviewPageUpdater.h"

#include "app/preview/PreviewPageEmptying.h"
#include "app/preview/PreviewPartsLoad.h"
#include "app/preview/PreviewViewportHold.h"
#include "app/preview/PreviewWebPage.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QWebView>

const QString PreviewPageUpdater::CONTENT_OPEN = QStringLiteral("<main class=\"doc-content\">");
const QString PreviewPageUpdater::CONTENT_CLOSE = QStringLiteral("</main>");

PreviewPageUpdater::PreviewPageUpdater(QWebView *view, PreviewViewportHold *viewportHold)
    : QObject(view)
    , m_view(view)
    , m_parts(new PreviewPartsLoad(view, this))
    , m_emptying(new PreviewPageEmptying(view, viewportHold, this))
    , m_inPlace(new PreviewInPlaceUpdate(view, &m_shown, this))
{
    connect(m_view, &QWebView::loadFinished, this, &PreviewPageUpdater::onLoadFinished);
    connect(m_parts, &PreviewPartsLoad::partsShown, this, &PreviewPageUpdater::partsShown);
    connect(m_parts, &PreviewPartsLoad::finished, this, &PreviewPageUpdater::onPartsFinished);
    connect(m_parts, &PreviewPartsLoad::failed, this, &PreviewPageUpdater::loadAnew);
    connect(m_emptying, &PreviewPageEmptying::shareTaken, this, &PreviewPageUpdater::viewEmptying);
    connect(m_emptying, &PreviewPageEmptying::emptied, this,
            [this](const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page) {
                if (page)
                    showPage(previewFile, page);
            });
    connect(m_inPlace, &PreviewInPlaceUpdate::replacedInParts, this, [this](const QString &previewFile) {
        m_lastWay = Way::ReplacedInParts;
        emit fileShown(previewFile, true);
    });
    connect(m_inPlace, &PreviewInPlaceUpdate::follows, this, &PreviewPageUpdater::showPage);
    connect(m_inPlace, &PreviewInPlaceUpdate::failed, this, &PreviewPageUpdater::load);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    setPartsClock([clock] { return clock->nsecsElapsed() / 1e6; });
    m_inPlace->setReplacingInPartsLimit(REPLACING_PARTS_MIN_CHARS);
    applyLimits();
}

void PreviewPageUpdater::setPartsClock(std::function<double()> msClock)
{
    m_parts->setClock(msClock);
    m_emptying->setClock(msClock);
    m_inPlace->setClock(std::move(msClock));
}

void PreviewPageUpdater::setPartsLimits(int minChars, int partChars, int sliceMs)
{
    m_partsMinChars = minChars;
    m_partChars = partChars;
    m_partsSliceMs = sliceMs;
    applyLimits();
}

void PreviewPageUpdater::setEmptyingLimits(int minChars, int elements)
{
    m_emptyingMinChars = minChars;
    m_emptyingElements = elements;
    applyLimits();
}

void PreviewPageUpdater::applyLimits()
{
    // A long page's run replaced in parts and the shares it is emptied in
    // are sized by their time as the parts of a load.
    m_parts->setLimits(m_partChars, m_partsSliceMs);
    m_inPlace->setPartLimits(m_partsMinChars, m_partChars, PART_MAX_CHARS, m_partsSliceMs);
    m_emptying->setLimits(m_emptyingElements, EMPTYING_MAX_ELEMENTS, m_partsSliceMs);
}

void PreviewPageUpdater::setInPlaceUpdates(bool enabled)
{
    m_inPlace->setEnabled(enabled);
}

void PreviewPageUpdater::setChangedRunUpdates(bool enabled)
{
    m_inPlace->setChangedRuns(enabled);
}

void PreviewPageUpdater::setReplacingInPartsLimit(int minChars)
{
    m_inPlace->setReplacingInPartsLimit(minChars);
}

bool PreviewPageUpdater::emptying() const
{
    return m_emptying->active();
}

bool PreviewPageUpdater::loadingInParts() const
{
    return m_parts->active();
}

bool PreviewPageUpdater::replacingInParts() const
{
    return m_inPlace->replacingInParts();
}

bool PreviewPageUpdater::splitPage(const QString &html, QString *frameKey, QString *content)
{
    const int open = html.indexOf(CONTENT_OPEN);
    const int close = html.lastIndexOf(CONTENT_CLOSE);
    if (open < 0 || close < open + CONTENT_OPEN.size())
        return false;
    // The title follows the first heading, and the ratio the page scrolls
    // to on load follows the editor: both are updated in place.
    static const QRegularExpression loadRatio(QStringLiteral("data-scroll-ratio=\"[^\"]*\""));
    static const QRegularExpression title(QStringLiteral("<title>[^<>]*</title>"));
    // Each page's scripts carry a nonce of its own: the page shown keeps
    // its own while its document is replaced.
    static const QRegularExpression nonce(QStringLiteral("nonce-[0-9a-f]*'|nonce=\"[0-9a-f]*\""));
    QString prefix = html.left(open);
    prefix.replace(loadRatio, QStringLiteral("data-scroll-ratio=\"\""));
    prefix.replace(title, QStringLiteral("<title></title>"));
    prefix.replace(nonce, QStringLiteral("nonce"));
    *frameKey = prefix + QChar(0) + html.mid(close);
    const int start = open + CONTENT_OPEN.size();
    *content = html.mid(start, close - start);
    return true;
}

bool PreviewPageUpdater::hasOwnScripts(const QString &content)
{
    // Script elements, and event handler attributes inside any tag.
    static const QRegularExpression scripted(QStringLiteral("<script|<[a-z][^<>]*\\son[a-z]+\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    return scripted.match(content).hasMatch();
}

QString PreviewPageUpdater::patchScript(const QString &html)
{
    return PreviewInPlaceUpdate::wholePageScript(html);
}

QString PreviewPageUpdater::runScript(const QString &html, const PreviewHtmlBlocks &shown,
                                      const PreviewHtmlBlocks &next, bool shownChecked)
{
    return PreviewInPlaceUpdate::runScript(html, shown, next, shownChecked);
}

bool PreviewPageUpdater::showFile(const QString &previewFile)
{
    // The renderer cut the page it wrote on its own thread; a file written
    // by anyone else is read and cut here.
    std::shared_ptr<const PreviewPreparedPages::Page> page = PreviewPreparedPages::get()->take(previewFile);
    if (!page)
        page = PreviewPreparedPages::prepare(FileUtils::readFileToString(previewFile, nullptr, "UTF-8"));
    return showPage(previewFile, page);
}

bool PreviewPageUpdater::showPage(const QString &previewFile,
                                  const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    if (m_viewHidden && isLong(*page)) {
        emptyView(heldChars());
        return false;
    }
    // The same page again while the view still loads it (its pictures
    // still coming): started over, the load would ask for every picture
    // once more.
    if (isLoading(previewFile, *page))
        return false;
    // What the view holds now, before the page takes its place.
    const int held = heldChars();
    if (m_inPlace->replacingInParts()) {
        // A newer page of the file whose run is being replaced follows it.
        if (m_inPlace->follow(previewFile, page))
            return false;
        m_inPlace->stop();
    }
    if (m_emptying->active()) {
        // Loaded now, the page would replace at once what is left to empty.
        m_emptying->setNext(previewFile, page);
        return false;
    }
    if (m_parts->active() && m_parts->follow(previewFile, page))
        return false;
    m_parts->stop();
    if (!page->scripts) {
        switch (m_inPlace->replace(previewFile, page)) {
        case PreviewInPlaceUpdate::Outcome::Replaced:
            m_lastWay = m_inPlace->way() == PreviewInPlaceUpdate::Way::WholePage ? Way::ComparedWholePage
                                                                                 : Way::ReplacedChangedRun;
            emit fileShown(previewFile, true);
            return true;
        case PreviewInPlaceUpdate::Outcome::StartedInParts:
            return false;
        case PreviewInPlaceUpdate::Outcome::NotReplaced:
            break;
        }
    }
    // A long page in the view would be taken down in one call by the load
    // of the next one, holding the window as long as it took to lay out:
    // it leaves a share at a time, as when the view is hidden, and the
    // page follows once the view is empty.
    if (held >= m_emptyingMinChars) {
        emptyView(held);
        m_emptying->setNext(previewFile, page);
        return false;
    }
    load(previewFile, page);
    return false;
}

void PreviewPageUpdater::load(const QString &previewFile,
                              const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    if (!loadInParts(previewFile, page))
        loadAnew(previewFile, page);
}

void PreviewPageUpdater::loadAnew(const QString &previewFile,
                                  const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    m_loadingFile = previewFile;
    m_loadingFrameKey = page->frameKey;
    m_loadingPage = page;
    m_loadingHasScripts = page->scripts;
    m_loadingBlocks = page->blocks;
    m_loadingLong = isLong(*page);
    m_inPlace->stop();
    m_shown.file.clear();
    m_emptied = false;
    m_emptying->stop();
    // A load still going on ends, unfinished, within this call: that end is
    // not the new page's.
    m_startingLoad = true;
    PreviewWebPage::load(m_view, QUrl::fromLocalFile(previewFile));
    m_startingLoad = false;
}

bool PreviewPageUpdater::loadInParts(const QString &previewFile,
                                     const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    // A page with scripts of its own (one the preview did not write) loads
    // as a whole.
    if (page->scripts || !page->blocks.isValid() || page->blocks.html().size() < m_partsMinChars)
        return false;
    const QString frame = PreviewPartsLoad::frameOf(*page);
    if (frame.isNull())
        return false;
    m_inPlace->stop();
    m_loadingFile = previewFile;
    m_loadingPage.reset();
    m_loadingFrameKey = page->frameKey;
    m_loadingHasScripts = false;
    m_loadingBlocks = PreviewHtmlBlocks();
    m_loadingLong = true;
    m_shown.file.clear();
    m_emptied = false;
    m_emptying->stop();
    m_parts->start(previewFile, page, frame);
    return true;
}

void PreviewPageUpdater::onPartsFinished(const QString &previewFile,
                                         const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                                         bool checked, const QSet<QVector<int>> &opened)
{
    m_loadingFile.clear();
    m_loadingPage.reset();
    m_shown.file = previewFile;
    m_shown.frameKey = page->frameKey;
    m_shown.hasScripts = false;
    m_shown.blocks = page->blocks;
    m_shown.isLong = true;
    m_shown.checked = checked;
    m_shown.opened = opened;
    m_inPlace->forgetLastRun();
    m_lastWay = Way::LoadedInParts;
    emit fileShown(previewFile, false);
}

bool PreviewPageUpdater::setViewHidden(bool hidden)
{
    m_viewHidden = hidden;
    if (hidden) {
        const bool loadingLong = !m_loadingFile.isEmpty() && m_loadingLong;
        const bool shownLong = !m_shown.file.isEmpty() && m_shown.isLong;
        if (m_parts->active() || loadingLong || shownLong)
            emptyView(heldChars());
        return m_emptied;
    }
    const bool emptied = m_emptied;
    m_emptied = false;
    return emptied;
}

bool PreviewPageUpdater::isLoading(const QString &previewFile, const PreviewPreparedPages::Page &page) const
{
    if (!m_loadingPage || previewFile != m_loadingFile || page.split != m_loadingPage->split)
        return false;
    if (!page.split)
        return page.html == m_loadingPage->html;
    // The part around the document leaves the place to scroll to aside.
    const auto content = [](const QString &html) {
        const int start = html.indexOf(CONTENT_OPEN) + CONTENT_OPEN.size();
        return QStringView(html).mid(start, html.lastIndexOf(CONTENT_CLOSE) - start);
    };
    return page.frameKey == m_loadingPage->frameKey && content(page.html) == content(m_loadingPage->html);
}

bool PreviewPageUpdater::isLong(const PreviewPreparedPages::Page &page) const
{
    return (page.blocks.isValid() ? page.blocks.html().size() : page.html.size()) >= m_partsMinChars;
}

int PreviewPageUpdater::heldChars() const
{
    // What the view holds of a long page: the last page shown, the part of
    // one loading in parts, or one whose run is being replaced.
    if (m_parts->active())
        return m_parts->page()->blocks.html().size();
    if (!m_shown.file.isEmpty() && m_shown.isLong)
        return m_shown.blocks.html().size();
    if (const std::shared_ptr<const PreviewPreparedPages::Page> page = m_inPlace->pageInParts())
        return qMax(m_shown.blocks.html().size(), page->blocks.html().size());
    return 0;
}

void PreviewPageUpdater::emptyView(int chars)
{
    m_inPlace->stop();
    m_parts->stop();
    m_loadingFile.clear();
    m_loadingPage.reset();
    m_loadingBlocks = PreviewHtmlBlocks();
    m_shown.file.clear();
    m_shown.blocks = PreviewHtmlBlocks();
    m_shown.opened.clear();
    m_emptied = true;
    m_emptying->clearNext();
    if (m_emptying->active())
        return;
    // A long page's nodes take the web view as long to take down as to lay
    // out: they go a share at a time, from turns of the event loop.
    if (chars >= m_emptyingMinChars) {
        m_emptying->start();
        return;
    }
    m_view->setHtml(QString());
}

void PreviewPageUpdater::onLoadFinished(bool ok)
{
    if (m_startingLoad || m_loadingFile.isEmpty() || m_view->url() != QUrl::fromLocalFile(m_loadingFile))
        return;
    if (m_parts->active()) {
        m_parts->frameLoaded(ok);
        return;
    }
    const QString file = m_loadingFile;
    m_loadingFile.clear();
    m_loadingPage.reset();
    if (!ok) {
        QtLog::debug() << "PreviewPageUpdater::onLoadFinished - the page did not load: " << file;
        return;
    }
    m_shown.file = file;
    m_shown.frameKey = m_loadingFrameKey;
    m_shown.hasScripts = m_loadingHasScripts;
    m_shown.blocks = std::move(m_loadingBlocks);
    m_shown.opened.clear();
    m_shown.isLong = m_loadingLong;
    m_shown.checked = false;
    m_inPlace->forgetLastRun();
    m_lastWay = Way::Loaded;
    m_loadingBlocks = PreviewHtmlBlocks();
    emit fileShown(file, false);
}
