#include "app/worker/PdfPageBreaks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

int breaksPageOf(qreal y, qreal pageHeight)
{
    return static_cast<int>(std::floor(y / pageHeight));
}

// Where the block's first line starts, and where its last line ends, in the
// document: the layout moves lines, not the block's own top, to a next page.
qreal breaksFirstLineTop(const QTextDocument &body, const QTextBlock &block)
{
    const QRectF bounds = body.documentLayout()->blockBoundingRect(block);
    const QTextLayout *lines = block.layout();
    return lines && lines->lineCount() > 0 ? bounds.top() + lines->lineAt(0).y() : bounds.top();
}

qreal breaksLastLineBottom(const QTextDocument &body, const QTextBlock &block)
{
    const QRectF bounds = body.documentLayout()->blockBoundingRect(block);
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0)
        return bounds.top();
    const QTextLine last = lines->lineAt(lines->lineCount() - 1);
    return bounds.top() + last.y() + last.height();
}

bool breaksRowCrossedByCell(const QTextTable &table, int row)
{
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (cell.row() < row)
            return true;
    }
    return false;
}

// Whether a line of the row's own text (not of tables inside its cells) runs
// over a page's end.
bool breaksRowHasCutLine(const QTextDocument &body, const QTextTable &table, int row, qreal pageHeight)
{
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (cell.row() != row || cell.column() != column)
            continue;
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
            const QTextBlock block = it.currentBlock();
            const QTextLayout *lines = block.isValid() ? block.layout() : nullptr;
            if (!lines)
                continue;
            const qreal top = layout->blockBoundingRect(block).top();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                if (breaksPageOf(top + line.y(), pageHeight)
                    < breaksPageOf(top + line.y() + line.height() - 1, pageHeight))
                    return true;
            }
        }
    }
    return false;
}

// Whether the first lines of the row's cells begin on more than one page;
// earliest, when given, receives the first of them.
bool breaksRowStartsOnTwoPages(const QTextDocument &body, const QTextTable &table, int row, qreal pageHeight,
                               int *earliest = nullptr)
{
    int first = -1;
    int last = -1;
    for (int column = 0; column < table.columns(); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        if (cell.row() != row || cell.column() != column)
            continue;
        const int page = breaksPageOf(breaksFirstLineTop(body, body.findBlock(cell.firstPosition())), pageHeight);
        first = first < 0 ? page : qMin(first, page);
        last = qMax(last, page);
    }
    if (earliest)
        *earliest = first;
    return first >= 0 && last > first;
}

// A heading that no forced break already starts a page with.
bool breaksIsMovableHeading(const QTextBlock &block)
{
    return block.isValid() && block.blockFormat().headingLevel() > 0
           && !(block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

// The first of the headings right above a table of the document's own flow
// that stand on its page: they go on with it, as they go with a heading
// they stand above. The table's own first block when there is none.
QTextBlock breaksHeadingsAbove(const QTextDocument &body, const QTextTable &table, const QTextBlock &tableFirst,
                               int page, qreal pageHeight)
{
    if (table.parentFrame() != body.rootFrame())
        return tableFirst;
    QTextBlock first = tableFirst;
    QTextBlock above = body.findBlock(table.firstPosition() - 1);
    // A table stands after an empty block of its own.
    if (above.isValid() && above.length() <= 1 && above.blockFormat().headingLevel() <= 0)
        above = above.previous();
    for (; breaksIsMovableHeading(above) && !QTextCursor(above).currentTable()
         && breaksPageOf(breaksFirstLineTop(body, above), pageHeight) == page;
         above = above.previous())
        first = above;
    return first;
}

} // namespace

void PdfPageBreaks::keepTogether(QTextDocument &body, qreal pageHeight)
{
    if (pageHeight <= 0)
        return;
    // A move changes nothing above it: the next search starts there.
    int from = 0;
    for (int moves = 0; moves < MAX_MOVES && moveFirstCut(body, pageHeight, &from); ++moves) {
        // The layout takes a changed format or table in again only where it
        // changed: what follows would keep its old place, be measured there
        // and painted from there (or not at all). Laid out again from the move.
        body.markContentsDirty(from, body.characterCount() - from);
    }
}

int PdfPageBreaks::rowMovedToNextPage(const QTextDocument &body, const QTextTable &table, qreal pageHeight,
                                      int fromRow)
{
    for (int row = qMax(1, fromRow); row < table.rows(); ++row) {
        if (breaksRowCrossedByCell(table, row))
            continue;
        qreal rowTop = -1;
        qreal aboveBottom = -1;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.column() != column)
                continue;
            const qreal top = breaksFirstLineTop(body, body.findBlock(cell.firstPosition()));
            rowTop = rowTop < 0 ? top : qMin(rowTop, top);
            const QTextTableCell above = table.cellAt(row - 1, column);
            aboveBottom = qMax(aboveBottom, breaksLastLineBottom(body, body.findBlock(above.lastPosition())));
        }
        // The row's text begins on a later page than where the text above
        // it ends: the layout moved it, and stretched the row above.
        if (rowTop >= 0 && aboveBottom >= 0 && breaksPageOf(rowTop, pageHeight) > breaksPageOf(aboveBottom - 1, pageHeight))
            return row;
        // A line of it runs over the page's end: in a table the layout
        // leaves a line taller than what is left of the page (a picture)
        // where it is, cut in two. Or its cells begin on two pages (a list
        // item's bullet, taller than its text's line, on the next).
        if (breaksRowHasCutLine(body, table, row, pageHeight) || breaksRowStartsOnTwoPages(body, table, row, pageHeight))
            return row;
    }
    return -1;
}

