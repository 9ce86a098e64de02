/*
 * Exercises the small popup that a Markdown editor shows while its caret stands in a picture or a
 * table, and the toolbar it shows on an empty line. The usual path puts a text into an editor with
 * showEditor(), places the caret with moveCaret() and then polls with the QTRY_ macros, because
 * the popup appears only once the event loop has run. A click on a popup button leads to a modal
 * dialog, which ScriptedModalCalls answers from a queue that has to be filled before the click.
 * Results are judged by the whole document text, so a change outside the target is caught too.
 */
#include "app/editing/history/TextChangeHistory.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/image/ImageSettingsDialog.h"
#include "app/markdown/suggest/EditSuggestPopup.h"
#include "app/markdown/table/TableEditingDialog.h"
#include "app/markdown/table/TableItemModel.h"
#include "app/widgets/QuickInsertingToolbar.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/markdown/MarkdownParser.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/text/TextDocumentText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

namespace {

// Positions in this text: the picture markup is 11 characters long and covers 15 to 25, the table
// runs from 33 to 89 and the blank line under it is position 91. Ends are inclusive, so 89 is the
// last pipe itself. The tests find these places with indexOf(), which takes the first match; a new
// line put above must not contain the strings they search for.
const char kSuggestDocument[] = "# Notes\n"
                                "\n"
                                "Look: ![a](b.png) here\n"
                                "\n"
                                "| Fruit | Qty |\n"
                                "| :-- | --: |\n"
                                "| apple | 3 |\n"
                                "| pear | 12 |\n"
                                "\n"
                                "The end";

// All grabs of this class are written under this one folder, so the picture names passed to
// grabAndCheck() have to differ from each other.
QString suggestScreensFolder()
{
    return WidgetGrab::folder(QStringLiteral("screens/suggest"));
}

} // namespace

// Qt Test finds the tests as private slots and runs init() and cleanup() around each of them, and
// around each data row as well. A slot whose name ends in _data fills the rows for the slot named
// without that ending, so the two have to be renamed together.
class TestEditSuggestPopup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void popupShowsOneButtonForItsTarget();
    void settingsButtonHidesAndRequestsTheDialog();
    void editButtonOpensTheTableDialog();
    void gridFollowsItsTable_data();
    void gridFollowsItsTable();
    void applyToAllImagesChangesOnlyTheMarkups_data();
    void applyToAllImagesChangesOnlyTheMarkups();
    void popupOverImage();
    void popupOverTableLines_data();
    void popupOverTableLines();
    void tableTargetCarriesDocumentPositions();
    void gridRewritesOnlyTheTableOfALongParagraph();
    void tableTargetFollowsTheEdits();
    void popupFollowsTheEditorIntoItsContainer();
    void quickToolbarSizeAndArrow();
    void quickToolbarButtonsReport();
    void quickToolbarInTheEditor();

private:
    void showEditor(const QString &text);
    void moveCaret(int position);

    // Owns everything a test shows: the editor is its child, and cleanup() deletes it. A test that
    // builds its own window stores it here to get the same treatment.
    QWidget *m_window = nullptr;
    // Not owned: it dies with m_window. It stays null in a test that does not call showEditor().
    MarkdownDocumentEdit *m_edit = nullptr;
};

// Focus mode and line numbers are set once for the whole run, so that a stored preference cannot
// alter how the editor looks in the grabbed pictures.
void TestEditSuggestPopup::initTestCase()
{
    Appearance::current();
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, false);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
}

void TestEditSuggestPopup::init()
{
    m_window = nullptr;
    m_edit = nullptr;
}

// Deleting the window takes the editor with it, and deleting null is harmless for tests that never
// made one. The toolbar maker is static state that outlives the window, so it is emptied here;
// otherwise the registration made in quickToolbarInTheEditor() would reach editors of tests that
// run afterwards.
void TestEditSuggestPopup::cleanup()
{
    delete m_window;
    m_window = nullptr;
    DocumentEditAddOns::setQuickInsertingToolbarMaker({});
}

