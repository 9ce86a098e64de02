/*
 * Publishes a site folder in three exchanges: a manifest of checksums goes to the service, the
 * files it asks for go to the addresses it gives, and a last call completes the upload. The stage
 * and the stored addresses decide which reply counts, so both are set before a request is sent,
 * and replies that fit neither are dropped. Eight clients share the file list in fixed lanes, and
 * an index into that list ties an address to its file and client. A missing or refused login leads
 * to a browser login, after which the run starts over or only completes. Every ending goes through
 * finish().
 */
#include "ProjectSiteUploader.h"

#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/files/FileUtils.h"
#include "core/platform/AppUtils.h"
#include "core/process/ProcessMessage.h"
#include "core/text/MimeTypes.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/upload/ApiMessages.h"
#include "publisher/upload/ConsolePrompt.h"
#include "publisher/upload/PublishRecords.h"
#include "utils/QtLog.h"
#include "utils/http/HttpClient.h"
#include "utils/http/HttpClientWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

const int ProjectSiteUploader::CLIENT_COUNT = 8;
const int ProjectSiteUploader::MAX_UPLOAD_ATTEMPTS = 3;
const int ProjectSiteUploader::UPLOAD_RETRY_DELAY_MS = 2000;
// endedForLogin() looks for this text and LOGIN_REJECTED_MESSAGE in the reason of a failure, so a
// translated form of either would not be recognised.
const QString ProjectSiteUploader::NO_ACCOUNT_MESSAGE = QStringLiteral("No user account found");
const QString ProjectSiteUploader::ACCOUNT_REQUIRED_MESSAGE =
    QStringLiteral("A user account is required to publish websites to Quillory hosting.");
const QString ProjectSiteUploader::LOGIN_REJECTED_MESSAGE =
    QStringLiteral("Quillory hosting no longer accepts your login. Please log in again.");

namespace {

const QString CANCELLED_PREFIX = QStringLiteral("[Operation cancelled]: ");

// A path or text from the service, fit for one line of output.
QString printable(const QString &text)
{
    // The cut at 300 characters and the "?" for control characters and separators keep a text from
    // the service from adding lines to the output: "a\nb" becomes "a?b".
    QString result = text.left(300);
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return result;
}

// True for a path that is not plainly below the site folder. Both kinds of slash separate parts,
// so "css/site.css" passes, while "css\..\x" fails on its ".." and "css//x" on its empty part. A
// colon is refused anywhere, which also covers drive letters.
bool leavesTheSite(const QString &relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || relativePath.startsWith(QLatin1Char('/'))
        || relativePath.startsWith(QLatin1Char('\\')) || relativePath.contains(QLatin1Char(':')))
        return true;
    const QStringList parts = relativePath.split(QRegExp(QStringLiteral("[/\\\\]")));
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

} // namespace

ProjectSiteUploader::ProjectSiteUploader(ProjectSiteGenerator *siteGenerator, const QString &subdomain,
                                         const QString &customDomain, const QString &siteVersion, QObject *parent,
                                         AccountInfo *account)
    : QObject(parent)
    , m_account(account ? account : AccountInfo::get())
    , m_siteGenerator(siteGenerator)
    , m_subdomain(subdomain)
    , m_customDomain(customDomain)
    , m_siteVersion(siteVersion)
    , m_getPostTimeoutMs(HttpClientWorker::GET_POST_TIMEOUT_MS)
    , m_prompt([](const QString &question) { return ConsolePrompt::ask(question); })
    , m_maxUploadAttempts(MAX_UPLOAD_ATTEMPTS)
    , m_retryDelayMs(UPLOAD_RETRY_DELAY_MS)
    , m_laneNext(CLIENT_COUNT, 0)
{
    for (int i = 0; i < CLIENT_COUNT; ++i) {
        auto *client = new HttpClient(this);
        // The refused and missing signals only leave a note that onHttpResponseError() picks up,
        // so they have to be delivered before the error for the same address.
        connect(client, &HttpClient::httpResponseRefused, this, &ProjectSiteUploader::onHttpResponseRefused);
        connect(client, &HttpClient::httpResponseMissing, this, &ProjectSiteUploader::onHttpResponseMissing);
        connect(client, &HttpClient::httpResponseError, this, &ProjectSiteUploader::onHttpResponseError);
        connect(client, &HttpClient::httpResponseReceived, this, &ProjectSiteUploader::onHttpResponseReceived);
        m_httpClients.append(client);
    }
    connect(m_account, &AccountInfo::accountHttpResponseError, this,
            &ProjectSiteUploader::onAccountHttpResponseError);
    connect(m_account, &AccountInfo::accountTokensDownloaded, this, &ProjectSiteUploader::onAccountTokensDownloaded);
}

