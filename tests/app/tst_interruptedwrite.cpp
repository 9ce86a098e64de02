// A save of a hard-linked document killed in the middle of its write in
// place (as a crash, SIGKILL or a power cut ends it), in a child process
// that runs the document save the editor uses: the old and the new text are
// in the named record beside the file, and the next load of the document
// tells a finished write from a cut one and offers the whole texts.

#include "DocumentPanelTestSupport.h"

#include "app/worker/FileMover.h"
#include "core/files/DiskFileState.h"
#include "core/files/DocumentSave.h"
#include "core/files/FileTask.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/files/InPlaceBackup.h"
#include "utils/files/QtSafeWrite.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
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

// The child of a second kill: loads the document as the editor does, gives
// `answer` to the box of its backup copy, and is killed at the step named
// of the load's own write of the chosen text.
int iwLoadChild(const QString &path, int step, const QString &answer)
{
    QStandardPaths::setTestModeEnabled(true);
    g_iwKillAt = QtSafeWrite::InPlaceStep(step);
    QtSafeWrite::setInPlaceStepHook(&iwKillAtStep);
    FileTask task;
    ScriptedModalCalls modal;
    modal.answers << answer;
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    return modal.calls.size() == 1 ? 0 : 1;
}

// Runs the child that saves IW_NEW over `path` and is killed at `step`.
bool killSaveAt(const QString &path, QtSafeWrite::InPlaceStep step)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(TestEnvironment::selfArguments() +
                       QStringList{QStringLiteral("--child"), path, QString::number(int(step))});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
}

// Runs the child that loads `path`, answers `answer` and is killed at
// `step` of the load's write.
bool killLoadAt(const QString &path, QtSafeWrite::InPlaceStep step, const QString &answer)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(TestEnvironment::selfArguments() + QStringList{QStringLiteral("--load"), path,
                                                                      QString::number(int(step)), answer});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
}

// Reads birth times as a file system that keeps none.
qint64 iwNoBirthTime(const QByteArray &)
{
    return 0;
}

// A hard-linked document holding IW_OLD in a new folder; its path.
QString linkedDocument(const QString &folderName)
{
    const QString dir = TestEnvironment::makeTempDir(folderName);
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("linked.md"));
    if (!TestEnvironment::writeFile(path, IW_OLD) ||
        ::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) != 0)
        return QString();
    return path;
}

// An answer to the box that notes its ready answer in *ready and clicks
// the button named `answer` ("ready": the ready one; empty: none).
QVariant notingReadyAnswer(QString *ready, const QString &answer = QStringLiteral("ready"))
{
    return QVariant::fromValue(ScriptedModalCalls::BoxAnswer([ready, answer](QMessageBox &box) {
        *ready = box.defaultButton() ? box.defaultButton()->text() : QString();
        return answer == QLatin1String("ready") ? *ready : answer;
    }));
}

// What the file holds once `answer` is given to the box of a file that
// holds `file`, whose save was to leave `finished` and whose backup copy
// holds `backup`: keeping the file's, or no answer, leaves the file as it is.
QByteArray textAfterAnswer(const QString &answer, const QByteArray &file, const QByteArray &finished,
                           const QByteArray &backup)
{
    if (answer == QLatin1String("ready") || answer == QLatin1String("Finish the Save"))
        return finished;
    return answer == QLatin1String("Take the Backup's") ? backup : file;
}

// Sends a key to the next message box the program shows, through the real
// modal loop, once it is the active window, and notes what it saw; a box
// the key leaves up is then closed unanswered. Looks again at each turn of
// the box's loop until the box is up.
class IwKeyToNextBox : public QObject
{
public:
    explicit IwKeyToNextBox(Qt::Key key)
        : m_key(key)
    {
        connect(&m_look, &QTimer::timeout, this, [this]() { lookForTheBox(); });
        m_look.start(10);
    }

