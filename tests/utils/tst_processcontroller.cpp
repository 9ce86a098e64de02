/*
 * Runs ProcessController against real children such as sh, sleep and printf, and checks how they
 * start, report output, end and get stopped. Spies and lambdas connected to its signals record
 * what happened, with finished carrying a flag for a normal end and an exit code. execAndWait
 * blocks and returns the code or -1, while exec and start return while the child is still running,
 * so their tests wait on a spy. Several scripts rely on a POSIX shell and signals.
 */
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/process/ProcessController.h"

#include <QSignalSpy>
#include <QtTest>

#include <signal.h>

class TstProcessController : public QObject
{
    Q_OBJECT

private slots:
    void exitCodeReturned_data();
    void exitCodeReturned();
    void timeLimitKills();
    void secondExecIsRefused();
    void stderrArrivesMerged();
    void outputStopsAtZeroByte();
    void missingProgram();
    void argumentsNeverReachAShell();
    void stopTerminatesOrKills();
    void destroyedControllerLeavesNoChild();
    void startReturnsAtOnceAndChildReadsNoInput_data();
    void startReturnsAtOnceAndChildReadsNoInput();
};

void TstProcessController::exitCodeReturned_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("code");
    QTest::newRow("zero") << "exit 0" << 0;
    QTest::newRow("three") << "exit 3" << 3;
}

void TstProcessController::exitCodeReturned()
{
    QFETCH(QString, script);
    QFETCH(int, code);
    ProcessController controller;
    QSignalSpy finished(&controller, &ProcessController::finished);
    QSignalSpy started(&controller, &ProcessController::started);
    QCOMPARE(controller.execAndWait("sh", {"-c", script}, QString(), 10000), code);
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 1);
    // The flag tells of a normal end, not of success: "exit 3" gives true and 3.
    QCOMPARE(finished[0], QList<QVariant>({true, code}));
}

void TstProcessController::timeLimitKills()
{
    ProcessController controller;
    QSignalSpy finished(&controller, &ProcessController::finished);
    QSignalSpy errors(&controller, &ProcessController::errorReceived);
    // Stopped at the limit, not ended by itself: the time out says so,
    // however long the machine took to get there.
    QCOMPARE(controller.execAndWait("sleep", {"30"}, QString(), 300), -1);
    // Polls with the event loop running, since the killed child may take a moment to be reported
    // as gone.
    QTRY_VERIFY(!controller.isRunning());
    // value(0) gives an empty default when nothing was recorded, so a missing signal fails the
    // comparison instead of stopping the program on a bad index.
    QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Time out"));
    QCOMPARE(finished.value(0), QList<QVariant>({false, -1}));
}

void TstProcessController::startReturnsAtOnceAndChildReadsNoInput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("variable");
    // A question on standard input gets the end of input, never a wait.
    QTest::newRow("question") << "if read answer; then echo \"answer:$answer\"; else echo no-input; fi" << "no-input"
                              << "";
    // cat ends only at the end of input. With an open input it would wait, and "end" would not
    // arrive in time.
    QTest::newRow("all input") << "cat; echo end" << "end" << "";
    QTest::newRow("environment given") << "echo \"$QY_CONTROLLER_TEST\"" << "given" << "given";
}

void TstProcessController::startReturnsAtOnceAndChildReadsNoInput()
{
    QFETCH(QString, script);
    QFETCH(QString, output);
    QFETCH(QString, variable);
    ProcessController controller;
    if (!variable.isEmpty()) {
        // Starts from the inherited variables, so the child keeps PATH and the rest alongside the
        // added one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QY_CONTROLLER_TEST"), variable);
        controller.setEnvironment(environment);
    }
    QSignalSpy outputs(&controller, &ProcessController::outputReceived);
    QSignalSpy finished(&controller, &ProcessController::finished);
    QVERIFY(controller.start("sh", {"-c", script}, QString()));
    // A second start while the first child runs is refused.
    QVERIFY(!controller.start("sh", {"-c", "exit 0"}, QString()));
    // QSignalSpy::wait reacts only to a signal that arrives during the call, so no events may be
    // processed between the start and this line.
    QVERIFY(finished.wait(10000));
    // Output can arrive in several pieces, so they are joined before comparing. Trimming then
    // drops the line end added by echo.
    QString text;
    for (const QList<QVariant> &arguments : outputs)
        text += arguments.first().toString();
    QCOMPARE(text.trimmed(), output);
    QCOMPARE(finished.first(), (QList<QVariant>{true, 0}));
    // With a limit of zero there is no time to wait, so this holds only if the child already
    // counts as stopped.
    QVERIFY(controller.waitForStopped(0));
}