ProjectSiteUploader::~ProjectSiteUploader()
{
    // The clients' threads end before the files they may still read go away.
    qDeleteAll(m_httpClients);
    m_httpClients.clear();
}

// The refusal text is searched for anywhere, because siteUnchangedText() is put after it; the
// no-account text stands at the end of its reason.
bool ProjectSiteUploader::endedForLogin(const QString &reason)
{
    return reason.endsWith(NO_ACCOUNT_MESSAGE) || reason.contains(LOGIN_REJECTED_MESSAGE);
}

QString ProjectSiteUploader::projectPath() const
{
    return m_siteGenerator->projectPath();
}

void ProjectSiteUploader::setRequestTimeouts(int getPostMs, int putMs)
{
    // Kept here as well as in the clients, because completionUnknownText() names the length of the
    // wait.
    m_getPostTimeoutMs = getPostMs;
    for (HttpClient *client : qAsConst(m_httpClients))
        client->setTimeouts(getPostMs, putMs);
}

void ProjectSiteUploader::setUploadRetry(int maxAttempts, int delayMs)
{
    // The limit is compared after an attempt has been made, so 0 or less could not mean "no
    // attempt" and is raised to one.
    m_maxUploadAttempts = qMax(1, maxAttempts);
    m_retryDelayMs = qMax(0, delayMs);
}

void ProjectSiteUploader::setPrompt(const Prompt &prompt)
{
    m_prompt = prompt;
}

// Starts the run, and starts it again from the top when onAccountTokensDownloaded() reports a
// login made before the uploads. Both service addresses are checked before a login is asked for or
// a request is sent. The storage prefix is kept so that checkUploadList() measures the upload
// addresses against the very value checked here.
void ProjectSiteUploader::uploadSite()
{
    if (m_stage == Stage::Finished)
        return;
    m_storagePrefix = HostingSettings::storageUrlPrefix();
    for (const QString &address : {HostingSettings::websiteBaseUrl(), m_storagePrefix}) {
        const QString problem = HostingSettings::serviceUrlProblem(address);
        if (!problem.isEmpty()) {
            finish(1, tr("The hosting service cannot be used: %1").arg(problem));
            return;
        }
    }
    if (!m_account->isIdTokenValid()) {
        askForLogin();
        return;
    }
    prepareUpload();
}

// Reached when there is no valid token and when the service has refused one. It either ends the
// run or leaves it in WaitingForLogin, to be taken up by one of the two account handlers.
void ProjectSiteUploader::askForLogin()
{
    const QString rule = QString(75, QLatin1Char('-')) + QLatin1Char('\n');
    const QString question = rule + ACCOUNT_REQUIRED_MESSAGE + QLatin1Char('\n') + rule
                             + QStringLiteral("Would you like to log in from your browser now? [Y/n]: ");
    const std::optional<QString> answer = m_prompt(question);
    // After a refused login the reason says so, and that the site stayed.
    const QString noLogin = m_loginRejected ? LOGIN_REJECTED_MESSAGE + QLatin1Char(' ') + siteUnchangedText()
                                            : NO_ACCOUNT_MESSAGE;
    if (!answer) {
        // Nobody to ask (no input, or a silent pipe): never wait for a login.
        ConsolePrompt::write(QStringLiteral("\n"));
        finish(1, noLogin);
        return;
    }
    const QString trimmed = answer->trimmed();
    // Enter alone accepts, as the capital Y in the question promises, and so does y in either
    // case; any other text declines.
    if (!trimmed.isEmpty() && trimmed.compare(QLatin1String("y"), Qt::CaseInsensitive) != 0) {
        finish(1, noLogin);
        return;
    }
    ConsolePrompt::write(QStringLiteral("Waiting for logging in from your browser...\n"));
    // Set before the account is called, because both account handlers ignore signals in any other
    // stage.
    m_stage = Stage::WaitingForLogin;
    m_account->openLoginConsoleUrl();
    m_account->checkLoginStatus();
}

