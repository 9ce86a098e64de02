#include "app/worker/PdfWideTables.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QPair>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>
#include <QUrl>
#include <QVector>

namespace {

// How far past its place a table may reach before it counts as too wide.
const qreal WIDE_TABLES_TOLERANCE = 0.5;
// Room left in a fitted cell for its borders, beside its padding.
const qreal WIDE_TABLES_CELL_BORDERS = 4;
// Each pass lays the body out once; a table needs two at most, and the
// tables found too wide in one pass are mended together.
const int WIDE_TABLES_MAX_PASSES = 8;

// A table of the body and the table whose cell holds it (none for a table
// of the body's own flow).
struct WideTablesEntry
{
    QTextTable *table;
    QTextTable *outer;
};

// Every table, outer ones before the ones inside them, in the order of the
// text; walked with a list, not by recursion.
QVector<WideTablesEntry> wideTablesOf(QTextDocument &body)
{
    QVector<WideTablesEntry> tables;
    QVector<QPair<QTextFrame *, QTextTable *>> pending{{body.rootFrame(), nullptr}};
    while (!pending.isEmpty()) {
        const QPair<QTextFrame *, QTextTable *> next = pending.takeLast();
        auto *table = qobject_cast<QTextTable *>(next.first);
        if (table)
            tables.append(WideTablesEntry{table, next.second});
        QTextTable *holder = table ? table : next.second;
        const QList<QTextFrame *> children = next.first->childFrames();
        for (int i = children.size(); i > 0; --i)
            pending.append({children.at(i - 1), holder});
    }
    return tables;
}

// The right edge of the room a table has: the page's text for a table of
// the body, the inside of its cell for a table in a cell.
qreal wideTablesPlaceRight(const QTextDocument &body, const WideTablesEntry &entry)
{
    if (entry.outer) {
        const QTextTableCell cell = entry.outer->cellAt(entry.table->firstPosition());
        if (cell.isValid()) {
            const QTextBlock first = body.findBlock(cell.firstPosition());
            return body.documentLayout()->blockBoundingRect(first).right() + first.blockFormat().rightMargin();
        }
    }
    return body.pageSize().width() - body.documentMargin();
}

// The width of each column of a fitted table whose frame is tableWidth
// wide: fixed columns keep theirs, the others share the rest equally.
QVector<qreal> wideTablesColumnWidths(const QTextTable &table, qreal tableWidth)
{
    const QVector<QTextLength> constraints = table.format().columnWidthConstraints();
    const int columns = table.columns();
    qreal fixed = 0;
    int shared = 0;
    for (int column = 0; column < columns; ++column) {
        if (column < constraints.size() && constraints.at(column).type() == QTextLength::FixedLength)
            fixed += constraints.at(column).rawValue();
        else
            ++shared;
    }
    const qreal border = table.format().border();
    const qreal share = shared > 0 ? qMax<qreal>(1, (tableWidth - fixed - 2 * border) / shared) : 0;
    QVector<qreal> widths;
    for (int column = 0; column < columns; ++column) {
        if (column < constraints.size() && constraints.at(column).type() == QTextLength::FixedLength)
            widths.append(constraints.at(column).rawValue());
        else
            widths.append(share);
    }
    return widths;
}

// The width of the inside of a fitted cell.
qreal wideTablesCellInside(const QTextTableCell &cell, const QVector<qreal> &columnWidths)
{
    qreal width = 0;
    for (int column = cell.column(); column < cell.column() + cell.columnSpan() && column < columnWidths.size();
         ++column)
        width += columnWidths.at(column);
    return qMax<qreal>(1, width - 2 * PdfWideTables::FITTED_CELL_PADDING - WIDE_TABLES_CELL_BORDERS);
}


// Pictures of the cell's own text (not of tables inside it) wider than
// width are shown at that width, their sides in proportion.
void wideTablesScalePictures(QTextDocument &body, const QTextTableCell &cell, qreal width)
{
    struct Picture
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    QVector<Picture> pictures;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        for (QTextBlock::iterator fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (piece.isValid() && piece.charFormat().isImageFormat())
                pictures.append({piece.position(), piece.length(), piece.charFormat().toImageFormat()});
        }
    }
    for (const Picture &picture : qAsConst(pictures)) {
        const QSizeF size = PdfWideTables::pictureSize(body, picture.format);
        if (size.width() <= width)
            continue;
        QTextImageFormat format = picture.format;
        format.setWidth(width);
        if (size.height() > 0)
            format.setHeight(size.height() * width / size.width());
        QTextCursor cursor(&body);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

// The table laid out to its width: small cell padding, no spacing, fixed
// columns kept and the others in equal shares (left to the layout, each
// column gets no more than its narrowest and the cells break letter by
// letter); its pictures scaled to their columns.
void wideTablesFit(QTextDocument &body, QTextTable &table, const QTextLength &width, qreal frameWidth)
{
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            QTextTableCell cell = table.cellAt(row, column);
            if (cell.row() != row || cell.column() != column)
                continue;
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            format.setPadding(PdfWideTables::FITTED_CELL_PADDING);
            cell.setFormat(format);
        }
    }
    QTextTableFormat format = table.format();
    const QVector<QTextLength> constraints = format.columnWidthConstraints();
    int shared = 0;
    for (int column = 0; column < table.columns(); ++column) {
        if (column >= constraints.size() || constraints.at(column).type() != QTextLength::FixedLength)
            ++shared;
    }
    QVector<QTextLength> fitted;
    for (int column = 0; column < table.columns(); ++column) {
        if (column < constraints.size() && constraints.at(column).type() == QTextLength::FixedLength)
            fitted.append(constraints.at(column));
        else
            fitted.append(QTextLength(QTextLength::PercentageLength, 100.0 / qMax(1, shared)));
    }
    format.setCellPadding(PdfWideTables::FITTED_CELL_PADDING);
    format.setCellSpacing(0);
    format.setWidth(width);
    format.setColumnWidthConstraints(fitted);
    table.setFormat(format);

