/*
 * Drives a real Markdown editor widget with synthetic keys, clicks and signals, then compares its
 * text, caret, marker rectangles and completion list with expected values. The table-driven cases
 * come in pairs: a method ending in _data fills rows, and the method without that ending fetches
 * one row and acts on it. Cases that edit start from a fresh widget set up by showEditor, so rows
 * share no text, but they do share the singletons that initTestCase prepares. Where fences and
 * file names are concerned, the resulting text is also read back through the project's Markdown
 * parser, so that editor and preview have to agree.
 */
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownHighlighterV2.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QUrl>
#include <QtTest>

#include <cmark-gfm.h>

namespace {

// The caret goes where the "|" stands; the marker itself is removed.
int takeCaretMarker(QString &text)
{
    // Only the first bar counts as the marker. "1. item|" gives caret 7 and leaves "1. item".
    const int caret = text.indexOf(QLatin1Char('|'));
    if (caret >= 0)
        text.remove(caret, 1);
    // Without a marker the caret goes to the end of the text. A marker found in last place gives
    // the same result, since its index equals the length left after the removal.
    return caret >= 0 ? caret : text.length();
}

// Colours a document as the Markdown panel does.
void mdEditHighlight(MarkdownHighlighterV2 &highlighter)
{
    // Definition and theme are set before the highlighter is switched on, so the pass below
    // already has both the rules and the colours it needs.
    const auto repository = SyntaxRepo::get()->repo();
    highlighter.setDefinition(repository->definitionForName(QStringLiteral("Markdown")));
    highlighter.setTheme(repository->defaultTheme(KSyntaxHighlighting::Repository::LightTheme));
    highlighter.setEnabled(true);
    // This pass covers the text already in the document. Text typed afterwards is coloured through
    // the document's own change reports, which is why a caller may run this on an empty document
    // first.
    highlighter.rehighlight();
}

} // namespace

// Qt Test calls the private slots as tests, initTestCase before the others. A slot with a _data
// partner runs once for each row of that partner, which is not run as a test itself. A new case
// therefore needs its slot declared here, and the partner's name must match exactly.
class TestMarkdownEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void enterKey_data();
    void enterKey();
    void backtick_data();
    void backtick();
    void taskClick_data();
    void taskClick();
    void taskMarkersStopAtTheBottomOfTheView();
    void pointerTurnsIntoHandOverMarkers();
    void completions_data();
    void completions();
    void completerShowsAfterFenceAndInsertsChoice();
    void enterAfterFenceLanguageStartsNextLine_data();
    void enterAfterFenceLanguageStartsNextLine();
    void enterKeepsTheTypedFenceWord_data();
    void enterKeepsTheTypedFenceWord();
    void rowChosenByTheWriterIsTaken_data();
    void rowChosenByTheWriterIsTaken();
    void closingFenceAfterIndentedCodeCloses_data();
    void closingFenceAfterIndentedCodeCloses();
    void fileNamesBecomeOneLinkOrPicture_data();
    void fileNamesBecomeOneLinkOrPicture();
    void fenceIndentedByTheWriterStays_data();
    void fenceIndentedByTheWriterStays();

private:
    void showEditor(MarkdownDocumentEdit &edit, const QString &text, int caret);
};

void TestMarkdownEdit::initTestCase()
{
    Appearance::current();
    // Both settings belong to a process-wide object and are not touched again in this class, so
    // setting them once here covers the editors that later cases build.
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, false);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
}

// Gives the widget a fixed size, a text and a caret, and returns once its window is exposed.
// Cursor rectangles, mouse clicks and the completion popup need a widget that is laid out and on
// screen. The caret is a document position in which a line break counts as one character.
void TestMarkdownEdit::showEditor(MarkdownDocumentEdit &edit, const QString &text, int caret)
{
    edit.resize(600, 400);
    // setPlainText puts the caret back at the start, so the caret can only be placed after the
    // text is in.
    edit.setPlainText(text);
    QTextCursor cursor(edit.document());
    cursor.setPosition(caret);
    edit.setTextCursor(cursor);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
}

