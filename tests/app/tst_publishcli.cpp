/*
 * Runs the program's command line publish as a child process against a local hosting service and
 * compares what the program printed with what the service recorded. One service, one copied sample
 * project and one output folder are set up once and shared by the tests. Each test first
 * configures the service, then points the program at it with or without a token, and only then
 * starts the run. The cases cover a full upload, runs without a login, a missing credential store,
 * and failures before, during and after the upload.
 */
#include "support/HostingStandIn.h"
#include "support/PublisherRun.h"
#include "support/TestEnvironment.h"
#include "support/TestKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {
const QString ISSUER = QStringLiteral("quillory-cli-test");
const QString SITE = QStringLiteral("garden.quillory.site");
} // namespace

// "publish" run by the real program against the local stand-in service.
class TstPublishCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void publishesTheProject();
    void withoutLoginItCancels_data();
    void withoutLoginItCancels();
    void missingCredentialStoreIsFoundAtOnce_data();
    void missingCredentialStoreIsFoundAtOnce();
    void failureSaysWhatBecameOfTheSite_data();
    void failureSaysWhatBecameOfTheSite();

private:
    PublisherRun runPublish(const QByteArray &input, bool closeInput);
    void pointAt(const HostingStandIn &standIn, const QString &token);

    // The private key goes to the service when it starts, the public key to the program in
    // pointAt(), so both sides must come from this one pair.
    TestKeyPair m_keys;
    std::unique_ptr<HostingStandIn> m_standIn;
    QString m_project;
    // Holds the generated site of the latest run; the tests read it afterwards to learn which
    // files should have been uploaded.
    QString m_output;
};

void TstPublishCli::initTestCase()
{
    QVERIFY(QFileInfo::exists(PublisherRun::program()));
    m_keys = TestKeyPair::make(TestEnvironment::makeTempDir(QStringLiteral("keys")));
    // A skip here, in initTestCase(), skips the whole class, since no test can run without the
    // keys.
    if (!m_keys.isValid())
        QSKIP("openssl is needed to make test keys");
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    const QString source = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal");
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = m_project + QLatin1Char('/') + QDir(source).relativeFilePath(path);
        // QFile::copy() creates no folders, so the target's folder has to exist before each copy.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(path, target));
    }
    m_output = TestEnvironment::makeTempDir(QStringLiteral("publish-cache"));
    m_standIn = std::make_unique<HostingStandIn>();
    QVERIFY(m_standIn->start(TestEnvironment::makeTempDir(QStringLiteral("service")),
                             {"--key", m_keys.privateKeyPath, "--issuer", ISSUER}));
}

// An empty token stands for a user who is not logged in. The issuer is the same one the service
// was started with.
void TstPublishCli::pointAt(const HostingStandIn &standIn, const QString &token)
{
    standIn.pointProgramAt(ISSUER, m_keys.publicKeyPem, token);
}

PublisherRun TstPublishCli::runPublish(const QByteArray &input, bool closeInput)
{
    PublisherRun::Options options;
    // No secret service: the token stays in memory for the run.
    options.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + TestEnvironment::homePath() + QStringLiteral("/no-bus"));
    options.input = input;
    // Input and closeInput together give three situations: an answer waiting, an input at its end,
    // and an input that stays open but silent.
    options.closeInput = closeInput;
    return PublisherRun::run({"--publisher-cli", "clean", "publish", "-p", m_project, "-o", m_output, "-b", SITE},
                             options);
}