// Builds the window, the editor and its text in that order and returns once the window is exposed.
// The wait matters because isVisible() is false for a child of a window that is not shown, and the
// popup checks depend on it.
void TestEditSuggestPopup::showEditor(const QString &text)
{
    m_window = new QWidget;
    m_window->resize(700, 420);
    m_edit = new MarkdownDocumentEdit(m_window);
    // The editor is placed away from the window's origin on purpose of the position checks: a
    // popup placed in editor coordinates instead of window coordinates would be off by 40 and 30
    // pixels.
    m_edit->setGeometry(40, 30, 600, 360);
    // The tests compare this path with the one the popup and imageSettingsRequested report, so it
    // has to be changed in those places together.
    m_edit->setFilePath(QStringLiteral("/tmp/notes.md"));
    m_edit->setPlainText(text);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Moves the visible caret, not just a cursor: a QTextCursor made on the document is independent of
// the editor until setTextCursor() hands it over. The position must lie within the document.
void TestEditSuggestPopup::moveCaret(int position)
{
    QTextCursor cursor(m_edit->document());
    cursor.setPosition(position);
    m_edit->setTextCursor(cursor);
}

// Works on a bare popup without an editor behind it. Setting a target replaces the one before, so
// exactly one of the two buttons is left and the size stays 28 by 28. The parent is never shown,
// which is why the checks use isHidden(), the widget's own flag, and not isVisible(), which would
// be false for both buttons.
void TestEditSuggestPopup::popupShowsOneButtonForItsTarget()
{
    QWidget parent;
    QTextEdit edit(&parent);
    EditSuggestPopup popup(&edit, &parent);
    ImageTextSnippet image;
    image.start = 3;
    // The end is the last character of the markup, not the one after it: 11 characters from 3 on
    // end at 13.
    image.end = 13;
    image.text = QStringLiteral("![a](b.png)");
    MarkdownTable table = MarkdownParser::parseTable(QStringLiteral("| a |\n|---|\n| b |")).first();

    popup.setTargetImage(QStringLiteral("/tmp/x.md"), image);
    popup.setTargetTable(QStringLiteral("/tmp/y.md"), table);
    QVERIFY(popup.btnSettings()->isHidden());
    QVERIFY(!popup.btnEditing()->isHidden());
    QCOMPARE(popup.size(), QSize(28, 28));
    QCOMPARE(popup.docFilePath(), QStringLiteral("/tmp/y.md"));
    // The delimiter row is not counted, so the three lines of this table give two rows: the header
    // and one body row.
    QCOMPARE(popup.targetTable().rowCount, 2);

    // Going back to the picture shows that the switch works in both directions and that the table
    // button does not stay behind.
    popup.setTargetImage(QStringLiteral("/tmp/x.md"), image);
    QVERIFY(!popup.btnSettings()->isHidden());
    QVERIFY(popup.btnEditing()->isHidden());
    QCOMPARE(popup.size(), QSize(28, 28));
    QCOMPARE(popup.targetImage().text, image.text);
}

// Checks the order of events after a click: the popup hides first, the request goes out with the
// file path and the picture, and the dialog follows. The popup's visibility has to be sampled
// inside the slot, since after the click returns it would be hidden in either order.
void TestEditSuggestPopup::settingsButtonHidesAndRequestsTheDialog()
{
    showEditor(QString::fromUtf8(kSuggestDocument));
    moveCaret(QString::fromUtf8(kSuggestDocument).indexOf(QStringLiteral("b.png")));
    EditSuggestPopup *popup = m_edit->suggestPopup();
    QTRY_VERIFY(popup->isVisible());
    QList<ImageTextSnippet> requested;
    bool hiddenFirst = false;
    connect(m_edit, &MarkdownDocumentEdit::imageSettingsRequested, this,
            [&](const QString &path, const ImageTextSnippet &snippet) {
                QCOMPARE(path, QStringLiteral("/tmp/notes.md"));
                hiddenFirst = !popup->isVisible();
                requested << snippet;
            });
    // The request opens the picture's settings dialog; cancelled, it
    // changes nothing.
    ScriptedModalCalls modal;
    QString dialogImage;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        auto *settings = qobject_cast<ImageSettingsDialog *>(&dialog);
        // Minus one is neither Accepted nor Rejected. With a dialog of another type dialogImage
        // also stays empty, so the check on its text below fails rather than passing by accident.
        if (!settings)
            return -1;
        dialogImage = settings->resultText();
        // The cast keeps both returns of the lambda at int; an int and an enum would give two
        // different deduced return types, which does not compile.
        return int(QDialog::Rejected);
    }));
    const QString before = m_edit->toPlainText();
    QTest::mouseClick(popup->btnSettings(), Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    QVERIFY(hiddenFirst);
    QCOMPARE(requested.first().text, QStringLiteral("![a](b.png)"));
    QVERIFY(!popup->isVisible());
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY2(dialogImage.contains(QStringLiteral("(b.png)")), qPrintable(dialogImage));
    QCOMPARE(m_edit->toPlainText(), before);
}

