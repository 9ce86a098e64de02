// The bar above the text where a document panel asks about another
// program's change or deletion of its file and tells a failed save: keys
// typed into the editor (blanks, Tab, Return) stay in the text and never
// answer it, a change apart from the writer's typing is put into the text
// unasked, one on the same lines is asked with both versions shown and the
// file kept until a click answers, and a save that keeps failing is told
// once.

#include "DocumentPanelTestSupport.h"

#include "app/shell/SignalBus.h"
#include "core/files/FileTask.h"
#include "support/FailingDisk.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace DocumentPanelTest;

namespace {

// Keys as the window system gives them: to whatever has the focus.
void ocbTypeIntoFocus(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
        else if (c == QLatin1Char('\t'))
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
        else if (c == QLatin1Char(' '))
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space, Qt::NoModifier);
        else
            QTest::keyClicks(static_cast<QWidget *>(nullptr), QString(c));
    }
}

// The keys of the bars' answers.
const Qt::Key OCB_ANSWER_KEYS[] = {Qt::Key_K, Qt::Key_T, Qt::Key_S, Qt::Key_W, Qt::Key_N, Qt::Key_O};

// Makes a file immutable (or mutable again): no one may write it, root
// included, while its file system is writable, so that the panel asks
// whether to make it writable. False where the file system keeps no such
// mark.
bool ocbSetImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool ocbWrite(const QString &path, const QByteArray &bytes)
{
    // Written beside and renamed over, as sync tools and editors do.
    const QString beside = path + QStringLiteral(".sync-tmp");
    return TestEnvironment::writeFile(beside, bytes) && ::rename(QFile::encodeName(beside).constData(),
                                                                 QFile::encodeName(path).constData()) == 0;
}

} // namespace

class TstOutsideChangeBar : public QObject
{
    Q_OBJECT

private slots:
    void changeMeetsTyping_data();
    void changeMeetsTyping();
    void deletedFileKeepsTyping();
    void deletedFilePutBackTakesTheTyping_data();
    void deletedFilePutBackTakesTheTyping();
    void closingWhileAsked_data();
    void closingWhileAsked();
    void failedSaveToldOnce();
    void answerKeysTypeNothingWithoutABar();
    void readOnlyAndFailureBarsAnswerFromTheKeyboard_data();
    void readOnlyAndFailureBarsAnswerFromTheKeyboard();

private:
    struct Shown
    {
        FileTask task;
        QWidget window;
        TestDocumentPanel *panel = nullptr;
    };
    bool show(Shown &shown, const QString &path)
    {
        auto *layout = new QVBoxLayout(&shown.window);
        shown.panel = new TestDocumentPanel(false, &shown.task, &shown.window);
        layout->addWidget(shown.panel);
        shown.window.resize(640, 420);
        shown.panel->open(path);
        shown.panel->setSaveInterval(60000);
        shown.panel->setSteadyFileInterval(50);
        shown.window.show();
        QApplication::setActiveWindow(&shown.window);
        if (!QTest::qWaitForWindowActive(&shown.window))
            return false;
        shown.panel->documentEdit()->setFocus();
        QTextCursor cursor = shown.panel->documentEdit()->textCursor();
        cursor.movePosition(QTextCursor::End);
        shown.panel->documentEdit()->setTextCursor(cursor);
        return QTest::qWaitFor([&shown] { return shown.panel->documentEdit()->hasFocus(); });
    }
};

void TstOutsideChangeBar::changeMeetsTyping_data()
{
    QTest::addColumn<QByteArray>("theirs");
    // Empty: put into the text unasked; else the answer clicked.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("expected");

    // The editor puts blanks to the next tab stop for a Tab.
    const QByteArray typedLines = "# Week\nMonday\nTuesday\nTyped while,   synced\nand on\n";
    QTest::addRow("another line changed: merged unasked")
        << QByteArray("# Week\nMonday\nThursday\n") << QString()
        << QByteArray("# Week\nMonday\nThursday\nTyped while,   synced\nand on\n");
    QTest::addRow("emptied: asked, Keep Mine") << QByteArray() << QStringLiteral("Keep Mine") << typedLines;
    QTest::addRow("the same line: asked, Keep Mine")
        << QByteArray("# Week\nMonday\nTuesday\nTheirs\n") << QStringLiteral("Keep Mine") << typedLines;
    QTest::addRow("the same line: asked, Take the File's")
        << QByteArray("# Week\nMonday\nTuesday\nTheirs\n") << QStringLiteral("Take the File's")
        << QByteArray("# Week\nMonday\nTuesday\nTheirs\n");
}