// Both columns carry the caret as a bar, so a row states the text and the caret position before
// and after one press of Return.
void TestMarkdownEdit::enterKey_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("ordered item") << "1. item|" << "1. item\n2. |";
    // The quote marker and the bracket are copied while the number counts up, here from one digit
    // to two. The caret has to follow the longer prefix: it ends at 13, after "> 10) ".
    QTest::newRow("quote with number") << "> 9) x|" << "> 9) x\n> 10) |";
    // The new item takes over the tick as it stands, so Return after a done task starts another
    // ticked one.
    QTest::newRow("ticked task keeps its box") << "- [x] done|" << "- [x] done\n- [x] |";
    QTest::newRow("open task") << "- [ ] todo|" << "- [ ] todo\n- [ ] |";
    QTest::newRow("indented code") << "   code|" << "   code\n   |";
    QTest::newRow("bullet") << "* point|" << "* point\n* |";
    QTest::newRow("nested quote") << "> > said|" << "> > said\n> > |";
    // A line that holds nothing but its prefix ends the list: the prefix is deleted and the caret
    // goes to an empty line below, position 1 here. The next rows expect the same for numbers,
    // quotes, open tasks and plain blanks.
    QTest::newRow("only a bullet empties the line") << "- |" << "\n|";
    QTest::newRow("only a number empties the line") << "1. |" << "\n|";
    QTest::newRow("only a quote marker") << "> |" << "\n|";
    QTest::newRow("only an open task") << "- [ ] |" << "\n|";
    QTest::newRow("blanks only") << "    |" << "\n|";
    QTest::newRow("empty line") << "text\n|" << "text\n\n|";
    // With the caret at 2, before the prefix is complete, nothing is continued. The rest of the
    // line moves down with its leading blank, and the caret stands before that blank.
    QTest::newRow("caret inside the prefix") << "1.| item" << "1.\n| item";
    // A prefix with more than one run of digits has no single number to count up, so it is
    // repeated unchanged.
    QTest::newRow("two digit runs repeat") << "1.2. part|" << "1.2. part\n1.2. |";
    // 99999999999 is larger than a 32-bit int can hold. The expected continuation is 1, not a
    // wrapped or negative number.
    QTest::newRow("number beyond int") << "99999999999. x|" << "99999999999. x\n1. |";
    // The dash directly before the digit is copied as part of the prefix and the digits count up
    // from 5 to 6, so even this line of prose is continued.
    QTest::newRow("minus degrees") << "-5 degrees|" << "-5 degrees\n-6 |";
    QTest::newRow("plain text") << "Plain words|" << "Plain words\n|";
    // The prefix is put in front of the text that moves down, which keeps its own blank. The
    // second line therefore reads "-  two" with two blanks, and the caret at 8 stands between
    // them.
    QTest::newRow("split a list item") << "- one| two" << "- one\n- | two";
}

void TestMarkdownEdit::enterKey()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Both strings lose their marker before use: the first is loaded into the editor and the
    // second is compared with its plain text, where a bar left behind would count as content.
    const int caret = takeCaretMarker(before);
    const int expectedCaret = takeCaretMarker(after);

    MarkdownDocumentEdit edit;
    showEditor(edit, before, caret);
    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(edit.toPlainText(), after);
    QCOMPARE(edit.textCursor().position(), expectedCaret);
}

// Anchor and position are separate columns, so that a row can select from right to left as well as
// from left to right.
void TestMarkdownEdit::backtick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");

    // The selected word is wrapped, not replaced. Caret 10 is the place right after "hello" and
    // before the closing backtick: four characters of "say ", one backtick and five letters.
    QTest::newRow("word selected") << "say hello now" << 4 << 9 << "say `hello` now" << 10;
    QTest::newRow("selected backwards") << "say hello now" << 9 << 4 << "say `hello` now" << 10;
    QTest::newRow("no selection") << "say" << 3 << 3 << "say`" << 4;
    // A selection across a line break is not wrapped but replaced as by an ordinary key: positions
    // 1 to 4 cover "b", the break and "c", which leaves "a`d".
    QTest::newRow("two lines selected") << "ab\ncd" << 1 << 4 << "a`d" << 2;
}

void TestMarkdownEdit::backtick()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);

    MarkdownDocumentEdit edit;
    showEditor(edit, text, anchor);
    // The caret already stands at the anchor. Moving it with KeepAnchor creates the selection in
    // the direction the row asks for, or none when both numbers are equal.
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    QTest::keyClick(&edit, Qt::Key_QuoteLeft, Qt::NoModifier);

    QCOMPARE(edit.toPlainText(), after);
    QCOMPARE(edit.textCursor().position(), caretAfter);
    // The selection must be gone after the key, otherwise the next character typed would overwrite
    // the wrapped word.
    QVERIFY(!edit.textCursor().hasSelection());
}

// clickAt counts characters from the start of the first line. In "- [ ] task" the bracket opens at
// 2, the inner character is at 3 and the bracket closes at 4.
void TestMarkdownEdit::taskClick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clickAt");
    QTest::addColumn<QString>("after");

    QTest::newRow("line start") << "- [ ] task" << 0 << "- [x] task";
    QTest::newRow("on the box") << "- [ ] task" << 3 << "- [x] task";
    // Position 5, just after the closing bracket, is the last place that still toggles. The row
    // that clicks at 6, before the "t", marks the other side of that limit.
    QTest::newRow("two past the inner character") << "- [ ] task" << 5 << "- [x] task";
    QTest::newRow("ticked turns open") << "- [x] task" << 3 << "- [ ] task";
    QTest::newRow("capital X turns open") << "  - [X] task" << 4 << "  - [ ] task";
    QTest::newRow("further right never") << "- [ ] task" << 6 << "- [ ] task";
    // Only a dash makes a box that can be clicked. The rows after this one expect that a blank
    // must follow the box and that a bullet must stand before it.
    QTest::newRow("star bullet never") << "* [ ] task" << 3 << "* [ ] task";
    QTest::newRow("no blank after the box") << "- [ ]task" << 3 << "- [ ]task";
    QTest::newRow("box alone") << "- [ ]" << 3 << "- [ ]";
    QTest::newRow("plain text") << "[ ] not a task" << 1 << "[ ] not a task";
}

