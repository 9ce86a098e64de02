/*
 * Drives a rich-text editing panel through its public calls, toolbar signals and simulated keys,
 * then compares the resulting document, the bytes on disk, the toolbar state and the painted
 * pixels with what is expected. Most tests start from a fixture that copies a sample letter into a
 * temporary project folder and opens it in a panel, so the sample itself is never written. Saves,
 * history steps and repaints may finish later than the call that starts them, so those checks poll
 * with the QTRY macros instead of comparing once. The line-number tests read the inked rows out of
 * a picture and match them in order with the positions that the text layout reports. Preferences,
 * the signal bus and the panel factory are reached through static calls, so they are shared
 * between tests.
 */
#include "DocumentPanelTestSupport.h"
#include "RichTextTestSupport.h"

#include "app/editing/OpenFileItem.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/printpreview/PrintPreviewDialog.h"
#include "app/printpreview/PrintPreviewPanel.h"
#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/RichTextDocumentEditPanel.h"
#include "app/richtext/RichTextLinkPopup.h"
#include "app/richtext/RichTextPanels.h"
#include "app/richtext/toolbar/RichTextToolbar.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "app/shell/SignalBus.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "core/markdown/OutlineHeading.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Adjacent string literals are joined by the compiler, so QUILLORY_SOURCE_DIR has to expand to a
// literal. The result does not depend on the directory the test is started from.
const char *const RICH_PANEL_SAMPLE = QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt";

// The sample letter copied into a project folder, opened in a panel.
struct RichPanelFixture
{
    // The member order matters: members are destroyed last to first, so the panel goes before the
    // FileTask it was given a pointer to, and the folder is removed only after both.
    QTemporaryDir root;
    QString project;
    QString document;
    QString original;
    FileTask fileTask;
    std::unique_ptr<RichTextDocumentEditPanel> panel;

    // Reports failure by its return value because QVERIFY can only return from a void function.
    // Callers wrap the call in QVERIFY, and must not touch the panel after a false result, as it
    // may still be null.
    bool setUp()
    {
        if (!root.isValid())
            return false;
        project = root.filePath(QStringLiteral("Garden Journal"));
        document = project + QStringLiteral("/Letter.rtxt");
        if (!QDir().mkpath(project) || !QFile::copy(QString::fromUtf8(RICH_PANEL_SAMPLE), document))
            return false;
        // Read before the panel exists, so this is the text as it stood before the panel could
        // have changed anything.
        original = FileUtils::readFileToString(document);
        panel = std::make_unique<RichTextDocumentEditPanel>(&fileTask, nullptr);
        panel->resize(900, 640);
        panel->setProjectPath(project);
        panel->setFileItem(OpenFileItem(QStringLiteral("Letter.rtxt"), document, QString()));
        return panel->contentLoaded();
    }

    // Set up and shown, with the line-number margin.
    bool showWithLineNumbers()
    {
        // The preference is set before setUp() creates the panel, so the editor is built with the
        // margin already wanted.
        PreferencesData::get()->setEditorShowLineNumber(true, true);
        if (!setUp())
            return false;
        panel->show();
        // The window has to be exposed first: isVisible() is false for a child whose window has
        // not been shown, and the && keeps that order.
        return QTest::qWaitForWindowExposed(panel.get()) && panel->richTextEdit()->lineNumberArea()->isVisible();
    }
};

// The first and last inked row of each number in the line-number margin of
// a picture of the editor (the margin at band).
QVector<QPair<int, int>> richPanelNumberInk(const QImage &picture, const QRect &band)
{
    // The pixel one step inside the top left corner stands for the blank margin, so no digit may
    // cover it. Comparing with it, and not with a fixed colour, keeps the scan independent of the
    // theme.
    const QRgb background = picture.pixel(band.left() + 1, band.top() + 1);
    QVector<QPair<int, int>> rows;
    // A start of -1 means that no run of inked rows is open.
    int start = -1;
    // Goes one row past the band on purpose. That extra row is never read, since the inner loop
    // checks y first, and so counts as blank, which closes a run that touches the bottom edge.
    // With a band of rows 0 to 99 and ink on 90 to 99, the pass at y = 100 appends {90, 99}.
    for (int y = band.top(); y <= band.bottom() + 1; ++y) {
        bool inked = false;
        // A row is inked as soon as one pixel differs from the background by more than 40 of 255
        // grey levels, which leaves out faint smoothing at the edges of digits. Digits side by
        // side share their rows and so give one run. Two numbers that touch or overlap vertically
        // also give one run, which callers notice as a count that is too low.
        for (int x = band.left(); y <= band.bottom() && x <= band.right() && !inked; ++x)
            inked = qAbs(qGray(picture.pixel(x, y)) - qGray(background)) > 40;
        if (inked && start < 0)
            start = y;
        if (!inked && start >= 0) {
            rows.append({start, y - 1});
            start = -1;
        }
    }
    return rows;
}

// The editor as the screen shows it now (what was last painted), not as a
// fresh grab would paint it.
QImage richPanelOnScreen(RichTextDocumentEdit *edit)
{
    // Grabs the whole window from the screen and cuts the editor out of it, because
    // QWidget::grab() would paint the editor anew and hide a repaint that never came. The cut uses
    // widget coordinates as pixel coordinates, which agree at a device pixel ratio of 1.
    QWidget *window = edit->window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint at = edit->mapTo(window, QPoint(0, 0));
    return shot.copy(QRect(at, edit->size())).convertToFormat(QImage::Format_RGB32);
}