void TstOutsideChangeBar::changeMeetsTyping()
{
    QFETCH(QByteArray, theirs);
    QFETCH(QString, answer);
    QFETCH(QByteArray, expected);

    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("bar"))).filePath(QStringLiteral("week.md"));
    QVERIFY(TestEnvironment::writeFile(path, "# Week\nMonday\nTuesday\n"));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    ScriptedModalCalls modal;

    ocbTypeIntoFocus(QStringLiteral("Typed while"));
    QVERIFY(ocbWrite(path, theirs));
    emit SignalBus::get()->fileModifiedExternally(path);
    // The writer types on while the change is read and taken.
    ocbTypeIntoFocus(QStringLiteral(", "));
    QTRY_VERIFY(panel.loadedContent() == QString::fromUtf8(theirs));
    ocbTypeIntoFocus(QStringLiteral("\tsynced\nand on\n"));
    QCOMPARE(modal.calls.size(), 0);
    if (answer.isEmpty()) {
        QVERIFY(barQuestion(panel).isEmpty());
    } else {
        // Both versions shown, the file kept while the writer types on and
        // saves; no typed key answered.
        const QString asked = barQuestion(panel);
        QVERIFY2(asked.contains(QStringLiteral("Which text do you want to keep?")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("Typed while")), qPrintable(asked));
        if (!theirs.isEmpty())
            QVERIFY2(asked.contains(QStringLiteral("Theirs")), qPrintable(asked));
        panel.save();
        QCOMPARE(readBytes(path), theirs);
        QVERIFY(panel.documentEdit()->hasFocus());
        if (answer == QLatin1String("Keep Mine")) {
            const QString fault = WidgetGrab::grabAndCheck(&shown.window, WidgetGrab::folder(QStringLiteral("outsidechangebar")),
                                                           QStringLiteral("asked"));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Keep Mine by its own shortcut, the file's text by a click.
        if (answer == QLatin1String("Keep Mine"))
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_K, Qt::AltModifier);
        else
            QVERIFY(answerBar(panel, answer));
        QVERIFY(barQuestion(panel).isEmpty());
    }
    QCOMPARE(panel.editorText(), QString::fromUtf8(expected));
    panel.save();
    QTRY_COMPARE(textBytes(path), expected);
    QTRY_VERIFY(!panel.hasUnsavedChanges());
    QCOMPARE(modal.calls.size(), 0);
}

// No key closes the document whose file was deleted: the typing stays, and
// only a click answers.
void TstOutsideChangeBar::deletedFileKeepsTyping()
{
    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("bar"))).filePath(QStringLiteral("gone.md"));
    QVERIFY(TestEnvironment::writeFile(path, "# Gone\n"));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    ScriptedModalCalls modal;
    ocbTypeIntoFocus(QStringLiteral("Typed "));
    QVERIFY(QFile::remove(path));
    bool closed = false;
    panel.askAboutDeletedFile([&closed]() { closed = true; });
    QVERIFY(barQuestion(panel).contains(QStringLiteral("deleted by another program")));
    // Tab, blanks and Returns, as in a nested list item.
    ocbTypeIntoFocus(QStringLiteral("\t item \n\tnext \n "));
    panel.save();
    QVERIFY(!barQuestion(panel).isEmpty());
    QVERIFY(!closed);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(panel.editorText(), QStringLiteral("# Gone\nTyped    item \n  next \n "));
    QVERIFY(panel.documentEdit()->hasFocus());
    QCOMPARE(modal.calls.size(), 0);
    // Close Without Saving has no key (Alt+C is a letter for the text);
    // Save Again has its shortcut.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_C, Qt::AltModifier);
    QVERIFY(!barQuestion(panel).isEmpty());
    QCOMPARE(panel.editorText(), QStringLiteral("# Gone\nTyped    item \n  next \n c"));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_S, Qt::AltModifier);
    QVERIFY(barQuestion(panel).isEmpty());
    QTRY_COMPARE(textBytes(path), QByteArray("# Gone\nTyped    item \n  next \n c"));
    QVERIFY(!closed);
}

void TstOutsideChangeBar::deletedFilePutBackTakesTheTyping_data()
{
    QTest::addColumn<bool>("renamedBack");
    QTest::addRow("copied back") << false;
    QTest::addRow("written beside and renamed back") << true;
}

