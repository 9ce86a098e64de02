// A Markdown document of one very long line (a picture pasted as a data:
// address, minified JSON, a run of characters without a place to break) in
// the real Markdown panel: its long runs are broken anywhere at once, a key
// typed at its end lays the line out once, and the file is written back byte
// for byte with the key at its end.

#include "DocumentPanelTestSupport.h"
#include "app/editing/OpenFileItem.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/markdown/layout/MarkdownDocumentLayout.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileTask.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QtTest>

// Whether a layout kept what the text engine made of its text.
#include <QtGui/private/qtextengine_p.h>

namespace {

const int LONG_LINE_CHARS = 120000;

// Characters drawn from alphabet, seeded.
QByteArray longLineDrawn(const char *alphabet, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const int size = int(qstrlen(alphabet));
    QByteArray text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text += alphabet[random.bounded(size)];
    return text;
}

QByteArray longLineJson(int count)
{
    QByteArray text = "{\"items\":[";
    for (int i = 0; text.size() < count; ++i)
        text += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item" + QByteArray::number(i)
                + "\",\"tags\":[\"alpha\",\"beta\"]},";
    text.chop(1);
    return text + "]}";
}

} // namespace

class TestMarkdownLongLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longLineIsLaidOutOnceAndWrittenBack_data();
    void longLineIsLaidOutOnceAndWrittenBack();
    void keysTypedTogetherGoInAtOnce();
    void composedCharactersKeepTheirPlace_data();
    void composedCharactersKeepTheirPlace();

private:
    QTemporaryDir m_dir;
    FileTask *m_fileTask = nullptr;
};

void TestMarkdownLongLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fileTask = new FileTask(this);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();
}

void TestMarkdownLongLine::longLineIsLaidOutOnceAndWrittenBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Whether the line holds runs without a break longer than the breaker's.
    QTest::addColumn<bool>("longRuns");
    QTest::newRow("one run of letters")
        << longLineDrawn("abcdefghijklmnopqrstuvwxyz", LONG_LINE_CHARS, 118) << true;
    QTest::newRow("picture as a data: address")
        << "![Pasted picture](data:image/png;base64,"
               + longLineDrawn("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", LONG_LINE_CHARS, 7)
               + ")"
        << false;
    QTest::newRow("minified JSON") << longLineJson(LONG_LINE_CHARS) << false;
    QTest::newRow("words, then a run without a break, then words")
        << "Some words before " + longLineDrawn("0123456789abcdef", LONG_LINE_CHARS, 9) + " and words after."
        << true;
}

void TestMarkdownLongLine::longLineIsLaidOutOnceAndWrittenBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, longRuns);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
                                        + QStringLiteral(".md"));
    QVERIFY(TestEnvironment::writeFile(path, bytes));

    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setBackgroundReadMinBytes(1);
    panel.setSaveInterval(1);
    panel.resize(800, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    MarkdownDocumentEdit *edit = panel.markdownEdit();
    QTextDocument *document = edit->document();
    auto *layout = qobject_cast<MarkdownDocumentLayout *>(document->documentLayout());
    QVERIFY(layout);
    const int layoutsBeforeLoad = layout->blockLayoutCount();
    panel.setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.contentLoaded(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.highlightDone(), 30000);
    // The load (text, page width, caret, line format, colours, one after
    // the other) and the first paint lay the line out once (and the empty
    // line it replaced once).
    edit->viewport()->grab();
    QCOMPARE(layout->blockLayoutCount() - layoutsBeforeLoad, 2);
    QCOMPARE(document->blockCount(), 1);
    const QTextBlock line = document->firstBlock();
    QCOMPARE(line.text().toUtf8(), bytes);
    // As a paint asks for it.
    QVERIFY(layout->blockBoundingRect(line).height() > 0);
    QVERIFY(layout->isLaidOut(0));
    QVERIFY(line.layout()->lineCount() > 100);
    // A key at the end lays the line out once, however many passes (the
    // highlighter's, the panel's) look at it afterwards.
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const int layoutsBefore = layout->blockLayoutCount();
    const int anywhereBefore = layout->anywhereLineCount();
    QTest::keyClick(edit, Qt::Key_Z);
    // Written after the save pause: the passes the key set off have run.
    QTRY_COMPARE_WITH_TIMEOUT(DocumentPanelTest::readBytes(path), bytes + "z", 30000);
    QCoreApplication::processEvents();
    QCOMPARE(layout->blockLayoutCount() - layoutsBefore, 1);
    QCOMPARE(document->firstBlock().text().toUtf8(), bytes + "z");
    // Shown uncoloured.
    QVERIFY(document->firstBlock().layout()->formats().isEmpty());
    // Inside a long run each line was broken anywhere at once, without the
    // engine measuring the rest of the run first; elsewhere the engine broke
    // the lines at its own places (a random picture's text holds a few runs
    // long enough).
    const int lines = document->firstBlock().layout()->lineCount();
    const int anywhere = layout->anywhereLineCount() - anywhereBefore;
    const QString share = QStringLiteral("%1 of %2 lines broken anywhere at once").arg(anywhere).arg(lines);
    if (longRuns)
        QVERIFY2(anywhere > lines / 2, qPrintable(share));
    else
        QVERIFY2(anywhere <= lines / 20, qPrintable(share));

    // The line keeps what the engine made of its text once it is laid out:
    // the paint and the caret that follow shape none of it again.
    // A narrower page lays the line out again.
    document->setPageSize(document->pageSize() - QSizeF(10, 0));
    const QTextBlock typed = document->firstBlock();
    QVERIFY(layout->blockBoundingRect(typed).height() > 0);
    QTextEngine *engine = typed.layout()->engine();
    QTextEngine::LayoutData *shapes = engine->layoutData;
    QVERIFY(shapes && shapes->haveCharAttributes);
    edit->viewport()->grab();
    QVERIFY(edit->cursorRect().isValid());
    QCOMPARE(engine->layoutData, shapes);
}

