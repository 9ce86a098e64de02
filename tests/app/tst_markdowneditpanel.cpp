/*
 * Drives a MarkdownDocumentEditPanel through loading, background highlighting, outline building,
 * section moves and its format toolbar, and checks what the editor, its change history and the
 * SignalBus show of it. The usual path is writeDocument, then itemFor, then setFileItem on a fresh
 * panel; spies and recorders go in before the step they have to hear. Timed work is waited for in
 * an event loop, while mdPanelWhen reaches into the middle of a highlighting pass. The tests share
 * one temporary folder, one FileTask and the global preferences and appearance, so a test that
 * changes a preference puts it back before a check that could end it early.
 */
#include "app/editing/OpenFileItem.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/markdown/MarkdownHighlighterV2.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/TextFormatToolbar.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileTask.h"
#include "core/markdown/OutlineHeading.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// A Markdown text of exactly the given number of characters, in lines of
// about 30 characters with a heading every ten lines.
QString mdPanelText(int length)
{
    QString text;
    // Whole lines are added until the text is long enough, so the last one may overshoot and is
    // cut below, even in the middle of a word. Headings carry their line number (0, 10, 20 and so
    // on), so block n of the document is a heading whenever n is a multiple of ten. The text is
    // plain ASCII, so characters and UTF-8 bytes count the same.
    for (int line = 0; text.length() < length; ++line)
        text += line % 10 == 0 ? QStringLiteral("## Heading %1\n").arg(line)
                               : QStringLiteral("Body line %1 with *emphasis*\n").arg(line);
    text.truncate(length);
    return text;
}

// Whether the line shows coloured. It is asked through the document's
// layout first, as the editor does: a line far from the view lets go of its
// layout, and gets it back with its colours when it is needed.
bool mdPanelColoured(const QTextBlock &block)
{
    block.document()->documentLayout()->blockBoundingRect(block);
    // An empty line has nothing to colour and gives false as well, so loops over a whole document
    // have to let empty lines through.
    return !block.layout()->formats().isEmpty();
}

// Runs the action once, from the event loop, as soon as the condition holds:
// a 1 ms timer that the background pass serves while it lets events in.
void mdPanelWhen(QObject *context, std::function<bool()> condition, std::function<void()> action)
{
    // The context owns the timer and is the receiver of its signal, so if the condition never
    // holds, both last until the context goes.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, condition, action] {
        if (!condition())
            return;
        // Stopped before the action runs, because an action that lets events in could otherwise be
        // started a second time. The timer is in the middle of its own signal here, so it is
        // deleted later and not at once.
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(1);
}

// The outlines announced while it lives, in order.
class MdPanelOutlineRecorder : public QObject
{
public:
    MdPanelOutlineRecorder()
    {
        // The bus is shared by every panel, so the path is kept with each outline to tell whose it
        // is. A short document is announced while setFileItem runs, so the recorder has to exist
        // before the panel loads.
        connect(SignalBus::get(), &SignalBus::outlineHeadingsBuilt, this,
                [this](const QString &path, const OutlineHeadingListPtr &headings, bool dueToEdit) {
                    paths.append(path);
                    outlines.append(headings);
                    dueToSectionEdit.append(dueToEdit);
                });
    }
    // The three lists grow together: the same index in each belongs to the same announcement.
    QStringList paths;
    QList<OutlineHeadingListPtr> outlines;
    QList<bool> dueToSectionEdit;
};

