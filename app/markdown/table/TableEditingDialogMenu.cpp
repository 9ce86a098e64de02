// The context menu of the table editing dialog: column alignments and the
// insertion and deletion of rows and columns of the grid.
#include "app/markdown/table/TableEditingDialog.h"

#include "app/markdown/table/TableItemModel.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItem>
#include <QTableView>

#include <algorithm>
#include <functional>

namespace {

// Turns the selected cells into distinct row or column numbers, with number picking which of the
// two. Four selected cells in rows 1 and 2 give 1 and 2, not one entry per cell. A view has no
// selection model until a model is set, and then the list is empty.
QList<int> tableDialogSelectedNumbers(const QTableView *view, const std::function<int(const QModelIndex &)> &number)
{
    QList<int> numbers;
    if (!view->selectionModel())
        return numbers;
    const QModelIndexList indexes = view->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : indexes) {
        if (!index.isValid())
            continue;
        const int value = number(index);
        if (!numbers.contains(value))
            numbers << value;
    }
    return numbers;
}

} // namespace

// The policy is set on the dialog and not on the grid, so the position that arrives with the
// signal is in the dialog's coordinates. The actions are kept in members because
// prepareContextMenu() changes the texts of the two delete entries later.
void TableEditingDialog::setupContextMenu()
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TableEditingDialog::onCustomContextMenuRequested);
    m_actionAlignLeft = m_contextMenu->addAction(tr("Align Column Left"), this,
                                                 &TableEditingDialog::onAlignColumnLeftContextMenuSelected);
    m_actionAlignCenter = m_contextMenu->addAction(tr("Align Column Center"), this,
                                                   &TableEditingDialog::onAlignColumnCenterContextMenuSelected);
    m_actionAlignRight = m_contextMenu->addAction(tr("Align Column Right"), this,
                                                  &TableEditingDialog::onAlignColumnRightContextMenuSelected);
    m_contextMenu->addSeparator();
    m_actionInsertRowAbove = m_contextMenu->addAction(tr("Insert Row Above"), this,
                                                      &TableEditingDialog::onInsertRowAboveContextMenuSelected);
    m_actionInsertRowBelow = m_contextMenu->addAction(tr("Insert Row Below"), this,
                                                      &TableEditingDialog::onInsertRowBelowContextMenuSelected);
    m_actionInsertColumnLeft = m_contextMenu->addAction(tr("Insert Column Left"), this,
                                                        &TableEditingDialog::onInsertColumnLeftContextMenuSelected);
    m_actionInsertColumnRight = m_contextMenu->addAction(tr("Insert Column Right"), this,
                                                         &TableEditingDialog::onInsertColumnRightContextMenuSelected);
    m_contextMenu->addSeparator();
    m_actionDeleteRow = m_contextMenu->addAction(tr("Delete Row"), this,
                                                 &TableEditingDialog::onDeleteRowContextMenuSelected);
    m_actionDeleteColumn = m_contextMenu->addAction(tr("Delete Column"), this,
                                                    &TableEditingDialog::onDeleteColumnContextMenuSelected);
}

QList<int> TableEditingDialog::selectedRows() const
{
    return tableDialogSelectedNumbers(m_tableView, [](const QModelIndex &index) { return index.row(); });
}

QList<int> TableEditingDialog::selectedColumns() const
{
    return tableDialogSelectedNumbers(m_tableView, [](const QModelIndex &index) { return index.column(); });
}

// Rows are shown counted from 1 and columns by name: selected rows 2, 3 and 4 read "Delete Rows 3
// - 5". With one row or none selected the text goes back to the singular, which also clears a
// range left from the last time the menu was opened.
void TableEditingDialog::prepareContextMenu()
{
    const QList<int> rows = selectedRows();
    if (rows.size() < 2)
        m_actionDeleteRow->setText(tr("Delete Row"));
    else
        m_actionDeleteRow->setText(tr("Delete Rows") + QStringLiteral(" %1 - %2").arg(rows.first() + 1).arg(rows.last() + 1));
    const QList<int> columns = selectedColumns();
    if (columns.size() < 2)
        m_actionDeleteColumn->setText(tr("Delete Column"));
    else
        m_actionDeleteColumn->setText(tr("Delete Columns")
                                      + QStringLiteral(" %1 - %2").arg(TableItemModel::columnName(columns.first()),
                                                                       TableItemModel::columnName(columns.last())));
}