    bool shown = false;
    // The buttons drawn as the default one, and the widget with the focus,
    // as the box was shown.
    QStringList defaults;
    QString focused;
    // Whether the key closed the box.
    bool closedByTheKey = false;
    QString grabFault;

private:
    void lookForTheBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (QApplication::activeWindow() != box) {
            box->activateWindow();
            return;
        }
        m_look.stop();
        shown = true;
        for (QPushButton *button : box->findChildren<QPushButton *>()) {
            if (button->isDefault())
                defaults << button->text();
        }
        QWidget *focus = QApplication::focusWidget();
        grabFault = WidgetGrab::grabAndCheck(box, WidgetGrab::folder(QStringLiteral("interruptedwrite")),
                                             QStringLiteral("no-ready-answer"));
        auto *focusedButton = qobject_cast<QAbstractButton *>(focus);
        focused = focusedButton ? focusedButton->text() : focus ? QString::fromLatin1(focus->metaObject()->className()) : QString();
        QTest::keyClick(focus ? focus : box, m_key);
        closedByTheKey = !box->isVisible();
        if (!closedByTheKey)
            box->done(-1);
    }

    Qt::Key m_key;
    QTimer m_look;
};

bool isBlankBytes(const QByteArray &bytes)
{
    return bytes.count('\0') == bytes.size();
}

QStringList hiddenFilesBeside(const QString &path)
{
    return QFileInfo(path).dir().entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TstInterruptedWrite : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveIsOfferedAtNextLoad_data();
    void killedSaveIsOfferedAtNextLoad();
    void strangersFileIsNeverTaken();
    void recordFollowsTheDocument();
    void fileChangedSinceIsTheReadyAnswer();
    void fileChangedWhileTheBoxIsUpKeepsItsText_data();
    void fileChangedWhileTheBoxIsUpKeepsItsText();
    void cutFilesOfAnyLength_data();
    void cutFilesOfAnyLength();
    void killedAgainDuringTheLoadsWrite_data();
    void killedAgainDuringTheLoadsWrite();
    void newFileOnADeletedOnesInodeWithoutBirthTimes_data();
    void newFileOnADeletedOnesInodeWithoutBirthTimes();
    void boxWithoutAReadyAnswerTakesNoKey_data();
    void boxWithoutAReadyAnswerTakesNoKey();
    void documentMovedToAnotherFolderOfItsProject_data();
    void documentMovedToAnotherFolderOfItsProject();
};

void TstInterruptedWrite::killedSaveIsOfferedAtNextLoad_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("answer");
    const struct
    {
        const char *name;
        QtSafeWrite::InPlaceStep step;
    } steps[] = {{"record half written", QtSafeWrite::InPlaceStep::BackupHalfWritten},
                 {"record on disk", QtSafeWrite::InPlaceStep::BackupOnDisk},
                 {"file emptied", QtSafeWrite::InPlaceStep::Truncated},
                 {"file half written", QtSafeWrite::InPlaceStep::HalfWritten},
                 {"new text on disk", QtSafeWrite::InPlaceStep::Written}};
    for (const auto &at : steps) {
        for (const char *answer : {"ready", "Finish the Save", "Take the Backup's", "Keep the File's", ""})
            QTest::addRow("killed at: %s, answer: %s", at.name, *answer ? answer : "none")
                << int(at.step) << QString::fromLatin1(answer);
    }
}

