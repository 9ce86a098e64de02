// The real program with a long document restored at its start, still being
// coloured in the background when the writer asks it to end 1 to 3 seconds
// after its window showed, on a desktop without a tray: by Ctrl+Q, by the
// window's close, or told to stop by a signal. It ends within the bound, the text
// typed meanwhile on disk. Driven with xdotool on a virtual X display of its
// own. A Ctrl+Q that early on a slow (checked) build comes while the start
// still waits for the window to show, and the closing writes' wait it makes
// runs the colouring pass's timer: the pass must not hold that wait. And the
// pass that colours a long document, run by whatever event loop there is,
// also before the main event loop runs: a quit asked meanwhile stops it, and
// it does not start again.

#include "VirtualDisplayRun.h"
#include "app/editing/OpenFileItem.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/shell/ClosingGuard.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// The program has this long to end after it is asked to: a bound on a
// hang (the quit lost, or a signal waiting for the whole colouring pass),
// not a measure of speed. The checked build on a busy machine takes several
// seconds where an optimised one takes one: its teardown waits for the work
// left on other threads (the outline of the 4 MB document).
const int QWH_END_DEADLINE_MS = 30000;
const char *QWH_TYPED = "Typed at the start. ";

QByteArray qwhReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// About 4 MB of Markdown with something to colour on every line.
QByteArray qwhLongDocument()
{
    QByteArray text("# A long document\n\n");
    const QByteArray part("## Part\n\nA paragraph with *emphasis*, **strong words**, `code` and a [link](other.md).\n"
                          "- an item with _more_ emphasis\n- another item\n\n> A quoted line.\n\n");
    while (text.size() < 4 * 1024 * 1024)
        text += part;
    return text;
}

} // namespace

class TestQuitWhileHighlighting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsWhileTheStartColours_data();
    void endsWhileTheStartColours();
    // Last: the quit it asks for, with no event loop running, stays asked
    // for the rest of the process.
    void passStopsAtAQuitBeforeTheLoopRuns();
};

void TestQuitWhileHighlighting::initTestCase()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool", "python3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
}

void TestQuitWhileHighlighting::endsWhileTheStartColours_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("delaySeconds");
    QTest::addRow("Ctrl+Q after 1 s") << QStringLiteral("quit") << 1;
    QTest::addRow("Ctrl+Q after 3 s") << QStringLiteral("quit") << 3;
    QTest::addRow("the window's close after 2 s") << QStringLiteral("close") << 2;
    QTest::addRow("SIGTERM after 1 s") << QStringLiteral("TERM") << 1;
    QTest::addRow("SIGTERM after 3 s") << QStringLiteral("TERM") << 3;
}

void TestQuitWhileHighlighting::endsWhileTheStartColours()
{
    QFETCH(QString, how);
    QFETCH(int, delaySeconds);
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("quithome"));
    const QString project = home + QStringLiteral("/projects/Long");
    const QString document = project + QStringLiteral("/Long.md");
    QVERIFY(QDir().mkpath(project));
    const QByteArray original = qwhLongDocument();
    QVERIFY(TestEnvironment::writeFile(document, original));
    // The project open and the document its current tab, as the start finds
    // them.
    VirtualDisplayRun::restoreAtStart(home, project, QStringLiteral("Long"), document);

    const QString logPath = home + QStringLiteral("/quillory.out");
    QProcess run;
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/quit-while-highlighting.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), QStringLiteral("^Long\\.md$"),
                              logPath, QLatin1String(QWH_TYPED), QString::number(delaySeconds), how});
    QVERIFY(run.waitForStarted());
    // The script's own waits end at what they wait for; this only bounds them.
    QVERIFY2(run.waitForFinished(300000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString log = QString::fromUtf8(qwhReadFile(logPath));
    qInfo().noquote() << report.trimmed();
    QVERIFY2(!report.contains(QLatin1String("nowindow")), qPrintable(report + log.right(3000)));
    const QRegularExpressionMatch ended =
        QRegularExpression(QStringLiteral("ended=yes ms=(\\d+) exit=(\\d+)")).match(report);
    QVERIFY2(ended.hasMatch(), qPrintable(report + QStringLiteral("\n--- the program's log ---\n") + log.right(3000)));
    QVERIFY(ended.captured(1).toInt() <= QWH_END_DEADLINE_MS);
    // It ends as asked, also where a preview render of the long document
    // was left to end in the background.
    QVERIFY2(ended.captured(2) == QLatin1String("0"), qPrintable(report + log.right(3000)));
    // The typed text is on disk, where the caret stood, and nothing else
    // changed. The last keys may still have been on their way to the
    // program when it was asked to end (a slow start reads them late): what
    // it took of them is there, the first word at least.
    QByteArray written = qwhReadFile(document);
    const QByteArray typed(QWH_TYPED);
    const int taken = written.size() - original.size();
    const int at = written.indexOf(typed.left(5));
    QVERIFY2(at >= 0 && taken >= 5 && taken <= typed.size() && written.mid(at, taken) == typed.left(taken),
             qPrintable(QString::fromUtf8(written.left(300))));
    written.remove(at, taken);
    QVERIFY(written == original);
}

void TestQuitWhileHighlighting::passStopsAtAQuitBeforeTheLoopRuns()
{
    // A test function runs outside every event loop, as the start does
    // before the main event loop runs.
    QCOMPARE(QThread::currentThread()->loopLevel(), 0);
    Appearance::current();
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("quitpass"));
    const QString path = QDir(folder).filePath(QStringLiteral("Long.md"));
    QVERIFY(TestEnvironment::writeFile(path, qwhLongDocument().left(1024 * 1024)));
    FileTask task;
    MarkdownDocumentEditPanel panel(&task);
    panel.resize(800, 600);
    panel.show();
    // Asked to quit from the events the pass serves, once it has begun.
    QTimer asker;
    asker.setInterval(0);
    connect(&asker, &QTimer::timeout, this, [&panel, &asker]() {
        if (panel.highlightBlockNumber() <= 0)
            return;
        asker.stop();
        ClosingGuard::get()->quit();
    });
    asker.start();
    panel.setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(panel.contentLoaded(), 60000);
    const int lines = panel.documentEdit()->document()->blockCount();
    QTRY_VERIFY_WITH_TIMEOUT(ClosingGuard::get()->quitRequested(), 60000);
    // The pass stopped where it stood, and is not taken up again.
    QTRY_VERIFY(!panel.highlightTimerActive());
    QVERIFY2(!panel.highlightDone(), qPrintable(QStringLiteral("%1 of %2").arg(panel.highlightBlockNumber()).arg(lines)));
    QVERIFY2(panel.highlightBlockNumber() < lines - 1,
             qPrintable(QStringLiteral("%1 of %2").arg(panel.highlightBlockNumber()).arg(lines)));
}

QUILLORY_TEST_MAIN_GUI(TestQuitWhileHighlighting)
#include "tst_quitwhilehighlighting.moc"