void TestMarkdownEdit::taskClick()
{
    QFETCH(QString, text);
    QFETCH(int, clickAt);
    QFETCH(QString, after);

    MarkdownDocumentEdit edit;
    showEditor(edit, text + QStringLiteral("\nnext line"), 0);
    QTextCursor target(edit.document());
    target.setPosition(clickAt);
    // Just inside the character's left edge, so the click lands before it.
    const QRect rect = edit.cursorRect(target);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left() + 1, rect.center().y()));

    // Toggling swaps one character for another, so the caret has to stay where the click put it. A
    // caret thrown to the start or the end of the line by the replacement would show up here.
    QCOMPARE(edit.textCursor().position(), clickAt);
    QCOMPARE(edit.document()->firstBlock().text(), after);
}

// Each of the 400 lines carries a box, so the number of rectangles tells how many lines were
// visited. A list much longer than the view fills would mean that the walk went on below the
// visible part.
void TestMarkdownEdit::taskMarkersStopAtTheBottomOfTheView()
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << (i % 2 ? QStringLiteral("- [ ] task %1").arg(i) : QStringLiteral("* [x] done %1").arg(i));
    MarkdownDocumentEdit edit;
    showEditor(edit, lines.join(QLatin1Char('\n')), 0);
    // Halfway down there are markers both above and below the view, so the checks cover its two
    // edges.
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);

    const QList<QRect> rects = edit.taskMarkerRects();
    QVERIFY(!rects.isEmpty());
    const int viewHeight = edit.viewport()->height();
    const int lineHeight = rects.first().height();
    // The bound is generous but far below 400. With markers 20 pixels high in a view of 400 it
    // allows 400 / 10 + 2 = 42 rectangles. qMax keeps the divisor at 1 or more when a rectangle is
    // very flat.
    QVERIFY(rects.size() <= viewHeight / qMax(1, lineHeight / 2) + 2);
    for (const QRect &rect : rects) {
        QVERIFY2(rect.top() <= viewHeight, qPrintable(QStringLiteral("marker at %1 below a view of %2")
                                                           .arg(rect.top())
                                                           .arg(viewHeight)));
        // A line cut by the upper edge still counts, so a negative top is fine as long as the
        // bottom is not above the view.
        QVERIFY(rect.bottom() >= 0);
        QVERIFY(rect.width() > 0);
    }
}

