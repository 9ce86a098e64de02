/*
 * Drives the build and publish pages through requests on SignalBus and checks what they report:
 * log lines, progress notifications, opened URLs and login prompts. The child process behind a
 * page is a small shell script, a program that cannot start or the real quillory binary, chosen
 * with PublisherChild::setProgram() before the request goes out. A test then waits until
 * page.job(project).active turns false and reads the results. Publishing with the real binary goes
 * to a HostingStandIn that is started once and reconfigured by later tests. The child program, the
 * current ToolbarDialogs, the account and the URL handlers are shared by the whole process, so a
 * setting made in one test can reach the next.
 */
#include "app/output/PublisherChild.h"
#include "app/publish/BottomBuildPage.h"
#include "app/publish/BottomPublishPage.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/db/AppConfigDatabase.h"
#include "support/HostingStandIn.h"
#include "support/PublisherChildFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestKeys.h"
#include "utils/PathUtils.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace PublisherChildFixture;

namespace {

// The service, this process's settings and the child's settings are all given this same issuer.
const QString PUBLISHERPAGES_ISSUER = QStringLiteral("quillory-pages-test");
const QString PUBLISHERPAGES_SITE = QStringLiteral("garden.quillory.site");

// A file that cannot be opened gives the same empty result as an empty file, so a caller that must
// tell them apart checks for existence first, as loginThatRanOutIsNotHandedOver() does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One updateProgressNotification emission. progressOf() fills it by position, so the members must
// keep the order of the signal's arguments.
struct Progress
{
    QString text;
    int percent;
    bool done;
};

// The login prompt, answered as cancelled and counted.
class CountingDialogs : public ToolbarDialogs
{
public:
    int loginPrompts = 0;
    // Returns without opening a window or waiting for input, so the tests can run with nobody at
    // the screen.
    int execLoginPrompt(QWidget *) override
    {
        ++loginPrompts;
        return QDialog::Rejected;
    }
};

} // namespace

class TestPublisherPages : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this by name, so it must stay invokable with a single QUrl. Being a
    // public slot keeps it apart from the private ones that Qt Test looks through for tests.
    void openedUrl(const QUrl &url) { m_opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void buildArguments_data();
    void buildArguments();
    void publishArguments_data();
    void publishArguments();
    void buildReportsWhatTheChildDid_data();
    void buildReportsWhatTheChildDid();
    void secondRequestWhileRunningIsRefused();
    void refusedCleanIsAFailure();
    void publishUploadsTheSite();
    void publishTakesTheWindowsLogin();
    void publishWithoutLoginEndsAtOnce();
    void refusedLoginIsOffered();
    void loginThatRanOutIsNotHandedOver();
    void failureReasonIsTheChildsOwn_data();
    void failureReasonIsTheChildsOwn();

private:
    bool startStandIn();
    void pointAt(const QString &token);
    QList<Progress> progressOf(const QSignalSpy &spy) const;

    // URLs caught since the last init(), in the order they were opened.
    QList<QUrl> m_opened;
    // Valid keys together with a null m_standIn mean that a start was tried and failed;
    // startStandIn() relies on this.
    TestKeyPair m_keys;
    // Set only while the service has started successfully, so a test may take a non-null pointer
    // as a running service.
    std::unique_ptr<HostingStandIn> m_standIn;
};

