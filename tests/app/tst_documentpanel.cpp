#include "DocumentPanelTestSupport.h"

#include "app/shell/SignalBus.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "support/FailingDisk.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QLabel>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace DocumentPanelTest;

namespace {

// The n-th version of a growing document: a header naming n, n lines, and an
// end line naming n again. A cut file lacks its end line or has too few lines.
QString growingDocument(int n)
{
    QString text = QStringLiteral("version %1\n").arg(n);
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("line %1 of %2: the quick brown fox jumps over the lazy dog\n").arg(i).arg(n);
    return text + QStringLiteral("end %1\n").arg(n);
}

bool isWholeGrowingDocument(const QString &text)
{
    const int firstLineEnd = text.indexOf(QLatin1Char('\n'));
    if (!text.startsWith(QLatin1String("version ")) || firstLineEnd < 0)
        return false;
    bool ok = false;
    const int n = text.mid(8, firstLineEnd - 8).toInt(&ok);
    return ok && text == growingDocument(n);
}

} // namespace

class TstDocumentPanel : public QObject
{
    Q_OBJECT

private slots:
    void typingSavesOnceAfterPauseAndOtherPanelFollows();
    void readOnlyFileSystemIsSaidNotAsked();
    void failedSaveKeepsOldFileAndStaysUnsaved_data();
    void failedSaveKeepsOldFileAndStaysUnsaved();
    void killedSaverLeavesWholeFile();
    void changeFromElsewhere_data();
    void changeFromElsewhere();
    void pendingTypingIsSavedBeforeLeaving_data();
    void pendingTypingIsSavedBeforeLeaving();
    void panelGoneDuringItsSaveWritesOnce();
    void answersForTheDocumentLeftStayWithIt();
    void tabsAreShownWideAndNeverRewritten();
    void noBreakSpacesAreKept();
    void undoneTextIsSaved();
    void undoneWhileTheEditIsBeingWrittenIsSaved();
    void editOfTheSameLength_data();
    void editOfTheSameLength();

private:
    QString makeDocument(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("panel"))).filePath(name);
        TestEnvironment::writeFile(path, bytes);
        return path;
    }
};

void TstDocumentPanel::typingSavesOnceAfterPauseAndOtherPanelFollows()
{
    const QString path = makeDocument(QStringLiteral("notes.md"), "Start\n");
    FileTask workspaceTask;
    FileTask dialogTask;
    TestDocumentPanel panel(false, &workspaceTask);
    TestDocumentPanel other(false, &dialogTask);
    panel.open(path);
    other.open(path);
    QSignalSpy written(&workspaceTask, &FileTask::stringToFileWrittenSafely);

    // A keystroke every 500 ms for 3 s: the 1.5 s pause never comes.
    const QString typed = QStringLiteral("Grüße, ✓ ");
    for (int i = 0; i < 6; ++i) {
        panel.typeAtEnd(typed.mid(i % typed.size(), 1) + typed);
        QTest::qWait(500);
        QCOMPARE(written.count(), 0);
        QCOMPARE(readBytes(path), QByteArray("Start\n"));
        QVERIFY(panel.hasUnsavedChanges());
    }
    const QString text = panel.editorText();
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(written.at(0).at(1).toBool(), true);
    QCOMPARE(textBytes(path), text.toUtf8());
    QVERIFY(!panel.hasUnsavedChanges());
    // The second panel on the same document shows the saved text.
    QTRY_COMPARE(other.editorText(), text);
    QVERIFY(!other.hasUnsavedChanges());
    // Nothing more to write after a further pause.
    QTest::qWait(int(panel.saveInterval()) + 300);
    QCOMPARE(written.count(), 1);
}

// On a file system mounted read-only no mode change could help: the panel
// says so above the text instead of asking, at every pause, and the typing
// stays in the editor, unsaved.
void TstDocumentPanel::readOnlyFileSystemIsSaidNotAsked()
{
    const QString path = makeDocument(QStringLiteral("locked.md"), "# Locked\n\nold text\n");
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    ReadOnlyFolder readOnly(QFileInfo(path).path());
    if (!readOnly.isActive())
        QSKIP(qPrintable(readOnly.error()));

    ScriptedModalCalls modal;
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    panel.typeAtEnd(QStringLiteral("new words"));
    const QString typed = panel.editorText();
    panel.save();
    panel.save();

    QVERIFY(modal.calls.isEmpty());
    QCOMPARE(written.count(), 0);
    auto *notice = panel.findChild<QLabel *>(QStringLiteral("cannotWriteNotice"));
    QVERIFY(notice);
    QVERIFY(!notice->isHidden());
    QVERIFY2(notice->text().contains(QStringLiteral("mounted read-only")), qPrintable(notice->text()));
    QVERIFY(notice->text().contains(FileUtils::shortenHomeDir(path)));
    QCOMPARE(panel.editorText(), typed);
    QVERIFY(panel.hasUnsavedChanges());
    QVERIFY(panel.lastSaveFailed());
    QCOMPARE(readBytes(path), QByteArray("# Locked\n\nold text\n"));
}

