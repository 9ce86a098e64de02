/*
 * Drives a TextChangeHistory attached to a real QTextEdit or QPlainTextEdit and checks the text,
 * caret, step count and current index after edits, undo and redo. A test first seeds the history
 * with createFirstItem(), edits the document, then waits for the pause timer to turn the burst of
 * edits into one step. Step 0 is the seeded state, so a history with one recorded change has size
 * 2. The waits run the event loop, which the timer needs in order to fire; edits made without such
 * a wait between them end up in the same step. Expected texts are kept as copies taken from the
 * document or built beside it, and walking back and forth must reproduce them exactly.
 */
#include "app/editing/history/TextChangeHistory.h"
#include "support/TestEnvironment.h"
#include "utils/text/TextDocumentText.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A short pause, so that a step is recorded quickly.
const int kHistoryPauseMs = 10;

// An editor with a history attached and caret moves wired through. Both live as long as the
// fixture, and a test that needs a short pause sets it itself, because the fixture leaves the
// default in place.
struct HistoryFixture
{
    QTextEdit edit;
    TextChangeHistory *history;

    explicit HistoryFixture(bool richText = false)
    {
        edit.setAcceptRichText(richText);
        edit.resize(300, 200);
        history = new TextChangeHistory(&edit);
        // The history is told of caret moves only through this connection. The tests that check
        // caret positions after undo and redo depend on it; tests that build their own history
        // leave it out.
        QObject::connect(&edit, &QTextEdit::cursorPositionChanged, history,
                         &TextChangeHistory::requestCursorPositionChange);
    }
};