void TestMarkdownEdit::pointerTurnsIntoHandOverMarkers()
{
    MarkdownDocumentEdit edit;
    showEditor(edit, QStringLiteral("Intro\n* [ ] star task\n- [x] dash task"), 0);
    const QList<QRect> rects = edit.taskMarkerRects();
    // The rectangles come in the order of the lines: index 0 is the star item, index 1 the dash
    // item. Star items are included here, although a click on their box changes nothing according
    // to taskClick.
    QCOMPARE(rects.size(), 2);

    // The movement is reported through SignalBus instead of a real mouse, with the marker's centre
    // as the place of the pointer.
    SignalBus::get()->mouseMoveInDocumentEditor(rects.at(0).center().x(), rects.at(0).center().y());
    QCOMPARE(edit.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Thirty pixels to the right of the second marker is outside it. The pointer was a hand a
    // moment ago, so this shows that the shape is also put back.
    SignalBus::get()->mouseMoveInDocumentEditor(rects.at(1).right() + 30, rects.at(1).center().y());
    QCOMPARE(edit.viewport()->cursor().shape(), Qt::IBeamCursor);
}

// "js" appears in both cases because it has a rule of its own that ignores case, and the blank
// prefix stands for a fence with no word typed yet.
void TestMarkdownEdit::completions_data()
{
    QTest::addColumn<QString>("prefix");

    QTest::newRow("py") << "py";
    QTest::newRow("js") << "js";
    QTest::newRow("JS") << "JS";
    QTest::newRow("blank") << "  ";
}

// Works out the expected list from the names the syntax repository reports, so the test does not
// depend on which languages the installed library brings along.
void TestMarkdownEdit::completions()
{
    QFETCH(QString, prefix);
    const QStringList languages = SyntaxRepo::get()->languageNames();
    const QStringList found = MarkdownDocumentEdit::findCompletions(prefix);

    QStringList expected;
    if (prefix.trimmed().isEmpty()) {
        expected = languages;
    } else {
        // Each name goes into the first group that fits: for "js" the names starting with
        // "javascript", then names starting with the prefix, then names merely containing it.
        // Within a group the repository's order stays. The else-if chain keeps a name from landing
        // in two groups.
        QStringList javascript, starting, containing;
        for (const QString &name : languages) {
            if (prefix.compare(QLatin1String("js"), Qt::CaseInsensitive) == 0
                && name.startsWith(QLatin1String("javascript"), Qt::CaseInsensitive))
                javascript << name;
            else if (name.startsWith(prefix, Qt::CaseInsensitive))
                starting << name;
            else if (name.contains(prefix, Qt::CaseInsensitive))
                containing << name;
        }
        expected = javascript + starting + containing;
        // Two empty lists would compare as equal, so a prefix that matches nothing must not pass
        // unnoticed.
        QVERIFY(!expected.isEmpty());
    }
    QCOMPARE(found, expected);
    // A set drops repeats, so equal sizes mean that no language is offered twice.
    QCOMPARE(found.size(), QSet<QString>(found.begin(), found.end()).size());
}

void TestMarkdownEdit::completerShowsAfterFenceAndInsertsChoice()
{
    MarkdownDocumentEdit edit;
    showEditor(edit, QString(), 0);
    QTest::keyClicks(&edit, QStringLiteral("```"));
    // Three backticks alone do not open the list. It takes the first letters of a language.
    QVERIFY(!edit.completer()->popup()->isVisible());
    QTest::keyClicks(&edit, QStringLiteral("py"));
    // The popup may appear only after the event loop has run, so its state is polled instead of
    // read once.
    QTRY_VERIFY(edit.completer()->popup()->isVisible());
    const QAbstractItemModel *model = edit.completer()->completionModel();
    QVERIFY(model->rowCount() > 0);
    QVERIFY(model->index(0, 0).data().toString().startsWith(QLatin1String("py"), Qt::CaseInsensitive));

    // Escape belongs to the popup while it shows.
    QTest::keyClick(edit.completer()->popup(), Qt::Key_Escape);
    QVERIFY(!edit.completer()->popup()->isVisible());

    MarkdownDocumentEdit other;
    // Caret 9 lies inside the word "and". The choice must replace everything after the backticks,
    // including the two blanks and the words to the right of the caret.
    showEditor(other, QStringLiteral("```  js and more"), 9);
    // The completer's signal is emitted directly, so this part checks the insertion without a
    // popup. The caret ends at 13, three backticks plus the ten letters of "javascript".
    emit other.completer()->activated(QStringLiteral("javascript"));
    QCOMPARE(other.toPlainText(), QStringLiteral("```javascript"));
    QCOMPARE(other.textCursor().position(), 13);
}

void TestMarkdownEdit::enterAfterFenceLanguageStartsNextLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("a whole name") << QStringLiteral("python") << QStringLiteral("```python");
    QTest::newRow("a short name completed") << QStringLiteral("js") << QStringLiteral("```javascript");
    // The row is the word itself: the writer's own case stays.
    QTest::newRow("a whole name in capitals") << QStringLiteral("PYTHON") << QStringLiteral("```PYTHON");
}

// One Return has to do two things: settle the language in the popup and start the line below.
// Needing a second Return, or getting two new lines, would fail the block count.
void TestMarkdownEdit::enterAfterFenceLanguageStartsNextLine()
{
    QFETCH(QString, typed);
    QFETCH(QString, firstLine);
    MarkdownDocumentEdit edit;
    showEditor(edit, QString(), 0);
    QTest::keyClicks(&edit, QStringLiteral("```") + typed);
    // Without this wait the next key could be sent to a popup that is not showing yet.
    QTRY_VERIFY(edit.completer()->popup()->isVisible());
    // Enter reaches the popup first, as keys do while it shows.
    QTest::keyClick(edit.completer()->popup(), Qt::Key_Return);
    QTRY_VERIFY(!edit.completer()->popup()->isVisible());
    QCOMPARE(edit.document()->blockCount(), 2);
    QCOMPARE(edit.document()->firstBlock().text(), firstLine);
    QCOMPARE(edit.textCursor().blockNumber(), 1);
    // Column 0 shows that nothing of the fence line, neither blanks nor backticks, was carried
    // down as a prefix.
    QCOMPARE(edit.textCursor().positionInBlock(), 0);
    // The code typed next goes on the new line.
    QTest::keyClicks(&edit, QStringLiteral("x = 1"));
    QCOMPARE(edit.document()->lastBlock().text(), QStringLiteral("x = 1"));
    QCOMPARE(edit.document()->firstBlock().text(), firstLine);
}

