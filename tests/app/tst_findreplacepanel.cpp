/*
 * Drives the find and replace bar over a real text editor and checks what it does to the text, the
 * selection, the highlights and the undo history. Each test builds its own editor and panel, joins
 * them with setTextEdit(), opens the bar with a search text and then acts through the panel's
 * methods or through key and mouse events. Results are read back from the editor, because the
 * panel reports nothing itself. Highlights are read from the editor's extra selections, which lie
 * outside the document and so can be told apart from real formatting. Tests that depend on what is
 * visible show the host window first.
 */
#include "app/editing/find/FindReplacePanel.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"
#include "support/TestEnvironment.h"
#include "utils/text/TextDocumentText.h"

#include <QLineEdit>
#include <QDir>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The find bar above an editor, as the document panel places them.
struct FindFixture
{
    // Parent of the panel, the editor and the layout, so the raw pointers below are valid for as
    // long as the fixture lives and need no delete.
    QWidget host;
    FindReplacePanel *panel;
    QTextEdit *edit;

    explicit FindFixture(const QString &text, bool richText = false)
    {
        auto *layout = new QVBoxLayout(&host);
        panel = new FindReplacePanel(&host);
        edit = new QTextEdit(&host);
        // Concerns what a user may paste or type; setHtml() below would build a formatted document
        // either way.
        edit->setAcceptRichText(richText);
        if (richText)
            edit->setHtml(text);
        else
            edit->setPlainText(text);
        layout->addWidget(panel, 0);
        layout->addWidget(edit, 1);
        panel->setTextEdit(edit);
        // An explicit hide, so a later host.show() does not bring the panel up; the tests open it
        // through showFind() or showFindAndReplace().
        panel->hide();
        host.resize(600, 300);
    }

    // Picks out the panel's own selections by their background colour. Selections set by others
    // are left out, and so is a background that belongs to the document's text, since that is no
    // extra selection.
    QList<QTextEdit::ExtraSelection> highlights() const
    {
        QList<QTextEdit::ExtraSelection> found;
        for (const QTextEdit::ExtraSelection &selection : edit->extraSelections()) {
            if (selection.format.background().color() == FindReplacePanel::HIGHLIGHT_COLOR)
                found << selection;
        }
        return found;
    }
};

} // namespace

// Qt Test runs a slot that has a partner ending in _data once for each row the partner adds, and
// the other slots once.
class TstFindReplacePanel : public QObject
{
    Q_OBJECT

private slots:
    void replaceAll_data();
    void replaceAll();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void replaceSelectsThenReplaces();
    void findLeavesTheDocumentAlone();
    void highlightCoversTheVisiblePart();
    void rowsShownByTheCommands();
    void replaceAllInTheEditorUndoesExactly();
};

void TstFindReplacePanel::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("expected");

    // Values must follow the column order above; the two flags are match case, then whole words.
    // Here the three letters each become two, giving six. Searching again inside text just
    // inserted would find "a" without end.
    QTest::newRow("replacement holding the search text") << "aaa" << "a" << "aa" << false << false << "aaaaaa";
    QTest::newRow("empty replacement deletes") << "a-b-c" << "-" << "" << false << false << "abc";
    QTest::newRow("whole words") << "ab abc ab" << "ab" << "X" << false << true << "X abc X";
    QTest::newRow("any case") << "AB ab Ab" << "ab" << "x" << false << false << "x x x";
    QTest::newRow("match case") << "AB ab Ab" << "ab" << "x" << true << false << "AB x Ab";
    QTest::newRow("no match") << "hello" << "zz" << "y" << false << false << "hello";
    QTest::newRow("match at the end") << "one two" << "two" << "2" << false << false << "one 2";
}

void TstFindReplacePanel::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, matchCase);
    QFETCH(bool, words);
    QFETCH(QString, expected);

    FindFixture fixture(text);
    TextChangeHistory history(fixture.edit);
    // A short pause lets the history record the edit soon after the click, so the wait for its
    // second item stays brief.
    history.setPauseInterval(10);
    // The starting text has to be recorded before the replacement, or undo() would have no earlier
    // state to return to.
    history.createFirstItem();
    fixture.panel->setMatchCase(matchCase);
    fixture.panel->setWholeWords(words);
    fixture.panel->showFindAndReplace(find);
    fixture.panel->lineEditReplace()->setText(replacement);
    QTest::mouseClick(fixture.panel->findChild<QPushButton *>(QStringLiteral("btnReplaceAll")), Qt::LeftButton);
    QCOMPARE(fixture.edit->toPlainText(), expected);

    // One edit: one step of the undo history.
    if (expected != text) {
        // One step of the editor's own undo stack too.
        fixture.edit->undo();
        QCOMPARE(fixture.edit->toPlainText(), text);
        fixture.edit->redo();
        QCOMPARE(fixture.edit->toPlainText(), expected);
        // Two items are the starting text and the whole replacement. The item is added after a
        // pause, hence the retrying compare. Three replaced matches, as in the first row, must
        // still add just one.
        QTRY_COMPARE(history.size(), 2);
        QVERIFY(history.undo());
        QCOMPARE(fixture.edit->toPlainText(), text);
    }
}