// Waits until a pending step was recorded: the history's timer is its only
// child timer.
bool historySettled(TextChangeHistory *history)
{
    // With no edit pending no timer is active, so the answer is true at once. A QTRY_VERIFY on
    // this function therefore costs nothing after a step that changed no text.
    const auto timers = history->findChildren<QTimer *>();
    for (QTimer *timer : timers) {
        if (timer->isActive())
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data supplies the rows
// for the slot of the same name without that ending. The two names must stay in step, or the rows
// are not found.
class TstTextChangeHistory : public QObject
{
    Q_OBJECT

private slots:
    void typePauseUndoRedo();
    void undoRightAfterTypingTakesItBack();
    void editSequences_data();
    void editSequences();
    void cursorOfAStepFollowsLaterMoves();
    void richTextStepsAreWholeHtml();
    void oldestStepsDropPastTheSizeLimit();
    void lockAndUnseededHistoryRefuse();
    void editsAtManyPlacesUndoExactly_data();
    void editsAtManyPlacesUndoExactly();
    void reportedEditOfManyPlacesAnnouncesItself_data();
    void reportedEditOfManyPlacesAnnouncesItself();
    void nearPlacesKeepTheTextAndCaret();
};

void TstTextChangeHistory::typePauseUndoRedo()
{
    HistoryFixture fixture;
    TextChangeHistory *history = fixture.history;
    // Unseeded: text changes are not recorded.
    QTest::keyClicks(&fixture.edit, QStringLiteral("x"));
    QTest::qWait(20);
    QCOMPARE(history->size(), 0);
    // The editor is emptied before seeding so that step 0 holds the empty text, which the undo
    // below is expected to restore.
    fixture.edit.clear();

    history->createFirstItem();
    QCOMPARE(history->size(), 1);
    QCOMPARE(history->currentIndex(), 0);
    QTest::keyClicks(&fixture.edit, QStringLiteral("abc"));
    // The default pause of 500 ms records one step for the burst.
    QTRY_COMPARE_WITH_TIMEOUT(history->size(), 2, 5000);

    QVERIFY(history->undo());
    QCOMPARE(fixture.edit.toPlainText(), QString());
    QCOMPARE(fixture.edit.textCursor().position(), 0);
    // The first undo went from step 1 to step 0. The seeded state has nothing before it, so
    // another undo must report false.
    QVERIFY(!history->undo());
    QVERIFY(history->redo());
    QCOMPARE(fixture.edit.toPlainText(), QStringLiteral("abc"));
    // Redo also restores the caret: after typing "abc" it stood at 3, and undo had put it at 0.
    QCOMPARE(fixture.edit.textCursor().position(), 3);
    QVERIFY(!history->redo());
}

void TstTextChangeHistory::undoRightAfterTypingTakesItBack()
{
    HistoryFixture fixture;
    TextChangeHistory *history = fixture.history;
    history->createFirstItem();
    // Counts successful restores. Over the whole test these are undo, redo, undo, undo and redo,
    // which makes 5; the last redo finds nothing and must not add to the count.
    QSignalSpy restored(history, &TextChangeHistory::textRestored);
    QTest::keyClicks(&fixture.edit, QStringLiteral("abc"));
    QTRY_VERIFY_WITH_TIMEOUT(historySettled(history), 5000);
    // Typed and undone before the pause ends: the typing is a step of its own.
    QTest::keyClicks(&fixture.edit, QStringLiteral("def"));
    // Makes sure the case is really the intended one: the pause is still running, so "def" has not
    // been recorded when undo is called.
    QVERIFY(!historySettled(history));
    QVERIFY(history->undo());
    QCOMPARE(fixture.edit.toPlainText(), QStringLiteral("abc"));
    QCOMPARE(restored.count(), 1);
    QVERIFY(history->redo());
    QCOMPARE(fixture.edit.toPlainText(), QStringLiteral("abcdef"));
    QCOMPARE(restored.count(), 2);
    // Typing after an undo, undone at once, drops the redo step.
    QVERIFY(history->undo());
    QTest::keyClicks(&fixture.edit, QStringLiteral("x"));
    // The history stood at "abc" with "abcdef" ahead of it. This undo first records "abcx", which
    // replaces "abcdef", and then steps back to "abc"; that is why the redo below gives "abcx" and
    // no further redo exists.
    QVERIFY(history->undo());
    QCOMPARE(fixture.edit.toPlainText(), QStringLiteral("abc"));
    QVERIFY(history->redo());
    QCOMPARE(fixture.edit.toPlainText(), QStringLiteral("abcx"));
    QVERIFY(!history->redo());
    QCOMPARE(restored.count(), 5);
}

void TstTextChangeHistory::editSequences_data()
{
    // Steps: "type:<text>", "over:<character>" (typed over the last one),
    // "pause", "undo", "redo", "noredo" (a redo that finds nothing),
    // "backspace"; then the
    // text, the number of steps, the current step and whether one more redo
    // works.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("canRedo");

    // The steps are "", "a", "ab" and "abc"; two undos lead to "a" at index 1. Typing "x" drops
    // the two steps ahead and adds "ax", which leaves 3 steps with index 2 current.
    QTest::newRow("new edit after two undos drops the redo steps")
        << QStringList{"type:a", "pause", "type:b", "pause", "type:c", "pause", "undo", "undo", "type:x", "pause"}
        << QStringLiteral("ax") << 3 << 2 << false;
    // When the pause ends the text is "a" again, equal to the current step, so the size stays at
    // 2.
    QTest::newRow("typed and deleted within a pause records nothing")
        << QStringList{"type:a", "pause", "type:b", "backspace", "pause"} << QStringLiteral("a") << 2 << 1 << false;
    // Undo records "ab" as step 2 before going back to "a" at index 1. The step ahead remains, so
    // a redo still works.
    QTest::newRow("undo before the pause records the typing first")
        << QStringList{"type:a", "pause", "type:b", "undo", "pause"} << QStringLiteral("a") << 3 << 1 << true;
    // At the redo the pending "az" is recorded first and replaces the "ab" step, so there is
    // nothing left to redo.
    QTest::newRow("typing before the pause drops the redo steps at a redo")
        << QStringList{"type:a", "pause", "type:b", "pause", "undo", "type:z", "noredo", "pause"}
        << QStringLiteral("az") << 3 << 2 << false;
    // The pauses after each undo and redo give the history time to record the restored text by
    // mistake. The size must stay at 2.
    QTest::newRow("undo and redo record no step")
        << QStringList{"type:a", "pause", "undo", "pause", "redo", "pause", "undo", "pause"} << QString() << 2 << 0
        << true;
    // "ab" and "ac" have the same length, so a comparison of lengths alone would miss this change.
    QTest::newRow("a character typed over with another is a step")
        << QStringList{"type:ab", "pause", "over:c", "pause"} << QStringLiteral("ac") << 3 << 2 << false;
    QTest::newRow("a character typed over with itself records nothing")
        << QStringList{"type:ab", "pause", "over:b", "pause"} << QStringLiteral("ab") << 2 << 1 << false;
    // These characters take two UTF-16 units each. The first and third even share their first
    // unit, so a step that handled units singly could tear a pair apart.
    QTest::newRow("text outside the basic plane")
        << QStringList{"type:\U0001F600a", "pause", "type:\U0001F601\U0001D11E", "pause", "undo", "redo"}
        << QStringLiteral("\U0001F600a\U0001F601\U0001D11E") << 3 << 2 << false;
}

void TstTextChangeHistory::editSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(int, current);
    QFETCH(bool, canRedo);

    HistoryFixture fixture;
    TextChangeHistory *history = fixture.history;
    history->setPauseInterval(kHistoryPauseMs);
    history->createFirstItem();
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("type:"))) {
            // Undo and redo move the caret, so it is put at the end before each insertion to make
            // the expected text independent of where they left it.
            fixture.edit.moveCursor(QTextCursor::End);
            // Both "type:" and "over:" are five characters long, so mid(5) leaves just the text to
            // insert.
            fixture.edit.insertPlainText(step.mid(5));
        } else if (step.startsWith(QLatin1String("over:"))) {
            // Types over the last character: the text keeps its length.
            fixture.edit.moveCursor(QTextCursor::End);
            fixture.edit.moveCursor(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            fixture.edit.insertPlainText(step.mid(5));
        } else if (step == QLatin1String("backspace")) {
            fixture.edit.moveCursor(QTextCursor::End);
            fixture.edit.textCursor().deletePreviousChar();
        } else if (step == QLatin1String("pause")) {
            QTRY_VERIFY(historySettled(history));
        } else if (step == QLatin1String("undo")) {
            QVERIFY(history->undo());
        } else if (step == QLatin1String("redo")) {
            QVERIFY(history->redo());
        } else if (step == QLatin1String("noredo")) {
            QVERIFY(!history->redo());
        }
    }
    QCOMPARE(fixture.edit.toPlainText(), text);
    QCOMPARE(history->size(), size);
    QCOMPARE(history->currentIndex(), current);
    // This redo is a real one and moves the history when it succeeds, so it has to come after the
    // checks of the text and the current index.
    QCOMPARE(history->redo(), canRedo);

    // Every step of the list can be walked to the start and back.
    while (history->undo()) {
    }
    // The walk ends at the seeded state, which is the empty text in every row because the
    // fixture's editor starts empty.
    QCOMPARE(history->currentIndex(), 0);
    QCOMPARE(fixture.edit.toPlainText(), QString());
    while (history->redo()) {
    }
    QCOMPARE(history->currentIndex(), history->size() - 1);
}

