#pragma once

#include "app/widgets/CustomDialog.h"
#include "core/markdown/MarkdownTypes.h"

#include <QAbstractItemDelegate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

class CustomCornerWidget;
class QAction;
class QDialogButtonBox;
class QLabel;
class QMenu;
class QStyle;
class QTableView;
class QTextEdit;
class TableItemDelegate;
class TableItemModel;

// The "Edit Table" dialog: a pipe table of the Markdown editor in a
// spreadsheet-like grid. The column alignments come from the table's
// delimiter row; a context menu aligns columns and inserts or deletes rows
// and columns. OK writes the grid back over the table's text as one edit
// (aligned when narrow, compact when wide); Cancel writes nothing. The
// table's place is read again when the grid opens and on OK; a table no
// longer in the text keeps the grid open with a note saying so.
class TableEditingDialog : public CustomDialog
{
    Q_OBJECT

public:
    // The grid has at least this many rows and columns to type into.
    static constexpr int MIN_GRID_ROWS = 100;
    static constexpr int MIN_GRID_COLUMNS = 26;

    TableEditingDialog(QTextEdit *editor, const QString &docFilePath, const MarkdownTable &table,
                       QWidget *parent = nullptr);
    ~TableEditingDialog() override;

    QTableView *tableView() const { return m_tableView; }
    TableItemModel *model() const { return m_model; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }
    // Says that the table is no longer in the document; hidden while it is.
    QLabel *labelTableGone() const { return m_labelTableGone; }
    QString docFilePath() const { return m_docFilePath; }

    // The grid's selected rows or columns, each once, in selection order.
    QList<int> selectedRows() const;
    QList<int> selectedColumns() const;
    // Gives the two delete entries their texts for the current selection.
    void prepareContextMenu();

protected:
    bool doBeforeAccepted() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void onItemDelegateCloseEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    void onHorizontalHeaderSectionResized(int logicalIndex, int oldSize, int newSize);
    void onCustomContextMenuRequested(const QPoint &pos);
    void onAlignColumnLeftContextMenuSelected();
    void onAlignColumnCenterContextMenuSelected();
    void onAlignColumnRightContextMenuSelected();
    void onInsertRowAboveContextMenuSelected();
    void onInsertRowBelowContextMenuSelected();
    void onInsertColumnLeftContextMenuSelected();
    void onInsertColumnRightContextMenuSelected();
    void onDeleteRowContextMenuSelected();
    void onDeleteColumnContextMenuSelected();

private:
    void setupForm();
    void setupContextMenu();
    void fillModel();
    void updateCornerWidget();
    void alignSelectedColumns(Qt::AlignmentFlag alignment);
    void insertEmptyRow(int row);
    void insertEmptyColumn(int column);
    void commitOpenEditor();
    // Finds the table in the editor's text as it is now (an edit above it or
    // an undo moves it); false, and the grid says so, when it is gone.
    bool relocateTable();

    QPointer<QTextEdit> m_editor;
    QString m_docFilePath;
    QVector<MarkdownTableRow> m_rows;
    int m_tableStart = -1;
    int m_tableEnd = -1;
    int m_rowCount = 0;
    int m_columnCount = 0;

    CustomCornerWidget *m_cornerWidget = nullptr;
    QStyle *m_scrollBarStyle = nullptr;
    QTableView *m_tableView = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QLabel *m_labelTableGone = nullptr;
    TableItemModel *m_model = nullptr;
    TableItemDelegate *m_delegate = nullptr;
    QMenu *m_contextMenu = nullptr;
    QAction *m_actionAlignLeft = nullptr;
    QAction *m_actionAlignCenter = nullptr;
    QAction *m_actionAlignRight = nullptr;
    QAction *m_actionInsertRowAbove = nullptr;
    QAction *m_actionInsertRowBelow = nullptr;
    QAction *m_actionInsertColumnLeft = nullptr;
    QAction *m_actionInsertColumnRight = nullptr;
    QAction *m_actionDeleteRow = nullptr;
    QAction *m_actionDeleteColumn = nullptr;
};