// Edits the same cell twice, first cancelling and then accepting. The first half proves that the
// grid works on its own model, since a changed cell leaves the document alone until the dialog is
// accepted.
void TestEditSuggestPopup::editButtonOpensTheTableDialog()
{
    const QString text = QString::fromUtf8(kSuggestDocument);
    showEditor(text);
    moveCaret(text.indexOf(QStringLiteral("apple")));
    EditSuggestPopup *popup = m_edit->suggestPopup();
    QTRY_VERIFY(popup->isVisible());

    // Cancelled: nothing changes and the popup stays hidden.
    ScriptedModalCalls modal;
    bool popupHidden = false;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        popupHidden = !popup->isVisible();
        auto *tableDialog = qobject_cast<TableEditingDialog *>(&dialog);
        if (!tableDialog)
            return -1;
        // Row 0 of the model is the header, so index (1, 0) is the first cell of the first body
        // row, the one that holds apple.
        tableDialog->model()->setData(tableDialog->model()->index(1, 0), QStringLiteral("cherry"));
        return int(QDialog::Rejected);
    }));
    QTest::mouseClick(popup->btnEditing(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY(popupHidden);
    QCOMPARE(m_edit->toPlainText(), text);
    QVERIFY(!popup->isVisible());

    // Accepted: the table is written back in place.
    m_edit->suggestActionsOnCursorChanged();
    // The caret has not moved since the cancelled dialog, so nothing would bring the popup back by
    // itself; the direct call above makes the editor look at the caret again.
    QTRY_VERIFY(popup->isVisible());
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        auto *tableDialog = qobject_cast<TableEditingDialog *>(&dialog);
        tableDialog->model()->setData(tableDialog->model()->index(1, 0), QStringLiteral("cherry"));
        dialog.accept();
        return dialog.result();
    }));
    QTest::mouseClick(popup->btnEditing(), Qt::LeftButton);
    QString expected = text;
    // Writing back pads each column to one width: the first becomes 6 wide because of cherry and
    // its delimiter grows to a colon and five dashes. Rows that were not edited change their
    // spacing as well, so the whole table is replaced in the expected text.
    expected.replace(QStringLiteral("| Fruit | Qty |\n| :-- | --: |\n| apple | 3 |\n| pear | 12 |"),
                     QStringLiteral("| Fruit  | Qty   |\n| :----- | ----: |\n| cherry | 3     |\n| pear   | 12    |"));
    QCOMPARE(m_edit->toPlainText(), expected);
}

// The first two rows shift the table before the result is written, and it has to land in the new
// place. In the last row there is no table left to write to, so nothing may be written.
void TestEditSuggestPopup::gridFollowsItsTable_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("written");
    QTest::newRow("text above typed while the grid is open") << "typed above" << true;
    QTest::newRow("text above undone before the grid opens") << "undone above" << true;
    QTest::newRow("table removed while the grid is open") << "removed" << false;
}