void TstTextChangeHistory::cursorOfAStepFollowsLaterMoves()
{
    HistoryFixture fixture;
    TextChangeHistory *history = fixture.history;
    history->setPauseInterval(kHistoryPauseMs);
    history->createFirstItem();
    fixture.edit.insertPlainText(QStringLiteral("abcdef"));
    QTRY_COMPARE(history->size(), 2);

    // A move after the pause is kept for the last step: undoing back to it
    // puts the cursor where the next edit started.
    QTextCursor cursor = fixture.edit.textCursor();
    // textCursor() returns a copy, so moving it does nothing to the editor until setTextCursor()
    // hands it back; that call is what makes the editor signal the move.
    cursor.setPosition(2);
    fixture.edit.setTextCursor(cursor);
    fixture.edit.insertPlainText(QStringLiteral("XY"));
    QTRY_COMPARE(history->size(), 3);
    QVERIFY(history->undo());
    QCOMPARE(fixture.edit.toPlainText(), QStringLiteral("abcdef"));
    // The caret stood at 6 when "abcdef" was recorded. Getting 2 here shows that the later move
    // replaced the caret position stored with that step.
    QCOMPARE(fixture.edit.textCursor().position(), 2);
    QVERIFY(history->redo());
    // Two characters were inserted at 2, so the step after it ends with the caret at 4.
    QCOMPARE(fixture.edit.textCursor().position(), 4);
}