// Keys that reach a long line together (typed faster than the line is laid
// out) go in as one text with one layout, in the order typed; whatever else
// comes meanwhile, and a read of the text to write it, lets them in first.
void TestMarkdownLongLine::keysTypedTogetherGoInAtOnce()
{
    const QByteArray bytes = longLineDrawn("abcdefghijklmnopqrstuvwxyz", LONG_LINE_CHARS, 5);
    const QString path = m_dir.filePath(QStringLiteral("together.md"));
    QVERIFY(TestEnvironment::writeFile(path, bytes));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setBackgroundReadMinBytes(1);
    panel.resize(800, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.contentLoaded(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.highlightDone(), 30000);
    MarkdownDocumentEdit *edit = panel.markdownEdit();
    auto *layout = qobject_cast<MarkdownDocumentLayout *>(edit->document()->documentLayout());
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1000);
    edit->setTextCursor(cursor);
    QCoreApplication::processEvents();
    const QString before = QString::fromLatin1(bytes);
    const auto text = [edit]() { return edit->document()->firstBlock().text(); };

    // Held while the events that came with them are handled, then in at
    // once. Typed through the window as the keyboard's keys come: queued
    // together, then handled one after the other.
    const int layouts = layout->blockLayoutCount();
    QWindow *window = panel.windowHandle();
    for (const QChar c : QStringLiteral("Hello, world")) {
        const int key = c.toUpper().unicode();
        const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, key, modifiers, QString(c));
        QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, QString(c));
    }
    QWindowSystemInterface::flushWindowSystemEvents();
    QCOMPARE(text(), before);
    QTRY_COMPARE(text(), QString(before).insert(1000, QStringLiteral("Hello, world")));
    QCOMPARE(edit->textCursor().position(), 1012);
    QCOMPARE(layout->blockLayoutCount() - layouts, 1);

    // A key of another kind lets the held ones in first.
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("c"));
    QTRY_COMPARE(text(), QString(before).insert(1000, QStringLiteral("Hello, worldac")));

    // So does a click anywhere: the caret moves after the text is in.
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(text(), QString(before).insert(1000, QStringLiteral("Hello, worldacxyz")));

    // And the text read to be written holds them.
    cursor = edit->textCursor();
    cursor.setPosition(2000);
    edit->setTextCursor(cursor);
    QTest::keyClicks(edit, QStringLiteral("kept"));
    const QString written = panel.documentFileText();
    QCOMPARE(written, QString(before).insert(1000, QStringLiteral("Hello, worldacxyz")).insert(2000, QStringLiteral("kept")));

    // Undo takes back what went in together as typing does.
    QCoreApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(!text().contains(QStringLiteral("kept")));
}

void TestMarkdownLongLine::composedCharactersKeepTheirPlace_data()
{
    QTest::addColumn<int>("lineChars");
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("a long line, seed %u", seed) << LONG_LINE_CHARS << seed;
        QTest::addRow("a short line, seed %u", seed) << 40 << seed;
    }
}

// Plain keys and characters made of several keys (dead keys, an input
// method's commit), mixed as a writer types them: a plain key waits in the
// window system's queue until the program reads it, while a composed
// character is handed to the editor the moment its last key is read, as
// the window system's input context does. Whatever the line's length, the
// text holds them in the order typed.
void TestMarkdownLongLine::composedCharactersKeepTheirPlace()
{
    QFETCH(int, lineChars);
    QFETCH(quint32, seed);
    const QByteArray bytes = longLineDrawn("abcdefghijklmnopqrstuvwxyz", lineChars, 7);
    const QString path = m_dir.filePath(QStringLiteral("composed-%1-%2.md").arg(lineChars).arg(seed));
    QVERIFY(TestEnvironment::writeFile(path, bytes));
    MarkdownDocumentEditPanel panel(m_fileTask);
    panel.setBackgroundReadMinBytes(1);
    panel.resize(800, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.contentLoaded(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.highlightDone(), 30000);
    MarkdownDocumentEdit *edit = panel.markdownEdit();
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    const int at = lineChars / 2;
    cursor.setPosition(at);
    edit->setTextCursor(cursor);
    QCoreApplication::processEvents();

    QRandomGenerator random(seed);
    const QString composed = QStringLiteral("\u00e9\u00e0\u00fc\u00f1\u00e7");
    QWindow *window = panel.windowHandle();
    QString typed;
    for (int i = 0; i < 60; ++i) {
        if (random.bounded(3) == 0) {
            const QChar c = composed.at(random.bounded(composed.size()));
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
            typed += c;
        } else {
            const QChar c = QLatin1Char(char('a' + random.bounded(26)));
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier,
                                                   QString(c));
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, c.toUpper().unicode(),
                                                   Qt::NoModifier, QString(c));
            typed += c;
        }
        // Now and then the program catches up with the queue.
        if (random.bounded(5) == 0)
            QWindowSystemInterface::flushWindowSystemEvents();
    }
    QWindowSystemInterface::flushWindowSystemEvents();
    const QString expected = QString::fromLatin1(bytes).insert(at, typed);
    QTRY_COMPARE(edit->document()->firstBlock().text(), expected);
    QCOMPARE(edit->textCursor().position(), at + typed.size());
    QCOMPARE(panel.documentFileText(), expected);
}

QUILLORY_TEST_MAIN_GUI(TestMarkdownLongLine)
#include "tst_markdownlongline.moc"
