#include "app/preview/PreviewPageUpdater.h"

#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPreparedPages.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QRegularExpression>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

const QString QY_UPDATER_CONTENT_OPEN = QStringLiteral("<main class=\"doc-content\">");
const QString QY_UPDATER_CONTENT_CLOSE = QStringLiteral("</main>");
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
    function contentOf(doc) {
        var wrapper = doc.body ? onlyElement(doc.body, 'DIV', 'wrapper') : null;
        return wrapper ? onlyElement(wrapper, 'MAIN', 'doc-content') : null;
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
    if (parsed.body.hasAttribute('onload'))
        document.body.setAttribute('onload', parsed.body.getAttribute('onload'));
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

// Replaces a run of the document's top-level nodes by the nodes of the given
// HTML, parsed alone in a detached document, when the page holds exactly the
// nodes named in shownNames and the HTML parses into the nodes named in
// addedNames; then sets the page's title and the ratio it scrolls to on load.
const char *const QY_UPDATER_RUN_SCRIPT = R"JS(
    function names(nodes) {
        return Array.prototype.map.call(nodes, function (node) { return node.nodeName; }).join(',');
    }
    var main = contentOf(document);
    var oldTitle = document.querySelector('head > title');
    if (!main || !oldTitle)
        return 'shape';
    // A page loaded in parts may hold a text run in several nodes.
    for (var node = main.firstChild; node; node = node.nextSibling) {
        while (node.nodeType === 3 && node.nextSibling && node.nextSibling.nodeType === 3) {
            node.appendData(node.nextSibling.data);
            main.removeChild(node.nextSibling);
        }
    }
    if (names(main.childNodes) !== shownNames)
        return 'names';
    var parsed = document.implementation.createHTMLDocument('');
    var holder = parsed.createElement('main');
    holder.innerHTML = html;
    if (names(holder.childNodes) !== addedNames)
        return 'added';
    var newTitle = parsed.createElement('title');
    newTitle.innerHTML = title;
    if (oldTitle.textContent !== newTitle.textContent)
        oldTitle.textContent = newTitle.textContent;
    if (document.body.getAttribute('onload') !== onload)
        document.body.setAttribute('onload', onload);
    replaceRun(main, head, removed, holder.childNodes, 0, holder.childNodes.length);
    return 'patched';
)JS";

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

} // namespace

PreviewPageUpdater::PreviewPageUpdater(QWebView *view)
    : QObject(view)
    , m_view(view)
{
    connect(m_view, &QWebView::loadFinished, this, &PreviewPageUpdater::onLoadFinished);
}

bool PreviewPageUpdater::splitPage(const QString &html, QString *frameKey, QString *content)
{
    const int open = html.indexOf(QY_UPDATER_CONTENT_OPEN);
    const int close = html.lastIndexOf(QY_UPDATER_CONTENT_CLOSE);
    if (open < 0 || close < open + QY_UPDATER_CONTENT_OPEN.size())
        return false;
    // The title follows the first heading, and the ratio the page scrolls
    // to on load follows the editor: both are updated in place.
    static const QRegularExpression loadRatio(QStringLiteral("onLoad=\"scrollToRatio\\([^\"]*\\)\""));
    static const QRegularExpression title(QStringLiteral("<title>[^<>]*</title>"));
    QString prefix = html.left(open);
    prefix.replace(loadRatio, QStringLiteral("onLoad=\"\""));
    prefix.replace(title, QStringLiteral("<title></title>"));
    *frameKey = prefix + QChar(0) + html.mid(close);
    const int start = open + QY_UPDATER_CONTENT_OPEN.size();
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
                                      const PreviewHtmlBlocks &next)
{
    // The title and the ratio the page scrolls to on load, as written.
    static const QRegularExpression titleTag(QStringLiteral("<title>([^<>]*)</title>"));
    static const QRegularExpression bodyTag(QStringLiteral("<body onLoad=\"([^\"&]*)\">"));
    const int open = html.indexOf(QY_UPDATER_CONTENT_OPEN);
    const QString prefix = html.left(qMax(0, open));
    const QRegularExpressionMatch title = titleTag.match(prefix);
    const QRegularExpressionMatch body = bodyTag.match(prefix);
    if (open < 0 || !title.hasMatch() || !body.hasMatch() || !shown.isValid() || !next.isValid())
        return QString();
    const PreviewHtmlBlocks::Change change = PreviewHtmlBlocks::changeBetween(shown, next);
    static const QString function = qyUpdaterFunction("shownNames, head, removed, html, addedNames, title, onload",
                                                      QY_UPDATER_RUN_SCRIPT);
    return function + QLatin1Char('(') + qyUpdaterJsString(shown.names(0, shown.blocks().size()))
        + QLatin1Char(',') + QString::number(change.head) + QLatin1Char(',')
        + QString::number(change.oldEnd - change.head) + QLatin1Char(',')
        + qyUpdaterJsString(next.htmlOf(change.head, change.newEnd)) + QLatin1Char(',')
        + qyUpdaterJsString(next.names(change.head, change.newEnd)) + QLatin1Char(',')
        + qyUpdaterJsString(title.captured(1)) + QLatin1Char(',') + qyUpdaterJsString(body.captured(1))
        + QLatin1Char(')');
}