void TstTextChangeHistory::richTextStepsAreWholeHtml()
{
    HistoryFixture fixture(true);
    TextChangeHistory *history = fixture.history;
    history->setPauseInterval(kHistoryPauseMs);
    fixture.edit.setHtml(QStringLiteral("<p>plain <span style=\"background-color:#00ff00;\">marked</span> words</p>"));
    // The baseline is read back from the editor because Qt writes a full HTML document of its own,
    // which differs from the fragment passed in.
    const QString original = fixture.edit.toHtml();
    history->createFirstItem();

    // A format change alone is a step.
    QTextCursor cursor = fixture.edit.textCursor();
    cursor.setPosition(0);
    // Selects the five characters of "plain". Only their weight changes, so the plain text before
    // and after is identical and the step can be noticed only through the formatting.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    QTRY_COMPARE(history->size(), 2);
    const QString formatted = fixture.edit.toHtml();
    QVERIFY(formatted != original);

    QVERIFY(history->undo());
    QCOMPARE(fixture.edit.toHtml(), original);
    QVERIFY(history->redo());
    QCOMPARE(fixture.edit.toHtml(), formatted);
}

void TstTextChangeHistory::oldestStepsDropPastTheSizeLimit()
{
    HistoryFixture fixture;
    TextChangeHistory *history = fixture.history;
    QCOMPARE(history->deltaBytes(), 0);
    history->setPauseInterval(kHistoryPauseMs);
    history->setMaxDeltaBytes(1000);
    history->createFirstItem();
    QStringList texts;
    // Twelve changes plus the seeded state would make 13 steps if nothing were dropped, which is
    // why a size below 13 proves that the limit took effect.
    for (int step = 0; step < 12; ++step) {
        fixture.edit.moveCursor(QTextCursor::End);
        fixture.edit.insertPlainText(QStringLiteral("line %1 with some words in it\n").arg(step));
        texts << fixture.edit.toPlainText();
        QTRY_VERIFY(historySettled(history));
    }
    // Bounded: the newest steps within the limit, and never fewer than the
    // latest change.
    QVERIFY(history->size() < 13);
    // At least 2 means the state before the latest change is still there, so one undo remains
    // possible.
    QVERIFY(history->size() >= 2);
    QVERIFY(history->deltaBytes() <= 1000);
    QCOMPARE(history->currentIndex(), history->size() - 1);

    // What is left still walks back and forth exactly.
    int undone = 0;
    while (history->undo()) {
        ++undone;
        // texts has no entry for the empty start. After the first undo the text must be entry 10,
        // the second newest. At most 12 steps are left, so at most 11 undos succeed and the index
        // does not fall below 0.
        QCOMPARE(fixture.edit.toPlainText(), texts.at(texts.size() - 1 - undone));
    }
    QCOMPARE(undone, history->size() - 1);
    while (history->redo()) {
    }
    QCOMPARE(fixture.edit.toPlainText(), texts.last());
}

void TstTextChangeHistory::lockAndUnseededHistoryRefuse()
{
    // Declared before the history, so it is destroyed after it and the history does not outlive
    // its editor.
    QPlainTextEdit plain;
    TextChangeHistory history(&plain);
    QVERIFY(!history.undo());
    QVERIFY(!history.redo());
    history.setPauseInterval(kHistoryPauseMs);
    history.createFirstItem();
    plain.insertPlainText(QStringLiteral("abc"));
    QTRY_COMPARE(history.size(), 2);

    // While the lock is on, undo reports false and leaves the text alone; the step is not lost, as
    // the undo after unlocking shows.
    history.setActionLockOn(true);
    QVERIFY(!history.undo());
    QCOMPARE(plain.toPlainText(), QStringLiteral("abc"));
    history.setActionLockOn(false);
    QVERIFY(history.undo());
    QCOMPARE(plain.toPlainText(), QString());

    // A delta that does not fit the current text is refused.
    bool ok = true;
    // The undo left the text empty, so a delta that keeps five characters cannot apply. Refusal
    // shows in two ways: a null string and ok set to false.
    QVERIFY(history.applyDeltaToCurrentText(QStringLiteral("=5"), &ok).isNull());
    QVERIFY(!ok);
    // ok is still false from the refused call, so the check after this one also shows that success
    // sets it to true.
    QCOMPARE(history.applyDeltaToCurrentText(QStringLiteral("+abc"), &ok), QStringLiteral("abc"));
    QVERIFY(ok);

    // Cleared: nothing to undo until seeded again.
    history.clear();
    // A redo step was available before clear(), because the last action was an undo. The refused
    // redo shows that it is gone too.
    QCOMPARE(history.size(), 0);
    QVERIFY(!history.redo());
}

