#include "app/preview/PreviewLinkGesture.h"

#include "utils/QtLog.h"

#include <QWebElement>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebPage>

namespace {
struct QyLink {
    QUrl url;     // as the engine resolved it
    QString href; // as the page wrote it
};

// The link under pos, in whichever frame of the page it lies.
QyLink qyLinkAt(QWebPage *page, const QPoint &pos)
{
    const QWebHitTestResult hit = page->mainFrame()->hitTestContent(pos);
    return {hit.linkUrl(), hit.linkElement().attribute(QStringLiteral("href"))};
}

bool qyRunsScript(const QyLink &link)
{
    return link.url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0
        || PreviewLinkGesture::isScriptAddress(link.href);
}
} // namespace

bool PreviewLinkGesture::isScriptAddress(const QString &href)
{
    // The engine reads an address with spaces, tabs and line breaks in it as
    // one without them.
    QString compact;
    compact.reserve(href.size());
    for (const QChar c : href) {
        if (c.unicode() > 0x20)
            compact.append(c);
    }
    return compact.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive);
}

bool PreviewLinkGesture::press(QWebPage *page, const QPoint &pos)
{
    const QyLink link = qyLinkAt(page, pos);
    m_allowed.clear();
    if (qyRunsScript(link)) {
        QtLog::info() << "PreviewLinkGesture::press - script link refused: " << link.href;
        m_pressed.clear();
        return false;
    }
    m_pressed = link.url;
    return true;
}

void PreviewLinkGesture::release(QWebPage *page, const QPoint &pos)
{
    const QyLink link = qyLinkAt(page, pos);
    m_allowed = !m_pressed.isEmpty() && link.url == m_pressed && !qyRunsScript(link) ? m_pressed : QUrl();
    m_pressed.clear();
}

bool PreviewLinkGesture::activate(QWebPage *page)
{
    m_allowed.clear();
    QWebFrame *frame = page->currentFrame();
    const QWebElement focused = frame ? frame->findFirstElement(QStringLiteral(":focus")) : QWebElement();
    const QString tag = focused.tagName();
    if (focused.isNull() || !focused.hasAttribute(QStringLiteral("href"))
        || (tag.compare(QLatin1String("a"), Qt::CaseInsensitive) != 0
            && tag.compare(QLatin1String("area"), Qt::CaseInsensitive) != 0))
        return true;
    const QString href = focused.attribute(QStringLiteral("href"));
    // The attribute itself: a script of the page can change what the element
    // tells scripts about its address, not what the element holds.
    const QUrl url = frame->baseUrl().resolved(QUrl(href.trimmed()));
    if (isScriptAddress(href) || url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0) {
        QtLog::info() << "PreviewLinkGesture::activate - script link refused: " << href;
        return false;
    }
    m_allowed = url;
    return true;
}

bool PreviewLinkGesture::take(const QUrl &url)
{
    if (m_allowed.isEmpty() || url != m_allowed)
        return false;
    m_allowed.clear();
    return true;
}

void PreviewLinkGesture::end()
{
    m_allowed.clear();
}
