/*
 * Checks the single ProcessScheduler, which hands out one ProcessController per project path and
 * kind of work and passes on the controllers' signals with the project path in front. All tests
 * share that one instance and whatever it has stored. Qt Test runs the slots in the order
 * declared, and singleInstanceLogsOnce has to come first because it expects to see the instance
 * being created. The other tests use different paths to stay apart.
 */
#include "app/run/ProcessScheduler.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/QtLog.h"
#include "utils/process/ProcessController.h"

#include <QSignalSpy>
#include <QtTest>

class TestProcessScheduler : public QObject
{
    Q_OBJECT

private slots:
    void singleInstanceLogsOnce();
    void controllersPerProjectAndKind();
    void announcesWithProjectPath();
    void baseUrls();
};

void TestProcessScheduler::singleInstanceLogsOnce()
{
    // Must be in place before the first get, as the creation message is logged only then.
    LogCapture capture;
    ProcessScheduler *first = ProcessScheduler::get();
    QCOMPARE(ProcessScheduler::get(), first);
    QCOMPARE(first->parent(), QCoreApplication::instance());
    const QStringList lines = capture.texts(QtDebugMsg).filter(QStringLiteral("ProcessScheduler::get"));
    QCOMPARE(lines, QStringList{QStringLiteral("ProcessScheduler::get - created new ProcessScheduler instance.")});
}

void TestProcessScheduler::controllersPerProjectAndKind()
{
    ProcessScheduler *scheduler = ProcessScheduler::get();
    const QString path = QStringLiteral("/projects/a");
    // The folder need not exist: asking for a controller starts no process.
    ProcessController *build = scheduler->getBuildProcess(path);
    QVERIFY(build);
    QCOMPARE(scheduler->getBuildProcess(path), build);
    QVERIFY(scheduler->getRunProcess(path) != build);
    QVERIFY(scheduler->getPublishProcess(path) != build);
    QVERIFY(scheduler->getPublishProcess(path) != scheduler->getRunProcess(path));
    // Paths are keys as given: a trailing slash makes another project.
    QVERIFY(scheduler->getBuildProcess(path + QLatin1Char('/')) != build);
    // The scheduler is the parent, so it deletes the controllers; callers must not.
    QCOMPARE(build->parent(), scheduler);
}

void TestProcessScheduler::announcesWithProjectPath()
{
    ProcessScheduler *scheduler = ProcessScheduler::get();
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QSignalSpy buildStarted(scheduler, &ProcessScheduler::buildStarted);
    QSignalSpy buildOutput(scheduler, &ProcessScheduler::buildOutputReceived);
    QSignalSpy buildFinished(scheduler, &ProcessScheduler::buildFinished);
    QSignalSpy runOutput(scheduler, &ProcessScheduler::runOutputReceived);
    QSignalSpy publishOutput(scheduler, &ProcessScheduler::publishOutputReceived);
    QSignalSpy runErrors(scheduler, &ProcessScheduler::runErrorReceived);

    scheduler->getBuildProcess(path)->exec(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo built; exit 3")},
                                           path);
    QVERIFY(buildFinished.wait(10000));
    QCOMPARE(buildStarted.count(), 1);
    QCOMPARE(buildStarted[0][0].toString(), path);
    QVERIFY(!buildOutput.isEmpty());
    QCOMPARE(buildOutput[0][0].toString(), path);
    // Output may arrive in several pieces, so they are joined before comparing.
    QString output;
    for (const auto &arguments : buildOutput)
        output += arguments[1].toString();
    QCOMPARE(output.trimmed(), QStringLiteral("built"));
    // The last value is the exit code from "exit 3". The flag before it is true despite that code,
    // so it does not stand for success.
    QCOMPARE(buildFinished[0], (QList<QVariant>{path, true, 3}));
    QCOMPARE(runOutput.count(), 0);
    QCOMPARE(publishOutput.count(), 0);

    // A child that cannot start reports the controller's error under its kind.
    scheduler->getRunProcess(path)->exec(QStringLiteral("/nonexistent/program"), {}, path);
    // Polls the spy rather than calling wait, which would miss an error already reported during
    // exec.
    QTRY_VERIFY(!runErrors.isEmpty());
    QCOMPARE(runErrors[0][0].toString(), path);
    QVERIFY(runErrors[0][1].toString().startsWith(QStringLiteral("Error: ")));
}

void TestProcessScheduler::baseUrls()
{
    ProcessScheduler *scheduler = ProcessScheduler::get();
    // A path without a stored address gives an empty string.
    QCOMPARE(scheduler->getBaseUrl(QStringLiteral("/never/ran")), QString());
    scheduler->setBaseUrl(QStringLiteral("/p"), QStringLiteral("http://127.0.0.1:3000"));
    // Setting the same path again replaces the address: port 3001 is expected from both getters,
    // not 3000.
    scheduler->setBaseUrl(QStringLiteral("/p"), QStringLiteral("http://127.0.0.1:3001"));
    QCOMPARE(scheduler->getBaseUrl(QStringLiteral("/p")), QStringLiteral("http://127.0.0.1:3001"));
    QCOMPARE(scheduler->getBaseUrls().value(QStringLiteral("/p")), QStringLiteral("http://127.0.0.1:3001"));
}

QUILLORY_TEST_MAIN_CORE(TestProcessScheduler)
#include "tst_processscheduler.moc"
