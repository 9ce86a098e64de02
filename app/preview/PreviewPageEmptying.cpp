#include "app/preview/PreviewPageEmptying.h"

#include "app/preview/PreviewPageScripts.h"
#include "app/preview/PreviewViewportHold.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

PreviewPageEmptying::PreviewPageEmptying(QWebView *view, PreviewViewportHold *hold, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_hold(hold)
{
    // A timer of no interval runs once a turn of the event loop, after the
    // events already waiting (the view's paint, the window's input).
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PreviewPageEmptying::takeShare);
}

void PreviewPageEmptying::setLimits(int elements, int mostElements, int sliceMs)
{
    m_pace.setLimits(elements, mostElements, sliceMs);
}

void PreviewPageEmptying::start()
{
    if (m_active)
        return;
    m_active = true;
    // What is left keeps its width meanwhile.
    m_hold->keep();
    m_timer.start();
}

void PreviewPageEmptying::stop()
{
    // The view's width as it is now.
    if (m_active)
        m_hold->letGo();
    m_active = false;
    m_timer.stop();
    m_pace.reset();
    clearNext();
}

void PreviewPageEmptying::setNext(const QString &file, const std::shared_ptr<const PreviewPreparedPages::Page> &page)
{
    m_nextFile = file;
    m_nextPage = page;
}

void PreviewPageEmptying::clearNext()
{
    m_nextFile.clear();
    m_nextPage.reset();
}

void PreviewPageEmptying::takeShare()
{
    if (!m_active)
        return;
    const int elements = m_pace.next();
    const double started = m_clock();
    static const QString function = PreviewPageScripts::function("elements", PreviewPageScripts::EMPTY);
    const QString result = m_view->page()
                               ->mainFrame()
                               ->evaluateJavaScript(function + QLatin1Char('(') + QString::number(elements)
                                                    + QLatin1Char(')'))
                               .toString();
    m_pace.note(m_clock() - started, elements);
    const bool more = result == QLatin1String("more");
    emit shareTaken(more);
    if (!m_active)
        return;
    if (more) {
        m_timer.start();
        return;
    }
    const QString file = m_nextFile;
    const std::shared_ptr<const PreviewPreparedPages::Page> page = m_nextPage;
    // What is left of the page is cheap to replace now.
    m_view->setHtml(QString());
    stop();
    emit emptied(file, page);
}
