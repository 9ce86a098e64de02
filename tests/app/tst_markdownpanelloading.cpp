/*
 * Drives a Markdown editor panel through the two ways it takes in a large file: adding the text in
 * pieces, and reading the file on a pool thread first. Tests write a file, open it through a
 * helper that sets the panel's threshold, and check the loading state at once, before the event
 * loop runs. They then disturb the load with input, closing, another file or a change signal. At
 * the end the text is compared with one loaded whole, and often the previews on the shared signal
 * bus and the bytes on disk as well.
 */
#include "DocumentPanelTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/editing/OpenFileItem.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "core/markdown/OutlineHeading.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "utils/text/TextDocumentText.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest>

namespace {

// Characters per piece in these tests: a few lines each.
const int LOADING_TEST_PIECE = 64;

// Lines of Markdown (a heading every eight lines) joined by lineEnd, count
// lines in all.
QByteArray loadingTestLines(int count, const QByteArray &lineEnd = "\n")
{
    // Lines are numbered from 0, so a lost, doubled or swapped line shows up in a comparison. The
    // text is plain ASCII, so byte and character offsets agree. With line feeds, "## Part 0" and
    // its end take 10 characters and the next line takes 26, which puts position 30 inside the
    // word "number" of the second line. The last line gets a line end too, so 40 lines make 41
    // blocks.
    QByteArray text;
    for (int line = 0; line < count; ++line) {
        text += line % 8 == 0 ? QByteArray("## Part ") + QByteArray::number(line)
                              : QByteArray("A line of prose, number ") + QByteArray::number(line);
        text += lineEnd;
    }
    return text;
}

// The lines setPlainText() of the whole text makes, one string per block.
QStringList loadingTestBlocks(const QTextDocument *document)
{
    // Comparing lists of blocks instead of one joined string keeps the block structure in the
    // check: the empty block after a final line feed counts as an entry of its own.
    QStringList blocks;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks;
}

// Every text the panel previewed was whole, the file's first text or the
// newest one, and the newest one, of the given file, came last.
bool onlyWholeTextsPreviewed(const QSignalSpy &previews, const QString &first, const QString &newest,
                             const QString &path)
{
    // No preview at all is a failure, and last() below must not be called on an empty list.
    if (previews.isEmpty())
        return false;
    for (const QList<QVariant> &preview : previews) {
        // The signal's arguments are the path at index 0 and the text at index 1. A preview of a
        // half-loaded text equals neither allowed string and fails here, whichever position it has
        // in the list.
        const QString previewed = preview.at(1).toString();
        if (previewed != newest && previewed != first)
            return false;
    }
    return previews.last().at(0).toString() == path && previews.last().at(1).toString() == newest;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with initTestCase() once before
// the others. A slot ending in _data supplies the rows for the test of the same name, which then
// runs once per row and fetches its columns with QFETCH.
class TestMarkdownPanelLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadedTextIsTheWholeText_data();
    void loadedTextIsTheWholeText();
    void inputDuringTheLoadLandsAtTheCaret_data();
    void inputDuringTheLoadLandsAtTheCaret();
    void loadStoppedOrReplacedMidway_data();
    void loadStoppedOrReplacedMidway();
    void previewAndOutlineComeOnceWithTheWholeText();
    void documentOpenedBesideAnotherLoadsInPieces();
    void fileReadInTheBackgroundIsTheFileText_data();
    void fileReadInTheBackgroundIsTheFileText();
    void inputWhileTheFileIsReadWaitsForTheText_data();
    void inputWhileTheFileIsReadWaitsForTheText();
    void readDroppedOrDoneAgain_data();
    void readDroppedOrDoneAgain();
    void caretAndScrollWaitForTheText();

private:
    // Gives the full path of the written file, or an empty string if the folder or the file could
    // not be made. Names need to differ only within one row.
    QString writeDocument(const QString &name, const QByteArray &bytes);
    // A panel loading the file in pieces of LOADING_TEST_PIECE characters.
    MarkdownDocumentEditPanel *openInPieces(const QString &path, int pieceChars = LOADING_TEST_PIECE);
    // A panel reading the file on a thread of the pool, whatever its size.
    MarkdownDocumentEditPanel *openReadInBackground(const OpenFileItem &item);

    // Holds the files of all rows and is removed together with the test object, so files stay
    // available to late writes from earlier rows.
    QTemporaryDir m_dir;
    // Created in initTestCase() with the test object as parent and handed to each panel the two
    // open helpers make. It therefore outlives those panels.
    FileTask *m_fileTask = nullptr;
};

void TestMarkdownPanelLoading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fileTask = new FileTask(this);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();
}