void TestPublisherPages::initTestCase()
{
    // Without these handlers a successful build or publish would open the desktop's browser.
    // Builds are expected to open a file URL and publishes an https one.
    for (const char *scheme : {"file", "https", "http"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openedUrl");
    // No secret service for the children: a login stays in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            (QStringLiteral("unix:path=") + TestEnvironment::homePath() + QStringLiteral("/no-bus")).toUtf8());
    // This process's own settings know the service's key too, before the
    // window's account first reads them: it takes logins signed by it.
    if (startStandIn()) {
        QSettings settings;
        // The pair has to match what startStandIn() gives the service: the same issuer, and the
        // public half of the key passed with --key.
        settings.setValue(HostingSettings::TOKEN_ISSUER_KEY, PUBLISHERPAGES_ISSUER);
        settings.setValue(HostingSettings::TOKEN_PUBLIC_KEY_KEY, QString::fromLatin1(m_keys.publicKeyPem));
        settings.sync();
    }
}

void TestPublisherPages::cleanupTestCase()
{
    // The handlers point at this object, so they are removed while it still exists.
    for (const char *scheme : {"file", "https", "http"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    PublisherChild::setProgram(QString());
    ToolbarDialogs::setCurrent(nullptr);
}

// Qt Test calls this before each test function and before each row of a data table, so m_opened
// can be compared with an exact list.
void TestPublisherPages::init()
{
    m_opened.clear();
}

// A spy holds one argument list for each emission, oldest first, so last() of the result is the
// final notification. Without emissions the result is empty, and last() must not be called on it.
QList<Progress> TestPublisherPages::progressOf(const QSignalSpy &spy) const
{
    QList<Progress> progress;
    for (const QList<QVariant> &arguments : spy)
        progress.append({arguments[0].toString(), arguments[1].toInt(), arguments[2].toBool()});
    return progress;
}

// The project path "/p q" contains a space and must come out as one list element with no quotes
// added.
void TestPublisherPages::buildArguments_data()
{
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QStringList>("expected");

    // The value CNAME must not show up anywhere in the arguments, because keeping files has a
    // meaning only for the clean task.
    QTest::newRow("no clean, keep ignored")
        << false << "CNAME" << QStringList{"--publisher-cli", "export", "-p", "/p q", "-o", "/o", "-f", "site"};
    // An empty keep list leaves out -k altogether instead of passing an empty value after it.
    QTest::newRow("clean, nothing kept")
        << true << "" << QStringList{"--publisher-cli", "clean", "export", "-p", "/p q", "-o", "/o", "-f", "site"};
    // The keep list stays one comma-separated value, and -k stands between clean and export so
    // that it belongs to clean.
    QTest::newRow("clean, keep")
        << true << "CNAME,.git"
        << QStringList{"--publisher-cli", "clean", "-k", "CNAME,.git", "export", "-p", "/p q", "-o", "/o", "-f", "site"};
}

void TestPublisherPages::buildArguments()
{
    QFETCH(bool, clean);
    QFETCH(QString, keep);
    QFETCH(QStringList, expected);
    QCOMPARE(BottomBuildPage::buildArguments(QStringLiteral("/p q"), QStringLiteral("/o"), clean, keep), expected);
}

// The tail is what follows the fixed start of the command. Here -b is present in each row, while
// -c and -r appear only when their value is not empty.
void TestPublisherPages::publishArguments_data()
{
    QTest::addColumn<QString>("customDomain");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("tail");

    QTest::newRow("host only") << "" << "" << QStringList{"-b", "a.site"};
    QTest::newRow("custom domain") << "www.x.org" << "" << QStringList{"-b", "a.site", "-c", "www.x.org"};
    QTest::newRow("everything") << "www.x.org" << "2" << QStringList{"-b", "a.site", "-c", "www.x.org", "-r", "2"};
}

void TestPublisherPages::publishArguments()
{
    QFETCH(QString, customDomain);
    QFETCH(QString, version);
    QFETCH(QStringList, tail);
    // Publishing has no output folder to choose: it always cleans and writes to the project's
    // publish cache. The path is computed with PathUtils here too, so the test doesn't depend on
    // where that cache lies.
    const QStringList expected = QStringList{"--publisher-cli", "clean", "publish", "-p", "/p", "-o",
                                             PathUtils::projectPublishCachePath(QStringLiteral("/p"))}
        + tail;
    QCOMPARE(BottomPublishPage::publishArguments(QStringLiteral("/p"), QStringLiteral("a.site"), customDomain, version),
             expected);
}

// The folders are made only when a row runs, so the expected log uses %P for the project and %O
// for the output folder, and the test fills them in. An empty script stands for a program that
// cannot be started.
void TestPublisherPages::buildReportsWhatTheChildDid_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("finalProgress");
    // Serves as the success flag too: it decides whether websiteExported is expected.
    QTest::addColumn<bool>("opened");

    // Progress lines cut inside the JSON and before the line end, with a
    // plain status line between them that the log leaves out.
    QTest::newRow("progress split across reads")
        << "printf '%s' 'Executing export task...\n{\"done\":false,\"progressPercent\":25,\"mes'\n"
           "sleep 0.3\n"
           "printf '%s\\n' 'sage\":\"Processing assets...\"}'\n"
           "printf '%s' '{\"done\":false,\"progressPercent\":60,\"message\":\"Processing documents...\"}'\n"
           "sleep 0.3\n"
           "printf '\\n%s' '{\"done\":true,\"progressPercent\":100,\"message\":\"Exported.\"}'\n"
           "exit 0"
        << QStringList{"Exporting project (%P) as a website: %O", "Processing assets...", "Processing documents...",
                       "Exported.", "Exported project (%P) as a website: %O"}
        << "Exported as a website." << true;
    // The last message says done with 100 percent, yet the build counts as failed because the exit
    // code is 1. That message then becomes the reason, and the plain "Executing 'clean' task..."
    // line stays out of the log.
    QTest::newRow("non-zero exit")
        << "printf '%s\\n' '{\"done\":false,\"progressPercent\":10,\"message\":\"Cleaning...\"}'\n"
           "echo \"Executing 'clean' task...\"\n"
           "printf '%s\\n' '{\"done\":true,\"progressPercent\":100,\"message\":\"The output folder holds the project: refused\"}'\n"
           "exit 1"
        << QStringList{"Exporting project (%P) as a website: %O", "Cleaning...",
                       "The output folder holds the project: refused",
                       "Failed to export project (%P) as a website: %O",
                       "exit code 1: The output folder holds the project: refused"}
        << "The website export failed: exit code 1: The output folder holds the project: refused" << false;
    // The shell sends itself SIGSEGV, so there is no exit code to report. The reason names signal
    // 11 and does not take up the earlier "Cleaning..." message.
    QTest::newRow("crash")
        << "printf '%s\\n' '{\"done\":false,\"progressPercent\":10,\"message\":\"Cleaning...\"}'\n"
           "kill -SEGV $$"
        << QStringList{"Exporting project (%P) as a website: %O", "Cleaning...",
                       "Failed to export project (%P) as a website: %O",
                       "ended unexpectedly (signal 11, Segmentation fault)"}
        << "The website export failed: ended unexpectedly (signal 11, Segmentation fault)" << false;
    // Unlike the other rows, this one expects no "Exporting project" line, only the process error
    // followed by the two failure lines.
    QTest::newRow("cannot start")
        << QString()
        << QStringList{"Error: FailedToStart", "Failed to export project (%P) as a website: %O",
                       "the publisher could not be started"}
        << "The website export failed: the publisher could not be started" << false;
}

void TestPublisherPages::buildReportsWhatTheChildDid()
{
    QFETCH(QString, script);
    QFETCH(QStringList, log);
    QFETCH(QString, finalProgress);
    QFETCH(bool, opened);
    PublisherChild::setProgram(script.isEmpty() ? missingProgram()
                                                : writeChildScript(script));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    const QString output = project + QStringLiteral("/site");
    // The page and the spies must exist before the request is emitted, since a signal reaches only
    // what is connected at that moment.
    BottomBuildPage page;
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);
    QSignalSpy added(SignalBus::get(), &SignalBus::fileAddedInternally);
    QSignalSpy exported(&page, &BottomBuildPage::websiteExported);

    // The arguments are project, output folder, clean, files to keep, and whether to open the site
    // afterwards.
    emit SignalBus::get()->projectBuildRequested(project, output, false, QString(), true);
    QCOMPARE(page.currentItemValue(), project);
    // The waiting macro keeps the event loop turning, which the page needs to receive the child's
    // output and its exit.
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 20000);

    QStringList expected;
    // replace() changes the string in place, so it works on a copy of the const row value.
    for (const QString &line : log)
        expected << QString(line).replace(QStringLiteral("%P"), project).replace(QStringLiteral("%O"), output);
    QCOMPARE(logLines(page, project), expected);
    QVERIFY(!progress.isEmpty());
    const Progress last = progressOf(progress).last();
    QCOMPARE(last.text, finalProgress);
    // A failed build also ends at 100 percent and done; only the text tells it from a success.
    QCOMPARE(last.percent, 100);
    QVERIFY(last.done);
    // No script writes an index.html, so the URL is expected from the output path and a successful
    // exit alone.
    QCOMPARE(m_opened, opened ? QList<QUrl>{QUrl::fromLocalFile(output + QStringLiteral("/index.html"))}
                              : QList<QUrl>{});
    // The output folder is announced exactly once in every row, even when the build failed or the
    // child never started.
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().first().toString(), output);
    // Only a finished export offers its folder to the bottom bar.
    QCOMPARE(exported.count(), opened ? 1 : 0);
}