void TstFindReplacePanel::replaceAllInTheEditorUndoesExactly()
{
    // The Markdown editor's own history, told each replaced place: one
    // step that undoes and redoes to the character, no-break spaces and
    // characters outside the basic plane included.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new FindReplacePanel(&host);
    auto *edit = new MarkdownDocumentEdit(&host);
    layout->addWidget(panel);
    layout->addWidget(edit);
    QString text;
    // Each line holds four matches when case is ignored and part words count: "fox", "FOX", the
    // start of "foxes" and the last "fox". The emoji takes two UTF-16 units, so a replaced place
    // counted in characters would be off after it.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("A fox\u00a0%1 \U0001F98A and a FOX, foxes; fox\n").arg(i);
    edit->setPlainText(text);
    TextChangeHistory *history = edit->changeHistory();
    history->setPauseInterval(10);
    history->createFirstItem();
    panel->setTextEdit(edit);
    panel->showFindAndReplace(QStringLiteral("fox"));
    panel->lineEditReplace()->setText(QStringLiteral("wolf"));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("btnReplaceAll")), Qt::LeftButton);
    // toPlainText() would turn the no-break spaces into plain ones and hide a loss of them, so the
    // text is read with fileText().
    const QString replaced = TextDocumentText::fileText(edit->document());
    // 300 lines with four matches each; "foxes" counts too, as it becomes "wolfes".
    QCOMPARE(replaced.count(QStringLiteral("wolf"), Qt::CaseSensitive), 1200);
    QTRY_COMPARE(history->size(), 2);
    QVERIFY(history->undo());
    QCOMPARE(TextDocumentText::fileText(edit->document()), text);
    QVERIFY(history->redo());
    QCOMPARE(TextDocumentText::fileText(edit->document()), replaced);
    // Undoing a second time shows that the redo left the history where a further undo works from.
    QVERIFY(history->undo());
    QCOMPARE(TextDocumentText::fileText(edit->document()), text);
}

void TstFindReplacePanel::nextAndPrevious_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("cursorAt");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");

    // "ab x ab y ab": matches at 0, 5 and 10.
    QTest::newRow("next") << "ab" << 1 << true << 5 << 7;
    // From position 11, inside the last match, no whole match lies ahead, so the search starts
    // over at 0.
    QTest::newRow("next wraps to the first") << "ab" << 11 << true << 0 << 2;
    QTest::newRow("previous") << "ab" << 9 << false << 5 << 7;
    QTest::newRow("previous wraps to the last") << "ab" << 0 << false << 10 << 12;
    // Start and end are both 3: a failed search must leave a bare cursor, with nothing selected.
    QTest::newRow("no match keeps the cursor") << "zz" << 3 << true << 3 << 3;
}

void TstFindReplacePanel::nextAndPrevious()
{
    QFETCH(QString, find);
    QFETCH(int, cursorAt);
    QFETCH(bool, forward);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);

    FindFixture fixture(QStringLiteral("ab x ab y ab"));
    fixture.panel->showFind(find);
    QTextCursor cursor = fixture.edit->textCursor();
    // Placed after showFind(), so the search starts from the row's position whatever opening the
    // bar did to the cursor.
    cursor.setPosition(cursorAt);
    fixture.edit->setTextCursor(cursor);
    if (forward)
        fixture.panel->nextOccurrence();
    else
        fixture.panel->prevOccurrence();
    QCOMPARE(fixture.edit->textCursor().selectionStart(), selectionStart);
    QCOMPARE(fixture.edit->textCursor().selectionEnd(), selectionEnd);

    // A selected match is skipped: the next search goes past it.
    if (selectionEnd > selectionStart) {
        fixture.panel->nextOccurrence();
        // With 5 to 7 selected the next match is at 10; with 10 to 12 selected it wraps to 0. A
        // search starting at the selection's start would find the same match again.
        QVERIFY(fixture.edit->textCursor().selectionStart() != selectionStart);
    }
}

void TstFindReplacePanel::replaceSelectsThenReplaces()
{
    FindFixture fixture(QStringLiteral("xx AB yy ab"));
    fixture.panel->showFindAndReplace(QStringLiteral("ab"));
    fixture.panel->lineEditReplace()->setText(QStringLiteral("cd"));

    // Not on a match: only selects the next one.
    fixture.panel->replace();
    QCOMPARE(fixture.edit->toPlainText(), QStringLiteral("xx AB yy ab"));
    QCOMPARE(fixture.edit->textCursor().selectedText(), QStringLiteral("AB"));
    // On it (any case): replaces it and selects the next.
    QTest::keyClick(fixture.panel->lineEditReplace(), Qt::Key_Return);
    QCOMPARE(fixture.edit->toPlainText(), QStringLiteral("xx cd yy ab"));
    // The second "ab" starts at 9, and "cd" is as long as "AB", so the replacement does not shift
    // it.
    QCOMPARE(fixture.edit->textCursor().selectionStart(), 9);

    // With "Match Case", a selection of another case is not replaced.
    fixture.panel->setMatchCase(true);
    // The selection is still the lower-case "ab" at 9, which no longer equals the search text once
    // case matters.
    fixture.panel->lineEditFind()->setText(QStringLiteral("AB"));
    fixture.panel->replace();
    QCOMPARE(fixture.edit->toPlainText(), QStringLiteral("xx cd yy ab"));
}

