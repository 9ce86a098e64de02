// A document panel and the file on disk: another program's change between
// two writes is never written over unseen, the question about it holds the
// saves back until the writer answers, a document keeps its byte-order mark
// (or its lack of one) and its line endings, a file that is not UTF-8 text is
// never written, and text left unwritten is written when the document is
// opened again. Saves run on the file task's thread: while one waits
// there the window goes on, and typing, closing and another program's
// change meanwhile end as they would with the save done at once.

#include "DocumentPanelTestSupport.h"

#include "app/shell/SignalBus.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "core/markdown/OutlineHeading.h"
#include "support/FailingDisk.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace DocumentPanelTest;

namespace {

const QByteArray DFC_BOM("\xEF\xBB\xBF");

// Another program writes the file in place (as `printf >> file` or an
// editor that does not replace the file would). With keepTime the file
// keeps its size and modification time, so only its bytes tell.
bool dfcWriteInPlace(const QString &path, const QByteArray &bytes, bool keepTime)
{
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (!keepTime)
        return true;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Holds a file task's thread: the task reads a named pipe that nobody has
// opened for writing yet, so every request made after waits behind that read
// until release().
class HeldFileTask
{
public:
    HeldFileTask(FileTask *task, const QString &folder)
        : m_pipe(QDir(folder).filePath(QStringLiteral("hold-%1").arg(++s_count)))
    {
        m_made = ::mkfifo(QFile::encodeName(m_pipe).constData(), 0600) == 0;
        if (m_made)
            task->readFileContent(m_pipe);
    }
    ~HeldFileTask() { release(); }
    bool isHeld() const { return m_made && !m_released; }
    // Opens the pipe for writing and closes it: the read ends, empty.
    void release()
    {
        if (!m_made || m_released)
            return;
        m_released = true;
        const int fd = ::open(QFile::encodeName(m_pipe).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

private:
    static int s_count;
    QString m_pipe;
    bool m_made = false;
    bool m_released = false;
};
int HeldFileTask::s_count = 0;

// A large document, whose check, encoding and digest take a while.
QByteArray longDocumentText()
{
    return QByteArray("a line of the long document\n").repeated(80000);
}

// Opens the file and waits for its whole text (a long document goes into the
// editor in pieces first); nothing is saved until the test asks.
bool openWhole(TestDocumentPanel &panel, const QString &path)
{
    panel.open(path);
    if (!QTest::qWaitFor([&panel] { return panel.contentLoaded(); }, 20000))
        return false;
    panel.setSaveInterval(60000);
    return true;
}

} // namespace

class TstDocumentFileChanges : public QObject
{
    Q_OBJECT

private slots:
    void outsideChangeMeetsTyping_data();
    void outsideChangeMeetsTyping();
    void byteOrderMarkKept_data();
    void byteOrderMarkKept();
    void lineEndingsKept_data();
    void lineEndingsKept();
    void editorSeparatorsKept_data();
    void editorSeparatorsKept();
    void halfWrittenFileIsNotTaken_data();
    void halfWrittenFileIsNotTaken();
    void emptiedFileMeetsTyping_data();
    void emptiedFileMeetsTyping();
    void notUtf8FileIsNeverWritten_data();
    void notUtf8FileIsNeverWritten();
    void reopenedUnwrittenTextIsSaved();
    void outsideChangeWhileSaveWaits_data();
    void outsideChangeWhileSaveWaits();
    void typingWhileSaveWaits_data();
    void typingWhileSaveWaits();
    void closingWhileSaveWaits_data();
    void closingWhileSaveWaits();

private:
    QString makeDocument(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("changes"))).filePath(name);
        TestEnvironment::writeFile(path, bytes);
        return path;
    }
};

void TstDocumentFileChanges::outsideChangeMeetsTyping_data()
{
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("sameSizeAndTime");
    QTest::addColumn<QString>("answer");

    for (const QString &answer : {QStringLiteral("Keep Mine"), QStringLiteral("Take the File's")}) {
        const QByteArray a = answer.toUtf8();
        // The monitor's notice may come late, or while the window is active
        // not at all: the check before the write finds the change itself.
        QTest::addRow("unreported change, %s", a.constData()) << false << false << answer;
        QTest::addRow("unreported change of the same size and time, %s", a.constData()) << false << true << answer;
        QTest::addRow("reported change, %s", a.constData()) << true << false << answer;
    }
}

void TstDocumentFileChanges::outsideChangeMeetsTyping()
{
    QFETCH(bool, reported);
    QFETCH(bool, sameSizeAndTime);
    QFETCH(QString, answer);

    const QByteArray base = "base line";
    const QString path = makeDocument(QStringLiteral("notes.md"), base);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(100);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    ScriptedModalCalls modal;

    // The writer types on the line; within the pause another program
    // changes the file there too.
    panel.typeAtEnd(QStringLiteral("mine\n"));
    const QString mine = panel.editorText();
    const QByteArray theirs = sameSizeAndTime ? QByteArray("BASE LINE") : QByteArray("base line\ntheirs\n");
    QVERIFY(dfcWriteInPlace(path, theirs, sameSizeAndTime));
    if (reported)
        emit SignalBus::get()->fileModifiedExternally(path);

    // Both put a line after the first: asked on the bar, which shows both.
    QTRY_VERIFY_WITH_TIMEOUT(!barQuestion(panel).isEmpty(), 10000);
    const QString asked = barQuestion(panel);
    QVERIFY(asked.contains(QStringLiteral("Which text do you want to keep?")));
    QVERIFY(asked.contains(QStringLiteral("another program")));
    QVERIFY2(asked.contains(QStringLiteral("mine")) &&
                 asked.contains(QString::fromUtf8(theirs).trimmed().split(QLatin1Char('\n')).constLast()),
             qPrintable(asked));
    // The writer thinks it over for several save pauses before answering.
    QTest::qWait(int(panel.saveInterval()) * 5);
    QVERIFY2(readBytes(path) == theirs, "the file was written while the question was open");
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(answerBar(panel, answer));

    const QString chosen = answer == QLatin1String("Keep Mine") ? mine : QString::fromUtf8(theirs);
    // Disk, editor and the loaded text agree on the chosen text.
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(path), chosen.toUtf8(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panel.loadedContent(), chosen, 10000);
    QCOMPARE(panel.editorText(), chosen);
    QVERIFY(!panel.hasUnsavedChanges());
    QCOMPARE(written.count(), answer == QLatin1String("Keep Mine") ? 1 : 0);
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(barQuestion(panel).isEmpty());
}

void TstDocumentFileChanges::byteOrderMarkKept_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("expectedStart");

