#include "app/preview/PreviewPageScripts.h"

#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPageUpdater.h"
#include "utils/QtLog.h"

#include <QRegularExpression>
#include <QStringList>
#include <QWebFrame>

namespace {

// Helpers of the scripts below: where the document lies in a page of the
// preview template, and the copy of new nodes into the shown page.
const char *const QY_PAGE_SCRIPT_HELPERS = R"JS(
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

} // namespace


// Parses the whole new page in a detached document (no script runs, nothing
// is fetched there), checks that both pages have the template's shape around
// the document, and replaces the run of top-level nodes between the longest
// equal head and tail of the two documents.
const char *const PreviewPageScripts::PATCH = R"JS(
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
const char *const PreviewPageScripts::RUN = R"JS(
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
const char *const PreviewPageScripts::APPEND = R"JS(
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
const char *const PreviewPageScripts::PIECES = R"JS(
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
const char *const PreviewPageScripts::EMPTY = R"JS(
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
const char *const PreviewPageScripts::FINISH = R"JS(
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
const char *const PreviewPageScripts::IDS = R"JS(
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

bool PreviewPageScripts::titleAndRatio(const QString &html, QString *title, QString *ratio)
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

QString PreviewPageScripts::function(const char *parameters, const char *body)
{
    return QStringLiteral("(function (%1) {\n    'use strict';\n    if (document.readyState !== 'complete')\n"
                          "        return 'loading';\n")
               .arg(QLatin1String(parameters))
        + QLatin1String(QY_PAGE_SCRIPT_HELPERS) + QLatin1String(body) + QLatin1String("})");
}

QString PreviewPageScripts::jsString(const QString &text)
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

bool PreviewPageScripts::syncHeadingIds(QWebFrame *frame, const PreviewHtmlBlocks *shown,
                                        const PreviewHtmlBlocks &blocks)
{
    const QStringList ids = blocks.headingIds();
    if (shown && !shown->html().isNull() && ids == shown->headingIds())
        return true;
    QStringList literals;
    literals.reserve(ids.size());
    for (const QString &id : ids)
        literals.append(jsString(id));
    static const QString named = function("ids", IDS);
    const QString call = named + QStringLiteral("([") + literals.join(QLatin1Char(',')) + QStringLiteral("])");
    const QString result = frame->evaluateJavaScript(call).toString();
    if (result == QLatin1String("named"))
        return true;
    QtLog::debug() << "PreviewPageScripts - the headings' ids were not taken, result=" << result;
    return false;
}