void TableEditingDialog::onCustomContextMenuRequested(const QPoint &pos)
{
    // The texts depend on the selection, so they are refreshed right before the menu opens.
    prepareContextMenu();
    ModalCallProvider::get()->execMenu(*m_contextMenu, mapToGlobal(pos));
}

// One selected cell is enough to align its whole column. Without a selection the loop does
// nothing.
void TableEditingDialog::alignSelectedColumns(Qt::AlignmentFlag alignment)
{
    for (int column : selectedColumns())
        m_model->setColumnAlignment(column, alignment);
}

void TableEditingDialog::onAlignColumnLeftContextMenuSelected()
{
    alignSelectedColumns(Qt::AlignLeft);
}

void TableEditingDialog::onAlignColumnCenterContextMenuSelected()
{
    // This is the exact value mdTableDelimiterCell() tests for a centred column. Qt::AlignCenter
    // also carries the vertical flag and would not match there.
    alignSelectedColumns(Qt::AlignHCenter);
}

void TableEditingDialog::onAlignColumnRightContextMenuSelected()
{
    alignSelectedColumns(Qt::AlignRight);
}

// The list holds one new item per column, so the new row is as wide as the grid. The items are
// handed to the model and neither kept nor deleted here. A row equal to the row count appends at
// the end.
void TableEditingDialog::insertEmptyRow(int row)
{
    QList<QStandardItem *> items;
    for (int column = 0; column < m_model->columnCount(); ++column)
        items << new QStandardItem();
    m_model->insertRow(row, items);
}

// Same as insertEmptyRow() with the roles swapped: one item per row of the grid, 100 of them in a
// grid of the smallest size.
void TableEditingDialog::insertEmptyColumn(int column)
{
    QList<QStandardItem *> items;
    for (int row = 0; row < m_model->rowCount(); ++row)
        items << new QStandardItem();
    m_model->insertColumn(column, items);
}

void TableEditingDialog::onInsertRowAboveContextMenuSelected()
{
    const QList<int> rows = selectedRows();
    // A single row is inserted however many are selected, and it takes the number of the first
    // one, which moves down. Without a selection there is no place to insert at, so nothing
    // happens.
    if (!rows.isEmpty())
        insertEmptyRow(rows.first());
}

void TableEditingDialog::onInsertRowBelowContextMenuSelected()
{
    const QList<int> rows = selectedRows();
    // The + 1 puts the new row after the selected one: with row 4 selected it becomes row 5, and
    // the old row 5 moves to 6.
    if (!rows.isEmpty())
        insertEmptyRow(rows.last() + 1);
}

void TableEditingDialog::onInsertColumnLeftContextMenuSelected()
{
    const QList<int> columns = selectedColumns();
    if (!columns.isEmpty())
        insertEmptyColumn(columns.first());
}

void TableEditingDialog::onInsertColumnRightContextMenuSelected()
{
    const QList<int> columns = selectedColumns();
    // With column 1 selected the new column becomes 2, and the old column 2 and those after it
    // move one to the right.
    if (!columns.isEmpty())
        insertEmptyColumn(columns.last() + 1);
}

void TableEditingDialog::onDeleteRowContextMenuSelected()
{
    // The numbers are copied out before anything is removed, since removing rows changes the
    // selection they are read from.
    QList<int> rows = selectedRows();
    // Removal goes from the highest number down because each removed row moves the ones below it
    // up. For rows 2 and 5, taking 2 first would leave the old row 6 at number 5, and the wrong
    // row would go.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        m_model->removeRow(row);
}

void TableEditingDialog::onDeleteColumnContextMenuSelected()
{
    QList<int> columns = selectedColumns();
    // The same falling order as for rows: with columns 1 and 3 selected, 3 goes first and 1 still
    // names the same column.
    std::sort(columns.begin(), columns.end(), std::greater<int>());
    for (int column : columns)
        m_model->removeColumn(column);
}
