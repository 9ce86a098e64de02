#include "app/preview/PreviewPageUpdater.h"

#include "app/preview/PreviewChangedRun.h"
#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPreparedPages.h"
#include "app/preview/PreviewViewportHold.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

const QString PreviewPageUpdater::CONTENT_OPEN = QStringLiteral("<main class=\"doc-content\">");
const QString PreviewPageUpdater::CONTENT_CLOSE = QStringLiteral("</main>");

namespace {

// Past this size the engine compares and parses more slowly than it loads.
const int QY_UPDATER_MAX_IN_PLACE_CHARS = 400 * 1024;

// Helpers of the scripts below: where the document lies in a page of the
// preview template, and the copy of new nodes into the shown page.
const char *const QY_UPDATER_HELPERS = R"JS(
    function blank(node) {
        return node.nodeType === 3 && !/\S/.test(node.data);
    }
    // The only element child of the node, with nothing but blank text beside it.
    function onlyElement(node, tag, className) {
        var found = null;
        for (var child = node.firstChild; child; child = child.nextSibling) {
            if (child.nodeType === 1 && !found)
                found = child;
            else if (!blank(child))
                return null;
        }
        return found && found.nodeName === tag && found.classList.contains(className) ? found : null;
    }
    // The node names, comma separated, of main's children after the node
    // (all of them for null).
    function namesAfter(main, node) {
        var found = [];
        for (node = node ? node.nextSibling : main.firstChild; node; node = node.nextSibling)
            found.push(node.nodeName);
        return found.join(',');
    }
    // The element depth levels down the node's last children, or null.
    function lastAt(node, depth) {
        for (var level = 0; level < depth && node; ++level)
            node = node.lastChild;
        return node && node.nodeType === 1 ? node : null;
    }
    function contentOf(doc) {
        var wrapper = doc.body ? onlyElement(doc.body, 'DIV', 'wrapper') : null;
        return wrapper ? onlyElement(wrapper, 'MAIN', 'doc-content') : null;
    }
    // Lays the page out now: the time of the call that added nodes then
    // includes their layout, and the paint that follows finds none left.
    function layOut() {
        return document.body ? document.body.offsetHeight : 0;
    }
    // Replaces the nodes [from, from + removed) of main by copies of the
    // nodes [newFrom, newTo); the view keeps its place while their pictures load.
    function replaceRun(main, from, removed, newNodes, newFrom, newTo) {
        var oldNodes = main.childNodes;
        var before = from + removed < oldNodes.length ? oldNodes[from + removed] : null;
        for (var count = removed; count > 0; --count)
            main.removeChild(oldNodes[from]);
        var added = document.createDocumentFragment();
        var pictures = [];
        for (var i = newFrom; i < newTo; ++i) {
            var node = document.importNode(newNodes[i], true);
            if (node.nodeType === 1) {
                if (node.nodeName === 'IMG')
                    pictures.push(node);
                var inner = node.getElementsByTagName('img');
                for (var j = 0; j < inner.length; ++j)
                    pictures.push(inner[j]);
            }
            added.appendChild(node);
        }
        main.insertBefore(added, before);
        if (typeof keepPlaceWhileLoading === 'function')
            keepPlaceWhileLoading(pictures);
    }
    // Gives the page the title (as written in a head) and the ratio it
    // scrolls to on load that a fresh load of its file would give it. The
    // title is read in a detached document.
    function setTitleAndRatio(oldTitle, title, ratio) {
        var newTitle = document.implementation.createHTMLDocument('').createElement('title');
        newTitle.innerHTML = title;
        if (oldTitle.textContent !== newTitle.textContent)
            oldTitle.textContent = newTitle.textContent;
        if (document.body.getAttribute('data-scroll-ratio') !== ratio)
            document.body.setAttribute('data-scroll-ratio', ratio);
    }
)JS";

// Parses the whole new page in a detached document (no script runs, nothing
// is fetched there), checks that both pages have the template's shape around
// the document, and replaces the run of top-level nodes between the longest
// equal head and tail of the two documents.
const char *const QY_UPDATER_PATCH_SCRIPT = R"JS(
    var parsed = new DOMParser().parseFromString(html, 'text/html');
    var oldMain = contentOf(document);
    var newMain = parsed ? contentOf(parsed) : null;
    if (!oldMain || !newMain)
        return 'shape';
    // The title and the ratio the page scrolls to on load are the only
    // expected differences outside the document.
    if (parsed.body.hasAttribute('data-scroll-ratio'))
        document.body.setAttribute('data-scroll-ratio', parsed.body.getAttribute('data-scroll-ratio'));
    var oldTitle = document.querySelector('head > title');
    var newTitle = parsed.querySelector('head > title');
    if (!oldTitle || !newTitle)
        return 'title';
    if (!oldTitle.isEqualNode(newTitle))
        oldTitle.textContent = newTitle.textContent;
    // The same tag and attributes. Blank text beside the template's
    // elements may be split differently by a page loaded in parts.
    function sameShallow(a, b) {
        return a.cloneNode(false).isEqualNode(b.cloneNode(false));
    }
    if (!sameShallow(document.documentElement, parsed.documentElement) || !sameShallow(document.body, parsed.body)
        || !sameShallow(oldMain.parentNode, newMain.parentNode) || !sameShallow(oldMain, newMain))
        return 'frame';
    // The live view's marks on blocks that overflow are not the page's own.
    if (document.qyOverflowMarks)
        document.qyOverflowMarks.clear();
    var oldNodes = oldMain.childNodes;
    var newNodes = newMain.childNodes;
    var start = 0;
    while (start < oldNodes.length && start < newNodes.length && oldNodes[start].isEqualNode(newNodes[start]))
        ++start;
    var oldEnd = oldNodes.length;
    var newEnd = newNodes.length;
    while (oldEnd > start && newEnd > start && oldNodes[oldEnd - 1].isEqualNode(newNodes[newEnd - 1])) {
        --oldEnd;
        --newEnd;
    }
    replaceRun(oldMain, start, oldEnd - start, newNodes, start, newEnd);
    return 'patched';
)JS";