    QTest::addRow("read without a mark, written without") << QByteArray("# Notes\n") << true << QByteArray("# Notes\n");
    QTest::addRow("read with a mark, keeps it") << DFC_BOM + "# Notes\n" << true << DFC_BOM + "# Notes\n";
    QTest::addRow("empty file without a mark") << QByteArray() << true << QByteArray();
    QTest::addRow("only a mark") << DFC_BOM << true << DFC_BOM;
    QTest::addRow("new document gets the mark") << QByteArray() << false << DFC_BOM;
}

void TstDocumentFileChanges::byteOrderMarkKept()
{
    QFETCH(QByteArray, original);
    QFETCH(bool, exists);
    QFETCH(QByteArray, expectedStart);

    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("mark"));
    const QString path = QDir(folder).filePath(QStringLiteral("form.md"));
    if (exists)
        QVERIFY(TestEnvironment::writeFile(path, original));
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    panel.typeAtEnd(QStringLiteral("typed"));
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(written.at(0).at(1).toBool(), true);
    QCOMPARE(readBytes(path), expectedStart + "typed");
    // A second save keeps the form, and counts as this panel's own write.
    panel.typeAtEnd(QStringLiteral(" more"));
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(readBytes(path), expectedStart + "typed more");
    // Everything typed taken out again: the file as it was, its mark kept
    // also where no text is left.
    QTextCursor cursor(panel.documentEdit()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(qstrlen("typed more")));
    cursor.removeSelectedText();
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 10000);
    QCOMPARE(readBytes(path), expectedStart);
}