// Empty when the numbers inked in the picture stand where the editor's
// margin places them, one ink for each place, each centred on its line's
// first line by the layout's own positions; else what differs.
QString richPanelNumbersFollowTheLayout(RichTextDocumentEdit *edit, const QImage &picture)
{
    const QRect band = edit->lineNumberArea()->geometry();
    const QVector<QPair<int, int>> inks = richPanelNumberInk(picture, band);
    const QVector<DocumentEdit::LineNumberPlace> places = edit->lineNumberPlaces();
    // The counts are compared first because the loop pairs ink and place by index. A missing
    // number, or two printed over each other, ends here and would otherwise shift the later pairs.
    if (inks.size() != places.size())
        return QStringLiteral("%1 numbers inked for %2 places").arg(inks.size()).arg(places.size());
    // Turns document coordinates into the editor's own, which are those of the picture. With the
    // viewport at 0 and the bar at 120, a line at 150 in the document is expected at row 30.
    const int offset = edit->viewport()->geometry().top() - edit->verticalScrollBar()->value();
    for (int i = 0; i < places.size(); ++i) {
        const QTextBlock block = edit->document()->findBlockByNumber(places.at(i).blockNumber);
        const QRectF bounds = edit->document()->documentLayout()->blockBoundingRect(block);
        // A wrapped paragraph has several lines but one number, which belongs beside the first.
        // The y of a QTextLine is relative to its block, so the top of the block is added to it
        // below.
        const QTextLine first = block.layout()->lineAt(0);
        const qreal top = offset + bounds.top() + first.y();
        const qreal bottom = top + first.height();
        // Ink rows are inclusive, hence the + 1 before halving: ink on rows 10 to 19 covers 10 to
        // 20 and has its centre at 15. A line from 4 to 26 also has its centre at 15, so off is 0.
        const qreal off = (inks.at(i).first + inks.at(i).second + 1) / 2.0 - (top + bottom) / 2.0;
        // One pixel of slack at either edge absorbs the rounding of fractional layout positions to
        // whole rows. The centre may be off by up to 3 pixels in either direction.
        if (inks.at(i).first < top - 1 || inks.at(i).second > bottom + 1 || qAbs(off) > 3)
            return QStringLiteral("line %1 (%2) spans %3 to %4; its number %5 to %6")
                .arg(block.blockNumber() + 1)
                .arg(block.text().left(20))
                .arg(top)
                .arg(bottom)
                .arg(inks.at(i).first)
                .arg(inks.at(i).second);
    }
    return QString();
}

// The first plain paragraph after the title, the caret at its end.
QTextBlock richPanelPlaceCaretInAParagraph(RichTextDocumentEdit *edit)
{
    // Starts at the second block and passes over empty ones and headings. If none is left, the
    // returned block is invalid and the caret has not moved, so callers check isValid() before
    // they go on.
    QTextBlock paragraph = edit->document()->firstBlock().next();
    while (paragraph.isValid() && (paragraph.text().isEmpty() || paragraph.blockFormat().headingLevel() > 0))
        paragraph = paragraph.next();
    if (paragraph.isValid()) {
        QTextCursor cursor(paragraph);
        cursor.movePosition(QTextCursor::EndOfBlock);
        edit->setTextCursor(cursor);
    }
    return paragraph;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data only fills a table, and its namesake then runs once for each row, fetching the columns by
// name with QFETCH.
class TestRichTextPanel : public QObject
{
    Q_OBJECT

private slots:
    void registeredCreatorMakesRichTextPanels();
    void letterOpensUnchangedAndSavesOnlyTheEdit();
    void undoGivesBackTheLetterByteForByte_data();
    void undoGivesBackTheLetterByteForByte();
    void untouchedFileKeepsItsBytes_data();
    void untouchedFileKeepsItsBytes();
    void previewRequestCarriesTheDocument();
    void scrollRatio_data();
    void scrollRatio();
    void textColumnsAreABorderlessOneByThreeTable();
    void tableOfThreeByFourHasEvenColumnsAndABorder_data();
    void tableOfThreeByFourHasEvenColumnsAndABorder();
    void caretShowsItsFormatsInTheToolbar();
    void printPreviewHtmlCentresAndCapsPictures();
    void toolbarCommandsOpenModalWindows_data();
    void toolbarCommandsOpenModalWindows();
    void editorWithToolbarIsDrawn();
    void lineNumbersStayBesideTheirLines_data();
    void lineNumbersStayBesideTheirLines();
    void lineNumbersBesideATable_data();
    void lineNumbersBesideATable();
    void lineNumbersFollowAnUndo_data();
    void lineNumbersFollowAnUndo();
};

// Makes a panel the way the application can, through the factory and its RichText kind, so the
// registration is tested along with the type of panel that comes out. The FileTask is declared
// before the panel and therefore outlives it.
void TestRichTextPanel::registeredCreatorMakesRichTextPanels()
{
    registerRichTextPanels();
    QVERIFY(DocumentPanelFactory::hasCreator(DocumentPanelFactory::RichText));
    FileTask fileTask;
    std::unique_ptr<DocumentEditPanel> panel(
        DocumentPanelFactory::create(DocumentPanelFactory::RichText, &fileTask, nullptr));
    auto *richPanel = qobject_cast<RichTextDocumentEditPanel *>(panel.get());
    QVERIFY(richPanel);
    QVERIFY(richPanel->isRichText());
    QVERIFY(qobject_cast<RichTextDocumentEdit *>(richPanel->documentEdit()));
    QVERIFY(richPanel->highlighter());
    // The editor was made without a parent; its link popup follows it into
    // the panel, to float over it.
    RichTextDocumentEdit *edit = richPanel->richTextEdit();
    QVERIFY(edit->parentWidget());
    QCOMPARE(edit->linkPopup()->parentWidget(), edit->parentWidget());
    QVERIFY(edit->linkPopup()->isHidden());
    // The registration is made through static calls and would otherwise last beyond this test, so
    // an empty creator takes its place.
    DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, {});
}

