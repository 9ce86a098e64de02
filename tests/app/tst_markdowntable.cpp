/*
 * Drives the table editor from Markdown text to grid and back: the first table of a QTextEdit is
 * parsed, shown in a TableEditingDialog's model, changed there and written into the same editor
 * when the dialog is accepted. The tests of the written text mostly go through one helper that
 * accepts the dialog without showing it. Tests of the grid, the context menu or a cell editor
 * build the dialog themselves, so that they can look at it before it closes. The model's column
 * names, alignments and colours and the reading of delimiter rows are also tested without a
 * dialog.
 */
#include "app/markdown/table/MarkdownTableText.h"
#include "app/markdown/table/TableEditingDialog.h"
#include "app/markdown/table/TableItemModel.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "core/markdown/MarkdownParser.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

namespace {

// The first table of the editor's text, in its positions.
MarkdownTable firstTable(const QTextEdit &edit)
{
    // The parsed positions belong to exactly this text, so the editor must not change between this
    // call and the building of the dialog. Text without a table gives a default MarkdownTable,
    // because first() may not be called on an empty vector.
    const QVector<MarkdownTable> tables = MarkdownParser::parseTable(edit.toPlainText());
    return tables.isEmpty() ? MarkdownTable() : tables.first();
}

// Rows and columns count from 0 and both corners belong to the selection. An earlier selection is
// dropped, so the entries of a context menu opened next depend on this rectangle alone.
void selectCells(QTableView *view, int top, int left, int bottom, int right)
{
    const QAbstractItemModel *model = view->model();
    view->selectionModel()->select(QItemSelection(model->index(top, left), model->index(bottom, right)),
                                   QItemSelectionModel::ClearAndSelect);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name without it. acceptDialog is a plain private method, so it is not taken for a
// test.
class TestMarkdownTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void columnNames_data();
    void columnNames();
    void columnAlignments();
    void cellColoursFollowTheAppearance();
    void readAlignments_data();
    void readAlignments();
    void writeBack_data();
    void writeBack();
    void gridShowsUnescapedCells();
    void typedPipeStaysInItsCell();
    void emptiedGridWritesNothing();
    void clearedHeaderRowMovesTheHeader();
    void textOutsideTheTableExtendsTheBox();
    void editInProgressIsWritten();
    void cancelWritesNothing();
    void contextMenuDeletesSelectedRows();
    void contextMenuColumns();
    void contextMenuInsertsRowAndColumn();
    void dialogScreenshot();

private:
    // Opens the dialog on the first table of `text` and presses OK.
    QString acceptDialog(const QString &text, const std::function<void(TableEditingDialog &)> &change = {});
};

void TestMarkdownTable::initTestCase()
{
    // The result is dropped: the call is here because initTestCase runs once, ahead of the first
    // test.
    Appearance::current();
}

// Names count like numbers in base 26 without a zero digit. Column 51 is 1 * 26 + 25, which gives
// A and then Z. Two letters end at 26 + 26 * 26 - 1 = 701, so 702 is the first name of three
// letters.
void TestMarkdownTable::columnNames_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "A";
    QTest::newRow("25") << 25 << "Z";
    QTest::newRow("26") << 26 << "AA";
    QTest::newRow("27") << 27 << "AB";
    QTest::newRow("51") << 51 << "AZ";
    QTest::newRow("52") << 52 << "BA";
    QTest::newRow("701") << 701 << "ZZ";
    QTest::newRow("702") << 702 << "AAA";
}

void TestMarkdownTable::columnNames()
{
    QFETCH(int, column);
    QFETCH(QString, name);
    QCOMPARE(TableItemModel::columnName(column), name);
    // The model gets column + 1 columns so that the column asked for exists and is its last one.
    // This checks that the header uses the same naming as the static function.
    TableItemModel model(1, column + 1);
    QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), name);
    // Rows are numbered from 1.
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
}