QString TestMarkdownPanelLoading::writeDocument(const QString &name, const QByteArray &bytes)
{
    // Each test row has files of its own: a panel of an earlier row may
    // still write its text, or the shared file task answer it, when the
    // next row has begun.
    const QString row = QStringLiteral("%1-%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                    QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    if (!QDir(m_dir.path()).mkpath(row))
        return QString();
    const QString path = m_dir.filePath(row + QLatin1Char('/') + name);
    return TestEnvironment::writeFile(path, bytes) ? path : QString();
}

MarkdownDocumentEditPanel *TestMarkdownPanelLoading::openInPieces(const QString &path, int pieceChars)
{
    auto *panel = new MarkdownDocumentEditPanel(m_fileTask);
    // The piece size has to be set before setFileItem(), which starts the load: callers check
    // loadingInPieces() right after this returns. A size of the largest int makes any test file
    // fit in one piece, which is how the reference panels are opened.
    panel->setLoadPieceChars(pieceChars);
    panel->setSaveInterval(1);
    panel->resize(800, 600);
    panel->setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    return panel;
}

MarkdownDocumentEditPanel *TestMarkdownPanelLoading::openReadInBackground(const OpenFileItem &item)
{
    auto *panel = new MarkdownDocumentEditPanel(m_fileTask);
    // A minimum of one byte sends any file that is not empty to the background. Like the piece
    // size above, it must be in place before setFileItem() decides how to read.
    panel->setBackgroundReadMinBytes(1);
    panel->setSaveInterval(1);
    panel->resize(800, 600);
    panel->setFileItem(item);
    return panel;
}

void TestMarkdownPanelLoading::loadedTextIsTheWholeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieceChars");
    QTest::addColumn<bool>("inPieces");

    // Rows differ in where a piece may end and in which characters count as line ends. The
    // inPieces column is the state expected right after opening, not a setting passed to the
    // panel.
    const QByteArray lines = loadingTestLines(40);
    QTest::newRow("line feeds") << lines << LOADING_TEST_PIECE << true;
    QTest::newRow("carriage return and line feed") << loadingTestLines(40, "\r\n") << LOADING_TEST_PIECE << true;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + lines << LOADING_TEST_PIECE << true;
    QTest::newRow("no final line feed") << lines + "the last words" << LOADING_TEST_PIECE << true;
    QTest::newRow("empty last line") << lines + "\n" << LOADING_TEST_PIECE << true;
    QTest::newRow("last line longer than a piece")
        << lines + QByteArray(5 * LOADING_TEST_PIECE, 'w') << LOADING_TEST_PIECE << true;
    // The first line is 192 characters long, three pieces, with its line feed only after that. The
    // text is still expected to load in pieces, unlike the last row, which has no line feed
    // anywhere.
    QTest::newRow("first line longer than a piece")
        << QByteArray(3 * LOADING_TEST_PIECE, 'f') + "\n" + lines << LOADING_TEST_PIECE << true;
    QTest::newRow("lone carriage returns") << QByteArray("one\rtwo\r\rthree\r\n").repeated(30) << LOADING_TEST_PIECE
                                           << true;
    QTest::newRow("line and paragraph separators")
        << QString::fromUtf8("one\u2028two\u2029three\n").toUtf8().repeated(30) << LOADING_TEST_PIECE << true;
    // These two rows pin the limit. The 40 lines come to 990 characters, so a piece of 990 takes
    // the whole text at once, while a piece of 989 leaves a remainder and the load must go in
    // pieces.
    QTest::newRow("exactly one piece") << lines << int(lines.size()) << false;
    QTest::newRow("one character over a piece") << lines << int(lines.size()) - 1 << true;
    // With 256 characters the text is four pieces long, yet it is expected to go in at once, since
    // there is no line feed to end a piece at.
    QTest::newRow("no line feed at all") << QByteArray(4 * LOADING_TEST_PIECE, 'x') << LOADING_TEST_PIECE << false;
}

