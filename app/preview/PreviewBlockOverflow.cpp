#include "app/preview/PreviewBlockOverflow.h"

#include <QEvent>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

const QString PreviewBlockOverflow::MARK_CLASS = QStringLiteral("qy-overflow");

namespace {

// The blocks to which the styles give a scrolling overflow.
const char *const QY_OVERFLOW_BLOCKS = "pre, table";

// Installs, once per page, the page's side of the marks (on the document: a
// window may outlive its first document). A mutation observer queues the
// blocks that come into the page or whose content changes, and the blocks
// around a picture that has loaded; check(all, share) checks those (or all
// of them), at most share of them when share is positive (the others wait
// in the queue for the next check), reading every size before it changes a
// class (one layout for the lot), and answers [blocks checked, blocks left
// waiting]; clear() takes every mark away (the in-place update that
// compares whole pages compares the page's own HTML), queueing the blocks
// it unmarked. The first check of a page checks all its blocks.
const char *const QY_OVERFLOW_SCRIPT = R"JS(
(function (all, share, mark) {
    'use strict';
    var doc = document;
    if (!doc.body)
        return -1;
    if (!doc.qyOverflowMarks) {
        var marks = {};
        var queue = [];
        var checkPending = false;
        var isBlock = function (node) {
            return node.nodeName === 'PRE' || node.nodeName === 'TABLE';
        };
        // A block kept in the page whose content changed is not checked
        // until it is checked again.
        var queueAround = function (node) {
            for (; node && node !== doc.body; node = node.parentNode) {
                if (isBlock(node)) {
                    node.qyOverflowChecked = false;
                    queue.push(node);
                }
            }
        };
        var queueAdded = function (records) {
            records.forEach(function (record) {
                queueAround(record.target);
                Array.prototype.forEach.call(record.addedNodes, function (node) {
                    if (node.nodeType !== 1)
                        return;
                    if (isBlock(node))
                        queue.push(node);
                    Array.prototype.push.apply(queue, node.getElementsByTagName('pre'));
                    Array.prototype.push.apply(queue, node.getElementsByTagName('table'));
                });
            });
        };
        var observer = new MutationObserver(queueAdded);
        observer.observe(doc.body, { childList: true, subtree: true });
        // A block without other classes is left without the attribute.
        var setMarked = function (block, marked) {
            if (block.classList.contains(mark) === marked)
                return;
            block.classList.toggle(mark);
            if (!block.className)
                block.removeAttribute('class');
        };
        var round = 0;
        marks.check = function (all, share) {
            queueAdded(observer.takeRecords());
            var candidates = queue;
            queue = [];
            if (all) {
                candidates = Array.prototype.slice.call(doc.getElementsByTagName('pre'))
                    .concat(Array.prototype.slice.call(doc.getElementsByTagName('table')));
            }
            // A block that a long page's load is still moving into the page
            // in pieces (the last one) waits until it is whole.
            var main = doc.querySelector('main.doc-content');
            var growing = main && main.qyPendingPieces ? main.lastChild : null;
            var found = [];
            ++round;
            candidates.forEach(function (block) {
                if (block.qyOverflowRound === round || !doc.body.contains(block))
                    return;
                if (growing && growing.contains(block)) {
                    queue.push(block);
                    return;
                }
                block.qyOverflowRound = round;
                found.push(block);
            });
            var left = [];
            if (share > 0 && found.length > share) {
                left = found.slice(share);
                found = found.slice(0, share);
                queue = left.concat(queue);
            }
            var wide = found.map(function (block) {
                return block.scrollWidth > block.clientWidth || block.scrollHeight > block.clientHeight;
            });
            found.forEach(function (block, i) {
                block.qyOverflowChecked = true;
                setMarked(block, wide[i]);
            });
            return [found.length, left.length];
        };
        marks.clear = function () {
            var marked = Array.prototype.slice.call(doc.getElementsByClassName(mark));
            marked.forEach(function (block) {
                setMarked(block, false);
                block.qyOverflowChecked = false;
                queue.push(block);
            });
        };
        doc.addEventListener('load', function (event) {
            if (!event.target || event.target.nodeName !== 'IMG')
                return;
            queueAround(event.target);
            if (!checkPending) {
                checkPending = true;
                setTimeout(function () {
                    checkPending = false;
                    marks.check(false, 0);
                }, 0);
            }
        }, true);
        doc.qyOverflowMarks = marks;
        all = true;
    }
    return doc.qyOverflowMarks.check(all, share);
})
)JS";

} // namespace

PreviewBlockOverflow::PreviewBlockOverflow(QWebView *view)
    : QObject(view)
    , m_view(view)
{
    m_view->settings()->setUserStyleSheetUrl(QUrl(viewStyleSheet()));
    m_view->installEventFilter(this);
}

QString PreviewBlockOverflow::viewStyleSheet()
{
    // A style sheet of the view's loses to the page's rules unless important.
    QString blocks;
    for (const QString &tag : QString::fromLatin1(QY_OVERFLOW_BLOCKS).split(QStringLiteral(", "))) {
        if (!blocks.isEmpty())
            blocks += QStringLiteral(", ");
        blocks += tag + QStringLiteral(":not(.") + MARK_CLASS + QLatin1Char(')');
    }
    const QString css = blocks + QStringLiteral(" { overflow: visible !important; }\n");
    return QStringLiteral("data:text/css;charset=utf-8;base64,") + QString::fromLatin1(css.toUtf8().toBase64());
}

QString PreviewBlockOverflow::checkScript(bool all, int share)
{
    return QLatin1String(QY_OVERFLOW_SCRIPT).trimmed() + QLatin1Char('(') + QLatin1String(all ? "true" : "false")
        + QStringLiteral(", ") + QString::number(share) + QStringLiteral(", '") + MARK_CLASS + QStringLiteral("')");
}

void PreviewBlockOverflow::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &PreviewBlockOverflow::runScheduled);
}

void PreviewBlockOverflow::runScheduled()
{
    m_scheduled = false;
    const bool all = m_all;
    m_all = false;
    int left = 0;
    if (checkNow(all, &left) >= 0 && left > 0)
        schedule();
}

int PreviewBlockOverflow::checkNow(bool all, int *left)
{
    const QVariantList answer
        = m_view->page()->mainFrame()->evaluateJavaScript(checkScript(all, m_checkShare)).toList();
    if (answer.size() != 2)
        return -1;
    const int checked = answer.at(0).toInt();
    if (left)
        *left = answer.at(1).toInt();
    emit blocksChecked(checked);
    return checked;
}

bool PreviewBlockOverflow::eventFilter(QObject *watched, QEvent *event)
{
    // The width of the blocks follows the view's.
    if (watched == m_view && event->type() == QEvent::Resize) {
        m_all = true;
        schedule();
    }
    return QObject::eventFilter(watched, event);
}