void TstDocumentFileChanges::lineEndingsKept_data()
{
    QTest::addColumn<QByteArray>("original");
    // What the writer does: "type" a key at the end of the line (-1: text
    // with new lines at the text's end), "return" in the middle of the
    // line, "join" the line to the one before it with BackSpace, "delete"
    // the whole line, "move" the line's section after the next one in the
    // outline.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("expected");

    const QString type = QStringLiteral("type");
    QTest::addRow("CR LF") << QByteArray("# Notes\r\n\r\nold\r\n") << type << -1
                           << QByteArray("# Notes\r\n\r\nold\r\ntyped\r\nmore");
    QTest::addRow("CR LF with a mark") << DFC_BOM + "# Notes\r\n\r\nold\r\n" << type << -1
                                       << DFC_BOM + "# Notes\r\n\r\nold\r\ntyped\r\nmore";
    QTest::addRow("LF") << QByteArray("# Notes\n\nold\n") << type << -1
                        << QByteArray("# Notes\n\nold\ntyped\nmore");
    QTest::addRow("LF, a letter") << QByteArray("# Notes\n\nold\n") << type << 0 << QByteArray("# Notesx\n\nold\n");
    QTest::addRow("CR LF, a letter") << QByteArray("# Notes\r\n\r\nold\r\n") << type << 2
                                     << QByteArray("# Notes\r\n\r\noldx\r\n");
    // Each line ends in CR alone, as old Mac files do.
    const QByteArray mac("# Old Mac\rFirst paragraph.\r\rSecond paragraph.\r");
    QTest::addRow("CR only, a letter") << mac << type << 3
                                       << QByteArray("# Old Mac\rFirst paragraph.\r\rSecond paragraph.x\r");
    QTest::addRow("CR only, new lines") << mac << type << -1 << mac + "typed\rmore";
    // A lone CR among LF ends a line too: the words stay apart.
    QTest::addRow("a lone CR in LF") << QByteArray("one\ntwo\rthree\nfour\n") << type << 2
                                     << QByteArray("one\ntwo\rthreex\nfour\n");
    // Each line keeps its own ending, whichever is the most common.
    QTest::addRow("mixed") << QByteArray("a\r\nb\nc\rd\r\ne") << type << 1 << QByteArray("a\r\nbx\nc\rd\r\ne");
    QTest::addRow("mixed, new lines") << QByteArray("a\r\nb\nc\rd\r\ne") << type << -1
                                      << QByteArray("a\r\nb\nc\rd\r\netyped\r\nmore");
    // A CR, then a CR LF: an empty line between.
    QTest::addRow("CR CR LF") << QByteArray("# T\r\r\nbody\r\r\nend") << type << 2
                              << QByteArray("# T\r\r\nbodyx\r\r\nend");

    // Edits of lines in a file of mixed endings: each line keeps the ending
    // it was read with, the undo gives the bytes back.
    const QByteArray mixed("a\r\nbb\nc\r\n");
    QTest::addRow("mixed, Return in a line") << mixed << QStringLiteral("return") << 1
                                             << QByteArray("a\r\nb\nb\nc\r\n");
    QTest::addRow("mixed, Return in a CR LF line") << mixed << QStringLiteral("return") << 2
                                                   << QByteArray("a\r\nbb\nc\r\n\r\n");
    QTest::addRow("mixed, BackSpace joins") << mixed << QStringLiteral("join") << 1 << QByteArray("abb\nc\r\n");
    QTest::addRow("mixed, BackSpace joins a CR LF line") << mixed << QStringLiteral("join") << 2
                                                         << QByteArray("a\r\nbbc\r\n");
    QTest::addRow("mixed, whole line deleted") << mixed << QStringLiteral("delete") << 1
                                               << QByteArray("a\r\nc\r\n");
    QTest::addRow("mixed, CR only line deleted") << QByteArray("a\nb\rc\n") << QStringLiteral("delete") << 1
                                                 << QByteArray("a\nc\n");
    QTest::addRow("mixed, CR LF section moved among LF ones")
        << QByteArray("# A\r\na\r\n\r\n# B\nb\n\n# C\nc\n") << QStringLiteral("move") << 0
        << QByteArray("# B\nb\n\n# A\r\na\r\n\r\n# C\nc\n");
    QTest::addRow("mixed, LF section moved among CR LF ones")
        << QByteArray("# A\na\n\n# B\r\nb\r\n\r\n# C\r\nc\r\n") << QStringLiteral("move") << 0
        << QByteArray("# B\r\nb\r\n\r\n# A\na\n\n# C\r\nc\r\n");
}

