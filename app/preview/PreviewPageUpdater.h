#pragma once

#include "app/preview/PreviewChangedRun.h"
#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPreparedPages.h"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

#include <memory>

class QWebView;

// Brings a newly written preview file on screen in a web view. When the view
// already shows the same file, fully loaded, with the same page around the
// document (style, scripts, template), only the top-level blocks of the
// document that changed are replaced in the page: the unchanged blocks keep
// their layout and loaded pictures, and the scroll position stays. The run of
// changed blocks is found here, by the blocks' HTML (PreviewHtmlBlocks), and
// only that run is handed to the page, found as deep down the page's
// elements as they allow (PreviewChangedRun: one item of a long list, one
// row of a long table); HTML that cannot be cut into blocks here is
// compared by the page with the whole new page. A long page's run longer
// than a part is replaced in parts, as a long page is loaded: from short
// turns of the event loop, the old nodes taken out as the new ones come in;
// a newer page of the file shown meanwhile follows once the run is in. The result is the
// tree a fresh load of the file builds. Otherwise, and whenever the document
// carries scripts or event handlers of its own (they must run as on a fresh
// load), the file is loaded anew. A long page that can be cut into blocks is
// loaded in parts: the page around the document first, then its blocks
// appended from short turns of the event loop, so that the window keeps
// answering while the web view parses and lays them out; the page is shown
// (fileShown) once its last block is in, and is then the tree a fresh load
// builds. A block longer than a part comes in as its element, empty, then
// its own blocks parsed in place, when the parser builds its content alike
// there (lists, sections, the groups of a long page); else, when much
// longer than a part, in pieces of its nodes. Each part is laid out in the
// call that adds it and sized by the time the last ones took, so that no
// turn of the load holds the window long. While the view is
// hidden it holds no long page: laying one out again at the width the view
// has when shown again would hold the window for seconds, where loading it
// anew in parts does not. A long page is taken out of the view the same
// way, a share at a time, before another page is loaded in its place (the
// load would take it down in one call).
class PreviewPageUpdater : public QObject
{
    Q_OBJECT

public:
    // The element around the document in a page of the preview template.
    static const QString CONTENT_OPEN;
    static const QString CONTENT_CLOSE;
    // How the last file came on screen.
    enum class Way { Loaded, ComparedWholePage, ReplacedChangedRun, LoadedInParts, ReplacedInParts };
    // Pages of more document HTML than this are loaded in parts.
    static const int PARTS_MIN_CHARS = 256 * 1024;
    // The time a part may take to be parsed and laid out before the event
    // loop runs again (the paint and the window's input follow).
    static const int PARTS_SLICE_MS = 40;
    // The HTML handed to the page at a time is sized to what the last parts
    // took a character, to fit in the slice's time: at least PART_CHARS
    // (the first part's size), at most PART_MAX_CHARS.
    static const int PART_CHARS = 16 * 1024;
    static const int PART_MAX_CHARS = 128 * 1024;
    // A block of more than PIECES_MIN_PARTS parts that cannot be split into
    // its element and its content comes in pieces of about one part,
    // counted as PIECE_CHARS_PER_ELEMENT characters an element.
    static const int PIECES_MIN_PARTS = 2;
    static const int PIECE_CHARS_PER_ELEMENT = 32;

    explicit PreviewPageUpdater(QWebView *view);