// Alignments are compared as the numbers of Qt's flags: 1 is left, 2 right, 4 centred, and 0 means
// that none was set. An alignment belongs to a column and shows in each of its rows.
void TestMarkdownTable::columnAlignments()
{
    TableItemModel model(3, 4);
    model.setColumnAlignment(2, Qt::AlignRight);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(model.data(model.index(row, 2), Qt::TextAlignmentRole).toInt(), 2);
        QCOMPARE(model.data(model.index(row, 1), Qt::TextAlignmentRole).toInt(), 0);
    }
    // Setting a map merges it into what is there: columns 0 and 1 change, column 2 keeps the right
    // alignment given above and column 3 stays at 0.
    model.setColumnAlignments({{0, Qt::AlignHCenter}, {1, Qt::AlignLeft}});
    const QHash<int, Qt::AlignmentFlag> read = model.columnAlignments();
    QCOMPARE(int(read.value(0)), 4);
    QCOMPARE(int(read.value(1)), 1);
    QCOMPARE(int(read.value(2)), 2); // not in the map: kept
    QCOMPARE(int(read.value(3)), 0);
    QCOMPARE(model.data(model.index(2, 0), Qt::TextAlignmentRole).toInt(), 4);

    // Without rows nothing is kept: the hash read back has no entries at all, rather than entries
    // of 0.
    TableItemModel empty(0, 3);
    empty.setColumnAlignments({{0, Qt::AlignRight}});
    QVERIFY(empty.columnAlignments().isEmpty());
}

// Colours given through setData do not show. The model answers both colour roles from the current
// appearance, so a switch of appearance recolours cells that were given a brush, like (0, 0), and
// cells that were not, like (1, 1).
void TestMarkdownTable::cellColoursFollowTheAppearance()
{
    TableItemModel model(2, 2);
    model.setData(model.index(0, 0), QBrush(Qt::magenta), Qt::ForegroundRole);
    model.setData(model.index(0, 0), QBrush(Qt::cyan), Qt::BackgroundRole);
    // The preference is shared with the other tests of this program, so the old name is kept here
    // and set again after the loop.
    const QString before = PreferencesData::get()->generalAppearance();
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        if (!Appearance::contains(name))
            continue;
        PreferencesData::get()->setGeneralAppearance(name, true);
        QCOMPARE(model.data(model.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
                 Appearance::current()->workspaceForeground);
        QCOMPARE(model.data(model.index(1, 1), Qt::BackgroundRole).value<QBrush>().color(),
                 Appearance::current()->workspaceBackground);
    }
    PreferencesData::get()->setGeneralAppearance(before, true);
}

// Expected numbers are Qt's flags. Plain dashes read as left (1), the same as a colon in front, so
// a column of the table never comes out as 0 in these rows.
void TestMarkdownTable::readAlignments_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<int>>("alignments");
    QTest::newRow("colons") << "| a | b | c | d |\n| :-- | --: | :-: | --- |\n| 1 | 2 | 3 | 4 |"
                            << QList<int>{1, 2, 4, 1};
    QTest::newRow("no outer pipes") << "a | b\n:---|---:\n1 | 2" << QList<int>{1, 2};
    // The blanks behind the closing pipe must not be taken for a third column; the size check in
    // the test would notice one.
    QTest::newRow("blanks after the last pipe") << "| a | b |\n|---|:-:|  \n| 1 | 2 |" << QList<int>{1, 4};
    // A body row of dashes under the delimiter row is not read with it.
    QTest::newRow("dash body row") << "| a | b |\n| --: | :-: |\n| - | - |" << QList<int>{2, 4};
    QTest::newRow("no delimiter") << "| a | b |" << QList<int>{};
}

void TestMarkdownTable::readAlignments()
{
    QFETCH(QString, table);
    QFETCH(QList<int>, alignments);
    const QHash<int, Qt::AlignmentFlag> read = MarkdownTableText::readColumnAlignments(table);
    // The loop asks only for the columns expected, so an additional column in the hash would go
    // unnoticed without this comparison.
    QCOMPARE(read.size(), alignments.size());
    for (int i = 0; i < alignments.size(); ++i)
        QCOMPARE(int(read.value(i)), alignments.at(i));
}

// Makes the whole round trip on an editor of its own. `change` gets the finished dialog before it
// is accepted and may alter its model; without one, the result shows what accepting does to an
// untouched table. The editor is declared before the dialog that points to it, so it outlives the
// dialog.
QString TestMarkdownTable::acceptDialog(const QString &text, const std::function<void(TableEditingDialog &)> &change)
{
    QTextEdit edit;
    edit.setPlainText(text);
    TableEditingDialog dialog(&edit, QStringLiteral("/tmp/doc.md"), firstTable(edit));
    if (change)
        change(dialog);
    // accept() is called directly, so the dialog needs no event loop and is not shown.
    dialog.accept();
    return edit.toPlainText();
}