// Holds a first build open, sends a second request for the same project with different choices,
// and checks that nothing of the second one takes effect. The first is then let go and must finish
// as it was asked to.
void TestPublisherPages::secondRequestWhileRunningIsRefused()
{
    // The child loops until this file appears, so the test alone decides when the first job ends
    // and no timing guess is needed.
    const QString stopFile = TestEnvironment::makeTempDir(QStringLiteral("stop")) + QStringLiteral("/stop");
    PublisherChild::setProgram(
        writeChildScript(QStringLiteral("printf '%s\\n' '{\"done\":false,\"progressPercent\":10,\"message\":\"Working...\"}'\n"
                                        "while [ ! -e '%1' ]; do sleep 0.05; done\nexit 0")
                             .arg(stopFile)));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    Project record(project);
    record.setName(QStringLiteral("project"));
    // The project needs a row before the first request, because the build choices stored in it are
    // read back below.
    AppConfigDatabase::instance()->projectDao.addOrUpdate(record);
    const QString first = TestEnvironment::makeTempDir(QStringLiteral("first"));
    const QString second = TestEnvironment::makeTempDir(QStringLiteral("second"));
    BottomBuildPage page;

    emit SignalBus::get()->projectBuildRequested(project, first, false, QString(), true);
    // The message proves that the child is running and being read, so the second request surely
    // meets a busy project.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(page, project).contains(QStringLiteral("Working...")), 20000);
    // Target, clean, keep and open all differ from the first request, so a choice that leaked
    // through would show in one of the checks below.
    emit SignalBus::get()->projectBuildRequested(project, second, true, QStringLiteral("CNAME"), false);

    // The running job keeps its choices, here and in the project's row.
    QCOMPARE(page.job(project).target, first);
    QVERIFY(page.job(project).openAfter);
    const Project stored = AppConfigDatabase::instance()->projectDao.findByFullPath(project);
    QCOMPARE(stored.siteOutputPath(), first);
    QVERIFY(!stored.cleanOutputOnExportSite());
    QVERIFY(logLines(page, project).last().startsWith(QStringLiteral("Busy:")));

    // Creating the file is enough, its content doesn't matter. The child looks for it every 0.05
    // seconds and then exits with 0.
    QFile stop(stopFile);
    QVERIFY(stop.open(QIODevice::WriteOnly));
    stop.close();
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 20000);
    QCOMPARE(logLines(page, project).last(),
             QStringLiteral("Exported project (%1) as a website: %2").arg(project, first));
    // A single start line shows that the refused request was not run after the first one either.
    QCOMPARE(logLines(page, project).filter(QStringLiteral("Exporting project")).size(), 1);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(first + QStringLiteral("/index.html"))});
}


