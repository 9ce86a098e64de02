/*
 * Drives a Markdown editor in a real window and checks what formatting commands, link entry and
 * the floating format toolbar do to text, caret and selection. Tests write the text with caret or
 * selection marks inside it; showEditor() strips the marks, builds a fresh editor and sets the
 * selection. Input then arrives through the shared signal hub, key and mouse events, or direct
 * calls on the editor and its toolbar. Where text and caret matter together, withSelectionMarks()
 * turns the result back into marked text, so one string compare covers both. Each showEditor()
 * call destroys the previous window, so editor and toolbar pointers must be fetched again after
 * it.
 */
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/TextFormatToolbar.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

namespace {

// "^" marks the caret; "«" and "»" the ends of a selection. The marks are
// removed from the text.
void takeSelectionMarks(QString &text, int &start, int &end)
{
    const int open = text.indexOf(QChar(0x00AB));
    if (open >= 0) {
        text.remove(open, 1);
        // Searched only after the opening mark is gone, so the index already counts in the
        // stripped text: "«**word**»" gives start 0 and end 8. An opening mark must come with its
        // closing one.
        const int close = text.indexOf(QChar(0x00BB));
        text.remove(close, 1);
        start = open;
        end = close;
        return;
    }
    const int caret = text.indexOf(QLatin1Char('^'));
    if (caret >= 0)
        text.remove(caret, 1);
    // Text without a mark puts the caret at its end.
    start = end = caret >= 0 ? caret : text.length();
}

QString withSelectionMarks(const QTextEdit &edit)
{
    QString text = edit.toPlainText();
    const QTextCursor cursor = edit.textCursor();
    // Without a selection a single "^" is enough; positions count in the plain text, where each
    // block break is one character.
    if (!cursor.hasSelection())
        return text.insert(cursor.position(), QLatin1Char('^'));
    // The end mark goes in first: inserting at the start would shift the end by one. Start and end
    // are sorted, so the result doesn't tell which side the caret is on.
    text.insert(cursor.selectionEnd(), QChar(0x00BB));
    return text.insert(cursor.selectionStart(), QChar(0x00AB));
}

// The main menu's Format and Insert entries as the signal hub delivers them,
// or the editor's own keys ("Ctrl+2").
void runFormatCommand(MarkdownDocumentEdit &edit, const QString &command)
{
    SignalBus *bus = SignalBus::get();
    // Maps the command names of the test rows to hub signals. A new menu command needs an entry
    // here before a row can use it.
    const QMap<QString, void (SignalBus::*)()> menu = {
        {QStringLiteral("heading 2"), &SignalBus::heading2MenuSelected},
        {QStringLiteral("heading 3"), &SignalBus::heading3MenuSelected},
        {QStringLiteral("cancel heading"), &SignalBus::cancelHeadingMenuSelected},
        {QStringLiteral("heading up"), &SignalBus::increaseHeadingLevelMenuSelected},
        {QStringLiteral("heading down"), &SignalBus::decreaseHeadingLevelMenuSelected},
        {QStringLiteral("bold"), &SignalBus::boldTextMenuSelected},
        {QStringLiteral("italic"), &SignalBus::italicTextMenuSelected},
        {QStringLiteral("strikethrough"), &SignalBus::strikethroughTextMenuSelected},
        {QStringLiteral("underline"), &SignalBus::underlineTextMenuSelected},
        {QStringLiteral("superscript"), &SignalBus::superscriptTextMenuSelected},
        {QStringLiteral("inline code"), &SignalBus::inlineCodeMenuSelected},
        {QStringLiteral("quote"), &SignalBus::blockquoteMenuSelected},
        {QStringLiteral("ordered list"), &SignalBus::orderedListMenuSelected},
        {QStringLiteral("unordered list"), &SignalBus::unorderedListMenuSelected},
        {QStringLiteral("task list"), &SignalBus::taskListMenuSelected},
        {QStringLiteral("table"), &SignalBus::insertTableMenuSelected},
        {QStringLiteral("rule"), &SignalBus::insertHorizontalLineMenuSelected},
        {QStringLiteral("code block"), &SignalBus::insertCodeBlockMenuSelected},
    };
    // Keys are tested first because they go to the editor as real key events and not through the
    // hub. "heading on" is in neither group; it calls the editor's slot directly.
    if (command.startsWith(QLatin1String("Ctrl+")))
        QTest::keySequence(&edit, QKeySequence(command));
    else if (menu.contains(command))
        emit(bus->*menu.value(command))();
    else if (command == QLatin1String("heading on"))
        edit.onFormatHeadingOnClicked();
    else
        QFAIL(qPrintable(QStringLiteral("unknown command ") + command));
}

} // namespace