void TstDocumentFileChanges::lineEndingsKept()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, edit);
    QFETCH(int, line);
    QFETCH(QByteArray, expected);

    const QString path = makeDocument(QStringLiteral("lines.md"), original);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    DocumentEdit *editor = panel.documentEdit();
    QTextCursor cursor(editor->document()->findBlockByNumber(qMax(0, line)));
    if (edit == QLatin1String("type") && line < 0) {
        panel.typeAtEnd(QStringLiteral("typed\nmore"));
    } else if (edit == QLatin1String("type")) {
        // A key typed at the end of the line.
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_X);
    } else if (edit == QLatin1String("return")) {
        cursor.movePosition(QTextCursor::NextCharacter);
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (edit == QLatin1String("join")) {
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else if (edit == QLatin1String("delete")) {
        editor->setTextCursor(cursor);
        QTest::keyClick(editor, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
    } else if (edit == QLatin1String("move")) {
        const auto headings = OutlineHeading::fromMarkdown(panel.editorText());
        QVERIFY(headings && int(headings->size()) > line + 1);
        panel.moveOutlineSectionAfter(headings->at(line), headings->at(line + 1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(written.at(0).at(1).toBool(), true);
    QCOMPARE(readBytes(path), expected);

    // Undone, the file holds the bytes it had.
    QVERIFY(editor->changeHistory()->undo());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(readBytes(path), original);
    // Redone, the bytes of the edit again.
    QVERIFY(editor->changeHistory()->redo());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 10000);
    QCOMPARE(readBytes(path), expected);
}

void TstDocumentFileChanges::editorSeparatorsKept_data()
{
    // Characters the editor holds as line or paragraph breaks of its own.
    QTest::addColumn<QByteArray>("separator");
    QTest::addRow("U+2028 line separator") << QByteArray("\xE2\x80\xA8");
    QTest::addRow("U+2029 paragraph separator") << QByteArray("\xE2\x80\xA9");
    QTest::addRow("U+FDD0 frame start") << QByteArray("\xEF\xB7\x90");
    QTest::addRow("U+FDD1 frame end") << QByteArray("\xEF\xB7\x91");
}

void TstDocumentFileChanges::editorSeparatorsKept()
{
    QFETCH(QByteArray, separator);
    const QByteArray original = "# Notes\nalpha" + separator + "beta\nend\n";
    const QString path = makeDocument(QStringLiteral("separators.md"), original);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QVERIFY(panel.contentLoaded());
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);

    // Nothing typed: nothing to write, closing writes nothing.
    QVERIFY(!panel.hasUnsavedChanges());
    QVERIFY(panel.writeBeforeClosing());
    panel.save();
    QCOMPARE(written.count(), 0);
    QCOMPARE(readBytes(path), original);

    // A letter typed elsewhere: only that letter is added.
    QTextCursor cursor(panel.documentEdit()->document()->lastBlock().previous());
    cursor.movePosition(QTextCursor::EndOfBlock);
    panel.documentEdit()->setTextCursor(cursor);
    QTest::keyClick(panel.documentEdit(), Qt::Key_X);
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(readBytes(path), "# Notes\nalpha" + separator + "beta\nendx\n");
    QVERIFY(!panel.hasUnsavedChanges());
    // Undone, the bytes as they were.
    QVERIFY(panel.documentEdit()->changeHistory()->undo());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(readBytes(path), original);
}

void TstDocumentFileChanges::halfWrittenFileIsNotTaken_data()
{
    // Whether the other program writes its text only after the panel looked
    // at the emptied file (800 ms later), or before (50 ms later).
    QTest::addColumn<bool>("late");
    // Whether the writer types a letter between the emptying and the write.
    QTest::addColumn<bool>("typed");
    QTest::addRow("write 50 ms after the truncate") << false << false;
    QTest::addRow("write 800 ms after the truncate") << true << false;
    QTest::addRow("write 50 ms after, a letter typed between") << false << true;
    QTest::addRow("write 800 ms after, a letter typed between") << true << true;
}

// Another program empties the file, then writes its new text: the panel
// never shows the empty file, keeps the caret at its place in the text, and
// "Keep Mine" writes the text the writer saw and typed into.
void TstDocumentFileChanges::halfWrittenFileIsNotTaken()
{
    QFETCH(bool, late);
    QFETCH(bool, typed);
    const QByteArray original = "# Heading\n\nbody text\n";
    const QByteArray rewritten = "# Heading\n\nintro\n\nbody text\n";
    const QString path = makeDocument(QStringLiteral("notes.md"), original);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QVERIFY(panel.contentLoaded());
    panel.setSaveInterval(100);
    // Long beside the 50 ms, short beside the 800 ms: the panel's timers
    // run in the order they end.
    panel.setSteadyFileInterval(400);
    ScriptedModalCalls modal;
    DocumentEdit *editor = panel.documentEdit();
    const int caret = int(original.indexOf("body")) + 4;
    panel.setSelection(caret, caret);
    bool shownEmpty = false;
    connect(editor->document(), &QTextDocument::contentsChanged, this,
            [&]() { shownEmpty = shownEmpty || editor->document()->isEmpty(); });
    QSignalSpy reads(&task, &FileTask::documentRead);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);

    const auto writeTheirs = [&]() {
        QVERIFY(dfcWriteInPlace(path, rewritten, false));
        emit SignalBus::get()->fileModifiedExternally(path);
    };
    QVERIFY(dfcWriteInPlace(path, QByteArray(), false));
    emit SignalBus::get()->fileModifiedExternally(path);
    if (late) {
        // The panel looked at the file once it stayed empty, and kept its text.
        QTRY_VERIFY_WITH_TIMEOUT(reads.count() >= 1, 10000);
        QCOMPARE(panel.editorText(), QString::fromUtf8(original));
        QCOMPARE(panel.getCursorPosition(), caret);
        if (typed)
            QTest::keyClick(editor, Qt::Key_W);
        writeTheirs();
    } else {
        if (typed)
            QTest::keyClick(editor, Qt::Key_W);
        QTimer::singleShot(50, this, writeTheirs);
    }

    if (!typed) {
        // The other program's text, the caret where it was in the text.
        QTRY_COMPARE_WITH_TIMEOUT(panel.editorText(), QString::fromUtf8(rewritten), 10000);
        QCOMPARE(panel.getCursorPosition(), int(rewritten.indexOf("body")) + 4);
        QCOMPARE(modal.calls.size(), 0);
        QCOMPARE(readBytes(path), rewritten);
    } else {
        // The letter goes into the other program's text where it was typed,
        // unasked: the other program changed other lines.
        const QByteArray merged = QByteArray(rewritten).insert(rewritten.indexOf("body") + 4, 'w');
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(path), merged, 10000);
        QCOMPARE(panel.editorText(), QString::fromUtf8(merged));
        QCOMPARE(panel.getCursorPosition(), int(rewritten.indexOf("body")) + 5);
        QCOMPARE(modal.calls.size(), 0);
        QVERIFY(barQuestion(panel).isEmpty());
        // The worker tells of the write once it is on disk.
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    }
    QVERIFY2(!shownEmpty, "the emptied file was shown");
    QCOMPARE(written.count(), typed ? 1 : 0);
}

void TstDocumentFileChanges::emptiedFileMeetsTyping_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("bySave");
    for (const char *answer : {"Keep Mine", "Take the File's"}) {
        QTest::addRow("%s, at the pause in typing", answer) << QString::fromLatin1(answer) << false;
        QTest::addRow("%s, Ctrl+S", answer) << QString::fromLatin1(answer) << true;
    }
}