// A one-phrase edit must change that phrase in the file and nothing else. Before typing, the panel
// must report nothing to save, or a later difference could not be put down to the edit.
void TestRichTextPanel::letterOpensUnchangedAndSavesOnlyTheEdit()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEdit *edit = fixture.panel->richTextEdit();
    QVERIFY(edit->toPlainText().startsWith(QLatin1String("Letter to the allotment society")));
    QCOMPARE(edit->document()->firstBlock().blockFormat().headingLevel(), 1);
    // Loading, highlighting and laying out leave nothing to save.
    fixture.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.panel.get()));
    QVERIFY(!fixture.panel->hasUnsavedChanges());
    const QString fault = WidgetGrab::grabAndCheck(fixture.panel.get(), WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("panel-letter"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Nine is the length of "committee", so the caret lands directly behind the first occurrence
    // and before its comma. Typing there turns "committee," into "committee and friends,", the
    // pair that is handed to the comparison below.
    const int at = edit->toPlainText().indexOf(QLatin1String("committee")) + 9;
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(at);
    edit->setTextCursor(cursor);
    QTest::keyClicks(edit, QStringLiteral(" and friends"));
    QVERIFY(fixture.panel->hasUnsavedChanges());
    fixture.panel->save();
    // Polled because save() is not taken to be finished when it returns. The second wait looks at
    // the file itself, so a cleared flag alone does not pass for a written file.
    QTRY_VERIFY(!fixture.panel->hasUnsavedChanges());
    QTRY_VERIFY(FileUtils::readFileToString(fixture.document) != fixture.original);

    const QString saved = FileUtils::readFileToString(fixture.document);
    // Takes the old text, the new text and the one replacement that is allowed, and returns a
    // description of anything else that differs. An empty string is the pass, and the text becomes
    // the failure message.
    const QString otherChanges = richTextOtherChanges(fixture.original, saved, QStringLiteral("committee,"),
                                                      QStringLiteral("committee and friends,"));
    QVERIFY2(otherChanges.isEmpty(), qPrintable(otherChanges));
}

void TestRichTextPanel::undoGivesBackTheLetterByteForByte_data()
{
    // Both columns hold keywords that the test compares as strings. The last choice in each chain
    // there is a plain else, so a misspelt keyword would run the insert or the toolbar branch
    // without complaint.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("undo");
    QTest::newRow("typed into, Ctrl+Z") << "type" << "ctrl+z";
    QTest::newRow("section renamed in the mind map, its undo") << "rename" << "mind map";
    QTest::newRow("section added in the outline, the toolbar's undo") << "insert" << "toolbar";
}

// Goes from the original to one edit, back by undo and forward by redo, saving at each stop and
// comparing whole files. The history index tells the stops apart: 0 is the letter as opened, 1 is
// after the edit.
void TestRichTextPanel::undoGivesBackTheLetterByteForByte()
{
    QFETCH(QString, edit);
    QFETCH(QString, undo);
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    RichTextDocumentEdit *editor = panel->richTextEdit();
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    const QByteArray original = DocumentPanelTest::textBytes(fixture.document);
    // Pins the size of the sample, so that an altered letter is reported here and not as a
    // puzzling difference further down. Whoever edits the sample has to change this number too.
    QCOMPARE(original.size(), 1512);
    TextChangeHistory *history = editor->changeHistory();
    // A short pause lets typed text become a history step quickly, and the wait for index 1 below
    // depends on that step being recorded.
    history->setPauseInterval(20);
    QCOMPARE(history->currentIndex(), 0);

    // A heading of the letter's outline, at any depth.
    const std::function<std::shared_ptr<OutlineHeading>(const OutlineHeadingListPtr &, const QString &)> find =
        [&find](const OutlineHeadingListPtr &list, const QString &text) {
            // Searches depth first, each item before its children, and returns the first heading
            // with this exact text. The children may be null, so they are tested before the
            // recursion. The lambda sits in a named std::function because it has to call itself
            // through the captured reference.
            for (const std::shared_ptr<OutlineHeading> &item : *list) {
                if (item->text() == text)
                    return item;
                if (item->children()) {
                    if (std::shared_ptr<OutlineHeading> below = find(item->children(), text))
                        return below;
                }
            }
            return std::shared_ptr<OutlineHeading>();
        };
    const auto heading = [&](const QString &text) {
        // Builds the outline from the document as it is at the moment of the call, so a heading
        // found here matches the current text and not an earlier state.
        return find(OutlineHeading::fromRichText(editor->document()), text);
    };
    if (edit == QLatin1String("type")) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(editor->toPlainText().indexOf(QLatin1String("committee")) + 9);
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, QStringLiteral("s"));
    } else if (edit == QLatin1String("rename")) {
        QVERIFY(heading(QStringLiteral("What we ask for")));
        panel->renameOutlineSection(heading(QStringLiteral("What we ask for")), QStringLiteral("Our request"));
        panel->refreshOutline();
    } else {
        QVERIFY(heading(QStringLiteral("What we ask for")));
        panel->insertOutlineSectionAfter(heading(QStringLiteral("What we ask for")), QStringLiteral("Costs"));
        panel->refreshOutline();
    }
    // Exactly one step must be recorded for the edit. With two, a single undo would stop half way
    // and the index would not return to 0.
    QTRY_COMPARE(history->currentIndex(), 1);
    panel->save();
    QTRY_VERIFY(DocumentPanelTest::textBytes(fixture.document) != original);
    // Kept for the redo at the end, which has to reproduce these bytes and not just an equivalent
    // document.
    const QByteArray edited = DocumentPanelTest::textBytes(fixture.document);

    if (undo == QLatin1String("ctrl+z"))
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    else if (undo == QLatin1String("mind map"))
        emit SignalBus::get()->mindMapUndoTriggered(fixture.document);
    else
        emit panel->toolbar()->undoClicked();
    // Compared once and without waiting, so each of the three undo routes has to finish within the
    // key event or the signal that starts it.
    QCOMPARE(history->currentIndex(), 0);
    panel->save();
    // The file the letter was, to the byte: its body font, its title's size.
    QTRY_COMPARE(DocumentPanelTest::textBytes(fixture.document), original);
    // Being back at the saved content must also clear the unsaved mark, not only restore the file.
    QTRY_VERIFY(!panel->hasUnsavedChanges());

    // And the edit comes back as it was saved.
    editor->handleRedo();
    QCOMPARE(history->currentIndex(), 1);
    panel->save();
    QTRY_COMPARE(DocumentPanelTest::textBytes(fixture.document), edited);
    const QString fault = WidgetGrab::grabAndCheck(panel, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("undo-redo-") + edit);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestRichTextPanel::untouchedFileKeepsItsBytes_data()
{
    // Each row gives the content of a file, whether the panel should show a notice about its form,
    // and whether that notice should say the file was cut short. The last column is looked at only
    // where a notice is expected.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("cutShort");
    QFile letter(QString::fromUtf8(RICH_PANEL_SAMPLE));
    QVERIFY(letter.open(QIODevice::ReadOnly));
    const QByteArray letterBytes = letter.readAll();
    QTest::newRow("the editor's own form") << letterBytes << false << false;
    QTest::newRow("plain lines") << QByteArray("Shopping\nEggs\nMilk") << true << false;
    QTest::newRow("plain lines, CRLF and a last line end") << QByteArray("Shopping\r\nEggs\r\n") << true << false;
    QTest::newRow("hand-written HTML with a comment")
        << QByteArray("<p>Hello <b>world</b></p>\n<!-- my note -->\n<p>Second</p>") << true << false;
    // Keeps what comes before the first "committee", so the text breaks off in the middle and the
    // closing tags after it are lost. The row below loses only the final </html> and whatever
    // follows it, the smallest cut that still has to be noticed.
    QTest::newRow("truncated in the body") << letterBytes.left(letterBytes.indexOf("committee")) << true << true;
    QTest::newRow("truncated before the closing html tag")
        << letterBytes.left(letterBytes.lastIndexOf("</html>")) << true << true;
    // Empty content is neither foreign nor truncated, so a new document must open without a
    // notice.
    QTest::newRow("empty, as a new document") << QByteArray() << false << false;
}