bool PdfPageBreaks::partTable(QTextDocument &body, QTextTable &table, int row)
{
    // Both parts get the columns the whole table had.
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    const int columns = table.columns();
    QVector<qreal> lefts;
    for (int column = 0; column < columns; ++column)
        lefts.append(layout->blockBoundingRect(body.findBlock(table.cellAt(0, column).firstPosition())).left());
    const qreal right = layout->frameBoundingRect(&table).right();
    QVector<QTextLength> widths;
    for (int column = 0; column < columns; ++column) {
        const qreal end = column + 1 < columns ? lefts.at(column + 1) : right;
        widths.append(QTextLength(QTextLength::FixedLength, qMax<qreal>(1, end - lefts.at(column))));
    }
    QTextTableFormat format = table.format();
    format.setColumnWidthConstraints(widths);
    table.setFormat(format);

    // A copy of the whole table goes right below it; the first keeps the rows
    // above the cut, the copy its header rows and the rows from the cut on.
    QTextCursor whole(&body);
    whole.setPosition(table.firstPosition() - 1);
    whole.setPosition(table.lastPosition() + 1, QTextCursor::KeepAnchor);
    const QTextDocumentFragment copy = whole.selection();
    QTextCursor below(&body);
    below.setPosition(table.lastPosition() + 1);
    below.insertFragment(copy);
    QTextTable *rest = nullptr;
    const QList<QTextFrame *> frames = table.parentFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        if (frame != &table && frame->firstPosition() > table.lastPosition()) {
            rest = qobject_cast<QTextTable *>(frame);
            break;
        }
    }
    if (!rest || rest->rows() != table.rows())
        return false;
    const int headerRows = format.headerRowCount();
    const int rows = table.rows();
    table.removeRows(row, rows - row);
    rest->removeRows(headerRows, row - headerRows);
    QTextTableFormat restFormat = format;
    restFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    rest->setFormat(restFormat);
    return true;
}

int PdfPageBreaks::partParagraphsAtCuts(QTextDocument &body, qreal pageHeight)
{
    if (pageHeight <= 0)
        return 0;
    // A parting can move what follows it (a part laid out on its own may
    // end a little higher or lower than its lines did): the cuts are
    // measured again after each round until every block lies on one page.
    int parted = 0;
    for (int round = 0; round < MAX_PARTING_ROUNDS; ++round) {
        const int cuts = partParagraphsOnce(body, pageHeight);
        if (cuts == 0)
            break;
        parted += cuts;
    }
    return parted;
}

void PdfPageBreaks::partBlockAt(QTextDocument &body, int position, bool newPage, qreal pushDown)
{
    QTextCursor cursor(&body);
    cursor.setPosition(position);
    const QTextBlock whole = cursor.block();
    QTextBlockFormat first = whole.blockFormat();
    QTextBlockFormat second = first;
    // The second part goes on where the first ends, as the lines did;
    // a list item's second part is no item of its own. A page break
    // asked for before the paragraph stays before its first part, one
    // asked for after it goes after its last part.
    const QTextFormat::PageBreakFlags breaks = first.pageBreakPolicy();
    first.setBottomMargin(0);
    first.setPageBreakPolicy(breaks & ~QTextFormat::PageBreakFlags(QTextFormat::PageBreak_AlwaysAfter));
    second.setTopMargin(pushDown);
    second.setTextIndent(0);
    QTextFormat::PageBreakFlags secondBreaks = breaks & ~QTextFormat::PageBreakFlags(QTextFormat::PageBreak_AlwaysBefore);
    if (newPage)
        secondBreaks |= QTextFormat::PageBreak_AlwaysBefore;
    second.setPageBreakPolicy(secondBreaks);
    QTextList *list = whole.textList();
    if (list)
        second.setIndent(list->format().indent());
    QTextCursor(whole).setBlockFormat(first);
    cursor.insertBlock(second, whole.charFormat());
    if (list)
        list->remove(cursor.block());
}