void PreviewPageUpdater::showFile(const QString &previewFile)
{
    // The renderer cut the page it wrote on its own thread; a file written
    // by anyone else is read and cut here.
    std::shared_ptr<const PreviewPreparedPages::Page> page = PreviewPreparedPages::get()->take(previewFile);
    if (!page)
        page = PreviewPreparedPages::prepare(FileUtils::readFileToString(previewFile, nullptr, "UTF-8"));
    if (!page->scripts && patchInPlace(previewFile, page->html, page->frameKey, page->blocks))
        return;
    m_loadingFile = previewFile;
    m_loadingFrameKey = page->frameKey;
    m_loadingHasScripts = page->scripts;
    m_loadingBlocks = page->blocks;
    m_shownFile.clear();
    m_view->load(QUrl::fromLocalFile(previewFile));
}

bool PreviewPageUpdater::patchInPlace(const QString &previewFile, const QString &html, const QString &frameKey,
                                      const PreviewHtmlBlocks &blocks)
{
    if (!m_inPlaceUpdates || m_shownHasScripts || previewFile != m_shownFile || frameKey != m_shownFrameKey
        || m_view->url() != QUrl::fromLocalFile(previewFile))
        return false;
    QWebFrame *frame = m_view->page()->mainFrame();
    // Only the changed run of top-level blocks goes to the page, when the
    // HTML of both pages is plain enough to be cut into blocks here; else
    // the page compares the whole new page with what it shows.
    QString result;
    Way way = Way::ReplacedChangedRun;
    const QString run = m_changedRunUpdates ? runScript(html, m_shownBlocks, blocks) : QString();
    if (!run.isEmpty())
        result = frame->evaluateJavaScript(run).toString();
    if (result != QLatin1String("patched") && blocks.html().size() <= QY_UPDATER_MAX_IN_PLACE_CHARS) {
        if (!run.isEmpty())
            QtLog::debug() << "PreviewPageUpdater::patchInPlace - comparing the whole page, result=" << result;
        way = Way::ComparedWholePage;
        result = frame->evaluateJavaScript(patchScript(html)).toString();
    }
    if (result != QLatin1String("patched")) {
        QtLog::debug() << "PreviewPageUpdater::patchInPlace - loading anew, result=" << result;
        return false;
    }
    m_shownBlocks = blocks;
    m_lastWay = way;
    emit fileShown(previewFile, true);
    return true;
}

void PreviewPageUpdater::onLoadFinished(bool ok)
{
    if (m_loadingFile.isEmpty() || m_view->url() != QUrl::fromLocalFile(m_loadingFile))
        return;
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
    m_lastWay = Way::Loaded;
    m_loadingBlocks = PreviewHtmlBlocks();
    emit fileShown(file, false);
}