// Opening a file must not convert it: until the user leaves a change behind, the bytes stay as
// they were, whatever their form. The first block covers an edit that is undone, the second a
// plain reopening and then an edit that is kept.
void TestRichTextPanel::untouchedFileKeepsItsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, notice);
    QFETCH(bool, cutShort);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString document = root.filePath(QStringLiteral("Notes.rtxt"));
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing writes out what QFile still buffers, so the panel reads the complete content.
    file.close();
    // Captures the path and the folder by reference and takes the FileTask from the caller, who
    // declares it before the panel so that it is destroyed after it.
    const auto open = [&](FileTask *fileTask) {
        auto panel = std::make_unique<RichTextDocumentEditPanel>(fileTask, nullptr);
        panel->resize(900, 640);
        panel->setProjectPath(root.path());
        panel->setFileItem(OpenFileItem(QStringLiteral("Notes.rtxt"), document, QString()));
        return panel;
    };
    {
        // Opened, shown, typed into and undone, closed: no byte written.
        FileTask fileTask;
        std::unique_ptr<RichTextDocumentEditPanel> panel = open(&fileTask);
        QVERIFY(panel->contentLoaded());
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        auto *label = panel->findChild<QLabel *>(QStringLiteral("richTextFileFormNotice"));
        // A label that was never made counts as no notice, and the && also guards the null
        // pointer. The panel must be showing by now, since isVisible() is false for a child of a
        // hidden window.
        QCOMPARE(label && label->isVisible(), notice);
        if (notice) {
            QCOMPARE(label->text().contains(QLatin1String("cut short")), cutShort);
            const QString fault = WidgetGrab::grabAndCheck(panel.get(), WidgetGrab::folder(QStringLiteral("richtext")),
                                                           cutShort ? QStringLiteral("notice-cut-short")
                                                                    : QStringLiteral("notice-other-form"));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(!panel->hasUnsavedChanges());
        RichTextDocumentEdit *editor = panel->richTextEdit();
        editor->changeHistory()->setPauseInterval(20);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QVERIFY(panel->hasUnsavedChanges());
        // The step has to be in the history before Ctrl+Z is sent, otherwise there might be
        // nothing recorded to undo.
        QTRY_COMPARE(editor->changeHistory()->currentIndex(), 1);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->changeHistory()->currentIndex(), 0);
        QVERIFY(!panel->hasUnsavedChanges());
        // Closing is announced before the panel is destroyed, because this is the moment when
        // unsaved text is written, as the last part of this test shows. Here the typed letter was
        // undone, so nothing may be written.
        panel->setClosing(true);
        panel.reset();
    }
    QCOMPARE(DocumentPanelTest::readBytes(document), bytes);
    {
        // Reopened and closed again, still the same bytes; typing writes.
        FileTask fileTask;
        std::unique_ptr<RichTextDocumentEditPanel> panel = open(&fileTask);
        QVERIFY(panel->contentLoaded());
        panel->setClosing(true);
        panel.reset();
        QCOMPARE(DocumentPanelTest::readBytes(document), bytes);
        // The old panel was released by the reset above, so the file is opened by a fresh one. It
        // is not shown this time: the keys are sent straight to the editor widget.
        panel = open(&fileTask);
        panel->richTextEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(panel->richTextEdit(), QStringLiteral("Typed"));
        panel->setClosing(true);
        // There is no call to save() before this wait, so the text can only reach the file through
        // setClosing(true).
        QTRY_VERIFY(!panel->hasUnsavedChanges());
    }
    const QString written = QString::fromUtf8(DocumentPanelTest::readBytes(document));
    QVERIFY(written.contains(QLatin1String("Typed")));
    // Once something is written, the file is a complete HTML document, even where it began as
    // plain lines or had lost its closing tag.
    QVERIFY(written.contains(QLatin1String("</html>")));
}