// Killed at each step of the write, then loaded: where the write was cut,
// the writer is asked with the save's whole text as the ready answer, and
// every answer leaves a whole text; elsewhere nothing is asked and the file
// keeps the whole text it holds.
void TstInterruptedWrite::killedSaveIsOfferedAtNextLoad()
{
    QFETCH(int, step);
    QFETCH(QString, answer);
    const QString path = linkedDocument(QStringLiteral("interrupted"));
    QVERIFY(!path.isEmpty());
    const QString other = QFileInfo(path).dir().filePath(QStringLiteral("linked.md"));
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep(step)));

    const QByteArray left = readBytes(path);
    const bool cut = left != IW_OLD && left != IW_NEW;
    QVERIFY2(!cut || IW_NEW.startsWith(left), left.constData());
    const bool recorded = step != int(QtSafeWrite::InPlaceStep::BackupHalfWritten);
    QCOMPARE(InPlaceBackup::leftFor(path).size(), recorded ? 1 : 0);

    FileTask task;
    ScriptedModalCalls modal;
    QString readyAnswer;
    modal.answers << notingReadyAnswer(&readyAnswer, answer);
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(modal.calls.size(), cut ? 1 : 0);
    QByteArray expected = left;
    bool recordStays = false;
    if (cut) {
        QCOMPARE(modal.calls.first().title, QStringLiteral("Backup Copy Found"));
        const QString text = modal.calls.first().text;
        QVERIFY(text.contains(QStringLiteral("Which text do you want to keep?")));
        QVERIFY(text.contains(QStringLiteral(".chapter.md.quillory-backup")));
        QVERIFY(text.contains(QStringLiteral("The save was cut short")));
        QVERIFY2(text.contains(QStringLiteral("of the %1 bytes it was to hold").arg(IW_NEW.size())), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("The backup copy holds %1 bytes").arg(IW_OLD.size())));
        // How old it is.
        QVERIFY(text.contains(QString::number(QDate::currentDate().year())));
        // Never the text the write did not finish.
        QCOMPARE(readyAnswer, QStringLiteral("Finish the Save"));
        expected = textAfterAnswer(answer, left, IW_NEW, IW_OLD);
        recordStays = answer.isEmpty();
    }
    QCOMPARE(readBytes(path), expected);
    QCOMPARE(readBytes(other), expected);
    QCOMPARE(panel.editorText(), QString::fromUtf8(expected));
    QCOMPARE(InPlaceBackup::leftFor(path).size(), recordStays ? 1 : 0);
    QVERIFY(!panel.hasUnsavedChanges());
    if (!recordStays && recorded)
        QCOMPARE(hiddenFilesBeside(path), QStringList());

    // Not answered: offered again at the next load, with both texts whole.
    if (recordStays) {
        modal.answers << QStringLiteral("Finish the Save");
        TestDocumentPanel again(false, &task);
        again.open(path);
        QTRY_VERIFY(again.contentLoaded());
        QCOMPARE(modal.calls.size(), 2);
        QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
        QCOMPARE(readBytes(path), IW_NEW);
        QCOMPARE(again.editorText(), QString::fromUtf8(IW_NEW));
    }
}

// A file of a backup copy's name that the program did not make for this
// document (the writer's own, or a copy of a record) is never offered nor
// removed, beside a real one or alone.
void TstInterruptedWrite::strangersFileIsNeverTaken()
{
    const QString path = linkedDocument(QStringLiteral("stranger"));
    QVERIFY(!path.isEmpty());
    const QDir dir = QFileInfo(path).dir();
    const QString own = dir.filePath(QStringLiteral(".chapter.md.quillory-backup"));
    const QString part = own + QStringLiteral(".part");
    QVERIFY(TestEnvironment::writeFile(own, "the writer's own notes\n"));
    QVERIFY(TestEnvironment::writeFile(part, "more notes\n"));
    {
        ScriptedModalCalls modal;
        FileTask task;
        TestDocumentPanel panel(false, &task);
        panel.open(path);
        QTRY_VERIFY(panel.contentLoaded());
        QVERIFY(modal.calls.isEmpty());
        QCOMPARE(panel.editorText(), QString::fromUtf8(IW_OLD));
    }
    // A cut save now: its record under another name, the writer's files kept.
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep::HalfWritten));
    QCOMPARE(readBytes(own), QByteArray("the writer's own notes\n"));
    QCOMPARE(readBytes(part), QByteArray("more notes\n"));
    // The writer copies the program's record aside: the copy is not the record.
    const QString record = dir.filePath(QStringLiteral(".chapter.md.quillory-backup-2"));
    const QString copied = dir.filePath(QStringLiteral(".chapter.md.quillory-backup-3"));
    QVERIFY(QFile::copy(record, copied));
    {
        ScriptedModalCalls modal;
        modal.answers << QStringLiteral("Keep the File's");
        FileTask task;
        TestDocumentPanel panel(false, &task);
        panel.open(path);
        QTRY_VERIFY(panel.contentLoaded());
        QCOMPARE(modal.calls.size(), 1);
        QVERIFY(modal.calls.first().text.contains(QStringLiteral(".chapter.md.quillory-backup-2")));
    }
    QVERIFY(!QFileInfo::exists(record));
    QCOMPARE(readBytes(own), QByteArray("the writer's own notes\n"));
    QCOMPARE(readBytes(part), QByteArray("more notes\n"));
    QVERIFY(QFileInfo::exists(copied));
}

