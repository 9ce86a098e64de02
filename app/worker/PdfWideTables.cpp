#include "app/worker/PdfWideTables.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>
#include <QVector>

void PdfWideTables::breakLongWords(QTextDocument &body)
{
    QTextOption option = body.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    body.setDefaultTextOption(option);
}

int PdfWideTables::fitToPage(QTextDocument &body)
{
    const qreal width = body.pageSize().width();
    if (width <= 0)
        return 0;
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    // Every table, nested ones too; walked with a list, not by recursion.
    QVector<QTextTable *> wide;
    QVector<QTextFrame *> pending{body.rootFrame()};
    while (!pending.isEmpty()) {
        QTextFrame *frame = pending.takeLast();
        const QList<QTextFrame *> children = frame->childFrames();
        for (QTextFrame *child : children)
            pending.append(child);
        auto *table = qobject_cast<QTextTable *>(frame);
        if (table && layout->frameBoundingRect(table).right() > width - body.documentMargin() + 0.5)
            wide.append(table);
    }
    // One change of the document for all the formats: each one alone would
    // lay the whole document out again.
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (QTextTable *table : qAsConst(wide)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() != row || cell.column() != column)
                    continue;
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                format.setPadding(FITTED_CELL_PADDING);
                cell.setFormat(format);
            }
        }
        // The page's width in equal shares: left to the layout, each column
        // gets no more than its narrowest and the cells break letter by letter.
        QTextTableFormat format = table->format();
        format.setCellPadding(FITTED_CELL_PADDING);
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setColumnWidthConstraints(
            QVector<QTextLength>(table->columns(), QTextLength(QTextLength::PercentageLength, 100.0 / table->columns())));
        table->setFormat(format);
    }
    edit.endEditBlock();
    if (!wide.isEmpty())
        body.markContentsDirty(0, body.characterCount());
    return wide.size();
}
