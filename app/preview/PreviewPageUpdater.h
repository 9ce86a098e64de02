#pragma once

#include "app/preview/PreviewHtmlBlocks.h"

#include <QObject>
#include <QString>

class QWebView;

// Brings a newly written preview file on screen in a web view. When the view
// already shows the same file, fully loaded, with the same page around the
// document (style, scripts, template), only the top-level blocks of the
// document that changed are replaced in the page: the unchanged blocks keep
// their layout and loaded pictures, and the scroll position stays. The run of
// changed blocks is found here, by the blocks' HTML (PreviewHtmlBlocks), and
// only that run is handed to the page; HTML that cannot be cut into blocks
// here is compared by the page with the whole new page. The result is the
// tree a fresh load of the file builds. Otherwise, and whenever the document
// carries scripts or event handlers of its own (they must run as on a fresh
// load), the file is loaded anew.
class PreviewPageUpdater : public QObject
{
    Q_OBJECT

public:
    // How the last file came on screen.
    enum class Way { Loaded, ComparedWholePage, ReplacedChangedRun };

    explicit PreviewPageUpdater(QWebView *view);

    // Shows the file: in place when possible, else by loading it.
    void showFile(const QString &previewFile);
    // On by default; off, every file is loaded anew (for comparisons).
    void setInPlaceUpdates(bool enabled) { m_inPlaceUpdates = enabled; }
    // On by default; off, the page always compares the whole new page with
    // what it shows (for comparisons).
    void setChangedRunUpdates(bool enabled) { m_changedRunUpdates = enabled; }
    Way lastWay() const { return m_lastWay; }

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
    // It answers "patched" when it did.
    static QString runScript(const QString &html, const PreviewHtmlBlocks &shown, const PreviewHtmlBlocks &next);

signals:
    // The file is on screen: replaced in place, or loaded.
    void fileShown(const QString &previewFile, bool inPlace);

private slots:
    void onLoadFinished(bool ok);

private:
    bool patchInPlace(const QString &previewFile, const QString &html, const QString &frameKey,
                      const PreviewHtmlBlocks &blocks);

    QWebView *m_view;
    bool m_inPlaceUpdates = true;
    bool m_changedRunUpdates = true;
    Way m_lastWay = Way::Loaded;
    // The page that is loading, and the page fully shown in the view.
    QString m_loadingFile;
    QString m_loadingFrameKey;
    bool m_loadingHasScripts = false;
    PreviewHtmlBlocks m_loadingBlocks;
    QString m_shownFile;
    QString m_shownFrameKey;
    bool m_shownHasScripts = true;
    PreviewHtmlBlocks m_shownBlocks;
};