void TestPublisherPages::refusedCleanIsAFailure()
{
    // Cleaning the project folder itself: the real publisher refuses.
    PublisherChild::setProgram(QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"));
    const QString project = copySample();
    BottomBuildPage page;
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);

    // Project and output are the same folder and clean is on, so a clean that went through would
    // delete the project's own files.
    emit SignalBus::get()->projectBuildRequested(project, project, true, QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 60000);

    const QStringList log = logLines(page, project);
    // The log ends with two lines, the failure and then its reason. Both places take %1 because
    // target and project are the same path here, and arg() replaces every occurrence of it.
    QCOMPARE(log.at(log.size() - 2), QStringLiteral("Failed to export project (%1) as a website: %1").arg(project));
    QVERIFY2(log.last().startsWith(QStringLiteral("exit code 1: ")), qPrintable(log.last()));
    QVERIFY(progressOf(progress).last().text.startsWith(QStringLiteral("The website export failed: exit code 1: ")));
    QVERIFY(m_opened.isEmpty());
    QVERIFY(QFileInfo::exists(project + QStringLiteral("/Welcome.md")));
}

// Passes the child program the service, the key that checks logins, and a login. An empty token is
// for tests in which the login must come from the window or be missing.
void TestPublisherPages::pointAt(const QString &token)
{
    m_standIn->pointProgramAt(PUBLISHERPAGES_ISSUER, m_keys.publicKeyPem, token);
}

