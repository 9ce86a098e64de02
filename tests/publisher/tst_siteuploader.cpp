/*
 * Publishes a small generated site to a local hosting service and checks the exit status, the
 * error text, the files stored and the requests the service recorded. One service process and one
 * key pair are shared by the whole run, while init() builds a new site for each test and data row.
 * A case goes through startStandIn(), which configures the service and writes its addresses to
 * QSettings, then makeAccount(), then publish(), which runs one upload until it signals its end.
 * Other cases cover the login question, the rules for service addresses, what reaches the log and
 * the translated service messages.
 */
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/account/IdTokenVerifier.h"
#include "core/account/MemoryTokenStore.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/upload/ApiMessages.h"
#include "publisher/upload/ProjectSiteUploader.h"
#include "support/HostingStandIn.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestKeys.h"
#include "utils/QtLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The service signs its tokens with this issuer and the account's verifier is built with the same
// value, so both sides have to use this constant.
const QString ISSUER = QStringLiteral("quillory-test");
const QString SITE = QStringLiteral("mysite.quillory.site");

// An unreadable file gives an empty array. An empty but readable file gives the usual 32 hex
// digits, so the two cases stay apart when digests are compared.
QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

// QVERIFY returns only from this helper: the caller goes on, though the test is already marked as
// failed. The content reaches the disk when the QFile closes at the end of the scope, so callers
// can read the file straight away.
void siteuploaderWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Relative path to MD5 of every file below the folder.
QHash<QString, QByteArray> digestsUnder(const QString &root)
{
    QHash<QString, QByteArray> digests;
    // The Hidden flag lists hidden files and also enters hidden folders, and a link to an existing
    // file counts as a file. The result therefore includes what the uploader must leave out, and
    // callers remove those entries themselves.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        digests.insert(QDir(root).relativeFilePath(path), md5Of(path));
    }
    return digests;
}

// Answers the test catalogue's way, for the context "ApiMessages" only.
class BracketTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "ApiMessages")
            return QStringLiteral("[fr] ") + QString::fromUtf8(sourceText);
        // A null string tells Qt that this translator has no answer, so other contexts keep their
        // usual text.
        return QString();
    }
    // A QTranslator that has loaded no catalogue counts as empty. This one answers from code, so
    // it has to say otherwise.
    bool isEmpty() const override { return false; }
};

} // namespace

// Publishing against the local stand-in of the hosting service.
class TstSiteUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // First: the table is translated when it is made.
    void apiMessagesTranslate();

    void uploadsEveryFileOnceThenOnlyChanges();
    void outcomes_data();
    void outcomes();
    void completionOutcomeIsSaidAsKnown_data();
    void completionOutcomeIsSaidAsKnown();
    void loginAnswers_data();
    void loginAnswers();
    void refusesPlainHttpToOtherHosts();
    void secretsStayOutOfTheLog();

private:
    // The result of one publish() call. The status stays at -1 unless the uploader ended exactly
    // once, and no case expects -1, so a hang or a doubled end fails the first comparison.
    struct Run
    {
        int exitStatus = -1;
        QString error;
    };
    // The one stand-in of this test, told how to behave for the case.
    bool startStandIn(const QStringList &args = {});
    std::unique_ptr<AccountInfo> makeAccount(const QString &token);
    Run publish(AccountInfo *account, const std::function<void(ProjectSiteUploader &)> &setUp = {});
    void makeSite();

    // The private half signs the service's tokens and the public half goes to the account's
    // verifier, which is why a token from the service is valid in makeAccount().
    TestKeyPair m_keys;
    std::unique_ptr<HostingStandIn> m_standIn;
    QString m_project;
    QString m_output;
    // Filled by the URL opener set in makeAccount() and emptied by init(), so its size is the
    // number of pages opened in the current case.
    QStringList m_openedUrls;
};

// Without openssl there are no keys and so no tokens to log in with. A skip here skips the whole
// test class, not just this function.
void TstSiteUploader::initTestCase()
{
    QtLog::init(QStringLiteral("uploader-test.log"), true);
    m_keys = TestKeyPair::make(TestEnvironment::makeTempDir(QStringLiteral("keys")));
    if (!m_keys.isValid())
        QSKIP("openssl is needed to make test keys");
    m_standIn = std::make_unique<HostingStandIn>();
    QVERIFY(m_standIn->start(TestEnvironment::makeTempDir(QStringLiteral("service")),
                             {"--key", m_keys.privateKeyPath, "--issuer", ISSUER}));
}