// Replaces a run of nodes of the document by the nodes of the given HTML,
// parsed alone in a detached element of the kind that holds them
// (holderName), when the page holds exactly the nodes expected and the HTML
// parses into the nodes named in addedNames. The run lies in the element
// found down the path (each step an index among its parent's nodes, with the
// node's name in pathNames), main itself for an empty path. For main and
// each element of the path, levelNames gives the names of the nodes it must
// hold, or null when it is enough that it holds levelCounts of them (they are
// known to be the expected ones). With a title, the page's title and the
// ratio it scrolls to on load are set too. It answers "patched" when it did.
const char *const QY_UPDATER_RUN_SCRIPT = R"JS(
    function names(nodes) {
        return Array.prototype.map.call(nodes, function (node) { return node.nodeName; }).join(',');
    }
    // A page loaded in parts may hold a text run in several nodes.
    function mergeText(parent) {
        for (var node = parent.firstChild; node; node = node.nextSibling) {
            while (node.nodeType === 3 && node.nextSibling && node.nextSibling.nodeType === 3) {
                node.appendData(node.nextSibling.data);
                parent.removeChild(node.nextSibling);
            }
        }
    }
    // Nodes known to be the blocks' and as many are not gone over (that
    // costs a long page's update most of its time).
    function holds(node, expected, count) {
        if (expected !== null || node.childNodes.length !== count)
            mergeText(node);
        return expected !== null ? names(node.childNodes) === expected : node.childNodes.length === count;
    }
    var main = contentOf(document);
    var oldTitle = document.querySelector('head > title');
    if (!main || !oldTitle)
        return 'shape';
    var parent = main;
    for (var level = 0; ; ++level) {
        if (!holds(parent, levelNames[level], levelCounts[level]))
            return 'names';
        if (level === path.length)
            break;
        parent = parent.childNodes[path[level]];
        if (parent.nodeName !== pathNames[level])
            return 'path';
    }
    var holder = document.implementation.createHTMLDocument('').createElement(holderName);
    holder.innerHTML = html;
    if (names(holder.childNodes) !== addedNames)
        return 'added';
    if (title !== null)
        setTitleAndRatio(oldTitle, title, ratio);
    replaceRun(parent, head, removed, holder.childNodes, 0, holder.childNodes.length);
    layOut();
    return 'patched';
)JS";

// Appends runs of the document's blocks to a page loaded in parts. Each run
// [depth, html, expected] goes at the end of main (depth 0) or of the
// element that many levels down main's last children: a long block whose
// element came in first, empty, and whose own blocks follow it in runs,
// parsed there in place. It answers "appended" when every run added nodes
// of the expected names (the blocks'), else "appended unchecked".
const char *const QY_UPDATER_APPEND_SCRIPT = R"JS(
    var main = contentOf(document);
    if (!main)
        return 'shape';
    var checked = true;
    for (var i = 0; i < runs.length; ++i) {
        var target = lastAt(main, runs[i][0]);
        if (!target)
            return 'depth';
        var last = target.lastChild;
        target.insertAdjacentHTML('beforeend', runs[i][1]);
        if (namesAfter(target, last) !== runs[i][2])
            checked = false;
    }
    layOut();
    return checked ? 'appended' : 'appended unchecked';
)JS";

// Appends one very long block of the document (a long table or code block)
// in pieces, at the end of main or of the element depth levels down (see
// above): its HTML is parsed alone in a detached document (no script runs,
// nothing is fetched there), then its nodes are moved into the page about
// the given number of elements at a time, a node too large for what is left
// entered as an empty copy whose own children follow. The nodes still to
// move wait on main between calls (html is null then). It answers "more"
// while nodes remain, "appended" once the block is whole: the nodes a parse
// of the whole page builds (checked against the expected names as by the
// script above).
const char *const QY_UPDATER_PIECES_SCRIPT = R"JS(
    var main = contentOf(document);
    if (!main)
        return 'shape';
    var pending = main.qyPendingPieces;
    if (html !== null) {
        var target = lastAt(main, depth);
        if (!target)
            return 'depth';
        var holder = document.implementation.createHTMLDocument('').createElement(target.nodeName.toLowerCase());
        holder.innerHTML = html;
        pending = [{ from: holder, to: target }];
        pending.target = target;
        pending.after = target.lastChild;
        main.qyPendingPieces = pending;
    } else if (!pending) {
        return 'lost';
    }
    var budget = elements;
    while (pending.length && budget > 0) {
        var top = pending[pending.length - 1];
        var node = top.from.firstChild;
        if (!node) {
            // Its copy is whole: the emptied node leaves the detached tree.
            pending.pop();
            if (top.from.parentNode)
                top.from.parentNode.removeChild(top.from);
            continue;
        }
        var weight = node.nodeType === 1 ? 1 + node.getElementsByTagName('*').length : 1;
        if (weight <= budget || node.nodeType !== 1) {
            top.to.appendChild(document.adoptNode(node));
            budget -= weight;
        } else {
            var copy = document.importNode(node, false);
            top.to.appendChild(copy);
            pending.push({ from: node, to: copy });
            budget -= 1;
        }
    }
    layOut();
    if (pending.length)
        return 'more';
    main.qyPendingPieces = undefined;
    return namesAfter(pending.target, pending.after) === expected ? 'appended' : 'appended unchecked';
)JS";

// Empties the document of a long page from its end, taking away about the
// given number of elements at a time: a last node that holds more is gone
// into, and its own last nodes are taken away first. It answers "more"
// while the document holds nodes, else "empty".
const char *const QY_UPDATER_EMPTY_SCRIPT = R"JS(
    var main = contentOf(document);
    if (!main)
        return 'shape';
    var budget = elements;
    var parent = main;
    while (budget > 0 && main.lastChild) {
        var node = parent.lastChild;
        if (!node) {
            var up = parent.parentNode;
            up.removeChild(parent);
            parent = up;
            budget -= 1;
            continue;
        }
        var weight = node.nodeType === 1 ? 1 + node.getElementsByTagName('*').length : 1;
        if (weight <= budget) {
            parent.removeChild(node);
            budget -= weight;
        } else {
            parent = node;
        }
    }
    return main.lastChild ? 'more' : 'empty';
)JS";

