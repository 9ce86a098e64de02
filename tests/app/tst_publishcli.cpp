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

private:
    PublisherRun runPublish(const QByteArray &input, bool closeInput);
    void pointAt(const HostingStandIn &standIn, const QString &token);

    TestKeyPair m_keys;
    std::unique_ptr<HostingStandIn> m_standIn;
    QString m_project;
    QString m_output;
};

void TstPublishCli::initTestCase()
{
    QVERIFY(QFileInfo::exists(PublisherRun::program()));
    m_keys = TestKeyPair::make(TestEnvironment::makeTempDir(QStringLiteral("keys")));
    if (!m_keys.isValid())
        QSKIP("openssl is needed to make test keys");
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    const QString source = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal");
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = m_project + QLatin1Char('/') + QDir(source).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(path, target));
    }
    m_output = TestEnvironment::makeTempDir(QStringLiteral("publish-cache"));
    m_standIn = std::make_unique<HostingStandIn>();
    QVERIFY(m_standIn->start(TestEnvironment::makeTempDir(QStringLiteral("service")),
                             {"--key", m_keys.privateKeyPath, "--issuer", ISSUER}));
}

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
        local.insert(QDir(m_output).relativeFilePath(file.fileName()),
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
    }
    QVERIFY(local.contains(QStringLiteral("index.html")));
    QHash<QString, QByteArray> received;
    for (const QJsonObject &entry : standIn.journal(QStringLiteral("upload"))) {
        const QString path = entry.value(QStringLiteral("path")).toString();
        QVERIFY2(!received.contains(path), qPrintable(path));
        received.insert(path, entry.value(QStringLiteral("md5")).toString().toLatin1());
    }
    QCOMPARE(received, local);
    QCOMPARE(standIn.completedCount(), 1);
    QCOMPARE(standIn.journal(QStringLiteral("upload_complete")).first().value("site").toString(), SITE);

    // The upload's progress lines, in order, ending at 100.
    int first = -1;
    for (int i = 0; i < result.messages.size(); ++i) {
        if (result.messages[i].value("message").toString() == QLatin1String("Scanning files to upload...")) {
            first = i;
            break;
        }
    }
    QVERIFY(first >= 0);
    const QList<QJsonObject> upload = result.messages.mid(first);
    const int total = local.size();
    QCOMPARE(upload.size(), 2 + total);
    QCOMPARE(upload[0].value("progressPercent").toInt(), 0);
    QCOMPARE(upload[1].value("progressPercent").toInt(), 75);
    QCOMPARE(upload[1].value("message").toString(), QStringLiteral("Calculating changes..."));
    for (int done = 1; done <= total; ++done) {
        const QJsonObject &line = upload[1 + done];
        QCOMPARE(line.value("message").toString(), QStringLiteral("Uploading files...[%1/%2]").arg(done).arg(total));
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
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out.right(2000)));
    QVERIFY(result.out.contains(QStringLiteral("A user account is required to publish websites to Quillory hosting.\n")));
    QVERIFY2(result.out.contains(QStringLiteral("[Operation cancelled]: No user account found\n")),
             qPrintable(result.out.right(2000)));
    QVERIFY(!result.out.contains(QStringLiteral("Waiting for logging in")));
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
    QString address = QStringLiteral("unix:path=") + TestEnvironment::homePath() + QStringLiteral("/no-bus");
    QProcess bus;
    if (privateBus) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        // A bus of this test's own, on which no service can be started.
        const QString config = TestEnvironment::makeTempDir(QStringLiteral("bus")) + QStringLiteral("/bus.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/></policy>"
                   "</busconfig>\n");
        file.close();
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted(10000));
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
    const PublisherRun result = PublisherRun::run(
        {"--publisher-cli", "clean", "publish", "-p", m_project, "-o", m_output, "-b", SITE}, options);
    if (privateBus) {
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

QUILLORY_TEST_MAIN_CORE(TstPublishCli)
#include "tst_publishcli.moc"
