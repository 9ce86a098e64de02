#pragma once

#include "app/preview/PreviewChangedRun.h"
#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPreparedPages.h"
#include "app/preview/PreviewTurnPace.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class QWebView;

// The page fully shown in the preview's web view, as the ways of bringing a
// page on screen leave it.
struct PreviewShownPage
{
    QString file;
    // The page around the document (see PreviewPageUpdater::splitPage()).
    QString frameKey;
    bool hasScripts = true;
    PreviewHtmlBlocks blocks;
    bool isLong = false;
    // The page's nodes are known to be the blocks', and those of the
    // elements in opened (their paths, see PreviewChangedRun::path()) too.
    bool checked = false;
    QSet<QVector<int>> opened;
};

// Replaces, in the page shown in the preview's web view, only the top-level
// blocks of the document that changed: the unchanged blocks keep their
// layout and loaded pictures, and the scroll position stays. The run of
// changed blocks is found by the blocks' HTML (PreviewHtmlBlocks), and only
// that run is handed to the page, found as deep down the page's elements as
// they allow (PreviewChangedRun: one item of a long list, one row of a long
// table); HTML that cannot be cut into blocks is compared by the page with
// the whole new page. A long page's run longer than a part is replaced in
// parts, as a long page is loaded: from short turns of the event loop, the
// old nodes taken out as the new ones come in; a newer page of the file
// shown meanwhile follows once the run is in. The result is the tree a
// fresh load of the file builds.
class PreviewInPlaceUpdate : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Replaced, StartedInParts, NotReplaced };
    // How the last page came in: its changed run, compared as a whole page
    // by the page, or its changed run in parts.
    enum class Way { ChangedRun, WholePage, InParts };

    PreviewInPlaceUpdate(QWebView *view, PreviewShownPage *shown, QObject *parent = nullptr);
    ~PreviewInPlaceUpdate() override;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setChangedRuns(bool enabled) { m_changedRunUpdates = enabled; }
    // Pages of longChars characters of document HTML or more are long; a
    // long page's run of more than the replacing limit (the shown page's
    // and the next one's characters together) is replaced in parts of
    // partChars at first, then sized by their time as the parts of a load.
    void setPartLimits(int longChars, int partChars, int maxPartChars, int sliceMs);
    void setReplacingInPartsLimit(int chars) { m_replacingMinChars = chars; }
    void setClock(std::function<double()> msClock) { m_clock = std::move(msClock); }

    // Replaces the shown page's changed blocks by the page's: at once, or
    // in parts (replacedInParts() follows), or not at all (the page is to
    // be loaded).
    Outcome replace(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    Way way() const { return m_way; }
    // While a run is replaced in parts: takes a newer page of its file, to
    // follow once the run is in; false for any other page.
    bool follow(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    bool replacingInParts() const { return m_patch != nullptr; }
    // The page whose run is being replaced in parts, or none.
    std::shared_ptr<const PreviewPreparedPages::Page> pageInParts() const;
    // Stops a replacement in parts (the shown page is then none that is
    // known), and forgets the run replaced last.
    void stop();
    // The page shown is no longer the one the last run brought.
    void forgetLastRun() { m_lastRunShown = false; }

    // The script replacing the run of the shown page that differs from the
    // whole page (see PreviewPageUpdater::patchScript()).
    static QString wholePageScript(const QString &html);
    // See PreviewPageUpdater::runScript().
    static QString runScript(const QString &html, const PreviewHtmlBlocks &shown, const PreviewHtmlBlocks &next,
                             bool shownChecked);

signals:
    // The run was replaced in parts: the file is on screen.
    void replacedInParts(const QString &previewFile);
    // A newer page of the file, shown while its run was being replaced, is
    // to be shown now.
    void follows(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    // The run could not be replaced: the page is to be loaded.
    void failed(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);

private slots:
    void replaceSome();

private:
    bool startInParts(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                      PreviewChangedRun &run);
    void finishInParts();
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
    PreviewShownPage *m_shown;
    bool m_enabled = true;
    bool m_changedRunUpdates = true;
    int m_longChars = 0;
    int m_replacingMinChars = 0;
    Way m_way = Way::ChangedRun;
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
    // The run replaced last, when the page shown is the one it brought:
    // the elements down its path hold the nodes of its next page.
    PreviewChangedRun m_lastRun;
    bool m_lastRunShown = false;
    QTimer m_timer;
    PreviewTurnPace m_pace;
    std::function<double()> m_clock;
    // The newest page of the file shown while its run was being replaced.
    std::shared_ptr<const PreviewPreparedPages::Page> m_nextPage;
};