void TstPublishCli::publishesTheProject()
{
    HostingStandIn &standIn = *m_standIn;
    QVERIFY(standIn.configure({}));
    pointAt(standIn, standIn.token());

    const PublisherRun result = runPublish(QByteArray(), true);
    QVERIFY2(result.exitCode == 0, qPrintable(QString::number(result.exitCode) + result.out.right(1500)));
    QVERIFY(!result.out.contains(QStringLiteral("[Operation cancelled]")));

    // Every file of the site went up once, byte for byte, and was announced once.
    QHash<QString, QByteArray> local;
    QDirIterator it(m_output, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Keyed by path relative to the output folder with the MD5 as hex text, the same form as
        // the journal entries, so the two hashes can be compared directly.
        local.insert(QDir(m_output).relativeFilePath(file.fileName()),
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
    }
    QVERIFY(local.contains(QStringLiteral("index.html")));
    QHash<QString, QByteArray> received;
    for (const QJsonObject &entry : standIn.journal(QStringLiteral("upload"))) {
        const QString path = entry.value(QStringLiteral("path")).toString();
        // Checked before the insert, because a second upload of the same path would silently
        // replace the first and go unnoticed in the comparison below.
        QVERIFY2(!received.contains(path), qPrintable(path));
        received.insert(path, entry.value(QStringLiteral("md5")).toString().toLatin1());
    }
    // Equality works both ways: a file that was never sent and an upload with no local file both
    // fail here.
    QCOMPARE(received, local);
    QCOMPARE(standIn.completedCount(), 1);
    QCOMPARE(standIn.journal(QStringLiteral("upload_complete")).first().value("site").toString(), SITE);

    // The upload's progress lines, in order, ending at 100.
    int first = -1;
    // Messages of the earlier build steps come first in the output, so the upload's part is taken
    // from its first known message onwards.
    for (int i = 0; i < result.messages.size(); ++i) {
        if (result.messages[i].value("message").toString() == QLatin1String("Scanning files to upload...")) {
            first = i;
            break;
        }
    }
    QVERIFY(first >= 0);
    const QList<QJsonObject> upload = result.messages.mid(first);
    const int total = local.size();
    // One line for scanning, one for calculating changes and one for each file, with nothing after
    // them: a site of 5 files gives 7 lines.
    QCOMPARE(upload.size(), 2 + total);
    QCOMPARE(upload[0].value("progressPercent").toInt(), 0);
    QCOMPARE(upload[1].value("progressPercent").toInt(), 75);
    QCOMPARE(upload[1].value("message").toString(), QStringLiteral("Calculating changes..."));
    for (int done = 1; done <= total; ++done) {
        const QJsonObject &line = upload[1 + done];
        QCOMPARE(line.value("message").toString(), QStringLiteral("Uploading files...[%1/%2]").arg(done).arg(total));
        // Integer division rounds down. With 7 files the first line says 14 and the last 100, so
        // the percentage drops back from the 75 of the line before and counts up anew.
        QCOMPARE(line.value("progressPercent").toInt(), done * 100 / total);
        QCOMPARE(line.value("done").toBool(), false);
    }
    QCOMPARE(upload.last().value("progressPercent").toInt(), 100);
}

void TstPublishCli::withoutLoginItCancels_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("closeInput");
    QTest::newRow("answer n") << QByteArray("n\n") << false;
    QTest::newRow("input closed") << QByteArray() << true;
    // Nothing is sent and the input stays open, so the run has to give up by itself instead of
    // waiting for an answer.
    QTest::newRow("silent input") << QByteArray() << false;
}

void TstPublishCli::withoutLoginItCancels()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, closeInput);
    HostingStandIn &standIn = *m_standIn;
    QVERIFY(standIn.configure({}));
    pointAt(standIn, QString());

    const PublisherRun result = runPublish(input, closeInput);
    // A non-zero exit code is not enough by itself: -2 is also turned down, so the run must fail
    // with some other code.
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out.right(2000)));
    QVERIFY(result.out.contains(QStringLiteral("A user account is required to publish websites to Quillory hosting.\n")));
    QVERIFY2(result.out.contains(QStringLiteral("[Operation cancelled]: No user account found\n")),
             qPrintable(result.out.right(2000)));
    QVERIFY(!result.out.contains(QStringLiteral("Waiting for logging in")));
    // An empty journal means the run was cancelled before the service recorded any request. Since
    // the service is shared with the other tests, this counts on configure() starting a new
    // journal.
    QVERIFY(standIn.journal().isEmpty());
}

void TstPublishCli::missingCredentialStoreIsFoundAtOnce_data()
{
    QTest::addColumn<bool>("privateBus");
    QTest::newRow("no session bus") << false;
    QTest::newRow("a session bus without a secret service") << true;
}

void TstPublishCli::missingCredentialStoreIsFoundAtOnce()
{
    QFETCH(bool, privateBus);
    // The path names a socket that is not there, so connecting fails; the second row replaces it
    // with the address of a running bus.
    QString address = QStringLiteral("unix:path=") + TestEnvironment::homePath() + QStringLiteral("/no-bus");
    QProcess bus;
    if (privateBus) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        // A bus of this test's own, on which no service can be started.
        const QString config = TestEnvironment::makeTempDir(QStringLiteral("bus")) + QStringLiteral("/bus.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No service directory is listed, so the daemon has nothing to start when a name is asked
        // for. The open policy makes sure that a request fails for want of a service and not for
        // want of permission.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/></policy>"
                   "</busconfig>\n");
        file.close();
        // With --nofork the daemon stays the direct child of this QProcess, so terminate() reaches
        // it, and --print-address=1 writes its address to standard output.
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted(10000));
        // Ends once a whole line can be read, or when ten seconds pass without output or the
        // daemon exits. In the latter cases the address stays empty and the check below fails.
        while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
    }
    HostingStandIn &standIn = *m_standIn;
    QVERIFY(standIn.configure({}));
    pointAt(standIn, QString());

    PublisherRun::Options options;
    options.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // Calls the program directly because runPublish() fixes the bus address to the path without a
    // bus.
    const PublisherRun result = PublisherRun::run(
        {"--publisher-cli", "clean", "publish", "-p", m_project, "-o", m_output, "-b", SITE}, options);
    if (privateBus) {
        // The daemon is stopped before the checks, since a failing QVERIFY2 returns from the
        // function at once.
        bus.terminate();
        bus.waitForFinished(10000);
    }
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out.right(2000)));
    QVERIFY(result.out.contains(QStringLiteral("[Operation cancelled]: No user account found\n")));
    // The login is kept in memory, said once; that no credential store can
    // answer was found out at once, not after waiting for one in vain.
    QCOMPARE(result.out.count(QStringLiteral("kept in memory only")), 1);
    QVERIFY2(!result.out.contains(QStringLiteral("no answer in time")), qPrintable(result.out.right(2000)));
}