// Qt Test calls this before each test function and again for each data row, so edits made to one
// site, such as the changed note, don't reach the next case.
void TstSiteUploader::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    m_openedUrls.clear();
    makeSite();
}

// Makes 15 publishable files, six single ones and nine list pages, plus three that must stay out.
// The tests compare against that 15, so adding or removing a file here means changing the counts
// there.
void TstSiteUploader::makeSite()
{
    siteuploaderWriteFile(m_output + "/index.html", "<html><body>home</body></html>");
    // The blank in this name and the accent in the next path check that paths survive being
    // encoded into upload addresses and decoded again.
    siteuploaderWriteFile(m_output + "/notes/first note.html", "<p>first</p>");
    siteuploaderWriteFile(m_output + "/notes/été/deep.html", "<p>deep</p>");
    siteuploaderWriteFile(m_output + "/assets/site.css", "body { color: black; }");
    // A file of zero bytes still has to be uploaded and stored, and it counts among the 15.
    siteuploaderWriteFile(m_output + "/assets/empty.js", "");
    QByteArray picture(70000, '\0');
    // 251 is prime and doesn't divide 7919, so the values run through all of 0 to 250: byte 0 is
    // 0, byte 1 is 138, byte 2 is 25. Zero bytes and bytes above 127 would expose any handling of
    // the content as text. The pattern repeats every 251 bytes, out of step with power-of-two
    // buffers, so a swapped block changes the MD5.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>((i * 7919) % 251);
    siteuploaderWriteFile(m_output + "/images/photo.png", picture);
    for (int i = 0; i < 9; ++i)
        siteuploaderWriteFile(m_output + QStringLiteral("/list/page-%1.html").arg(i), QByteArray::number(i));
    // Never published: hidden files and folders, and links (one points out of the site).
    siteuploaderWriteFile(m_output + "/.draft.html", "hidden");
    siteuploaderWriteFile(m_output + "/.cache/x.html", "hidden");
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside")) + "/secret.txt";
    siteuploaderWriteFile(outside, "not part of the site");
    // The target exists, so digestsUnder() lists the link like a plain file and the test can show
    // that the uploader left it out.
    QVERIFY(QFile::link(outside, m_output + "/linked.txt"));
}

bool TstSiteUploader::startStandIn(const QStringList &args)
{
    if (!m_standIn->configure(args))
        return false;
    // Written again for each case, because refusesPlainHttpToOtherHosts() changes these same keys.
    // The settings must be in place before publish() runs.
    QSettings settings;
    settings.setValue(HostingSettings::WEBSITE_BASE_URL_KEY, m_standIn->apiBase());
    settings.setValue(HostingSettings::STORAGE_URL_PREFIX_KEY, m_standIn->storagePrefix());
    return true;
}

// An empty token gives an account that isn't logged in, which is the starting point for the login
// cases. The token store is in memory and new for each account, so no login carries over to
// another case.
std::unique_ptr<AccountInfo> TstSiteUploader::makeAccount(const QString &token)
{
    auto account = std::make_unique<AccountInfo>(std::make_shared<MemoryTokenStore>(),
                                                 IdTokenVerifier(m_keys.publicKeyPem, ISSUER));
    // Records the address instead of starting a browser, and returns true to report that the page
    // was opened. The lambda holds this, so the account must not outlive the test object.
    account->setUrlOpener([this](const QUrl &url) {
        m_openedUrls << url.toString();
        return true;
    });
    account->setLoginPollTiming(20, 20000);
    if (!token.isEmpty())
        account->setIdTokenStr(token);
    return account;
}

// Runs one upload to its end with a new generator and uploader. The account belongs to the caller
// and can be used for several runs, as the test of changed files does.
TstSiteUploader::Run TstSiteUploader::publish(AccountInfo *account,
                                              const std::function<void(ProjectSiteUploader &)> &setUp)
{
    Run run;
    ProjectSiteGenerator generator(m_project, m_output, QString());
    ProjectSiteUploader uploader(&generator, SITE, QString(), QStringLiteral("v1"), nullptr, account);
    uploader.setUploadRetry(3, 10);
    uploader.setRequestTimeouts(20000, 20000);
    // Runs after the defaults above, so a case can replace them, for example with shorter
    // timeouts.
    if (setUp)
        setUp(uploader);
    // The spy has to exist before uploadSite(), which may end at once. For such an end the check
    // of isEmpty() below skips the wait, since wait() would look for a further signal and run into
    // its limit of 60 seconds.
    QSignalSpy quit(&uploader, &ProjectSiteUploader::quit);
    uploader.uploadSite();
    if (quit.isEmpty() && !quit.wait(60000))
        return run;
    // Replies that arrive after the end change nothing.
    QTest::qWait(50);
    // A second quit signal during the extra 50 ms also leaves the status at -1, so late replies
    // can't end a run twice unnoticed.
    if (quit.count() != 1)
        return run;
    run.exitStatus = uploader.exitStatus();
    run.error = uploader.errorMessage();
    return run;
}