// Another program empties the file and leaves it so; the panel keeps its
// text. Once the writer types over it, the next save (the pause, or Ctrl+S)
// asks which text to keep, as for any other change, and the answer holds on
// disk.
void TstDocumentFileChanges::emptiedFileMeetsTyping()
{
    QFETCH(QString, answer);
    QFETCH(bool, bySave);
    const QByteArray original = "# Heading\n\nbody text\n";
    const QString path = makeDocument(QStringLiteral("notes.md"), original);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QVERIFY(panel.contentLoaded());
    panel.setSaveInterval(100);
    panel.setSteadyFileInterval(100);
    ScriptedModalCalls modal;
    QSignalSpy reads(&task, &FileTask::documentRead);

    QVERIFY(dfcWriteInPlace(path, QByteArray(), false));
    emit SignalBus::get()->fileModifiedExternally(path);
    QTRY_VERIFY_WITH_TIMEOUT(reads.count() >= 1, 10000);
    QCOMPARE(panel.editorText(), QString::fromUtf8(original));
    QCOMPARE(modal.calls.size(), 0);

    panel.typeAtEnd(QStringLiteral("typed\n"));
    const QString mine = panel.editorText();
    // Ctrl+S at once, before the pause ends.
    if (bySave)
        panel.save();
    QTRY_VERIFY_WITH_TIMEOUT(!barQuestion(panel).isEmpty(), 10000);
    QVERIFY(barQuestion(panel).contains(QStringLiteral("It holds no text now.")));
    QVERIFY(barQuestion(panel).contains(QStringLiteral("Which text do you want to keep?")));
    QCOMPARE(readBytes(path), QByteArray());
    QVERIFY(answerBar(panel, answer));
    const QByteArray chosen = answer == QLatin1String("Keep Mine") ? mine.toUtf8() : QByteArray();
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(path), chosen, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panel.editorText(), QString::fromUtf8(chosen), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.hasUnsavedChanges(), 10000);
    QCOMPARE(modal.calls.size(), 0);
}