void TestMarkdownPanelLoading::loadedTextIsTheWholeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieceChars);
    QFETCH(bool, inPieces);
    const QString path = writeDocument(QStringLiteral("whole.md"), bytes);
    QVERIFY(!path.isEmpty());
    const QString fileText = FileUtils::readFileToString(path, nullptr, "UTF-8");

    // The same file put into an editor in one piece, as a short one is.
    QScopedPointer<MarkdownDocumentEditPanel> whole(openInPieces(path, std::numeric_limits<int>::max()));
    QVERIFY(whole->contentLoaded());
    QVERIFY(!whole->loadingInPieces());

    // The spy is made only after the reference panel has loaded, so the single preview counted
    // below belongs to the panel under test.
    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openInPieces(path, pieceChars));
    QCOMPARE(panel->loadingInPieces(), inPieces);
    QCOMPARE(panel->contentLoaded(), !inPieces);
    const QTextDocument *document = panel->documentEdit()->document();
    // An empty QTextDocument already has a characterCount() of 1, for its final block separator,
    // hence the subtraction. Fewer characters than the file has proves that part of the text is
    // really still to come.
    if (inPieces)
        QVERIFY(document->characterCount() - 1 < fileText.size());
    // Waiting here runs the event loop, which lets the remaining pieces come in. Until this point
    // the test has not given control back, so the checks above see the state right after opening.
    QTRY_VERIFY(panel->contentLoaded());
    QVERIFY(!panel->loadingInPieces());

    QCOMPARE(loadingTestBlocks(document), loadingTestBlocks(whole->documentEdit()->document()));
    QCOMPARE(TextDocumentText::fileText(document), TextDocumentText::fileText(whole->documentEdit()->document()));
    QCOMPARE(panel->hasUnsavedChanges(), whole->hasUnsavedChanges());
    // The file's text as the editor holds it: every line ending, and every
    // separator of the editor's own, a line feed.
    QCOMPARE(panel->loadedContent(), LineEndings::unified(fileText));
    // The preview got the text as the editor holds it.
    QCOMPARE(previews.count(), 1);
    QCOMPARE(previews.first().at(1).toString(), TextDocumentText::fileText(document));
    // The change history starts from the whole text: one step, nothing to undo.
    QCOMPARE(panel->documentEdit()->changeHistory()->size(), 1);
    // undo() must report that it did nothing. If the pieces had been recorded as edits, it would
    // take the last one out again, and the comparison after it would see the text shortened.
    QVERIFY(!panel->documentEdit()->changeHistory()->undo());
    QCOMPARE(TextDocumentText::fileText(document), TextDocumentText::fileText(whole->documentEdit()->document()));

    // Nothing was typed: nothing to write, and the file keeps its bytes,
    // loaded in one piece or in several.
    QVERIFY(!whole->hasUnsavedChanges());
    QVERIFY(!panel->hasUnsavedChanges());
    // Both panels are gone before the bytes are read, so a write made on closing or destruction
    // would be noticed as well.
    whole.reset();
    panel->setClosing(true);
    panel.reset();
    QCOMPARE(DocumentPanelTest::readBytes(path), bytes);
}

void TestMarkdownPanelLoading::inputDuringTheLoadLandsAtTheCaret_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("caretAtLoadedEnd");
    QTest::addColumn<QString>("typed");

    // The typed text is a lower-case x for the key, which is what Key_X without a modifier gives,
    // and a capital X for the other two ways. The caret is tried inside the loaded part and at its
    // end, where the next piece would be added.
    QTest::newRow("key press") << QStringLiteral("key") << false << QStringLiteral("x");
    QTest::newRow("key press at the end of the loaded part") << QStringLiteral("key") << true << QStringLiteral("x");
    QTest::newRow("input method") << QStringLiteral("input method") << false << QStringLiteral("X");
    QTest::newRow("command on the editor") << QStringLiteral("command") << false << QStringLiteral("X");
    QTest::newRow("command at the end of the loaded part") << QStringLiteral("command") << true
                                                           << QStringLiteral("X");
}

void TestMarkdownPanelLoading::inputDuringTheLoadLandsAtTheCaret()
{
    QFETCH(QString, input);
    QFETCH(bool, caretAtLoadedEnd);
    QFETCH(QString, typed);
    const QByteArray bytes = loadingTestLines(60);
    const QString path = writeDocument(QStringLiteral("typing.md"), bytes);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openInPieces(path));
    QVERIFY(panel->loadingInPieces());
    DocumentEdit *edit = panel->documentEdit();

    // The end of the loaded part is the last valid caret position at this moment. Text typed there
    // must stay before the rest of the file: a load that added the next piece at the caret, or
    // before the typed text, would put it in the wrong place.
    const int loaded = edit->document()->characterCount() - 1;
    const int caret = caretAtLoadedEnd ? loaded : 30;
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(caret);
    edit->setTextCursor(cursor);
    // Placing the caret alone must not end the load in pieces. Otherwise the input below would
    // meet a complete text and the test would prove nothing.
    QVERIFY(panel->loadingInPieces());

    if (input == QLatin1String("key")) {
        QTest::keyClick(edit, Qt::Key_X, Qt::NoModifier);
    } else if (input == QLatin1String("input method")) {
        QInputMethodEvent event;
        event.setCommitString(typed);
        QApplication::sendEvent(edit, &event);
    } else {
        // This edits the document through a cursor, without a key or input method event reaching
        // the editor, so the panel cannot depend on seeing such an event to keep the text in
        // order.
        QTextCursor command = edit->textCursor();
        command.insertText(typed);
    }
    QTRY_VERIFY(panel->contentLoaded());
    QVERIFY(!panel->loadingInPieces());

    // Later pieces follow the loaded part, so the caret's offset is the same in the whole text.
    // For caret 30 and "x", the second line becomes "A line of prose, numxber 1".
    QString expected = QString::fromUtf8(bytes);
    expected.insert(caret, typed);
    QCOMPARE(panel->editorText(), expected);
    QVERIFY(panel->hasUnsavedChanges());
    panel->save();
    // The write is not finished when save() returns, so the file is polled until it holds the new
    // text.
    QTRY_COMPARE(DocumentPanelTest::textBytes(path), expected.toUtf8());
}

