#include "app/preview/PreviewPartsLoad.h"

#include "app/preview/PreviewPageScripts.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/preview/PreviewWebPage.h"
#include "utils/QtLog.h"

#include <QStringList>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

PreviewPartsLoad::PreviewPartsLoad(QWebView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    // A timer of no interval runs once a turn of the event loop, after the
    // events already waiting (the view's paint, the window's input).
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PreviewPartsLoad::appendPart);
}

void PreviewPartsLoad::setLimits(int partChars, int sliceMs)
{
    m_pace.setLimits(partChars, PreviewPageUpdater::PART_MAX_CHARS, sliceMs);
}

QString PreviewPartsLoad::frameOf(const PreviewPreparedPages::Page &page)
{
    QString title;
    QString ratio;
    const QString &html = page.html;
    const int open = html.indexOf(PreviewPageUpdater::CONTENT_OPEN);
    const int close = html.lastIndexOf(PreviewPageUpdater::CONTENT_CLOSE);
    if (open < 0 || close < open || !PreviewPageScripts::titleAndRatio(html, &title, &ratio))
        return QString();
    // The page around an empty document, at the file's address: its styles
    // and scripts, and what it may read, are those of the file.
    QString frame = html.left(open + PreviewPageUpdater::CONTENT_OPEN.size()) + html.mid(close);
    if (frame.startsWith(QChar(0xfeff)))
        frame.remove(0, 1);
    return frame;
}

void PreviewPartsLoad::start(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                             const QString &frame)
{
    stop();
    m_file = previewFile;
    m_page = page;
    m_checked = true;
    m_pace.reset();
    PreviewWebPage::setHtml(m_view, frame, QUrl::fromLocalFile(previewFile));
}

void PreviewPartsLoad::frameLoaded(bool ok)
{
    if (!m_page)
        return;
    if (!ok) {
        QtLog::debug() << "PreviewPartsLoad::frameLoaded - the page's frame did not load: " << m_file;
        const QString file = m_file;
        const std::shared_ptr<const PreviewPreparedPages::Page> page = m_page;
        stop();
        emit failed(file, page);
        return;
    }
    // The page around the document is in: its blocks follow.
    m_frameLoaded = true;
    if (!m_scheduled) {
        m_scheduled = true;
        m_timer.start();
    }
}

void PreviewPartsLoad::stop()
{
    m_page.reset();
    m_file.clear();
    m_opened.clear();
    m_followed = false;
    m_done = 0;
    m_open.clear();
    m_piecesPending = false;
    m_frameLoaded = false;
    m_scheduled = false;
    m_timer.stop();
}

bool PreviewPartsLoad::follow(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    // A newer page of the file that is loading in parts takes the place of
    // the old one when the blocks already in the view are its own too.
    if (!m_page || previewFile != m_file || page->scripts || !page->blocks.isValid()
        || page->frameKey != m_page->frameKey)
        return false;
    const PreviewHtmlBlocks::Change change = PreviewHtmlBlocks::changeBetween(m_page->blocks, page->blocks);
    // A block arriving in pieces must be the newer page's too.
    if (change.head < m_done + (blockPartlyIn() ? 1 : 0))
        return false;
    m_page = page;
    m_followed = true;
    if (m_frameLoaded && !m_scheduled) {
        m_scheduled = true;
        m_timer.start();
    }
    return true;
}

void PreviewPartsLoad::appendPart()
{
    m_scheduled = false;
    if (!m_page || !m_frameLoaded)
        return;
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_page;
    const int count = page->blocks.blocks().size();
    // One part a turn, parsed and laid out at once, of the size that the
    // last parts say fits in the slice's time; the web view paints, and the
    // window takes its input, before the next one.
    const int partChars = m_pace.next();
    const double started = m_clock();
    int timedChars = 0;
    QString result;
    bool pieces = m_piecesPending;
    if (!pieces)
        result = appendRuns(partChars, &timedChars, &pieces);
    if (pieces)
        result = appendPieces(partChars, &timedChars);
    if (!m_piecesPending && !result.startsWith(QLatin1String("appended"))) {
        QtLog::debug() << "PreviewPartsLoad::appendPart - loading anew, result=" << result;
        const QString file = m_file;
        stop();
        emit failed(file, page);
        return;
    }
    // The page's nodes known to be the blocks' spare the first update in
    // place a check of them all.
    if (!m_piecesPending)
        m_checked = m_checked && result == QLatin1String("appended");
    m_pace.note(m_clock() - started, timedChars);
    const QString file = m_file;
    emit partsShown(file, m_done, count);
    if (m_page != page)
        return;
    if (m_done < count) {
        m_scheduled = true;
        m_timer.start();
        return;
    }
    finish();
}