void TstDocumentPanel::failedSaveKeepsOldFileAndStaysUnsaved_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addRow("full small file system") << FailingDisk::FullFileSystem;
    QTest::addRow("device refusing the rest") << FailingDisk::SizeLimit;
}

void TstDocumentPanel::failedSaveKeepsOldFileAndStaysUnsaved()
{
    QFETCH(FailingDisk::Kind, kind);
    // Room for the first 4 KB of a new file: the write fails part-way.
    FailingDisk disk(kind, 4096);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("chapter.md"));
    const QByteArray old = QByteArray("# Chapter\n\n") + QByteArray(700, 'o') + "\n";
    QVERIFY(TestEnvironment::writeFile(path, old));
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    QVERIFY(disk.arm());

    ScriptedModalCalls modal;
    QString paragraph;
    for (int i = 0; i < 80; ++i)
        paragraph += QStringLiteral("Sentence %1 of a few kilobytes that must never be cut.\n").arg(i);
    panel.typeAtEnd(paragraph);
    panel.save();
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(1).toBool(), false);
    QCOMPARE(readBytes(path), old);
    QVERIFY(panel.lastSaveFailed());
    QVERIFY(panel.hasUnsavedChanges());
    // Told above the text, not in a box that would take the next key.
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(barFailure(panel).contains(QStringLiteral("cannot be saved")));
    QVERIFY2(barFailure(panel).contains(QStringLiteral("space on the disk")), qPrintable(barFailure(panel)));
    // The next pause tries again, and tells nothing new.
    panel.typeAtEnd(QStringLiteral("more\n"));
    panel.save();
    QTRY_COMPARE(written.count(), 2);
    QCOMPARE(written.at(1).at(1).toBool(), false);
    QCOMPARE(readBytes(path), old);
    QCOMPARE(modal.calls.size(), 0);

    // With room again the next save writes the text kept in the editor.
    disk.disarm();
    panel.save();
    QTRY_COMPARE(written.count(), 3);
    QCOMPARE(written.at(2).at(1).toBool(), true);
    QVERIFY(barFailure(panel).isEmpty());
    QCOMPARE(textBytes(path), panel.editorText().toUtf8());
    QVERIFY(!panel.hasUnsavedChanges());
    QVERIFY(!panel.lastSaveFailed());
}