// Completes a page loaded in parts as a fresh load of its file leaves it:
// its title and the ratio it scrolls to on load, and its pictures keeping
// the place while they load.
const char *const QY_UPDATER_FINISH_SCRIPT = R"JS(
    var oldTitle = document.querySelector('head > title');
    if (!oldTitle || !document.body)
        return 'shape';
    setTitleAndRatio(oldTitle, title, ratio);
    if (typeof keepPlaceWhileLoading === 'function')
        keepPlaceWhileLoading(document.images || []);
    return 'finished';
)JS";

// Gives the headings of the document, and the anchors at their start, the
// ids of the list (in document order, as written in HTML): blocks that
// differ only in these are not replaced (see PreviewHtmlBlocks). It answers
// "named" when the page holds as many as the list.
const char *const QY_UPDATER_IDS_SCRIPT = R"JS(
    var main = contentOf(document);
    if (!main)
        return 'shape';
    var found = main.querySelectorAll('h1[id], h2[id], h3[id], h4[id], h5[id], h6[id], span.heading-anchor[id]');
    if (found.length !== ids.length)
        return 'ids';
    var decoder = document.createElement('textarea');
    for (var i = 0; i < found.length; ++i) {
        decoder.innerHTML = ids[i];
        if (found[i].id !== decoder.value)
            found[i].id = decoder.value;
    }
    return 'named';
)JS";

// The title and the ratio the page scrolls to on load, as written in the
// page's head and body tag; false when the page has not the template's shape.
bool qyUpdaterTitleAndRatio(const QString &html, QString *title, QString *ratio)
{
    static const QRegularExpression titleTag(QStringLiteral("<title>([^<>]*)</title>"));
    static const QRegularExpression bodyTag(QStringLiteral("<body data-scroll-ratio=\"([^\"&]*)\">"));
    const int open = html.indexOf(PreviewPageUpdater::CONTENT_OPEN);
    const QString prefix = html.left(qMax(0, open));
    const QRegularExpressionMatch titleMatch = titleTag.match(prefix);
    const QRegularExpressionMatch bodyMatch = bodyTag.match(prefix);
    if (open < 0 || !titleMatch.hasMatch() || !bodyMatch.hasMatch())
        return false;
    *title = titleMatch.captured(1);
    *ratio = bodyMatch.captured(1);
    return true;
}

// The function of the given parameters running the script's body.
QString qyUpdaterFunction(const char *parameters, const char *body)
{
    return QStringLiteral("(function (%1) {\n    'use strict';\n    if (document.readyState !== 'complete')\n"
                          "        return 'loading';\n")
               .arg(QLatin1String(parameters))
        + QLatin1String(QY_UPDATER_HELPERS) + QLatin1String(body) + QLatin1String("})");
}

