/*
 * Checks the line number column beside the editor's text: how wide it is, the viewport margin that
 * makes room for it, where it sits, how wheel events over it move the vertical scroll bar and
 * which rows hold a number. Each test function builds its own Editor on the stack, so nothing
 * carries over. Tests that need the margin show the window and wait for exposure first, because
 * the margin stays empty until then.
 */
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "appearance/scheme/Appearance.h"
#include "support/TestEnvironment.h"

#include <QScrollBar>
#include <QtTest>

namespace {

// The editor with its viewport margins readable.
class Editor : public PlainTextEditor
{
public:
    using QAbstractScrollArea::viewportMargins;
};

// No newline follows the last line, so the document gets exactly count blocks; for 0 the string is
// empty, which an editor still holds as one block.
QString lines(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("line %1").arg(i));
    return list.join(QLatin1Char('\n'));
}

// Measured in the line number font, not the editor's text font; expected widths are multiples of
// this advance.
int digitAdvance(const Editor &editor)
{
    return QFontMetrics(editor.lineNumberFont()).horizontalAdvance(QLatin1Char('9'));
}

void wheelOverColumn(Editor &editor, const QPoint &angle, const QPoint &pixels = QPoint())
{
    QWidget *column = editor.lineNumberArea();
    const QPointF pos(5, 5);
    // The constructor takes the pixel delta before the angle delta, the reverse of this helper's
    // parameters.
    QWheelEvent event(pos, column->mapToGlobal(pos.toPoint()), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(column, &event);
    // A failed QVERIFY leaves only this helper: the test is marked failed, but its caller carries
    // on.
    QVERIFY(event.isAccepted());
}

} // namespace

class TestPlainTextEditor : public QObject
{
    Q_OBJECT

private slots:
    void columnWidthGrowsByDigits_data();
    void columnWidthGrowsByDigits();
    void marginsOnlyOnceShown();
    void hidingRemovesMargin();
    void wheelScrollsThreeLinesPerNotch();
    void wheelStopsAtEnds();
    void rightColumnSitsBeforeScrollBar();
    void numbersPaintedOncePerBlock();
};

void TestPlainTextEditor::columnWidthGrowsByDigits_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("digits");
    // An empty document still has one block and needs one digit; the rows below sit around the
    // steps from one digit count to the next.
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("9 lines") << 9 << 1;
    QTest::newRow("10 lines") << 10 << 2;
    QTest::newRow("99 lines") << 99 << 2;
    QTest::newRow("100 lines") << 100 << 3;
    QTest::newRow("1000 lines") << 1000 << 4;
}

void TestPlainTextEditor::columnWidthGrowsByDigits()
{
    QFETCH(int, lineCount);
    QFETCH(int, digits);
    Editor editor;
    editor.setPlainText(lines(lineCount));
    // With an advance of 8, 100 lines give 3 * 8 + 20 = 44.
    QCOMPARE(editor.lineNumberAreaWidth(), digits * digitAdvance(editor) + 20);
}

void TestPlainTextEditor::marginsOnlyOnceShown()
{
    Editor editor;
    editor.setPlainText(lines(20));
    QCOMPARE(editor.viewportMargins(), QMargins());
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTRY_COMPARE(editor.viewportMargins(), QMargins(editor.lineNumberAreaWidth(), 0, 0, 0));
    QCOMPARE(editor.lineNumberArea()->geometry().left(), editor.contentsRect().left());
    QCOMPARE(editor.lineNumberArea()->width(), editor.lineNumberAreaWidth());
    // A hundredth line widens the column and the margin.
    editor.setPlainText(lines(100));
    // Read without retrying, so setPlainText() on a shown editor has to update the margin before
    // it returns: from two digits at 20 lines to three.
    QCOMPARE(editor.viewportMargins().left(), 3 * digitAdvance(editor) + 20);
}

void TestPlainTextEditor::hidingRemovesMargin()
{
    Editor editor;
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTRY_VERIFY(editor.viewportMargins().left() > 0);
    editor.setLineNumberVisible(false);
    QCOMPARE(editor.viewportMargins(), QMargins());
    editor.setLineNumberVisible(true);
    QCOMPARE(editor.viewportMargins().left(), editor.lineNumberAreaWidth());
}