    // Shows the file: in place when possible, else by loading it; true
    // when it was replaced in place, at once.
    bool showFile(const QString &previewFile);
    // On by default; off, every file is loaded anew (for comparisons).
    void setInPlaceUpdates(bool enabled) { m_inPlaceUpdates = enabled; }
    // On by default; off, the page always compares the whole new page with
    // what it shows (for comparisons).
    void setChangedRunUpdates(bool enabled) { m_changedRunUpdates = enabled; }
    Way lastWay() const { return m_lastWay; }
    // Tests load short pages in parts; the defaults are PARTS_MIN_CHARS,
    // PART_CHARS and PARTS_SLICE_MS.
    void setPartsLimits(int minChars, int partChars, int sliceMs);
    // A long page's changed run of more HTML than this (the shown page's and
    // the next one's together) is replaced in parts; about what the web view
    // takes in within a slice.
    static const int REPLACING_PARTS_MIN_CHARS = 128 * 1024;
    // Tests replace short runs in parts; the default is REPLACING_PARTS_MIN_CHARS.
    void setReplacingInPartsLimit(int minChars) { m_replacingMinChars = minChars; }
    // The clock (in milliseconds) that times the parts; tests give their own.
    void setPartsClock(std::function<double()> msClock);
    // Pages of more document HTML than this are emptied from the view a
    // share at a time, of about EMPTYING_ELEMENTS elements at first, sized
    // by their time as the parts are (at most EMPTYING_MAX_ELEMENTS).
    static const int EMPTYING_MIN_CHARS = 256 * 1024;
    static const int EMPTYING_ELEMENTS = 2048;
    static const int EMPTYING_MAX_ELEMENTS = 256 * 1024;
    // Tests empty short pages in shares; the defaults are EMPTYING_MIN_CHARS
    // and EMPTYING_ELEMENTS.
    void setEmptyingLimits(int minChars, int elements);
    // True while the view's long page is being taken down a share at a time.
    bool emptying() const { return m_emptying; }
    // True while a page is being loaded in parts.
    bool loadingInParts() const { return m_partsPage != nullptr; }
    // True while a run of the shown page is being replaced in parts.
    bool replacingInParts() const { return m_patch != nullptr; }
    // Hidden, the view is emptied when it shows or loads a long page (a
    // very long one from turns of the event loop, see viewEmptying), and a
    // long file shown meanwhile is not loaded; a file shown while the view
    // is being emptied comes once it is. Shown again, the answer tells
    // whether the view was emptied: its next file is then loaded in parts.
    bool setViewHidden(bool hidden);

