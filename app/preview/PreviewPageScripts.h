#pragma once

#include <QString>

class PreviewHtmlBlocks;
class QWebFrame;

// The scripts that change the shown page of the preview in place (its
// blocks replaced, appended in parts or taken out), and what calls them.
// Each runs as a function of the given parameters that answers "loading"
// while the page is not whole yet; its other answers are told with it.
class PreviewPageScripts
{
public:
    // Replaces the run of the shown document's top-level nodes that differs
    // from the whole new page (html); "patched" when it did.
    static const char *const PATCH;
    // Replaces a run of nodes, checked by the names of those the page must
    // hold, by those of the given HTML; "patched" when it did.
    static const char *const RUN;
    // Appends runs of blocks to a page loaded in parts; "appended" (or
    // "appended unchecked") when it did.
    static const char *const APPEND;
    // Appends one very long block in pieces of its nodes; "more", then
    // "appended".
    static const char *const PIECES;
    // Takes a share of the document's elements out of the page; "more",
    // then "empty".
    static const char *const EMPTY;
    // Completes a page loaded in parts; "finished".
    static const char *const FINISH;
    // Gives the document's headings the ids of a list; "named".
    static const char *const IDS;

    // The function of the parameters (comma separated) running the body.
    static QString function(const char *parameters, const char *body);
    // The text as a script's string literal.
    static QString jsString(const QString &text);
    // The title and the ratio the page scrolls to on load, as written in
    // the page's head and body tag; false when the page has not the preview
    // template's shape.
    static bool titleAndRatio(const QString &html, QString *title, QString *ratio);
    // Gives the page's headings the ids of the document's blocks when the
    // document's blocks in the view (shown, when known) have others; false
    // when the page could not take them.
    static bool syncHeadingIds(QWebFrame *frame, const PreviewHtmlBlocks *shown, const PreviewHtmlBlocks &blocks);
};