// Calls back for every event of one type that reaches the watched object.
class MdPanelEventLog : public QObject
{
public:
    MdPanelEventLog(QObject *watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        // Qt drops the filter by itself when this object is destroyed, so a log may go before the
        // object it watches.
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter sees the event before the watched object does. For a resize the widget already
        // has its new size by then, so a callback may read it from the widget.
        if (event->type() == m_type)
            m_seen();
        // False lets the event go on to the watched object; true would swallow it and change the
        // behaviour under test.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// Makes calculateEditorMaxWidth callable from a test and takes over the panel's constructors,
// adding no behaviour of its own.
class ProbedMarkdownPanel : public MarkdownDocumentEditPanel
{
public:
    using MarkdownDocumentEditPanel::calculateEditorMaxWidth;
    using MarkdownDocumentEditPanel::MarkdownDocumentEditPanel;
};

} // namespace

// Qt Test runs the private slots in the order they are declared here, not in the order they are
// defined below. A slot ending in _data supplies the rows for the slot of the same name, which
// then runs once per row with a new panel.
class TestMarkdownEditPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bigDocumentRule_data();
    void bigDocumentRule();
    void hiddenPanelWaitsUntilShown();
    void passEndKeepsTheEditorSize();
    void nextDocumentKeepsTheEditorSize();
    void backgroundPassChangesNoText();
    void closingMidPassStopsThePass();
    void passHoldsNoEventLoopItRunsIn();
    void reusedMidPassHighlightsTheNewDocumentWhole();
    void deletedMidPassEndsCleanly();
    void outlineOfTheLoadedDocument_data();
    void outlineOfTheLoadedDocument();
    void outlineOfAReplacedDocumentIsDropped();
    void sectionEditOfALongDocumentIsOutlinedInTheBackground();
    void previewOfShortDocumentHasNoScrollRatio();
    void maxWidthFollowsLineLengthAndGutter();
    void formatToolbarFollowsTheEditorOnResize();
    void linkCommandOnAnEmptySpotShowsTheLinkBox_data();
    void linkCommandOnAnEmptySpotShowsTheLinkBox();
    void welcomeScreenshots_data();
    void welcomeScreenshots();

private:
    QString writeDocument(const QString &name, const QString &text);
    OpenFileItem itemFor(const QString &path) const;

    // Lives as long as the test object and then removes its files. Documents share this one
    // folder, so each needs a name of its own: a second write under the same name replaces the
    // first.
    QTemporaryDir m_dir;
    FileTask *m_fileTask = nullptr;
};

void TestMarkdownEditPanel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // One FileTask serves every panel, and the parent deletes it.
    m_fileTask = new FileTask(this);
    // The gutter widens the editor, so it is off for all tests. The one that needs it turns it on
    // and off again itself.
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();
}

QString TestMarkdownEditPanel::writeDocument(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // Opened without text mode, so line ends reach the disk as given, which the CRLF rows rely on.
    // A failed open or write gives an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return QString();
    // The file object closes on return, so the bytes are on disk before a panel opens the path.
    return path;
}

OpenFileItem TestMarkdownEditPanel::itemFor(const QString &path) const
{
    OpenFileItem item(QFileInfo(path).fileName(), path, QString());
    return item;
}

void TestMarkdownEditPanel::bigDocumentRule_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("highlightedWhileLoading");

    // The two rows sit on either side of the limit: 10,240 characters are still coloured whole
    // during the load, and one more leaves the rest to the timer.
    QTest::newRow("10,240 characters") << 10240 << true;
    QTest::newRow("10,241 characters") << 10241 << false;
}

void TestMarkdownEditPanel::bigDocumentRule()
{
    QFETCH(int, length);
    QFETCH(bool, highlightedWhileLoading);
    const QString text = mdPanelText(length);
    QCOMPARE(text.length(), length);
    const QString path = writeDocument(QStringLiteral("rule-%1.md").arg(length), text);

    // The preview is requested from within setFileItem, so a spy made after that call would miss
    // it.
    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(900, 700);
    panel.setFileItem(itemFor(path));

    QCOMPARE(previews.count(), 1);
    QCOMPARE(previews.first().at(0).toString(), path);
    QCOMPARE(previews.first().at(1).toString(), text);
    QVERIFY(panel.highlighter()->isEnabled());
    QCOMPARE(panel.highlightDone(), highlightedWhileLoading);
    // The timer runs after either load, even when every line already has its colours; it stops by
    // itself further down.
    QVERIFY(panel.highlightTimerActive());

    const QTextDocument *document = panel.documentEdit()->document();
    QVERIFY(document->blockCount() > 100);
    QVERIFY(mdPanelColoured(document->findBlockByNumber(0)));
    // Block numbers start at 0, so FIRST_HIGHLIGHT_LINES - 1 is the last line of the part coloured
    // at once, and the block numbered FIRST_HIGHLIGHT_LINES is the first one a long document
    // leaves plain.
    QVERIFY(mdPanelColoured(document->findBlockByNumber(MarkdownDocumentEditPanel::FIRST_HIGHLIGHT_LINES - 1)));
    const QTextBlock late = document->findBlockByNumber(MarkdownDocumentEditPanel::FIRST_HIGHLIGHT_LINES);
    QCOMPARE(mdPanelColoured(late), highlightedWhileLoading);
    // Line heights and margins are there before the colours.
    QCOMPARE(late.blockFormat().lineHeight(), 140.0);

    // Shown only now, because the pass waits while its panel is hidden; the checks above therefore
    // see the state right after loading.
    panel.show();
    QTRY_VERIFY(panel.highlightDone());
    QTRY_VERIFY(!panel.highlightTimerActive());
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        QVERIFY2(mdPanelColoured(block) || block.text().isEmpty(), qPrintable(block.text()));
    // The very last block may be empty or cut short by mdPanelText, so the whole line before it is
    // looked at.
    QCOMPARE(document->lastBlock().previous().blockFormat().lineHeight(), 140.0);
}