void TestMarkdownEdit::enterKeepsTheTypedFenceWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("firstLine");
    // Each of these has other names in its list, the first of which Return
    // must not take: "systemd-unit" holds "md", "txt2tags" begins with "txt"
    // without being it, "bash" holds "sh".
    QTest::newRow("md") << QStringLiteral("md") << QStringLiteral("```md");
    QTest::newRow("txt") << QStringLiteral("txt") << QStringLiteral("```txt");
    QTest::newRow("sh") << QStringLiteral("sh") << QStringLiteral("```sh");
    // "js" is the exception in this table: it stands for a language and is written out, whatever
    // its case. The other words stay as typed.
    QTest::newRow("js") << QStringLiteral("js") << QStringLiteral("```javascript");
    QTest::newRow("JS") << QStringLiteral("JS") << QStringLiteral("```javascript");
    // A name that begins with the word is another language: "fortran-fixed"
    // is one dialect, "objective-c" one of two, "python" not "py".
    QTest::newRow("fortran") << QStringLiteral("fortran") << QStringLiteral("```fortran");
    QTest::newRow("Fortran") << QStringLiteral("Fortran") << QStringLiteral("```Fortran");
    QTest::newRow("objective") << QStringLiteral("objective") << QStringLiteral("```objective");
    QTest::newRow("py") << QStringLiteral("py") << QStringLiteral("```py");
    QTest::newRow("jav") << QStringLiteral("jav") << QStringLiteral("```jav");
}

// Return without any movement in the list is not a choice, so the typed word stays and the line
// below is started all the same. rowChosenByTheWriterIsTaken covers the opposite situation.
void TestMarkdownEdit::enterKeepsTheTypedFenceWord()
{
    QFETCH(QString, typed);
    QFETCH(QString, firstLine);
    MarkdownDocumentEdit edit;
    showEditor(edit, QString(), 0);
    QTest::keyClicks(&edit, QStringLiteral("```") + typed);
    QTRY_VERIFY(edit.completer()->popup()->isVisible());
    // The list offers other names, and one of them is the current row.
    const QModelIndex current = edit.completer()->popup()->currentIndex();
    QVERIFY(current.isValid());
    // If the current row were the typed word itself, taking the row and keeping the word would
    // give the same text and the test would prove nothing.
    QVERIFY(current.data().toString() != typed);
    QTest::keyClick(edit.completer()->popup(), Qt::Key_Return);
    QTRY_VERIFY(!edit.completer()->popup()->isVisible());
    QCOMPARE(edit.document()->firstBlock().text(), firstLine);
    QCOMPARE(edit.document()->blockCount(), 2);
    QCOMPARE(edit.textCursor().blockNumber(), 1);
}

void TestMarkdownEdit::rowChosenByTheWriterIsTaken_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byMouse");
    // The arrow keys pressed in the popup: "D" Down, "U" Up.
    QTest::addColumn<QString>("arrows");
    QTest::newRow("arrow key") << QStringLiteral("sh") << false << QStringLiteral("DD");
    QTest::newRow("mouse") << QStringLiteral("sh") << true << QString();
    // Down and then Up may end on the row that the list had offered by itself. Having moved there
    // makes it a choice, so it is taken, where enterKeepsTheTypedFenceWord expects plain "fortran"
    // to stay.
    QTest::newRow("fortran, down and back up") << QStringLiteral("fortran") << false << QStringLiteral("DU");
    QTest::newRow("fortran, down") << QStringLiteral("fortran") << false << QStringLiteral("D");
    QTest::newRow("fortran, by mouse") << QStringLiteral("fortran") << true << QString();
}

void TestMarkdownEdit::rowChosenByTheWriterIsTaken()
{
    QFETCH(QString, typed);
    QFETCH(bool, byMouse);
    QFETCH(QString, arrows);
    MarkdownDocumentEdit edit;
    showEditor(edit, QString(), 0);
    QTest::keyClicks(&edit, QStringLiteral("```") + typed);
    QAbstractItemView *popup = edit.completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    // The mouse rows click the second entry, so the list needs at least two.
    QVERIFY(popup->model()->rowCount() >= 2);
    QString chosen;
    if (byMouse) {
        const QModelIndex second = popup->model()->index(1, 0);
        // The text is read before the click, because the model may hold other rows once the choice
        // has been made.
        chosen = second.data().toString();
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, popup->visualRect(second).center());
    } else {
        for (const QChar arrow : arrows)
            QTest::keyClick(popup, arrow == QLatin1Char('D') ? Qt::Key_Down : Qt::Key_Up);
        // The expected text is whatever row the arrows reached, read before Return closes the
        // list. The row names depend on the installed languages and cannot stand in the table.
        chosen = popup->currentIndex().data().toString();
        QTest::keyClick(popup, Qt::Key_Return);
    }
    QVERIFY(!chosen.isEmpty());
    // A chosen row equal to the typed word would make the final comparison pass even if the choice
    // were ignored.
    QVERIFY(chosen != typed);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(edit.document()->firstBlock().text(), QStringLiteral("```") + chosen);
}