// The first successful call makes the keys and starts the service; later calls only configure it
// with no options. That drops a failure set by an earlier test, and the tests count on it for
// fresh numbers too: two of them publish once and each expects completedCount() to be 1. On false
// the calling test skips itself.
bool TestPublisherPages::startStandIn()
{
    if (m_standIn)
        return m_standIn->configure({});
    if (m_keys.isValid())
        return false; // it did not start before
    m_keys = TestKeyPair::make(TestEnvironment::makeTempDir(QStringLiteral("keys")));
    // Failed key making leaves m_keys invalid, so the next call tries again, whereas a service
    // that failed to start is not tried a second time.
    if (!m_keys.isValid())
        return false;
    m_standIn = std::make_unique<HostingStandIn>();
    if (m_standIn->start(TestEnvironment::makeTempDir(QStringLiteral("service")),
                         {"--key", m_keys.privateKeyPath, "--issuer", PUBLISHERPAGES_ISSUER}))
        return true;
    // Dropping the object keeps the rule that a non-null m_standIn is a running service.
    m_standIn.reset();
    return false;
}

void TestPublisherPages::publishUploadsTheSite()
{
    if (!startStandIn())
        QSKIP("openssl is needed to make test keys, and python3 for the hosting stand-in");
    // Here the login is in the child's own settings, in contrast to publishTakesTheWindowsLogin(),
    // where the window hands it over.
    pointAt(m_standIn->token());
    PublisherChild::setProgram(QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"));
    const QString project = copySample();
    BottomPublishPage page;
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);

    // The arguments are project, host, custom domain, version, and whether to open the site
    // afterwards.
    emit SignalBus::get()->projectPublishRequested(project, PUBLISHERPAGES_SITE, QString(), QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 120000);

    const QStringList log = logLines(page, project);
    QCOMPARE(log.first(), QStringLiteral("Publishing project (%1) as a website to Quillory hosting...").arg(project));
    QCOMPARE(log.last(), QStringLiteral("Published project (%1) as a website to Quillory hosting.").arg(project));
    QVERIFY(!log.filter(QStringLiteral("Uploading files...[")).isEmpty());
    QCOMPARE(m_standIn->completedCount(), 1);
    QVERIFY(m_standIn->uploadedPaths().contains(QStringLiteral("index.html")));
    QCOMPARE(progressOf(progress).last().text, QStringLiteral("Published the project website to Quillory hosting."));
    // A publish opens the public address of the site, not a local file. openedUrl() catches it, so
    // no browser goes looking for that host.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://") + PUBLISHERPAGES_SITE)});
}