// Tokens that arrive while no login is awaited change nothing. Otherwise uploadSite() checks the
// new token and scans the folder afresh, unless the upload list is already done with and just the
// completion is owed.
void ProjectSiteUploader::onAccountTokensDownloaded()
{
    if (m_stage != Stage::WaitingForLogin)
        return;
    m_stage = Stage::Idle;
    if (m_completeAfterLogin) {
        sendUploadComplete();
        return;
    }
    uploadSite();
}

void ProjectSiteUploader::onAccountHttpResponseError(QString errorMessage)
{
    // An account error outside the login wait does not end a running upload.
    if (m_stage != Stage::WaitingForLogin)
        return;
    finish(1, errorMessage);
}

// Walks the folders breadth first through a queue and maps each path relative to the site folder,
// such as "css/site.css", to the MD5 checksum of its content. checkUploadList() later accepts only
// paths that are keys here.
QHash<QString, QString> ProjectSiteUploader::scanOutputFiles() const
{
    // Hidden files and folders stay out, and links are not followed: only what
    // the generator wrote into the folder is published.
    QHash<QString, QString> files;
    const QDir root(m_siteGenerator->outputPath());
    QStringList folders{root.absolutePath()};
    while (!folders.isEmpty()) {
        const QDir folder(folders.takeFirst());
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo &entry : entries) {
            // Asked before isDir() and isFile(), which look at the target of a link: a linked
            // folder would otherwise be walked, even one outside the site or one leading back to
            // its own parent.
            if (entry.isSymLink()) {
                QtLog::debug() << "ProjectSiteUploader::scanOutputFiles - link left out: " << entry.filePath();
                continue;
            }
            if (entry.isDir()) {
                folders.append(entry.filePath());
            } else if (entry.isFile()) {
                files.insert(root.relativeFilePath(entry.filePath()),
                             FileUtils::fileChecksum(entry.filePath(), QCryptographicHash::Md5));
            }
        }
    }
    return files;
}

// Sends the manifest and returns; onPrepareReply() carries on with the answer.
void ProjectSiteUploader::prepareUpload()
{
    QtLog::debug() << "ProjectSiteUploader::uploadSite - preparing publish...";
    ProcessMessage::logProgress(0, tr("Scanning files to upload..."));
    // Without this check a missing folder would scan as a site with no files, and that empty
    // manifest would be sent.
    if (!QFileInfo(m_siteGenerator->outputPath()).isDir()) {
        finish(1, tr("The site folder does not exist: %1").arg(m_siteGenerator->outputPath()));
        return;
    }
    m_manifest = scanOutputFiles();

    PreparePublishRequest request;
    request.appUuid = AppUtils::getAppUuid(QStringLiteral("app_uuid"));
    request.subdomain = m_subdomain;
    request.customDomain = m_customDomain;
    request.versionLabel = m_siteVersion;
    request.files = m_manifest;

    m_stage = Stage::Preparing;
    m_prepareUrl = apiUrl(QStringLiteral("prepare_publish"));
    m_httpClients.first()->sendPostRequest(m_prepareUrl, m_account->buildAuthHeaders(),
                                           QString::fromUtf8(request.toJson()));
    ProcessMessage::logProgress(75, tr("Calculating changes..."));
}