// Renamed by another program after a cut save: the renamed document is
// offered its save; a new empty file under the old name gets no offer of
// another document's text.
void TstInterruptedWrite::recordFollowsTheDocument()
{
    const QString path = linkedDocument(QStringLiteral("renamed"));
    QVERIFY(!path.isEmpty());
    const QString renamed = QFileInfo(path).dir().filePath(QStringLiteral("renamed.md"));
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep::Truncated));
    QVERIFY(QFile::rename(path, renamed));
    QVERIFY(TestEnvironment::writeFile(path, QByteArray()));

    FileTask task;
    ScriptedModalCalls modal;
    {
        TestDocumentPanel panel(false, &task);
        panel.open(path);
        QTRY_VERIFY(panel.contentLoaded());
        QVERIFY(modal.calls.isEmpty());
        QCOMPARE(panel.editorText(), QString());
    }
    QString readyAnswer;
    modal.answers << notingReadyAnswer(&readyAnswer);
    TestDocumentPanel panel(false, &task);
    panel.open(renamed);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY(modal.calls.first().text.contains(QStringLiteral("then named \"<em>chapter.md</em>\"")));
    QCOMPARE(readyAnswer, QStringLiteral("Finish the Save"));
    QCOMPARE(readBytes(renamed), IW_NEW);
    QCOMPARE(readBytes(QFileInfo(path).dir().filePath(QStringLiteral("linked.md"))), IW_NEW);
    QCOMPARE(readBytes(path), QByteArray());
    QVERIFY(InPlaceBackup::leftFor(renamed).isEmpty());
}

// Written by another program after the cut save: that whole text is the
// ready answer, and the save's and the earlier text are still offered.
void TstInterruptedWrite::fileChangedSinceIsTheReadyAnswer()
{
    const QString path = linkedDocument(QStringLiteral("changed"));
    QVERIFY(!path.isEmpty());
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep::HalfWritten));
    QVERIFY(TestEnvironment::writeFile(path, "another program's text\n"));
    FileTask task;
    ScriptedModalCalls modal;
    QString readyAnswer;
    modal.answers << notingReadyAnswer(&readyAnswer, QStringLiteral("Take the Backup's"));
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY(modal.calls.first().text.contains(QStringLiteral("The file was changed since")));
    QCOMPARE(readyAnswer, QStringLiteral("Keep the File's"));
    QCOMPARE(readBytes(path), IW_OLD);
    QCOMPARE(panel.editorText(), QString::fromUtf8(IW_OLD));
}

void TstInterruptedWrite::fileChangedWhileTheBoxIsUpKeepsItsText_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("renamedOver");
    for (const char *answer : {"Finish the Save", "Take the Backup's"}) {
        QTest::addRow("%s, renamed over", answer) << QString::fromLatin1(answer) << true;
        QTest::addRow("%s, written in place", answer) << QString::fromLatin1(answer) << false;
    }
}

