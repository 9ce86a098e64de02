#include "DatabaseLinkTestSupport.h"
#include "WorkerTestSupport.h"
#include "support/GitFixture.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/GitAddress.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace WorkerTest;

// Testing and cloning repositories with the real git, against repositories
// made on disk by the test.
class TstGitWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressChecks_data();
    void addressChecks();

    void cloneLandsInTheFolderOpened_data();
    void cloneLandsInTheFolderOpened();
    void cloneThatFailsOpensNothing_data();
    void cloneThatFailsOpensNothing();
    void clonedDatabaseThatIsNoFileOfItsOwnIsLeftAlone_data();
    void clonedDatabaseThatIsNoFileOfItsOwnIsLeftAlone();
    void optionAddressIsRefused_data();
    void optionAddressIsRefused();
    void userInformationNeverShows();
    void outputQuotingTheAddressIsMasked();
    void gitThatHangsIsStoppedAtTheLimit();

    void testShowsTheRunAndItsOutcome_data();
    void testShowsTheRunAndItsOutcome();

private:
    // Runs git in the folder for the fixtures; fails the test when it fails.
    // An empty folder holding only a program "git" that runs the script.
    static QString fakeGitFolder(const QString &script);

    struct Run
    {
        QStringList progress;
        QList<bool> results;
        QVariantList created; // the arguments of emptyProjectCreated, if any
    };
    // Sends the request and gathers its progress, results and opened project.
    Run collect(const std::function<void()> &request, void (BackgroundTask::*progressSignal)(const QString &),
                void (BackgroundTask::*resultSignal)(bool));
    Run clone(const QString &url, const QString &checkoutDir, const QString &projectName = QString());
    Run test(const QString &url, const QString &checkoutDir);

    std::unique_ptr<BackgroundTask> m_task;
    QString m_seed;   // a repository with one commit
    QString m_origin; // a bare clone of it, "origin.git"
    QByteArray m_path;
};

QString TstGitWork::fakeGitFolder(const QString &script)
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("fakebin"));
    QFile git(folder + "/git");
    if (git.open(QIODevice::WriteOnly)) {
        git.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        git.close();
        git.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

void TstGitWork::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("git is not installed");
    m_path = qgetenv("PATH");
    // Addresses on 127.0.0.1 are reached directly.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("repos"));
    m_seed = root + "/seed";
    QVERIFY(QDir().mkpath(m_seed));
    QFile readme(m_seed + "/README.md");
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.write("# Seed\n");
    readme.close();
    QVERIFY(GitFixture::runGit(m_seed, {"init", "-q", "-b", "main"}));
    QVERIFY(GitFixture::runGit(m_seed, {"add", "README.md"}));
    QVERIFY(GitFixture::runGit(m_seed, {"-c", "user.name=Tester", "-c", "user.email=tester@localhost", "commit", "-q", "-m",
                            "first"}));
    m_origin = root + "/origin.git";
    QVERIFY(GitFixture::runGit(root, {"clone", "-q", "--bare", m_seed, m_origin}));
}

void TstGitWork::init()
{
    qputenv("PATH", m_path);
    m_task = std::make_unique<BackgroundTask>();
}

void TstGitWork::cleanup()
{
    m_task.reset();
    qputenv("PATH", m_path);
}

TstGitWork::Run TstGitWork::collect(const std::function<void()> &request,
                                    void (BackgroundTask::*progressSignal)(const QString &),
                                    void (BackgroundTask::*resultSignal)(bool))
{
    Run run;
    QSignalSpy progress(m_task.get(), progressSignal);
    QSignalSpy results(m_task.get(), resultSignal);
    QSignalSpy created(m_task.get(), &BackgroundTask::emptyProjectCreated);
    request();
    // A project is announced after the result; the answer of a request sent
    // behind it (an empty mark request) shows that the git request has ended.
    QSignalSpy marker(m_task.get(), &BackgroundTask::markedAsDraft);
    m_task->markAsDraft(QString(), {});
    if (!marker.wait(30000))
        return run;
    for (const QVariantList &line : qAsConst(progress))
        run.progress << line.at(0).toString();
    for (const QVariantList &result : qAsConst(results))
        run.results << result.at(0).toBool();
    if (!created.isEmpty())
        run.created = created.at(0);
    return run;
}

