#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>
#include <optional>

class AccountInfo;
class HttpClient;
class ProjectSiteGenerator;
class QFile;

// Publishes the generator's output folder to the hosting service: makes sure
// an account is logged in (asking on the terminal and logging in through the
// browser when none is), sends the MD5 digest of every site file to
// "prepare_publish", uploads the files the service asks for to its signed
// storage addresses over eight clients, and announces the finished upload with
// "upload_complete/<subdomain>". Progress goes to standard output as progress
// lines; quit() is emitted once, when the work has ended either way, and
// exitStatus() then tells whether the site was published.
class ProjectSiteUploader : public QObject
{
    Q_OBJECT

public:
    using Prompt = std::function<std::optional<QString>(const QString &question)>;

    static const int CLIENT_COUNT;
    // Attempts of one file's upload before the task fails.
    static const int MAX_UPLOAD_ATTEMPTS;
    // Pause before a failed upload is sent again.
    static const int UPLOAD_RETRY_DELAY_MS;
    // The reason given when the task ends because nobody is logged in.
    static const QString NO_ACCOUNT_MESSAGE;
    // Why a login is asked for before publishing.
    static const QString ACCOUNT_REQUIRED_MESSAGE;
    // The service refused the login that was sent (status 401).
    static const QString LOGIN_REJECTED_MESSAGE;

    // Whether a task that ended with this reason ended for want of a login
    // that the service accepts (none, or one it refused): a login is offered.
    static bool endedForLogin(const QString &reason);

    // The account is the process-wide one unless another is given.
    ProjectSiteUploader(ProjectSiteGenerator *siteGenerator, const QString &subdomain, const QString &customDomain,
                        const QString &siteVersion, QObject *parent = nullptr, AccountInfo *account = nullptr);
    ~ProjectSiteUploader() override;

    void uploadSite();

    ProjectSiteGenerator *siteGenerator() const { return m_siteGenerator; }
    QString projectPath() const;

    bool isFinished() const { return m_stage == Stage::Finished; }
    // 0 once the site was published or nothing had changed, 1 after a failure
    // or a cancelled login.
    int exitStatus() const { return m_exitStatus; }
    // Why the upload was cancelled; empty after success.
    QString errorMessage() const { return m_errorMessage; }

    // Time limits of every request (defaults of the HTTP client otherwise).
    void setRequestTimeouts(int getPostMs, int putMs);
    void setUploadRetry(int maxAttempts, int delayMs);
    // How the login question is asked (default: on the terminal).
    void setPrompt(const Prompt &prompt);

signals:
    void quit();

private slots:
    void onHttpResponseError(QUrl url, QString errorMessage);
    void onHttpResponseRefused(QUrl url, int statusCode);
    void onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response);
    void onHttpResponseMissing(QUrl url, bool timedOut);
    void onAccountHttpResponseError(QString errorMessage);
    void onAccountTokensDownloaded();

private:
    enum class Stage { Idle, WaitingForLogin, Preparing, Uploading, Completing, Finished };

    struct Upload
    {
        QString relativePath;
        QUrl url;
        int attempts = 0;
        bool inFlight = false;
        bool done = false;
        QFile *file = nullptr;
    };

    void askForLogin();
    void prepareUpload();
    QHash<QString, QString> scanOutputFiles() const;
    void onPrepareReply(int statusCode, const QByteArray &response);
    QString checkUploadList(const QHash<QString, QString> &uploadUrls) const;
    void sendUpload(int index);
    void onUploadAnswered(int index, bool ok, const QString &problem);
    void startNextInLane(int lane);
    void sendUploadComplete();
    void finish(int exitStatus, const QString &errorMessage = QString());
    // Said of a failure once files may have gone up: the site as published
    // before stays, and how far the upload got.
    QString siteUnchangedText() const;
    // Said when the completion call went out and got no answer: whether the
    // service took the upload is not known.
    QString completionUnknownText(const QString &errorMessage, bool timedOut) const;
    void onLoginRejected();
    void releaseFile(Upload &upload);
    QUrl apiUrl(const QString &path) const;
    static QString logUrl(const QUrl &url);

    AccountInfo *m_account;
    ProjectSiteGenerator *m_siteGenerator;
    QList<HttpClient *> m_httpClients;
    QString m_subdomain;
    QString m_customDomain;
    QString m_siteVersion;
    QHash<QString, QString> m_uploadUrls;
    QSet<QString> m_uploadedUrls;

    Stage m_stage = Stage::Idle;
    // The address and status of the last refusal, announced just before its
    // error.
    QUrl m_refusedUrl;
    int m_refusedStatus = 0;
    // The address of the last request that went out and got no answer, and
    // whether its time ran out; announced just before its error.
    QUrl m_missingUrl;
    bool m_missingTimedOut = false;
    int m_getPostTimeoutMs;
    bool m_loginRejected = false;
    bool m_completeAfterLogin = false;
    int m_exitStatus = 0;
    QString m_errorMessage;
    Prompt m_prompt;
    int m_maxUploadAttempts;
    int m_retryDelayMs;

    QString m_storagePrefix;
    QUrl m_prepareUrl;
    QUrl m_completeUrl;
    QHash<QString, QString> m_manifest;
    QVector<Upload> m_uploads;
    QHash<QUrl, int> m_uploadByUrl;
    // Next upload index of each client: client k sends uploads k, k+8, k+16, …
    // one at a time.
    QVector<int> m_laneNext;
};