// Resizing the editor re-places every line of a long document; the end of
// the pass changes no line height, so the editor, once placed, keeps its size.
void TestMarkdownEditPanel::passEndKeepsTheEditorSize()
{
    const QString path = writeDocument(QStringLiteral("pass-end.md"), mdPanelText(200000));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(900, 700);
    QWidget *editor = panel.documentEdit();
    QList<QSize> sizes;
    // Watched from before the load, so that the list also holds the sizes the editor had on its
    // way to its final place.
    MdPanelEventLog resizes(editor, QEvent::Resize, [&sizes, editor] { sizes.append(editor->size()); });
    panel.setFileItem(itemFor(path));
    panel.show();
    QTRY_VERIFY(panel.highlightDone());
    // Leaves room for a resize that comes shortly after the pass reports its end.
    QTest::qWait(MarkdownDocumentEditPanel::HIGHLIGHT_TIMER_INTERVAL_MS * 2);

    const QSize placed = editor->size();
    // An editor left at a narrow first size would also be steady, so a plausible width is asked
    // for first.
    QVERIFY(placed.width() > 300);
    // From the first time the editor had its final size, no other resize may follow. Sizes 100x30,
    // 880x700 pass, as one entry is left from 880x700 on; 880x700, 860x700, 880x700 fail, as three
    // are left. An index of -1 would mean the final size was never seen as a resize.
    const int first = sizes.indexOf(placed);
    QVERIFY(first >= 0);
    QStringList after;
    for (const QSize &size : sizes.mid(first))
        after.append(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    QCOMPARE(after, QStringList(after.first()));
}

// A panel given another document keeps its editor where it is: sizing the
// editor to its own hint first would show it narrow for a moment and lay
// every line out for that width.
void TestMarkdownEditPanel::nextDocumentKeepsTheEditorSize()
{
    const QString first = writeDocument(QStringLiteral("next-first.md"), mdPanelText(2000));
    const QString second = writeDocument(QStringLiteral("next-second.md"), mdPanelText(3000));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(900, 700);
    panel.setFileItem(itemFor(first));
    panel.show();
    QTRY_VERIFY(panel.highlightDone());
    // The editor is placed after a delay; waiting twice that long makes sure the size taken below
    // is the settled one.
    QTest::qWait(DocumentEditPanel::GEOMETRY_DELAY_MS * 2);
    QWidget *editor = panel.documentEdit();
    const QSize placed = editor->size();
    QVERIFY(placed.width() > 300);

    QStringList sizes;
    // Installed after the first document has settled, so the list holds resizes caused by the
    // second one and nothing else.
    MdPanelEventLog resizes(editor, QEvent::Resize, [&sizes, editor] {
        sizes.append(QStringLiteral("%1x%2").arg(editor->width()).arg(editor->height()));
    });
    panel.setFileItem(itemFor(second));
    QTest::qWait(DocumentEditPanel::GEOMETRY_DELAY_MS * 2);
    QTRY_VERIFY(panel.highlightDone());
    // Shows that the second document really arrived; without this, a panel that ignored the call
    // would pass with no resizes at all.
    QCOMPARE(panel.documentEdit()->toPlainText(), mdPanelText(3000));
    QCOMPARE(sizes, QStringList());
    QCOMPARE(editor->size(), placed);
}

void TestMarkdownEditPanel::hiddenPanelWaitsUntilShown()
{
    const QString path = writeDocument(QStringLiteral("hidden.md"), mdPanelText(40000));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(path));
    // A line well past the part that is coloured at once, so it can get its colours from the
    // background pass alone.
    const QTextBlock late = panel.documentEdit()->document()->findBlockByNumber(500);

    // Several ticks of the highlight timer go by while the panel is hidden.
    QTest::qWait(MarkdownDocumentEditPanel::HIGHLIGHT_TIMER_INTERVAL_MS * 3);
    QVERIFY(panel.highlightTimerActive());
    QVERIFY(!panel.highlightDone());
    QVERIFY(!mdPanelColoured(late));

    panel.show();
    QTRY_VERIFY(panel.highlightDone());
    QVERIFY(mdPanelColoured(late));
}

