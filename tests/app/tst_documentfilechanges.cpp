// A document panel and the file on disk: another program's change between
// two writes is never written over unseen, the question about it holds the
// saves back until the writer answers, a document keeps its byte-order mark
// (or its lack of one), and text left unwritten is written when the document
// is opened again.

#include "DocumentPanelTestSupport.h"

#include "app/shell/SignalBus.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "support/FailingDisk.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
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

} // namespace

class TstDocumentFileChanges : public QObject
{
    Q_OBJECT

private slots:
    void outsideChangeMeetsTyping_data();
    void outsideChangeMeetsTyping();
    void byteOrderMarkKept_data();
    void byteOrderMarkKept();
    void reopenedUnwrittenTextIsSaved();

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

    const QByteArray base = "base line\n";
    const QString path = makeDocument(QStringLiteral("notes.md"), base);
    FileTask task;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    panel.setSaveInterval(100);
    QSignalSpy written(&task, &FileTask::stringToFileWrittenSafely);
    ScriptedModalCalls modal;

    // The writer types; within the pause another program changes the file.
    panel.typeAtEnd(QStringLiteral("mine\n"));
    const QString mine = panel.editorText();
    const QByteArray theirs = sameSizeAndTime ? QByteArray("BASE LINE\n") : QByteArray("base line\ntheirs\n");
    QVERIFY(dfcWriteInPlace(path, theirs, sameSizeAndTime));
    if (reported)
        emit SignalBus::get()->fileModifiedExternally(path);

    // The writer thinks it over for several save pauses before answering.
    bool fileKeptWhileAsked = true;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::BoxAnswer([&](QMessageBox &) {
        QTest::qWait(int(panel.saveInterval()) * 5);
        fileKeptWhileAsked = readBytes(path) == theirs;
        return answer;
    }));
    QTRY_COMPARE_WITH_TIMEOUT(modal.calls.size(), 1, 10000);
    QVERIFY(modal.calls.at(0).text.contains(QStringLiteral("Which text do you want to keep?")));
    QVERIFY(modal.calls.at(0).text.contains(QStringLiteral("another program")));
    QVERIFY2(fileKeptWhileAsked, "the file was written while the question was open");

    const QString chosen = answer == QLatin1String("Keep Mine") ? mine : QString::fromUtf8(theirs);
    // Disk, editor and the loaded text agree on the chosen text.
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(path), chosen.toUtf8(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panel.loadedContent(), chosen, 10000);
    QCOMPARE(panel.editorText(), chosen);
    QVERIFY(!panel.hasUnsavedChanges());
    QCOMPARE(written.count(), answer == QLatin1String("Keep Mine") ? 1 : 0);
    // Asked once only.
    QCOMPARE(modal.calls.size(), 1);
}

void TstDocumentFileChanges::byteOrderMarkKept_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("expectedStart");

    QTest::addRow("read without a mark, written without") << QByteArray("# Notes\n") << true << QByteArray("# Notes\n");
    QTest::addRow("read with a mark, keeps it") << DFC_BOM + "# Notes\n" << true << DFC_BOM + "# Notes\n";
    QTest::addRow("empty file without a mark") << QByteArray() << true << QByteArray();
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

QUILLORY_TEST_MAIN_GUI(TstDocumentFileChanges)
#include "tst_documentfilechanges.moc"