// Another program writes the file while the writer thinks the box over (a
// sync tool's version renamed over it, or an editor's write into it): the
// chosen text is not written over that version, the writer is told, and the
// backup copy stays.
void TstInterruptedWrite::fileChangedWhileTheBoxIsUpKeepsItsText()
{
    QFETCH(QString, answer);
    QFETCH(bool, renamedOver);
    const QString path = linkedDocument(QStringLiteral("changedwhileasked"));
    QVERIFY(!path.isEmpty());
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep::HalfWritten));
    const QStringList records = hiddenFilesBeside(path);
    QCOMPARE(records.size(), 1);
    const QString record = QFileInfo(path).dir().filePath(records.first());
    const QByteArray recordBytes = readBytes(record);
    const QByteArray theirs = "# Chapter\n\nThe version another program wrote while the box was up.\n";

    FileTask task;
    ScriptedModalCalls modal;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::BoxAnswer([&](QMessageBox &) {
        if (renamedOver) {
            const QString beside = path + QStringLiteral(".sync-tmp");
            if (TestEnvironment::writeFile(beside, theirs))
                ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData());
        } else {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(theirs);
        }
        return answer;
    }));
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(readBytes(path), theirs);
    QCOMPARE(panel.editorText(), QString::fromUtf8(theirs));
    QCOMPARE(modal.calls.size(), 2);
    QVERIFY2(modal.calls.at(1).text.contains(QStringLiteral("Another program changed")),
             qPrintable(modal.calls.at(1).text));
    // The record stays as it was, and no other is left beside it.
    QCOMPARE(readBytes(record), recordBytes);
    QCOMPARE(hiddenFilesBeside(path), records);
    QVERIFY(!panel.hasUnsavedChanges());
}

void TstInterruptedWrite::cutFilesOfAnyLength_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Seeded texts and cuts: the file left holding any beginning of the save's
// text (its last block perhaps zeros, as a power cut leaves one), or the
// whole of it. A cut file is never the ready answer, which gives the save's
// whole text; a finished one is taken without a question.
void TstInterruptedWrite::cutFilesOfAnyLength()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const auto drawn = [&random](int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += "abc de\n#*"[random.bounded(10)];
        return bytes;
    };
    const QByteArray before = drawn(random.bounded(1, 3000));
    const QByteArray after = drawn(random.bounded(1, 3000));
    const int kept = random.bounded(after.size() + 1);
    const int zeros = kept < after.size() && random.bounded(2) ? random.bounded(1, after.size() - kept + 1) : 0;
    const QByteArray left = after.left(kept) + QByteArray(zeros, '\0');
    const bool finished = left == after || left == before;

    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("cuts"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    QVERIFY(TestEnvironment::writeFile(path, before));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(!InPlaceBackup::create(path, info, before, after).isEmpty());
    QVERIFY(TestEnvironment::writeFile(path, left));

    FileTask task;
    ScriptedModalCalls modal;
    QString readyAnswer;
    modal.answers << notingReadyAnswer(&readyAnswer);
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(modal.calls.size(), finished ? 0 : 1);
    if (!finished)
        QCOMPARE(readyAnswer, QStringLiteral("Finish the Save"));
    QCOMPARE(readBytes(path), finished ? left : after);
    QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
}

void TstInterruptedWrite::killedAgainDuringTheLoadsWrite_data()
{
    QTest::addColumn<int>("firstStep");
    QTest::addColumn<QString>("loadAnswer");
    QTest::addColumn<int>("secondStep");
    QTest::addColumn<QString>("answer");
    const struct
    {
        const char *name;
        QtSafeWrite::InPlaceStep step;
    } firstSteps[] = {{"file half written", QtSafeWrite::InPlaceStep::HalfWritten},
                      {"file emptied", QtSafeWrite::InPlaceStep::Truncated}},
      secondSteps[] = {{"record on disk", QtSafeWrite::InPlaceStep::BackupOnDisk},
                       {"file emptied", QtSafeWrite::InPlaceStep::Truncated},
                       {"file half written", QtSafeWrite::InPlaceStep::HalfWritten},
                       {"new text on disk", QtSafeWrite::InPlaceStep::Written}};
    for (const auto &first : firstSteps) {
        for (const char *loadAnswer : {"Finish the Save", "Take the Backup's"}) {
            for (const auto &second : secondSteps) {
                // Every answer where a box comes; one row where none does.
                const bool everyAnswer = first.step == QtSafeWrite::InPlaceStep::HalfWritten &&
                                         second.step != QtSafeWrite::InPlaceStep::Written;
                const QList<const char *> answers = everyAnswer ? QList<const char *>{"ready", "Finish the Save",
                                                                                     "Take the Backup's",
                                                                                     "Keep the File's", ""}
                                                                : QList<const char *>{"ready"};
                for (const char *answer : answers)
                    QTest::addRow("saved, killed at: %s; loaded, answered %s, killed at: %s; answer: %s", first.name,
                                  loadAnswer, second.name, *answer ? answer : "none")
                        << int(first.step) << QString::fromLatin1(loadAnswer) << int(second.step)
                        << QString::fromLatin1(answer);
            }
        }
    }
}