void ProjectSiteUploader::onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response)
{
    // Reply bodies are never logged: the one of "prepare_publish" holds the
    // signed upload addresses.
    QtLog::debug() << "ProjectSiteUploader::onHttpResponseReceived - url=" << logUrl(url)
                   << ", statusCode=" << statusCode << ", statusReason=" << statusReason
                   << ", responseSize=" << response.size();
    if (m_stage == Stage::Preparing && url == m_prepareUrl) {
        onPrepareReply(statusCode, response);
    } else if (m_stage == Stage::Uploading && m_uploadByUrl.contains(url)) {
        onUploadAnswered(m_uploadByUrl.value(url), statusCode == 200,
                         tr("the storage service answered with status %1").arg(statusCode));
    } else if (m_stage == Stage::Completing && url == m_completeUrl) {
        if (statusCode == 200)
            finish(0);
        else
            finish(1, tr("The hosting service did not confirm the upload (status %1). %2")
                          .arg(statusCode)
                          .arg(siteUnchangedText()));
    }
}

void ProjectSiteUploader::onHttpResponseRefused(QUrl url, int statusCode)
{
    // Held until the next error takes it; a newer refusal overwrites it.
    m_refusedUrl = url;
    m_refusedStatus = statusCode;
}

void ProjectSiteUploader::onHttpResponseMissing(QUrl url, bool timedOut)
{
    m_missingUrl = url;
    m_missingTimedOut = timedOut;
}

void ProjectSiteUploader::onHttpResponseError(QUrl url, QString errorMessage)
{
    QtLog::debug() << "ProjectSiteUploader::onHttpResponseError - url=" << logUrl(url)
                   << ", errorMessage=" << errorMessage;
    // The notes are taken and cleared with each error, so that a later failure at the same
    // address, such as a second attempt, does not inherit an earlier status.
    const int refusedStatus = url == m_refusedUrl ? m_refusedStatus : 0;
    m_refusedUrl.clear();
    m_refusedStatus = 0;
    const bool missing = url == m_missingUrl;
    const bool timedOut = missing && m_missingTimedOut;
    m_missingUrl.clear();
    m_missingTimedOut = false;
    // Only the two calls sent with the account's headers can mean a refused login; a 401 for an
    // upload address goes through the ordinary retries.
    const bool loginCall =
        (m_stage == Stage::Preparing && url == m_prepareUrl) || (m_stage == Stage::Completing && url == m_completeUrl);
    if (loginCall && refusedStatus == 401) {
        onLoginRejected();
        return;
    }
    // A completion without an answer may or may not have been carried out, so it gets a text of
    // its own; other completion errors are reported with the site unchanged.
    if (m_stage == Stage::Uploading && m_uploadByUrl.contains(url))
        onUploadAnswered(m_uploadByUrl.value(url), false, errorMessage);
    else if (m_stage == Stage::Preparing && url == m_prepareUrl)
        finish(1, errorMessage);
    else if (m_stage == Stage::Completing && url == m_completeUrl && missing)
        finish(1, completionUnknownText(errorMessage, timedOut));
    else if (m_stage == Stage::Completing && url == m_completeUrl)
        finish(1, errorMessage + QLatin1Char('.') + QLatin1Char(' ') + siteUnchangedText());
}

// Allows one new login in a run. The flag is not cleared again, so a refusal while preparing
// followed by another while completing ends the run too.
void ProjectSiteUploader::onLoginRejected()
{
    QtLog::info() << "ProjectSiteUploader::onLoginRejected - the service refused the login";
    if (m_loginRejected) {
        // Refused again right after a new login: asking once more would go round.
        finish(1, LOGIN_REJECTED_MESSAGE + QLatin1Char(' ') + siteUnchangedText());
        return;
    }
    m_loginRejected = true;
    // Every file is up when the announcement is refused: after the new login
    // only the announcement goes again.
    m_completeAfterLogin = m_stage == Stage::Completing;
    // Has to come after the assignment above, which still reads the old stage.
    m_stage = Stage::Idle;
    ConsolePrompt::write(LOGIN_REJECTED_MESSAGE + QLatin1Char('\n'));
    askForLogin();
}