QString qyUpdaterJsString(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + text.size() / 16 + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort code = c.unicode();
        switch (code) {
        case '"': literal += QLatin1String("\\\""); break;
        case '\\': literal += QLatin1String("\\\\"); break;
        case '\n': literal += QLatin1String("\\n"); break;
        case '\r': literal += QLatin1String("\\r"); break;
        case '\t': literal += QLatin1String("\\t"); break;
        default:
            if (code < 0x20 || code == 0x2028 || code == 0x2029)
                literal += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

// Gives the page's headings the ids of the document's blocks when the
// document's blocks in the view (shown, when known) have others; false when
// the page could not take them.
bool qyUpdaterSyncHeadingIds(QWebFrame *frame, const PreviewHtmlBlocks *shown, const PreviewHtmlBlocks &blocks)
{
    const QStringList ids = blocks.headingIds();
    if (shown && !shown->html().isNull() && ids == shown->headingIds())
        return true;
    QStringList literals;
    literals.reserve(ids.size());
    for (const QString &id : ids)
        literals.append(qyUpdaterJsString(id));
    static const QString function = qyUpdaterFunction("ids", QY_UPDATER_IDS_SCRIPT);
    const QString call = function + QStringLiteral("([") + literals.join(QLatin1Char(',')) + QStringLiteral("])");
    const QString result = frame->evaluateJavaScript(call).toString();
    if (result == QLatin1String("named"))
        return true;
    QtLog::debug() << "PreviewPageUpdater - the headings' ids were not taken, result=" << result;
    return false;
}

} // namespace

PreviewPageUpdater::PreviewPageUpdater(QWebView *view)
    : QObject(view)
    , m_view(view)
{
    connect(m_view, &QWebView::loadFinished, this, &PreviewPageUpdater::onLoadFinished);
    // A timer of no interval runs once a turn of the event loop, after the
    // events already waiting (the view's paint, the window's input).
    m_partsTimer.setSingleShot(true);
    m_partsTimer.setInterval(0);
    connect(&m_partsTimer, &QTimer::timeout, this, &PreviewPageUpdater::appendParts);
    m_emptyingTimer.setSingleShot(true);
    m_emptyingTimer.setInterval(0);
    connect(&m_emptyingTimer, &QTimer::timeout, this, &PreviewPageUpdater::emptySome);
    m_patchTimer.setSingleShot(true);
    m_patchTimer.setInterval(0);
    connect(&m_patchTimer, &QTimer::timeout, this, &PreviewPageUpdater::patchSome);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_partsClock = [clock] { return clock->nsecsElapsed() / 1e6; };
}

void PreviewPageUpdater::setPartsClock(std::function<double()> msClock)
{
    m_partsClock = std::move(msClock);
}

bool PreviewPageUpdater::splitPage(const QString &html, QString *frameKey, QString *content)
{
    const int open = html.indexOf(PreviewPageUpdater::CONTENT_OPEN);
    const int close = html.lastIndexOf(PreviewPageUpdater::CONTENT_CLOSE);
    if (open < 0 || close < open + PreviewPageUpdater::CONTENT_OPEN.size())
        return false;
    // The title follows the first heading, and the ratio the page scrolls
    // to on load follows the editor: both are updated in place.
    static const QRegularExpression loadRatio(QStringLiteral("data-scroll-ratio=\"[^\"]*\""));
    static const QRegularExpression title(QStringLiteral("<title>[^<>]*</title>"));
    QString prefix = html.left(open);
    prefix.replace(loadRatio, QStringLiteral("data-scroll-ratio=\"\""));
    prefix.replace(title, QStringLiteral("<title></title>"));
    *frameKey = prefix + QChar(0) + html.mid(close);
    const int start = open + PreviewPageUpdater::CONTENT_OPEN.size();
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
    static const QString function = qyUpdaterFunction("html", QY_UPDATER_PATCH_SCRIPT);
    return function + QLatin1Char('(') + qyUpdaterJsString(html) + QLatin1Char(')');
}

QString PreviewPageUpdater::runScript(const QString &html, const PreviewHtmlBlocks &shown,
                                      const PreviewHtmlBlocks &next, bool shownChecked)
{
    if (!shown.isValid() || !next.isValid())
        return QString();
    const PreviewChangedRun run(shown, next);
    const PreviewHtmlBlocks::Change &change = run.change();
    return runPartScript(html, run, shownChecked ? 0 : -1, true, change.head, run.shown().blocks().size(),
                         change.oldEnd - change.head, change.head, change.newEnd, true);
}

int PreviewPageUpdater::knownDepth(const PreviewChangedRun &run) const
{
    if (!m_shownChecked)
        return -1;
    if (m_lastRunShown)
        return run.sharedDepth(m_lastRun);
    // The elements a load in parts opened got their content in runs whose
    // names it checked.
    int depth = 0;
    while (depth < run.path().size() && m_shownOpened.contains(run.path().mid(0, depth + 1)))
        ++depth;
    return depth;
}

QString PreviewPageUpdater::runPartScript(const QString &html, const PreviewChangedRun &run, int knownDepth,
                                          bool first, int at, int count, int removed, int from, int to, bool last)
{
    // The title and the ratio the page scrolls to on load, as written.
    QString title;
    QString ratio;
    if (!qyUpdaterTitleAndRatio(html, &title, &ratio))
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
        levelNames << (named ? qyUpdaterJsString(level.names(0, level.blocks().size())) : QStringLiteral("null"));
        levelCounts << QString::number(i == depth ? count : level.blocks().size());
        if (i < depth) {
            path << QString::number(run.path().at(i));
            pathNames << qyUpdaterJsString(run.pathNames().at(i));
        }
    }
    static const QString function = qyUpdaterFunction(
        "path, pathNames, levelNames, levelCounts, head, removed, html, addedNames, holderName, title, ratio",
        QY_UPDATER_RUN_SCRIPT);
    const auto array = [](const QStringList &items) {
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    return function + QLatin1Char('(') + array(path) + QLatin1Char(',') + array(pathNames) + QLatin1Char(',')
        + array(levelNames) + QLatin1Char(',') + array(levelCounts) + QLatin1Char(',') + QString::number(at)
        + QLatin1Char(',') + QString::number(removed) + QLatin1Char(',')
        + qyUpdaterJsString(run.next().htmlOf(from, to)) + QLatin1Char(',')
        + qyUpdaterJsString(run.next().names(from, to)) + QLatin1Char(',') + qyUpdaterJsString(run.holderName())
        + QLatin1Char(',') + (last ? qyUpdaterJsString(title) : QStringLiteral("null")) + QLatin1Char(',')
        + qyUpdaterJsString(ratio) + QLatin1Char(')');
}

void PreviewPageUpdater::setPartsLimits(int minChars, int partChars, int sliceMs)
{
    m_partsMinChars = minChars;
    m_partChars = partChars;
    m_partsSliceMs = sliceMs;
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
    // What the view holds now, before the page takes its place.
    const int held = heldChars();
    if (m_patch) {
        // A newer page of the file whose run is being replaced follows it.
        if (previewFile == m_patch->file && !page->scripts && page->frameKey == m_patch->page->frameKey) {
            m_patchNextPage = page;
            return false;
        }
        stopPatch();
    }
    if (m_emptying) {
        // Loaded now, the page would replace at once what is left to empty.
        m_afterEmptyingFile = previewFile;
        m_afterEmptyingPage = page;
        return false;
    }
    if (m_partsPage && followInParts(previewFile, page))
        return false;
    stopParts();
    if (!page->scripts && patchInPlace(previewFile, page))
        return true;
    if (m_patch)
        return false;
    // A long page in the view would be taken down in one call by the load
    // of the next one, holding the window as long as it took to lay out:
    // it leaves a share at a time, as when the view is hidden, and the
    // page follows once the view is empty.
    if (held >= m_emptyingMinChars) {
        emptyView(held);
        m_afterEmptyingFile = previewFile;
        m_afterEmptyingPage = page;
        return false;
    }
    if (!loadInParts(previewFile, page))
        loadAnew(previewFile, page);
    return false;
}

void PreviewPageUpdater::loadAnew(const QString &previewFile,
                                  const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    m_loadingFile = previewFile;
    m_loadingFrameKey = page->frameKey;
    m_loadingHasScripts = page->scripts;
    m_loadingBlocks = page->blocks;
    m_loadingLong = isLong(*page);
    stopPatch();
    m_shownFile.clear();
    m_emptied = false;
    stopEmptying();
    m_view->load(QUrl::fromLocalFile(previewFile));
}

bool PreviewPageUpdater::loadInParts(const QString &previewFile,
                                     const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    // A document with scripts of its own loads as a whole, where they run.
    if (page->scripts || !page->blocks.isValid() || page->blocks.html().size() < m_partsMinChars)
        return false;
    QString title;
    QString ratio;
    const QString &html = page->html;
    const int open = html.indexOf(PreviewPageUpdater::CONTENT_OPEN);
    const int close = html.lastIndexOf(PreviewPageUpdater::CONTENT_CLOSE);
    if (open < 0 || close < open || !qyUpdaterTitleAndRatio(html, &title, &ratio))
        return false;
    // The page around an empty document, at the file's address: its styles
    // and scripts, and what it may read, are those of the file.
    QString frame = html.left(open + PreviewPageUpdater::CONTENT_OPEN.size()) + html.mid(close);
    if (frame.startsWith(QChar(0xfeff)))
        frame.remove(0, 1);
    stopPatch();
    m_loadingFile = previewFile;
    m_loadingFrameKey = page->frameKey;
    m_loadingHasScripts = false;
    m_loadingBlocks = PreviewHtmlBlocks();
    m_loadingLong = true;
    m_shownFile.clear();
    m_emptied = false;
    m_partsPage = page;
    m_partsDone = 0;
    m_partsChecked = true;
    m_partsFrameLoaded = false;
    m_partsMsPerChar = 0;
    m_partsLastChars = 0;
    stopEmptying();
    m_view->setHtml(frame, QUrl::fromLocalFile(previewFile));
    return true;
}

bool PreviewPageUpdater::followInParts(const QString &previewFile,
                                       const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    // A newer page of the file that is loading in parts takes the place of
    // the old one when the blocks already in the view are its own too.
    if (previewFile != m_loadingFile || page->scripts || !page->blocks.isValid()
        || page->frameKey != m_partsPage->frameKey)
        return false;
    const PreviewHtmlBlocks::Change change = PreviewHtmlBlocks::changeBetween(m_partsPage->blocks, page->blocks);
    // A block arriving in pieces must be the newer page's too.
    if (change.head < m_partsDone + (blockPartlyIn() ? 1 : 0))
        return false;
    m_partsPage = page;
    m_partsFollowed = true;
    if (m_partsFrameLoaded && !m_partsScheduled) {
        m_partsScheduled = true;
        m_partsTimer.start();
    }
    return true;
}

void PreviewPageUpdater::appendParts()
{
    m_partsScheduled = false;
    if (!m_partsPage || !m_partsFrameLoaded)
        return;
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_partsPage;
    const int count = page->blocks.blocks().size();
    // One part a turn, parsed and laid out at once, of the size that the
    // last parts say fits in the slice's time; the web view paints, and the
    // window takes its input, before the next one.
    const int partChars = nextPartChars();
    const double started = m_partsClock();
    int timedChars = 0;
    QString result;
    bool pieces = m_piecesPending;
    if (!pieces)
        result = appendRuns(partChars, &timedChars, &pieces);
    if (pieces)
        result = appendPieces(partChars, &timedChars);
    if (!m_piecesPending && !result.startsWith(QLatin1String("appended"))) {
        QtLog::debug() << "PreviewPageUpdater::appendParts - loading anew, result=" << result;
        const QString file = m_loadingFile;
        stopParts();
        loadAnew(file, page);
        return;
    }
    // The page's nodes known to be the blocks' spare the first update in
    // place a check of them all.
    if (!m_piecesPending)
        m_partsChecked = m_partsChecked && result == QLatin1String("appended");
    notePartCost(m_partsClock() - started, timedChars);
    const QString file = m_loadingFile;
    emit partsShown(file, m_partsDone, count);
    if (m_partsPage != page)
        return;
    if (m_partsDone < count) {
        m_partsScheduled = true;
        m_partsTimer.start();
        return;
    }
    finishParts();
}

QString PreviewPageUpdater::appendRuns(int partChars, int *timedChars, bool *piecesNext)
{
    // The blocks that fit in the part, from where the last part ended: a
    // block longer than a part whose element can be split comes in as its
    // element first, empty, then its own blocks, in this part and the next
    // ones, down as many elements as it takes. The state is kept once the
    // page took the part.
    const PreviewHtmlBlocks &pageBlocks = m_partsPage->blocks;
    int partsDone = m_partsDone;
    QVector<OpenElement> open = m_partsOpen;
    QVector<QVector<int>> opened;
    QStringList runs;
    int used = 0;
    const auto addRun = [&runs](int depth, const QString &html, const QString &names) {
        runs.append(QLatin1Char('[') + QString::number(depth) + QLatin1Char(',') + qyUpdaterJsString(html)
                    + QLatin1Char(',') + qyUpdaterJsString(names) + QLatin1Char(']'));
    };
    for (;;) {
        const int depth = open.size();
        const PreviewHtmlBlocks &level = depth > 0 ? open.last().blocks : pageBlocks;
        int &done = depth > 0 ? open.last().done : partsDone;
        const int count = level.blocks().size();
        const int from = done;
        while (done < count && used + level.blocks().at(done).length <= partChars)
            used += level.blocks().at(done++).length;
        if (done > from)
            addRun(depth, level.htmlOf(from, done), level.names(from, done));
        if (done == count) {
            if (depth == 0)
                break;
            // The element is whole.
            open.removeLast();
            ++(open.isEmpty() ? partsDone : open.last().done);
            continue;
        }
        const PreviewHtmlBlocks::Block &next = level.blocks().at(done);
        QString shell;
        PreviewHtmlBlocks content;
        if (next.length > partChars && level.splitElement(done, &shell, &content)) {
            addRun(depth, shell, next.name);
            QVector<int> path{partsDone};
            for (const OpenElement &element : qAsConst(open))
                path.append(element.done);
            opened.append(path);
            open.append(OpenElement{std::move(content), 0});
            continue;
        }
        if (!runs.isEmpty())
            break;
        // A block that cannot be split: much longer than a part, it comes
        // in pieces of its nodes; else whole.
        if (next.length > partChars * PIECES_MIN_PARTS) {
            *piecesNext = true;
            return QString();
        }
        used += next.length;
        addRun(depth, level.htmlOf(done, done + 1), next.name);
        ++done;
        break;
    }
    if (runs.isEmpty())
        return QStringLiteral("nothing");
    static const QString function = qyUpdaterFunction("runs", QY_UPDATER_APPEND_SCRIPT);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(function + QStringLiteral("([")
                                                    + runs.join(QLatin1Char(',')) + QStringLiteral("])"))
                               .toString();
    if (result.startsWith(QLatin1String("appended"))) {
        m_partsDone = partsDone;
        m_partsOpen = std::move(open);
        for (const QVector<int> &path : qAsConst(opened))
            m_partsOpened.insert(path);
    }
    *timedChars = used;
    return result;
}

QString PreviewPageUpdater::appendPieces(int partChars, int *timedChars)
{
    const int depth = m_partsOpen.size();
    const PreviewHtmlBlocks &level = depth > 0 ? m_partsOpen.last().blocks : m_partsPage->blocks;
    const int done = depth > 0 ? m_partsOpen.last().done : m_partsDone;
    const PreviewHtmlBlocks::Block &next = level.blocks().at(done);
    static const QString pieces = qyUpdaterFunction("html, elements, expected, depth", QY_UPDATER_PIECES_SCRIPT);
    const bool first = !m_piecesPending;
    const QString html = first ? qyUpdaterJsString(level.htmlOf(done, done + 1)) : QStringLiteral("null");
    const int elements = qMax(1, partChars / PIECE_CHARS_PER_ELEMENT);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(pieces + QLatin1Char('(') + html + QLatin1Char(',')
                                                    + QString::number(elements) + QLatin1Char(',')
                                                    + qyUpdaterJsString(next.name) + QLatin1Char(',')
                                                    + QString::number(depth) + QLatin1Char(')'))
                               .toString();
    m_piecesPending = result == QLatin1String("more");
    // The first piece's time holds the parse of the whole block too.
    *timedChars = first ? 0 : elements * PIECE_CHARS_PER_ELEMENT;
    if (!result.startsWith(QLatin1String("appended")))
        return result;
    // The block is whole, and so may be the elements around it.
    ++(m_partsOpen.isEmpty() ? m_partsDone : m_partsOpen.last().done);
    while (!m_partsOpen.isEmpty() && m_partsOpen.last().done == m_partsOpen.last().blocks.blocks().size()) {
        m_partsOpen.removeLast();
        ++(m_partsOpen.isEmpty() ? m_partsDone : m_partsOpen.last().done);
    }
    return result;
}

int PreviewPageUpdater::nextPartChars() const
{
    if (m_partsMsPerChar <= 0)
        return m_partChars;
    // What the slice's time holds at the last parts' pace, growing at most
    // twice a turn (a part that came cheap may have been a lucky one).
    const double fits = m_partsSliceMs / m_partsMsPerChar;
    const double grown = 2.0 * qMax(m_partsLastChars, m_partChars);
    return int(qBound(double(m_partChars), qMin(fits, grown), double(qMax(m_partChars, int(PART_MAX_CHARS)))));
}

void PreviewPageUpdater::notePartCost(double ms, int chars)
{
    if (chars <= 0)
        return;
    m_partsLastChars = chars;
    // The last parts weigh most: the page's layout grows dearer as it
    // grows, and the machine's load changes.
    const double msPerChar = qMax(ms, 0.0) / chars;
    m_partsMsPerChar = m_partsMsPerChar > 0 ? (m_partsMsPerChar + msPerChar) / 2 : msPerChar;
    // A cost of nothing (a clock too coarse) says nothing either.
    if (m_partsMsPerChar <= 0)
        m_partsMsPerChar = 1e-9;
}

void PreviewPageUpdater::finishParts()
{
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_partsPage;
    const QString file = m_loadingFile;
    QString title;
    QString ratio;
    qyUpdaterTitleAndRatio(page->html, &title, &ratio);
    static const QString function = qyUpdaterFunction("title, ratio", QY_UPDATER_FINISH_SCRIPT);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(function + QLatin1Char('(') + qyUpdaterJsString(title)
                                                    + QLatin1Char(',') + qyUpdaterJsString(ratio) + QLatin1Char(')'))
                               .toString();
    const bool followed = m_partsFollowed;
    const QSet<QVector<int>> opened = m_partsOpened;
    stopParts();
    // Blocks appended from an older page of the file may carry its ids.
    if (result != QLatin1String("finished")
        || (followed && !qyUpdaterSyncHeadingIds(m_view->page()->mainFrame(), nullptr, page->blocks))) {
        QtLog::debug() << "PreviewPageUpdater::finishParts - loading anew, result=" << result;
        loadAnew(file, page);
        return;
    }
    m_loadingFile.clear();
    m_shownFile = file;
    m_shownFrameKey = page->frameKey;
    m_shownHasScripts = false;
    m_shownBlocks = page->blocks;
    m_shownLong = true;
    m_shownChecked = m_partsChecked;
    m_shownOpened = m_partsChecked ? opened : QSet<QVector<int>>();
    m_lastRunShown = false;
    m_lastWay = Way::LoadedInParts;
    emit fileShown(file, false);
}

bool PreviewPageUpdater::setViewHidden(bool hidden)
{
    m_viewHidden = hidden;
    if (hidden) {
        const bool loadingLong = !m_loadingFile.isEmpty() && m_loadingLong;
        const bool shownLong = !m_shownFile.isEmpty() && m_shownLong;
        if (m_partsPage || loadingLong || shownLong)
            emptyView(heldChars());
        return m_emptied;
    }
    const bool emptied = m_emptied;
    m_emptied = false;
    return emptied;
}

bool PreviewPageUpdater::isLong(const PreviewPreparedPages::Page &page) const
{
    return (page.blocks.isValid() ? page.blocks.html().size() : page.html.size()) >= m_partsMinChars;
}

int PreviewPageUpdater::heldChars() const
{
    // What the view holds of a long page: the last page shown, the part of
    // one loading in parts, or one whose run is being replaced.
    if (m_partsPage)
        return m_partsPage->blocks.html().size();
    if (!m_shownFile.isEmpty() && m_shownLong)
        return m_shownBlocks.html().size();
    if (m_patch)
        return qMax(m_shownBlocks.html().size(), m_patch->page->blocks.html().size());
    return 0;
}

void PreviewPageUpdater::emptyView(int chars)
{
    stopPatch();
    stopParts();
    m_loadingFile.clear();
    m_loadingBlocks = PreviewHtmlBlocks();
    m_shownFile.clear();
    m_shownBlocks = PreviewHtmlBlocks();
    m_shownOpened.clear();
    m_emptied = true;
    m_afterEmptyingFile.clear();
    m_afterEmptyingPage.reset();
    if (m_emptying)
        return;
    // A long page's nodes take the web view as long to take down as to lay
    // out: they go a share at a time, from turns of the event loop.
    if (chars >= m_emptyingMinChars) {
        m_emptying = true;
        // What is left keeps its width meanwhile (see eventFilter()).
        m_emptyingBackground = PreviewViewportHold::pageBackground(m_view);
        m_view->installEventFilter(this);
        m_emptyingTimer.start();
        return;
    }
    m_view->setHtml(QString());
}

void PreviewPageUpdater::emptySome()
{
    if (!m_emptying)
        return;
    const int elements = nextEmptyingElements();
    const double started = m_partsClock();
    static const QString function = qyUpdaterFunction("elements", QY_UPDATER_EMPTY_SCRIPT);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(function + QLatin1Char('(') + QString::number(elements)
                                                    + QLatin1Char(')'))
                               .toString();
    const double ms = qMax(m_partsClock() - started, 0.0);
    m_emptyingLastElements = elements;
    const double msPerElement = ms / elements;
    m_emptyingMsPerElement
        = m_emptyingMsPerElement > 0 ? (m_emptyingMsPerElement + msPerElement) / 2 : qMax(msPerElement, 1e-9);
    emit viewEmptying(result == QLatin1String("more"));
    if (!m_emptying)
        return;
    if (result == QLatin1String("more")) {
        m_emptyingTimer.start();
        return;
    }
    finishEmptying();
}

int PreviewPageUpdater::nextEmptyingElements() const
{
    // As for the parts: what the slice's time holds at the last shares'
    // pace, growing at most twice a turn.
    if (m_emptyingMsPerElement <= 0)
        return m_emptyingElements;
    const double fits = m_partsSliceMs / m_emptyingMsPerElement;
    const double grown = 2.0 * qMax(m_emptyingLastElements, m_emptyingElements);
    return int(qBound(double(m_emptyingElements), qMin(fits, grown),
                      double(qMax(m_emptyingElements, int(EMPTYING_MAX_ELEMENTS)))));
}

void PreviewPageUpdater::finishEmptying()
{
    const QString file = m_afterEmptyingFile;
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_afterEmptyingPage;
    // What is left of the page is cheap to replace now.
    m_view->setHtml(QString());
    stopEmptying();
    if (page)
        showPage(file, page);
}

void PreviewPageUpdater::stopEmptying()
{
    if (m_emptying) {
        m_view->removeEventFilter(this);
        // The view's width as it is now.
        m_view->page()->setViewportSize(m_view->size());
    }
    m_emptying = false;
    m_emptyingTimer.stop();
    m_emptyingMsPerElement = 0;
    m_emptyingLastElements = 0;
    m_afterEmptyingFile.clear();
    m_afterEmptyingPage.reset();
}

bool PreviewPageUpdater::eventFilter(QObject *watched, QEvent *event)
{
    // The view shown again at another width while its long page is being
    // emptied would lay out anew all that is left of the page: the page
    // keeps its width until it is empty (this filter, installed last,
    // answers before the view's others).
    if (watched == m_view && m_emptying && event->type() == QEvent::Resize)
        return true;
    // Past the page's width the view shows the page's background.
    if (watched == m_view && m_emptying && event->type() == QEvent::Paint)
        PreviewViewportHold::paintBeyondPage(m_view, m_emptyingBackground);
    return QObject::eventFilter(watched, event);
}

void PreviewPageUpdater::setEmptyingLimits(int minChars, int elements)
{
    m_emptyingMinChars = minChars;
    m_emptyingElements = elements;
}

void PreviewPageUpdater::stopParts()
{
    m_partsPage.reset();
    m_partsOpened.clear();
    m_partsFollowed = false;
    m_partsDone = 0;
    m_partsOpen.clear();
    m_piecesPending = false;
    m_partsFrameLoaded = false;
}

bool PreviewPageUpdater::patchInPlace(const QString &previewFile,
                                      const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    if (!m_inPlaceUpdates || m_shownHasScripts || previewFile != m_shownFile || page->frameKey != m_shownFrameKey
        || m_view->url() != QUrl::fromLocalFile(previewFile))
        return false;
    const QString &html = page->html;
    const PreviewHtmlBlocks &blocks = page->blocks;
    // Only the changed run of blocks goes to the page, when the HTML of both
    // pages is plain enough to be cut into blocks here; else the page
    // compares the whole new page with what it shows.
    const bool cut = m_changedRunUpdates && m_shownBlocks.isValid() && blocks.isValid();
    PreviewChangedRun changed;
    if (cut)
        changed = PreviewChangedRun(m_shownBlocks, blocks, m_lastRunShown ? &m_lastRun : nullptr);
    // A long page's run longer than a part comes in parts.
    if (cut && startPatch(previewFile, page, changed))
        return false;
    QWebFrame *frame = m_view->page()->mainFrame();
    QString result;
    Way way = Way::ReplacedChangedRun;
    const PreviewHtmlBlocks::Change &change = changed.change();
    const QString run = cut ? runPartScript(html, changed, knownDepth(changed), true, change.head,
                                            changed.shown().blocks().size(), change.oldEnd - change.head,
                                            change.head, change.newEnd, true)
                            : QString();
    m_lastRunShown = false;
    // A long page lays the run out in the call (a long table: every row);
    // the paint that follows would take as long again in the same turn of
    // the event loop. The window takes its input between the two.
    const bool paintLater = m_shownLong && m_view->updatesEnabled();
    if (paintLater)
        m_view->setUpdatesEnabled(false);
    if (!run.isEmpty())
        result = frame->evaluateJavaScript(run).toString();
    if (paintLater)
        QTimer::singleShot(1, m_view, [view = m_view] { view->setUpdatesEnabled(true); });
    if (result != QLatin1String("patched") && blocks.html().size() <= QY_UPDATER_MAX_IN_PLACE_CHARS) {
        if (!run.isEmpty())
            QtLog::debug() << "PreviewPageUpdater::patchInPlace - comparing the whole page, result=" << result;
        way = Way::ComparedWholePage;
        result = frame->evaluateJavaScript(patchScript(html)).toString();
    }
    // Blocks that differ only in their headings' ids were left in place.
    if (result == QLatin1String("patched") && way == Way::ReplacedChangedRun
        && !qyUpdaterSyncHeadingIds(frame, &m_shownBlocks, blocks))
        result = QStringLiteral("ids");
    if (result != QLatin1String("patched")) {
        QtLog::debug() << "PreviewPageUpdater::patchInPlace - loading anew, result=" << result;
        return false;
    }
    m_shownBlocks = blocks;
    m_shownOpened.clear();
    m_shownLong = blocks.html().size() >= m_partsMinChars;
    m_lastWay = way;
    // After a replaced run the page's nodes are known to be the blocks';
    // a whole page compared by the page may hold others.
    m_shownChecked = way == Way::ReplacedChangedRun;
    if (m_shownChecked) {
        m_lastRun = std::move(changed);
        m_lastRunShown = true;
    }
    emit fileShown(previewFile, true);
    return true;
}

bool PreviewPageUpdater::startPatch(const QString &previewFile,
                                    const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                                    PreviewChangedRun &run)
{
    QString title;
    QString ratio;
    if (!isLong(*page) || run.addedChars() + run.removedChars() <= m_replacingMinChars
        || !qyUpdaterTitleAndRatio(page->html, &title, &ratio))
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
    m_partsMsPerChar = 0;
    m_partsLastChars = 0;
    m_patchTimer.start();
    return true;
}

void PreviewPageUpdater::patchSome()
{
    if (!m_patch)
        return;
    Patch &patch = *m_patch;
    const PreviewChangedRun &run = patch.run;
    const PreviewHtmlBlocks::Change &change = run.change();
    const QVector<PreviewHtmlBlocks::Block> &added = run.next().blocks();
    const QVector<PreviewHtmlBlocks::Block> &removed = run.shown().blocks();
    const int budget = nextPartChars();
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
    const double started = m_partsClock();
    const QString result = script.isEmpty() ? QStringLiteral("shape")
                                            : m_view->page()->mainFrame()->evaluateJavaScript(script).toString();
    if (result != QLatin1String("patched")) {
        QtLog::debug() << "PreviewPageUpdater::patchSome - loading anew, result=" << result;
        const QString file = patch.file;
        const std::shared_ptr<const PreviewPreparedPages::Page> page = m_patchNextPage ? m_patchNextPage : patch.page;
        stopPatch();
        if (!loadInParts(file, page))
            loadAnew(file, page);
        return;
    }
    notePartCost(m_partsClock() - started, addedChars + removedChars);
    patch.count += (to - patch.newDone) - (removedTo - patch.oldDone);
    patch.newDone = to;
    patch.oldDone = removedTo;
    patch.addedChars += addedChars;
    patch.removedChars += removedChars;
    patch.first = false;
    if (!last) {
        m_patchTimer.start();
        return;
    }
    finishPatch();
}

void PreviewPageUpdater::finishPatch()
{
    const QString file = m_patch->file;
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_patch->page;
    const std::shared_ptr<const PreviewPreparedPages::Page> nextPage = m_patchNextPage;
    PreviewChangedRun run = std::move(m_patch->run);
    m_patch.reset();
    m_patchNextPage.reset();
    // Blocks that differ only in their headings' ids were left in place.
    if (!qyUpdaterSyncHeadingIds(m_view->page()->mainFrame(), &m_shownBlocks, page->blocks)) {
        QtLog::debug() << "PreviewPageUpdater::finishPatch - loading anew, the headings' ids were not taken";
        m_shownFile.clear();
        const std::shared_ptr<const PreviewPreparedPages::Page> newest = nextPage ? nextPage : page;
        if (!loadInParts(file, newest))
            loadAnew(file, newest);
        return;
    }
    m_shownBlocks = page->blocks;
    m_shownOpened.clear();
    m_shownLong = true;
    m_shownChecked = true;
    m_lastRun = std::move(run);
    m_lastRunShown = true;
    m_lastWay = Way::ReplacedInParts;
    emit fileShown(file, true);
    if (nextPage && m_shownFile == file && !m_patch)
        showPage(file, nextPage);
}

void PreviewPageUpdater::stopPatch()
{
    // The page is partly the one and partly the other: none that is known.
    if (m_patch)
        m_shownFile.clear();
    m_patch.reset();
    m_lastRunShown = false;
    m_patchTimer.stop();
    m_patchNextPage.reset();
}

void PreviewPageUpdater::onLoadFinished(bool ok)
{
    if (m_loadingFile.isEmpty() || m_view->url() != QUrl::fromLocalFile(m_loadingFile))
        return;
    if (m_partsPage) {
        // The page around the document is in: its blocks follow.
        if (!ok) {
            QtLog::debug() << "PreviewPageUpdater::onLoadFinished - the page's frame did not load: " << m_loadingFile;
            const std::shared_ptr<const PreviewPreparedPages::Page> page = m_partsPage;
            stopParts();
            loadAnew(m_loadingFile, page);
            return;
        }
        m_partsFrameLoaded = true;
        if (!m_partsScheduled) {
            m_partsScheduled = true;
            m_partsTimer.start();
        }
        return;
    }
    const QString file = m_loadingFile;
    m_loadingFile.clear();
    if (!ok) {
        QtLog::debug() << "PreviewPageUpdater::onLoadFinished - the page did not load: " << file;
        return;
    }
    m_shownFile = file;
    m_shownFrameKey = m_loadingFrameKey;
    m_shownHasScripts = m_loadingHasScripts;
    m_shownBlocks = std::move(m_loadingBlocks);
    m_shownOpened.clear();
    m_shownLong = m_loadingLong;
    m_shownChecked = false;
    m_lastRunShown = false;
    m_lastWay = Way::Loaded;
    m_loadingBlocks = PreviewHtmlBlocks();
    emit fileShown(file, false);
}