// Runs the real program with no login in its settings, so a finished upload proves that the
// window's login reached it. The recorded arguments and environment and the files left on disk are
// then searched for the token.
void TestPublisherPages::publishTakesTheWindowsLogin()
{
    if (!startStandIn())
        QSKIP("openssl is needed to make test keys, and python3 for the hosting stand-in");
    // The settings name the service and its key, and hold no login.
    pointAt(QString());
    // No credential store answers (see initTestCase): the window holds the
    // login it got in memory only, as after "Login with Quillory".
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn->token()));
    const QByteArray token = m_standIn->token().toUtf8();
    // An empty byte array is found in every other one, so an empty token would make the searches
    // below fail for the wrong reason.
    QVERIFY(!token.isEmpty());
    // The real program, started through a script that notes what it was given.
    const QString record = TestEnvironment::makeTempDir(QStringLiteral("record"));
    // The quoted "$@" keeps each argument whole, one to a line in the record. The script reads
    // nothing from its input, and exec puts the real program in the shell's place, so the login
    // line is still there for it and the exit code is its own.
    PublisherChild::setProgram(writeChildScript(
        QStringLiteral("printf '%s\\n' \"$@\" > '%1/arguments'\nenv > '%1/environment'\nexec '%2' \"$@\"")
            .arg(record, QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"))));
    const QString project = copySample();
    // A login prompt would mean the child found no login.
    CountingDialogs dialogs;
    ToolbarDialogs::setCurrent(&dialogs);
    BottomPublishPage page;

    emit SignalBus::get()->projectPublishRequested(project, PUBLISHERPAGES_SITE, QString(), QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 120000);
    // Gives a prompt that is still queued the chance to run; otherwise a count of 0 could just
    // mean that the test looked too early.
    QCoreApplication::processEvents();
    ToolbarDialogs::setCurrent(nullptr);
    QCOMPARE(dialogs.loginPrompts, 0);

    const QStringList log = logLines(page, project);
    // QVERIFY2 prints the whole log on failure, where comparing the last line would hide the steps
    // before it.
    QVERIFY2(log.last() == QStringLiteral("Published project (%1) as a website to Quillory hosting.").arg(project),
             qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(m_standIn->completedCount(), 1);
    QVERIFY(m_standIn->uploadedPaths().contains(QStringLiteral("index.html")));
    // The files arrived under the site's name.
    QVERIFY(QFileInfo(m_standIn->siteDir(PUBLISHERPAGES_SITE) + QStringLiteral("/index.html")).isFile());

    // The login travelled on the child's input only: not in its arguments,
    // not in its environment (which only says that a login line comes).
    const QByteArray arguments = readAll(record + QStringLiteral("/arguments"));
    const QByteArray environment = readAll(record + QStringLiteral("/environment"));
    QVERIFY(arguments.contains("publish"));
    QVERIFY(!arguments.contains(token));
    QVERIFY(environment.contains("QUILLORY_LOGIN_ON_INPUT=1"));
    QVERIFY(!environment.contains(token));
    // Nor in any file the window or the child wrote: the home (settings, data,
    // cache, logs), the project and the publish output. Only the service's
    // own storage is left out.
    const QStringList folders{TestEnvironment::homePath(), project, PathUtils::projectPublishCachePath(project)};
    // Counted so that a walk that found no files cannot pass as one that found no token.
    int files = 0;
    for (const QString &folder : folders) {
        // Without the Hidden flag the walk would pass over dot files and dot folders, which is
        // where settings and caches often lie.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash keeps the exception to the service's own folder: with a data folder ending
            // in "/service", a file under "/service2" is still searched.
            if (path.startsWith(m_standIn->dataDir() + QLatin1Char('/')))
                continue;
            ++files;
            QVERIFY2(!readAll(path).contains(token), qPrintable(path));
        }
    }
    QVERIFY(files > 0);
}

void TestPublisherPages::publishWithoutLoginEndsAtOnce()
{
    // initTestCase() has already tried to start the service, so a null pointer here means that it
    // could not.
    if (!m_standIn)
        QSKIP("the hosting stand-in did not start");
    QVERIFY(m_standIn->configure({}));
    pointAt(QString());
    // AccountInfo is shared, and the login set by publishTakesTheWindowsLogin() would otherwise
    // still be there.
    AccountInfo::get()->setIdTokenStr(QString());
    PublisherChild::setProgram(QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"));
    CountingDialogs dialogs;
    ToolbarDialogs::setCurrent(&dialogs);
    const QString project = copySample();
    BottomPublishPage page;

    emit SignalBus::get()->projectPublishRequested(project, PUBLISHERPAGES_SITE, QString(), QString(), true);
    // Its input is closed: the question about a login ends the child at once.
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 60000);

    const QStringList log = logLines(page, project);
    QCOMPARE(log.at(log.size() - 2), QStringLiteral("Failed to publish project (%1) to Quillory hosting.").arg(project));
    QCOMPARE(log.last(), QStringLiteral("exit code 1: [Operation cancelled]: No user account found"));
    // The child gave up before it sent the service a single prepare request.
    QVERIFY(m_standIn->journal(QStringLiteral("prepare_publish")).isEmpty());
    QVERIFY(m_opened.isEmpty());
    // The application offers its own login instead.
    QTRY_COMPARE(dialogs.loginPrompts, 1);
    ToolbarDialogs::setCurrent(nullptr);
}

// The real child, handed the window's login, which the service refuses: it
// says so, and the window offers its login prompt.
void TestPublisherPages::refusedLoginIsOffered()
{
    if (!startStandIn())
        QSKIP("openssl is needed to make test keys, and python3 for the hosting stand-in");
    // Replaces the empty options that startStandIn() has just set. The 401 answer lasts until the
    // service is configured again.
    QVERIFY(m_standIn->configure({QStringLiteral("--fail"), QStringLiteral("prepare_publish:401")}));
    pointAt(QString());
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn->token()));
    PublisherChild::setProgram(QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"));
    CountingDialogs dialogs;
    ToolbarDialogs::setCurrent(&dialogs);
    const QString project = copySample();
    BottomPublishPage page;

    emit SignalBus::get()->projectPublishRequested(project, PUBLISHERPAGES_SITE, QString(), QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 120000);
    const QStringList log = logLines(page, project);
    QCOMPARE(log.last(), QStringLiteral("exit code 1: [Operation cancelled]: Quillory hosting no longer accepts your "
                                        "login. Please log in again. The published site is unchanged."));
    // One request means that the child did not try again with the refused login, and with no
    // upload after it the message about the unchanged site holds.
    QCOMPARE(m_standIn->journal(QStringLiteral("prepare_publish")).size(), 1);
    QVERIFY(m_standIn->journal(QStringLiteral("upload")).isEmpty());
    QTRY_COMPARE(dialogs.loginPrompts, 1);
    ToolbarDialogs::setCurrent(nullptr);
}

void TestPublisherPages::loginThatRanOutIsNotHandedOver()
{
    if (!startStandIn())
        QSKIP("openssl is needed to make test keys, and python3 for the hosting stand-in");
    // A login the window took while it held; the service's tokens run out
    // an hour after they are made, and count for 12 hours more.
    AccountInfo *account = AccountInfo::get();
    // Must come before the clock is moved, as the login has to be taken while it still counts.
    QVERIFY(account->setIdTokenStr(m_standIn->token()));
    // Two days are 48 hours, well past the 1 + 12 = 13 hours for which the login counts.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(2);
    account->setClock([later]() { return later; });
    // A child that notes the login line it was given, and finds no login.
    const QString record = TestEnvironment::makeTempDir(QStringLiteral("record"));
    // An empty IFS and -r keep the line exactly as it was sent. The semicolon lets the script go
    // on when read meets the end of input, so the login file is written in either case.
    PublisherChild::setProgram(writeChildScript(
        QStringLiteral("IFS= read -r login; printf '%s' \"$login\" > '%1/login'\n"
                       "echo '[Operation cancelled]: No user account found'\nexit 1")
            .arg(record)));
    CountingDialogs dialogs;
    ToolbarDialogs::setCurrent(&dialogs);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    BottomPublishPage page;

    emit SignalBus::get()->projectPublishRequested(project, PUBLISHERPAGES_SITE, QString(), QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 20000);
    // The window offers its own login instead.
    QTRY_COMPARE(dialogs.loginPrompts, 1);
    ToolbarDialogs::setCurrent(nullptr);
    // The account outlives this test, and a clock two days ahead would make later logins look
    // expired.
    account->setClock(nullptr);

    // Tells a child that ran and was given an empty login from one that never wrote the file,
    // since readAll() returns the same for both.
    QVERIFY(QFileInfo::exists(record + QStringLiteral("/login")));
    QCOMPARE(readAll(record + QStringLiteral("/login")), QByteArray());
    QCOMPARE(logLines(page, project).last(), QStringLiteral("exit code 1: [Operation cancelled]: No user account found"));
}

// The rows fix which output line becomes the reason. A cancelled line wins over log lines that
// follow it, a warning wins over progress messages, and the last progress message is used when
// nothing better was said. Info and debug log lines are never the reason.
void TestPublisherPages::failureReasonIsTheChildsOwn_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("loginPrompts");

    // Put before the other output so that a progress message is there as a competing reason.
    const QString progress =
        QStringLiteral("printf '%s\\n' '{\"done\":false,\"progressPercent\":90,\"message\":\"Generating pages...\"}'\n");
    // With debug logging on, the child's log lines come last.
    const QString debugLog = QStringLiteral("echo '2026-12-16 02:41:07.402 [D] DatabaseManager::close - Closing database'\n");
    QTest::newRow("no account, debug logging on")
        << progress + "echo '[Operation cancelled]: No user account found'\n"
               "echo '2026-12-16 02:41:07.311 [I] ProjectSiteUploader::finish - cancelled: No user account found'\n"
               + debugLog + "exit 1"
        << "exit code 1: [Operation cancelled]: No user account found" << 1;
    // The prefix is the same as in the row above but no prompt is expected, so it is the missing
    // account and not the cancellation that brings up the login.
    QTest::newRow("other failure, debug logging on")
        << progress + "echo '[Operation cancelled]: Network error: Connection refused'\n" + debugLog + "exit 1"
        << "exit code 1: [Operation cancelled]: Network error: Connection refused" << 0;
    // The time stamp and the [W] mark are cut off, and only the text after them is reported.
    QTest::newRow("warning after the last message")
        << progress + "echo '2026-12-16 02:41:07.311 [W] ProjectSiteGenerator - a page failed: notes/a.md'\n"
               + debugLog + "exit 1"
        << "exit code 1: ProjectSiteGenerator - a page failed: notes/a.md" << 0;
    // Only a debug line follows the progress message, so the reason falls back to "Generating
    // pages..." behind exit code 2.
    QTest::newRow("last progress message") << progress + debugLog + "exit 2"
                                           << "exit code 2: Generating pages..." << 0;
    // A killed child said nothing of why: its last progress message is no reason.
    QTest::newRow("killed")
        << "printf '%s\\n' '{\"done\":false,\"progressPercent\":75,\"message\":\"Calculating changes...\"}'\n"
           "kill -KILL $$"
        << "ended unexpectedly (signal 9, Killed)" << 0;
}