// Words how far the run came, for endings in which the completion did not take effect. An empty
// upload list means that no file was sent; with 10 files listed and 3 stored it reports 3 of 10.
QString ProjectSiteUploader::siteUnchangedText() const
{
    const int total = m_uploads.size();
    if (total == 0)
        return tr("The published site is unchanged.");
    if (m_uploadedUrls.size() == total)
        return tr("The published site is unchanged: all %1 files were uploaded, but the upload was not completed.")
            .arg(total);
    return tr("The published site is unchanged: %1 of %2 files were uploaded before the upload stopped.")
        .arg(m_uploadedUrls.size())
        .arg(total);
}

// Used where siteUnchangedText() would claim too much. The wait is rounded up to whole seconds:
// 1500 ms gives (1500 + 999) / 1000 = 2, and 30000 ms gives 30.
QString ProjectSiteUploader::completionUnknownText(const QString &errorMessage, bool timedOut) const
{
    const QString what = timedOut
        ? tr("The hosting service did not answer the completion of the upload: the wait timed out after %1 s.")
              .arg((m_getPostTimeoutMs + 999) / 1000)
        : tr("The connection ended before the hosting service answered the completion of the upload (%1).")
              .arg(errorMessage);
    return what + QLatin1Char(' ')
        + tr("Whether the published site was updated is not known: all %1 files were uploaded. Publish again to "
             "be sure.")
              .arg(m_uploads.size());
}

// Turns the reply into the upload list or ends the run. The list is filled only after all its
// entries have passed checkUploadList(), so one bad entry stops the run before the first file is
// sent.
void ProjectSiteUploader::onPrepareReply(int statusCode, const QByteArray &response)
{
    if (statusCode != 200) {
        finish(1, tr("The hosting service could not prepare the upload (status %1)").arg(statusCode));
        return;
    }
    bool isObject = false;
    const PreparePublishResponse reply = PreparePublishResponse::fromJson(response, &isObject);
    if (!isObject) {
        finish(1, tr("The hosting service sent a reply that cannot be read"));
        return;
    }
    if (!reply.status.success && !reply.status.errorMessage.isEmpty()) {
        // The known texts are short and free of control characters, so printable() leaves them as
        // they are and the exact lookup still finds them.
        finish(1, ApiMessages::get()->translated(printable(reply.status.errorMessage)));
        return;
    }
    m_uploadUrls = reply.uploadUrls;
    // Nothing to upload is a success, and the completion call is left out.
    if (m_uploadUrls.isEmpty()) {
        QtLog::debug() << "ProjectSiteUploader::onHttpResponseReceived - no file has changed";
        finish(0);
        return;
    }
    const QString problem = checkUploadList(m_uploadUrls);
    if (!problem.isEmpty()) {
        finish(1, problem);
        return;
    }

    // A hash has no fixed order. The place in the sorted list becomes the index that the lanes,
    // the retry timers and m_uploadByUrl hold, so m_uploads must not be reordered or shortened
    // while uploads run.
    QStringList paths = m_uploadUrls.keys();
    std::sort(paths.begin(), paths.end());
    m_uploads.clear();
    m_uploadByUrl.clear();
    m_uploadedUrls.clear();
    for (const QString &path : qAsConst(paths)) {
        Upload upload;
        upload.relativePath = path;
        upload.url = QUrl(m_uploadUrls.value(path));
        m_uploadByUrl.insert(upload.url, m_uploads.size());
        m_uploads.append(upload);
    }
    // Comes before the loop, since sendUpload() does nothing in another stage. If a file cannot be
    // opened, finish() changes the stage, and the lanes still to be started send nothing.
    m_stage = Stage::Uploading;
    for (int lane = 0; lane < CLIENT_COUNT; ++lane) {
        m_laneNext[lane] = lane;
        startNextInLane(lane);
    }
}