// Three rounds with one account and one service. The service's records add up over the rounds:
// uploads go 15, 15, 16 and completions 1, 1, 2.
void TstSiteUploader::uploadsEveryFileOnceThenOnlyChanges()
{
    HostingStandIn &standIn = *m_standIn;
    QVERIFY(startStandIn());
    auto account = makeAccount(standIn.token());
    QVERIFY(account->isIdTokenValid());

    Run run = publish(account.get());
    QCOMPARE(run.exitStatus, 0);
    QVERIFY(run.error.isEmpty());

    // Each excluded file must be removed exactly once, which proves that it was there to be
    // published. Without this, a file missing from the test site would look like a correct
    // exclusion.
    QHash<QString, QByteArray> expected = digestsUnder(m_output);
    for (const char *excluded : {".draft.html", ".cache/x.html", "linked.txt"})
        QVERIFY(expected.remove(QString::fromLatin1(excluded)) == 1);
    QCOMPARE(expected.size(), 15);
    QCOMPARE(digestsUnder(standIn.siteDir(SITE)), expected);
    // Both lists are sorted because the order of uploads is not part of the check. Lists are
    // compared rather than sets, so a file sent twice would fail.
    QStringList uploaded = standIn.uploadedPaths();
    uploaded.sort();
    QStringList paths = expected.keys();
    paths.sort();
    QCOMPARE(uploaded, paths);
    QCOMPARE(standIn.completedCount(), 1);
    for (const QJsonObject &entry : standIn.journal(QStringLiteral("upload"))) {
        if (entry.value("path").toString() == QLatin1String("index.html"))
            QCOMPARE(entry.value("contentType").toString(), QStringLiteral("text/html"));
    }

    // Nothing changed: no upload list, no upload, and no announcement.
    run = publish(account.get());
    QCOMPARE(run.exitStatus, 0);
    QCOMPARE(standIn.uploadedPaths().size(), 15);
    QCOMPARE(standIn.completedCount(), 1);
    QCOMPARE(standIn.journal(QStringLiteral("prepare_publish")).last().value("requested").toInt(), 0);

    // One changed file is the only one sent again.
    siteuploaderWriteFile(m_output + "/notes/first note.html", "<p>first, edited</p>");
    run = publish(account.get());
    QCOMPARE(run.exitStatus, 0);
    // The first 15 entries belong to the first round, so what follows them is what this round
    // sent.
    QCOMPARE(standIn.uploadedPaths().mid(15), QStringList{QStringLiteral("notes/first note.html")});
    QCOMPARE(standIn.completedCount(), 2);
    QCOMPARE(md5Of(standIn.siteDir(SITE) + "/notes/first note.html"), md5Of(m_output + "/notes/first note.html"));
}