    // The page split into the part around the document (with the scroll
    // ratio the page scrolls to on load left out) and the document's HTML;
    // false when the page does not have the preview template's shape.
    static bool splitPage(const QString &html, QString *frameKey, QString *content);
    // True when the document's HTML has scripts or event handler attributes.
    static bool hasOwnScripts(const QString &content);
    // The script that replaces the changed blocks of the shown page by those
    // of the given page; it answers "patched" when it did.
    static QString patchScript(const QString &html);
    // The script that replaces the run of top-level blocks in which the
    // page shown (its blocks) and the given page (next) differ, sending the
    // page only that run; empty when the pages cannot be cut into blocks.
    // The page checks that it holds the shown blocks by their names, or only
    // by their number when shownChecked (a run replaced before found them).
    // When the pages differ in one element only whose content can be cut
    // into blocks alone (a group of blocks of a long page, see
    // PreviewHtmlBlocks::groupedHtml(), a list, a table), only the changed
    // run inside it is sent (PreviewChangedRun). It answers "patched" when
    // it did.
    static QString runScript(const QString &html, const PreviewHtmlBlocks &shown, const PreviewHtmlBlocks &next,
                             bool shownChecked = false);

signals:
    // The file is on screen: replaced in place, or loaded.
    void fileShown(const QString &previewFile, bool inPlace);
    // A page loaded in parts holds the first blocksShown of its blocks.
    void partsShown(const QString &previewFile, int blocksShown, int blocksInAll);
    // A share of a long page was taken out of the view; more tells whether
    // some is left. Meanwhile the page keeps the view's width.
    void viewEmptying(bool more);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onLoadFinished(bool ok);
    void appendParts();
    void emptySome();
    void patchSome();

private:
    void loadAnew(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    bool loadInParts(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    bool followInParts(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    void finishParts();
    bool showPage(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    int nextEmptyingElements() const;
    void finishEmptying();
    void stopEmptying();
    QString appendPieces(int partChars, int *timedChars);
    QString appendRuns(int partChars, int *timedChars, bool *piecesNext);
    bool blockPartlyIn() const { return m_piecesPending || !m_partsOpen.isEmpty(); }
    int nextPartChars() const;
    void notePartCost(double ms, int chars);
    void stopParts();
    bool isLong(const PreviewPreparedPages::Page &page) const;
    // The HTML of the long page the view holds, or 0.
    int heldChars() const;
    // Takes what the view holds (chars of a long page) out of it: a long
    // page a share at a time, see emptySome().
    void emptyView(int chars);
    bool patchInPlace(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    bool startPatch(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                    PreviewChangedRun &run);
    void finishPatch();
    void stopPatch();
    // The script replacing, in the element holding the run, removed nodes
    // at index at (the element holding count nodes before) by the next
    // page's nodes [from, to) of that element; first: the first part of the
    // run, whose page is checked; last: the run's last part, which sets the
    // title too.
    // Elements down to knownDepth (main: 0) are known to hold the shown
    // page's nodes, checked by a run replaced before or by the load in
    // parts; the others' are checked by their names.
    static QString runPartScript(const QString &html, const PreviewChangedRun &run, int knownDepth, bool first,
                                 int at, int count, int removed, int from, int to, bool last);
    // The depth down to which the page's nodes are known for the run.
    int knownDepth(const PreviewChangedRun &run) const;

    QWebView *m_view;
    bool m_inPlaceUpdates = true;
    bool m_changedRunUpdates = true;
    bool m_viewHidden = false;
    bool m_emptied = false;
    Way m_lastWay = Way::Loaded;
    // The page that is loading, and the page fully shown in the view.
    QString m_loadingFile;
    QString m_loadingFrameKey;
    bool m_loadingHasScripts = false;
    PreviewHtmlBlocks m_loadingBlocks;
    bool m_loadingLong = false;
    QString m_shownFile;
    bool m_shownLong = false;
    QString m_shownFrameKey;
    bool m_shownHasScripts = true;
    PreviewHtmlBlocks m_shownBlocks;
    bool m_shownChecked = false;
    // The page loading in parts, the blocks of it already in the view, and
    // whether the page around them has loaded.
    std::shared_ptr<const PreviewPreparedPages::Page> m_partsPage;
    int m_partsDone = 0;
    // The elements of the block at m_partsDone that are in the view but not
    // whole yet, outermost first: each with its content's blocks and how
    // many of these are in (see PreviewHtmlBlocks::splitElement()).
    struct OpenElement
    {
        PreviewHtmlBlocks blocks;
        int done = 0;
    };
    QVector<OpenElement> m_partsOpen;
    // The block that the last open element (or the page) is at comes in
    // pieces, and is partly in the view.
    bool m_piecesPending = false;
    // The nodes in the view are known to be the blocks [0, m_partsDone).
    bool m_partsChecked = false;
    // The elements whose content came in its own blocks (their path: see
    // PreviewChangedRun::path()), in runs whose names were checked; once
    // the page is shown, those of the page shown, whose nodes an update
    // need not check again.
    QSet<QVector<int>> m_partsOpened;
    QSet<QVector<int>> m_shownOpened;
    bool m_partsFrameLoaded = false;
    // A newer page of the file took the place of the one loading.
    bool m_partsFollowed = false;
    bool m_partsScheduled = false;
    QTimer m_partsTimer;
    std::function<double()> m_partsClock;
    // What a character of the last parts took to parse and lay out (0: not
    // known yet), and the size of the last part.
    double m_partsMsPerChar = 0;
    int m_partsLastChars = 0;
    int m_partsMinChars = PARTS_MIN_CHARS;
    int m_partChars = PART_CHARS;
    int m_partsSliceMs = PARTS_SLICE_MS;
    // The long page being taken out of the view, the file to show once it
    // is, and what an element took to take out.
    bool m_emptying = false;
    QColor m_emptyingBackground;
    QTimer m_emptyingTimer;
    QString m_afterEmptyingFile;
    std::shared_ptr<const PreviewPreparedPages::Page> m_afterEmptyingPage;
    double m_emptyingMsPerElement = 0;
    int m_emptyingLastElements = 0;
    int m_emptyingMinChars = EMPTYING_MIN_CHARS;
    int m_emptyingElements = EMPTYING_ELEMENTS;
    // The run of the shown page being replaced in parts: the page it
    // brings, the nodes of the element holding the run that are in (the
    // next page's up to newDone, the shown page's from oldDone), how many
    // nodes that element holds, and the characters of both put in so far.
    struct Patch
    {
        QString file;
        std::shared_ptr<const PreviewPreparedPages::Page> page;
        PreviewChangedRun run;
        int newDone = 0;
        int oldDone = 0;
        int count = 0;
        qint64 addedChars = 0;
        qint64 removedChars = 0;
        bool first = true;
        int knownDepth = -1;
    };
    std::unique_ptr<Patch> m_patch;
    int m_replacingMinChars = REPLACING_PARTS_MIN_CHARS;
    // The run replaced last, when the page shown is the one it brought:
    // the elements down its path hold the nodes of its next page.
    PreviewChangedRun m_lastRun;
    bool m_lastRunShown = false;
    QTimer m_patchTimer;
    // The newest page of the file shown while its run was being replaced.
    std::shared_ptr<const PreviewPreparedPages::Page> m_patchNextPage;
};
