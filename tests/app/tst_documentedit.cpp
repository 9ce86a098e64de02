/*
 * Tests the text editor with a subclass that records the formatting calls it receives, so keys and
 * menu signals can be checked without the formatting itself. Input arrives in three ways: key and
 * mouse events sent to the widget, signals of the shared SignalBus, and changes in
 * PreferencesData. Text, caret, margins, scroll position or recorded calls are then compared, in
 * many tests against tables of rows. The bus, the preferences and the cursor flash time are common
 * to the whole program, so tests that switch a preference on switch it back at their end.
 */
#include "DocumentEditTestSupport.h"

#include "app/editing/editor/DocumentWordScan.h"
#include "app/editing/editor/FocusModeRange.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestDocumentEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyTable_data();
    void keyTable();
    void wordScan_data();
    void wordScan();
    void menuCommands_data();
    void menuCommands();
    void menuCommandsOnlyReachVisibleEditors();
    void insertImageKeyOpensThePopup();
    void keyPressHoldsTheCaretSolid();
    void undoAndRedoKeys();
    void focusSetsFlashTimeAndBlink();
    void mouseReportsToTheHub();
    void caretRectangle_data();
    void caretRectangle();
    void caretInImageBlockIsLineHigh();
    void lineNumberWidthGrowsWithDigits();
    void lineNumberPreferenceSetsMargin();
    void firstVisibleBlockFollowsScrolling();
    void firstVisibleBlockAnywhere_data();
    void firstVisibleBlockAnywhere();
    void wheelStepFromAngle_data();
    void wheelStepFromAngle();
    void focusRanges_data();
    void focusRanges();
    void typewriterCentresTheCaretLine();
    void screenshotWithLineNumbersAndTypewriter();
};

void TestDocumentEdit::initTestCase()
{
    Appearance::current();
    // Starts from known settings, with focus mode and line numbers off. No editor of this test is
    // open yet to be told; tests that need an open one to react pass true as the second argument.
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, false);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
}