void TstDocumentFileChanges::notUtf8FileIsNeverWritten_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("utf8");

    QTest::addRow("Latin-1") << QByteArray("# Caf\xe9\n\ncr\xe8me\n") << false;
    QTest::addRow("UTF-16 with its mark") << QByteArray("\xff\xfe#\0 \0C\0a\0f\0\xe9\0\n\0", 16) << false;
    QTest::addRow("a character cut at the end") << QByteArray("# Caf\xc3\xa9\n\ncr\xc3") << false;
    QTest::addRow("UTF-8") << QByteArray("# Caf\xc3\xa9\n\ncr\xc3\xa8me\n") << true;
}

void TstDocumentFileChanges::notUtf8FileIsNeverWritten()
{
    QFETCH(QByteArray, original);
    QFETCH(bool, utf8);

    const QString path = makeDocument(QStringLiteral("menu.md"), original);
    auto task = std::make_unique<FileTask>();
    auto panel = std::make_unique<TestDocumentPanel>(false, task.get());
    panel->resize(640, 360);
    panel->show();
    panel->open(path);
    panel->setSaveInterval(50);
    QSignalSpy written(task.get(), &FileTask::stringToFileWrittenSafely);
    ScriptedModalCalls modal;

    // Told at once, in the panel: which file, and why it is not edited.
    auto *notice = panel->findChild<QLabel *>(QStringLiteral("notUtf8Notice"));
    QCOMPARE(notice && notice->isVisible(), !utf8);
    if (notice && !utf8) {
        QVERIFY2(notice->text().contains(QStringLiteral("menu.md")), qPrintable(notice->text()));
        QVERIFY2(notice->text().contains(QStringLiteral("not UTF-8")), qPrintable(notice->text()));
    }

    // Keys typed into the editor.
    const QString loaded = panel->editorText();
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed"));
    if (utf8) {
        // The control: a UTF-8 file takes the keys and is saved.
        QCOMPARE(panel->editorText(), loaded + QStringLiteral("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
        QCOMPARE(readBytes(path), original + "typed");
        return;
    }
    QCOMPARE(panel->editorText(), loaded);
    // An edit that does not come through the keys (a command), a save, the
    // write before closing and the panel's end write nothing either.
    panel->typeAtEnd(QStringLiteral("inserted"));
    panel->save();
    QVERIFY(!panel->writeBeforeClosing());
    // The file task carries out what it was asked before it ends.
    panel.reset();
    task.reset();
    QCOMPARE(written.count(), 0);
    QCOMPARE(readBytes(path), original);
    QCOMPARE(modal.calls.size(), 0);
}

void TstDocumentFileChanges::reopenedUnwrittenTextIsSaved()
{
    // Room for the old file only: the save as the tab closes fails.
    FailingDisk disk(FailingDisk::SizeLimit, 64);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("kept.md"));
    QVERIFY(TestEnvironment::writeFile(path, "old\n"));
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    QVERIFY(disk.arm());
    ScriptedModalCalls modal;
    const QString typed = QStringLiteral("a paragraph longer than the room left on the failing device\n").repeated(4);
    panel.typeAtEnd(typed);
    panel.setClosing(true);
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(written.at(0).at(1).toBool(), false);
    QVERIFY(panel.hasUnsavedChanges());
    QCOMPARE(readBytes(path), QByteArray("old\n"));

    // The pooled panel is given the same document again, with room now:
    // the text it still holds is written at the next pause.
    disk.disarm();
    panel.open(path);
    QCOMPARE(panel.editorText(), QStringLiteral("old\n") + typed);
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(written.at(1).at(1).toBool(), true);
    QCOMPARE(readBytes(path), QByteArray("old\n") + typed.toUtf8());
    QVERIFY(!panel.hasUnsavedChanges());
}

void TstDocumentFileChanges::outsideChangeWhileSaveWaits_data()
{
    QTest::addColumn<bool>("afterAnEarlierSave");
    QTest::addColumn<QString>("answer");
    for (const QString &answer : {QStringLiteral("Keep Mine"), QStringLiteral("Take the File's")}) {
        const QByteArray a = answer.toUtf8();
        QTest::addRow("first save, %s", a.constData()) << false << answer;
        // The change comes between a save that wrote and the next, asked
        // for while the first was still on its way.
        QTest::addRow("between two saves, %s", a.constData()) << true << answer;
    }
}

void TstDocumentFileChanges::outsideChangeWhileSaveWaits()
{
    QFETCH(bool, afterAnEarlierSave);
    QFETCH(QString, answer);

    const QByteArray base = longDocumentText();
    const QString path = makeDocument(QStringLiteral("long.md"), base);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    QVERIFY(openWhole(panel, path));
    ScriptedModalCalls modal;
    QSignalSpy saved(&task, &FileTask::stringToFileWrittenSafely);

    std::unique_ptr<HeldFileTask> first;
    if (afterAnEarlierSave) {
        first = std::make_unique<HeldFileTask>(&task, QFileInfo(path).path());
        QVERIFY(first->isHeld());
        panel.typeAtEnd(QStringLiteral("first\n"));
        panel.save();
    }
    HeldFileTask held(&task, QFileInfo(path).path());
    QVERIFY(held.isHeld());
    panel.typeAtEnd(QStringLiteral("mine\n"));
    panel.save();
    const QString mine = panel.editorText();
    if (first) {
        // The earlier save lands; the later one waits.
        first->release();
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 20000);
        QCOMPARE(readBytes(path), base + "first\n");
    }

    // The save waits on the file task's thread; the window goes on.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    QTRY_VERIFY(ticks >= 3);
    tick.stop();
    QCOMPARE(panel.editorText(), mine);
    QVERIFY(panel.hasUnsavedChanges());

    // Meanwhile another program changes the file where the writer typed.
    const QByteArray theirs = base + (afterAnEarlierSave ? "first\n" : "") + "their line\n";
    QVERIFY(dfcWriteInPlace(path, theirs, false));
    held.release();

    // The save finds the change and writes nothing; the writer is asked.
    QTRY_VERIFY_WITH_TIMEOUT(!barQuestion(panel).isEmpty(), 20000);
    QVERIFY(barQuestion(panel).contains(QStringLiteral("Which text do you want to keep?")));
    QVERIFY(barQuestion(panel).contains(QStringLiteral("another program")));
    QVERIFY2(readBytes(path) == theirs, "the other program's text was written over before the question");
    QVERIFY(answerBar(panel, answer));
    if (answer == QLatin1String("Keep Mine")) {
        // Written at the next pause, over the other text.
        panel.setSaveInterval(50);
        panel.save();
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(path), mine.toUtf8(), 20000);
    } else {
        QCOMPARE(readBytes(path), theirs);
        QCOMPARE(panel.editorText(), QString::fromUtf8(theirs));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!panel.hasUnsavedChanges(), 20000);
    QCOMPARE(modal.calls.size(), 0);
}