void TstDocumentPanel::killedSaverLeavesWholeFile()
{
    // A child process saves ever longer versions of a document through the
    // save the panels use and is killed at a random moment, 200 times.
    const QString path = makeDocument(QStringLiteral("growing.md"), growingDocument(0).toUtf8());
    QRandomGenerator random(20261215);
    int newVersions = 0;
    QString previous = growingDocument(0);
    for (int round = 0; round < 200; ++round) {
        const int from = (round * 7) % 60;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            for (int n = from + 1;; ++n)
                FileUtils::writeStringToFile(path, growingDocument(n), "UTF-8");
        }
        ::usleep(random.bounded(2000, 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QString text = QString::fromUtf8(textBytes(path));
        QVERIFY2(isWholeGrowingDocument(text),
                 qPrintable(QStringLiteral("round %1 left a cut file of %2 characters").arg(round).arg(text.size())));
        if (text != previous)
            ++newVersions;
        previous = text;
    }
    qInfo("kill rounds that found a newer whole version: %d of 200", newVersions);
}

void TstDocumentPanel::changeFromElsewhere_data()
{
    QTest::addColumn<bool>("outside");
    QTest::addColumn<bool>("typedFirst");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("showsTheirs");

    for (bool outside : {true, false}) {
        const char *where = outside ? "another program" : "another panel";
        QTest::addRow("%s, nothing typed: taken at once", where) << outside << false << QString() << true;
        QTest::addRow("%s, typing kept", where) << outside << true << QStringLiteral("Keep Mine") << false;
        QTest::addRow("%s, file's text taken", where) << outside << true << QStringLiteral("Take the File's") << true;
    }
}

void TstDocumentPanel::changeFromElsewhere()
{
    QFETCH(bool, outside);
    QFETCH(bool, typedFirst);
    QFETCH(QString, answer);
    QFETCH(bool, showsTheirs);

    const QString path = makeDocument(QStringLiteral("shared.md"), "base\n");
    FileTask task;
    FileTask otherTask;
    TestDocumentPanel panel(false, &task);
    TestDocumentPanel other(false, &otherTask);
    panel.open(path);
    other.open(path);
    panel.documentEdit()->changeHistory()->setPauseInterval(10);
    ScriptedModalCalls modal;
    if (typedFirst)
        panel.typeAtEnd(QStringLiteral("mine\n"));
    const QString mine = panel.editorText();

    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    const QString theirs = QStringLiteral("base\ntheirs\n");
    if (outside) {
        QVERIFY(TestEnvironment::writeFile(path, theirs.toUtf8()));
        emit SignalBus::get()->fileModifiedExternally(path);
    } else {
        QSignalSpy otherWritten(&otherTask, &FileTask::stringToFileWrittenSafely);
        other.typeAtEnd(QStringLiteral("theirs\n"));
        other.save();
        QTRY_COMPARE(otherWritten.count(), 1);
    }
    QTRY_COMPARE(panel.loadedContent(), theirs);
    // Both put a line in at the same place: asked on the bar, never in a box.
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(barQuestion(panel).isEmpty(), !typedFirst);
    if (typedFirst) {
        QVERIFY(barQuestion(panel).contains(QStringLiteral("Which text do you want to keep?")));
        QCOMPARE(panel.editorText(), mine);
        QVERIFY(answerBar(panel, answer));
        QVERIFY(barQuestion(panel).isEmpty());
    }
    QCOMPARE(panel.editorText(), showsTheirs ? theirs : mine);
    if (showsTheirs && typedFirst) {
        // The typing that was replaced is reachable through undo.
        QVERIFY(panel.documentEdit()->changeHistory()->undo());
        QCOMPARE(panel.editorText(), mine);
    } else if (!showsTheirs) {
        // Kept typing is written over the other text at the next save.
        QVERIFY(panel.hasUnsavedChanges());
        panel.save();
        QTRY_COMPARE(written.count(), 1);
        QCOMPARE(textBytes(path), mine.toUtf8());
    }
}

void TstDocumentPanel::pendingTypingIsSavedBeforeLeaving_data()
{
    QTest::addColumn<bool>("closing");
    QTest::addRow("pooled panel given another document") << false;
    QTest::addRow("tab closed") << true;
}

void TstDocumentPanel::pendingTypingIsSavedBeforeLeaving()
{
    QFETCH(bool, closing);
    const QString first = makeDocument(QStringLiteral("first.md"), "one\n");
    const QString second = makeDocument(QStringLiteral("second.md"), "two\n");
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(first);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    panel.typeAtEnd(QStringLiteral("typed just now"));
    if (closing)
        panel.setClosing(true);
    else
        panel.open(second);
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toString(), first);
    QCOMPARE(readBytes(first).endsWith("one\ntyped just now"), true);
    QCOMPARE(readBytes(second), QByteArray("two\n"));
    if (!closing)
        QCOMPARE(panel.editorText(), QStringLiteral("two\n"));
}

void TstDocumentPanel::panelGoneDuringItsSaveWritesOnce()
{
    const QString path = makeDocument(QStringLiteral("closed.md"), "one\n");
    FileTask task;
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    auto panel = std::make_unique<TestDocumentPanel>(false, &task);
    panel->open(path);
    panel->typeAtEnd(QStringLiteral("typed"));
    panel->save();
    // Gone before the file task has answered: the text on its way is not
    // queued a second time, to land after whatever comes next.
    panel.reset();
    QSignalSpy read(&task, &FileTask::fileContentLoaded);
    task.readFileContent(path);
    QTRY_COMPARE(read.count(), 1);
    QCOMPARE(read.at(0).at(1).toString(), QStringLiteral("one\ntyped"));
    QCOMPARE(written.count(), 1);
}

// A pooled panel given another document while the old one's last save is
// under way: the answer to that save is the old document's, and the next
// answer is taken for the new document's own text.
void TstDocumentPanel::answersForTheDocumentLeftStayWithIt()
{
    const QString first = makeDocument(QStringLiteral("left.md"), "one\n");
    const QString second = makeDocument(QStringLiteral("next.md"), "two\n");
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(first);
    QSignalSpy shared(SignalBus::get(), &SignalBus::fileModifiedInternally);
    panel.typeAtEnd(QStringLiteral("left behind"));
    panel.open(second);
    panel.typeAtEnd(QStringLiteral("typed here"));
    panel.save();
    QTRY_COMPARE(shared.count(), 1);
    QCOMPARE(shared.at(0).at(1).toString(), second);
    QCOMPARE(shared.at(0).at(2).toString(), QStringLiteral("two\ntyped here"));
    QVERIFY(!panel.hasUnsavedChanges());
    QCOMPARE(textBytes(first), QByteArray("one\nleft behind"));
    QCOMPARE(textBytes(second), QByteArray("two\ntyped here"));
}