// The request travels as a signal with three arguments: the path, the HTML and the scroll ratio.
// For an untouched letter the HTML must equal the text of the file exactly.
void TestRichTextPanel::previewRequestCarriesTheDocument()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.panel.get()));
    QSignalSpy requested(SignalBus::get(), &SignalBus::richTextHtmlPreviewRequested);
    // A maximum of 0 means the letter fits into the window, which is why a ratio of 0 is expected
    // below. A longer sample or a smaller panel would break this assumption first.
    QCOMPARE(fixture.panel->documentEdit()->verticalScrollBar()->maximum(), 0);
    fixture.panel->requestHtmlPreview();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), fixture.document);
    QCOMPARE(requested.at(0).at(1).toString(), fixture.original);
    QCOMPARE(requested.at(0).at(2).toDouble(), 0.0);
}

void TestRichTextPanel::scrollRatio_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("ratio");
    // With nothing to scroll the maximum is 0, and a plain division would be 0 / 0. The ratio has
    // to be 0 in that case.
    QTest::newRow("fits the view") << 0 << 0 << 0.0;
    QTest::newRow("top") << 0 << 400 << 0.0;
    QTest::newRow("half way") << 200 << 400 << 0.5;
    QTest::newRow("bottom") << 400 << 400 << 1.0;
}

void TestRichTextPanel::scrollRatio()
{
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(double, ratio);
    QCOMPARE(RichTextDocumentEditPanel::scrollRatio(value, maximum), ratio);
}

// Text columns are stored as a table with one row, whose middle cell is an empty gap between two
// text cells. The document is cleared first, so the letter plays no part.
void TestRichTextPanel::textColumnsAreABorderlessOneByThreeTable()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEdit *edit = fixture.panel->richTextEdit();
    edit->clear();
    fixture.panel->onColumnsClicked();
    QTextCursor caret = edit->textCursor();
    // currentTable() is null unless the caret was left inside the new table, so this checks the
    // caret as well as the insertion.
    QTextTable *table = caret.currentTable();
    QVERIFY(table);
    QCOMPARE(table->rows(), 1);
    QCOMPARE(table->columns(), 3);
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("Column 1"));
    QCOMPARE(table->cellAt(0, 1).firstCursorPosition().block().text(), QString());
    QCOMPARE(table->cellAt(0, 2).firstCursorPosition().block().text(), QStringLiteral("Column 2"));
    QCOMPARE(caret.position(), table->cellAt(0, 0).firstPosition());
    const QTextTableFormat format = table->format();
    QCOMPARE(format.border(), 0.0);
    QCOMPARE(format.cellPadding(), 0.0);
    QCOMPARE(format.cellSpacing(), 0.0);
    const QVector<QTextLength> widths = format.columnWidthConstraints();
    QCOMPARE(widths.size(), 3);
    // The widths add up to 46 + 8 + 46 = 100: two equal text columns and a narrow gap.
    QCOMPARE(widths.at(0).rawValue(), 46.0);
    QCOMPARE(widths.at(1).rawValue(), 8.0);
    QCOMPARE(widths.at(2).rawValue(), 46.0);
}

void TestRichTextPanel::tableOfThreeByFourHasEvenColumnsAndABorder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("3 x 4") << 3 << 4;
    // Zero and a negative number take the early exit in the test, where the document must stay
    // exactly as it was.
    QTest::newRow("no rows") << 0 << 4;
    QTest::newRow("negative columns") << 3 << -2;
}

void TestRichTextPanel::tableOfThreeByFourHasEvenColumnsAndABorder()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEdit *edit = fixture.panel->richTextEdit();
    edit->moveCursor(QTextCursor::End);
    const QString before = edit->toHtml();
    // The signal is emitted directly, so the connection from the toolbar to the panel is tested
    // without opening a size picker.
    emit fixture.panel->toolbar()->tableClicked(rows, cols);
    // A QTextTable is a QTextFrame, so a top-level table appears among the child frames of the
    // root. The letter has none of its own, which the check for an empty list relies on.
    const QList<QTextFrame *> frames = edit->document()->rootFrame()->childFrames();
    if (rows <= 0 || cols <= 0) {
        // A table without rows or columns is no table: nothing is inserted.
        QVERIFY(frames.isEmpty());
        QCOMPARE(edit->toHtml(), before);
        return;
    }
    QVERIFY(!frames.isEmpty());
    auto *table = qobject_cast<QTextTable *>(frames.last());
    QVERIFY(table);
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 4);
    const QTextTableFormat format = table->format();
    for (const QTextLength &width : format.columnWidthConstraints()) {
        QCOMPARE(width.type(), QTextLength::PercentageLength);
        // Four even columns share 100 percent, so each gets 100 / 4 = 25.
        QCOMPARE(width.rawValue(), 25.0);
    }
    QCOMPARE(format.columnWidthConstraints().size(), 4);
    QCOMPARE(format.cellPadding(), 8.0);
    QCOMPARE(format.border(), 1.0);
    QCOMPARE(format.borderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(format.borderBrush().color(), Appearance::current()->foregroundDisabled);
}