// Cells are padded to the width of the widest one in their column, and to at least 5 characters:
// Qty becomes Qty and two blanks. The delimiter row fills the same width and carries the colons of
// the alignment. Columns given as plain dashes were read as left and therefore come back with a
// colon in front.
void TestMarkdownTable::writeBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("aligned, line feed after the table kept")
        << "| Name | Qty |\n| :-- | --: |\n| apple | 3 |\n"
        << "| Name  | Qty   |\n| :---- | ----: |\n| apple | 3     |\n";
    QTest::newRow("centred and plain")
        << "|a|b|\n|:-:|---|\n|c|d|" << "| a     | b     |\n| :---: | :---- |\n| c     | d     |";
    QTest::newRow("wider column")
        << "| Fruit | Price |\n|---|---:|\n| watermelon | 12 |"
        << "| Fruit      | Price |\n| :--------- | ----: |\n| watermelon | 12    |";
    const QString x40(40, QLatin1Char('x'));
    const QString y40(40, QLatin1Char('y'));
    // Padded, a row would take 2 + 40 + 3 + 40 + 3 + 5 + 2 = 95 characters, more than 79. Cells
    // then get one blank on each side, and the delimiters have a short fixed form that no longer
    // follows the column width.
    QTest::newRow("over 79 is compact")
        << QStringLiteral("| %1 | %2 | c |\n|:-:|--:|---|\n| a | b | c |").arg(x40, y40)
        << QStringLiteral("| %1 | %2 | c |\n| :---: | ---: | :--- |\n| a | b | c |").arg(x40, y40);
    // The width is that of the escaped text: the cell takes four characters with its backslash, so
    // one blank is added to reach five.
    QTest::newRow("escaped pipe")
        << "| a\\|b | c |\n|---|---|\n| d | e |" << "| a\\|b  | c     |\n| :---- | :---- |\n| d     | e     |";
    QTest::newRow("between paragraphs")
        << "Intro\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\nOutro"
        << "Intro\n\n| A     | B     |\n| :---- | :---- |\n| 1     | 2     |\n\nOutro";
    QTest::newRow("spaces only count as empty")
        << "| A | B |\n|---|---|\n| 1 |   |" << "| A     | B     |\n| :---- | :---- |\n| 1     |       |";
}

void TestMarkdownTable::writeBack()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(acceptDialog(text), written);
}

// The grid is larger than the table, which sits in its top left corner, so that rows and columns
// can be added by typing. Escapes are undone for display: the user sees a|b without the backslash.
void TestMarkdownTable::gridShowsUnescapedCells()
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("| a\\|b | c |\n|---|:-:|\n| d | e |"));
    TableEditingDialog dialog(&edit, QString(), firstTable(edit));
    const TableItemModel *model = dialog.model();
    QCOMPARE(model->rowCount(), 100);
    QCOMPARE(model->columnCount(), 26);
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("a|b"));
    QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("e"));
    // Row 50 is far below the two rows of the table, yet it is centred: the alignment read from
    // the delimiter covers the full column of the grid.
    QCOMPARE(model->data(model->index(50, 1), Qt::TextAlignmentRole).toInt(), 4);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Table"));
}

void TestMarkdownTable::typedPipeStaysInItsCell()
{
    const QString written = acceptDialog(QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |"), [](TableEditingDialog &d) {
        d.model()->setData(d.model()->index(1, 0), QStringLiteral("a|b"));
    });
    // The pipe is escaped on writing. Left bare, it would split the cell, and the row would read
    // back as a, b and 2 instead of two cells.
    QCOMPARE(written, QStringLiteral("| A     | B     |\n| :---- | :---- |\n| a\\|b  | 2     |"));
    // Read back, the cell is one cell holding "a|b".
    QTextEdit edit;
    edit.setPlainText(written);
    const MarkdownTable table = firstTable(edit);
    QCOMPARE(table.columnCount, 2);
    TableEditingDialog dialog(&edit, QString(), table);
    QCOMPARE(dialog.model()->data(dialog.model()->index(1, 0)).toString(), QStringLiteral("a|b"));
    QCOMPARE(dialog.model()->data(dialog.model()->index(1, 1)).toString(), QStringLiteral("2"));
}

