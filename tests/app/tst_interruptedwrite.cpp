// A save of a hard-linked document killed in the middle of its write in
// place (as a crash, SIGKILL or a power cut ends it), in a child process
// that runs the document save the editor uses: the old or the new text is in
// the file, or in the named backup copy beside it, and the next load of the
// document offers that copy to the writer, who keeps either text.

#include "DocumentPanelTestSupport.h"

#include "core/files/DiskFileState.h"
#include "core/files/DocumentSave.h"
#include "core/files/FileTask.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/files/InPlaceBackup.h"
#include "utils/files/QtSafeWrite.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace DocumentPanelTest;

namespace {

const QByteArray IW_OLD = "# Chapter\n\nThe text the file held before the save.\n";
const QByteArray IW_NEW = "# Chapter\n\nThe text of the save that was cut short, a little longer.\n";

QtSafeWrite::InPlaceStep g_iwKillAt = QtSafeWrite::InPlaceStep::Truncated;

void iwKillAtStep(QtSafeWrite::InPlaceStep step)
{
    if (step == g_iwKillAt)
        ::raise(SIGKILL);
}

// The child: saves IW_NEW over the document as the editor does, and is
// killed at the step named.
int iwChild(const QString &path, int step)
{
    g_iwKillAt = QtSafeWrite::InPlaceStep(step);
    QtSafeWrite::setInPlaceStepHook(&iwKillAtStep);
    QByteArray bytes;
    DocumentSaveRequest request;
    request.path = path;
    request.expected = DiskFileState::read(path, &bytes);
    request.knownText = QString::fromUtf8(bytes);
    request.text = QString::fromUtf8(IW_NEW);
    request.byteOrderMark = false;
    const DocumentSaveResult result = DocumentSave::carryOut(request);
    return result.outcome == DocumentSaveResult::Written ? 0 : 1;
}

} // namespace

class TstInterruptedWrite : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveIsOfferedAtNextLoad_data();
    void killedSaveIsOfferedAtNextLoad();
};

void TstInterruptedWrite::killedSaveIsOfferedAtNextLoad_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("answer");
    const struct
    {
        const char *name;
        QtSafeWrite::InPlaceStep step;
    } steps[] = {{"backup on disk", QtSafeWrite::InPlaceStep::BackupOnDisk},
                 {"file emptied", QtSafeWrite::InPlaceStep::Truncated},
                 {"new text on disk", QtSafeWrite::InPlaceStep::Written}};
    for (const auto &at : steps) {
        for (const char *answer : {"Take the Backup's", "Keep the File's", ""})
            QTest::addRow("killed at: %s, answer: %s", at.name, *answer ? answer : "none")
                << int(at.step) << QString::fromLatin1(answer);
    }
}

void TstInterruptedWrite::killedSaveIsOfferedAtNextLoad()
{
    QFETCH(int, step);
    QFETCH(QString, answer);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("interrupted"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("linked.md"));
    QVERIFY(TestEnvironment::writeFile(path, IW_OLD));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(TestEnvironment::selfArguments() +
                       QStringList{QStringLiteral("--child"), path, QString::number(step)});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The old or the new text in the file, the old one beside it.
    const QByteArray left = readBytes(path);
    QVERIFY2(left == IW_OLD || left == IW_NEW || left.isEmpty(), left.constData());
    const QStringList backups = InPlaceBackup::leftBeside(path);
    QCOMPARE(backups.size(), 1);
    QVERIFY(QFileInfo(backups.first()).fileName().startsWith(QLatin1Char('.')));
    QCOMPARE(readBytes(backups.first()), IW_OLD);
    const bool differs = left != IW_OLD;

    // The next load: offered where the copy holds another text than the file.
    FileTask task;
    ScriptedModalCalls modal;
    // The ready answer: the backup only where the file holds nothing.
    QString readyAnswer;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::BoxAnswer([&](QMessageBox &box) {
        readyAnswer = box.defaultButton() ? box.defaultButton()->text() : QString();
        return answer;
    }));
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(modal.calls.size(), differs ? 1 : 0);
    QByteArray expected = left;
    bool backupStays = false;
    if (differs) {
        QCOMPARE(modal.calls.first().title, QStringLiteral("Backup Copy Found"));
        QVERIFY(modal.calls.first().text.contains(QStringLiteral("Which text do you want to keep?")));
        QVERIFY(modal.calls.first().text.contains(QFileInfo(backups.first()).fileName()));
        QVERIFY(modal.calls.first().text.contains(QStringLiteral("the backup copy %1 bytes").arg(IW_OLD.size())));
        QCOMPARE(readyAnswer, left.isEmpty() ? QStringLiteral("Take the Backup's") : QStringLiteral("Keep the File's"));
        if (answer == QLatin1String("Take the Backup's"))
            expected = IW_OLD;
        backupStays = answer.isEmpty();
    }
    QCOMPARE(readBytes(path), expected);
    QCOMPARE(readBytes(other), expected);
    QCOMPARE(panel.editorText(), QString::fromUtf8(expected));
    QCOMPARE(InPlaceBackup::leftBeside(path).size(), backupStays ? 1 : 0);
    QVERIFY(!panel.hasUnsavedChanges());

    // Not answered: offered again at the next load.
    if (backupStays) {
        modal.answers << QStringLiteral("Keep the File's");
        TestDocumentPanel again(false, &task);
        again.open(path);
        QTRY_VERIFY(again.contentLoaded());
        QCOMPARE(modal.calls.size(), 2);
        QVERIFY(InPlaceBackup::leftBeside(path).isEmpty());
        QCOMPARE(readBytes(path), left);
    }
}

static int interruptedWriteTestMain(int argc, char *argv[])
{
    if (argc > 3 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return iwChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    TestEnvironment::setUp();
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quillory"));
    app.setApplicationName(QStringLiteral("Quillory"));
    TstInterruptedWrite tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_interruptedwrite.moc"

QUILLORY_TEST_ENTRY(interruptedWriteTestMain)
