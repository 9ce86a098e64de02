#pragma once

#include <QObject>
#include <QString>

class QWebView;

// Code blocks and tables of the live preview scroll sideways only when
// their content is wider than they are. The styles give every one of them
// `overflow: auto`, which makes the web engine keep a layer of its own for
// each, and a page of thousands of layers costs the engine tens of
// milliseconds at every layout and paint. The live view therefore lays them
// out with their overflow visible (a style sheet of the view, not of the
// page: exported pages keep the page's rules) and marks with MARK_CLASS the
// blocks whose content is wider or taller than they are, which then keep
// the page's own overflow. The blocks not checked yet are checked after a
// load, each part of a page loaded in parts and each update in place
// (schedule()), all of them after a change of the view's size, and the
// blocks around a picture once it has loaded; a scheduled check takes at
// most CHECK_SHARE_BLOCKS blocks, the others follow from the next turns of
// the event loop (a long page has thousands). The result is the look of the
// page's own rules: a block that fits shows no scroll bar either way.
class PreviewBlockOverflow : public QObject
{
    Q_OBJECT

public:
    static const QString MARK_CLASS;
    // The most blocks one check takes: about 10 ms of the window's time.
    static const int CHECK_SHARE_BLOCKS = 2048;

    explicit PreviewBlockOverflow(QWebView *view);

    // The view's style sheet (a data: address).
    static QString viewStyleSheet();
    // The script that checks the blocks (all of them, or those not checked
    // yet), at most share of them when share is positive; it answers the
    // number of blocks it checked and the number left to check.
    static QString checkScript(bool all, int share);

    // Checks the blocks not checked yet from the next turn of the event loop.
    void schedule();
    // Checks a share at once; the number of blocks checked (-1 without a
    // page), and in left the number still waiting.
    int checkNow(bool all, int *left = nullptr);
    // Tests take smaller shares; the default is CHECK_SHARE_BLOCKS.
    void setCheckShare(int blocks) { m_checkShare = blocks; }

signals:
    // A check of that many blocks is done.
    void blocksChecked(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runScheduled();

    QWebView *m_view;
    bool m_scheduled = false;
    bool m_all = false;
    int m_checkShare = CHECK_SHARE_BLOCKS;
};
