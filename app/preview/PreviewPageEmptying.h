#pragma once

#include "app/preview/PreviewPreparedPages.h"
#include "app/preview/PreviewTurnPace.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class PreviewViewportHold;
class QWebView;

// Takes a long page out of the preview's web view a share of its elements
// at a time, from turns of the event loop, from its end: a long page's
// nodes take the web view as long to take down as to lay out, which a load
// of another page or an emptying in one call would do at once, holding the
// window. Meanwhile the page keeps the view's width (PreviewViewportHold).
// The page to show once the view is empty waits here.
class PreviewPageEmptying : public QObject
{
    Q_OBJECT

public:
    PreviewPageEmptying(QWebView *view, PreviewViewportHold *hold, QObject *parent = nullptr);

    // Shares of about elements elements at first, then sized by their time
    // to fit in the slice (at most mostElements).
    void setLimits(int elements, int mostElements, int sliceMs);
    void setClock(std::function<double()> msClock) { m_clock = std::move(msClock); }

    void start();
    void stop();
    bool active() const { return m_active; }
    // The page to show once the view is empty, in place of any before.
    void setNext(const QString &file, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    void clearNext();

signals:
    // A share was taken out of the view; more tells whether some is left.
    void shareTaken(bool more);
    // The view is empty; the page to show now, if any.
    void emptied(const QString &file, const std::shared_ptr<const PreviewPreparedPages::Page> &page);

private slots:
    void takeShare();

private:
    QWebView *m_view;
    PreviewViewportHold *m_hold;
    bool m_active = false;
    QTimer m_timer;
    PreviewTurnPace m_pace;
    std::function<double()> m_clock;
    QString m_nextFile;
    std::shared_ptr<const PreviewPreparedPages::Page> m_nextPage;
};