// The table position known to the popup can be out of date by the time the grid opens or its
// result is written. Each row makes a different change to the document and then checks that the
// grid found the right table, or refused to close when there was none.
void TestEditSuggestPopup::gridFollowsItsTable()
{
    QFETCH(QString, change);
    QFETCH(bool, written);
    const QString original = QString::fromUtf8(kSuggestDocument);
    const QString tableText = QStringLiteral("| Fruit | Qty |\n| :-- | --: |\n| apple | 3 |\n| pear | 12 |");
    const QString rewritten =
        QStringLiteral("| Fruit  | Qty   |\n| :----- | ----: |\n| cherry | 3     |\n| pear   | 12    |");
    const QString intro = QStringLiteral("An introduction typed later.\n\n");
    showEditor(original);
    TextChangeHistory *history = m_edit->changeHistory();
    // The short pause lets the inserted paragraph become a history step of its own soon after the
    // edit. The first item is created while the text is still the original, which gives Ctrl+Z a
    // state to return to.
    history->setPauseInterval(1);
    history->createFirstItem();
    EditSuggestPopup *popup = m_edit->suggestPopup();

    if (change == QLatin1String("undone above")) {
        // A paragraph typed above the table; the pencil found the table
        // below it; Ctrl+Z takes the paragraph away, the pencil stays.
        QTextCursor top(m_edit->document());
        top.insertText(intro);
        // Undo can only take the paragraph away once it has been recorded, so the test waits for
        // the history to reach index 1 before going on.
        QTRY_COMPARE(history->currentIndex(), 1);
        moveCaret(m_edit->toPlainText().indexOf(QStringLiteral("apple")));
        QTRY_VERIFY(popup->isVisible() && !popup->btnEditing()->isHidden());
        // The table moved from 33 to 63, because the inserted text is 28 characters and two line
        // breaks long. After the undo it is back at 33, and the popup is still on screen when its
        // button is clicked.
        QCOMPARE(popup->targetTable().start, original.indexOf(tableText) + intro.length());
        QTest::keyClick(m_edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_edit->toPlainText(), original);
        QVERIFY(popup->isVisible());
    } else {
        moveCaret(original.indexOf(QStringLiteral("apple")));
        QTRY_VERIFY(popup->isVisible() && !popup->btnEditing()->isHidden());
    }

    ScriptedModalCalls modal;
    bool openedOnTheTable = false;
    bool stayedOpen = false;
    QString note;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        auto *grid = qobject_cast<TableEditingDialog *>(&dialog);
        if (!grid)
            return -1;
        // The dialog is shown here because the checks below tell a grid that stayed open from one
        // that closed by its visibility, and the label's isVisible() needs a visible dialog too.
        dialog.show();
        auto *gone = grid->findChild<QLabel *>(QStringLiteral("labelTableGone"));
        // Read before the cell is changed. It covers two things at once: no notice about a missing
        // table on opening, and a grid filled from the right table. A missing label counts as no
        // notice.
        openedOnTheTable = (!gone || gone->isHidden())
                           && grid->model()->data(grid->model()->index(1, 0)).toString() == QLatin1String("apple");
        grid->model()->setData(grid->model()->index(1, 0), QStringLiteral("cherry"));
        // The document changes while the grid is open (an outline edit, an
        // outside change taken in).
        QTextCursor cursor(m_edit->document());
        if (change == QLatin1String("typed above")) {
            // A new cursor stands at position 0, so the text goes in front of everything and moves
            // the table by 30 characters while the grid is open.
            cursor.insertText(intro);
        } else if (change == QLatin1String("removed")) {
            const int at = m_edit->toPlainText().indexOf(tableText);
            cursor.setPosition(at);
            // Keeping the anchor selects the 57 characters of the table, and the insertion then
            // replaces them in one edit.
            cursor.setPosition(at + tableText.length(), QTextCursor::KeepAnchor);
            cursor.insertText(QStringLiteral("No table any more."));
        }
        grid->buttonBox()->button(QDialogButtonBox::Ok)->click();
        // A click on OK does not have to close the dialog. Whether it did is the result that
        // separates the rows, and it is checked after the lambda has returned.
        stayedOpen = dialog.isVisible();
        if (!stayedOpen)
            return dialog.result();
        note = gone && gone->isVisible() ? gone->text() : QString();
        // QVERIFY2 expands to a bare return, which does not fit a lambda that returns int, so a
        // fault in the picture is reported as a warning here.
        const QString fault = WidgetGrab::grabAndCheck(&dialog, suggestScreensFolder(), QStringLiteral("table_gone"));
        if (!fault.isEmpty())
            qWarning("%s", qPrintable(fault));
        // The grid keeps what was typed into it.
        if (grid->model()->data(grid->model()->index(1, 0)).toString() != QLatin1String("cherry"))
            note.clear();
        // A grid that stayed open has to be closed by the script itself; Cancel is the way out
        // that its notice offers.
        grid->buttonBox()->button(QDialogButtonBox::Cancel)->click();
        return dialog.result();
    }));
    // Taken before the click, since the removal happens inside the scripted answer. The expected
    // text for the removed table is built from this state.
    const QString before = m_edit->toPlainText();
    QTest::mouseClick(popup->btnEditing(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY(openedOnTheTable);
    if (written) {
        QVERIFY(!stayedOpen);
        // The introduction is part of the result only when it was typed while the grid was open;
        // in the undone row it is gone again before the click.
        QString expected = change == QLatin1String("typed above") ? intro + original : original;
        expected.replace(tableText, rewritten);
        QCOMPARE(m_edit->toPlainText(), expected);
    } else {
        QVERIFY(stayedOpen);
        QCOMPARE(note, QStringLiteral("The table is no longer in the document: its text was changed or removed. "
                                      "Copy what you need from the grid, or Cancel."));
        QString expected = before;
        expected.replace(tableText, QStringLiteral("No table any more."));
        QCOMPARE(m_edit->toPlainText(), expected);
    }
}

// Each expected text differs from its input only by the size written after the captions, as in
// ![b](b.png) turning into ![b||50%x50%](b.png). Tabs, trailing blanks and no-break spaces have to
// come through unchanged, including those inside a caption.
void TestEditSuggestPopup::applyToAllImagesChangesOnlyTheMarkups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString nbsp(QChar(0x00a0));
    QTest::newRow("no-break spaces around the pictures")
        << QStringLiteral("Price:%1100%1EUR\n\n![a](a.png)%1and ![b](b.png)%1end").arg(nbsp)
        << QStringLiteral("Price:%1100%1EUR\n\n![a||50%x50%](a.png)%1and ![b||50%x50%](b.png)%1end").arg(nbsp);
    QTest::newRow("no-break space in another caption")
        << QStringLiteral("![Old%1photo](old.png) beside ![b](b.png)").arg(nbsp)
        << QStringLiteral("![Old%1photo||50%x50%](old.png) beside ![b||50%x50%](b.png)").arg(nbsp);
    QTest::newRow("tabs, blanks and a line of one no-break space")
        << QStringLiteral("\tindented ![a](a.png)  \n%1\n![b](b.png)").arg(nbsp)
        << QStringLiteral("\tindented ![a||50%x50%](a.png)  \n%1\n![b||50%x50%](b.png)").arg(nbsp);
}