TstGitWork::Run TstGitWork::clone(const QString &url, const QString &checkoutDir, const QString &projectName)
{
    return collect([&] { m_task->cloneGitRepo(url, checkoutDir, projectName); },
                   &BackgroundTask::cloneGitRepoProgress, &BackgroundTask::gitRepoCloned);
}

TstGitWork::Run TstGitWork::test(const QString &url, const QString &checkoutDir)
{
    return collect([&] { m_task->testGitUrl(url, checkoutDir); }, &BackgroundTask::testGitUrlProgress,
                   &BackgroundTask::gitUrlTested);
}

void TstGitWork::addressChecks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QString>("folderName");

    QTest::newRow("https with .git") << "https://example.org/team/book.git" << true
                                     << "https://example.org/team/book.git" << "book";
    QTest::newRow("trailing slash") << "https://example.org/team/book.git/" << true
                                    << "https://example.org/team/book.git/" << "book";
    QTest::newRow("no .git") << "https://example.org/team/book" << true << "https://example.org/team/book"
                             << "book";
    QTest::newRow("name ending in git") << "https://example.org/team/legit" << true
                                        << "https://example.org/team/legit" << "legit";
    QTest::newRow("working tree with /.git") << "/srv/book/.git" << true << "/srv/book/.git" << "book";
    QTest::newRow("scp-like") << "git@example.org:team/book.git" << true << "git@example.org:team/book.git"
                              << "book";
    QTest::newRow("scp-like without folder") << "example.org:book.git" << true << "example.org:book.git"
                                             << "book";
    QTest::newRow("user and password") << "https://me:s3cret@example.org/book.git" << true
                                       << "https://***@example.org/book.git" << "book";
    QTest::newRow("token as user") << "https://ghp_token123@example.org/book.git" << true
                                   << "https://***@example.org/book.git" << "book";
    QTest::newRow("option") << "--upload-pack=touch pwned" << false << "--upload-pack=touch pwned"
                            << "--upload-pack=touch pwned";
    QTest::newRow("short option") << "-u" << false << "-u" << "-u";
    QTest::newRow("line break") << "https://example.org/a\nb.git" << false << "https://example.org/a\nb.git"
                                << "a\nb";
    QTest::newRow("empty") << "" << false << "" << "";
    QTest::newRow("parent folder") << "/srv/.." << true << "/srv/.." << "";
}

void TstGitWork::addressChecks()
{
    QFETCH(QString, url);
    QFETCH(bool, acceptable);
    QFETCH(QString, masked);
    QFETCH(QString, folderName);
    QCOMPARE(GitAddress::isAcceptable(url), acceptable);
    QCOMPARE(GitAddress::masked(url), masked);
    QCOMPARE(GitAddress::cloneFolderName(url), folderName);
}

void TstGitWork::cloneLandsInTheFolderOpened_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QStringList>("entries"); // of the checkout folder
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("cloneTarget");   // the last argument of git
    QTest::addColumn<QString>("expectedName");  // of the project

    QTest::newRow("empty folder") << "origin" << true << QStringList() << "My Book" << "." << "My Book";
    QTest::newRow("missing folder") << "origin" << false << QStringList() << "" << "." << "checkout";
    QTest::newRow("folder with files") << "origin" << true << QStringList({"keep.txt"}) << "" << "origin"
                                       << "origin";
    QTest::newRow("folder with only hidden files")
        << "origin" << true << QStringList({".hidden"}) << "" << "origin" << "origin";
    QTest::newRow("address with trailing slash")
        << "origin/" << true << QStringList({"keep.txt"}) << "" << "origin" << "origin";
    QTest::newRow("address without .git")
        << "seed" << true << QStringList({"keep.txt"}) << "Seed" << "seed" << "Seed";
}