// Cells of blanks count as empty, so no filled cell is left to write. Accepting then leaves the
// document as it was, with the old table still in it.
void TestMarkdownTable::emptiedGridWritesNothing()
{
    const QString text = QStringLiteral("Before\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\nAfter");
    const QString written = acceptDialog(text, [](TableEditingDialog &d) {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                d.model()->setData(d.model()->index(row, column), QStringLiteral("  "));
    });
    QCOMPARE(written, text);
}

// Writing starts at the first row that has content, so row 1 takes the place of the emptied
// header. Alignments stay with their columns: the first one is still written as right aligned.
void TestMarkdownTable::clearedHeaderRowMovesTheHeader()
{
    const QString written =
        acceptDialog(QStringLiteral("| A | B |\n|--:|---|\n| 1 | 2 |\n| 3 | 4 |"), [](TableEditingDialog &d) {
            d.model()->setData(d.model()->index(0, 0), QString());
            d.model()->setData(d.model()->index(0, 1), QString());
        });
    QCOMPARE(written, QStringLiteral("| 1     | 2     |\n| ----: | :---- |\n| 3     | 4     |"));
}

// The box written reaches from the top left to the last filled cell. A z at (3, 3) makes it four
// rows by four columns, including the blank row 2. The two added columns have no alignment, so
// their delimiters are dashes without a colon.
void TestMarkdownTable::textOutsideTheTableExtendsTheBox()
{
    const QString written = acceptDialog(QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |"), [](TableEditingDialog &d) {
        d.model()->setData(d.model()->index(3, 3), QStringLiteral("z"));
    });
    QCOMPARE(written, QStringLiteral("| A     | B     |       |       |\n"
                                     "| :---- | :---- | ----- | ----- |\n"
                                     "| 1     | 2     |       |       |\n"
                                     "|       |       |       |       |\n"
                                     "|       |       |       | z     |"));
}

void TestMarkdownTable::editInProgressIsWritten()
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |"));
    TableEditingDialog dialog(&edit, QString(), firstTable(edit));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QModelIndex index = dialog.model()->index(1, 1);
    dialog.tableView()->setCurrentIndex(index);
    dialog.tableView()->edit(index);
    // While a cell is edited, indexWidget gives its editor. The pointer is null when edit() opened
    // none or one that is not a line edit.
    auto *lineEdit = qobject_cast<QLineEdit *>(dialog.tableView()->indexWidget(index));
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->text(), QStringLiteral("2"));
    // This text is in the line edit but not yet in the model. Accepting has to commit the open
    // editor before it reads the cells, or the old 2 would be written.
    lineEdit->setText(QStringLiteral("typed"));
    dialog.accept();
    QCOMPARE(edit.toPlainText(), QStringLiteral("| A     | B     |\n| :---- | :---- |\n| 1     | typed |"));
}

// Changes stay in the dialog's model until it is accepted, so rejecting needs nothing undone. The
// text is compared with its final line feed.
void TestMarkdownTable::cancelWritesNothing()
{
    QTextEdit edit;
    const QString text = QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |\n");
    edit.setPlainText(text);
    TableEditingDialog dialog(&edit, QString(), firstTable(edit));
    dialog.model()->setData(dialog.model()->index(1, 1), QStringLiteral("changed"));
    dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(edit.toPlainText(), text);
}

void TestMarkdownTable::contextMenuDeletesSelectedRows()
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("| H |\n|---|\n| 1 |\n| 2 |\n| 3 |\n| 4 |\n| 5 |"));
    TableEditingDialog dialog(&edit, QString(), firstTable(edit));
    // The model counts rows from 0 and the menu from 1: rows 1 to 3 here are named 2 - 4 there.
    selectCells(dialog.tableView(), 1, 0, 3, 0); // rows 2, 3 and 4
    ScriptedModalCalls modal;
    // An answer is the text of the menu entry to choose, so the menu does not wait for a user. The
    // signal emitted next stands in for the right click.
    modal.answers << QStringLiteral("Delete Rows 2 - 4");
    emit dialog.customContextMenuRequested(QPoint(20, 20));
    QCOMPARE(modal.calls.size(), 1);
    // The recorded text lists the entries one to a line. A selection of several rows names its
    // range, while the single selected column gives the plain entry without a letter.
    QVERIFY(modal.calls.first().text.contains(QStringLiteral("Delete Rows 2 - 4")));
    QVERIFY(modal.calls.first().text.endsWith(QStringLiteral("\nDelete Column")));
    // Three of the 100 rows are gone. The header stays in row 0, and the cell holding 4 moves from
    // row 4 up to row 1.
    QCOMPARE(dialog.model()->rowCount(), 97);
    QCOMPARE(dialog.model()->data(dialog.model()->index(0, 0)).toString(), QStringLiteral("H"));
    QCOMPARE(dialog.model()->data(dialog.model()->index(1, 0)).toString(), QStringLiteral("4"));
    QCOMPARE(dialog.model()->data(dialog.model()->index(2, 0)).toString(), QStringLiteral("5"));
}