// Gives the first problem found, or an empty string when the whole list is acceptable. Going
// through sorted paths makes the reported problem the same each time for the same list.
QString ProjectSiteUploader::checkUploadList(const QHash<QString, QString> &uploadUrls) const
{
    QStringList paths = uploadUrls.keys();
    std::sort(paths.begin(), paths.end());
    QHash<QUrl, QString> pathByUrl;
    const QDir root(m_siteGenerator->outputPath());
    for (const QString &path : qAsConst(paths)) {
        if (leavesTheSite(path))
            return tr("The hosting service asked for a file outside the site: %1").arg(printable(path));
        if (!m_manifest.contains(path))
            return tr("The hosting service asked for a file that is not part of the site: %1").arg(printable(path));
        const QUrl url(uploadUrls.value(path), QUrl::StrictMode);
        if (!HostingSettings::isUnderPrefix(url, m_storagePrefix))
            return tr("The hosting service gave an upload address outside its storage service for %1")
                .arg(printable(path));
        // Answers are matched to files by address alone: with one address for two files,
        // m_uploadByUrl would hold just the later one, and the other would never be marked as
        // uploaded.
        if (pathByUrl.contains(url))
            return tr("The hosting service gave one upload address for two files: %1 and %2")
                .arg(printable(pathByUrl.value(url)), printable(path));
        pathByUrl.insert(url, path);
        // The folder may have changed since the scan, so a file that has gone or become a link is
        // noticed before anything is uploaded.
        const QFileInfo file(root.filePath(path));
        if (!file.isFile() || file.isSymLink() || !file.isReadable())
            return tr("Cannot read %1").arg(file.filePath());
    }
    return QString();
}

// Lane n takes the indexes n, n + 8, n + 16 and so on. With 10 files lane 0 sends 0 and 8, lane 1
// sends 1 and 9, and lanes 2 to 7 send one each; with 3 files lanes 3 to 7 have nothing to do. A
// lane moves on only after a success, so each client has at most one upload under way.
void ProjectSiteUploader::startNextInLane(int lane)
{
    const int next = m_laneNext.at(lane);
    if (next >= m_uploads.size())
        return;
    m_laneNext[lane] = next + CLIENT_COUNT;
    sendUpload(next);
}

// Makes one attempt for the file at this index: the first is started by its lane, later ones by
// the retry timer. That timer can fire after another lane has ended the run, hence the stage
// check.
void ProjectSiteUploader::sendUpload(int index)
{
    if (m_stage != Stage::Uploading)
        return;
    Upload &upload = m_uploads[index];
    const QString fullPath = QDir(m_siteGenerator->outputPath()).filePath(upload.relativePath);
    // Opened anew for each attempt, so that a retry reads from the first byte. It has to stay open
    // until the answer is in, when releaseFile() closes it.
    auto *file = new QFile(fullPath, this);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        finish(1, tr("Cannot read %1. %2").arg(fullPath, siteUnchangedText()));
        return;
    }
    upload.file = file;
    upload.inFlight = true;
    ++upload.attempts;
    QtLog::debug() << "ProjectSiteUploader::onHttpResponseReceived "
                   << "- uploading file: fullPath=" << fullPath << ", uploadUrl=" << logUrl(upload.url);
    // The same remainder that gives the lane: index 9 goes to client 1.
    m_httpClients.at(index % CLIENT_COUNT)->sendPutRequest(upload.url, file, MimeTypes::getMimeType(fullPath));
}

void ProjectSiteUploader::releaseFile(Upload &upload)
{
    // The reply has finished, so the client no longer reads the file.
    if (upload.file) {
        upload.file->close();
        upload.file->deleteLater();
        // The deletion waits for the event loop, so the pointer is cleared now; a second call then
        // finds nothing to release.
        upload.file = nullptr;
    }
}