// A save cut short by a kill, then the load's own write of the text the
// writer chose killed too: the next load judges both records at once. One
// box at most; the text it offers from before the save is a whole one (the
// old or the new, never the cut the load's write began from); the ready
// answer is the text the writer chose last, where its write began, and
// every answer but keeping the file's leaves a whole text in the file.
void TstInterruptedWrite::killedAgainDuringTheLoadsWrite()
{
    QFETCH(int, firstStep);
    QFETCH(QString, loadAnswer);
    QFETCH(int, secondStep);
    QFETCH(QString, answer);
    const QString path = linkedDocument(QStringLiteral("twice"));
    QVERIFY(!path.isEmpty());
    const QString other = QFileInfo(path).dir().filePath(QStringLiteral("linked.md"));
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep(firstStep)));
    const QByteArray firstCut = readBytes(path);
    QVERIFY(firstCut != IW_OLD && firstCut != IW_NEW);
    QVERIFY(killLoadAt(path, QtSafeWrite::InPlaceStep(secondStep), loadAnswer));
    const QByteArray left = readBytes(path);
    const QByteArray chosen = loadAnswer == QLatin1String("Finish the Save") ? IW_NEW : IW_OLD;
    QVERIFY2(left == firstCut || left == chosen || chosen.startsWith(left), left.constData());
    // Where the load's write changed the file, the text it was writing is
    // the one to finish; else the first save's is.
    const QByteArray finished = left != firstCut ? chosen : IW_NEW;
    const QByteArray backup = finished == IW_NEW ? IW_OLD : IW_NEW;
    const bool whole = left == IW_OLD || left == IW_NEW;

    FileTask task;
    ScriptedModalCalls modal;
    QString readyAnswer;
    modal.answers << notingReadyAnswer(&readyAnswer, answer);
    {
        TestDocumentPanel panel(false, &task);
        panel.open(path);
        QTRY_VERIFY(panel.contentLoaded());
        QCOMPARE(modal.calls.size(), whole ? 0 : 1);
        QByteArray expected = left;
        if (!whole) {
            const QString text = modal.calls.first().text;
            QVERIFY2(text.contains(QStringLiteral("The save was cut short")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("of the %1 bytes it was to hold").arg(finished.size())),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("The backup copy holds %1 bytes").arg(backup.size())),
                     qPrintable(text));
            QCOMPARE(readyAnswer, QStringLiteral("Finish the Save"));
            expected = textAfterAnswer(answer, left, finished, backup);
        }
        QCOMPARE(readBytes(path), expected);
        QCOMPARE(readBytes(other), expected);
        QCOMPARE(panel.editorText(), QString::fromUtf8(expected));
        QCOMPARE(InPlaceBackup::leftFor(path).size() > 0, answer.isEmpty() && !whole);
        if (!answer.isEmpty() || whole)
            QCOMPARE(hiddenFilesBeside(path), QStringList());
    }
    // Not answered: the same one choice at the next load.
    if (answer.isEmpty() && !whole) {
        modal.answers << notingReadyAnswer(&readyAnswer);
        TestDocumentPanel again(false, &task);
        again.open(path);
        QTRY_VERIFY(again.contentLoaded());
        QCOMPARE(modal.calls.size(), 2);
        QCOMPARE(modal.calls.last().text, modal.calls.first().text);
        QCOMPARE(readBytes(path), finished);
        QCOMPARE(hiddenFilesBeside(path), QStringList());
    }
}

void TstInterruptedWrite::newFileOnADeletedOnesInodeWithoutBirthTimes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("zeros") << QByteArray(40, '\0');
    QTest::addRow("a text of its own") << QByteArray("a note of its own\n");
    // The document itself after all, its save cut short: its bytes tell.
    QTest::addRow("a beginning of the save's text") << IW_NEW.left(30);
}