void TestMarkdownPanelLoading::loadStoppedOrReplacedMidway_data()
{
    QTest::addColumn<QString>("event");

    QTest::newRow("closed") << QStringLiteral("close");
    QTest::newRow("closed, then given the same file again") << QStringLiteral("close and reopen");
    QTest::newRow("given another file") << QStringLiteral("other file");
    QTest::newRow("file changed outside") << QStringLiteral("outside change");
    QTest::newRow("file saved by another editor") << QStringLiteral("other editor");
}

void TestMarkdownPanelLoading::loadStoppedOrReplacedMidway()
{
    QFETCH(QString, event);
    // The texts in this test have different lengths, 80, 50, 70 and 30 lines, and all but the
    // first have other words too. Pieces of one text left in front of or behind another therefore
    // cannot compare equal.
    const QByteArray bytes = loadingTestLines(80);
    const QByteArray otherBytes = loadingTestLines(50, "\r\n").replace("prose", "verse");
    const QString path = writeDocument(QStringLiteral("midway.md"), bytes);
    const QString otherPath = writeDocument(QStringLiteral("other.md"), otherBytes);
    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openInPieces(path));
    QVERIFY(panel->loadingInPieces());
    const OpenFileItem item(QFileInfo(path).fileName(), path, QString());

    QString expectedPath = path;
    QByteArray expected = bytes;
    if (event.startsWith(QLatin1String("close"))) {
        // Closing must stop the load at once and leave the panel neither loading nor loaded. The
        // partial text must not count as an unsaved change, as saving it would cut the file short.
        panel->setClosing(true);
        QVERIFY(!panel->loadingInPieces());
        QVERIFY(!panel->contentLoaded());
        QVERIFY(!panel->hasUnsavedChanges());
        // Runs the event loop for a moment, so that a step of the stopped load that was still
        // queued would get its chance to add text or announce a preview.
        QTest::qWait(20);
        QVERIFY(!panel->contentLoaded());
        QCOMPARE(previews.count(), 0);
        if (event == QLatin1String("close")) {
            panel.reset();
            QCOMPARE(DocumentPanelTest::readBytes(path), bytes);
            return;
        }
        // The same panel object, already marked as closing, is given its file again and has to
        // load it from the start.
        panel->setFileItem(item);
    } else if (event == QLatin1String("other file")) {
        panel->setFileItem(OpenFileItem(QFileInfo(otherPath).fileName(), otherPath, QString()));
        expectedPath = otherPath;
        expected = otherBytes;
    } else if (event == QLatin1String("outside change")) {
        expected = loadingTestLines(70).replace("prose", "changed prose");
        // The new bytes must be on disk before the signal goes out, because the panel answers it
        // by reading the file again.
        QVERIFY(TestEnvironment::writeFile(path, expected));
        emit SignalBus::get()->fileModifiedExternally(path);
    } else {
        expected = loadingTestLines(30).replace("prose", "prose of the other editor");
        // Here the new text travels in the signal and the disk is left alone. That is why the byte
        // check at the end expects the old bytes for this row, although the editor shows the new
        // text.
        emit SignalBus::get()->fileModifiedInternally(1, path, QString::fromUtf8(expected));
    }
    // The other text whole, as one piece would have put it.
    QTextDocument reference;
    // setPlainText() also turns the carriage return and line feed pairs of the other file into
    // block ends, so its text can be compared with the editor's whatever line ends the file has.
    reference.setPlainText(QString::fromUtf8(expected));
    // The outside change is read again by the file task, in the background.
    QTRY_COMPARE(loadingTestBlocks(panel->documentEdit()->document()), loadingTestBlocks(&reference));
    QVERIFY(panel->contentLoaded());
    QVERIFY(!panel->loadingInPieces());
    QCOMPARE(panel->filePath(), expectedPath);
    QVERIFY(onlyWholeTextsPreviewed(previews, QString::fromUtf8(bytes), TextDocumentText::fileText(&reference),
                                    expectedPath));
    QVERIFY(!panel->hasUnsavedChanges());
    panel->setClosing(true);
    panel.reset();
    QCOMPARE(DocumentPanelTest::readBytes(path), event == QLatin1String("outside change") ? expected : bytes);
    QCOMPARE(DocumentPanelTest::readBytes(otherPath), otherBytes);
}