void TestMarkdownEditPanel::backgroundPassChangesNoText()
{
    const QString text = mdPanelText(40000);
    const QString path = writeDocument(QStringLiteral("quiet.md"), text);
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(path));
    // The pieces of the load are in before the pass is watched.
    panel.finishLoading();
    // The load itself puts text into the editor and would be counted, hence the spy after
    // finishLoading.
    QSignalSpy textChanges(panel.documentEdit(), &QTextEdit::textChanged);
    QSignalSpy writes(m_fileTask, &FileTask::stringToFileWrittenSafely);

    // Colours, margins and heading indents are no edit: the editor, its
    // change history and its panel hear nothing of them, line after line.
    panel.show();
    QTRY_VERIFY(panel.highlightDone());
    const QTextDocument *document = panel.documentEdit()->document();
    // Integer division rounds the last block number down to a multiple of ten, where mdPanelText
    // puts its headings: with 1,373 blocks, 1372 / 10 * 10 gives 1370. Being near the end, that
    // heading shows the pass got that far.
    const QTextBlock lastHeading = document->findBlockByNumber((document->blockCount() - 1) / 10 * 10);
    QVERIFY(lastHeading.text().startsWith(QLatin1String("## ")));
    // The negative indent is three hash widths, one for each character of "## ", so the marks hang
    // to the left of the heading's text.
    QCOMPARE(lastHeading.blockFormat().textIndent(), -3 * MarkdownHighlighterV2::hashWidth());
    QCOMPARE(textChanges.count(), 0);
    QVERIFY(!panel.hasUnsavedChanges());
    // A pass that counted as editing would add entries here; the history has to hold a single one.
    QCOMPARE(panel.documentEdit()->changeHistory()->size(), 1);
    // A write could be started with a delay, so the count is read after a pause.
    QTest::qWait(100);
    QCOMPARE(writes.count(), 0);
}

void TestMarkdownEditPanel::closingMidPassStopsThePass()
{
    const QString path = writeDocument(QStringLiteral("closing.md"), mdPanelText(150000));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(path));
    const int lines = panel.documentEdit()->document()->blockCount();
    mdPanelWhen(
        this, [&panel] { return panel.highlightBlockNumber() > 100; }, [&panel] { panel.setClosing(true); });
    panel.show();

    QTRY_VERIFY(!panel.highlightTimerActive());
    QVERIFY(!panel.highlightDone());
    QVERIFY(panel.highlightBlockNumber() < lines - 1);
    const int stoppedAt = panel.highlightBlockNumber();
    // Two more intervals show that the pass has ended and is not merely between two ticks.
    QTest::qWait(MarkdownDocumentEditPanel::HIGHLIGHT_TIMER_INTERVAL_MS * 2);
    QCOMPARE(panel.highlightBlockNumber(), stoppedAt);
}

void TestMarkdownEditPanel::passHoldsNoEventLoopItRunsIn()
{
    // An event loop started while the pass is due (the wait for the closing
    // writes, a box) runs the pass's timer, and is told to end once the pass
    // has begun: it ends then, not when the whole text has its colours.
    const QString path = writeDocument(QStringLiteral("nested.md"), mdPanelText(150000));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(path));
    panel.finishLoading();
    panel.show();
    QEventLoop wait;
    // Tells a loop ended by the action below from one that ended for another reason.
    bool askedToEnd = false;
    mdPanelWhen(
        this, [&panel] { return panel.highlightBlockNumber() > 100; },
        [&wait, &askedToEnd] {
            askedToEnd = true;
            wait.quit();
        });
    // quit() takes effect once control is back in this loop. A pass that stayed in its timer call
    // until the last line would also come back, but with highlightDone() true, and the check below
    // would fail.
    wait.exec();
    QVERIFY(askedToEnd);
    QVERIFY(!panel.highlightDone());
    // The pass goes on in the event loop that runs next.
    QTRY_VERIFY(panel.highlightDone());
}