// Texts are compared through TextDocumentText::fileText() because QTextDocument's toPlainText()
// turns no-break spaces into plain ones and would hide the very loss this test looks for. The
// first comparison makes sure the editor holds the input unchanged before the dialog touches it.
void TestEditSuggestPopup::applyToAllImagesChangesOnlyTheMarkups()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    showEditor(text);
    QCOMPARE(TextDocumentText::fileText(m_edit->document()), text);
    // The caret goes into the caption of the second picture, yet the first one is expected to
    // change as well; that is what shows the box applies to the whole document.
    moveCaret(text.indexOf(QStringLiteral("![b]")) + 2);
    EditSuggestPopup *popup = m_edit->suggestPopup();
    QTRY_VERIFY(popup->isVisible() && !popup->btnSettings()->isHidden());

    // "50%" for every picture of the document, then OK.
    ScriptedModalCalls modal;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        auto *applyToAll = dialog.findChild<CustomCheckBox *>(QStringLiteral("checkBoxApplyToAllImages"));
        QWidget *scale = dialog.findChild<QWidget *>(QStringLiteral("btnScale50Percent"));
        auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (!applyToAll || !scale || !buttons)
            return -1;
        applyToAll->setChecked(true);
        QTest::mousePress(scale, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QTest::mouseRelease(scale, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        buttons->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    }));
    QTest::mouseClick(popup->btnSettings(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(TextDocumentText::fileText(m_edit->document()), expected);
}

// The picture counts as under the caret from within its markup up to the closing parenthesis. The
// target carries document positions: start 15 and an inclusive end of 25 for this text.
void TestEditSuggestPopup::popupOverImage()
{
    const QString text = QString::fromUtf8(kSuggestDocument);
    showEditor(text);
    EditSuggestPopup *popup = m_edit->suggestPopup();
    const int imageStart = text.indexOf(QStringLiteral("![a]"));
    moveCaret(imageStart + 4);
    QVERIFY(!popup->isVisible()); // not within the caret move itself
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(!popup->btnSettings()->isHidden());
    QVERIFY(popup->btnEditing()->isHidden());
    QCOMPARE(popup->targetImage().start, imageStart);
    QCOMPARE(popup->targetImage().end, imageStart + 10);
    QCOMPARE(popup->docFilePath(), QStringLiteral("/tmp/notes.md"));
    const QRect caret = m_edit->customCursorRect(m_edit->textCursor());
    // The popup is a sibling of the editor, so the editor's own offset is added to the caret
    // rectangle. With the editor at (40, 30), a caret with left 100 and bottom 60 puts it at (140,
    // 91), one pixel below the caret. A caret left of the viewport counts as 0.
    QCOMPARE(popup->pos(), QPoint(m_edit->x() + qMax(caret.left(), 0), m_edit->y() + caret.bottom() + 1));
    const QString fault = WidgetGrab::grabAndCheck(m_window, suggestScreensFolder(), QStringLiteral("popup_over_image"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Right after the closing parenthesis the caret is out of the markup.
    moveCaret(imageStart + 11);
    QTRY_VERIFY(!popup->isVisible());
}

// Each row names the text in front of the caret. The table reaches to the end of its last line,
// position 90, which is one past its last pipe; one line break further, at 91, the popup has to
// go.
void TestEditSuggestPopup::popupOverTableLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("shown");
    QTest::newRow("header") << "| Fruit" << true;
    QTest::newRow("delimiter row") << "| :-- | -" << true;
    QTest::newRow("body row start") << "| pear" << true;
    QTest::newRow("end of the last line") << "| pear | 12 |" << true;
    QTest::newRow("blank line under the table") << "| pear | 12 |\n" << false;
    QTest::newRow("heading") << "# No" << false;
}

void TestEditSuggestPopup::popupOverTableLines()
{
    QFETCH(QString, before);
    QFETCH(bool, shown);
    const QString text = QString::fromUtf8(kSuggestDocument);
    showEditor(text);
    EditSuggestPopup *popup = m_edit->suggestPopup();
    // First shown over the image, so that a hidden popup is a decision.
    moveCaret(text.indexOf(QStringLiteral("b.png")));
    QTRY_VERIFY(popup->isVisible());
    const int at = text.indexOf(before);
    QVERIFY(at >= 0);
    moveCaret(at + before.length());
    if (shown) {
        // The popup is already visible from the picture, so waiting for visibility would succeed
        // at once with the old target. The change of button is what tells that the new caret
        // position has been handled.
        QTRY_VERIFY(!popup->btnEditing()->isHidden());
        QVERIFY(popup->isVisible());
        QVERIFY(popup->btnSettings()->isHidden());
        QCOMPARE(popup->targetTable().rowCount, 3);
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("body row start")) {
            const QString fault =
                WidgetGrab::grabAndCheck(m_window, suggestScreensFolder(), QStringLiteral("popup_over_table"));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    } else {
        QTRY_VERIFY(!popup->isVisible());
    }
}

// Ties the parsed positions to the document: table, rows and cells are all counted from the start
// of the text, not from the start of the table. The editor's detection is called directly, so no
// waiting for the popup is needed.
void TestEditSuggestPopup::tableTargetCarriesDocumentPositions()
{
    const QString text = QString::fromUtf8(kSuggestDocument);
    showEditor(text);
    moveCaret(text.indexOf(QStringLiteral("pear")));
    const MarkdownTable table = m_edit->detectTableUnderCursor();
    QCOMPARE(table.start, text.indexOf(QStringLiteral("| Fruit")));
    QCOMPARE(table.end, text.indexOf(QStringLiteral("12 |")) + 3);
    QCOMPARE(table.rowCount, 3);
    QCOMPARE(table.columnCount, 2);
    for (const MarkdownTableRow &row : table.rows) {
        QCOMPARE(text.at(row.start), QLatin1Char('|'));
        // Cell ends are inclusive, hence the added 1. The span may include the blanks around the
        // content while the cell's text does not, so the piece is trimmed before comparing.
        for (const MarkdownTableCell &cell : row.cells)
            QCOMPARE(text.mid(cell.start, cell.end - cell.start + 1).trimmed(), cell.text);
    }
    QCOMPARE(table.rows.at(2).cells.at(1).text, QStringLiteral("12"));

    moveCaret(text.indexOf(QStringLiteral("The end")));
    // A start of -1 is how a missing table is reported; a picture has isValid() for the same
    // purpose.
    QCOMPARE(m_edit->detectTableUnderCursor().start, -1);
    QVERIFY(!m_edit->detectImageUnderCursor().isValid());
}

void TestEditSuggestPopup::gridRewritesOnlyTheTableOfALongParagraph()
{
    // A table right under a long run of text lines, with no blank line
    // between them: the table begins at its header row, so the grid's OK
    // rewrites the table and none of the lines above it.
    QString above;
    for (int i = 0; i < 2000; ++i)
        above += QStringLiteral("Line %1 of a long paragraph without blank lines\n").arg(i);
    const QString tableText = QStringLiteral("| Fruit | Qty |\n| :-- | --: |\n| apple | 3 |\n| pear | 12 |");
    const QString below = QStringLiteral("\n\nThe end");
    const QString text = above + tableText + below;
    showEditor(text);
    EditSuggestPopup *popup = m_edit->suggestPopup();
    moveCaret(text.indexOf(QStringLiteral("apple")));
    QTRY_VERIFY(popup->isVisible() && !popup->btnEditing()->isHidden());
    // The start equals the length of the text above, so the table begins exactly at its header
    // row. The end is one less than the sum of both lengths because it is inclusive.
    QCOMPARE(popup->targetTable().start, above.length());
    QCOMPARE(popup->targetTable().end, above.length() + tableText.length() - 1);
    QCOMPARE(popup->targetTable().rowCount, 3);
    QCOMPARE(popup->targetTable().rows.at(0).cells.at(0).text, QStringLiteral("Fruit"));
    QCOMPARE(m_edit->detectTableUnderCursor().start, above.length());

    // The text lines around it hold no table.
    moveCaret(text.indexOf(QStringLiteral("Line 1000")));
    // The popup has to disappear in the middle of the paragraph and come back in the table,
    // although no blank line separates the two.
    QTRY_VERIFY(!popup->isVisible());
    moveCaret(text.indexOf(QStringLiteral("pear")));
    QTRY_VERIFY(popup->isVisible());

    ScriptedModalCalls modal;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        auto *grid = qobject_cast<TableEditingDialog *>(&dialog);
        if (!grid)
            return -1;
        grid->model()->setData(grid->model()->index(1, 0), QStringLiteral("cherry"));
        dialog.accept();
        return dialog.result();
    }));
    QTest::mouseClick(popup->btnEditing(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(m_edit->toPlainText(),
             above + QStringLiteral("| Fruit  | Qty   |\n| :----- | ----: |\n| cherry | 3     |\n| pear   | 12    |")
                 + below);
}

// The document is long on both sides of the table, and the edits are real key presses and cursor
// changes, so a result kept from an earlier parse would show up as a wrong text, row count or
// start.
void TestEditSuggestPopup::tableTargetFollowsTheEdits()
{
    // A table in a long document, edited while the caret stays in it: the
    // popup's table is always the one the text now holds.
    QString text;
    for (int i = 0; i < 1500; ++i)
        text += QStringLiteral("- item %1 of a list without blank lines\n").arg(i);
    text += QStringLiteral("\n| Fruit | Qty |\n| :-- | --: |\n| apple | 3 |\n| pear | 12 |\n\n");
    for (int i = 0; i < 1500; ++i)
        text += QStringLiteral("Line %1 below\n").arg(i);
    showEditor(text);
    EditSuggestPopup *popup = m_edit->suggestPopup();
    const int tableStart = text.indexOf(QStringLiteral("| Fruit"));
    moveCaret(text.indexOf(QStringLiteral("apple")) + 5);
    QTRY_VERIFY(popup->isVisible() && !popup->btnEditing()->isHidden());
    QCOMPARE(popup->targetTable().rowCount, 3);

    // Typed into a cell: the same table, with the new text.
    QTest::keyClicks(m_edit, QStringLiteral("s"));
    // The popup was visible before the key press and stays so, which makes the cell's text the
    // thing to wait for. Row 1 is the first body row, after the header.
    QTRY_COMPARE(popup->targetTable().rows.at(1).cells.at(0).text, QStringLiteral("apples"));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->targetTable().start, tableStart);

    // A new row under the last one.
    moveCaret(m_edit->toPlainText().indexOf(QStringLiteral("12 |")) + 4);
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(m_edit, Qt::Key_Return);
    // The caret now stands on an empty line, which ends the table. The popup must hide here and
    // return when the typed line has become the fourth row.
    QTRY_VERIFY(!popup->isVisible());
    QTest::keyClicks(m_edit, QStringLiteral("| fig | 1 |"));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->targetTable().rowCount, 4);
    QCOMPARE(popup->targetTable().rows.at(3).cells.at(0).text, QStringLiteral("fig"));

    // Lines typed above the table move it.
    QTextCursor top(m_edit->document());
    top.insertText(QStringLiteral("Intro\n\n"));
    moveCaret(m_edit->toPlainText().indexOf(QStringLiteral("pear")));
    // Five letters and two line breaks make 7 characters, so the start moves by exactly that. It
    // is compared with the popup's target and with a fresh detection, which have to agree.
    QTRY_COMPARE(popup->targetTable().start, tableStart + 7);
    QCOMPARE(m_edit->detectTableUnderCursor().start, tableStart + 7);

    // The delimiter row broken: no table any more.
    const int delimiter = m_edit->toPlainText().indexOf(QStringLiteral("| :-- |"));
    QTextCursor broken(m_edit->document());
    // Selects the three characters of the first delimiter cell, from 2 to 5 after the pipe. With
    // an x in their place the second line no longer is a delimiter row, and the lines around it
    // are plain text.
    broken.setPosition(delimiter + 2);
    broken.setPosition(delimiter + 5, QTextCursor::KeepAnchor);
    broken.insertText(QStringLiteral("x"));
    moveCaret(m_edit->toPlainText().indexOf(QStringLiteral("apples")));
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(m_edit->detectTableUnderCursor().start, -1);
}

