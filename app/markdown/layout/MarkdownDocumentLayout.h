#pragma once

#include "app/markdown/layout/BlockHeightIndex.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextOption>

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
class MarkdownDocumentLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    // Changes touching at most this many lines are laid out at once; larger
    // ones get estimates and are laid out lazily.
    static const int IMMEDIATE_LAYOUT_LINES = 64;
    // The longest the idle pass works before it lets the events in.
    static const int IDLE_SLICE_MS = 4;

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
    };

    // Lays out the block if its height is an estimate; returns whether any
    // height changed.
    bool ensureLaidOut(const QTextBlock &block, int number) const;
    qreal layOutBlock(const QTextBlock &block) const;
    qreal estimateHeight(const QTextBlock &block) const;
    // The block's top, margins included, in document coordinates.
    qreal blockTop(int number) const;
    // The block's layout placed at its current position.
    QTextLayout *placedLayout(const QTextBlock &block, int number) const;
    bool refreshMetrics();
    void resetAll();
    void setEstimated(int number, bool estimated) const;
    // Announces a size change and a repaint after the current call, once.
    void noteLazyChange() const;
    void runIdleLayout();
    void scheduleIdleLayout() const;
    int blockHitIndex(qreal y) const;

    LayoutMetrics m_metrics;
    mutable BlockHeightIndex m_heights;
    mutable std::vector<quint8> m_estimated;
    mutable int m_estimatedCount = 0;
    // No line before this one is estimated.
    mutable int m_idleFrom = 0;
    mutable qreal m_widest = 0;
    mutable bool m_lazyChangePending = false;
    QTimer *m_idleTimer = nullptr;
    bool m_idleEnabled = true;
};