void TestMarkdownEdit::closingFenceAfterIndentedCodeCloses_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::newRow("backticks") << QStringLiteral("```") << QStringLiteral("```");
    QTest::newRow("tildes") << QStringLiteral("~~~") << QStringLiteral("~~~");
    // CommonMark lets a closing fence be longer than the opening one. The line is moved once the
    // run is long enough, and the fourth backtick must then still land at its end.
    QTest::newRow("a longer closing run") << QStringLiteral("```") << QStringLiteral("````");
    QTest::newRow("an indented opening") << QStringLiteral("  ```") << QStringLiteral("  ```");
}

void TestMarkdownEdit::closingFenceAfterIndentedCodeCloses()
{
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    MarkdownDocumentEdit edit;
    // Declared after the editor, so it is destroyed first, while the document it works on still
    // exists.
    MarkdownHighlighterV2 highlighter(edit.document());
    mdEditHighlight(highlighter);
    showEditor(edit, QString(), 0);
    QTest::keyClicks(&edit, opening);
    QTest::keyClick(&edit, Qt::Key_Return);
    // The blanks before the opening fence: "  ```" has its first mark at 2, which gives two
    // blanks, and "```" gives an empty string.
    const QString openingIndent = opening.left(opening.indexOf(opening.trimmed()));
    QCOMPARE(edit.textCursor().block().text(), openingIndent);
    QTest::keyClicks(&edit, QStringLiteral("    x = 1"));
    QTest::keyClick(&edit, Qt::Key_Return);
    // Enter kept the code's indent; the fence typed there moves to the
    // opening fence's indent.
    QCOMPARE(edit.textCursor().block().text(), openingIndent + QStringLiteral("    "));
    // Only the marks are typed, without the row's indent. The editor itself has to turn, for
    // example, six blanks and three backticks into "  ```".
    QTest::keyClicks(&edit, closing.trimmed());
    QCOMPARE(edit.document()->findBlockByNumber(2).text(), closing);
    QCOMPARE(edit.textCursor().blockNumber(), 2);
    // The caret must move along with the shortened line and stay behind the last mark, or the
    // following Return would split the fence.
    QCOMPARE(edit.textCursor().positionInBlock(), closing.size());
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("Plain words"));
    // Opening fence, code, closing fence and plain words make four lines. Anything else means that
    // a Return added or lost one.
    QCOMPARE(edit.document()->blockCount(), 4);

    // The preview closes the block there ...
    const QString html = MarkdownParser::parseToHtml(edit.toPlainText());
    // Had the fence stayed open, the words would be part of the code block and not a paragraph.
    QVERIFY2(html.contains(QLatin1String("<p>Plain words</p>")), qPrintable(html));
    // ... and the line after it is coloured as text.
    QTextDocument alone;
    // Asking for the layout creates it. The document reports no changes to a highlighter before it
    // has one.
    alone.documentLayout();
    MarkdownHighlighterV2 aloneHighlighter(&alone);
    mdEditHighlight(aloneHighlighter);
    alone.setPlainText(edit.document()->findBlockByNumber(3).text());
    // Lines below an edit may be recoloured later from the event loop, so the formats are polled
    // until they equal those of the same line in a document of its own.
    QTRY_COMPARE(edit.document()->findBlockByNumber(3).layout()->formats(), alone.firstBlock().layout()->formats());
    const QString fault = WidgetGrab::grabAndCheck(&edit, WidgetGrab::folder(QStringLiteral("markdown")),
                                                   QStringLiteral("closed-fence-%1").arg(QTest::currentDataTag())
                                                       .replace(QLatin1Char(' '), QLatin1Char('-')));
    // An empty string means that the grabbed picture passed its check. Otherwise the string is the
    // message to show.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestMarkdownEdit::fileNamesBecomeOneLinkOrPicture_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    // The names contain characters with a meaning in Markdown, in HTML or in an address: brackets
    // that could end the link text, "#" and "?" that could cut the path, "%" that could start an
    // escape, and a colon that could make the name look like an absolute address.
    const QStringList names = {QStringLiteral("a]b.png"),        QStringLiteral("a[b.png"),
                               QStringLiteral("x](y).png"),      QStringLiteral("https:example.org.png"),
                               QStringLiteral("my picture.png"), QStringLiteral("100%.png"),
                               QStringLiteral("a#b.png"),        QStringLiteral("a?b.png"),
                               QStringLiteral("back\\slash`*_.png"), QStringLiteral("<b>&amp;.png"),
                               QStringLiteral("写真 1.png")};
    for (const QString &name : names) {
        QTest::newRow(qPrintable(QStringLiteral("Insert Picture: ") + name)) << "insert picture" << name;
        QTest::newRow(qPrintable(QStringLiteral("dropped: ") + name)) << "drop" << name;
    }
    // A dropped file that is no picture, named like an address.
    QTest::newRow("dropped: https:example.org") << "drop" << "https:example.org";
    // A name that does not end in ".png" is expected to become a link, not a picture.
    QTest::newRow("dropped: a]b [c].pdf") << "drop" << "a]b [c].pdf";
}