    const QVector<qreal> columnWidths = wideTablesColumnWidths(table, frameWidth);
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.row() == row && cell.column() == column)
                wideTablesScalePictures(body, cell, wideTablesCellInside(cell, columnWidths));
        }
    }
}

// The table and every table inside it fitted, each to the width its cell
// gets in the fitted table around it.
void wideTablesFitWithInner(QTextDocument &body, QTextTable &table, qreal frameWidth,
                            const QVector<WideTablesEntry> &tables, QHash<QTextTable *, int> &stage)
{
    QHash<QTextTable *, qreal> widths{{&table, frameWidth}};
    wideTablesFit(body, table, table.format().width(), frameWidth);
    stage.insert(&table, PdfWideTables::Fitted);
    // The entries come outer first: each inner table's holder is done
    // before it.
    for (const WideTablesEntry &entry : tables) {
        if (!entry.outer || !widths.contains(entry.outer))
            continue;
        const QTextTableCell cell = entry.outer->cellAt(entry.table->firstPosition());
        if (!cell.isValid())
            continue;
        const qreal inside = wideTablesCellInside(
            cell, wideTablesColumnWidths(*entry.outer, widths.value(entry.outer)));
        widths.insert(entry.table, inside);
        wideTablesFit(body, *entry.table, QTextLength(QTextLength::PercentageLength, 100), inside);
        stage.insert(entry.table, PdfWideTables::Fitted);
    }
}

} // namespace

void PdfWideTables::breakLongWords(QTextDocument &body)
{
    QTextOption option = body.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    body.setDefaultTextOption(option);
}

int PdfWideTables::fitToPage(QTextDocument &body)
{
    if (body.pageSize().width() <= 0)
        return 0;
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    QHash<QTextTable *, int> stage;
    for (int pass = 0; pass < WIDE_TABLES_MAX_PASSES; ++pass) {
        const QVector<WideTablesEntry> tables = wideTablesOf(body);
        // The outermost tables that run past their place; what is inside
        // them is mended with them.
        QVector<QPair<QTextTable *, qreal>> wide;
        QHash<QTextTable *, bool> inWide;
        for (const WideTablesEntry &entry : tables) {
            if (entry.outer && inWide.value(entry.outer)) {
                inWide.insert(entry.table, true);
                continue;
            }
            const QRectF frame = layout->frameBoundingRect(entry.table);
            const qreal overflow = frame.right() - wideTablesPlaceRight(body, entry);
            if (overflow <= WIDE_TABLES_TOLERANCE || stage.value(entry.table) == Fitted)
                continue;
            inWide.insert(entry.table, true);
            wide.append({entry.table, frame.width() - overflow});
        }
        if (wide.isEmpty())
            break;
        // One change of the document for all the formats: each one alone
        // would lay the whole document out again.
        QTextCursor edit(&body);
        edit.beginEditBlock();
        for (const auto &[table, placeWidth] : qAsConst(wide)) {
            const QTextLength width(QTextLength::FixedLength, qMax<qreal>(1, placeWidth));
            if (stage.value(table) == Untouched) {
                // First the table as it is, in its place's width: the
                // layout runs a table of a list item past the page by the
                // item's indent, whatever its content.
                QTextTableFormat format = table->format();
                format.setWidth(width);
                table->setFormat(format);
                stage.insert(table, GivenItsPlace);
            } else {
                // Its content is wider than its place.
                QTextTableFormat format = table->format();
                format.setWidth(width);
                table->setFormat(format);
                wideTablesFitWithInner(body, *table, width.rawValue(), tables, stage);
            }
        }
        edit.endEditBlock();
        body.markContentsDirty(0, body.characterCount());
    }
    int fitted = 0;
    for (const int done : qAsConst(stage))
        fitted += done == Fitted ? 1 : 0;
    return fitted;
}

// The size a picture is shown at: its format's, else the picture's own.
QSizeF PdfWideTables::pictureSize(const QTextDocument &body, const QTextImageFormat &format)
{
    QSizeF size(format.width(), format.height());
    if (size.width() > 0 && size.height() > 0)
        return size;
    const QVariant resource = body.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QSizeF own;
    if (resource.canConvert<QImage>())
        own = resource.value<QImage>().size();
    if (own.isEmpty() && resource.canConvert<QPixmap>())
        own = resource.value<QPixmap>().size();
    if (own.isEmpty())
        return size;
    if (size.width() > 0)
        return QSizeF(size.width(), size.width() * own.height() / own.width());
    if (size.height() > 0)
        return QSizeF(size.height() * own.width() / own.height(), size.height());
    return own;
}
