#pragma once

#include "app/markdown/layout/BlockHeightIndex.h"
#include "app/markdown/layout/LongRunBreaker.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextOption>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QTextEdit;
class QTimer;

// The layout of the Markdown editor's plain-text document: one column of
// lines, wrapped at the page width, that honours what the highlighter puts
// into the block formats (proportional, fixed and minimum line heights, top
// and bottom margins, left and right margins, first-line indent, tab stops,
// alignment) and places them as the rich-text layout does.
//
// A change lays out only the lines it touches. The lines' heights live in a
// BlockHeightIndex, so a line's top and the line at a height cost O(log n)
// whatever the document's length. Lines not laid out yet (a long document
// just loaded, a new page width) get an estimated height from their length;
// they are laid out when they are painted, hit or asked for, and by an idle
// pass that works in short slices until every line is laid out.
//
// Lines far from the view (more than KEPT_VIEW_HEIGHTS view heights above or
// below what was last painted) let go of their whole text layout once their
// height is known: a long document then holds layouts for a few screens of
// lines, not for all of them. Such a line is laid out again when it is
// painted, hit or asked for, and the line colourer gives it its colours back.
// The lines holding the caret or the ends of a selection keep their layouts.
class MarkdownDocumentLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    // Changes touching at most this many lines are laid out at once; larger
    // ones get estimates and are laid out lazily.
    static const int IMMEDIATE_LAYOUT_LINES = 64;
    // Lines longer than this many characters are laid out when they are
    // first painted, hit or asked for, not at each change: the text, the
    // line's format and its colours, changed one after the other, then cost
    // one layout. They keep what the text engine made of their text.
    static const int LONG_LINE_CHARS = 16384;
    // The longest the idle pass works before it lets the events in.
    static const int IDLE_SLICE_MS = 4;
    // Lines this many view heights above or below the view keep their layouts.
    static const int KEPT_VIEW_HEIGHTS = 3;
    // How long after a change or a scroll far lines let go of their layouts.
    static const int DROP_DELAY_MS = 200;

    // Sets the formats (colours) of a line on its fresh layout, as the
    // highlighter left them. A line the highlighter never saw stays plain.
    using LineColourer = std::function<void(const QTextBlock &block)>;

    explicit MarkdownDocumentLayout(QTextDocument *document);
    ~MarkdownDocumentLayout() override;

    // Gives the editor's document this layout, keeping the caret width the
    // editor set on its previous layout.
    static MarkdownDocumentLayout *install(QTextEdit *edit);
    // Whether Markdown editors made from now on use this layout (on by
    // default; off leaves them the rich-text layout, for comparisons).
    static bool usedByEditors();
    static void setUsedByEditors(bool used);

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Lines whose height is still an estimate.
    int estimatedLineCount() const { return m_estimatedCount; }
    bool isLaidOut(int blockNumber) const;
    // Lays out every line still estimated (tests, printing).
    void layOutAll();
    void setIdleLayoutEnabled(bool enabled);

    // Lets far lines go of their layouts, which their colourer restores; no
    // layout is let go of without one.
    void setLineColourer(LineColourer colourer);
    // Whether the line let go of its layout and has not needed it since.
    bool isLayoutDropped(int blockNumber) const;
    int droppedLayoutCount() const { return m_droppedCount; }
    // How many times a line was laid out, and how many of the lines laid out
    // lay inside a long run without a break, broken anywhere at once.
    int blockLayoutCount() const { return m_blockLayouts; }
    int anywhereLineCount() const { return m_anywhereLines; }
    // Runs without a break longer than this many characters are broken
    // anywhere at once (LongRunBreaker::LONG_RUN_CHARACTERS by default).
    void setLongRunLength(int characters) { m_longRun = characters; }

    // While held, a long line not laid out yet is not laid out when its
    // place or a hit on it is asked for: its estimate answers, and it is laid
    // out when it is painted. A load sets the text, the page width, the
    // caret and the line formats one after the other, and each of them
    // would otherwise lay the megabyte out again.
    void holdLongLines(bool hold) { m_holdLongLines = hold; }

    // Lets go of the layouts of every far line now (normally done a little
    // after a change or a scroll, from the event loop, in short slices).
    void dropFarLayouts();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct LayoutMetrics {
        QFont font;
        qreal pageWidth = -1;
        qreal documentMargin = 0;
        qreal lineHeight = 0;
        qreal charWidth = 0;
        int indentWidth = 0;
        bool operator==(const LayoutMetrics &other) const;
    };
    // The lines' heights on the page before the last change of page, while
    // the text stays as it was.
    struct PageHeights {
        LayoutMetrics metrics;
        std::vector<qreal> heights;
        std::vector<quint8> estimated;
        qreal widest = 0;
    };

    // Lays out the block if its height is an estimate; returns whether any
    // height changed.
    bool ensureLaidOut(const QTextBlock &block, int number) const;
    // Gives a line that let go of its layout its colours back, before it is
    // laid out again.
    void restoreDropped(const QTextBlock &block, int number) const;
    // The lines that keep their layouts: around the view and the caret.
    struct KeptLines {
        int from = 0;
        int to = -1;
        QVector<int> lines;
        bool contains(int number) const { return (number >= from && number <= to) || lines.contains(number); }
    };
    KeptLines keptLines() const;
    // Lets go of the line's layout, if it may; returns whether it did.
    bool dropLayout(const QTextBlock &block, int number) const;
    void runDropPass();
    // Notes what a paint shows: the view and the caret.
    void rememberView(const PaintContext &context);
    void scheduleDropPass() const;
    qreal layOutBlock(const QTextBlock &block) const;
    qreal estimateHeight(const QTextBlock &block) const;
    // The block's top, margins included, in document coordinates.
    qreal blockTop(int number) const;
    // The block's layout placed at its current position.
    // Whether the line is long, not laid out and held back from a layout.
    bool heldBack(const QTextBlock &block, int number) const;
    QTextLayout *placedLayout(const QTextBlock &block, int number) const;
    bool refreshMetrics();
    void resetAll(bool sameLines);
    // Keeps the heights of the page being left; gives them back when the
    // page comes back before the text changes.
    void keepPage(const LayoutMetrics &metrics);
    bool restorePage();
    void setEstimated(int number, bool estimated) const;
    // Announces a size change and a repaint after the current call, once.
    void noteLazyChange() const;
    void runIdleLayout();
    void scheduleIdleLayout() const;
    int blockHitIndex(qreal y) const;

    LayoutMetrics m_metrics;
    bool m_holdLongLines = false;
    mutable BlockHeightIndex m_heights;
    // Per line: LINE_ESTIMATED, LINE_DROPPED.
    mutable std::vector<quint8> m_estimated;
    mutable int m_droppedCount = 0;
    LineColourer m_colourer;
    // What was painted last (document coordinates), the tallest view seen,
    // and the caret and selection ends then.
    qreal m_viewTop = 0;
    qreal m_viewBottom = 0;
    qreal m_viewHeight = 0;
    QVector<int> m_keptPositions;
    // The drop pass goes on from this line.
    mutable int m_dropFrom = 0;
    mutable int m_estimatedCount = 0;
    // No line before this one is estimated.
    mutable int m_idleFrom = 0;
    mutable qreal m_widest = 0;
    mutable bool m_lazyChangePending = false;
    QTimer *m_idleTimer = nullptr;
    QTimer *m_dropTimer = nullptr;
    std::unique_ptr<PageHeights> m_previousPage;
    bool m_idleEnabled = true;
    mutable int m_blockLayouts = 0;
    mutable int m_anywhereLines = 0;
    int m_longRun = LongRunBreaker::LONG_RUN_CHARACTERS;
};