// Another program puts the deleted file back (an undo in the file manager,
// `git checkout`, a sync tool) with its old text while the bar asks about
// the deletion: the bar goes, and the pause in typing writes the whole
// typing, before and after the question, without a key more.
void TstOutsideChangeBar::deletedFilePutBackTakesTheTyping()
{
    QFETCH(bool, renamedBack);
    const QString path =
        QDir(TestEnvironment::makeTempDir(QStringLiteral("bar"))).filePath(QStringLiteral("back.md"));
    const QByteArray old = "# Back\nline\n";
    QVERIFY(TestEnvironment::writeFile(path, old));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    ScriptedModalCalls modal;
    ocbTypeIntoFocus(QStringLiteral("Typed before"));
    QVERIFY(QFile::remove(path));
    panel.askAboutDeletedFile([]() {});
    QVERIFY(barQuestion(panel).contains(QStringLiteral("deleted by another program")));
    ocbTypeIntoFocus(QStringLiteral(", and after."));
    panel.setSaveInterval(100);
    if (renamedBack)
        QVERIFY(ocbWrite(path, old));
    else
        QVERIFY(TestEnvironment::writeFile(path, old));
    emit SignalBus::get()->fileAddedExternally(path);
    QTRY_VERIFY(barQuestion(panel).isEmpty());
    const QByteArray typed = "# Back\nline\nTyped before, and after.";
    QCOMPARE(panel.editorText(), QString::fromUtf8(typed));
    QTRY_COMPARE(textBytes(path), typed);
    QTRY_VERIFY(!panel.hasUnsavedChanges());
    QCOMPARE(modal.calls.size(), 0);
}

void TstOutsideChangeBar::closingWhileAsked_data()
{
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("theirsWritten");
    // The writer closes the document: asked now, in a box (the writer is
    // not typing).
    QTest::addRow("closed, Take the File's") << true << QStringLiteral("Take the File's") << true;
    QTest::addRow("closed, Keep Mine") << true << QStringLiteral("Keep Mine") << false;
    // Told to stop: nobody answers, the writer's text is kept.
    QTest::addRow("told to stop") << false << QString() << false;
}

void TstOutsideChangeBar::closingWhileAsked()
{
    QFETCH(bool, mayAsk);
    QFETCH(QString, answer);
    QFETCH(bool, theirsWritten);
    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("bar"))).filePath(QStringLiteral("close.md"));
    QVERIFY(TestEnvironment::writeFile(path, "# Close\nline\n"));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    ScriptedModalCalls modal;
    if (!answer.isEmpty())
        modal.answers << answer;
    ocbTypeIntoFocus(QStringLiteral("mine"));
    const QByteArray theirs = "# Close\nline\ntheirs\n";
    QVERIFY(ocbWrite(path, theirs));
    emit SignalBus::get()->fileModifiedExternally(path);
    QTRY_VERIFY(!barQuestion(panel).isEmpty());
    const bool written = panel.writeBeforeClosing(mayAsk);
    QVERIFY(written);
    QCOMPARE(modal.calls.size(), mayAsk ? 1 : 0);
    if (mayAsk)
        QVERIFY(modal.calls.at(0).text.contains(QStringLiteral("Which text do you want to keep?")));
    QVERIFY(barQuestion(panel).isEmpty());
    QCOMPARE(textBytes(path), theirsWritten ? theirs : QByteArray("# Close\nline\nmine"));
    QCOMPARE(panel.editorText(), QString::fromUtf8(textBytes(path)));
}

void TstOutsideChangeBar::failedSaveToldOnce()
{
    FailingDisk disk(FailingDisk::FullFileSystem);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("full.md"));
    QVERIFY(TestEnvironment::writeFile(path, "# Full\n"));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    QSignalSpy written(&shown.task, &FileTask::stringToFileWrittenSafely);
    ScriptedModalCalls modal;
    QVERIFY(disk.arm());
    ocbTypeIntoFocus(QStringLiteral("First sentence here. "));
    panel.save();
    QTRY_COMPARE(written.count(), 1);
    const QString told = barFailure(panel);
    QVERIFY2(told.contains(QStringLiteral("cannot be saved")), qPrintable(told));
    // Pauses come and go; every key stays in the text, nothing is told anew.
    for (const QString &more : {QStringLiteral("\nSecond one typed on."), QStringLiteral(" \tThird one.\n")}) {
        ocbTypeIntoFocus(more);
        panel.save();
        QTRY_COMPARE(written.count(), more.startsWith(QLatin1Char('\n')) ? 2 : 3);
    }
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(barFailure(panel), told);
    const QString typed = QStringLiteral("# Full\nFirst sentence here. \nSecond one typed on.   Third one.\n");
    QCOMPARE(panel.editorText(), typed);
    // Dismissed, it stays quiet while the same failure lasts.
    QTest::mouseClick(panel.failureBar()->button(QStringLiteral("OK")), Qt::LeftButton);
    ocbTypeIntoFocus(QStringLiteral("x"));
    panel.save();
    QTRY_COMPARE(written.count(), 4);
    QVERIFY(barFailure(panel).isEmpty());
    // With room again the text is written, and the bar goes.
    disk.disarm();
    panel.save();
    QTRY_COMPARE(textBytes(path), (typed + QStringLiteral("x")).toUtf8());
    QVERIFY(barFailure(panel).isEmpty());
}