void TestMarkdownPanelLoading::previewAndOutlineComeOnceWithTheWholeText()
{
    const QByteArray bytes = loadingTestLines(120);
    const QString text = QString::fromUtf8(bytes);
    const QString path = writeDocument(QStringLiteral("announced.md"), bytes);
    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    QList<OutlineHeadingListPtr> outlines;
    // The lambda writes to a local list while the test object, its context, lives on. The
    // connection has to be cut at the end of the test, or a later outline signal would write to a
    // list that no longer exists.
    connect(SignalBus::get(), &SignalBus::outlineHeadingsBuilt, this,
            [&outlines](const QString &, const OutlineHeadingListPtr &headings, bool) { outlines.append(headings); });

    QScopedPointer<MarkdownDocumentEditPanel> panel(openInPieces(path));
    panel->show();
    // Neither signal may come while the text is partial: a preview or outline of the first piece
    // would show only the start of the document.
    QVERIFY(panel->loadingInPieces());
    QCOMPARE(previews.count(), 0);
    QCOMPARE(outlines.count(), 0);
    QTRY_VERIFY(panel->contentLoaded());
    QTRY_VERIFY(panel->highlightDone());

    QCOMPARE(previews.count(), 1);
    QCOMPARE(previews.first().at(0).toString(), path);
    QCOMPARE(previews.first().at(1).toString(), text);
    QCOMPARE(outlines.count(), 1);
    const OutlineHeadingListPtr headings = outlines.first();
    const OutlineHeadingListPtr wholeHeadings = OutlineHeading::fromMarkdown(text, -1, -1);
    QVERIFY(headings && wholeHeadings);
    QCOMPARE(int(headings->size()), int(wholeHeadings->size()));
    // The text has 15 heading lines, "## Part 0" to "## Part 112". The start of the last section
    // depends on everything before it, so an outline built from shifted or missing text differs
    // here even when the number of headings agrees.
    QCOMPARE(headings->back()->sectionStart(), wholeHeadings->back()->sectionStart());
    QVERIFY(!panel->hasUnsavedChanges());
    disconnect(SignalBus::get(), &SignalBus::outlineHeadingsBuilt, this, nullptr);
}

void TestMarkdownPanelLoading::documentOpenedBesideAnotherLoadsInPieces()
{
    // The window's own panels, with a second document larger than a piece.
    registerMarkdownPanels();
    const QString first = writeDocument(QStringLiteral("first.md"), loadingTestLines(10));
    // The 20000 lines come to 548,890 characters. No piece size is set in this test, so the panel
    // uses its own default and the file has to be larger than that.
    const QByteArray bytes = loadingTestLines(20000);
    const QString text = QString::fromUtf8(bytes);
    const QString second = writeDocument(QStringLiteral("second.md"), bytes);
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    // The page the window shows for a document.
    auto shownPanel = [&window](const QString &path) -> DocumentEditPanel * {
        for (DocumentEditPanel *panel : window->findChildren<DocumentEditPanel *>()) {
            if (panel->filePath() == path && panel->isVisible())
                return panel;
        }
        return nullptr;
    };
    window->openFileTab(first);
    QTRY_VERIFY(shownPanel(first) && shownPanel(first)->contentLoaded());

    QList<QString> previews;
    QList<OutlineHeadingListPtr> outlines;
    // The bus is shared by all panels of the window, so both lambdas keep only what concerns the
    // second file. Signals for the first document would otherwise upset the counts.
    connect(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested, this,
            [&previews, &second](const QString &path, const QString &plainText, double) {
                if (path == second)
                    previews.append(plainText);
            });
    connect(SignalBus::get(), &SignalBus::outlineHeadingsBuilt, this,
            [&outlines, &second](const QString &path, const OutlineHeadingListPtr &headings, bool) {
                if (path == second)
                    outlines.append(headings);
            });
    window->openFileTab(second);
    DocumentEditPanel *panel = shownPanel(second);
    QVERIFY(panel);
    // Its tab becoming current does not take the rest of the text in at once.
    QVERIFY(panel->loadingInPieces());
    QTRY_VERIFY_WITH_TIMEOUT(panel->contentLoaded(), 30000);
    QTRY_COMPARE(previews.size(), 1);
    QCOMPARE(previews.first(), text);
    QTRY_COMPARE(outlines.size(), 1);
    const OutlineHeadingListPtr wholeHeadings = OutlineHeading::fromMarkdown(text, -1, -1);
    QVERIFY(outlines.first() && wholeHeadings);
    QCOMPARE(int(outlines.first()->size()), int(wholeHeadings->size()));
    // Each of the 20000 lines ends in a line feed, which leaves one empty block after the last.
    QCOMPARE(panel->documentEdit()->document()->blockCount(), 20001);
    disconnect(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested, this, nullptr);
    disconnect(SignalBus::get(), &SignalBus::outlineHeadingsBuilt, this, nullptr);
    // The window goes first, while the creator its panels came from is still registered. The
    // creator is then taken out so that later tests do not inherit it.
    window.reset();
    DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, nullptr);
}