void TstDocumentFileChanges::typingWhileSaveWaits_data()
{
    QTest::addColumn<bool>("takenBack");
    QTest::addRow("typing goes on") << false;
    // The text returns to the saved one while the save is on its way: the
    // file would hold the typing, so the return is written too.
    QTest::addRow("typing taken back") << true;
}

void TstDocumentFileChanges::typingWhileSaveWaits()
{
    QFETCH(bool, takenBack);

    const QByteArray base = longDocumentText();
    const QString path = makeDocument(QStringLiteral("long.md"), base);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    QVERIFY(openWhole(panel, path));
    ScriptedModalCalls modal;
    QSignalSpy saved(&task, &FileTask::stringToFileWrittenSafely);

    HeldFileTask held(&task, QFileInfo(path).path());
    QVERIFY(held.isHeld());
    panel.typeAtEnd(QStringLiteral("one"));
    panel.save();
    // More typing, and more pauses, while the first save waits.
    panel.typeAtEnd(QStringLiteral(" two"));
    panel.save();
    if (takenBack) {
        QTextCursor cursor(panel.documentEdit()->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 7);
        cursor.removeSelectedText();
        QCOMPARE(panel.editorText(), QString::fromUtf8(base));
    } else {
        panel.typeAtEnd(QStringLiteral(" three"));
    }
    panel.save();
    const QString newest = panel.editorText();
    QCOMPARE(saved.count(), 0);
    QCOMPARE(readBytes(path), base);
    held.release();

    // Every save lands in order; the file ends with the newest text.
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 3, 20000);
    QCOMPARE(readBytes(path), newest.toUtf8());
    QVERIFY(!panel.hasUnsavedChanges());
    QCOMPARE(panel.loadedContent(), newest);
    for (const QList<QVariant> &answer : saved)
        QCOMPARE(answer.at(1).toBool(), true);
    QCOMPARE(modal.calls.size(), 0);
}