void TestDocumentEdit::keyTable_data()
{
    // Equal anchor and position mean a bare caret, otherwise a selection. The calls column lists
    // the formatting the key asks for, while the After columns hold what the editor itself does to
    // text and selection.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<int>("anchorAfter");
    QTest::addColumn<int>("positionAfter");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The line break sits at 3, so anchor 1 and position 5 select "bc", the break and "d". Inline
    // styles and headings must refuse such a selection, hence their empty lists.
    const QString twoBlocks = QStringLiteral("abc\ndef");
    QTest::newRow("Ctrl+B in one block") << "hello" << 0 << 5 << int(Qt::Key_B) << ctrl << QStringList{"bold"}
                                         << "hello" << 0 << 5;
    QTest::newRow("Ctrl+B over two blocks") << twoBlocks << 1 << 5 << int(Qt::Key_B) << ctrl << QStringList{}
                                            << twoBlocks << 1 << 5;
    QTest::newRow("Ctrl+I over two blocks") << twoBlocks << 1 << 5 << int(Qt::Key_I) << ctrl << QStringList{}
                                            << twoBlocks << 1 << 5;
    QTest::newRow("Ctrl+D over two blocks") << twoBlocks << 1 << 5 << int(Qt::Key_D) << ctrl << QStringList{}
                                            << twoBlocks << 1 << 5;
    QTest::newRow("Ctrl+4 over two blocks") << twoBlocks << 1 << 5 << int(Qt::Key_4) << ctrl << QStringList{}
                                            << twoBlocks << 1 << 5;
    // Unlike the styles above, a link is still asked for when the selection spans two blocks.
    QTest::newRow("Ctrl+K over two blocks") << twoBlocks << 1 << 5 << int(Qt::Key_K) << ctrl
                                            << QStringList{"link"} << twoBlocks << 1 << 5;
    QTest::newRow("Ctrl+I") << "word" << 2 << 2 << int(Qt::Key_I) << ctrl << QStringList{"italic"} << "word" << 2
                            << 2;
    QTest::newRow("Ctrl+D") << "word" << 2 << 2 << int(Qt::Key_D) << ctrl << QStringList{"strikeout"} << "word"
                            << 2 << 2;
    QTest::newRow("Ctrl+3") << "word" << 2 << 2 << int(Qt::Key_3) << ctrl << QStringList{"switchHeading(3)"}
                            << "word" << 2 << 2;
    QTest::newRow("Ctrl+Shift+I is not italic") << "word" << 2 << 2 << int(Qt::Key_I) << ctrlShift << QStringList{}
                                                << "word" << 2 << 2;
    // An unordered item moves in by two blanks at the line start, wherever the caret stands, and
    // the caret keeps its place in the text: 5 becomes 7.
    QTest::newRow("Tab on unordered item") << "  - item" << 5 << 5 << int(Qt::Key_Tab) << 0 << QStringList{}
                                           << "    - item" << 7 << 7;
    QTest::newRow("Tab on ordered item") << "1. x" << 4 << 4 << int(Qt::Key_Tab) << 0 << QStringList{}
                                         << "    1. x" << 8 << 8;
    // Off a list the two blanks go in at the caret, not at the line start.
    QTest::newRow("Tab on plain text") << "plain" << 2 << 2 << int(Qt::Key_Tab) << 0 << QStringList{}
                                       << "pl  ain" << 4 << 4;
    // Each block gains two blanks. The anchor has one insertion before it, 1 to 3, and the
    // position two, 5 to 9.
    QTest::newRow("Tab over two blocks") << twoBlocks << 1 << 5 << int(Qt::Key_Tab) << 0 << QStringList{}
                                         << "  abc\n  def" << 3 << 9;
    // Two blanks go, not three: the text keeps one and the caret moves from 4 to 2.
    QTest::newRow("Backtab after three blanks") << "   a" << 4 << 4 << int(Qt::Key_Backtab) << 0 << QStringList{}
                                                << " a" << 2 << 2;
    // The caret stands between the two removed blanks; moving it back by two would give -1, so it
    // stops at the line start.
    QTest::newRow("Backtab never below 0") << "  a" << 1 << 1 << int(Qt::Key_Backtab) << 0 << QStringList{}
                                           << "a" << 0 << 0;
    QTest::newRow("Backtab on ordered item") << "    1. x" << 8 << 8 << int(Qt::Key_Backtab) << 0
                                             << QStringList{} << "1. x" << 4 << 4;
    // A capital after small letters begins a word here, so "Bar" goes and "foo" stays.
    QTest::newRow("Ctrl+Backspace after fooBar") << "fooBar" << 6 << 6 << int(Qt::Key_Backspace) << ctrl
                                                 << QStringList{} << "foo" << 3 << 3;
    QTest::newRow("Ctrl+Backspace after HTMLParser") << "HTMLParser" << 10 << 10 << int(Qt::Key_Backspace) << ctrl
                                                     << QStringList{} << "HTML" << 4 << 4;
    QTest::newRow("Ctrl+Backspace after abc123") << "abc123" << 6 << 6 << int(Qt::Key_Backspace) << ctrl
                                                 << QStringList{} << "abc12" << 5 << 5;
    QTest::newRow("Ctrl+Backspace after foo bar blank") << "foo bar " << 8 << 8 << int(Qt::Key_Backspace) << ctrl
                                                        << QStringList{} << "foo " << 4 << 4;
    // There is no word before the caret in its block, so the line break at 2 is removed and the
    // blocks join.
    QTest::newRow("Ctrl+Backspace at block start joins") << "ab\ncd" << 3 << 3 << int(Qt::Key_Backspace) << ctrl
                                                         << QStringList{} << "abcd" << 2 << 2;
    // The whole line goes wherever the caret is in it. A document keeps at least one block, so an
    // empty one remains.
    QTest::newRow("Ctrl+Shift+Backspace in one line") << "only line" << 4 << 4 << int(Qt::Key_Backspace)
                                                      << ctrlShift << QStringList{} << "" << 0 << 0;
    // The line goes with the break after it, so the next line moves up and the caret stands at its
    // start.
    QTest::newRow("Ctrl+Shift+Backspace in first block") << "first\nsecond" << 2 << 2 << int(Qt::Key_Backspace)
                                                         << ctrlShift << QStringList{} << "second" << 0 << 0;
    // No break follows the last line, so the one before it goes instead; the caret ends after
    // "first", at 5.
    QTest::newRow("Ctrl+Shift+Backspace in last block") << "first\nsecond" << 8 << 8 << int(Qt::Key_Backspace)
                                                        << ctrlShift << QStringList{} << "first" << 5 << 5;
    QTest::newRow("Backspace") << "abc" << 2 << 2 << int(Qt::Key_Backspace) << 0 << QStringList{} << "ac" << 1
                               << 1;
    QTest::newRow("Delete") << "abc" << 1 << 1 << int(Qt::Key_Delete) << 0 << QStringList{} << "ac" << 1 << 1;
    QTest::newRow("Enter splits the block") << "ab" << 1 << 1 << int(Qt::Key_Return) << 0 << QStringList{}
                                            << "a\nb" << 2 << 2;
    QTest::newRow("a letter is typed") << "ab" << 1 << 1 << int(Qt::Key_X) << 0 << QStringList{} << "axb" << 2
                                       << 2;
}