bool PdfPageBreaks::keepTwoLinesEachSide(QTextDocument &body, const QTextBlock &block, qreal pageHeight, int *from)
{
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() < MIN_PARTED_LINES || block.blockFormat().headingLevel() > 0)
        return false;
    // Of tables, only the one-row ones of list items and quotes: a table's
    // own rows are kept whole or parted by rows.
    QTextTable *table = QTextCursor(block).currentTable();
    if (table && table->rows() != 1)
        return false;
    const qreal top = body.documentLayout()->blockBoundingRect(block).top();
    const int count = lines->lineCount();
    QVector<int> cuts;
    for (int i = 1; i < count; ++i) {
        if (breaksPageOf(top + lines->lineAt(i).y(), pageHeight) > breaksPageOf(top + lines->lineAt(i - 1).y(), pageHeight))
            cuts.append(i);
    }
    if (cuts.isEmpty())
        return false;
    // One line alone at a page's foot: the paragraph starts on the next page
    // (when anything stands above it on its page), and so does the list item
    // or quote it opens. The headings right above it on its page go with it.
    if (cuts.first() == 1) {
        const int page = breaksPageOf(top + lines->lineAt(0).y(), pageHeight);
        if (table) {
            const QTextBlock headings = breaksHeadingsAbove(body, *table, block, page, pageHeight);
            return (headings != block && moveToNextPage(body, headings, pageHeight, page, from))
                   || moveToNextPage(body, block, pageHeight, page, from);
        }
        QTextBlock first = block;
        for (QTextBlock above = block.previous(); breaksIsMovableHeading(above) && !QTextCursor(above).currentTable()
             && breaksPageOf(breaksFirstLineTop(body, above), pageHeight) == page;
             above = above.previous())
            first = above;
        return moveToNextPage(body, first, pageHeight, page, from);
    }
    // One line alone at a page's top: the line before it goes on with it.
    if (cuts.last() == count - 1 && cuts.last() >= 3 && (cuts.size() == 1 || cuts.last() - cuts.at(cuts.size() - 2) >= 3)) {
        const qreal partTop = top + lines->lineAt(count - 2).y();
        *from = table ? table->firstPosition() : block.position();
        // Inside a table cell a forced break does not hold: the room left on
        // the page goes above the second part instead.
        const qreal pushDown = table ? qMax<qreal>(1, (breaksPageOf(partTop, pageHeight) + 1) * pageHeight - partTop) : 0;
        partBlockAt(body, block.position() + lines->lineAt(count - 2).textStart(), !table, pushDown);
        return true;
    }
    return false;
}

int PdfPageBreaks::partParagraphsOnce(QTextDocument &body, qreal pageHeight)
{
    // Where a line starts on a later page than the line before it in its
    // block: document positions, parted from the last on so that the
    // earlier ones stay where they are.
    QVector<int> cuts;
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() < 2)
            continue;
        const qreal top = layout->blockBoundingRect(block).top();
        for (int i = 1; i < lines->lineCount(); ++i) {
            if (breaksPageOf(top + lines->lineAt(i).y(), pageHeight)
                > breaksPageOf(top + lines->lineAt(i - 1).y(), pageHeight))
                cuts.append(block.position() + lines->lineAt(i).textStart());
        }
    }
    // One change of the document for all the cuts: each one alone would
    // lay the whole document out again. From the last cut back, the earlier
    // positions stay where they were.
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (int i = cuts.size() - 1; i >= 0; --i)
        partBlockAt(body, cuts.at(i), false, 0);
    edit.endEditBlock();
    if (!cuts.isEmpty())
        body.markContentsDirty(0, body.characterCount());
    return cuts.size();
}

