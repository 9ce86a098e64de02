#pragma once

#include "app/preview/PreviewInPlaceUpdate.h"
#include "app/preview/PreviewPreparedPages.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PreviewPageEmptying;
class PreviewPartsLoad;
class PreviewViewportHold;
class QWebView;

// Brings a newly written preview file on screen in a web view, the way
// that holds the window least. When the view already shows the same file,
// fully loaded, with the same page around the document (style, scripts,
// template), only the blocks of the document that changed are replaced in
// the page (PreviewInPlaceUpdate). Otherwise, and whenever the document
// carries scripts or event handlers of its own (a page the preview did not
// write: it leaves them out of its own), the file is loaded anew: a long
// page that can be cut into blocks in parts (PreviewPartsLoad), shown
// (fileShown) once its last block is in. While the view is hidden it holds
// no long page: laying one out again at the width the view has when shown
// again would hold the window for seconds, where loading it anew in parts
// does not. A long page is taken out of the view a share at a time
// (PreviewPageEmptying) before another page is loaded in its place (the
// load would take it down in one call). Each way ends with the tree a fresh
// load of the file builds.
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

    // The page keeps its width through the hold while a long page is taken
    // out of the view.
    PreviewPageUpdater(QWebView *view, PreviewViewportHold *viewportHold);

    // Shows the file: in place when possible, else by loading it; true
    // when it was replaced in place, at once.
    bool showFile(const QString &previewFile);
    // On by default; off, every file is loaded anew (for comparisons).
    void setInPlaceUpdates(bool enabled);
    // On by default; off, the page always compares the whole new page with
    // what it shows (for comparisons).
    void setChangedRunUpdates(bool enabled);
    Way lastWay() const { return m_lastWay; }
    // Tests load short pages in parts; the defaults are PARTS_MIN_CHARS,
    // PART_CHARS and PARTS_SLICE_MS.
    void setPartsLimits(int minChars, int partChars, int sliceMs);
    // A long page's changed run of more HTML than this (the shown page's and
    // the next one's together) is replaced in parts; about what the web view
    // takes in within a slice.
    static const int REPLACING_PARTS_MIN_CHARS = 128 * 1024;
    // Tests replace short runs in parts; the default is REPLACING_PARTS_MIN_CHARS.
    void setReplacingInPartsLimit(int minChars);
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
    bool emptying() const;
    // True while a page is being loaded in parts.
    bool loadingInParts() const;
    // True while a run of the shown page is being replaced in parts.
    bool replacingInParts() const;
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

private slots:
    void onLoadFinished(bool ok);

private:
    void loadAnew(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    bool loadInParts(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    // Loads the page in parts when it can, else as a whole.
    void load(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    void onPartsFinished(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                         bool checked, const QSet<QVector<int>> &opened);
    bool showPage(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    bool isLong(const PreviewPreparedPages::Page &page) const;
    // True when the page is the one the view is loading anew but for the
    // place it scrolls to.
    bool isLoading(const QString &previewFile, const PreviewPreparedPages::Page &page) const;
    // The HTML of the long page the view holds, or 0.
    int heldChars() const;
    // Takes what the view holds (chars of a long page) out of it: a long
    // page a share at a time (PreviewPageEmptying).
    void emptyView(int chars);
    void applyLimits();

    QWebView *m_view;
    bool m_viewHidden = false;
    bool m_emptied = false;
    Way m_lastWay = Way::Loaded;
    // The page that is loading, and the page fully shown in the view.
    QString m_loadingFile;
    QString m_loadingFrameKey;
    // True while a whole page's load is being started: a load still going
    // on ends, unfinished, within that call.
    bool m_startingLoad = false;
    // The page being loaded anew (not in parts), while it loads.
    std::shared_ptr<const PreviewPreparedPages::Page> m_loadingPage;
    bool m_loadingHasScripts = false;
    PreviewHtmlBlocks m_loadingBlocks;
    bool m_loadingLong = false;
    PreviewShownPage m_shown;
    int m_partsMinChars = PARTS_MIN_CHARS;
    int m_partChars = PART_CHARS;
    int m_partsSliceMs = PARTS_SLICE_MS;
    int m_emptyingMinChars = EMPTYING_MIN_CHARS;
    int m_emptyingElements = EMPTYING_ELEMENTS;
    PreviewPartsLoad *m_parts;
    PreviewPageEmptying *m_emptying;
    PreviewInPlaceUpdate *m_inPlace;
};