void TestDocumentEdit::keyTable()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, calls);
    QFETCH(QString, textAfter);
    QFETCH(int, anchorAfter);
    QFETCH(int, positionAfter);

    RecordingEdit edit;
    setTextAndCursor(edit, text, anchor, position);
    QTest::keyPress(&edit, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyRelease(&edit, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(edit.calls, calls);
    QCOMPARE(edit.toPlainText(), textAfter);
    QCOMPARE(edit.textCursor().anchor(), anchorAfter);
    QCOMPARE(edit.textCursor().position(), positionAfter);
}

void TestDocumentEdit::wordScan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("start");

    QTest::newRow("lower after upper keeps the capital") << "fooBar" << 6 << 3;
    // The last capital of a run opens the next word: scanning back from 10 stops at 4, before the
    // "P".
    QTest::newRow("capitals before a word stay") << "HTMLParser" << 10 << 4;
    // Several digits go singly, from 6 to 5; compare "x abc1" below, where a lone digit goes
    // together with its letters, from 6 to 2.
    QTest::newRow("one digit at a time") << "abc123" << 6 << 5;
    QTest::newRow("trailing blank goes with the word") << "foo bar " << 8 << 4;
    QTest::newRow("a period alone") << "foo." << 4 << 3;
    QTest::newRow("caret inside a word") << "hello world" << 8 << 6;
    QTest::newRow("letters go with a single last digit") << "x abc1" << 6 << 2;
    // Five characters although more bytes in UTF-8; the umlaut and the sharp s count as letters,
    // so the scan runs to 0.
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("größe") << 5 << 0;
}

void TestDocumentEdit::wordScan()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, start);
    QTextDocument document(text);
    QCOMPARE(DocumentWordScan::wordStartBefore(&document, caret, 0), start);
}

void TestDocumentEdit::menuCommands_data()
{
    // The signal is given by name and looked up at run time. Level is the heading level the
    // recording editor is given for the caret's line, 0 for plain text.
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("calls");

    const QString twoBlocks = QStringLiteral("abc\ndef");
    // Levels run from 1 to 6 in a ring: past 6 comes 1, and below 1 comes 6. A plain line, level
    // 0, joins the ring at 1 or 6, depending on the direction.
    QTest::newRow("increase on level 6 wraps to 1") << "increaseHeadingLevelMenuSelected" << "x" << 0 << 6
                                                    << QStringList{"switchHeading(1)"};
    QTest::newRow("increase on a plain line") << "increaseHeadingLevelMenuSelected" << "x" << 0 << 0
                                              << QStringList{"switchHeading(1)"};
    QTest::newRow("decrease on a plain line wraps to 6") << "decreaseHeadingLevelMenuSelected" << "x" << 0 << 0
                                                         << QStringList{"switchHeading(6)"};
    QTest::newRow("decrease on level 1 wraps to 6") << "decreaseHeadingLevelMenuSelected" << "x" << 0 << 1
                                                    << QStringList{"switchHeading(6)"};
    QTest::newRow("decrease on level 3") << "decreaseHeadingLevelMenuSelected" << "x" << 0 << 3
                                         << QStringList{"switchHeading(2)"};
    QTest::newRow("cancel heading") << "cancelHeadingMenuSelected" << "x" << 0 << 2
                                    << QStringList{"switchHeading(0)"};
    QTest::newRow("heading 5") << "heading5MenuSelected" << "x" << 0 << 0 << QStringList{"switchHeading(5)"};
    QTest::newRow("heading over two blocks") << "heading2MenuSelected" << twoBlocks << 1 << 0 << QStringList{};
    QTest::newRow("bold over two blocks") << "boldTextMenuSelected" << twoBlocks << 1 << 0 << QStringList{};
    QTest::newRow("underline in one block") << "underlineTextMenuSelected" << "x" << 0 << 0
                                            << QStringList{"underline"};
    QTest::newRow("underline over two blocks") << "underlineTextMenuSelected" << twoBlocks << 1 << 0
                                               << QStringList{};
    QTest::newRow("link over two blocks") << "hyperlinkMenuSelected" << twoBlocks << 1 << 0 << QStringList{"link"};
    QTest::newRow("ordered list over two blocks") << "orderedListMenuSelected" << twoBlocks << 1 << 0
                                                  << QStringList{"orderedList"};
    QTest::newRow("table") << "insertTableMenuSelected" << "x" << 0 << 0 << QStringList{"insertTable"};
    QTest::newRow("mark has an empty base") << "markTextMenuSelected" << "x" << 0 << 0 << QStringList{};
}