void TestPublisherPages::failureReasonIsTheChildsOwn()
{
    QFETCH(QString, script);
    QFETCH(QString, reason);
    QFETCH(int, loginPrompts);
    PublisherChild::setProgram(writeChildScript(script));
    CountingDialogs dialogs;
    ToolbarDialogs::setCurrent(&dialogs);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    BottomPublishPage page;
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);

    // Opening the site is asked for, so the empty m_opened at the end shows that a failed publish
    // opens nothing.
    emit SignalBus::get()->projectPublishRequested(project, PUBLISHERPAGES_SITE, QString(), QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!page.job(project).active, 20000);

    const QStringList log = logLines(page, project);
    QCOMPARE(log.at(log.size() - 2), QStringLiteral("Failed to publish project (%1) to Quillory hosting.").arg(project));
    QCOMPARE(log.last(), reason);
    // The notification carries the same reason as the last log line, behind its own prefix.
    QCOMPARE(progressOf(progress).last().text, QStringLiteral("Publishing failed: ") + reason);
    // The login is offered after a "no account" failure only.
    if (loginPrompts > 0)
        QTRY_COMPARE(dialogs.loginPrompts, loginPrompts);
    // A second look after pending events: it catches a prompt where none is expected, and a second
    // one where a single prompt is.
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.loginPrompts, loginPrompts);
    QVERIFY(m_opened.isEmpty());
    ToolbarDialogs::setCurrent(nullptr);
}

// The Q_OBJECT class is declared in a source file and not in a header, so the moc output has to be
// included after it.
QUILLORY_TEST_MAIN_GUI(TestPublisherPages)
#include "tst_publisherpages.moc"