void TestMarkdownEditPanel::reusedMidPassHighlightsTheNewDocumentWhole()
{
    const QString first = writeDocument(QStringLiteral("first.md"), mdPanelText(150000));
    const QString second = writeDocument(QStringLiteral("second.md"), mdPanelText(60000));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(first));
    // Far into the first document, the workspace hands the panel another.
    mdPanelWhen(
        this, [&panel] { return panel.highlightBlockNumber() > 300; },
        [this, &panel, second] { panel.setFileItem(itemFor(second)); });
    panel.show();

    // The path is waited for first; highlightDone() could otherwise be read while it still speaks
    // of the first document.
    QTRY_COMPARE(panel.filePath(), second);
    QTRY_VERIFY(panel.highlightDone());
    const QTextDocument *document = panel.documentEdit()->document();
    QCOMPARE(document->toPlainText(), mdPanelText(60000));
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        QVERIFY2(mdPanelColoured(block) || block.text().isEmpty(),
                 qPrintable(QStringLiteral("line %1 left plain").arg(block.blockNumber())));
}

void TestMarkdownEditPanel::deletedMidPassEndsCleanly()
{
    const QString path = writeDocument(QStringLiteral("deleted.md"), mdPanelText(150000));
    // On the heap, because the panel is deleted in the middle of its own pass. The QPointer and
    // the copies held by the two callbacks turn null together, so the condition can test for the
    // panel before using it.
    QPointer<MarkdownDocumentEditPanel> panel = new MarkdownDocumentEditPanel(m_fileTask);
    panel->setFileItem(itemFor(path));
    mdPanelWhen(
        this, [panel] { return panel && panel->highlightBlockNumber() > 100; }, [panel] { delete panel.data(); });
    panel->show();

    // The point is to get here at all: the pass that was running when the panel went may not touch
    // it afterwards.
    QTRY_VERIFY(panel.isNull());
}

void TestMarkdownEditPanel::outlineOfTheLoadedDocument_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("builtAtOnce");

    // Built from the panel's own constant, so the rows stay on their sides of the limit when it
    // changes.
    const int edge = DocumentEditPanel::OUTLINE_IN_BACKGROUND_MIN_CHARS;
    QTest::newRow("short, at once") << edge - 100 << false << true;
    QTest::newRow("long, in the background") << 4 * edge << false << false;
    QTest::newRow("long, CRLF line ends") << 4 * edge << true << false;
}

// The outline of a document just opened names the same headings at the same
// places as one built from the editor's text, whether it was built at once
// or on another thread.
void TestMarkdownEditPanel::outlineOfTheLoadedDocument()
{
    QFETCH(int, length);
    QFETCH(bool, crlf);
    QFETCH(bool, builtAtOnce);
    QString text = mdPanelText(length);
    // Done after the text has its length, so the file is longer than the given number by one
    // character per line.
    if (crlf)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Length and line ends are both in the name, or the two long rows would write to the same
    // file.
    const QString path = writeDocument(QStringLiteral("outline-%1-%2.md").arg(length).arg(crlf), text);

    MdPanelOutlineRecorder recorder;
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(path));
    // A long document goes into the editor in pieces; the outline follows
    // the last one.
    panel.finishLoading();
    // No event loop has run since finishLoading, so an outline built on another thread cannot have
    // been announced yet.
    QCOMPARE(recorder.paths.size(), builtAtOnce ? 1 : 0);
    QCOMPARE(panel.outlineBuildPending(), !builtAtOnce);
    QTRY_COMPARE(recorder.paths.size(), 1);
    QVERIFY(!panel.outlineBuildPending());

    QCOMPARE(recorder.paths.first(), path);
    const OutlineHeadingListPtr headings = recorder.outlines.first();
    QVERIFY(headings && !headings->empty());
    const QString editorText = panel.editorText();
    // Compared as JSON, by content, since the two outlines are separate objects.
    QCOMPARE(OutlineHeading::toJson(headings), OutlineHeading::toJson(OutlineHeading::fromMarkdown(editorText)));
    // The last heading shows a wrong offset best. Places counted in the CRLF file instead of the
    // editor's text would be one character further off with each line: 10 at "## Heading 10", and
    // more with every heading after it.
    const auto last = headings->back();
    QVERIFY(editorText.mid(last->sectionStart()).startsWith(QLatin1String("## Heading ")));
    // Only a document with plain line ends has to count as unchanged after loading; with CRLF
    // either answer is accepted.
    QVERIFY(!panel.hasUnsavedChanges() || crlf);
}