// With no bar up, the bars' keys are no keys for the text: they type
// nothing, and the text stays as typed.
void TstOutsideChangeBar::answerKeysTypeNothingWithoutABar()
{
    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("bar"))).filePath(QStringLiteral("keys.md"));
    QVERIFY(TestEnvironment::writeFile(path, "# Keys\n"));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    ocbTypeIntoFocus(QStringLiteral("Typed"));
    for (const Qt::Key key : OCB_ANSWER_KEYS)
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, Qt::AltModifier);
    ocbTypeIntoFocus(QStringLiteral(" on"));
    QVERIFY(barQuestion(panel).isEmpty());
    QCOMPARE(panel.editorText(), QStringLiteral("# Keys\nTyped on"));
    panel.save();
    QTRY_COMPARE(textBytes(path), QByteArray("# Keys\nTyped on"));
}

void TstOutsideChangeBar::readOnlyAndFailureBarsAnswerFromTheKeyboard_data()
{
    QTest::addColumn<bool>("makeWritable");
    QTest::addRow("OK by its key: made writable") << true;
    QTest::addRow("Cancel by its key: left read-only") << false;
}

// A file no one may write: the bar asks whether to make it writable, and
// its keys answer it (another bar's key types nothing meanwhile). Made
// writable, the file still refuses the write: the failure bar tells it,
// and its key dismisses it. Once the file may be written, the typing is.
void TstOutsideChangeBar::readOnlyAndFailureBarsAnswerFromTheKeyboard()
{
    QFETCH(bool, makeWritable);
    const QString path =
        QDir(TestEnvironment::makeTempDir(QStringLiteral("bar"))).filePath(QStringLiteral("locked.md"));
    QVERIFY(TestEnvironment::writeFile(path, "# Locked\n"));
    Shown shown;
    QVERIFY(show(shown, path));
    TestDocumentPanel &panel = *shown.panel;
    if (!ocbSetImmutable(path, true))
        QSKIP("the file system keeps no immutable mark");
    const auto unlock = qScopeGuard([&path]() { ocbSetImmutable(path, false); });
    ScriptedModalCalls modal;
    ocbTypeIntoFocus(QStringLiteral("Typed"));
    panel.save();
    QVERIFY2(barQuestion(panel).contains(QStringLiteral("Do you want to make it writable?")),
             qPrintable(barQuestion(panel)));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_K, Qt::AltModifier);
    QVERIFY(!barQuestion(panel).isEmpty());
    QTest::keyClick(static_cast<QWidget *>(nullptr), makeWritable ? Qt::Key_W : Qt::Key_N, Qt::AltModifier);
    QVERIFY(barQuestion(panel).isEmpty());
    if (makeWritable) {
        QTRY_VERIFY(barFailure(panel).contains(QStringLiteral("cannot be saved")));
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_O, Qt::AltModifier);
        QVERIFY(barFailure(panel).isEmpty());
    } else {
        QVERIFY(panel.findChild<QLabel *>(QStringLiteral("cannotWriteNotice")));
        QVERIFY(panel.findChild<QLabel *>(QStringLiteral("cannotWriteNotice"))->isVisible());
    }
    QCOMPARE(readBytes(path), QByteArray("# Locked\n"));
    QCOMPARE(panel.editorText(), QStringLiteral("# Locked\nTyped"));
    QVERIFY(panel.documentEdit()->hasFocus());
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(ocbSetImmutable(path, false));
    if (!makeWritable)
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner));
    ocbTypeIntoFocus(QStringLiteral(" on"));
    panel.save();
    QTRY_COMPARE(textBytes(path), QByteArray("# Locked\nTyped on"));
}

QUILLORY_TEST_MAIN_GUI(TstOutsideChangeBar)
#include "tst_outsidechangebar.moc"
