#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QTimer>

class QWebView;

// The web engine lays the whole page out again, at once, whenever the view
// changes width: for a long page, a second or more for each step of a drag
// of the preview column's edge. Once a change of width has taken the page
// SLOW_LAYOUT_MS or more, the page keeps its width while the view goes on
// being resized (a change of height still follows at once: it costs the
// page little), the view shows the page's background past the page, and the
// page takes the view's width once the resizing has paused for QUIET_MS.
// The view then gets a resize event for that size, as it would have had it
// at once. A page that shows its scroll bar keeps it through a change of
// width (see applySize()). A page being taken down a share at a time
// keeps its width the same way until it is gone (keep(), see
// PreviewPageEmptying): laid out at another width, what is left of it would
// hold the window.
//
// Installed on the view after the view's other filters of resizes (they
// see only the sizes the page takes).
class PreviewViewportHold : public QObject
{
    Q_OBJECT

public:
    static const int SLOW_LAYOUT_MS = 50;
    static const int QUIET_MS = 250;

    explicit PreviewViewportHold(QWebView *view);

    // Whether the page keeps a width the view no longer has.
    bool holding() const { return m_holding; }
    // From keep() on, the page keeps its width through every resize of the
    // view, however quick its layout, until letGo(); it then takes the
    // view's size at once.
    void keep();
    void letGo();
    bool keeping() const { return m_keeping; }
    // Tests set what counts as slow; the default is SLOW_LAYOUT_MS.
    void setSlowLayoutMs(int ms) { m_slowLayoutMs = ms; }

    // The colour of the page's root element, else of its body (the web
    // view's own is white).
    static QColor pageBackground(QWebView *view);
    // Fills the part of the view past the page's viewport with the colour.
    static void paintBeyondPage(QWebView *view, const QColor &background);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool resized(const QSize &size);
    // Gives the page the size and times the layout of a new width.
    void applySize(const QSize &size);
    void release();

    QWebView *m_view;
    QTimer m_quiet;
    bool m_holding = false;
    bool m_releasing = false;
    bool m_keeping = false;
    QColor m_background;
    int m_slowLayoutMs = SLOW_LAYOUT_MS;
    // How long the page's last change of width took; -1 before the first.
    qint64 m_lastWidthLayoutMs = -1;
};