// Qt Test runs initTestCase() once before the tests, and runs a test that has a matching _data
// slot once per row. The tests share the window and editor pointers, but each one starts by
// calling showEditor(), so no text or selection carries over.
class TestMarkdownFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void fileLinksOfADocumentAndAPicture();
    void linkCommandOpensTheLinkBoxWithTheLinkOfTheMarkup();
    void linkBoxReturnWritesTheLink();
    void returnInEmptyLinkBoxHidesToolbarAndEmitsEmptyLink();
    void linkBoxKeepsTheTipInPlace();
    void toolbarCentredAboveSelection();
    void toolbarFollowsTheSelectionOnScroll();
    void toolbarEnabling_data();
    void toolbarEnabling();
    void disabledButtonEmitsNothing();
    void escapeAndThePicturePanelHideTheToolbar();

private:
    void showEditor(const QString &marked);

    QWidget *m_window = nullptr;
    // Child of m_window and deleted with it; valid until the next showEditor().
    MarkdownDocumentEdit *m_edit = nullptr;
};

void TestMarkdownFormat::initTestCase()
{
    Appearance::current();
    // Set before any editor exists, so all the tests run with focus mode and line numbers off.
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, false);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
}

// Replaces the window with a new one holding the given text, with the marks turned into a caret or
// selection. Returns early, without setting the selection, if the window is never exposed.
void TestMarkdownFormat::showEditor(const QString &marked)
{
    // Takes the old editor with it, so just one editor is left to answer the hub's signals. On the
    // first call the pointer is null and nothing happens.
    delete m_window;
    m_window = new QWidget;
    m_window->resize(700, 400);
    m_edit = new MarkdownDocumentEdit(m_window);
    // Placed off the window's origin, so a toolbar position that mixed up editor and window
    // coordinates would show in the geometry tests. The space above leaves room for the toolbar
    // over the first line.
    m_edit->setGeometry(40, 60, 600, 300);
    QString text = marked;
    int start = 0;
    int end = 0;
    takeSelectionMarks(text, start, end);
    m_edit->setPlainText(text);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Selected like a user would: in the laid-out, visible editor.
    QTextCursor cursor(m_edit->document());
    // The anchor goes to the start and the caret to the end. For a plain caret both are equal and
    // nothing is selected.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
}