void TestDocumentEdit::menuCommands()
{
    QFETCH(QString, signal);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, level);
    QFETCH(QStringList, calls);

    RecordingEdit edit;
    // Needed because editors that are not visible ignore the menu signals.
    edit.show();
    // The position is the last index: for "x" that is 0, so a bare caret, and for the two-block
    // text it is 6, so anchor 1 selects across the break.
    setTextAndCursor(edit, text, anchor, text.size() - 1);
    edit.level = level;
    // False when the bus has no method of that name, so a mistyped row fails here and not
    // silently.
    QVERIFY(QMetaObject::invokeMethod(SignalBus::get(), signal.toLatin1().constData()));
    QCOMPARE(edit.calls, calls);
}

void TestDocumentEdit::menuCommandsOnlyReachVisibleEditors()
{
    RecordingEdit shownA;
    RecordingEdit shownB;
    RecordingEdit hidden;
    shownA.show();
    shownB.show();
    for (RecordingEdit *edit : {&shownA, &shownB, &hidden})
        setTextAndCursor(*edit, QStringLiteral("word"), 0, 4);
    emit SignalBus::get()->boldTextMenuSelected();
    emit SignalBus::get()->heading2MenuSelected();
    const QStringList expected{"bold", "switchHeading(2)"};
    QCOMPARE(shownA.calls, expected);
    QCOMPARE(shownB.calls, expected);
    QCOMPARE(hidden.calls, QStringList());
}

void TestDocumentEdit::insertImageKeyOpensThePopup()
{
    RecordingPopup *popup = nullptr;
    // The editor asks this maker for its popup while being constructed, so it has to be set
    // before. It writes to a local variable and is therefore cleared as soon as the editor exists.
    DocumentEditAddOns::setImageThumbnailsPopupMaker([&popup](QTextEdit *) {
        popup = new RecordingPopup;
        return popup;
    });
    QWidget panel;
    auto *edit = new RecordingEdit(&panel);
    DocumentEditAddOns::setImageThumbnailsPopupMaker({});
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
    panel.show();
    QSignalSpy requested(SignalBus::get(), &SignalBus::requestingImageThumbnails);

    QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(popup->calls, QStringList{"clear"});
    QVERIFY(popup->isVisible());
    QCOMPARE(requested.count(), 1);
    QCOMPARE(edit->calls, QStringList());

    // Sent by hand in place of an answer to the request; the paths reach the popup in the order
    // given, after the earlier clear.
    emit SignalBus::get()->imageThumbnailsGenerated("/p", "/p/a.md", {"/p/x.png", "/p/y.png"});
    QCOMPARE(popup->calls, (QStringList{"clear", "add(/p/x.png|/p/y.png)"}));

    // The popup goes with its editor although it has no parent widget.
    QPointer<RecordingPopup> watched(popup);
    // Deleting the editor also takes it out of its parent panel, so the panel will not delete it
    // again. The QPointer turns null when the popup dies.
    delete edit;
    QVERIFY(watched.isNull());
}

void TestDocumentEdit::keyPressHoldsTheCaretSolid()
{
    RecordingEdit edit;
    edit.setPlainText(QStringLiteral("abc"));
    // An idle editor blinks. The key press stops the timer with the caret visible, so it does not
    // vanish while moving, and the release starts the blinking again.
    QVERIFY(edit.cursorTimerActive());
    QTest::keyPress(&edit, Qt::Key_Right);
    QVERIFY(!edit.cursorTimerActive());
    QVERIFY(edit.cursorVisible());
    QTest::keyRelease(&edit, Qt::Key_Right);
    QVERIFY(edit.cursorTimerActive());
}