// A publish that fails once files may have gone up says that the site as
// published before stays, and how far the upload got; a login that the
// service refuses is said to be refused, and a new login is asked for.
void TstPublishCli::failureSaysWhatBecameOfTheSite_data()
{
    // The reason the child ends with: the first number caught is how many
    // files went up, the second how many the site has.
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("loginAsked");
    // Escaped because the square brackets would otherwise be read as a character class.
    const QString cancelled = QRegularExpression::escape(QStringLiteral("[Operation cancelled]: "));
    const QString refused = QRegularExpression::escape(
        QStringLiteral("Quillory hosting no longer accepts your login. Please log in again. "));
    QTest::newRow("one file's upload keeps failing")
        << QStringList{"--fail", "upload/index.html:500"}
        << cancelled + "Upload of index\\.html failed after 3 attempts: .*Internal Server Error\\. "
                       "The published site is unchanged: (\\d+) of (\\d+) files were uploaded before the upload "
                       "stopped\\.\n"
        << false;
    // The two empty groups keep the numbering of the captures, so the test finds both numbers
    // empty and skips comparing them.
    QTest::newRow("login refused before the upload")
        << QStringList{"--fail", "prepare_publish:401"}
        << cancelled + refused + "The published site is unchanged\\.()()\n" << true;
    // The first group is empty because the text gives no partial count; only the total in the
    // second is compared.
    QTest::newRow("login refused after the upload")
        << QStringList{"--fail", "upload_complete:401"}
        << cancelled + refused + "The published site is unchanged: all ()(\\d+) files were uploaded, but the upload "
                                 "was not completed\\.\n"
        << true;
}

void TstPublishCli::failureSaysWhatBecameOfTheSite()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(QString, reason);
    QFETCH(bool, loginAsked);
    HostingStandIn &standIn = *m_standIn;
    QVERIFY(standIn.configure(serviceArgs));
    pointAt(standIn, standIn.token());

    // The input is closed: the login question gets no answer.
    const PublisherRun result = runPublish(QByteArray(), true);
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out.right(2000)));
    // The dot does not match a line break by default, so in the first row the service's error and
    // the sentence about the site must stand on one line.
    const QRegularExpressionMatch said = QRegularExpression(reason).match(result.out);
    QVERIFY2(said.hasMatch(), qPrintable(result.out.right(2000)));
    // Holds for the refused completion too: a request answered with 401 must not count as a
    // finished publish.
    QCOMPARE(standIn.completedCount(), 0);
    QCOMPARE(result.out.contains(QStringLiteral("Would you like to log in from your browser now? [Y/n]")),
             loginAsked);
    if (loginAsked)
        QVERIFY(result.out.contains(QStringLiteral("Quillory hosting no longer accepts your login. Please log in "
                                                   "again.\n---")));

    int files = 0;
    for (QDirIterator it(m_output, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++files;
    // The partial count must lie strictly between 0 and the number of files, which is possible
    // only with at least two.
    QVERIFY(files > 1);
    const QStringList stored = standIn.uploadedPaths();
    if (!said.captured(2).isEmpty())
        QCOMPARE(said.captured(2).toInt(), files);
    if (!said.captured(1).isEmpty()) {
        // The files whose upload was answered before the task ended; the
        // service may have stored a few more on their way.
        const int uploaded = said.captured(1).toInt();
        // With 12 files, 5 reported and 6 stored passes, while 5 reported and 4 stored fails,
        // because the program would then claim an upload the service never kept.
        QVERIFY2(uploaded > 0 && uploaded < files && uploaded <= stored.size(),
                 qPrintable(QStringLiteral("%1 of %2, %3 stored").arg(uploaded).arg(files).arg(stored.size())));
        // Its uploads were all answered with 500, so it must not be among the stored files.
        QVERIFY(!stored.contains(QStringLiteral("index.html")));
    }
}

QUILLORY_TEST_MAIN_CORE(TstPublishCli)
#include "tst_publishcli.moc"
