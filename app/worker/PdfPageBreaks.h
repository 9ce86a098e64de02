#pragma once

class QTextBlock;
class QTextDocument;
class QTextTable;

// Where the pages of a document exported to PDF end. The text layout cuts a
// laid-out body into pages of its page height on its own; two of its cuts
// read badly, and are moved here before anything is painted:
// - a table row that does not fit at the foot of a page goes to the next one,
//   and the layout stretches the row before it down to the page's end (an
//   empty tall row): the table is parted there instead, into two tables of
//   the same columns, the second starting on the next page with the header
//   rows again;
// - a heading whose text starts on the next page is left alone at the foot
//   of a page: it goes to the next page with its text, and so do the
//   headings right above it, and a list item (its bullet) that it opens;
// - a paragraph of four lines or more that a page's end parts with one line
//   alone on either side: it keeps two lines or more on each.
class PdfPageBreaks
{
public:
    // Moves the cuts of body, laid out on pages of pageHeight, until none of
    // the two is left (at most MAX_MOVES moves).
    static void keepTogether(QTextDocument &body, qreal pageHeight);

    // Parts every paragraph whose lines lie on two pages at the cut, into
    // two blocks that look as the one did: the layout draws the line just
    // above what it is asked to draw, so a page would hold the last line of
    // the page before once more (hidden by the clip, but in the file's text).
    // Returns how many cuts were made.
    static int partParagraphsAtCuts(QTextDocument &body, qreal pageHeight);

    static const int MAX_MOVES = 10000;
    // The fewest lines a paragraph parted so needs.
    static const int MIN_PARTED_LINES = 4;
    static const int MAX_PARTING_ROUNDS = 8;

private:
    // One round of partParagraphsAtCuts, on the cuts of the layout as it is.
    static int partParagraphsOnce(QTextDocument &body, qreal pageHeight);
    // The first cut of either kind at or below the position from, moved
    // (from then holds where it was); false when there is none.
    static bool moveFirstCut(QTextDocument &body, qreal pageHeight, int *from);
    // Moves the heading first, which begins on page, to the next page with
    // what stands below it (from then holds where the move begins); false
    // when nothing stands above it on its page.
    static bool moveToNextPage(QTextDocument &body, const QTextBlock &first, qreal pageHeight, int page, int *from);
    // A paragraph of the document's flow with one line alone on a page:
    // moved or parted so that each page holds two of its lines or more
    // (from then holds where the change begins); false when it has none.
    static bool keepTwoLinesEachSide(QTextDocument &body, const QTextBlock &block, qreal pageHeight, int *from);
    // Parts the block at position into two that look as the one did; the
    // second starts a new page when newPage is set, and stands pushDown
    // lower than the first's end.
    static void partBlockAt(QTextDocument &body, int position, bool newPage, qreal pushDown);
    // The first table row from fromRow on that the layout moved to a
    // following page, or -1.
    static int rowMovedToNextPage(const QTextDocument &body, const QTextTable &table, qreal pageHeight,
                                  int fromRow);
    // Parts the table before row; false when it could not.
    static bool partTable(QTextDocument &body, QTextTable &table, int row);
};