void TestDocumentEdit::undoAndRedoKeys()
{
    RecordingEdit edit;
    // As the panel does after a load: the empty text is the first step.
    edit.changeHistory()->setPauseInterval(5);
    edit.changeHistory()->createFirstItem();
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));
    // Both letters end up in one step, stored after a pause in typing: the first empty step and
    // "ab" make 2. The undo below has to wait until that step exists.
    QTRY_COMPARE(edit.changeHistory()->size(), 2);
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit.toPlainText(), QString());
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));
    edit.handleUndo();
    QCOMPARE(edit.toPlainText(), QString());
    edit.handleRedo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));
}

void TestDocumentEdit::focusSetsFlashTimeAndBlink()
{
    QStyleHints *hints = QGuiApplication::styleHints();
    // A known value to find again; the editor sets 0 while it has the focus and has to put this
    // one back afterwards.
    hints->setCursorFlashTime(1000);
    RecordingEdit edit;
    QWidget other;
    edit.setPlainText(QStringLiteral("text"));
    edit.resize(300, 200);
    edit.show();
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!edit.hasFocus());

    // Without focus the blink tick changes nothing.
    QVERIFY(QMetaObject::invokeMethod(&edit, "updateCursorRect"));
    QVERIFY(edit.cursorVisible());

    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());
    // Zero switches off Qt's own blinking, which would otherwise run alongside the editor's timer.
    QCOMPARE(hints->cursorFlashTime(), 0);
    // Called by hand in place of the timer: with the focus each tick flips the caret, off, on,
    // off.
    QVERIFY(QMetaObject::invokeMethod(&edit, "updateCursorRect"));
    QVERIFY(!edit.cursorVisible());
    QVERIFY(QMetaObject::invokeMethod(&edit, "updateCursorRect"));
    QVERIFY(edit.cursorVisible());
    QVERIFY(QMetaObject::invokeMethod(&edit, "updateCursorRect"));
    QVERIFY(!edit.cursorVisible());

    // Losing focus brings the saved flash time back and shows the caret.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    // The last tick left the caret off, so the check for a visible one below is a real test.
    QApplication::sendEvent(&edit, &out);
    QCOMPARE(hints->cursorFlashTime(), 1000);
    QVERIFY(edit.cursorVisible());
}