namespace {

OpenFileItem loadingTestItem(const QString &path)
{
    return OpenFileItem(QFileInfo(path).fileName(), path, QString());
}

// Every read started on the pool has ended and its answer, if any, has come.
void settleBackgroundReads()
{
    // The order matters: a worker can post its answer up to the moment it ends, so the pool is
    // waited for first and the posted answers are delivered afterwards. Delivering first could
    // miss one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

void TestMarkdownPanelLoading::fileReadInTheBackgroundIsTheFileText_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray lines = loadingTestLines(40);
    QTest::newRow("line feeds") << lines;
    QTest::newRow("carriage return and line feed") << loadingTestLines(40, "\r\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + lines;
    QTest::newRow("TAB characters") << QByteArray("\tindented\n").repeated(20) + lines;
    // The byte E9 followed by a space is not valid UTF-8. This row takes the branch below in which
    // the panel keeps the file as it is on disk.
    QTest::newRow("not UTF-8") << lines + "caf\xE9 au lait\n" + lines;
    QTest::newRow("longer than a piece") << loadingTestLines(4000);
}

void TestMarkdownPanelLoading::fileReadInTheBackgroundIsTheFileText()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeDocument(QStringLiteral("read.md"), bytes);
    QVERIFY(!path.isEmpty());

    // The same file read at once, as a short one is.
    QScopedPointer<MarkdownDocumentEditPanel> atOnce(openInPieces(path, std::numeric_limits<int>::max()));
    QVERIFY(atOnce->contentLoaded());

    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openReadInBackground(loadingTestItem(path)));
    // Nothing of the file is in the editor yet, and nothing can be typed
    // into the empty editor.
    QVERIFY(panel->readingFile());
    // readingFile() covers only the read, while isLoading() must hold until the text is in. The
    // editor is read-only meanwhile, since typing into the empty document could later be taken for
    // the file's content.
    QVERIFY(panel->isLoading());
    QVERIFY(!panel->contentLoaded());
    QVERIFY(!panel->hasUnsavedChanges());
    QVERIFY(panel->documentEdit()->document()->isEmpty());
    QVERIFY(panel->documentEdit()->isReadOnly());
    QCOMPARE(previews.count(), 0);
    QTRY_VERIFY(panel->contentLoaded());
    QVERIFY(!panel->isLoading());

    const QTextDocument *document = panel->documentEdit()->document();
    QCOMPARE(loadingTestBlocks(document), loadingTestBlocks(atOnce->documentEdit()->document()));
    QCOMPARE(panel->loadedContent(), atOnce->loadedContent());
    QCOMPARE(panel->writesByteOrderMark(), atOnce->writesByteOrderMark());
    QCOMPARE(panel->lineEndings(), atOnce->lineEndings());
    QCOMPARE(panel->keptAsOnDisk(), atOnce->keptAsOnDisk());
    QCOMPARE(panel->documentEdit()->isReadOnly(), atOnce->documentEdit()->isReadOnly());
    QCOMPARE(panel->hasUnsavedChanges(), atOnce->hasUnsavedChanges());
    QCOMPARE(previews.count(), 1);
    QCOMPARE(previews.first().at(1).toString(), TextDocumentText::fileText(document));
    QCOMPARE(panel->documentEdit()->changeHistory()->size(), 1);

    // Typed and saved, the file keeps its form (a file that is not UTF-8
    // text is never written).
    QTextCursor cursor(panel->documentEdit()->document());
    // The rows end in a line feed, so the caret lands in the empty last block and "end" becomes a
    // new last line without a line end.
    cursor.movePosition(QTextCursor::End);
    panel->documentEdit()->setTextCursor(cursor);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("end"));
    panel->save();
    atOnce.reset();
    if (panel->keptAsOnDisk()) {
        QVERIFY(!panel->hasUnsavedChanges());
        panel->setClosing(true);
        panel.reset();
        QCOMPARE(DocumentPanelTest::readBytes(path), bytes);
        return;
    }
    // The expected bytes are the original ones plus "end", so a byte-order mark or carriage
    // returns dropped on reading have to be put back on saving for this to match.
    QByteArray expected = bytes;
    if (!expected.endsWith('\n'))
        QFAIL("the rows end with a line end");
    expected += "end";
    QTRY_COMPARE(DocumentPanelTest::readBytes(path), expected);
}