// An empty error column means that the run must report no error; otherwise the text is a part of
// the message, compared without regard to case. The last two columns are the files stored and the
// completions accepted by the service.
void TstSiteUploader::outcomes_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("storedFiles");
    QTest::addColumn<int>("completed");

    // publish() allows three attempts, so even if both failures hit the same file, the third
    // attempt gets it through. The next row gives no count: the failure never stops and the three
    // attempts run out.
    QTest::newRow("uploads failing twice are sent again")
        << QStringList{"--fail", "upload:500:2"} << 0 << QString() << 15 << 1;
    QTest::newRow("an upload that keeps failing")
        << QStringList{"--fail", "upload:500"} << 1 << "failed after 3 attempts" << 0 << 0;
    QTest::newRow("a stalled upload") << QStringList{"--stall", "upload:1"} << 0 << QString() << 15 << 1;
    QTest::newRow("uploads that always stall")
        << QStringList{"--stall", "upload"} << 1 << "failed after 3 attempts" << 0 << 0;
    QTest::newRow("prepare refused") << QStringList{"--fail", "prepare_publish:500"} << 1 << "server replied" << 0 << 0;
    QTest::newRow("prepare stalls") << QStringList{"--stall", "prepare_publish"} << 1 << "cancel" << 0 << 0;
    // All 15 files are stored but no completion is counted, since the completion call follows the
    // uploads.
    QTest::newRow("completion refused")
        << QStringList{"--fail", "upload_complete:500"} << 1 << "server replied" << 15 << 0;
    // In this row and the next three the service asks for one path more than it should. The
    // expected 0 stored files mean that one bad path stops the whole run before the first upload,
    // not just that file.
    QTest::newRow("a path leaving the site")
        << QStringList{"--extra-upload", "../x"} << 1 << "asked for a file outside the site: ../x" << 0 << 0;
    // The path starts inside the site, but the first ".." cancels "notes" and the second one
    // leaves the folder. A check of only the beginning of the path would miss it.
    QTest::newRow("a path inside then up")
        << QStringList{"--extra-upload", "notes/../../x"} << 1 << "outside the site: notes/../../x" << 0 << 0;
    QTest::newRow("an absolute path")
        << QStringList{"--extra-upload", "/etc/passwd"} << 1 << "outside the site: /etc/passwd" << 0 << 0;
    // This file does lie in the output folder, so the message differs: it is refused because
    // hidden files are not published.
    QTest::newRow("a hidden file of the folder")
        << QStringList{"--extra-upload", ".draft.html"} << 1 << "not part of the site: .draft.html" << 0 << 0;
    QTest::newRow("an upload address elsewhere")
        << QStringList{"--upload-base", "http://127.0.0.1:9/elsewhere"} << 1 << "outside its storage service" << 0 << 0;
    // The text is valid JSON, but an array where an object is needed.
    QTest::newRow("a reply that is no JSON object")
        << QStringList{"--prepare-reply", "[1, 2]"} << 1 << "cannot be read" << 0 << 0;
    // Success without addresses means that there is nothing to send. The run ends with status 0
    // and makes no completion call, as when no file has changed.
    QTest::newRow("a reply without upload addresses")
        << QStringList{"--prepare-reply", "{\"status\": {\"success\": true}}"} << 0 << QString() << 0 << 0;
    // The service's reason must appear in the message. As only a part is compared, it also matches
    // when a translation puts a prefix before it.
    QTest::newRow("a refusal with the service's reason")
        << QStringList{"--prepare-reply", "{\"status\": {\"success\": false, \"error_message\": \"Quota exceeded\"}}"}
        << 1 << "Quota exceeded" << 0 << 0;
}

void TstSiteUploader::outcomes()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(int, exitStatus);
    QFETCH(QString, error);
    QFETCH(int, storedFiles);
    QFETCH(int, completed);

    HostingStandIn &standIn = *m_standIn;
    QVERIFY(startStandIn(serviceArgs));
    auto account = makeAccount(standIn.token());
    // With the default of 20 s, three stalled attempts would take 60 s, as long as publish() waits
    // at all. The shorter limits let the stalling rows end well before that.
    const Run run = publish(account.get(), [](ProjectSiteUploader &uploader) {
        uploader.setRequestTimeouts(2000, 1000);
    });
    QCOMPARE(run.exitStatus, exitStatus);
    if (error.isEmpty())
        QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    else
        QVERIFY2(run.error.contains(error, Qt::CaseInsensitive), qPrintable(run.error));
    QCOMPARE(digestsUnder(standIn.siteDir(SITE)).size(), storedFiles);
    QCOMPARE(standIn.completedCount(), completed);
    // Picks the rows refused before any upload. Rows that ran out of attempts did send uploads,
    // and the refused completion has 15 stored files, so both are left out of this check.
    if (!error.contains(QLatin1String("attempts")) && exitStatus != 0 && storedFiles == 0)
        QCOMPARE(standIn.journal(QStringLiteral("upload")).size(), 0);
}

// The completion call decides whether the site changes. A refusal is an
// answer: the site is unchanged. A call that went out and got no answer
// may have been taken: the message says that this is not known, and why.
void TstSiteUploader::completionOutcomeIsSaidAsKnown_data()
{
    // Every text in "said" must appear in the message exactly as written, while "notSaid" must not
    // appear in any letter case. This keeps the two outcomes from being mixed in one message.
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("notSaid");

    // The "2 s" is the first timeout set in the test function, 2000 ms, and the 15 is the number
    // of files from makeSite(). Changing either one means changing this text.
    QTest::newRow("completion stalls")
        << QStringList{"--stall", "upload_complete"}
        << QStringList{"did not answer the completion of the upload: the wait timed out after 2 s",
                       "Whether the published site was updated is not known: all 15 files were uploaded."}
        << "unchanged";
    QTest::newRow("completion refused")
        << QStringList{"--fail", "upload_complete:500"}
        << QStringList{"The published site is unchanged: all 15 files were uploaded, but the upload was not "
                       "completed."}
        << "not known";
}