void TestDocumentEdit::mouseReportsToTheHub()
{
    RecordingEdit edit;
    edit.resize(300, 200);
    edit.show();
    QSignalSpy moved(SignalBus::get(), &SignalBus::mouseMoveInDocumentEditor);
    QSignalSpy left(SignalBus::get(), &SignalBus::mouseLeaveEditorContainer);
    QSignalSpy pressed(&edit, &DocumentEdit::mousePressed);
    // The fractions test the rounding: 12.4 has to arrive as 12 and 30.6 as 31, which truncation
    // would turn into 30. No button is held, so plain hovering reports too.
    QMouseEvent move(QEvent::MouseMove, QPointF(12.4, 30.6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 12);
    QCOMPARE(moved.at(0).at(1).toInt(), 31);
    QTest::mousePress(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(pressed.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&edit, &leave);
    QCOMPARE(left.count(), 1);
}

void TestDocumentEdit::caretRectangle_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("12 pt") << 12;
    QTest::newRow("20 pt") << 20;
    QTest::newRow("36 pt") << 36;
}

void TestDocumentEdit::caretRectangle()
{
    QFETCH(int, pointSize);
    RecordingEdit edit;
    QFont font = edit.font();
    font.setPointSize(pointSize);
    edit.setFont(font);
    edit.resize(400, 300);
    setTextAndCursor(edit, QStringLiteral("first line\nsecond"), 13, 13);

    const QRect r = edit.cursorRect();
    // The caret is 1.4 times the line height, centred on the line. With r 20 high, tall is 28, the
    // caret is 29 high and starts 5 above r.top(): 4 for half the excess and 1 more.
    const qreal tall = r.height() * 1.4;
    const QRect caret = edit.currentCursorRect();
    QCOMPARE(caret.width(), 2);
    QCOMPARE(caret.left(), r.left() - 1);
    QCOMPARE(caret.height(), int(tall + 1));
    QCOMPARE(caret.top(), int(r.top() - (tall - r.height()) / 2 - 1));
    QVERIFY(caret.top() < r.top());
    QVERIFY(caret.bottom() > r.bottom());
    QCOMPARE(edit.inputMethodQuery(Qt::ImCursorRectangle).toRect(), caret);
}

void TestDocumentEdit::caretInImageBlockIsLineHigh()
{
    RecordingEdit edit;
    edit.resize(400, 300);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    edit.document()->addResource(QTextDocument::ImageResource, QUrl("pic.png"), picture);
    QTextCursor cursor(edit.document());
    cursor.insertText(QStringLiteral("a "));
    QTextImageFormat image;
    image.setName(QStringLiteral("pic.png"));
    cursor.insertImage(image);
    edit.setTextCursor(cursor);

    const QRect r = edit.cursorRect();
    const QRect caret = edit.currentCursorRect();
    // No stretching here: in a block with an image the caret takes cursorRect() as it is in height
    // and top.
    QCOMPARE(caret.height(), r.height());
    QCOMPARE(caret.top(), r.top());
    QCOMPARE(caret.width(), 2);
}

void TestDocumentEdit::lineNumberWidthGrowsWithDigits()
{
    RecordingEdit edit;
    edit.setPlainText(numberedLines(9));
    const int nineBlocks = edit.lineNumberAreaWidth();
    edit.setPlainText(numberedLines(10));
    const int tenBlocks = edit.lineNumberAreaWidth();

    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::SansSerif);
    const int advance = QFontMetrics(font).horizontalAdvance(QLatin1Char('9'));
    // With an advance of 0 both widths would be 10 and the growth would go untested. An advance of
    // 8 gives 18 for nine blocks and 26 for ten.
    QVERIFY(advance > 0);
    QCOMPARE(nineBlocks, advance + 10);
    QCOMPARE(tenBlocks, 2 * advance + 10);
}

void TestDocumentEdit::lineNumberPreferenceSetsMargin()
{
    RecordingEdit edit;
    edit.resize(400, 300);
    edit.show();
    edit.setPlainText(numberedLines(12));
    QCOMPARE(edit.viewport()->geometry().left(), edit.contentsRect().left());

    PreferencesData::get()->setEditorShowLineNumber(true, true);
    QVERIFY(edit.lineNumberArea()->isVisible());
    QCOMPARE(edit.viewport()->geometry().left(), edit.contentsRect().left() + edit.lineNumberAreaWidth());
    QCOMPARE(edit.lineNumberArea()->width(), edit.lineNumberAreaWidth());

    // The tenth block widens the area at once, not at the next resize.
    edit.setPlainText(numberedLines(9));
    // Lets pending updates from the new text finish, so that the widening below is due to the
    // inserted line alone.
    QCoreApplication::processEvents();
    const int oneDigit = edit.lineNumberAreaWidth();
    QCOMPARE(edit.lineNumberArea()->width(), oneDigit);
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\nline 10"));
    QVERIFY(edit.lineNumberAreaWidth() > oneDigit);
    QCOMPARE(edit.lineNumberArea()->width(), edit.lineNumberAreaWidth());
    QCOMPARE(edit.viewport()->geometry().left(), edit.contentsRect().left() + edit.lineNumberAreaWidth());

    PreferencesData::get()->setEditorShowLineNumber(false, true);
    QVERIFY(!edit.lineNumberArea()->isVisible());
    QCOMPARE(edit.viewport()->geometry().left(), edit.contentsRect().left());
}

void TestDocumentEdit::firstVisibleBlockFollowsScrolling()
{
    RecordingEdit edit;
    edit.resize(300, 200);
    edit.show();
    edit.setPlainText(numberedLines(100));
    QCOMPARE(edit.getFirstVisibleBlockId(), 0);

    const QTextBlock block = edit.document()->findBlockByNumber(40);
    const int top = qRound(edit.document()->documentLayout()->blockBoundingRect(block).top());
    // The scroll value is in document pixels, so two pixels of block 39 remain at the top.
    edit.verticalScrollBar()->setValue(top - 2);
    // Block 39 is cut by the top edge and does not count.
    QCOMPARE(edit.getFirstVisibleBlockId(), 40);
    QVERIFY(!edit.isBlockInViewport(edit.document()->findBlockByNumber(39)));
}