void TestRichTextPanel::caretShowsItsFormatsInTheToolbar()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    RichTextDocumentEdit *edit = panel->richTextEdit();
    RichTextToolbar *bar = panel->toolbar();
    // Gives three blocks, numbered from 0: a plain paragraph, a heading of level 3 and an item of
    // a numbered list. The caret visits them as 1, 2 and 0, so the last visit also shows that the
    // list button is released again.
    edit->setHtml(QStringLiteral("<p>plain</p><h3>Heading</h3><ol><li>item</li></ol>"));
    QTextCursor cursor(edit->document()->findBlockByNumber(1));
    edit->setTextCursor(cursor);
    // The index in the style box equals the heading level, with 0 for plain text, so the level 3
    // heading selects entry 3.
    QCOMPARE(bar->comboBoxTextStyle()->currentIndex(), 3);
    QVERIFY(bar->btnBold()->checked());
    cursor = QTextCursor(edit->document()->findBlockByNumber(2));
    edit->setTextCursor(cursor);
    QVERIFY(bar->btnOrderedList()->checked());
    QVERIFY(!bar->btnUnorderedList()->checked());
    cursor = QTextCursor(edit->document()->findBlockByNumber(0));
    edit->setTextCursor(cursor);
    QCOMPARE(bar->comboBoxTextStyle()->currentIndex(), 0);
    QVERIFY(!bar->btnOrderedList()->checked());
    QVERIFY(bar->btnAlignLeft()->checked());

    // Justify through the toolbar, then the bulleted list with indent 2.
    emit bar->alignmentSelected(RichTextToolbarWidget::AlignJustify);
    QCOMPARE(edit->alignment(), Qt::Alignment(Qt::AlignJustify));
    // Read after the justification, so writing the format back changes only the indent. This
    // cursor is separate from the editor's own but stands in the same block 0, where the list is
    // made.
    QTextBlockFormat indented = cursor.blockFormat();
    indented.setIndent(2);
    cursor.setBlockFormat(indented);
    // Sets the numbered button as if it had been chosen before, so the last check proves that
    // picking bullets releases it.
    bar->setOrderedListChecked(true);
    emit bar->unorderedListChecked(true);
    QTextList *list = edit->textCursor().currentList();
    QVERIFY(list);
    // The list takes over the indent of the paragraph and adds one level: 2 + 1 = 3. The
    // paragraph's own indent then has to drop to 0, or the text would be moved in twice.
    QCOMPARE(list->format().indent(), 3);
    QCOMPARE(list->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(edit->textCursor().blockFormat().indent(), 0);
    QVERIFY(!bar->btnOrderedList()->checked());
}

// Preparing HTML for print must drop the body and style wrappers, turn relative picture paths into
// full ones, limit the picture width and centre a picture that is alone in its paragraph.
void TestRichTextPanel::printPreviewHtmlCentresAndCapsPictures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage picture(900, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(dir.filePath(QStringLiteral("wide.png"))));
    const QString document = dir.filePath(QStringLiteral("Letter.rtxt"));
    const QString editorHtml = QStringLiteral(
        "<html><head><style>p{}</style></head><body style=\"font-size:12pt\">"
        "<p><img src=\"wide.png\" /></p><p>text <img src=\"wide.png\" /></p></body></html>");
    const QString html = RichTextDocumentEditPanel::printPreviewHtml(editorHtml, document);
    QVERIFY2(!html.contains(QStringLiteral("<body")) && !html.contains(QStringLiteral("<style")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<p style='text-align: center;'><img")), qPrintable(html));
    // Only the first paragraph consists of a picture alone. The second has text before it and must
    // keep its alignment, so the count is 1, not 2.
    QCOMPARE(html.count(QStringLiteral("text-align: center;")), 1);
    QCOMPARE(html.count(dir.filePath(QStringLiteral("wide.png"))), 2);
    // The 900 by 300 picture is reduced to a width of 460 and keeps its shape: 300 * 460 / 900 is
    // 153.3, given as 153. The limit applies to both pictures, centred or not.
    QCOMPARE(html.count(QStringLiteral(" width=460 height=153 ")), 2);
}

void TestRichTextPanel::toolbarCommandsOpenModalWindows_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown"); // the window title, or the message
    QTest::newRow("print preview") << "printPreview" << "dialog" << "Print Preview";
    QTest::newRow("spell check") << "spellCheck" << "messageBox"
                                 << "The intelligent spell & grammar checking is under development, which will be "
                                    "available soon. Please stay tuned!";
}

void TestRichTextPanel::toolbarCommandsOpenModalWindows()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    const QString before = panel->richTextEdit()->toHtml();

    // Has to exist before the signal is emitted: it records the modal windows and answers them,
    // where a real one would wait for a user and stall the test.
    ScriptedModalCalls modal;
    QString previewHtml;
    QWidget *previewParent = nullptr;
    // Runs while the dialog is open and copies out what the checks need, so that nothing reads the
    // dialog after it has closed. A dialog of another type is answered with -1 and leaves
    // previewParent null, which the parent check then reports.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(&dialog);
        if (!preview)
            return -1;
        previewParent = preview->parentWidget();
        previewHtml = preview->printPreviewPanel()->html();
        return int(QDialog::Rejected);
    }));
    if (command == QLatin1String("printPreview"))
        emit panel->toolbar()->printPreviewClicked();
    else
        emit panel->toolbar()->spellGrammarCheckClicked();

    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, kind);
    // A dialog is recognised by its title, a message box by its text, so the expected string is
    // compared with a different field for each kind.
    QCOMPARE(kind == QLatin1String("dialog") ? modal.calls.first().title : modal.calls.first().text, shown);
    if (kind == QLatin1String("dialog")) {
        // The preview shows the document as prepared for paper.
        QCOMPARE(previewParent, static_cast<QWidget *>(panel));
        QCOMPARE(previewHtml, RichTextDocumentEditPanel::printPreviewHtml(before, fixture.document));
        QVERIFY2(previewHtml.contains(QStringLiteral("Letter to the allotment society")), qPrintable(previewHtml));
    }
    // Neither command may change the document, not even the preview, which works on HTML prepared
    // from it.
    QCOMPARE(panel->richTextEdit()->toHtml(), before);
}