// Settles one attempt, whether the answer came as a reply or as an error. A success moves the lane
// on or completes the upload; a failure is tried again or ends the run for all lanes.
void ProjectSiteUploader::onUploadAnswered(int index, bool ok, const QString &problem)
{
    Upload &upload = m_uploads[index];
    if (!upload.inFlight)
        return; // a repeated answer for one address counts once
    upload.inFlight = false;
    releaseFile(upload);

    if (!ok) {
        // With the default limit of 3, a failure of attempt 1 or 2 starts a wait of 2000 ms, and a
        // failure of attempt 3 ends the run. Meanwhile this lane sends nothing else, while the
        // others go on.
        if (upload.attempts < m_maxUploadAttempts) {
            QtLog::info() << "ProjectSiteUploader::onUploadAnswered - upload failed, sending again: path="
                          << upload.relativePath << ", attempt=" << upload.attempts << ", error=" << problem;
            // The index is captured rather than the reference to the entry. With this object as
            // its context, the call is dropped if the uploader is destroyed during the wait.
            QTimer::singleShot(m_retryDelayMs, this, [this, index]() { sendUpload(index); });
            return;
        }
        finish(1, tr("Upload of %1 failed after %2 attempts: %3. %4")
                      .arg(upload.relativePath)
                      .arg(upload.attempts)
                      .arg(problem, siteUnchangedText()));
        return;
    }

    upload.done = true;
    m_uploadedUrls.insert(upload.url.toString());
    const int total = m_uploads.size();
    const int done = m_uploadedUrls.size();
    QtLog::debug() << "ProjectSiteUploader::onHttpResponseReceived "
                   << "- totalFileSize=" << total << ", uploadedFileSize=" << done;
    // The total is at least 1 here, as an upload has just been answered. The division rounds down,
    // so 1 of 3 shows 33 and 100 appears only with the last file.
    ProcessMessage::logProgress(done * 100 / total, tr("Uploading files...[%1/%2]").arg(done).arg(total));
    if (done == total) {
        QtLog::debug() << "ProjectSiteUploader::onHttpResponseReceived "
                       << "- All files are uploaded.";
        sendUploadComplete();
        return;
    }
    startNextInLane(index % CLIENT_COUNT);
}

// Called after the last upload, or straight after a new login when the service refused the first
// completion. The encoding turns a subdomain "a/b" into "a%2Fb", which adds no segment to the
// path.
void ProjectSiteUploader::sendUploadComplete()
{
    m_stage = Stage::Completing;
    // The subdomain is one path segment, whatever characters it holds.
    m_completeUrl = apiUrl(QStringLiteral("upload_complete/")
                           + QString::fromLatin1(QUrl::toPercentEncoding(m_subdomain)));
    // The headers are built at this point, not kept from the first call, so that a login made in
    // between is the one that is sent.
    m_httpClients.first()->sendGetRequest(m_completeUrl, m_account->buildAuthHeaders());
}

// The first ending wins, and later calls are ignored. The status and message are stored before
// quit() is emitted, so that its receivers can read them. From then on, pending retries and late
// answers do nothing, because they check the stage.
void ProjectSiteUploader::finish(int exitStatus, const QString &errorMessage)
{
    if (m_stage == Stage::Finished)
        return;
    m_stage = Stage::Finished;
    m_exitStatus = exitStatus;
    m_errorMessage = errorMessage;
    if (!errorMessage.isEmpty()) {
        QtLog::info() << "ProjectSiteUploader::finish - cancelled: " << errorMessage;
        ConsolePrompt::write(CANCELLED_PREFIX + errorMessage + QLatin1Char('\n'));
    }
    emit quit();
}

// Puts "/__api__/v1/" between the base address and the path. The path is taken as it stands, so a
// caller has to encode whatever could be read as a separator.
QUrl ProjectSiteUploader::apiUrl(const QString &path) const
{
    return QUrl(HostingSettings::websiteBaseUrl() + QStringLiteral("/__api__/") + QStringLiteral("v1")
                + QStringLiteral("/") + path);
}

QString ProjectSiteUploader::logUrl(const QUrl &url)
{
    // The query of a signed upload address carries its signature.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}
