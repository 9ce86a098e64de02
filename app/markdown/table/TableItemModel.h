#pragma once

#include <QHash>
#include <QStandardItemModel>

// The grid behind the table editing dialog: text cells under spreadsheet
// column headers ("A" … "Z", "AA", "AB", …), drawn in the workspace colours
// of the current appearance. A column's alignment is stored in its cells
// under the text-alignment role (1 left, 2 right, 4 centred, 0 none); the
// model keeps no table of its own for it. It knows nothing about Markdown.
class TableItemModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit TableItemModel(QObject *parent = nullptr);
    TableItemModel(int rows, int columns, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The spreadsheet name of a column counted from 0: a bijective base 26
    // over "A" to "Z".
    static QString columnName(int column);

    // Stores the alignment in the column's cell of every row.
    void setColumnAlignment(int column, Qt::AlignmentFlag alignment);
    // Every column the map holds gets its alignment in every row; the others
    // keep theirs.
    void setColumnAlignments(const QHash<int, Qt::AlignmentFlag> &alignments);
    // The alignment stored in each column's cell of the first row (0 where
    // there is none).
    QHash<int, Qt::AlignmentFlag> columnAlignments() const;
};