void TstSiteUploader::completionOutcomeIsSaidAsKnown()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(QStringList, said);
    QFETCH(QString, notSaid);

    HostingStandIn &standIn = *m_standIn;
    QVERIFY(startStandIn(serviceArgs));
    auto account = makeAccount(standIn.token());
    const Run run = publish(account.get(), [](ProjectSiteUploader &uploader) {
        uploader.setRequestTimeouts(2000, 1000);
    });
    QCOMPARE(run.exitStatus, 1);
    for (const QString &text : said)
        QVERIFY2(run.error.contains(text), qPrintable(run.error));
    QVERIFY2(!run.error.contains(notSaid, Qt::CaseInsensitive), qPrintable(run.error));
    // Exactly one call: unlike an upload, the completion is not repeated after a refusal or a
    // timeout.
    QCOMPARE(standIn.journal(QStringLiteral("upload_complete")).size(), 1);
    QCOMPARE(standIn.completedCount(), 0);
}

// Only an empty line or a single y, in either case and with blanks around it, agrees to the login.
// Even "yes" counts as a refusal.
void TstSiteUploader::loginAnswers_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("logsIn");

    QTest::newRow("empty line") << true << "" << true;
    QTest::newRow("y") << true << "y" << true;
    QTest::newRow("Y with blanks") << true << "  Y \t" << true;
    QTest::newRow("n") << true << "n" << false;
    QTest::newRow("no") << true << "no" << false;
    QTest::newRow("yes") << true << "yes" << false;
    // No answer at all differs from an empty answer: the prompt returns nullopt, which refuses,
    // whereas an empty line accepts the default.
    QTest::newRow("nobody to ask") << false << "" << false;
}

void TstSiteUploader::loginAnswers()
{
    QFETCH(bool, answered);
    QFETCH(QString, answer);
    QFETCH(bool, logsIn);

    HostingStandIn &standIn = *m_standIn;
    QVERIFY(startStandIn({"--login-after", "2"}));
    auto account = makeAccount(QString());
    QVERIFY(!account->isIdTokenValid());
    QString asked;
    const Run run = publish(account.get(), [&](ProjectSiteUploader &uploader) {
        uploader.setPrompt([&](const QString &question) -> std::optional<QString> {
            asked += question;
            return answered ? std::optional<QString>(answer) : std::nullopt;
        });
    });
    QVERIFY(asked.contains(QStringLiteral("Would you like to log in from your browser now? [Y/n]: ")));
    if (logsIn) {
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(m_openedUrls.size(), 1);
        QVERIFY(m_openedUrls.first().contains(QStringLiteral("cid=")));
        // With "--login-after 2", two status requests find the user not yet logged in and the
        // third one succeeds, which makes three.
        QCOMPARE(standIn.journal(QStringLiteral("login_status")).size(), 3);
        // The login leaves its token in the account itself, and the same run then goes on to
        // publish the site.
        QVERIFY(account->isIdTokenValid());
        QCOMPARE(standIn.completedCount(), 1);
    } else {
        QCOMPARE(run.exitStatus, 1);
        QCOMPARE(run.error, QStringLiteral("No user account found"));
        QVERIFY(m_openedUrls.isEmpty());
        // The whole journal is empty, so a refused login sends no request of any kind to the
        // service.
        QVERIFY(standIn.journal().isEmpty());
    }
}