// A background outline finished after the panel got another document belongs
// to no open document: only the new document's outline is announced.
void TestMarkdownEditPanel::outlineOfAReplacedDocumentIsDropped()
{
    const int length = 8 * DocumentEditPanel::OUTLINE_IN_BACKGROUND_MIN_CHARS;
    const QString first = writeDocument(QStringLiteral("outline-first.md"), mdPanelText(length));
    QString secondText = mdPanelText(length);
    // A heading the first document lacks makes the two outlines differ, so one cannot pass for the
    // other.
    secondText.prepend(QStringLiteral("# Only in the second\n\n"));
    const QString second = writeDocument(QStringLiteral("outline-second.md"), secondText);

    MdPanelOutlineRecorder recorder;
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(first));
    // The first outline is on its way when the second document comes.
    panel.finishLoading();
    QVERIFY(panel.outlineBuildPending());
    panel.setFileItem(itemFor(second));
    panel.finishLoading();
    QTRY_VERIFY(!panel.outlineBuildPending());
    // The first build may still be running when the second is done. Waiting for the pool and then
    // handling events gives a late announcement its chance to arrive, so that the comparison below
    // would catch it.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();

    QCOMPARE(recorder.paths, QStringList{second});
    QCOMPARE(OutlineHeading::toJson(recorder.outlines.first()),
             OutlineHeading::toJson(OutlineHeading::fromMarkdown(secondText)));
}

// A section edit of a long document moves the text at once; its outline
// is built on another thread and announced as due to the edit. An edit
// asked for on headings the text no longer holds (those before the edit, or
// the new ones once the text is typed in) is refused and changes nothing.
void TestMarkdownEditPanel::sectionEditOfALongDocumentIsOutlinedInTheBackground()
{
    const QString text = mdPanelText(4 * DocumentEditPanel::OUTLINE_IN_BACKGROUND_MIN_CHARS);
    const QString path = writeDocument(QStringLiteral("section-edit-long.md"), text);
    MdPanelOutlineRecorder recorder;
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setFileItem(itemFor(path));
    panel.finishLoading();
    QTRY_COMPARE(recorder.paths.size(), 1);
    const OutlineHeadingListPtr before = recorder.outlines.first();
    // The moves below use the headings at 0, 1 and 2.
    QVERIFY(before && before->size() > 3);
    QVERIFY(text.startsWith(QLatin1String("## Heading 0\n")));

    panel.moveOutlineSectionAfter(before->at(0), before->at(1));
    panel.refreshOutline();
    const QString moved = panel.editorText();
    QVERIFY(moved.startsWith(QLatin1String("## Heading 10\n")));
    QVERIFY(moved.contains(QLatin1String("\n## Heading 0\n")));
    // Still the one from loading: the text has moved, but the new outline is not announced until
    // events run.
    QCOMPARE(recorder.paths.size(), 1);
    QVERIFY(panel.outlineBuildPending());
    QTRY_COMPARE(recorder.paths.size(), 2);
    QCOMPARE(recorder.dueToSectionEdit.last(), true);
    const OutlineHeadingListPtr after = recorder.outlines.last();
    QCOMPARE(OutlineHeading::toJson(after), OutlineHeading::toJson(OutlineHeading::fromMarkdown(moved)));

    // These headings describe the text before the move: the place where heading 0 began now holds
    // heading 10.
    panel.moveOutlineSectionAfter(before->at(0), before->at(2));
    QCOMPARE(panel.editorText(), moved);
    QTextCursor cursor(panel.documentEdit()->document());
    // A new cursor stands at position 0, so the single character pushes every heading one place on
    // and makes the latest outline stale too.
    cursor.insertText(QStringLiteral("x"));
    panel.moveOutlineSectionAfter(after->at(0), after->at(1));
    QCOMPARE(panel.editorText(), QLatin1Char('x') + moved);
}