bool PdfPageBreaks::moveFirstCut(QTextDocument &body, qreal pageHeight, int *from)
{
    for (QTextBlock block = body.findBlock(*from); block.isValid(); block = block.next()) {
        QTextCursor at(block);
        if (QTextTable *table = at.currentTable()) {
            // A table's rows are looked at once, from its first block.
            if (block.position() == table->firstPosition()) {
                const int headerRows = table->format().headerRowCount();
                const int tableStart = table->firstPosition();
                int row = rowMovedToNextPage(body, *table, pageHeight, qMax(1, headerRows));
                // Its first row's cells begin on two pages (a list item's
                // bullet and text): it goes on whole.
                int earliest = -1;
                if (breaksRowStartsOnTwoPages(body, *table, 0, pageHeight, &earliest)) {
                    const QTextBlock headings = breaksHeadingsAbove(body, *table, block, earliest, pageHeight);
                    if ((headings != block && moveToNextPage(body, headings, pageHeight, earliest, from))
                        || moveToNextPage(body, block, pageHeight, earliest, from))
                        return true;
                }
                // Its first row below the header rows does not fit on the
                // page: the whole table goes on, rather than its header alone.
                if (row > 0 && row <= headerRows) {
                    const int page = breaksPageOf(breaksFirstLineTop(body, block), pageHeight);
                    const QTextBlock headings = breaksHeadingsAbove(body, *table, block, page, pageHeight);
                    if ((headings != block && moveToNextPage(body, headings, pageHeight, page, from))
                        || moveToNextPage(body, block, pageHeight, page, from))
                        return true;
                    row = rowMovedToNextPage(body, *table, pageHeight, headerRows + 1);
                }
                if (row > headerRows && partTable(body, *table, row)) {
                    *from = tableStart;
                    return true;
                }
            }
        }
        if (keepTwoLinesEachSide(body, block, pageHeight, from))
            return true;
        if (!breaksIsMovableHeading(block))
            continue;
        QTextBlock next = block.next();
        // A table stands after an empty block of its own: the heading's
        // text is the table's.
        if (next.isValid() && next.length() <= 1 && next.next().isValid() && QTextCursor(next.next()).currentTable()
            && !QTextCursor(next).currentTable())
            next = next.next();
        if (!next.isValid())
            continue;
        // Alone at the foot of a page: its text begins on a later page.
        const int headingPage = breaksPageOf(breaksFirstLineTop(body, block), pageHeight);
        if (breaksPageOf(breaksFirstLineTop(body, next), pageHeight) <= headingPage)
            continue;
        // The headings right above it on its page go along (a chapter's
        // title followed by its first section's), so the first of them moves.
        QTextBlock first = block;
        for (QTextBlock above = block.previous(); breaksIsMovableHeading(above)
             && breaksPageOf(breaksFirstLineTop(body, above), pageHeight) == headingPage;
             above = above.previous())
            first = above;
        if (moveToNextPage(body, first, pageHeight, headingPage, from))
            return true;
    }
    return false;
}

bool PdfPageBreaks::moveToNextPage(QTextDocument &body, const QTextBlock &first, qreal pageHeight, int page,
                                   int *from)
{
    // What moves: the heading, or where it opens the first row of a table
    // (a list item's, whose bullet is in the cell beside it), that table,
    // and so on out through the tables around it.
    QTextTable *table = QTextCursor(first).currentTable();
    QTextTable *moved = nullptr;
    int start = first.position();
    while (table && table->cellAt(start).row() == 0 && table->cellAt(start).firstPosition() == start) {
        moved = table;
        start = table->firstPosition();
        QTextCursor outside(&body);
        outside.setPosition(qMax(0, table->firstPosition() - 1));
        table = outside.currentTable();
        if (table == moved)
            break;
    }
    // Something must stand above it on its own page: what opens a page stays,
    // or a page would be left empty.
    const int before = moved ? moved->firstPosition() - 1 : first.position() - 1;
    if (before < 0)
        return false;
    const QTextBlock previous = body.findBlock(before);
    if (!previous.isValid() || breaksPageOf(breaksLastLineBottom(body, previous) - 1, pageHeight) < page)
        return false;
    *from = moved ? moved->firstPosition() : first.position();
    const qreal nextPageTop = (page + 1) * pageHeight;
    if (!moved && !QTextCursor(first).currentTable()) {
        QTextBlockFormat format = first.blockFormat();
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(first).setBlockFormat(format);
    } else if (moved && moved->parentFrame() == body.rootFrame()) {
        QTextTableFormat format = moved->format();
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        moved->setFormat(format);
    } else if (moved) {
        // Inside a table cell a forced break does not hold: the room left on
        // the page goes above it instead.
        QTextTableFormat format = moved->format();
        const qreal top = body.documentLayout()->frameBoundingRect(moved).top();
        format.setTopMargin(format.topMargin() + qMax<qreal>(1, nextPageTop - top));
        moved->setFormat(format);
    } else {
        QTextBlockFormat format = first.blockFormat();
        format.setTopMargin(format.topMargin() + qMax<qreal>(1, nextPageTop - breaksFirstLineTop(body, first)));
        QTextCursor(first).setBlockFormat(format);
    }
    return true;
}