// Each round spoils one of the two addresses and leaves the other one valid. An empty journal then
// shows that both are checked before the first request, even when only the storage address is
// wrong.
void TstSiteUploader::refusesPlainHttpToOtherHosts()
{
    HostingStandIn &standIn = *m_standIn;
    QVERIFY(startStandIn());
    auto account = makeAccount(standIn.token());
    for (const QString &key : {HostingSettings::WEBSITE_BASE_URL_KEY, HostingSettings::STORAGE_URL_PREFIX_KEY}) {
        QSettings().setValue(key, QStringLiteral("http://example.org"));
        const Run run = publish(account.get());
        QCOMPARE(run.exitStatus, 1);
        QVERIFY2(run.error.contains(QStringLiteral("https://")), qPrintable(run.error));
        QVERIFY(standIn.journal().isEmpty());
        // Both keys are restored, so the second round fails because of the storage prefix alone.
        QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, standIn.apiBase());
        QSettings().setValue(HostingSettings::STORAGE_URL_PREFIX_KEY, standIn.storagePrefix());
    }
    // The rule itself.
    QVERIFY(HostingSettings::serviceUrlProblem(QStringLiteral("https://api.example.org")).isEmpty());
    // Plain http is accepted for the local machine, which is also what lets these tests reach
    // their service.
    QVERIFY(HostingSettings::serviceUrlProblem(QStringLiteral("http://localhost:8080")).isEmpty());
    // The name begins like the loopback address but belongs to another host, so the host has to be
    // compared as a whole.
    QVERIFY(!HostingSettings::serviceUrlProblem(QStringLiteral("http://127.0.0.1.example.org")).isEmpty());
    QVERIFY(!HostingSettings::serviceUrlProblem(QStringLiteral("ftp://127.0.0.1")).isEmpty());
    QVERIFY(!HostingSettings::serviceUrlProblem(QString()).isEmpty());
    // The prefix must match by parts and not as plain text. "/storagex" and port 50001 both begin
    // with the right characters but are a different folder and a different port, and a user name
    // in the address is refused too. A query after the path does no harm.
    const QString prefix = QStringLiteral("http://127.0.0.1:5000/storage");
    QVERIFY(HostingSettings::isUnderPrefix(QUrl("http://127.0.0.1:5000/storage/s/a.html?x=1"), prefix));
    QVERIFY(!HostingSettings::isUnderPrefix(QUrl("http://127.0.0.1:5000/storagex/a.html"), prefix));
    QVERIFY(!HostingSettings::isUnderPrefix(QUrl("http://127.0.0.1:50001/storage/a.html"), prefix));
    QVERIFY(!HostingSettings::isUnderPrefix(QUrl("http://u@127.0.0.1:5000/storage/a.html"), prefix));
}

void TstSiteUploader::secretsStayOutOfTheLog()
{
    HostingStandIn &standIn = *m_standIn;
    // One failed upload makes the run go through its error and retry steps, so the lines logged
    // there are checked as well.
    QVERIFY(startStandIn({"--fail", "upload:500:1"}));
    auto account = makeAccount(standIn.token());
    LogCapture capture;
    const Run run = publish(account.get());
    QCOMPARE(run.exitStatus, 0);
    QCOMPARE(standIn.completedCount(), 1);
    bool sawUploadLine = false;
    for (const auto &message : capture.messages()) {
        QVERIFY2(!message.second.contains(standIn.token()), qPrintable(message.second));
        // Looks for a signature followed by a hex digit, so a line that has the name without its
        // value still passes.
        QVERIFY2(!message.second.contains(QRegularExpression(QStringLiteral("signature=[0-9a-f]"))),
                 qPrintable(message.second));
        QVERIFY2(!message.second.contains(QStringLiteral("upload_urls")), qPrintable(message.second));
        sawUploadLine |= message.second.contains(QStringLiteral("- uploading file: fullPath="));
    }
    // Proves that the capture received the uploader's lines. With nothing captured, the loop above
    // would pass without checking anything.
    QVERIFY(sawUploadLine);
}

void TstSiteUploader::apiMessagesTranslate()
{
    BracketTranslator translator;
    // Has to come before the first ApiMessages::get(), because a table made earlier would hold the
    // untranslated texts.
    QCoreApplication::installTranslator(&translator);
    ApiMessages *messages = ApiMessages::get();
    QCOMPARE(messages, ApiMessages::get());
    QCOMPARE(messages->translated(QStringLiteral("Quota exceeded")), QStringLiteral("[fr] Quota exceeded"));
    QCOMPARE(messages->translated(QStringLiteral("Custom domain has been used")),
             QStringLiteral("[fr] Custom domain has been used"));
    // Only an exact match is translated: one added "!" and the text comes back unchanged, so
    // messages that the table doesn't know still reach the user.
    QCOMPARE(messages->translated(QStringLiteral("Quota exceeded!")), QStringLiteral("Quota exceeded!"));
    QCOMPARE(messages->translated(QString()), QString());
    QCoreApplication::removeTranslator(&translator);
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class, for its slots and meta-object to be built.
QUILLORY_TEST_MAIN_CORE(TstSiteUploader)
#include "tst_siteuploader.moc"
