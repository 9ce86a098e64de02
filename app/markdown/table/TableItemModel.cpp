/*
 * Computes colours and column letters on request instead of storing them, and keeps alignments as
 * ordinary cell data. Alignments are written to a whole column at once, which is why reading them
 * back looks at the first row alone.
 */
#include "app/markdown/table/TableItemModel.h"

#include "appearance/scheme/Appearance.h"

#include <QBrush>

TableItemModel::TableItemModel(QObject *parent)
    : QStandardItemModel(parent)
{
}

TableItemModel::TableItemModel(int rows, int columns, QObject *parent)
    : QStandardItemModel(rows, columns, parent)
{
}

QVariant TableItemModel::data(const QModelIndex &index, int role) const
{
    // Whatever a cell stores, it is drawn in the colours of the appearance
    // in use at the time of drawing.
    if (role == Qt::ForegroundRole)
        return QBrush(Appearance::current()->workspaceForeground);
    if (role == Qt::BackgroundRole)
        return QBrush(Appearance::current()->workspaceBackground);
    return QStandardItemModel::data(index, role);
}

QVariant TableItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnName(section);
    return QStandardItemModel::headerData(section, orientation, role);
}

QString TableItemModel::columnName(int column)
{
    if (column < 0)
        return QString();
    if (column < 26)
        return QString(QChar(QLatin1Char('A').unicode() + column));
    // The part before the last letter is a full name itself, and the -1 makes up for there being
    // no zero digit. Column 27 gives 27 / 26 - 1 = 0, "A", and 27 % 26 = 1, "B", so "AB"; 701
    // gives "ZZ" and 702 "AAA".
    return columnName(column / 26 - 1) + columnName(column % 26);
}

void TableItemModel::setColumnAlignment(int column, Qt::AlignmentFlag alignment)
{
    // A map of alignments may name columns the grid does not have; those are skipped.
    if (column < 0 || column >= columnCount())
        return;
    for (int row = 0; row < rowCount(); ++row)
        setData(index(row, column), static_cast<int>(alignment), Qt::TextAlignmentRole);
}

void TableItemModel::setColumnAlignments(const QHash<int, Qt::AlignmentFlag> &alignments)
{
    for (auto it = alignments.constBegin(); it != alignments.constEnd(); ++it)
        setColumnAlignment(it.key(), it.value());
}

QHash<int, Qt::AlignmentFlag> TableItemModel::columnAlignments() const
{
    QHash<int, Qt::AlignmentFlag> alignments;
    if (rowCount() == 0)
        return alignments;
    for (int column = 0; column < columnCount(); ++column) {
        // An unset alignment reads as 0 and is inserted too, so a grid with rows yields an entry
        // for each column.
        const int value = QStandardItemModel::data(index(0, column), Qt::TextAlignmentRole).toInt();
        alignments.insert(column, static_cast<Qt::AlignmentFlag>(value));
    }
    return alignments;
}