void TestRichTextPanel::editorWithToolbarIsDrawn()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    panel->resize(1100, 640);
    panel->show();
    QCOMPARE(panel->layout()->itemAt(0)->widget(), static_cast<QWidget *>(panel->toolbar()));
    QCOMPARE(panel->toolbar()->height(), 33);
    // Both positions are in the panel's coordinates: the toolbar's geometry is relative to its
    // parent, and mapTo() converts the editor's origin, which also works if the editor sits inside
    // another widget.
    QVERIFY(panel->toolbar()->geometry().bottom() < panel->richTextEdit()->mapTo(panel, QPoint(0, 0)).y());
    const QString fault = WidgetGrab::grabAndCheck(panel, WidgetGrab::folder(QStringLiteral("richtoolbar")),
                                                   QStringLiteral("rich-text-panel"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestRichTextPanel::lineNumbersStayBesideTheirLines_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("heading 1") << 1;
    QTest::newRow("heading 3") << 3;
}

void TestRichTextPanel::lineNumbersStayBesideTheirLines()
{
    QFETCH(int, level);
    RichPanelFixture fixture;
    QVERIFY(fixture.showWithLineNumbers());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    RichTextDocumentEdit *edit = panel->richTextEdit();

    // A plain paragraph becomes a heading, the caret in it.
    QVERIFY(richPanelPlaceCaretInAParagraph(edit).isValid());
    edit->setFocus();
    // The cast relies on the style values matching the heading levels, and the next check confirms
    // it for the level in use.
    panel->onTextStyleSelected(RichTextToolbarWidget::TextStyle(level));
    QCOMPARE(edit->textCursor().blockFormat().headingLevel(), level);

    // The numbers as the editor paints them now, without another key.
    QWidget *area = edit->lineNumberArea();
    const QImage picture = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QVector<QPair<int, int>> numbers = richPanelNumberInk(picture, area->geometry());
    picture.save(WidgetGrab::folder(QStringLiteral("richtext")) + QStringLiteral("/line-numbers-heading-%1.png").arg(level));

    // Each number's ink lies within its line, by the layout's own positions.
    const int offset = edit->viewport()->geometry().top() - edit->verticalScrollBar()->value();
    // Pairs the first number with block 0, the second with block 1 and so on. That holds only
    // while the view is at the top and each block has its own number, so it does not suit a
    // document with tables, where lines stand side by side.
    QTextBlock block = edit->document()->findBlockByNumber(0);
    int checked = 0;
    for (const auto &number : numbers) {
        QVERIFY(block.isValid());
        const QRectF line = edit->document()->documentLayout()->blockBoundingRect(block);
        const QTextLine first = block.layout()->lineAt(0);
        const qreal top = offset + line.top() + first.y();
        const qreal bottom = top + first.height();
        // ... and is centred on it, as the numbers of plain lines are.
        const qreal off = (number.first + number.second + 1) / 2.0 - (top + bottom) / 2.0;
        QVERIFY2(number.first >= top - 1 && number.second <= bottom + 1 && qAbs(off) <= 3,
                 qPrintable(QStringLiteral("line %1 (%2) spans %3 to %4; its number %5 to %6")
                                .arg(block.blockNumber() + 1)
                                .arg(block.text().left(20))
                                .arg(top)
                                .arg(bottom)
                                .arg(number.first)
                                .arg(number.second)
                                .arg(off)));
        ++checked;
        block = block.next();
    }
    // Without a lower limit, a margin in which no number was painted would skip the loop and pass.
    QVERIFY(checked > 5);
}

void TestRichTextPanel::lineNumbersBesideATable_data()
{
    // What goes into the document after its first paragraph, and the cell
    // (row, column) the caret is put in.
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("caretRow");
    QTest::addColumn<int>("caretColumn");
    QTest::newRow("text columns, caret in the first") << "columns" << 0 << 0;
    QTest::newRow("text columns, caret in the empty middle") << "columns" << 0 << 1;
    QTest::newRow("text columns, caret in the last") << "columns" << 0 << 2;
    QTest::newRow("text columns of several paragraphs") << "columns of paragraphs" << 0 << 2;
    QTest::newRow("a 2 x 3 table, caret in the first cell") << "table" << 0 << 0;
    QTest::newRow("a 2 x 3 table, caret in the last cell") << "table" << 1 << 2;
}

void TestRichTextPanel::lineNumbersBesideATable()
{
    QFETCH(QString, inserted);
    QFETCH(int, caretRow);
    QFETCH(int, caretColumn);
    RichPanelFixture fixture;
    QVERIFY(fixture.showWithLineNumbers());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    RichTextDocumentEdit *edit = panel->richTextEdit();
    QVERIFY(richPanelPlaceCaretInAParagraph(edit).isValid());
    // Returns the first table directly under the root frame, or null. The letter brings none, so
    // it is the one inserted here. It is a lambda because the table does not exist until the
    // branches below have run.
    const auto insertedTable = [edit]() -> QTextTable * {
        for (QTextFrame *frame : edit->document()->rootFrame()->childFrames()) {
            if (auto *table = qobject_cast<QTextTable *>(frame))
                return table;
        }
        return nullptr;
    };
    if (inserted == QLatin1String("table")) {
        panel->onTableClicked(2, 3);
        QTextTable *table = insertedTable();
        QVERIFY(table);
        for (int row = 0; row < 2; ++row) {
            // Each cell gets text because the walk over the lines further down skips empty ones.
            for (int column = 0; column < 3; ++column)
                table->cellAt(row, column).firstCursorPosition().insertText(QStringLiteral("cell %1 %2").arg(row).arg(column));
        }
    } else {
        panel->onColumnsClicked();
        if (inserted == QLatin1String("columns of paragraphs")) {
            // The caret was left in the first cell, and each \n in the inserted text starts a new
            // block. The first column becomes three paragraphs high beside columns with fewer
            // lines, so its lower lines have no neighbour and need numbers of their own.
            QTextCursor cursor = edit->textCursor();
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertText(QStringLiteral("\nsecond paragraph\nthird paragraph"));
        }
    }
    QTextTable *table = insertedTable();
    QVERIFY(table);
    edit->setTextCursor(table->cellAt(caretRow, caretColumn).firstCursorPosition());
    const int caretLine = edit->textCursor().blockNumber();

    // One number for each row of lines side by side, the caret's among them.
    const QVector<DocumentEdit::LineNumberPlace> places = edit->lineNumberPlaces();
    QSet<int> numbered;
    for (const DocumentEdit::LineNumberPlace &place : places)
        numbered.insert(place.blockNumber);
    QVERIFY(numbered.contains(caretLine));
    // A set drops duplicates, so equal sizes mean that no block was given two places.
    QVERIFY(numbered.size() == places.size());
    // Each line in the view, in the table, above and below it, either has
    // its number or stands beside a line that has one.
    int linesInView = 0;
    for (QTextBlock block = edit->document()->firstBlock(); block.isValid(); block = block.next()) {
        // Empty lines, such as the gap between text columns, may go without a number. Lines
        // scrolled out of view have no place to compare.
        if (block.text().isEmpty() || !edit->isBlockInViewport(block))
            continue;
        ++linesInView;
        if (numbered.contains(block.blockNumber()))
            continue;
        const QRect caret = edit->customCursorRect(QTextCursor(block));
        bool beside = false;
        // Two spans overlap if each begins before the other ends. A number at 100 to 120 and a
        // caret at 110 to 130 overlap, as 100 < 130 and 110 < 120. The comparisons are strict, so
        // lines that only touch, one above the other, are not beside each other.
        for (const DocumentEdit::LineNumberPlace &place : places)
            beside = beside || (place.rect.top() < caret.bottom() && caret.top() < place.rect.bottom());
        QVERIFY2(beside, qPrintable(QStringLiteral("line %1 (%2) has no number")
                                        .arg(block.blockNumber() + 1)
                                        .arg(block.text())));
    }
    // Makes sure that lines outside the table were looked at too. The 2 x 3 table holds one line
    // in each of its 6 cells, so more than 6 lines must include some above or below it.
    QVERIFY(linesInView > table->rows() * table->columns());

    // As painted: one ink for each number (none printed over another), each
    // beside its line.
    QImage picture;
    // Hands back the picture through the last argument, so the positions are measured on the same
    // image that was checked. The row's tag, with spaces turned into hyphens, keeps the file names
    // of the rows apart.
    const QString fault = WidgetGrab::grabAndCheck(edit, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("line-numbers-%1").arg(QTest::currentDataTag())
                                                       .replace(QLatin1Char(' '), QLatin1Char('-')), &picture);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QString misplaced = richPanelNumbersFollowTheLayout(edit, picture.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
}

void TestRichTextPanel::lineNumbersFollowAnUndo_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a heading undone") << QStringLiteral("heading");
    QTest::newRow("text columns undone") << QStringLiteral("columns");
    QTest::newRow("a paragraph undone") << QStringLiteral("paragraph");
}

// Checks that the margin is repainted when the layout changes in either direction. It therefore
// reads the screen, since a fresh grab would paint correct numbers even if the editor had never
// asked for a repaint.
void TestRichTextPanel::lineNumbersFollowAnUndo()
{
    QFETCH(QString, change);
    RichPanelFixture fixture;
    QVERIFY(fixture.showWithLineNumbers());
    RichTextDocumentEditPanel *panel = fixture.panel.get();
    RichTextDocumentEdit *edit = panel->richTextEdit();
    QVERIFY(richPanelPlaceCaretInAParagraph(edit).isValid());
    edit->setFocus();
    // Plain text is enough to show that columns or paragraphs are gone. An undone heading leaves
    // the text alike, and there the positions of the numbers tell.
    const QString before = edit->toPlainText();
    if (change == QLatin1String("heading"))
        panel->onTextStyleSelected(RichTextToolbarWidget::TextStyle(1));
    else if (change == QLatin1String("columns"))
        panel->onColumnsClicked();
    else
        QTest::keyClicks(edit, QStringLiteral("\rA new paragraph\rand one more"));
    // The screen shows the changed layout's numbers ...
    QString misplaced;
    // Each attempt takes a new picture of the screen, and the assignment inside the condition
    // keeps the latest result for the message. A single look could come before the pending
    // repaint.
    QTRY_VERIFY2((misplaced = richPanelNumbersFollowTheLayout(edit, richPanelOnScreen(edit))).isEmpty(),
                 qPrintable(misplaced));

    // ... and, once the change is undone, those of the layout before it,
    // with the caret where the undo put it.
    panel->onUndoClicked();
    QCOMPARE(edit->toPlainText(), before);
    const int afterUndo = edit->textCursor().position();
    QTRY_VERIFY2((misplaced = richPanelNumbersFollowTheLayout(edit, richPanelOnScreen(edit))).isEmpty(),
                 qPrintable(misplaced));
    // The caret was noted before the wait, so this shows that repainting and the margin's update
    // did not move it.
    QCOMPARE(edit->textCursor().position(), afterUndo);
    richPanelOnScreen(edit).save(WidgetGrab::folder(QStringLiteral("richtext"))
                                 + QStringLiteral("/line-numbers-after-undo-%1.png").arg(change));
}

// Supplies the main function that runs the class. The moc output is included after it because a
// Q_OBJECT class declared in a .cpp file has no header for its meta-object code to include.
QUILLORY_TEST_MAIN_GUI(TestRichTextPanel)
#include "tst_richtextpanel.moc"
