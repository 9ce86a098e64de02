#include "app/preview/PreviewViewportHold.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

PreviewViewportHold::PreviewViewportHold(QWebView *view)
    : QObject(view)
    , m_view(view)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QUIET_MS);
    connect(&m_quiet, &QTimer::timeout, this, &PreviewViewportHold::release);
    m_view->installEventFilter(this);
}

QColor PreviewViewportHold::pageBackground(QWebView *view)
{
    const QString css = view->page()
                            ->mainFrame()
                            ->evaluateJavaScript(QStringLiteral(
                                "(function () { var colours = [document.documentElement, document.body].map("
                                "function (e) { return e ? getComputedStyle(e).backgroundColor : ''; });"
                                "  return colours.filter(function (c) { return /^rgb\\(/.test(c); })[0] || ''; })()"))
                            .toString();
    static const QRegularExpression rgb(QStringLiteral("^rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)\\)$"));
    const QRegularExpressionMatch match = rgb.match(css);
    if (!match.hasMatch())
        return QColor(Qt::white);
    return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

void PreviewViewportHold::paintBeyondPage(QWebView *view, const QColor &background)
{
    const QRegion beyond = QRegion(view->rect()).subtracted(QRect(QPoint(0, 0), view->page()->viewportSize()));
    if (beyond.isEmpty())
        return;
    QPainter painter(view);
    painter.setClipRegion(beyond);
    painter.fillRect(view->rect(), background);
}

bool PreviewViewportHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Resize)
        return resized(static_cast<QResizeEvent *>(event)->size());
    // Painted before the view paints the page over its own part.
    if (event->type() == QEvent::Paint && m_holding)
        paintBeyondPage(m_view, m_background);
    return QObject::eventFilter(watched, event);
}

bool PreviewViewportHold::resized(const QSize &size)
{
    const int pageWidth = m_view->page()->viewportSize().width();
    const bool keep = m_keeping || m_lastWidthLayoutMs >= m_slowLayoutMs;
    if (m_releasing || (!m_holding && (!keep || size.width() == pageWidth))) {
        // The view's own handling finds the page at this size already.
        applySize(size);
        return false;
    }
    if (!m_holding) {
        m_holding = true;
        m_background = pageBackground(m_view);
    }
    m_view->page()->setViewportSize(QSize(pageWidth, size.height()));
    m_view->update();
    if (!m_keeping)
        m_quiet.start();
    return true;
}

void PreviewViewportHold::applySize(const QSize &size)
{
    QWebPage *page = m_view->page();
    QWebFrame *frame = page->mainFrame();
    const int widthBefore = page->viewportSize().width();
    if (size.width() == widthBefore) {
        page->setViewportSize(size);
        return;
    }
    // With its scroll bar left to come and go, a page that narrows is laid
    // out without the bar and again with it: about three times the time it
    // takes to widen. A page that shows the bar keeps it through the change
    // (its root scrolls for the time of the layout); the root's own style
    // is then put back, and the bar comes and goes as the page needs it, in
    // a layout at the new width that costs little.
    QWebElement root = frame->documentElement();
    const bool keepScrollBar = frame->scrollBarGeometry(Qt::Vertical).isValid() && !root.isNull();
    const QString styleAttribute = QStringLiteral("style");
    const bool hadStyle = root.hasAttribute(styleAttribute);
    const QString style = root.attribute(styleAttribute);
    QElapsedTimer clock;
    clock.start();
    if (keepScrollBar) {
        const QString scrolls = QStringLiteral("overflow-y: scroll");
        root.setAttribute(styleAttribute, hadStyle ? style + QStringLiteral("; ") + scrolls : scrolls);
    }
    page->setViewportSize(size);
    if (keepScrollBar) {
        if (hadStyle)
            root.setAttribute(styleAttribute, style);
        else
            root.removeAttribute(styleAttribute);
        // Laid out now as the root's own style asks (the scroll bar goes if
        // the page no longer needs it): its width stays, which costs little.
        root.evaluateJavaScript(QStringLiteral("this.offsetHeight"));
    }
    m_lastWidthLayoutMs = clock.elapsed();
}

void PreviewViewportHold::keep()
{
    m_keeping = true;
}

void PreviewViewportHold::letGo()
{
    if (!m_keeping)
        return;
    m_keeping = false;
    m_quiet.stop();
    release();
}

void PreviewViewportHold::release()
{
    if (!m_holding || m_keeping)
        return;
    m_holding = false;
    // As if the view had just been resized from the page's size: its other
    // filters follow (a filter that keeps the page's width for a reason of
    // its own may still take the event).
    const QSize held = m_view->page()->viewportSize();
    QResizeEvent event(m_view->size(), held);
    m_releasing = true;
    QCoreApplication::sendEvent(m_view, &event);
    m_releasing = false;
    m_view->update();
}