void TstTextChangeHistory::editsAtManyPlacesUndoExactly_data()
{
    // Each row makes one step of edits at many places of a long text, as a
    // replace of every match does, and walks it back and forth.
    QTest::addColumn<bool>("oneEditBlock");
    QTest::addColumn<bool>("plainTextEdit");
    QTest::addColumn<bool>("fromTheEnd");
    // A fixed seed makes the random edits the same on each run, so a failing row can be repeated.
    // The row with one edit block makes no random choices and does not use its seed.
    QTest::addColumn<uint>("seed");
    QTest::newRow("replace every match, one edit block") << true << false << false << 1u;
    QTest::newRow("edits at random places, one by one") << false << false << false << 2u;
    QTest::newRow("edits from the end backwards") << false << false << true << 3u;
    QTest::newRow("plain-text editor, random places") << false << true << false << 4u;
}

void TstTextChangeHistory::editsAtManyPlacesUndoExactly()
{
    QFETCH(bool, oneEditBlock);
    QFETCH(bool, plainTextEdit);
    QFETCH(bool, fromTheEnd);
    QFETCH(uint, seed);

    QTextEdit textEdit;
    textEdit.setAcceptRichText(false);
    QPlainTextEdit plainEdit;
    TextChangeHistory *history = plainTextEdit ? new TextChangeHistory(&plainEdit) : new TextChangeHistory(&textEdit);
    QTextDocument *document = plainTextEdit ? plainEdit.document() : textEdit.document();
    auto editorText = [&]() { return plainTextEdit ? plainEdit.toPlainText() : textEdit.toPlainText(); };
    // toPlainText() turns no-break spaces into ordinary ones, which would hide their loss. The raw
    // text keeps them, and only its paragraph separators need to become line breaks to match the
    // original.
    auto documentText = [&]() {
        QString text = document->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    };

    // Lines with no-break spaces and characters outside the basic plane,
    // which must come back as they were.
    QString original;
    for (int i = 0; i < 400; ++i)
        original += QStringLiteral("The fox\u00a0%1 jumps \U0001F98A over the fox's den, fox.\n").arg(i);
    if (plainTextEdit)
        plainEdit.setPlainText(original);
    else
        textEdit.setPlainText(original);
    QCOMPARE(documentText(), original);
    history->setPauseInterval(kHistoryPauseMs);
    history->createFirstItem();

    // Edit blocks belong to the document, so the block opened through this cursor also covers the
    // replacements made through the search cursor.
    QTextCursor block(document);
    if (oneEditBlock) {
        block.beginEditBlock();
        QTextCursor search(document);
        // find() returns the match as a selection, insertText() replaces it and leaves the cursor
        // behind the new word, and the next search goes on from there. A null cursor ends the
        // loop.
        while (!(search = document->find(QStringLiteral("fox"), search)).isNull())
            search.insertText(QStringLiteral("wolf"));
        block.endEditBlock();
    } else {
        QRandomGenerator random(seed);
        int position = fromTheEnd ? document->characterCount() - 1 : 0;
        for (int i = 0; i < 300; ++i) {
            // Taken anew in each round because the edits change the length. characterCount()
            // includes the final paragraph separator, hence the 1 less.
            const int size = document->characterCount() - 1;
            // The upper bound of bounded() is excluded: going backwards moves 1 to 79 characters
            // and stops at 0, while the random case can pick any position from 0 to the very end.
            position = fromTheEnd ? qMax(0, position - random.bounded(1, 80)) : random.bounded(size + 1);
            QTextCursor cursor(document);
            cursor.setPosition(qMin(position, size));
            // Never inside a surrogate pair.
            if (cursor.position() > 0 && document->characterAt(cursor.position()).isLowSurrogate())
                cursor.movePosition(QTextCursor::PreviousCharacter);
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, random.bounded(4));
            // The empty string makes the edit a pure deletion of the 0 to 3 selected characters,
            // and the one with a line break adds a block.
            const QStringList inserts{QString(), QStringLiteral("x"), QStringLiteral("new\nline"),
                                      QStringLiteral("\u00a0"), QStringLiteral("\U0001F600")};
            cursor.insertText(inserts.at(random.bounded(inserts.size())));
        }
    }
    const QString edited = documentText();
    QVERIFY(edited != original);
    // The 300 edits run without returning to the event loop, so the pause timer cannot fire among
    // them and they form a single step.
    QTRY_COMPARE(history->size(), 2);

    QVERIFY(history->undo());
    QCOMPARE(documentText(), original);
    // The editor's own text has its no-break spaces replaced one for one, so only its length can
    // be compared with the original.
    QCOMPARE(editorText().size(), original.size());
    QVERIFY(history->redo());
    QCOMPARE(documentText(), edited);
    QVERIFY(history->undo());
    QCOMPARE(documentText(), original);

    // A step typed after the undo records against the restored text.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("tail"));
    // The new step takes the place of the redo step, so the size is 2 before and after it is
    // recorded. If the typing is still pending, the undo below records it first.
    QTRY_COMPARE(history->size(), 2);
    QVERIFY(history->undo());
    QCOMPARE(documentText(), original);
    delete history;
}