// On a file system that keeps no birth times a new file may be given the
// inode number of a deleted document whose cut save left a record: the
// record names the new file as it named the document. The new file gets
// no ready answer that writes the other document's text into it, and the
// record is left as it is; a file with a text of its own is not offered it.
// A file that holds a beginning of the save's text is the document.
void TstInterruptedWrite::newFileOnADeletedOnesInodeWithoutBirthTimes()
{
    QFETCH(QByteArray, bytes);
    InPlaceBackup::setBirthReader(&iwNoBirthTime);
    const auto restore = qScopeGuard([]() { InPlaceBackup::setBirthReader(nullptr); });
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("reused"));
    const QString deleted = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString path = QDir(dir).filePath(QStringLiteral("new.md"));
    QVERIFY(TestEnvironment::writeFile(path, bytes));
    struct stat reused {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &reused), 0);
    // The deleted document's record, as its save made it on the inode the
    // new file has now.
    const QString record = InPlaceBackup::create(deleted, reused, IW_OLD, IW_NEW);
    QVERIFY(!record.isEmpty());
    const QByteArray recordBytes = readBytes(record);

    FileTask task;
    ScriptedModalCalls modal;
    QString readyAnswer = QStringLiteral("not asked");
    modal.answers << notingReadyAnswer(&readyAnswer);
    TestDocumentPanel panel(false, &task);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    if (InPlaceBackup::isCutFrom(bytes, IW_NEW) && !isBlankBytes(bytes)) {
        QCOMPARE(modal.calls.size(), 1);
        QCOMPARE(readyAnswer, QStringLiteral("Finish the Save"));
        QCOMPARE(readBytes(path), IW_NEW);
        QVERIFY(!QFileInfo::exists(record));
        return;
    }
    if (isBlankBytes(bytes)) {
        // Asked, with nothing ready: Return takes no answer.
        QCOMPARE(modal.calls.size(), 1);
        QVERIFY2(modal.calls.first().text.contains(QStringLiteral("cannot be told from a new one")),
                 qPrintable(modal.calls.first().text));
        QCOMPARE(readyAnswer, QString());
    } else {
        QCOMPARE(modal.calls.size(), 0);
    }
    QCOMPARE(readBytes(path), bytes);
    QCOMPARE(panel.editorText(), QString::fromUtf8(bytes.constData(), bytes.size()));
    QCOMPARE(readBytes(record), recordBytes);
}

void TstInterruptedWrite::boxWithoutAReadyAnswerTakesNoKey_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("key");
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {{"empty", QByteArray()}, {"zeros", QByteArray(40, '\0')}};
    const struct
    {
        const char *name;
        Qt::Key key;
    } keys[] = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space},
                {"Escape", Qt::Key_Escape}};
    for (const auto &file : files) {
        for (const auto &key : keys)
            QTest::addRow("%s file, %s", file.name, key.name) << file.bytes << int(key.key);
    }
}

// The real box of a record on a reused inode where no birth times are kept,
// shown offscreen in its modal loop: it has no default button and no
// writing answer has the focus, so Return, Enter, Space and Escape write
// nothing into the file, and the record stays for a later answer.
void TstInterruptedWrite::boxWithoutAReadyAnswerTakesNoKey()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, key);
    InPlaceBackup::setBirthReader(&iwNoBirthTime);
    const auto restore = qScopeGuard([]() { InPlaceBackup::setBirthReader(nullptr); });
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("reusedbox"));
    const QString deleted = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString path = QDir(dir).filePath(QStringLiteral("new.md"));
    QVERIFY(TestEnvironment::writeFile(path, bytes));
    struct stat reused {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &reused), 0);
    const QString record = InPlaceBackup::create(deleted, reused, IW_OLD, IW_NEW);
    QVERIFY(!record.isEmpty());
    const QByteArray recordBytes = readBytes(record);

    FileTask task;
    QWidget window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    IwKeyToNextBox keys{Qt::Key(key)};
    TestDocumentPanel panel(false, &task, &window);
    panel.open(path);
    QTRY_VERIFY(panel.contentLoaded());
    QVERIFY(keys.shown);
    QCOMPARE(readBytes(path), bytes);
    QCOMPARE(readBytes(record), recordBytes);
    QVERIFY(!keys.closedByTheKey);
    QCOMPARE(keys.defaults, QStringList());
    QVERIFY2(keys.focused != QLatin1String("Finish the Save") && keys.focused != QLatin1String("Take the Backup's"),
             qPrintable(keys.focused));
    QVERIFY2(keys.grabFault.isEmpty(), qPrintable(keys.grabFault));
}