void TestMarkdownEdit::fileNamesBecomeOneLinkOrPicture()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    MarkdownDocumentEdit edit;
    showEditor(edit, QStringLiteral("Before "), 7);
    const QString path = QStringLiteral("images/") + name;
    // completeBaseName cuts at the last dot only, so "https:example.org.png" is shown as
    // "https:example.org".
    const QString text = QFileInfo(name).completeBaseName();
    // As the commands reach the editor: the chosen picture, and the names
    // of the dropped files once they are saved beside the document.
    if (command == QLatin1String("insert picture"))
        QVERIFY(edit.insertChosenImage(text, path));
    else
        emit edit.droppingFilesSaved(edit.cursorRect().center(), {path});
    const bool picture = name.endsWith(QLatin1String(".png"));

    // The project's parser reads one link or picture: its text the name, its
    // target the file, relative.
    const QString markdown = edit.toPlainText();
    const CmarkDocument document = CmarkDocument::parse(markdown.toUtf8(), CmarkDocument::Extensions::Standard);
    // The iterator belongs to the caller and is released by cmark_iter_free below. The addresses
    // and texts are copied into QStrings while the tree is being walked.
    cmark_iter *iter = cmark_iter_new(document.root());
    QStringList targets;
    QString nodeText;
    QString outsideText;
    int depth = 0;
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter);
        const int type = cmark_node_get_type(node);
        const bool target = type == CMARK_NODE_IMAGE || type == CMARK_NODE_LINK;
        if (target && event == CMARK_EVENT_ENTER) {
            QVERIFY2(type == (picture ? CMARK_NODE_IMAGE : CMARK_NODE_LINK), qPrintable(markdown));
            targets << QString::fromUtf8(cmark_node_get_url(node));
            // depth is above zero between entering and leaving a link or picture, which sorts the
            // text that follows into the part inside and the part outside.
            ++depth;
        } else if (target && event == CMARK_EVENT_EXIT) {
            --depth;
        } else if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE) {
            (depth > 0 ? nodeText : outsideText) += QString::fromUtf8(cmark_node_get_literal(node));
        }
    }
    cmark_iter_free(iter);
    QCOMPARE(targets.size(), 1);
    QCOMPARE(nodeText, text);
    // Nothing but the words already there may stand outside the link, so a name that ended the
    // link early, such as "x](y).png", would leave its rest here.
    QCOMPARE(outsideText, QStringLiteral("Before "));
    const QUrl url(targets.first());
    QVERIFY2(url.isRelative(), qPrintable(targets.first()));
    // The target is compared after percent-decoding, so the editor may escape what it likes as
    // long as the path comes out as the real file name.
    QCOMPARE(url.path(QUrl::FullyDecoded), path);
    // Null is stricter than empty: an address that merely ends in "#" or "?" has an empty part,
    // not a null one.
    QVERIFY(url.fragment().isNull() && url.query().isNull());

    // And the preview's HTML shows it, as an image where it is one.
    const QString html = MarkdownParser::parseToHtml(markdown);
    // Capture 1 is the element, capture 3 the address. The expression is static so that it is
    // compiled once for the whole table.
    static const QRegularExpression tag(QStringLiteral("<(img|a) [^>]*(src|href)=\"([^\"]*)\""));
    const QRegularExpressionMatch match = tag.match(html);
    QVERIFY2(match.hasMatch(), qPrintable(html));
    QCOMPARE(match.captured(1), picture ? QStringLiteral("img") : QStringLiteral("a"));
    QCOMPARE(QUrl(match.captured(3)).path(QUrl::FullyDecoded), path);
}