void TestDocumentEdit::firstVisibleBlockAnywhere_data()
{
    QTest::addColumn<int>("targetLine");
    QTest::addColumn<int>("shift");

    QTest::newRow("top") << 0 << 0;
    QTest::newRow("line top at the edge") << 700 << 0;
    QTest::newRow("line cut by the edge") << 700 << 3;
    // One pixel of the line before still shows, so that line is cut and 1200 is the first whole
    // one.
    QTest::newRow("just above a line") << 1200 << -1;
    // The scroll bar stops at its maximum before the last line reaches the top, so the expected
    // number is not 1999 but the one the walk finds.
    QTest::newRow("bottom") << 1999 << 0;
}

void TestDocumentEdit::firstVisibleBlockAnywhere()
{
    QFETCH(int, targetLine);
    QFETCH(int, shift);

    RecordingEdit edit;
    edit.resize(300, 200);
    edit.show();
    QString text = numberedLines(2000);
    // Lines of other heights, and a long one that wraps.
    text.replace(QStringLiteral("line 1000\n"), QStringLiteral("line 1000 ") + QString(200, QLatin1Char('w')) + '\n');
    edit.setPlainText(text);
    // With such uneven heights a block number cannot be had by dividing the scroll value by a line
    // height.
    QTextCursor cursor(edit.document()->findBlockByNumber(1500));
    QTextBlockFormat tall;
    tall.setTopMargin(40);
    cursor.mergeBlockFormat(tall);

    const QTextBlock block = edit.document()->findBlockByNumber(targetLine);
    const int top = qRound(edit.document()->documentLayout()->blockBoundingRect(block).top());
    edit.verticalScrollBar()->setValue(top + shift);

    // The first line that lies whole in the view, as a walk from the first
    // line finds it.
    int expected = 0;
    for (QTextBlock walk = edit.document()->firstBlock(); walk.isValid(); walk = walk.next()) {
        if (edit.isBlockInViewport(walk)) {
            expected = walk.blockNumber();
            break;
        }
    }
    QVERIFY(expected > 0 || targetLine == 0);
    QCOMPARE(edit.getFirstVisibleBlockId(), expected);
}

void TestDocumentEdit::wheelStepFromAngle_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QPoint>("pixels");
    QTest::addColumn<int>("moved");
    // A notch is 120 units of angle and scrolls by 10, the value growing downwards. Less than a
    // notch, as in -100, moves nothing, and a pixel delta is used as it is, with its sign turned.
    QTest::newRow("two notches down") << QPoint(0, -240) << QPoint() << 20;
    QTest::newRow("one notch up") << QPoint(0, 120) << QPoint() << -10;
    QTest::newRow("part of a notch") << QPoint(0, -100) << QPoint() << 0;
    QTest::newRow("pixel delta wins") << QPoint(0, -240) << QPoint(0, -7) << 7;
}

void TestDocumentEdit::wheelStepFromAngle()
{
    QFETCH(QPoint, angle);
    QFETCH(QPoint, pixels);
    QFETCH(int, moved);
    RecordingEdit edit;
    edit.resize(300, 200);
    edit.show();
    edit.setPlainText(numberedLines(100));
    edit.verticalScrollBar()->setValue(100);
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    edit.handleWheelEvent(&event);
    QVERIFY(event.isAccepted());
    QCOMPARE(edit.verticalScrollBar()->value(), 100 + moved);
}

void TestDocumentEdit::focusRanges_data()
{
    QTest::addColumn<bool>("sentence");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("clear");

    const QString two = QStringLiteral("One. Two.");
    // In "One. Two." the period is at 3, the blank at 4 and the T at 5. At 4 the first sentence is
    // still current, at 5 the second without its blank, and from inside "Two" the blank comes
    // along.
    QTest::newRow("sentence: just after the first period") << true << two << 4 << "One.";
    QTest::newRow("sentence: before the T") << true << two << 5 << "Two.";
    QTest::newRow("sentence: inside Two") << true << two << 7 << " Two.";
    // Line breaks end a sentence too: 12 lies in the second line, which starts at 9, and neither
    // neighbour is included.
    QTest::newRow("sentence: without periods") << true << "one line\nno periods here\nthird" << 12
                                               << "no periods here";
    QTest::newRow("sentence: inside the first of three") << true << "Aa bb. Cc dd. Ee." << 2 << "Aa bb.";
    QTest::newRow("paragraph: middle line") << false << "one\ntwo words\nthree" << 6 << "two words";
    QTest::newRow("paragraph: last without line break") << false << "one\nlast paragraph" << 6
                                                        << "last paragraph";
    QTest::newRow("paragraph: first line") << false << "first\nsecond" << 0 << "first";
}

