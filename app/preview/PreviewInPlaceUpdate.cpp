#include "app/preview/PreviewInPlaceUpdate.h"

#include "app/preview/PreviewPageScripts.h"
#include "utils/QtLog.h"

#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {
// Past this size the engine compares and parses more slowly than it loads.
const int QY_IN_PLACE_MAX_CHARS = 400 * 1024;
} // namespace

PreviewInPlaceUpdate::PreviewInPlaceUpdate(QWebView *view, PreviewShownPage *shown, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_shown(shown)
{
    // A timer of no interval runs once a turn of the event loop, after the
    // events already waiting (the view's paint, the window's input).
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PreviewInPlaceUpdate::replaceSome);
}

PreviewInPlaceUpdate::~PreviewInPlaceUpdate() = default;

void PreviewInPlaceUpdate::setPartLimits(int longChars, int partChars, int maxPartChars, int sliceMs)
{
    m_longChars = longChars;
    m_pace.setLimits(partChars, maxPartChars, sliceMs);
}

QString PreviewInPlaceUpdate::wholePageScript(const QString &html)
{
    static const QString function = PreviewPageScripts::function("html", PreviewPageScripts::PATCH);
    return function + QLatin1Char('(') + PreviewPageScripts::jsString(html) + QLatin1Char(')');
}

QString PreviewInPlaceUpdate::runScript(const QString &html, const PreviewHtmlBlocks &shown,
                                        const PreviewHtmlBlocks &next, bool shownChecked)
{
    if (!shown.isValid() || !next.isValid())
        return QString();
    const PreviewChangedRun run(shown, next);
    const PreviewHtmlBlocks::Change &change = run.change();
    return runPartScript(html, run, shownChecked ? 0 : -1, true, change.head, run.shown().blocks().size(),
                         change.oldEnd - change.head, change.head, change.newEnd, true);
}

bool PreviewInPlaceUpdate::follow(const QString &previewFile,
                                  const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    // A newer page of the file whose run is being replaced follows it.
    if (!m_patch || previewFile != m_patch->file || page->scripts || page->frameKey != m_patch->page->frameKey)
        return false;
    m_nextPage = page;
    return true;
}

std::shared_ptr<const PreviewPreparedPages::Page> PreviewInPlaceUpdate::pageInParts() const
{
    return m_patch ? m_patch->page : nullptr;
}

int PreviewInPlaceUpdate::knownDepth(const PreviewChangedRun &run) const
{
    if (!m_shown->checked)
        return -1;
    if (m_lastRunShown)
        return run.sharedDepth(m_lastRun);
    // The elements a load in parts opened got their content in runs whose
    // names it checked.
    int depth = 0;
    while (depth < run.path().size() && m_shown->opened.contains(run.path().mid(0, depth + 1)))
        ++depth;
    return depth;
}