// A document whose save was cut short, then moved to another folder of its
// project (as `mv`, `git mv` and the projects tree move it): its record
// stayed in the folder it was in, and is offered at its load there; a copy
// of the record (not the program's record) is neither offered nor removed.
void TstInterruptedWrite::documentMovedToAnotherFolderOfItsProject_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("mv") << QStringLiteral("mv");
    QTest::addRow("git mv") << QStringLiteral("git mv");
    QTest::addRow("the projects tree's move") << QStringLiteral("tree");
}

void TstInterruptedWrite::documentMovedToAnotherFolderOfItsProject()
{
    QFETCH(QString, how);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QVERIFY(QDir(project).mkpath(QStringLiteral("drafts")));
    QVERIFY(QDir(project).mkpath(QStringLiteral("book/part one")));
    const QString path = QDir(project).filePath(QStringLiteral("drafts/chapter.md"));
    QVERIFY(TestEnvironment::writeFile(path, IW_OLD));
    const QString linked = QDir(project).filePath(QStringLiteral("linked.md"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(linked).constData()), 0);
    QVERIFY(killSaveAt(path, QtSafeWrite::InPlaceStep::HalfWritten));
    const QString record = QDir(project).filePath(QStringLiteral("drafts/.chapter.md.quillory-backup"));
    QVERIFY(QFileInfo::exists(record));
    const QString moved = QDir(project).filePath(QStringLiteral("book/part one/chapter.md"));
    const auto run = [&project](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(project);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    if (how == QLatin1String("git mv")) {
        QVERIFY(run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}));
        QVERIFY(run(QStringLiteral("git"), {QStringLiteral("add"), QStringLiteral("drafts/chapter.md")}));
        QVERIFY(run(QStringLiteral("git"), {QStringLiteral("mv"), path, moved}));
    } else if (how == QLatin1String("mv")) {
        QVERIFY(run(QStringLiteral("mv"), {path, moved}));
    } else {
        FileMover mover;
        QVERIFY2(mover.move(path, moved), qPrintable(mover.errorString()));
    }
    QVERIFY(!QFileInfo::exists(path));
    const QString copy = QDir(project).filePath(QStringLiteral("book/part one/.chapter.md.quillory-backup"));
    QVERIFY(QFile::copy(record, copy));
    const QByteArray copied = readBytes(copy);

    FileTask task;
    ScriptedModalCalls modal;
    QString readyAnswer;
    modal.answers << notingReadyAnswer(&readyAnswer);
    TestDocumentPanel panel(false, &task);
    panel.setProjectPath(project);
    panel.open(moved);
    QTRY_VERIFY(panel.contentLoaded());
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY(modal.calls.first().text.contains(QStringLiteral("The save was cut short")));
    QVERIFY(modal.calls.first().text.contains(QStringLiteral("The backup copy holds %1 bytes").arg(IW_OLD.size())));
    QCOMPARE(readyAnswer, QStringLiteral("Finish the Save"));
    QCOMPARE(readBytes(moved), IW_NEW);
    QCOMPARE(readBytes(linked), IW_NEW);
    QCOMPARE(panel.editorText(), QString::fromUtf8(IW_NEW));
    QVERIFY(!QFileInfo::exists(record));
    QCOMPARE(readBytes(copy), copied);
}

static int interruptedWriteTestMain(int argc, char *argv[])
{
    if (argc > 3 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return iwChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (argc > 4 && QByteArray(argv[1]) == "--load") {
        QApplication app(argc, argv);
        app.setOrganizationName(QStringLiteral("Quillory"));
        app.setApplicationName(QStringLiteral("Quillory"));
        return iwLoadChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                           QString::fromLocal8Bit(argv[4]));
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