void TestDocumentEdit::focusRanges()
{
    QFETCH(bool, sentence);
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(QString, clear);
    const FocusModeRange range = sentence ? FocusModeRange::sentence(text, pos) : FocusModeRange::paragraph(text, pos);
    QCOMPARE(text.mid(range.start, range.end - range.start), clear);
}

void TestDocumentEdit::typewriterCentresTheCaretLine()
{
    // Set before the editor is created, which must pick the mode up on its own; the current-line
    // highlight shows that it did.
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER, true);
    RecordingEdit edit;
    QVERIFY(edit.highlightCurrentLineEnabled());
    edit.resize(300, 200);
    edit.show();
    edit.setPlainText(numberedLines(100));
    QTextCursor cursor(edit.document()->findBlockByNumber(50));
    edit.setTextCursor(cursor);
    // The caret's top plus 1.4 times its height has to meet the middle. In a contents area 200
    // high, with a caret rectangle of 20, the top settles at 72, give or take 1. The scrolling may
    // come after the call, so it is polled.
    QTRY_VERIFY(qAbs(edit.cursorRect().top() + edit.cursorRect().height() * 140 / 100
                     - edit.contentsRect().height() / 2)
                <= 1);

    // A selection does not scroll.
    const int value = edit.verticalScrollBar()->value();
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    edit.setTextCursor(cursor);
    // Gives a delayed scroll time to happen; without the wait the check could pass before it.
    QTest::qWait(200);
    QCOMPARE(edit.verticalScrollBar()->value(), value);
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, true);
}

void TestDocumentEdit::screenshotWithLineNumbersAndTypewriter()
{
    PreferencesData *preferences = PreferencesData::get();
    preferences->setEditorShowLineNumber(true, true);
    preferences->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER, true);
    QWidget panel;
    panel.resize(640, 360);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, Appearance::current()->workspaceBackground);
    panel.setPalette(palette);
    panel.setAutoFillBackground(true);
    auto *edit = new RecordingEdit(&panel);
    edit->setStyleSheet(QStringLiteral("QTextEdit#documentEdit { background: transparent; border: none; color: %1; }")
                            .arg(Appearance::current()->workspaceForeground.name()));
    edit->setGeometry(20, 10, 600, 340);
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("Line %1 of the draft. A second sentence follows here.").arg(i);
    edit->setPlainText(lines.join(QLatin1Char('\n')));
    panel.show();
    edit->setFocus();
    edit->setTextCursor(QTextCursor(edit->document()->findBlockByNumber(14)));
    // Centring block 14 pushes the first blocks out at the top; waiting for it makes sure the
    // picture shows the scrolled state.
    QTRY_VERIFY(edit->getFirstVisibleBlockId() > 3);
    QTest::qWait(150);

    // Returns a description of the fault, empty when there is none, which then serves as the
    // failure text.
    const QString fault = WidgetGrab::grabAndCheck(&panel, WidgetGrab::folder(QStringLiteral("screens/editor")),
                                                   QStringLiteral("typewriter-line-numbers"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    preferences->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_SENTENCE, true);
    QTextCursor inSecond(edit->document()->findBlockByNumber(15));
    inSecond.movePosition(QTextCursor::NextWord, QTextCursor::MoveAnchor, 7);
    edit->setTextCursor(inSecond);
    QTest::qWait(150);
    const QString sentenceFault = WidgetGrab::grabAndCheck(
        &panel, WidgetGrab::folder(QStringLiteral("screens/editor")), QStringLiteral("sentence-focus"));
    QVERIFY2(sentenceFault.isEmpty(), qPrintable(sentenceFault));
    preferences->setEditorShowLineNumber(false, true);
    preferences->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, true);
}

QUILLORY_TEST_MAIN_GUI(TestDocumentEdit)
#include "tst_documentedit.moc"