void TestMarkdownFormat::commands_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("after");

    QTest::newRow("level 2 on a level 1 heading") << "# Ti^tle" << "heading 2" << "## Ti^tle";
    QTest::newRow("level 2 twice removes the heading") << "## Ti^tle" << "heading 2" << "Ti^tle";
    QTest::newRow("level 3 keeps the selection on the text") << "«Title»" << "heading 3" << "### «Title»";
    QTest::newRow("cancel keeps the leading blanks") << "   ### ^x" << "cancel heading" << "   ^x";
    // Up means a larger level number, wrapping from 6 to 1. Down from plain text enters at level
    // 6.
    QTest::newRow("heading up after level 6") << "###### x^" << "heading up" << "# x^";
    QTest::newRow("heading down on plain text") << "^x" << "heading down" << "###### ^x";
    QTest::newRow("heading on cycles up") << "## a^" << "heading on" << "### a^";
    // Unlike "heading up", this cycle passes through plain text after level 6 instead of going to
    // level 1.
    QTest::newRow("heading on after level 6") << "###### a^" << "heading on" << "a^";
    QTest::newRow("Ctrl+2 on a level 1 heading") << "# Ti^tle" << "Ctrl+2" << "## Ti^tle";
    QTest::newRow("Ctrl+2 again removes the heading") << "## Ti^tle" << "Ctrl+2" << "Ti^tle";
    // With no selection the whole word around the caret is wrapped, and the caret lands behind the
    // closing marks.
    QTest::newRow("Ctrl+B with the caret in a word") << "say wo^rd now" << "Ctrl+B" << "say **word**^ now";
    QTest::newRow("bold with the caret in a word") << "say wo^rd now" << "bold" << "say **word**^ now";
    QTest::newRow("bold on a bold selection") << "«**word**»" << "bold" << "word^";
    // Blanks at the ends of the selection stay outside the marks, since "* word *" would not be
    // emphasis. The caret ends behind the trailing blank, where the selection ended.
    QTest::newRow("italic around the core") << "a« word »b" << "italic" << "a *word* ^b";
    // Italic replaces the bold marks; it doesn't nest inside them.
    QTest::newRow("italic on a bold selection") << "«**word**»" << "italic" << "*word*^";
    QTest::newRow("strikethrough off") << "«~~x~~»" << "strikethrough" << "x^";
    // Only a double tilde counts as strikethrough, so "~x~" is wrapped once more and ends with
    // three tildes on each side.
    QTest::newRow("single tilde is no strikethrough") << "«~x~»" << "strikethrough" << "~~~x~~~^";
    // The caret keeps its place between the letters: offset 4 becomes 1 as the three characters of
    // the opening tag go.
    QTest::newRow("underline removes its tags") << "<u>a^b</u>" << "underline" << "a^b";
    QTest::newRow("underline on an empty spot") << "a ^" << "underline" << "a <u>^</u>";
    // The caret stays before the closing tag here, whereas bold puts it behind the marks.
    QTest::newRow("superscript around a selection") << "x«2»" << "superscript" << "x<sup>2^</sup>";
    QTest::newRow("inline code on a word") << "call fo^o" << "inline code" << "call `fo^o`";
    // After a command on several lines the selection is gone and the caret stands at the start of
    // the last line's text, behind its marker.
    QTest::newRow("ordered list on three lines") << "«a\nb\nc»" << "ordered list" << "1. a\n2. b\n3. ^c";
    QTest::newRow("ordered list back") << "«1. a\n2. b\n3. c»" << "ordered list" << "a\nb\n^c";
    QTest::newRow("unordered list on a task line") << "- [ ] t^" << "unordered list" << "* ^t";
    // A line that is already quoted is left alone when another selected line is not, so no "> > a"
    // arises.
    QTest::newRow("quote on mixed lines") << "«> a\nb»" << "quote" << "> a\n> ^b";
    QTest::newRow("task list on a bullet") << "* t^" << "task list" << "- [ ] ^t";
    // The caret's line is not split: the table goes below "abcd" with an empty line on each side,
    // and the caret lands in the first body cell.
    QTest::newRow("table after a non-empty line")
        << "ab^cd\nnext" << "table"
        << "abcd\n\n|  A  |  B  |  C  |\n| :-- | :-: | --: |\n| ^    |     |     |\n|     |     |     |\n|     |     |     |\n\nnext";
    QTest::newRow("table on an empty line")
        << "^" << "table"
        << "\n|  A  |  B  |  C  |\n| :-- | :-: | --: |\n| ^    |     |     |\n|     |     |     |\n|     |     |     |\n";
    // As with the table, the rule goes after the whole line even though the caret is inside the
    // word.
    QTest::newRow("rule") << "te^xt" << "rule" << "text\n\n---\n^";
    QTest::newRow("code block") << "^" << "code block" << "\n```\n^\n```\n";
}

