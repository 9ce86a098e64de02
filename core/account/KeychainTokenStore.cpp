#include "KeychainTokenStore.h"

#include "utils/QtLog.h"

#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

#include <memory>

const int KeychainTokenStore::KEYCHAIN_TIMEOUT_MS = 10000;
const QString KeychainTokenStore::SERVICE_NAME = QStringLiteral("Quillory");
const QString KeychainTokenStore::ENTRY_NAME = QStringLiteral("hosting-id-token");

struct KeychainTokenStore::Outcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

KeychainTokenStore::KeychainTokenStore(const QString &service, const QString &entry)
    : m_service(service)
    , m_entry(entry)
    , m_timeoutMs(KEYCHAIN_TIMEOUT_MS)
{
}

KeychainTokenStore::Outcome KeychainTokenStore::run(QKeychain::Job *job)
{
    // Never a plain-text copy in the settings when the keychain fails.
    job->setInsecureFallback(false);
    // A job that outlives the wait below deletes itself when it ends; the
    // result lives in shared storage so a late answer writes nowhere stale.
    job->setAutoDelete(true);
    job->setKey(m_entry);
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job *done) {
        outcome->finished = true;
        outcome->error = done->error();
        outcome->errorString = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            outcome->text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *outcome;
}

void KeychainTokenStore::fallBackToMemory(const QString &operation, const QString &reason)
{
    if (!m_memoryOnly) {
        QtLog::warning() << "KeychainTokenStore::" << operation
                         << " - no secret service answered, the login token is kept in memory only for this run: error="
                         << reason;
    }
    m_memoryOnly = true;
}

QString KeychainTokenStore::readToken()
{
    if (m_memoryOnly)
        return m_memoryToken;
    const Outcome outcome = run(new QKeychain::ReadPasswordJob(m_service));
    if (outcome.finished && outcome.error == QKeychain::NoError)
        return outcome.text;
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
        return QString();
    fallBackToMemory(QStringLiteral("readToken"), outcome.finished ? outcome.errorString : QStringLiteral("no answer in time"));
    return m_memoryToken;
}

void KeychainTokenStore::writeToken(const QString &token)
{
    m_memoryToken = token;
    if (m_memoryOnly)
        return;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(token);
    const Outcome outcome = run(job);
    if (outcome.finished && outcome.error == QKeychain::NoError) {
        m_memoryToken.clear(); // the store holds it now
        return;
    }
    fallBackToMemory(QStringLiteral("writeToken"), outcome.finished ? outcome.errorString : QStringLiteral("no answer in time"));
}

void KeychainTokenStore::clearToken()
{
    m_memoryToken.clear();
    if (m_memoryOnly)
        return;
    const Outcome outcome = run(new QKeychain::DeletePasswordJob(m_service));
    if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
        return;
    fallBackToMemory(QStringLiteral("clearToken"), outcome.finished ? outcome.errorString : QStringLiteral("no answer in time"));
}