void TestMarkdownPanelLoading::inputWhileTheFileIsReadWaitsForTheText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("typed");

    QTest::newRow("key press") << QStringLiteral("key") << QStringLiteral("x");
    QTest::newRow("input method") << QStringLiteral("input method") << QStringLiteral("X");
    // The find bar row types nothing. It checks that a click into the search field also brings the
    // text in, and that this alone leaves no unsaved change.
    QTest::newRow("find bar") << QStringLiteral("find") << QString();
}

void TestMarkdownPanelLoading::inputWhileTheFileIsReadWaitsForTheText()
{
    QFETCH(QString, input);
    QFETCH(QString, typed);
    const QByteArray bytes = loadingTestLines(4000);
    const QString path = writeDocument(QStringLiteral("typing.md"), bytes);
    OpenFileItem item = loadingTestItem(path);
    const int caret = 30;
    // The caret is passed with the file item because the document is still empty and has no
    // position 30 to set. The panel must apply it once the text is in, before the waiting input is
    // handled.
    item.setSelectionStart(caret);
    item.setSelectionEnd(caret);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openReadInBackground(item));
    QVERIFY(panel->readingFile());
    DocumentEdit *edit = panel->documentEdit();

    if (input == QLatin1String("key")) {
        QTest::keyClick(edit, Qt::Key_X, Qt::NoModifier);
    } else if (input == QLatin1String("input method")) {
        QInputMethodEvent event;
        event.setCommitString(typed);
        QApplication::sendEvent(edit, &event);
    } else {
        QTest::mouseClick(panel->findReplacePanel()->lineEditFind(), Qt::LeftButton);
    }
    // The input waited for the text and went where it was aimed.
    QVERIFY(!panel->readingFile());
    QVERIFY(!panel->loadingInPieces());
    QVERIFY(panel->contentLoaded());
    QString expected = QString::fromUtf8(bytes);
    // For the find bar the inserted string is empty, so the expected text is the file unchanged
    // and the save below must leave the same bytes.
    expected.insert(caret, typed);
    QCOMPARE(panel->editorText(), expected);
    QCOMPARE(panel->hasUnsavedChanges(), !typed.isEmpty());
    panel->save();
    QTRY_COMPARE(DocumentPanelTest::textBytes(path), expected.toUtf8());
}

void TestMarkdownPanelLoading::readDroppedOrDoneAgain_data()
{
    QTest::addColumn<QString>("event");

    QTest::newRow("closed") << QStringLiteral("close");
    QTest::newRow("closed, then given the same file again") << QStringLiteral("close and reopen");
    QTest::newRow("given another file") << QStringLiteral("other file");
    QTest::newRow("file changed outside") << QStringLiteral("outside change");
    QTest::newRow("file saved by another editor") << QStringLiteral("other editor");
    QTest::newRow("file moved") << QStringLiteral("move");
}

