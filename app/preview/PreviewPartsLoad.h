#pragma once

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

// Loads a long page into the preview's web view in parts, so that the
// window keeps answering while the web view parses and lays it out: the
// page around the document first, then the document's blocks appended from
// short turns of the event loop, each part sized by the time the last ones
// took (PreviewTurnPace). A block longer than a part comes in as its
// element, empty, then its own blocks parsed in place, when the parser
// builds its content alike there (lists, sections, the groups of a long
// page); else, when much longer than a part, in pieces of its nodes. A
// newer page of the file may take the place of the one loading when the
// blocks already in are its own too. Once its last block is in, the page is
// the tree a fresh load of its file builds.
class PreviewPartsLoad : public QObject
{
    Q_OBJECT

public:
    explicit PreviewPartsLoad(QWebView *view, QObject *parent = nullptr);

    void setLimits(int partChars, int sliceMs);
    void setClock(std::function<double()> msClock) { m_clock = std::move(msClock); }

    // The page around the page's document, empty; null when the page has
    // not the preview template's shape.
    static QString frameOf(const PreviewPreparedPages::Page &page);
    // Loads the frame (see frameOf()) at the file's address; the blocks
    // follow once it is in (frameLoaded()).
    void start(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page,
               const QString &frame);
    // The view loaded the frame, or failed to.
    void frameLoaded(bool ok);
    // Takes a newer page of the file that is loading in its place; false
    // when the blocks in the view are not the newer page's.
    bool follow(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);
    void stop();

    bool active() const { return m_page != nullptr; }
    const std::shared_ptr<const PreviewPreparedPages::Page> &page() const { return m_page; }

signals:
    // The page holds the first blocksShown of its blocks.
    void partsShown(const QString &previewFile, int blocksShown, int blocksInAll);
    // The page is whole. When checked, its nodes are known to be the
    // blocks', and opened holds the elements whose content came in blocks
    // of its own (their paths, see PreviewChangedRun::path()).
    void finished(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page,
                  bool checked, const QSet<QVector<int>> &opened);
    // The page could not be loaded in parts: it is to be loaded anew.
    void failed(const QString &previewFile, const std::shared_ptr<const PreviewPreparedPages::Page> &page);

private slots:
    void appendPart();

private:
    QString appendPieces(int partChars, int *timedChars);
    QString appendRuns(int partChars, int *timedChars, bool *piecesNext);
    bool blockPartlyIn() const { return m_piecesPending || !m_open.isEmpty(); }
    void finish();

    QWebView *m_view;
    QString m_file;
    // The page loading, and the blocks of it already in the view.
    std::shared_ptr<const PreviewPreparedPages::Page> m_page;
    int m_done = 0;
    // The elements of the block at m_done that are in the view but not
    // whole yet, outermost first: each with its content's blocks and how
    // many of these are in (see PreviewHtmlBlocks::splitElement()).
    struct OpenElement
    {
        PreviewHtmlBlocks blocks;
        int done = 0;
    };
    QVector<OpenElement> m_open;
    // The block that the last open element (or the page) is at comes in
    // pieces, and is partly in the view.
    bool m_piecesPending = false;
    // The nodes in the view are known to be the blocks [0, m_done).
    bool m_checked = false;
    // The elements whose content came in its own blocks, in runs whose
    // names were checked.
    QSet<QVector<int>> m_opened;
    bool m_frameLoaded = false;
    // A newer page of the file took the place of the one loading.
    bool m_followed = false;
    bool m_scheduled = false;
    QTimer m_timer;
    PreviewTurnPace m_pace;
    std::function<double()> m_clock;
};