void TestMarkdownFormat::commands()
{
    QFETCH(QString, before);
    QFETCH(QString, command);
    QFETCH(QString, after);

    showEditor(before);
    // The same text without marks, needed for the undo check; the positions found here are not
    // used.
    QString original = before;
    int start = 0;
    int end = 0;
    takeSelectionMarks(original, start, end);
    runFormatCommand(*m_edit, command);
    QCOMPARE(withSelectionMarks(*m_edit), after);

    // One command, one undo step that brings the text back.
    m_edit->document()->undo();
    QCOMPARE(m_edit->toPlainText(), original);
}

void TestMarkdownFormat::fileLinksOfADocumentAndAPicture()
{
    showEditor(QStringLiteral("see ^"));
    // The signal is emitted directly, with the caret as the drop point, so no real drag is needed.
    // Expected are the base name as label, picture markup for the upper-case suffix too, a blank
    // written as %20, and no separator between the two links.
    emit m_edit->droppingFilesSaved(m_edit->cursorRect().center(),
                                    {QStringLiteral("/home/me/docs/report.pdf"),
                                     QStringLiteral("/home/me/my pics/photo.PNG")});
    QCOMPARE(m_edit->toPlainText(),
             QStringLiteral("see [report](/home/me/docs/report.pdf)![photo](/home/me/my%20pics/photo.PNG)"));
}

void TestMarkdownFormat::linkCommandOpensTheLinkBoxWithTheLinkOfTheMarkup()
{
    showEditor(QStringLiteral("go to [si^te](page.html) now"));
    emit SignalBus::get()->hyperlinkMenuSelected();
    // The markup is cut down to its label, which stays selected; the address moves to the link
    // box.
    QCOMPARE(withSelectionMarks(*m_edit), QStringLiteral("go to «site» now"));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QVERIFY(toolbar->isVisible());
    // Found by object name, so renaming the widget breaks this lookup.
    auto *box = toolbar->findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("page.html"));

    // The caret on a picture only selects its markup.
    showEditor(QStringLiteral("a ![p^ic](p.png) b"));
    emit SignalBus::get()->hyperlinkMenuSelected();
    QCOMPARE(withSelectionMarks(*m_edit), QStringLiteral("a «![pic](p.png)» b"));
}

void TestMarkdownFormat::linkBoxReturnWritesTheLink()
{
    showEditor(QStringLiteral("read «the docs» here"));
    emit SignalBus::get()->hyperlinkMenuSelected();
    auto *box = m_edit->formatToolbar()->findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    QVERIFY(box->isVisible());
    // Typed into a box that starts empty, since the selection held no link. The blank in the
    // address must come out as %20 or it would end the link target.
    QTest::keyClicks(box, QStringLiteral("https://example.org/a b"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("read [the docs](https://example.org/a%20b) here"));
}

void TestMarkdownFormat::returnInEmptyLinkBoxHidesToolbarAndEmitsEmptyLink()
{
    showEditor(QStringLiteral("«word»"));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QVERIFY(toolbar->isVisible());
    toolbar->showLinkInputBox(QString());
    QSignalSpy entered(toolbar, &TextFormatToolbar::formatLinkEntered);
    auto *box = toolbar->findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    // Focus may come late, or not at all if no window of the application is active. Both cases may
    // go on, because keyClick() sends the key straight to the box.
    QTRY_VERIFY(box->hasFocus() || !QApplication::focusWidget());
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(entered.first().first().toString(), QString());
    QVERIFY(!toolbar->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_edit));
}