QString PreviewPartsLoad::appendRuns(int partChars, int *timedChars, bool *piecesNext)
{
    // The blocks that fit in the part, from where the last part ended: a
    // block longer than a part whose element can be split comes in as its
    // element first, empty, then its own blocks, in this part and the next
    // ones, down as many elements as it takes. The state is kept once the
    // page took the part.
    const PreviewHtmlBlocks &pageBlocks = m_page->blocks;
    int partsDone = m_done;
    QVector<OpenElement> open = m_open;
    QVector<QVector<int>> opened;
    QStringList runs;
    int used = 0;
    const auto addRun = [&runs](int depth, const QString &html, const QString &names) {
        runs.append(QLatin1Char('[') + QString::number(depth) + QLatin1Char(',')
                    + PreviewPageScripts::jsString(html) + QLatin1Char(',') + PreviewPageScripts::jsString(names)
                    + QLatin1Char(']'));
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
        if (next.length > partChars * PreviewPageUpdater::PIECES_MIN_PARTS) {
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
    static const QString function = PreviewPageScripts::function("runs", PreviewPageScripts::APPEND);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(function + QStringLiteral("([")
                                                    + runs.join(QLatin1Char(',')) + QStringLiteral("])"))
                               .toString();
    if (result.startsWith(QLatin1String("appended"))) {
        m_done = partsDone;
        m_open = std::move(open);
        for (const QVector<int> &path : qAsConst(opened))
            m_opened.insert(path);
    }
    *timedChars = used;
    return result;
}

QString PreviewPartsLoad::appendPieces(int partChars, int *timedChars)
{
    const int depth = m_open.size();
    const PreviewHtmlBlocks &level = depth > 0 ? m_open.last().blocks : m_page->blocks;
    const int done = depth > 0 ? m_open.last().done : m_done;
    const PreviewHtmlBlocks::Block &next = level.blocks().at(done);
    static const QString pieces
        = PreviewPageScripts::function("html, elements, expected, depth", PreviewPageScripts::PIECES);
    const bool first = !m_piecesPending;
    const QString html = first ? PreviewPageScripts::jsString(level.htmlOf(done, done + 1)) : QStringLiteral("null");
    const int elements = qMax(1, partChars / PreviewPageUpdater::PIECE_CHARS_PER_ELEMENT);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(pieces + QLatin1Char('(') + html + QLatin1Char(',')
                                                    + QString::number(elements) + QLatin1Char(',')
                                                    + PreviewPageScripts::jsString(next.name) + QLatin1Char(',')
                                                    + QString::number(depth) + QLatin1Char(')'))
                               .toString();
    m_piecesPending = result == QLatin1String("more");
    // The first piece's time holds the parse of the whole block too.
    *timedChars = first ? 0 : elements * PreviewPageUpdater::PIECE_CHARS_PER_ELEMENT;
    if (!result.startsWith(QLatin1String("appended")))
        return result;
    // The block is whole, and so may be the elements around it.
    ++(m_open.isEmpty() ? m_done : m_open.last().done);
    while (!m_open.isEmpty() && m_open.last().done == m_open.last().blocks.blocks().size()) {
        m_open.removeLast();
        ++(m_open.isEmpty() ? m_done : m_open.last().done);
    }
    return result;
}

void PreviewPartsLoad::finish()
{
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_page;
    const QString file = m_file;
    QString title;
    QString ratio;
    PreviewPageScripts::titleAndRatio(page->html, &title, &ratio);
    static const QString function = PreviewPageScripts::function("title, ratio", PreviewPageScripts::FINISH);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(function + QLatin1Char('(') + PreviewPageScripts::jsString(title)
                                                    + QLatin1Char(',') + PreviewPageScripts::jsString(ratio)
                                                    + QLatin1Char(')'))
                               .toString();
    const bool followed = m_followed;
    const bool checked = m_checked;
    const QSet<QVector<int>> opened = m_opened;
    stop();
    // Blocks appended from an older page of the file may carry its ids.
    if (result != QLatin1String("finished")
        || (followed && !PreviewPageScripts::syncHeadingIds(m_view->page()->mainFrame(), nullptr, page->blocks))) {
        QtLog::debug() << "PreviewPartsLoad::finish - loading anew, result=" << result;
        emit failed(file, page);
        return;
    }
    emit finished(file, page, checked, checked ? opened : QSet<QVector<int>>());
}