void TstTextChangeHistory::reportedEditOfManyPlacesAnnouncesItself_data()
{
    QTest::addColumn<int>("matches");
    QTest::addColumn<bool>("richText");
    QTest::addColumn<bool>("announced");
    // The rows sit on both sides of the threshold. The last is well above it but uses a rich-text
    // editor, where no announcement is expected.
    QTest::newRow("one place fewer than many") << TextChangeHistory::MANY_PLACES - 1 << false << false;
    QTest::newRow("many places") << TextChangeHistory::MANY_PLACES << false << true;
    QTest::newRow("many places of a rich text") << TextChangeHistory::MANY_PLACES + 50 << true << false;
}

void TstTextChangeHistory::reportedEditOfManyPlacesAnnouncesItself()
{
    // A replace of every match reports its places. From MANY_PLACES on it
    // announces itself before the document tells of the change, so that a
    // highlighter may stop following the document, and again once done; its
    // undo and redo announce themselves the same way.
    QFETCH(int, matches);
    QFETCH(bool, richText);
    QFETCH(bool, announced);
    HistoryFixture fixture(richText);
    QTextDocument *document = fixture.edit.document();
    QString text;
    for (int i = 0; i < matches; ++i)
        text += QStringLiteral("a fox, line %1\n").arg(i);
    fixture.edit.setPlainText(text);
    TextChangeHistory *history = fixture.history;
    history->setPauseInterval(kHistoryPauseMs);
    history->createFirstItem();

    QSignalSpy aboutToChange(history, &TextChangeHistory::manyPlacesAboutToChange);
    QSignalSpy changed(history, &TextChangeHistory::manyPlacesChanged);
    int documentChanges = 0;
    // Stays at -1 unless an announcement arrives, so 0 can only mean that it came before the first
    // change signal.
    int documentChangesWhenAnnounced = -1;
    // Declared after the counters, so it is destroyed first and the lambdas are disconnected
    // before the variables they refer to go away.
    QObject context;
    connect(document, &QTextDocument::contentsChange, &context, [&documentChanges] { ++documentChanges; });
    connect(history, &TextChangeHistory::manyPlacesAboutToChange, &context,
            [&] { documentChangesWhenAnnounced = documentChanges; });

    QTextCursor block(document);
    block.beginEditBlock();
    // The report is opened inside the edit block and closed after it. The document sends its
    // change signal when the block ends, so the history has the full list of places by then and is
    // still in the reported edit.
    history->beginReportedEdit();
    QTextCursor search(document);
    while (!(search = document->find(QStringLiteral("fox"), search)).isNull()) {
        // Read before the insertion, which drops the selection and moves the cursor.
        const int position = search.selectionStart();
        search.insertText(QStringLiteral("wolf"));
        // Gives the position, the characters removed and the characters added. Positions count in
        // the text as already changed: lines are 14 characters at first, so the second match
        // starts at 16 in the original but is reported as 17, after one "fox" became "wolf".
        history->reportChange(position, 3, 4);
    }
    block.endEditBlock();
    history->endReportedEdit();
    // The edit block merges all replacements into one change signal, however many matches there
    // are.
    QCOMPARE(documentChanges, 1);
    QCOMPARE(aboutToChange.count(), announced ? 1 : 0);
    QCOMPARE(changed.count(), announced ? 1 : 0);
    if (announced)
        QCOMPARE(documentChangesWhenAnnounced, 0);
    const QString replaced = fixture.edit.toPlainText();
    QCOMPARE(replaced.count(QStringLiteral("wolf")), matches);

    QTRY_COMPARE(history->size(), 2);
    QVERIFY(history->undo());
    QCOMPARE(fixture.edit.toPlainText(), text);
    QVERIFY(history->redo());
    QCOMPARE(fixture.edit.toPlainText(), replaced);
    // One pair of announcements each for the edit, the undo and the redo makes 3.
    QCOMPARE(aboutToChange.count(), announced ? 3 : 0);
    QCOMPARE(changed.count(), announced ? 3 : 0);
}