void TstGitWork::cloneLandsInTheFolderOpened()
{
    QFETCH(QString, url);
    QFETCH(bool, folderExists);
    QFETCH(QStringList, entries);
    QFETCH(QString, projectName);
    QFETCH(QString, cloneTarget);
    QFETCH(QString, expectedName);

    const QString gitUrl = url.startsWith("seed") ? m_seed : m_origin + url.mid(6);
    const QString parent = TestEnvironment::makeTempDir(QStringLiteral("clone"));
    const QString checkoutDir = parent + "/checkout";
    if (folderExists) {
        QVERIFY(QDir().mkpath(checkoutDir));
        for (const QString &entry : entries) {
            QFile file(checkoutDir + "/" + entry);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    const QString projectPath = cloneTarget == "." ? checkoutDir : checkoutDir + "/" + cloneTarget;

    const Run run = clone(gitUrl, checkoutDir, projectName);

    QCOMPARE(run.results, QList<bool>({true}));
    QStringList expectedStart;
    if (!folderExists)
        expectedStart << "Making dir: " + checkoutDir;
    expectedStart << "$ cd " + checkoutDir << "$ git clone -v -- " + gitUrl + " " + cloneTarget;
    QCOMPARE(run.progress.mid(0, expectedStart.size()), expectedStart);
    // git's own report follows.
    QVERIFY2(run.progress.mid(expectedStart.size()).join("").contains("Cloning into"),
             qPrintable(run.progress.join('|')));

    QCOMPARE(run.created, QVariantList({expectedName, projectPath, true}));
    QCOMPARE(contentOf(projectPath + "/README.md"), QByteArray("# Seed\n"));
    QVERIFY(QFileInfo::exists(projectPath + "/.qyconfig"));
    for (const QString &entry : entries)
        QVERIFY(QFileInfo::exists(checkoutDir + "/" + entry));
}

void TstGitWork::cloneThatFailsOpensNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("gitOnPath");
    QTest::addColumn<QString>("expectedText"); // somewhere in the progress

    QTest::newRow("missing repository") << "/nowhere/none.git" << true << "/nowhere/none.git";
    QTest::newRow("git missing from PATH") << "origin" << false << "Error: FailedToStart";
}

void TstGitWork::cloneThatFailsOpensNothing()
{
    QFETCH(QString, url);
    QFETCH(bool, gitOnPath);
    QFETCH(QString, expectedText);
    if (!gitOnPath)
        qputenv("PATH", TestEnvironment::makeTempDir(QStringLiteral("emptybin")).toUtf8());
    const QString gitUrl = url == "origin" ? m_origin : url;
    const QString checkoutDir = TestEnvironment::makeTempDir(QStringLiteral("clone"));

    const Run run = clone(gitUrl, checkoutDir);

    QCOMPARE(run.results, QList<bool>({false}));
    QCOMPARE(run.progress.mid(0, 2), QStringList({"$ cd " + checkoutDir, "$ git clone -v -- " + gitUrl + " ."}));
    QVERIFY2(run.progress.mid(2).join("").contains(expectedText), qPrintable(run.progress.join('|')));
    QVERIFY(run.created.isEmpty());
    QVERIFY(!QFileInfo::exists(checkoutDir + "/.qyconfig"));
}

void TstGitWork::clonedDatabaseThatIsNoFileOfItsOwnIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : DatabaseLinkTest::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TstGitWork::clonedDatabaseThatIsNoFileOfItsOwnIsLeftAlone()
{
    QFETCH(QString, kind);
    // A repository that carries its ".qyconfig" as a link (git keeps links
    // as links) or as a damaged file, served from a bare clone.
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("linkrepos"));
    const QString seed = root + "/seed";
    QVERIFY(DatabaseLinkTest::placeDatabase(kind, seed, root + "/outside"));
    QVERIFY(TestEnvironment::writeFile(seed + "/README.md", "# Linked\n"));
    QVERIFY(GitFixture::runGit(seed, {"init", "-q", "-b", "main"}));
    QVERIFY(GitFixture::runGit(seed, {"add", "README.md", ".qyconfig"}));
    QVERIFY(GitFixture::runGit(seed, {"-c", "user.name=Tester", "-c", "user.email=tester@localhost", "commit", "-q",
                                      "-m", "linked"}));
    const QString origin = root + "/linked.git";
    QVERIFY(GitFixture::runGit(root, {"clone", "-q", "--bare", seed, origin}));
    // The relative link of the clone leads into the folder beside it.
    const QString parent = TestEnvironment::makeTempDir(QStringLiteral("clone"));
    const QString checkoutDir = parent + "/checkout";
    QVERIFY(QDir().mkpath(parent + "/outside"));
    const auto outsideBefore = DatabaseLinkTest::snapshot(root + "/outside");
    const auto besideBefore = DatabaseLinkTest::snapshot(parent + "/outside");

    const Run run = clone(origin, checkoutDir, QStringLiteral("Linked"));

    QCOMPARE(run.results, QList<bool>({true}));
    QCOMPARE(contentOf(checkoutDir + "/README.md"), QByteArray("# Linked\n"));
    // Not opened, and the reason shown.
    QCOMPARE(run.created, QVariantList({QStringLiteral("Linked"), checkoutDir, false}));
    QVERIFY2(run.progress.last().startsWith("Error: the project cannot be opened: its database file \".qyconfig\""),
             qPrintable(run.progress.join('|')));
    // Nothing made or changed outside the folder, nor the file itself.
    QCOMPARE(DatabaseLinkTest::snapshot(root + "/outside"), outsideBefore);
    QCOMPARE(DatabaseLinkTest::snapshot(parent + "/outside"), besideBefore);
    QCOMPARE(QFileInfo(checkoutDir + "/.qyconfig").isSymLink(), kind.contains("link"));
    QVERIFY(!QFileInfo::exists(parent + "/outside/created.db"));
}