void TestMarkdownEditPanel::previewOfShortDocumentHasNoScrollRatio()
{
    const QString path = writeDocument(QStringLiteral("short.md"), QStringLiteral("# Short\n\nFits the view.\n"));
    QSignalSpy previews(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(900, 700);
    panel.show();
    panel.setFileItem(itemFor(path));
    // A maximum of 0 means there is nothing to scroll, the case this test is about; it is waited
    // for because the layout settles after the load.
    QTRY_COMPARE(panel.documentEdit()->verticalScrollBar()->maximum(), 0);
    panel.requestHtmlPreview();

    // One request comes from loading and one from the explicit call; the last is the one looked
    // at.
    QVERIFY(previews.count() >= 2);
    // With no scroll range there is no ratio to give, so the argument is NaN. It needs isnan
    // because NaN equals nothing, itself included.
    QVERIFY(std::isnan(previews.last().at(2).toDouble()));
}

void TestMarkdownEditPanel::maxWidthFollowsLineLengthAndGutter()
{
    PreferencesData *preferences = PreferencesData::get();
    ProbedMarkdownPanel panel(m_fileTask);
    const qreal w = MarkdownHighlighterV2::hashWidth();
    const int lineLength = preferences->editorLineLength();
    // A hash width of 10 and a line length of 50 would give 10 * (50 + 14) = 640.
    QCOMPARE(panel.calculateEditorMaxWidth(), qRound(w * (lineLength + 14)));

    preferences->setEditorShowLineNumber(true, false);
    const int withGutter = panel.calculateEditorMaxWidth();
    // Put back before the comparison, because a failing QCOMPARE returns from the test at once and
    // would leave the gutter on for those that follow.
    preferences->setEditorShowLineNumber(false, false);
    QCOMPARE(withGutter, qRound(w * (lineLength + 14)) + panel.documentEdit()->lineNumberAreaWidth());
}

void TestMarkdownEditPanel::formatToolbarFollowsTheEditorOnResize()
{
    const QString path = writeDocument(QStringLiteral("toolbar.md"), QStringLiteral("A few words to select\n"));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(1400, 600);
    panel.show();
    // isVisible() on the toolbar also depends on its window, so the panel has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setFileItem(itemFor(path));
    MarkdownDocumentEdit *edit = panel.markdownEdit();
    QTextCursor cursor(edit->document());
    // Positions 2 to 5 select "few" in "A few words to select".
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    TextFormatToolbar *toolbar = edit->formatToolbar();
    QVERIFY(toolbar->isVisible());

    // The centred editor moves when the panel narrows; the toolbar goes with it.
    const int editorX = edit->mapTo(&panel, QPoint()).x();
    panel.resize(700, 600);
    QTRY_VERIFY(edit->mapTo(&panel, QPoint()).x() != editorX);
    // Separate cursors ask for the two ends of the selection without touching the editor's own
    // cursor.
    QTextCursor start(edit->document());
    start.setPosition(2);
    QTextCursor end(edit->document());
    end.setPosition(5);
    // Caret rectangles are relative to the editor and the toolbar's geometry to its parent, so the
    // editor's x is added. With the editor at 50 and carets at 20 and 60, the middle is 50 + 80 /
    // 2 = 90. One pixel of difference is allowed for whole-number rounding.
    const int middle = edit->x() + (edit->customCursorRect(start).left() + edit->customCursorRect(end).left()) / 2;
    QTRY_VERIFY2(qAbs(toolbar->geometry().center().x() - middle) <= 1,
                 qPrintable(QStringLiteral("toolbar centre %1, selection middle %2")
                                .arg(toolbar->geometry().center().x())
                                .arg(middle)));
}

void TestMarkdownEditPanel::linkCommandOnAnEmptySpotShowsTheLinkBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    // "First line" and its line end take positions 0 to 10, so 11 is the empty line.
    QTest::newRow("empty line") << "First line\n\nThird line\n" << 11
                                << "First line\n[](https://example.org/a%20b)\nThird line\n";
    // The blanks are at 3 and 4; a caret at 4 stands between them, and one blank stays on each
    // side of the link.
    QTest::newRow("between two blanks") << "one  two\n" << 4 << "one [](https://example.org/a%20b) two\n";
    // Position 11 lies behind the final line end, on the empty last line, where no text follows.
    QTest::newRow("end of the document") << "Last words\n" << 11 << "Last words\n[](https://example.org/a%20b)";
}