void TestMarkdownFormat::linkBoxKeepsTheTipInPlace()
{
    showEditor(QStringLiteral("a «word» b"));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    const QRect buttons = toolbar->geometry();
    toolbar->showLinkInputBox(QStringLiteral("x"));
    const QRect link = toolbar->geometry();
    // The widths must differ, or the two checks below would hold without the toolbar having been
    // placed again.
    QVERIFY(link.width() != buttons.width());
    QCOMPARE(link.bottom(), buttons.bottom());
    // One pixel of play, as the centre of a QRect is rounded to whole pixels.
    QVERIFY(qAbs(link.center().x() - buttons.center().x()) <= 1);

    QSignalSpy entered(toolbar, &TextFormatToolbar::formatLinkEntered);
    auto *close = toolbar->findChild<SvgButton *>(QStringLiteral("btnCloseLink"));
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing the box is not the same as Return on an empty one: no link is emitted, and the
    // buttons come back at their old place.
    QCOMPARE(entered.count(), 0);
    QVERIFY(toolbar->isVisible());
    QVERIFY(toolbar->btnBold()->isVisible());
    QCOMPARE(toolbar->geometry(), buttons);
}

void TestMarkdownFormat::toolbarCentredAboveSelection()
{
    showEditor(QStringLiteral("The quick «brown fox» jumps\nover"));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QVERIFY(toolbar->isVisible());
    // The toolbar is a child of the window, so its geometry is in window coordinates; the editor's
    // x and y are added to the caret rectangles below.
    QCOMPARE(toolbar->parentWidget(), m_window);

    // Separate cursors measure both ends without touching the editor's own selection.
    QTextCursor start(m_edit->document());
    start.setPosition(m_edit->textCursor().selectionStart());
    QTextCursor end(m_edit->document());
    end.setPosition(m_edit->textCursor().selectionEnd());
    const QRect r1 = m_edit->customCursorRect(start);
    const QRect r2 = m_edit->customCursorRect(end);
    // With the ends at 100 and 180 in an editor at x 40, the middle is 140 + 40 = 180.
    const int selectionMiddle = m_edit->x() + (r1.left() + r2.left()) / 2;
    QVERIFY2(qAbs(toolbar->geometry().center().x() - selectionMiddle) <= 1,
             qPrintable(QStringLiteral("toolbar %1+%2, selection %3..%4 in an editor at %5")
                            .arg(toolbar->x())
                            .arg(toolbar->width())
                            .arg(r1.left())
                            .arg(r2.left())
                            .arg(m_edit->x())));
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it,
    // which must be the top of the selected line.
    QCOMPARE(toolbar->geometry().bottom() + 1, m_edit->y() + r1.top());

    const QString fault = WidgetGrab::grabAndCheck(m_window, WidgetGrab::folder(QStringLiteral("gallery/format")),
                                                   QStringLiteral("toolbar-over-selection"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // A selection at the left edge keeps the toolbar inside the editor.
    showEditor(QStringLiteral("«a»b"));
    QCOMPARE(m_edit->formatToolbar()->x(), m_edit->x());
    // And one at the end of a long line keeps it inside at the right.
    const QFontMetrics metrics(m_edit->font());
    // As many letters as fit before "end" with 40 pixels to spare, measured in the editor's font
    // so that the test doesn't depend on one font.
    const int fitting = (m_edit->viewport()->width() - 40 - metrics.horizontalAdvance(QStringLiteral("end")))
                        / metrics.horizontalAdvance(QLatin1Char('w'));
    showEditor(QString(fitting, QLatin1Char('w')) + QStringLiteral("«end»"));
    // If the line wrapped, "end" would stand at the left and the next check would test nothing.
    QCOMPARE(m_edit->document()->firstBlock().layout()->lineCount(), 1);
    QCOMPARE(m_edit->formatToolbar()->geometry().right(), m_edit->geometry().right());

    // A new cursor has no selection, which must hide the toolbar.
    m_edit->setTextCursor(QTextCursor(m_edit->document()));
    QVERIFY(!m_edit->formatToolbar()->isVisible());
}

void TestMarkdownFormat::toolbarFollowsTheSelectionOnScroll()
{
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines[20] = QStringLiteral("a «word» b");
    showEditor(lines.join(QLatin1Char('\n')));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QScrollBar *bar = m_edit->verticalScrollBar();
    // Without a scroll range setValue() would change nothing and the loop would pass for no
    // reason.
    QVERIFY(bar->maximum() > 0);
    const int step = m_edit->fontMetrics().height();
    // Both values are computed before the loop starts, so the bar goes three steps down from its
    // first position and then two back up, covering both directions.
    for (int value : {bar->value() + 3 * step, bar->value() + step}) {
        bar->setValue(value);
        QTextCursor start(m_edit->document());
        start.setPosition(m_edit->textCursor().selectionStart());
        QCOMPARE(toolbar->geometry().bottom() + 1, m_edit->y() + m_edit->customCursorRect(start).top());
    }
}

void TestMarkdownFormat::toolbarEnabling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("formats");
    QTest::addColumn<bool>("headingOff");

    // A selection across two lines turns off the inline formats, the link and both heading
    // buttons; quote works on whole lines and stays on.
    QTest::newRow("two lines: only quote") << "o«ne\ntw»o" << false << false;
    QTest::newRow("heading") << "## «Title»" << true << true;
    QTest::newRow("body text") << "«body» text" << true << false;
}

void TestMarkdownFormat::toolbarEnabling()
{
    QFETCH(QString, text);
    QFETCH(bool, formats);
    QFETCH(bool, headingOff);

    showEditor(text);
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QVERIFY(toolbar->isVisible());
    // A disabled button also looks disabled: its icon takes the dimmed colour.
    const Appearance *appearance = Appearance::current();
    // A failing QCOMPARE returns from the lambda only, so the remaining buttons are still checked.
    auto check = [&](SvgButton *button, bool enabled) {
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->currentIconColor(), enabled ? appearance->workspacePopupIconColor
                                                     : appearance->workspacePopupIconColorDisabled);
    };
    for (SvgButton *button :
         {toolbar->btnBold(), toolbar->btnItalic(), toolbar->btnStrikeout(), toolbar->btnLink(), toolbar->btnHeadingOn()})
        check(button, formats);
    // Has a flag of its own, as there is only something to remove when the selection is in a
    // heading.
    check(toolbar->btnHeadingOff(), headingOff);
    check(toolbar->btnQuote(), true);
}