void TstDocumentFileChanges::closingWhileSaveWaits_data()
{
    QTest::addColumn<bool>("panelDeleted");
    // The tab closes or the program quits: the panel writes before it goes.
    QTest::addRow("written before closing") << false;
    // The panel goes at once: the file task carries out what waits.
    QTest::addRow("panel deleted") << true;
}

void TstDocumentFileChanges::closingWhileSaveWaits()
{
    QFETCH(bool, panelDeleted);

    const QByteArray base = longDocumentText();
    const QString path = makeDocument(QStringLiteral("long.md"), base);
    ScriptedModalCalls modal;
    QString newest;
    {
        FileTask task;
        auto panel = std::make_unique<TestDocumentPanel>(false, &task);
        QVERIFY(openWhole(*panel, path));
        HeldFileTask held(&task, QFileInfo(path).path());
        QVERIFY(held.isHeld());
        panel->typeAtEnd(QStringLiteral("saved at the pause"));
        panel->save();
        panel->typeAtEnd(QStringLiteral(", typed as the tab closes"));
        newest = panel->editorText();
        if (panelDeleted) {
            panel.reset();
            QCOMPARE(readBytes(path), base);
            held.release();
            QTRY_COMPARE_WITH_TIMEOUT(readBytes(path), newest.toUtf8(), 20000);
        } else {
            // The release comes while the panel waits for its writes.
            QTimer::singleShot(0, [&held] { held.release(); });
            QVERIFY(panel->writeBeforeClosing());
            QCOMPARE(readBytes(path), newest.toUtf8());
            QVERIFY(!panel->hasUnsavedChanges());
        }
    }
    QCOMPARE(readBytes(path), newest.toUtf8());
    QCOMPARE(modal.calls.size(), 0);
}

QUILLORY_TEST_MAIN_GUI(TstDocumentFileChanges)
#include "tst_documentfilechanges.moc"