void TestPlainTextEditor::wheelScrollsThreeLinesPerNotch()
{
    Editor editor;
    editor.setPlainText(lines(300));
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QScrollBar *bar = editor.verticalScrollBar();
    bar->setValue(100);
    wheelOverColumn(editor, QPoint(0, -120)); // one notch down
    // The bar counts lines, and a notch is 120 angle units: 100 + 3 = 103. The next event is 240 /
    // 120 * 3 = 6 lines up, 103 - 6 = 97.
    QCOMPARE(bar->value(), 103);
    wheelOverColumn(editor, QPoint(0, 240)); // two notches up
    QCOMPARE(bar->value(), 97);
    // A pixel delta counts in page steps.
    wheelOverColumn(editor, QPoint(0, 0), QPoint(0, -2 * bar->pageStep()));
    // Two page steps' worth of pixels moves the bar by two, 97 + 2 = 99; the factor of three
    // applies to angle deltas only.
    QCOMPARE(bar->value(), 99);
}

void TestPlainTextEditor::wheelStopsAtEnds()
{
    Editor editor;
    editor.setPlainText(lines(300));
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QScrollBar *bar = editor.verticalScrollBar();
    bar->setValue(1);
    // Ten notches are 30 lines, which would lead from 1 to -29, so the value has to stop at the
    // minimum.
    wheelOverColumn(editor, QPoint(0, 1200));
    QCOMPARE(bar->value(), bar->minimum());
    bar->setValue(bar->maximum() - 1);
    wheelOverColumn(editor, QPoint(0, -1200));
    QCOMPARE(bar->value(), bar->maximum());
}

void TestPlainTextEditor::rightColumnSitsBeforeScrollBar()
{
    Editor editor;
    editor.setPlainText(lines(300));
    editor.resize(300, 200);
    editor.setLineNumberPosition(PlainTextEditor::LineNumberOnRight);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTRY_COMPARE(editor.viewportMargins(), QMargins(0, 0, editor.lineNumberAreaWidth(), 0));
    QScrollBar *bar = editor.verticalScrollBar();
    QVERIFY(bar->isVisible());
    editor.resize(320, 200); // geometry follows every resize
    const QRect column = editor.lineNumberArea()->geometry();
    // QRect::right() is the last pixel inside: with contents 300 wide and a bar of 14, the column
    // ends at 300 - 1 - 14 = 285.
    QCOMPARE(column.right(), editor.contentsRect().width() - 1 - bar->width());
    QVERIFY(column.right() < bar->mapTo(&editor, QPoint(0, 0)).x());
    QVERIFY(column.left() >= editor.viewport()->geometry().right());
}

void TestPlainTextEditor::numbersPaintedOncePerBlock()
{
    Editor editor;
    editor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Three blocks; sixty wide letters without a space don't fit in a 200 pixel window, so the
    // middle block takes several rows.
    editor.setPlainText(QStringLiteral("short\n") + QString(60, QLatin1Char('w')) + QStringLiteral("\nlast"));
    editor.resize(200, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTRY_VERIFY(editor.viewportMargins().left() > 0);
    const QImage image = editor.grab().toImage();
    editor.grab().save(TestEnvironment::homePath() + QStringLiteral("/plaintexteditor.png"));
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        editor.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QStringLiteral("/plaintexteditor.png"));
    // The column is filled with the workspace background; the rows with
    // number ink are the first line of each of the three blocks only.
    const QColor background = Appearance::current()->workspaceBackground;
    const QRect column = editor.lineNumberArea()->geometry();
    QCOMPARE(image.pixelColor(column.left() + 1, column.bottom() - 2), background);
    QList<int> inkRows; // the first row of each run of rows holding ink
    bool previousInk = false;
    // A row counts as a start only when the row above held no ink: ink in rows 4-12, 20-28 and
    // 84-92 gives 4, 20 and 84.
    for (int y = column.top(); y <= column.bottom(); ++y) {
        bool ink = false;
        for (int x = column.left(); x <= column.right(); ++x)
            ink = ink || image.pixelColor(x, y) != background;
        if (ink && !previousInk)
            inkRows.append(y);
        previousInk = ink;
    }
    // Checked before the indexing below; a number on each wrapped row would give more than three.
    QCOMPARE(inkRows.size(), 3);
    const int lineHeight = editor.fontMetrics().lineSpacing();
    // The third number stands well below the second: the long line wrapped.
    QVERIFY(inkRows[2] - inkRows[1] > 2 * lineHeight);
}

QUILLORY_TEST_MAIN_GUI(TestPlainTextEditor)
#include "tst_plaintexteditor.moc"