void TstFindReplacePanel::findLeavesTheDocumentAlone()
{
    const QString html = QStringLiteral(
        "<p>find <span style=\"background-color:#00ff00;\">ab</span> and ab and <b>ab</b></p><p>ab again</p>");
    FindFixture fixture(html, true);
    // A selection the panel did not make. Its grey is not the highlight colour, so highlights()
    // skips it while extraSelections() still counts it.
    QTextEdit::ExtraSelection own;
    own.cursor = QTextCursor(fixture.edit->document());
    own.format.setProperty(QTextFormat::FullWidthSelection, true);
    own.format.setBackground(QColor(Qt::lightGray));
    fixture.edit->setExtraSelections({own});
    const QString before = fixture.edit->toHtml();
    QSignalSpy changes(fixture.edit, &QTextEdit::textChanged);
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));

    fixture.panel->showFind(QStringLiteral("ab"));
    // Three matches in the first paragraph, including the coloured and the bold one, and one in
    // the second.
    QCOMPARE(fixture.highlights().size(), 4);
    QCOMPARE(fixture.highlights().first().cursor.selectedText(), QStringLiteral("ab"));
    // Not a change of the document: the user's own background, the saved
    // HTML and the undo history stay as they were.
    QCOMPARE(fixture.edit->toHtml(), before);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(fixture.edit->document()->availableUndoSteps(), 0);
    QVERIFY(!fixture.edit->document()->isModified());

    // Hidden: the highlight goes; the editor's other extra selections stay.
    fixture.panel->hide();
    // Searching while the panel is hidden must not bring the highlight back.
    fixture.panel->findText();
    QCOMPARE(fixture.highlights().size(), 0);
    QCOMPARE(fixture.edit->extraSelections().size(), 1);
    QCOMPARE(fixture.edit->toHtml(), before);

    fixture.panel->showFind(QStringLiteral("ab"));
    fixture.panel->findText();
    QCOMPARE(fixture.highlights().size(), 4);
    QDir().mkpath(QStringLiteral(QUILLORY_BINARY_DIR "/screenshots"));
    fixture.host.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/screenshots/find_replace_panel.png"));
}

void TstFindReplacePanel::highlightCoversTheVisiblePart()
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1 has ab in it").arg(i);
    FindFixture fixture(lines.join(QLatin1Char('\n')));
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.panel->showFind(QStringLiteral("ab"));
    const int onScreen = fixture.highlights().size();
    QVERIFY(onScreen > 0);
    // Every line has exactly one match, so a count below 400 proves that matches out of view are
    // not highlighted.
    QVERIFY(onScreen < 400);
    QCOMPARE(fixture.highlights().first().cursor.block().blockNumber(), 0);

    // Scrolled to the end: the highlight follows what is in view.
    fixture.edit->moveCursor(QTextCursor::End);
    fixture.edit->ensureCursorVisible();
    fixture.panel->findText();
    QVERIFY(fixture.highlights().size() > 0);
    // Block numbers start at 0, so the last of the 400 lines is 399. This and the check below rely
    // on the selections being in document order.
    QCOMPARE(fixture.highlights().last().cursor.block().blockNumber(), 399);
    QVERIFY(fixture.highlights().first().cursor.block().blockNumber() > 0);
}

void TstFindReplacePanel::rowsShownByTheCommands()
{
    FindFixture fixture(QStringLiteral("text"));
    fixture.host.show();
    QWidget *findRow = fixture.panel->findChild<QWidget *>(QStringLiteral("editorPanelFind"));
    QWidget *replaceRow = fixture.panel->findChild<QWidget *>(QStringLiteral("editorPanelReplace"));
    QVERIFY(findRow && replaceRow);
    QVERIFY(fixture.panel->isHidden());

    fixture.panel->showFindAndReplace(QStringLiteral("te"));
    QVERIFY(fixture.panel->isVisible() && findRow->isVisible() && replaceRow->isVisible());
    QCOMPARE(fixture.panel->lineEditFind()->text(), QStringLiteral("te"));
    // The whole search text is selected, so typing replaces it at once.
    QCOMPARE(fixture.panel->lineEditFind()->selectedText(), QStringLiteral("te"));

    // An empty text keeps the last search.
    fixture.panel->showFind(QString());
    QVERIFY(findRow->isVisible() && !replaceRow->isVisible());
    QCOMPARE(fixture.panel->lineEditFind()->text(), QStringLiteral("te"));

    // A press without a release: the button has to close the panel on the press itself.
    QTest::mousePress(fixture.panel->findChild<QWidget *>(QStringLiteral("btnClose")), Qt::LeftButton);
    QVERIFY(fixture.panel->isHidden());
}

QUILLORY_TEST_MAIN_GUI(TstFindReplacePanel)
#include "tst_findreplacepanel.moc"