void TestMarkdownTable::contextMenuColumns()
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("| A | B | C | D | E |\n|---|---|---|---|---|\n| 1 | 2 | 3 | 4 | 5 |"));
    TableEditingDialog dialog(&edit, QString(), firstTable(edit));
    selectCells(dialog.tableView(), 0, 1, 1, 3); // columns B to D
    // Fills the menu for the current selection without opening it, so the entries can be read
    // without a scripted answer. The empty texts in the list are the separators.
    dialog.prepareContextMenu();
    QStringList texts;
    for (QAction *action : dialog.contextMenu()->actions())
        texts << action->text();
    QCOMPARE(texts, QStringList({"Align Column Left", "Align Column Center", "Align Column Right", "",
                                 "Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
                                 "", "Delete Rows 1 - 2", "Delete Columns B - D"}));

    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("Align Column Right");
    emit dialog.customContextMenuRequested(QPoint(5, 5));
    // The last row of the grid shows that the alignment went to the whole column. Column E,
    // outside the selection, keeps the left alignment that plain dashes are read as.
    for (int column : {1, 2, 3})
        QCOMPARE(dialog.model()->data(dialog.model()->index(99, column), Qt::TextAlignmentRole).toInt(), 2);
    QCOMPARE(dialog.model()->data(dialog.model()->index(0, 4), Qt::TextAlignmentRole).toInt(), 1);

    // The selection outlives the first command, so the second menu names the same columns.
    // Removing three of 26 leaves 23, and E moves from index 4 to index 1.
    modal.answers << QStringLiteral("Delete Columns B - D");
    emit dialog.customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(dialog.model()->columnCount(), 23);
    QCOMPARE(dialog.model()->data(dialog.model()->index(0, 1)).toString(), QStringLiteral("E"));
}

void TestMarkdownTable::contextMenuInsertsRowAndColumn()
{
    const QString written = acceptDialog(QStringLiteral("| A | B |\n|:-:|--:|\n| 1 | 2 |"), [](TableEditingDialog &d) {
        ScriptedModalCalls modal;
        selectCells(d.tableView(), 0, 1, 0, 1);
        modal.answers << QStringLiteral("Insert Column Left") << QStringLiteral("Insert Row Below");
        // Two requests use up the two answers in their order. The column goes in at index 1, which
        // pushes B to index 2, and the row goes in at index 1, which pushes the body row to index
        // 2.
        emit d.customContextMenuRequested(QPoint(5, 5));
        emit d.customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(d.model()->rowCount(), 101);
        QCOMPARE(d.model()->columnCount(), 27);
        d.model()->setData(d.model()->index(0, 1), QStringLiteral("new"));
        d.model()->setData(d.model()->index(1, 0), QStringLiteral("x"));
    });
    // The new column has no alignment; the new row lies between header and body.
    QCOMPARE(written, QStringLiteral("| A     | new   | B     |\n"
                                     "| :---: | ----- | ----: |\n"
                                     "| x     |       |       |\n"
                                     "| 1     |       | 2     |"));
}

void TestMarkdownTable::dialogScreenshot()
{
    // Drawn with the program's style sheet, as the user sees it.
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("| Fruit | Colour | Price | Stock |\n| :-- | :-: | --: | --- |\n"
                                     "| apple | red | 1.20 | 40 |\n| banana | yellow | 0.80 | 120 |"));
    TableEditingDialog dialog(&edit, QString(), firstTable(edit));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("screens/tables")),
                                                   QStringLiteral("table_dialog"));
    // The style sheet belongs to the whole application. It is taken off before the check, because
    // a failing QVERIFY2 returns at once and would leave it on.
    qApp->setStyleSheet(QString());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TestMarkdownTable)
#include "tst_markdowntable.moc"