void TstProcessController::secondExecIsRefused()
{
    ProcessController controller;
    LogCapture log;
    QSignalSpy started(&controller, &ProcessController::started);
    controller.exec("sleep", {"30"}, QString());
    QVERIFY(controller.isRunning());
    controller.exec("sh", {"-c", "exit 0"}, QString());
    // The refusal shows up as a debug message, so the capture has to exist before the second exec.
    QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("Process is already running")));
    QCOMPARE(started.size(), 1);
    QVERIFY(controller.isRunning());
    QSignalSpy finished(&controller, &ProcessController::finished);
    // The child would sleep for 30 seconds; ending within the five allowed below shows that stop
    // did it.
    controller.stop(true);
    QVERIFY(finished.wait(5000));
}

void TstProcessController::stderrArrivesMerged()
{
    ProcessController controller;
    QString output;
    connect(&controller, &ProcessController::outputReceived, [&output](const QString &text) { output += text; });
    // Both streams must come through in the order written. The pause splits the output in time, so
    // more than one read is likely.
    QCOMPARE(controller.execAndWait("sh", {"-c", "echo one; echo two >&2; sleep 0.1; echo three >&2; echo four"},
                                    QString(), 10000),
             0);
    // Lets output signals that are still pending arrive before the text is compared.
    QCoreApplication::processEvents();
    QCOMPARE(output, QStringLiteral("one\ntwo\nthree\nfour\n"));
}

void TstProcessController::outputStopsAtZeroByte()
{
    ProcessController controller;
    QString output;
    connect(&controller, &ProcessController::outputReceived, [&output](const QString &text) { output += text; });
    // The doubled backslash hands printf the characters \000, which it turns into a zero byte. The
    // text after that byte is not reported.
    QCOMPARE(controller.execAndWait("printf", {"before\\000after"}, QString(), 10000), 0);
    QCoreApplication::processEvents();
    QCOMPARE(output, QStringLiteral("before"));
}

void TstProcessController::missingProgram()
{
    ProcessController controller;
    QSignalSpy errors(&controller, &ProcessController::errorReceived);
    QSignalSpy finished(&controller, &ProcessController::finished);
    QCOMPARE(controller.execAndWait("/nonexistent/quillory-no-such-program", {}, QString(), 5000), -1);
    // A failed start returns -1 just like a time out; the error text is what tells the two apart.
    QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("Error: FailedToStart"));
    QCOMPARE(finished.last(), QList<QVariant>({false, -1}));
}

void TstProcessController::argumentsNeverReachAShell()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("noshell"));
    ProcessController controller;
    QString output;
    connect(&controller, &ProcessController::outputReceived, [&output](const QString &text) { output += text; });
    // A shell would run touch through the semicolon, the $( ) or the backticks, leaving up to
    // three files in the directory. arg() replaces each %1 with the same path.
    const QString hostile = QStringLiteral("x; touch %1/pwned $(touch %1/pwned2) `touch %1/pwned3`").arg(dir);
    QCOMPARE(controller.execAndWait("echo", {hostile}, dir, 10000), 0);
    QCoreApplication::processEvents();
    QCOMPARE(output, hostile + QLatin1Char('\n'));
    // The echoed text shows that the argument arrived whole, and the empty directory that no part
    // of it was run.
    QVERIFY(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TstProcessController::stopTerminatesOrKills()
{
    ProcessController controller;
    QSignalSpy finished(&controller, &ProcessController::finished);
    QSignalSpy output(&controller, &ProcessController::outputReceived);
    // A child that ignores the terminate request.
    controller.exec("sh", {"-c", "trap '' TERM; echo ready; while true; do sleep 0.05; done"}, QString());
    // The trap is set before "ready" is printed, so waiting for output makes sure the terminate
    // request cannot come too early.
    QVERIFY(output.wait(5000));
    controller.stop(false);
    // Passes only if the child is still going after 300 ms, which shows that a plain stop does not
    // turn into a kill in that time.
    QVERIFY(!finished.wait(300));
    QVERIFY(controller.isRunning());
    // The forced stop uses a signal that the shell cannot ignore, and finished then reports false.
    controller.stop(true);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.last().value(0).toBool(), false);
    LogCapture log;
    controller.stop(false);
    QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("Process is already stopped")));
}

void TstProcessController::destroyedControllerLeavesNoChild()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("orphan"));
    qint64 pid = 0;
    {
        ProcessController controller;
        QSignalSpy output(&controller, &ProcessController::outputReceived);
        // The shell prints its own process id, and exec then replaces it with sleep under the same
        // id. The number read below is therefore that of the long-running child.
        controller.exec("sh", {"-c", "echo $$; exec sleep 30"}, dir);
        QVERIFY(output.wait(5000));
        pid = output.first().first().toString().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and only asks whether the process exists, here proving that the
        // id is valid before the controller goes away.
        QCOMPARE(::kill(static_cast<pid_t>(pid), 0), 0);
    }
    // An ended child that nobody has waited for would still answer 0. The destructor must
    // therefore both end the child and collect it before the block is left.
    QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1);
}

QUILLORY_TEST_MAIN_CORE(TstProcessController)
#include "tst_processcontroller.moc"