QString PreviewInPlaceUpdate::runPartScript(const QString &html, const PreviewChangedRun &run, int knownDepth,
                                            bool first, int at, int count, int removed, int from, int to, bool last)
{
    // The title and the ratio the page scrolls to on load, as written.
    QString title;
    QString ratio;
    if (!PreviewPageScripts::titleAndRatio(html, &title, &ratio))
        return QString();
    // What main and each element down the path hold: before the first part
    // of a run the shown page's nodes, checked by their names (main's only
    // by their number when known); then as many as the parts before left.
    const int depth = run.path().size();
    QStringList levelNames;
    QStringList levelCounts;
    QStringList path;
    QStringList pathNames;
    for (int i = 0; i <= depth; ++i) {
        const PreviewHtmlBlocks &level = run.shownLevel(i);
        const bool named = first && i > knownDepth;
        levelNames << (named ? PreviewPageScripts::jsString(level.names(0, level.blocks().size()))
                             : QStringLiteral("null"));
        levelCounts << QString::number(i == depth ? count : level.blocks().size());
        if (i < depth) {
            path << QString::number(run.path().at(i));
            pathNames << PreviewPageScripts::jsString(run.pathNames().at(i));
        }
    }
    static const QString function = PreviewPageScripts::function(
        "path, pathNames, levelNames, levelCounts, head, removed, html, addedNames, holderName, title, ratio",
        PreviewPageScripts::RUN);
    const auto array = [](const QStringList &items) {
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    return function + QLatin1Char('(') + array(path) + QLatin1Char(',') + array(pathNames) + QLatin1Char(',')
        + array(levelNames) + QLatin1Char(',') + array(levelCounts) + QLatin1Char(',') + QString::number(at)
        + QLatin1Char(',') + QString::number(removed) + QLatin1Char(',')
        + PreviewPageScripts::jsString(run.next().htmlOf(from, to)) + QLatin1Char(',')
        + PreviewPageScripts::jsString(run.next().names(from, to)) + QLatin1Char(',')
        + PreviewPageScripts::jsString(run.holderName()) + QLatin1Char(',')
        + (last ? PreviewPageScripts::jsString(title) : QStringLiteral("null")) + QLatin1Char(',')
        + PreviewPageScripts::jsString(ratio) + QLatin1Char(')');
}

PreviewInPlaceUpdate::Outcome
PreviewInPlaceUpdate::replace(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    if (!m_enabled || m_shown->hasScripts || previewFile != m_shown->file || page->frameKey != m_shown->frameKey
        || m_view->url() != QUrl::fromLocalFile(previewFile))
        return Outcome::NotReplaced;
    const QString &html = page->html;
    const PreviewHtmlBlocks &blocks = page->blocks;
    // Only the changed run of blocks goes to the page, when the HTML of both
    // pages is plain enough to be cut into blocks here; else the page
    // compares the whole new page with what it shows.
    const bool cut = m_changedRunUpdates && m_shown->blocks.isValid() && blocks.isValid();
    PreviewChangedRun changed;
    if (cut)
        changed = PreviewChangedRun(m_shown->blocks, blocks, m_lastRunShown ? &m_lastRun : nullptr);
    // A long page's run longer than a part comes in parts.
    if (cut && startInParts(previewFile, page, changed))
        return Outcome::StartedInParts;
    QWebFrame *frame = m_view->page()->mainFrame();
    QString result;
    Way way = Way::ChangedRun;
    const PreviewHtmlBlocks::Change &change = changed.change();
    const QString run = cut ? runPartScript(html, changed, knownDepth(changed), true, change.head,
                                            changed.shown().blocks().size(), change.oldEnd - change.head,
                                            change.head, change.newEnd, true)
                            : QString();
    m_lastRunShown = false;
    // A long page lays the run out in the call (a long table: every row);
    // the paint that follows would take as long again in the same turn of
    // the event loop. The window takes its input between the two.
    const bool paintLater = m_shown->isLong && m_view->updatesEnabled();
    if (paintLater)
        m_view->setUpdatesEnabled(false);
    if (!run.isEmpty())
        result = frame->evaluateJavaScript(run).toString();
    if (paintLater)
        QTimer::singleShot(1, m_view, [view = m_view] { view->setUpdatesEnabled(true); });
    if (result != QLatin1String("patched") && blocks.html().size() <= QY_IN_PLACE_MAX_CHARS) {
        if (!run.isEmpty())
            QtLog::debug() << "PreviewInPlaceUpdate::replace - comparing the whole page, result=" << result;
        way = Way::WholePage;
        result = frame->evaluateJavaScript(wholePageScript(html)).toString();
    }
    // Blocks that differ only in their headings' ids were left in place.
    if (result == QLatin1String("patched") && way == Way::ChangedRun
        && !PreviewPageScripts::syncHeadingIds(frame, &m_shown->blocks, blocks))
        result = QStringLiteral("ids");
    if (result != QLatin1String("patched")) {
        QtLog::debug() << "PreviewInPlaceUpdate::replace - loading anew, result=" << result;
        return Outcome::NotReplaced;
    }
    m_shown->blocks = blocks;
    m_shown->opened.clear();
    m_shown->isLong = blocks.html().size() >= m_longChars;
    m_way = way;
    // After a replaced run the page's nodes are known to be the blocks';
    // a whole page compared by the page may hold others.
    m_shown->checked = way == Way::ChangedRun;
    if (m_shown->checked) {
        m_lastRun = std::move(changed);
        m_lastRunShown = true;
    }
    return Outcome::Replaced;
}

bool PreviewInPlaceUpdate::startInParts(const QString &previewFile,
                                        const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                                        PreviewChangedRun &run)
{
    QString title;
    QString ratio;
    const int pageChars = page->blocks.isValid() ? page->blocks.html().size() : page->html.size();
    if (pageChars < m_longChars || run.addedChars() + run.removedChars() <= m_replacingMinChars
        || !PreviewPageScripts::titleAndRatio(page->html, &title, &ratio))
        return false;
    m_patch = std::make_unique<Patch>();
    m_patch->file = previewFile;
    m_patch->page = page;
    m_patch->newDone = run.change().head;
    m_patch->oldDone = run.change().head;
    m_patch->count = run.shown().blocks().size();
    m_patch->knownDepth = knownDepth(run);
    m_patch->run = std::move(run);
    m_lastRunShown = false;
    // Sized by the time they take, as the parts of a load.
    m_pace.reset();
    m_timer.start();
    return true;
}

void PreviewInPlaceUpdate::replaceSome()
{
    if (!m_patch)
        return;
    Patch &patch = *m_patch;
    const PreviewChangedRun &run = patch.run;
    const PreviewHtmlBlocks::Change &change = run.change();
    const QVector<PreviewHtmlBlocks::Block> &added = run.next().blocks();
    const QVector<PreviewHtmlBlocks::Block> &removed = run.shown().blocks();
    const int budget = m_pace.next();
    // The next page's nodes that fit in the part (one at least), and as
    // large a share of the shown page's as of the next page's run; the
    // shown page's left once the new ones are in go a part at a time.
    int to = patch.newDone;
    int addedChars = 0;
    while (to < change.newEnd && (to == patch.newDone || addedChars + added.at(to).length <= budget))
        addedChars += added.at(to++).length;
    const int addedRun = run.addedChars();
    const double share = addedRun > 0 ? double(patch.addedChars + addedChars) / addedRun : 1.0;
    const double removedTarget = share * run.removedChars();
    int removedTo = patch.oldDone;
    int removedChars = 0;
    while (removedTo < change.oldEnd) {
        const int length = removed.at(removedTo).length;
        const bool inShare = to < change.newEnd && patch.removedChars + removedChars + length <= removedTarget;
        const bool inPart = to == change.newEnd
            && (addedChars + removedChars + length <= budget || (addedChars == 0 && removedChars == 0));
        if (!inShare && !inPart)
            break;
        removedChars += length;
        ++removedTo;
    }
    const bool last = to == change.newEnd && removedTo == change.oldEnd;
    // The nodes of the next page go where the shown page's left off.
    const int at = patch.newDone;
    const QString script = runPartScript(patch.page->html, run, patch.knownDepth, patch.first, at, patch.count,
                                         removedTo - patch.oldDone, patch.newDone, to, last);
    const double started = m_clock();
    const QString result = script.isEmpty() ? QStringLiteral("shape")
                                            : m_view->page()->mainFrame()->evaluateJavaScript(script).toString();
    if (result != QLatin1String("patched")) {
        QtLog::debug() << "PreviewInPlaceUpdate::replaceSome - loading anew, result=" << result;
        const QString file = patch.file;
        const std::shared_ptr<const PreviewPreparedPages::Page> page = m_nextPage ? m_nextPage : patch.page;
        stop();
        emit failed(file, page);
        return;
    }
    m_pace.note(m_clock() - started, addedChars + removedChars);
    patch.count += (to - patch.newDone) - (removedTo - patch.oldDone);
    patch.newDone = to;
    patch.oldDone = removedTo;
    patch.addedChars += addedChars;
    patch.removedChars += removedChars;
    patch.first = false;
    if (!last) {
        m_timer.start();
        return;
    }
    finishInParts();
}

void PreviewInPlaceUpdate::finishInParts()
{
    const QString file = m_patch->file;
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_patch->page;
    const std::shared_ptr<const PreviewPreparedPages::Page> nextPage = m_nextPage;
    PreviewChangedRun run = std::move(m_patch->run);
    m_patch.reset();
    m_nextPage.reset();
    // Blocks that differ only in their headings' ids were left in place.
    if (!PreviewPageScripts::syncHeadingIds(m_view->page()->mainFrame(), &m_shown->blocks, page->blocks)) {
        QtLog::debug() << "PreviewInPlaceUpdate::finishInParts - loading anew, the headings' ids were not taken";
        m_shown->file.clear();
        emit failed(file, nextPage ? nextPage : page);
        return;
    }
    m_shown->blocks = page->blocks;
    m_shown->opened.clear();
    m_shown->isLong = true;
    m_shown->checked = true;
    m_lastRun = std::move(run);
    m_lastRunShown = true;
    m_way = Way::InParts;
    emit replacedInParts(file);
    // A newer page of the file shown meanwhile follows.
    if (nextPage && m_shown->file == file && !m_patch)
        emit follows(file, nextPage);
}

void PreviewInPlaceUpdate::stop()
{
    // The page is partly the one and partly the other: none that is known.
    if (m_patch)
        m_shown->file.clear();
    m_patch.reset();
    m_lastRunShown = false;
    m_timer.stop();
    m_nextPage.reset();
}