void TstTextChangeHistory::nearPlacesKeepTheTextAndCaret()
{
    // Changes a few characters apart, on one line and on both sides of line
    // breaks, around characters outside the basic plane, undone and redone
    // again and again: the text to the character and the caret where it was.
    HistoryFixture fixture;
    TextChangeHistory *history = fixture.history;
    QTextDocument *document = fixture.edit.document();
    QString original;
    // i % 10 keeps the number to one digit, so all pieces have the same length. The last "fox" of
    // a piece touches the first of the next, which gives neighbouring matches with no gap. Four
    // matches in 300 pieces make the 1200 checked below.
    for (int i = 0; i < 300; ++i)
        original += QStringLiteral("fox \U0001F98A fox\u00a0%1 fox\nfox").arg(i % 10);
    fixture.edit.setPlainText(original);
    const int lines = document->blockCount();
    history->setPauseInterval(kHistoryPauseMs);
    history->createFirstItem();
    QTextCursor caret(document);
    // Position 7 is the start of the second "fox": four units for "fox ", two for the character
    // outside the basic plane and one for the space.
    caret.setPosition(7);
    fixture.edit.setTextCursor(caret);

    QTextCursor block(document);
    block.beginEditBlock();
    QTextCursor search(document);
    while (!(search = document->find(QStringLiteral("fox"), search)).isNull())
        search.insertText(QStringLiteral("wolf"));
    block.endEditBlock();
    const QString replaced = TextDocumentText::fileText(document);
    QCOMPARE(replaced.count(QStringLiteral("wolf")), 1200);
    // Moved before the event loop runs again, so the pending step is recorded with this caret. It
    // lies far from 7, so undo and redo must each restore their own position.
    caret.setPosition(replaced.size() - 20);
    fixture.edit.setTextCursor(caret);
    QTRY_COMPARE(history->size(), 2);

    // Repeated so that an error of a single character or a drifting caret in one pass would show
    // up in the next.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(history->undo());
        QCOMPARE(TextDocumentText::fileText(document), original);
        QCOMPARE(document->blockCount(), lines);
        QCOMPARE(fixture.edit.textCursor().position(), 7);
        QVERIFY(history->redo());
        QCOMPARE(TextDocumentText::fileText(document), replaced);
        QCOMPARE(document->blockCount(), lines);
        QCOMPARE(fixture.edit.textCursor().position(), replaced.size() - 20);
    }
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included at the end.
QUILLORY_TEST_MAIN_GUI(TstTextChangeHistory)
#include "tst_textchangehistory.moc"