// An editor that had no parent when it was made still has to place its popup in the window it is
// later moved to. A popup left without a parent would be a top-level window, which isWindow()
// would report. The local editor is deleted through m_window.
void TestEditSuggestPopup::popupFollowsTheEditorIntoItsContainer()
{
    // The panel makes its editor first and then puts it into its container.
    auto *edit = new MarkdownDocumentEdit();
    m_window = new QWidget;
    m_window->resize(500, 300);
    edit->setParent(m_window);
    edit->setGeometry(10, 10, 480, 280);
    edit->setPlainText(QStringLiteral("![a](b.png)"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTextCursor cursor(edit->document());
    // Position 3 lies right after the letter in the caption, well inside the markup.
    cursor.setPosition(3);
    edit->setTextCursor(cursor);
    QTRY_VERIFY(edit->suggestPopup()->isVisible());
    QCOMPARE(edit->suggestPopup()->parentWidget(), m_window);
    QVERIFY(!edit->suggestPopup()->isWindow());
}

// The arrow tip lies on the right edge, 14 pixels from the top or, after the switch, 14 from the
// bottom: 96 less 14 gives 82. Geometry and painting are checked separately, so a moved tip
// without a repaint is noticed.
void TestEditSuggestPopup::quickToolbarSizeAndArrow()
{
    QWidget parent;
    parent.resize(200, 200);
    QuickInsertingToolbar toolbar(&parent);
    QCOMPARE(toolbar.objectName(), QStringLiteral("QuickInsertingToolbar"));
    QCOMPARE(toolbar.size(), QSize(44, 96));
    QCOMPARE(toolbar.btnInsertTable()->size(), QSize(22, 22));
    QCOMPARE(toolbar.btnInsertImage()->toolTip(), QStringLiteral("Insert Image"));
    QCOMPARE(toolbar.btnInsertScreenshot()->toolTip(), QStringLiteral("Insert Screenshot"));
    QCOMPARE(toolbar.btnInsertTable()->toolTip(), QStringLiteral("Insert Table"));
    QVERIFY(toolbar.arrowAtTop());
    QCOMPARE(toolbar.arrowTip(), QPoint(44, 14));

    // The arrow strip right of the bubble is painted only where the arrow
    // is: there it has the bubble's colour, elsewhere the colour of a spot
    // in the strip that nothing paints.
    auto arrowPainted = [&](int y) {
        // Each call renders the toolbar afresh and so sees the current arrow side. Column 41 lies
        // in the strip; the reference at height 48 is halfway down, far from both arrow places.
        const QImage image = toolbar.grab().toImage();
        return image.pixel(41, y) != image.pixel(43, 48);
    };
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QVERIFY(arrowPainted(14));
    QVERIFY(!arrowPainted(82));
    QString fault = WidgetGrab::grabAndCheck(&toolbar, suggestScreensFolder(), QStringLiteral("quick_toolbar_top"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    toolbar.setArrowAtTop(false);
    QCOMPARE(toolbar.arrowTip(), QPoint(44, 82));
    QVERIFY(arrowPainted(82));
    QVERIFY(!arrowPainted(14));
    fault = WidgetGrab::grabAndCheck(&toolbar, suggestScreensFolder(), QStringLiteral("quick_toolbar_bottom"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The spies are made before the first click. Clicking one button and checking that the other two
// signals stayed silent rules out crossed connections.
void TestEditSuggestPopup::quickToolbarButtonsReport()
{
    QWidget parent;
    QuickInsertingToolbar toolbar(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy image(&toolbar, &AbstractQuickInsertingToolbar::btnInsertImageClicked);
    QSignalSpy screenshot(&toolbar, &AbstractQuickInsertingToolbar::btnInsertScreenshotClicked);
    QSignalSpy table(&toolbar, &AbstractQuickInsertingToolbar::btnInsertTableClicked);
    QTest::mouseClick(toolbar.btnInsertScreenshot(), Qt::LeftButton);
    QCOMPARE(screenshot.count(), 1);
    QCOMPARE(image.count() + table.count(), 0);
    QTest::mouseClick(toolbar.btnInsertImage(), Qt::LeftButton);
    QTest::mouseClick(toolbar.btnInsertTable(), Qt::LeftButton);
    QCOMPARE(image.count(), 1);
    QCOMPARE(table.count(), 1);
}

void TestEditSuggestPopup::quickToolbarInTheEditor()
{
    // Registration comes before showEditor(), so the maker is in place when the editor is
    // constructed. The qobject_cast below then gives null if the editor got no toolbar or one of
    // another class.
    QuickInsertingToolbar::registerWithEditors();
    showEditor(QStringLiteral("First\n\nLast"));
    auto *toolbar = qobject_cast<QuickInsertingToolbar *>(m_edit->quickInsertingToolbar());
    QVERIFY(toolbar);
    moveCaret(6); // the empty line
    QTRY_VERIFY(toolbar->isVisible());
    QCOMPARE(toolbar->parentWidget(), m_window);
    const QRect caret = m_edit->currentCursorRect();
    // The toolbar stands left of the caret but is never pushed further left than the editor's
    // edge. With a width of 44, a caret at 10 gives 5, less 5, so the toolbar starts at the
    // editor's x; a caret at 60 gives 16, less 5, so it starts 11 pixels further in.
    QCOMPARE(toolbar->x(), m_edit->x() + qMax(5, caret.left() - toolbar->width()) - 5);
    const QString fault = WidgetGrab::grabAndCheck(m_window, suggestScreensFolder(), QStringLiteral("quick_toolbar_editor"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The table button runs the editor's insert-table command.
    QTest::mouseClick(toolbar->btnInsertTable(), Qt::LeftButton);
    // The delimiter row of the inserted table is enough as proof: three columns, aligned left,
    // centred and right.
    QVERIFY(m_edit->toPlainText().contains(QStringLiteral("| :-- | :-: | --: |")));
}

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included after it;
// without that its meta-object would be missing when linking.
QUILLORY_TEST_MAIN_GUI(TestEditSuggestPopup)
#include "tst_editsuggestpopup.moc"