void TestMarkdownEdit::fenceIndentedByTheWriterStays_data()
{
    // The document up to the caret ("|") at the end of a code line; Enter is
    // pressed there, then "typed" is entered after the indent Enter gave the
    // new line (a tab goes in as text: the Tab key types blanks). "line" is
    // the new line as it must read, "closes" whether CommonMark ends the
    // block there.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("closes");

    // The code line has no indent, so Enter adds none and the blanks in "typed" are the whole
    // indent of the fence.
    const QString code = QStringLiteral("```\nx = 1|");
    // CommonMark allows a closing fence at most three columns of indent. Four make the line code,
    // while the rows with one, two and three blanks do close.
    QTest::newRow("four blanks by hand") << code << "    ```" << "    ```" << false;
    QTest::newRow("five blanks by hand") << code << "     ```" << "     ```" << false;
    QTest::newRow("eight blanks by hand") << code << "        ```" << "        ```" << false;
    QTest::newRow("a tab by hand") << code << "\t```" << "\t```" << false;
    // A tab reaches to the next multiple of four, so a blank and a tab also end at column 4.
    QTest::newRow("a blank and a tab by hand") << code << " \t```" << " \t```" << false;
    QTest::newRow("four blanks before tildes") << "~~~\nx = 1|" << "    ~~~" << "    ~~~" << false;
    QTest::newRow("four blanks before a longer run") << code << "    ````" << "    ````" << false;
    QTest::newRow("one blank closes") << code << " ```" << " ```" << true;
    QTest::newRow("two blanks close") << code << "  ```" << "  ```" << true;
    QTest::newRow("three blanks close") << code << "   ```" << "   ```" << true;
    // Enter's own indent moves; what the writer added to it does not.
    QTest::newRow("Enter's indent moves") << "```\n    x = 1|" << "```" << "```" << true;
    QTest::newRow("Enter's indent and four blanks more") << "```\n    x = 1|" << "    ```" << "        ```"
                                                         << false;
    // Inside a list item the item's indent counts as column 0.
    const QString item = QStringLiteral("- item\n\n  ```\n  x = 1|");
    // Enter gives the item's two blanks and the writer adds four, six in all. Less the item's two,
    // the fence is four columns deep and stays code. The next row has two blanks more and closes.
    QTest::newRow("list item: four blanks more by hand") << item << "    ```" << "      ```" << false;
    QTest::newRow("list item: two blanks more by hand") << item << "  ```" << "    ```" << true;
    QTest::newRow("list item: Enter's indent") << item << "```" << "  ```" << true;
    QTest::newRow("list item: Enter's deeper indent moves") << "- item\n\n  ```\n      x = 1|" << "```"
                                                            << "  ```" << true;
}

void TestMarkdownEdit::fenceIndentedByTheWriterStays()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(bool, closes);
    MarkdownDocumentEdit edit;
    const int caret = takeCaretMarker(before);
    showEditor(edit, before, caret);
    QTest::keyClick(&edit, Qt::Key_Return);
    // Noted after Enter, so it is the number of the new line where the fence will stand, whatever
    // the length of the text before it.
    const int fenceLine = edit.textCursor().blockNumber();
    // Typed after the indent Enter gave the line: blanks with the space key,
    // a tab as text, then the fence characters as keys, each of which may
    // move a fence once the run is long enough.
    const int firstMark = typed.indexOf(QRegularExpression(QStringLiteral("[`~]")));
    const QString indent = typed.left(firstMark);
    if (indent.contains(QLatin1Char('\t')))
        edit.insertPlainText(indent);
    else
        QTest::keyClicks(&edit, indent);
    // The marks are typed one by one, so the editor gets the chance to move the line after each of
    // them, as it does for a writer.
    QTest::keyClicks(&edit, typed.mid(firstMark));
    QCOMPARE(edit.document()->findBlockByNumber(fenceLine).text(), line);
    QCOMPARE(edit.textCursor().blockNumber(), fenceLine);
    QCOMPARE(edit.textCursor().positionInBlock(), line.size());

    // The preview reads the line as the row says: a fence that closes the
    // block is no text of it, one that does not is code.
    const QString html = MarkdownParser::parseToHtml(edit.toPlainText());
    // The marks show up in the HTML only when the line is code, so "contains" and "closes" must be
    // opposites.
    QVERIFY2(html.contains(line.trimmed()) != closes, qPrintable(html));
    // ... and so does the colouring.
    const QTextBlock fence = edit.document()->findBlockByNumber(fenceLine);
    // Walks upwards to the nearest line that opens a fence. The walk ends because each row has
    // such a line above the caret, and a new row needs one too.
    QTextBlock opening = fence.previous();
    while (!MarkdownHighlighterV2::openedFence(opening.text()).isOpen())
        opening = opening.previous();
    // This covers only the next comparison, and only in the named row. Should the two sides agree
    // there one day, Qt Test reports an unexpected pass and this entry has to go.
    QEXPECT_FAIL("list item: two blanks more by hand", "the colouring takes a fence opened less than four columns deep for one outside a list "
                 "item, whose closing fence may stand only three columns deep",
                 Continue);
    QCOMPARE(MarkdownHighlighterV2::closesFence(fence.text(), MarkdownHighlighterV2::openedFence(opening.text())),
             closes);
}

// Supplies the program's main function for this class. The moc include after it is needed because
// a class with Q_OBJECT is defined in a source file and not in a header.
QUILLORY_TEST_MAIN_GUI(TestMarkdownEdit)
#include "tst_markdownedit.moc"