void TestMarkdownPanelLoading::readDroppedOrDoneAgain()
{
    QFETCH(QString, event);
    const QByteArray bytes = loadingTestLines(300);
    const QByteArray otherBytes = loadingTestLines(50, "\r\n").replace("prose", "verse");
    const QString path = writeDocument(QStringLiteral("midway.md"), bytes);
    const QString otherPath = writeDocument(QStringLiteral("other.md"), otherBytes);
    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openReadInBackground(loadingTestItem(path)));
    QVERIFY(panel->readingFile());

    QString expectedPath = path;
    QByteArray expected = bytes;
    if (event.startsWith(QLatin1String("close"))) {
        panel->setClosing(true);
        // The panel gives up the read at once, although the worker thread may still be busy. Its
        // answer can arrive later and must then be ignored, which the settling below makes sure is
        // put to the test.
        QVERIFY(!panel->readingFile());
        settleBackgroundReads();
        // The file's text never came into the closed panel.
        QVERIFY(!panel->contentLoaded());
        QVERIFY(panel->documentEdit()->document()->isEmpty());
        QVERIFY(!panel->hasUnsavedChanges());
        QCOMPARE(previews.count(), 0);
        if (event == QLatin1String("close")) {
            panel.reset();
            QCOMPARE(DocumentPanelTest::readBytes(path), bytes);
            return;
        }
        panel->setFileItem(loadingTestItem(path));
    } else if (event == QLatin1String("other file")) {
        // Raises the limit so that the other file is read at once, while the first read may still
        // be under way. A late answer with the first file's text must not replace the text already
        // shown.
        panel->setBackgroundReadMinBytes(std::numeric_limits<qint64>::max());
        panel->setFileItem(loadingTestItem(otherPath));
        expectedPath = otherPath;
        expected = otherBytes;
    } else if (event == QLatin1String("outside change")) {
        expected = loadingTestLines(70).replace("prose", "changed prose");
        // The read in progress may have seen the old bytes or the new ones. In either case the
        // panel must end with the new text.
        QVERIFY(TestEnvironment::writeFile(path, expected));
        emit SignalBus::get()->fileModifiedExternally(path);
    } else if (event == QLatin1String("other editor")) {
        expected = loadingTestLines(30).replace("prose", "prose of the other editor");
        emit SignalBus::get()->fileModifiedInternally(1, path, QString::fromUtf8(expected));
    } else {
        expectedPath = QFileInfo(path).absolutePath() + QStringLiteral("/moved.md");
        // The file is renamed while its read is under way, so the old path may already be gone
        // when the worker opens it. The content is the same, and the panel has to show it under
        // the new path.
        QVERIFY(QFile::rename(path, expectedPath));
        panel->followMovedFile(expectedPath);
    }
    // The read that was dropped, or done again, has answered, if at all.
    settleBackgroundReads();
    // Settling covers the reads started so far; the text may still be going in, or a new read may
    // have begun, so this one check polls.
    QTRY_VERIFY(panel->contentLoaded());
    QTextDocument reference;
    reference.setPlainText(QString::fromUtf8(expected));
    QCOMPARE(loadingTestBlocks(panel->documentEdit()->document()), loadingTestBlocks(&reference));
    QCOMPARE(panel->filePath(), expectedPath);
    // The editor was locked for the read, and each way of ending that read, including a replaced
    // or repeated one, has to unlock it.
    QVERIFY(!panel->documentEdit()->isReadOnly());
    QVERIFY(onlyWholeTextsPreviewed(previews, QString::fromUtf8(bytes), TextDocumentText::fileText(&reference),
                                    expectedPath));
    QVERIFY(!panel->hasUnsavedChanges());
    // Still the file's text after everything under way has come.
    settleBackgroundReads();
    QCOMPARE(loadingTestBlocks(panel->documentEdit()->document()), loadingTestBlocks(&reference));
    panel->setClosing(true);
    panel.reset();
    const bool changedOnDisk = event == QLatin1String("outside change");
    // The expected text is on disk after an outside change, for the other file, and after a move,
    // where it equals the original bytes. When the file was reopened or another editor announced
    // its text, the path is unchanged and still holds the original bytes.
    QCOMPARE(DocumentPanelTest::readBytes(expectedPath), changedOnDisk || expectedPath != path ? expected : bytes);
    QCOMPARE(DocumentPanelTest::readBytes(otherPath), otherBytes);
}

void TestMarkdownPanelLoading::caretAndScrollWaitForTheText()
{
    const QByteArray bytes = loadingTestLines(4000);
    const QString path = writeDocument(QStringLiteral("restored.md"), bytes);
    OpenFileItem item = loadingTestItem(path);
    // With 106,890 characters in 4000 lines, both the selection and the scroll value lie well
    // inside the document, so neither has to be clipped to fit the 600 high panel.
    item.setSelectionStart(2000);
    item.setSelectionEnd(2010);
    item.setScrollContentY(1500);
    QScopedPointer<MarkdownDocumentEditPanel> panel(openReadInBackground(item));
    QVERIFY(panel->readingFile());
    // What the workspace stores for the document meanwhile is its own.
    QCOMPARE(panel->getSelectionStart(), 2000);
    QCOMPARE(panel->getSelectionEnd(), 2010);
    QCOMPARE(panel->getCursorPosition(), 2010);
    QCOMPARE(panel->getScrollBarValue(), 1500);
    // Shown before the text is in: the scroll value waits for it.
    panel->show();
    QVERIFY(panel->readingFile());
    QTRY_VERIFY(panel->contentLoaded());
    QCOMPARE(panel->getSelectionStart(), 2000);
    QCOMPARE(panel->getSelectionEnd(), 2010);
    // The selection is checked at once, but the scroll value is polled, as it may be applied only
    // after the text has been laid out.
    QTRY_COMPARE(panel->getScrollBarValue(), 1500);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the output of
// moc has to be included here, after the class.
QUILLORY_TEST_MAIN_GUI(TestMarkdownPanelLoading)
#include "tst_markdownpanelloading.moc"