void TstDocumentPanel::tabsAreShownWideAndNeverRewritten()
{
    const QByteArray original = "- item\n\tindented\twith tabs\n";
    const QString path = makeDocument(QStringLiteral("tabs.md"), original);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    panel.open(path);
    QCOMPARE(panel.editorText(), QString::fromUtf8(original));
    const QFontMetricsF metrics(panel.documentEdit()->document()->defaultFont());
    QCOMPARE(panel.documentEdit()->tabStopDistance(), 4 * metrics.horizontalAdvance(QLatin1Char(' ')));
    // Opening writes nothing; a save keeps the TABs.
    panel.save();
    QCOMPARE(written.count(), 0);
    panel.typeAtEnd(QStringLiteral("\tmore"));
    panel.save();
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(textBytes(path), original + "\tmore");
}

void TstDocumentPanel::noBreakSpacesAreKept()
{
    // "10 km" and "p. 4" held together by no-break spaces (U+00A0).
    const QByteArray original = "10\xC2\xA0km, p.\xC2\xA0" "4\n";
    const QString path = makeDocument(QStringLiteral("nbsp.md"), original);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    QCOMPARE(panel.editorText(), QString::fromUtf8(original));
    QVERIFY(!panel.hasUnsavedChanges());
    panel.typeAtEnd(QStringLiteral("more"));
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(textBytes(path), original + "more");
    // The history's copy of the text keeps them too.
    QVERIFY(panel.documentEdit()->changeHistory()->undo());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(textBytes(path), original);
}

void TstDocumentPanel::undoneTextIsSaved()
{
    const QString path = makeDocument(QStringLiteral("undo.md"), "Start\n");
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    panel.typeAtEnd(QStringLiteral("typed"));
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(textBytes(path), QByteArray("Start\ntyped"));
    // Undone right away, before the history's pause: the file follows.
    QVERIFY(panel.documentEdit()->changeHistory()->undo());
    QCOMPARE(panel.editorText(), QStringLiteral("Start\n"));
    QVERIFY(panel.hasUnsavedChanges());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(textBytes(path), QByteArray("Start\n"));
    QVERIFY(panel.documentEdit()->changeHistory()->redo());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 10000);
    QCOMPARE(textBytes(path), QByteArray("Start\ntyped"));
}

void TstDocumentPanel::undoneWhileTheEditIsBeingWrittenIsSaved()
{
    const QString path = makeDocument(QStringLiteral("undo-in-flight.md"), "Start\n");
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    panel.typeAtEnd(QStringLiteral("typed"));
    panel.save();
    // Undone before the write of the typing has answered: the loaded text
    // is back in the editor, but the file is about to hold the typing.
    QVERIFY(panel.documentEdit()->changeHistory()->undo());
    QCOMPARE(panel.editorText(), QStringLiteral("Start\n"));
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
    QCOMPARE(textBytes(path), QByteArray("Start\n"));
    QTRY_VERIFY(!panel.hasUnsavedChanges());
}

void TstDocumentPanel::editOfTheSameLength_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("a letter for another") << QByteArray("Start\n") << 0 << QStringLiteral("T") << QByteArray("Ttart\n");
    QTest::newRow("the same letter again") << QByteArray("Start\n") << 0 << QStringLiteral("S") << QByteArray();
    QTest::newRow("among tabs and accents")
        << QByteArray("\xC3\xBC\tb\tc\n") << 2 << QStringLiteral("x") << QByteArray("\xC3\xBC\tx\tc\n");
}

void TstDocumentPanel::editOfTheSameLength()
{
    QFETCH(QByteArray, content);
    QFETCH(int, position);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, saved);

    const QString path = makeDocument(QStringLiteral("same-length.md"), content);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(50);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    QTextDocument *document = panel.documentEdit()->document();
    // The panel tells a changed plain text by its length first.
    QCOMPARE(panel.editorText().length(), document->characterCount() - 1);

    // A typed-over character leaves the length as it was: only the text
    // itself tells whether there is anything to save.
    QTextCursor cursor(document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    if (saved.isEmpty()) {
        QVERIFY(!panel.hasUnsavedChanges());
        QTest::qWait(int(panel.saveInterval()) + 200);
        QCOMPARE(written.count(), 0);
        QCOMPARE(readBytes(path), content);
        return;
    }
    QVERIFY(panel.hasUnsavedChanges());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    QCOMPARE(textBytes(path), saved);
}

QUILLORY_TEST_MAIN_GUI(TstDocumentPanel)
#include "tst_documentpanel.moc"