void TestMarkdownFormat::disabledButtonEmitsNothing()
{
    showEditor(QStringLiteral("o«ne\ntw»o"));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QSignalSpy bold(toolbar, &TextFormatToolbar::formatBoldClicked);
    QTest::mouseClick(toolbar->btnBold(), Qt::LeftButton);
    QCOMPARE(bold.count(), 0);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("one\ntwo"));

    // The same selection still works for an enabled button, which shows that the click on the
    // disabled one did not disturb it.
    QTest::mouseClick(toolbar->btnQuote(), Qt::LeftButton);
    QCOMPARE(m_edit->toPlainText(), QStringLiteral("> one\n> two"));
}

void TestMarkdownFormat::escapeAndThePicturePanelHideTheToolbar()
{
    showEditor(QStringLiteral("«word»"));
    TextFormatToolbar *toolbar = m_edit->formatToolbar();
    QVERIFY(toolbar->isVisible());
    emit SignalBus::get()->escKeyPressed();
    QVERIFY(!toolbar->isVisible());

    // Opening the picture panel hides it too, and keeps the selection.
    m_edit->showFormatToolbarIfNeeded();
    // Escape only hid the toolbar; the selection is still there, so it can be shown again.
    QVERIFY(toolbar->isVisible());
    emit SignalBus::get()->requestingImageThumbnails();
    QVERIFY(!toolbar->isVisible());
    QCOMPARE(withSelectionMarks(*m_edit), QStringLiteral("«word»"));

    // Hidden: Escape leaves the focus where it is.
    auto *other = new QLineEdit(m_window);
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget can't take the focus.
    other->show();
    other->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(other));
    emit SignalBus::get()->escKeyPressed();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(other));
}

// The moc include after this is needed because the Q_OBJECT class is declared in a source file,
// not in a header.
QUILLORY_TEST_MAIN_GUI(TestMarkdownFormat)
#include "tst_markdownformat.moc"