void TstGitWork::optionAddressIsRefused_data()
{
    QTest::addColumn<bool>("cloning");
    QTest::newRow("clone") << true;
    QTest::newRow("test") << false;
}

void TstGitWork::optionAddressIsRefused()
{
    QFETCH(bool, cloning);
    const QString url = QStringLiteral("--upload-pack=touch pwned");
    const QString checkoutDir = TestEnvironment::makeTempDir(QStringLiteral("clone"));
    const QString workingDir = QDir::currentPath();

    const Run run = cloning ? clone(url, checkoutDir) : test(url, checkoutDir);

    QCOMPARE(run.results, QList<bool>({false}));
    QCOMPARE(run.progress, QStringList({"Error: not a repository address: " + url}));
    QVERIFY(run.created.isEmpty());
    QVERIFY(!QFileInfo::exists(checkoutDir + "/pwned"));
    QVERIFY(!QFileInfo::exists(workingDir + "/pwned"));
    QCOMPARE(QDir(checkoutDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TstGitWork::userInformationNeverShows()
{
    // Nothing listens there: git fails quickly, after quoting the address.
    const QString url = QStringLiteral("http://reader:Pa55word-x@127.0.0.1:1/team/book.git");
    const QString checkoutDir = TestEnvironment::makeTempDir(QStringLiteral("clone"));
    LogCapture log;

    const Run cloned = clone(url, checkoutDir);
    const Run tested = test(url, checkoutDir);

    QCOMPARE(cloned.results, QList<bool>({false}));
    QCOMPARE(tested.results, QList<bool>({false}));
    QCOMPARE(cloned.progress.at(1), QStringLiteral("$ git clone -v -- http://***@127.0.0.1:1/team/book.git ."));
    QCOMPARE(tested.progress.at(1), QStringLiteral("$ git ls-remote -h -- http://***@127.0.0.1:1/team/book.git"));
    QVERIFY(cloned.progress.size() > 2);
    QStringList everything = cloned.progress + tested.progress;
    for (const auto &message : log.messages())
        everything << message.second;
    for (const QString &line : qAsConst(everything))
        QVERIFY2(!line.contains("Pa55word") && !line.contains("reader:"), qPrintable(line));
}

void TstGitWork::outputQuotingTheAddressIsMasked()
{
    // A git that quotes its command line, the address with it, and fails.
    qputenv("PATH", fakeGitFolder(QStringLiteral("echo \"remote: $*\"; echo \"password Pa55word-x\"; exit 1"))
                        .toUtf8());
    const QString checkoutDir = TestEnvironment::makeTempDir(QStringLiteral("clone"));

    const Run run = clone(QStringLiteral("https://reader:Pa55word-x@example.org/book.git"), checkoutDir);

    QCOMPARE(run.results, QList<bool>({false}));
    const QString output = run.progress.mid(2).join(QString());
    QVERIFY2(output.contains("remote: clone -v -- https://***@example.org/book.git ."), qPrintable(output));
    QVERIFY2(output.contains("password ***"), qPrintable(output));
    QVERIFY(!output.contains("Pa55word") && !output.contains("reader"));
}

void TstGitWork::gitThatHangsIsStoppedAtTheLimit()
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    qputenv("PATH", fakeGitFolder("exec " + sleep + " 30").toUtf8());
    m_task->setGitTimeLimits(300, 300);
    const QString checkoutDir = TestEnvironment::makeTempDir(QStringLiteral("clone"));

    const Run run = clone(m_origin, checkoutDir);

    // Stopped at the limit, not ended by itself: the time out says so,
    // however long the machine took to get there.
    QCOMPARE(run.results, QList<bool>({false}));
    QCOMPARE(run.progress.last(), QStringLiteral("Time out"));
    QVERIFY(run.created.isEmpty());
    // The killed process reports nothing further.
    QSignalSpy cloned(m_task.get(), &BackgroundTask::gitRepoCloned);
    QVERIFY(!cloned.wait(500));
}

void TstGitWork::testShowsTheRunAndItsOutcome_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("dirExists");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("expectedText"); // somewhere in git's output

    QTest::newRow("repository, folder exists") << "origin" << true << true << "refs/heads/main";
    QTest::newRow("repository, no folder") << "origin" << false << true << "refs/heads/main";
    QTest::newRow("missing repository") << "/nowhere/none.git" << true << false << "/nowhere/none.git";
}

void TstGitWork::testShowsTheRunAndItsOutcome()
{
    QFETCH(QString, url);
    QFETCH(bool, dirExists);
    QFETCH(bool, success);
    QFETCH(QString, expectedText);
    const QString gitUrl = url == "origin" ? m_origin : url;
    const QString checkoutDir = dirExists ? TestEnvironment::makeTempDir(QStringLiteral("checkout"))
                                          : TestEnvironment::homePath() + "/no/such/folder";

    const Run run = test(gitUrl, checkoutDir);

    QCOMPARE(run.results, QList<bool>({success}));
    QStringList expectedStart;
    if (dirExists)
        expectedStart << "$ cd " + checkoutDir;
    expectedStart << "$ git ls-remote -h -- " + gitUrl;
    QCOMPARE(run.progress.mid(0, expectedStart.size()), expectedStart);
    QVERIFY2(run.progress.mid(expectedStart.size()).join("").contains(expectedText),
             qPrintable(run.progress.join('|')));
    QVERIFY(!QFileInfo::exists(checkoutDir + "/.qyconfig"));
}

QUILLORY_TEST_MAIN_CORE(TstGitWork)
#include "tst_gitwork.moc"