void TestMarkdownEditPanel::linkCommandOnAnEmptySpotShowsTheLinkBox()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    // Row names contain blanks, which become dashes in the file name: link-empty-line.md.
    const QString path = writeDocument(QStringLiteral("link-%1.md").arg(QTest::currentDataTag()).replace(' ', '-'),
                                       text);
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(900, 500);
    panel.setFileItem(itemFor(path));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // focusWidget() answers for the active window, so the panel is made active before focus is
    // given and waited for.
    QApplication::setActiveWindow(&panel);
    MarkdownDocumentEdit *edit = panel.markdownEdit();
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    QTextCursor cursor(edit->document());
    cursor.setPosition(caret);
    edit->setTextCursor(cursor);

    // Ctrl+K with nothing to take as the link's text: the link box shows
    // over the caret and takes the keys.
    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    TextFormatToolbar *toolbar = edit->formatToolbar();
    // Found by its object name, so renaming the field in the toolbar makes this null.
    auto *box = toolbar->findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    QVERIFY(box);
    QTRY_VERIFY(toolbar->isVisible() && box->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
    // Moved by the editor's position to be in the same coordinates as the toolbar's geometry.
    const QRect at = edit->customCursorRect(edit->textCursor()).translated(edit->pos());
    // QRect::bottom() is the last row inside the rectangle: top 40 and height 30 give 69, so
    // bottom() + 1 = 70 has to be the caret's top. The toolbar sits right on the caret, with
    // neither gap nor overlap.
    QCOMPARE(toolbar->geometry().bottom() + 1, at.top());
    QVERIFY2(toolbar->geometry().left() <= at.left() && at.left() <= toolbar->geometry().right(),
             qPrintable(QStringLiteral("toolbar %1..%2, caret at %3")
                            .arg(toolbar->geometry().left())
                            .arg(toolbar->geometry().right())
                            .arg(at.left())));
    QVERIFY(toolbar->geometry().left() >= edit->x() && toolbar->geometry().right() <= edit->geometry().right());
    // Sent to whatever holds the focus, as real typing would be; the check after it shows that the
    // box received it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("https://example.org/a b"));
    QCOMPARE(box->text(), QStringLiteral("https://example.org/a b"));
    // The picture is taken before Return, which hides the toolbar.
    const QString fault = WidgetGrab::grabAndCheck(&panel, WidgetGrab::folder(QStringLiteral("screens/markdown")),
                                                   QStringLiteral("link-box-at-the-caret"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // None of the typed characters may have gone into the document.
    QCOMPARE(edit->toPlainText(), text);

    // Return writes the link at the caret; the keys go back to the text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!toolbar->isVisible());
    // The blank typed in the address is written as %20, and the square brackets stay empty as
    // there was no text to take.
    QCOMPARE(panel.editorText(), expected);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
}

void TestMarkdownEditPanel::welcomeScreenshots_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::newRow("light") << QStringLiteral("Light");
    QTest::newRow("dark") << QStringLiteral("Dark");
}

void TestMarkdownEditPanel::welcomeScreenshots()
{
    QFETCH(QString, appearance);
    PreferencesData::get()->setGeneralAppearance(appearance, false);
    Appearance::loadFromPreferences();
    QCOMPARE(Appearance::current()->isDark(), appearance == QLatin1String("Dark"));

    // The sample is opened in the source tree itself, not as a copy in the temporary folder, so
    // this test must not edit it.
    const QString path = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Welcome.md");
    QVERIFY(QFileInfo::exists(path));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.resize(1000, 720);
    panel.setFileItem(itemFor(path));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(panel.highlightDone());
    // The picture should show the editor in its settled place, and placing is delayed.
    QTest::qWait(DocumentEditPanel::GEOMETRY_DELAY_MS * 2);

    const QString fault = WidgetGrab::grabAndCheck(&panel, WidgetGrab::folder(QStringLiteral("screens/markdown")),
                                                   QStringLiteral("welcome-") + appearance.toLower());
    // The appearance is global and a failing check returns at once, so Light is restored before
    // the result of the picture is judged.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The moc output is included after this because the class with Q_OBJECT is defined in this source
// file and not in a header; without it the slots would have no meta-object to be found through.
QUILLORY_TEST_MAIN_GUI(TestMarkdownEditPanel)
#include "tst_markdowneditpanel.moc"
