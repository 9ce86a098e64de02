/*
 * Keeps the login token in the platform's credential store and falls back to a copy in memory when
 * that store does not answer. Each read, write or clear goes through run(), which calls the job
 * runner and hands back its outcome. A failure other than a missing entry on a read or clear sets
 * m_memoryOnly, and from then on the object works on m_memoryToken without asking the store again.
 */
#include "KeychainTokenStore.h"

#include "utils/QtLog.h"
#include "utils/platform/ProgramModule.h"

// Ten seconds. quillory_keychain_run applies the limit to its bus check and then again to the job,
// so one call can block for about 20 seconds.
const int KeychainTokenStore::KEYCHAIN_TIMEOUT_MS = 10000;
const QString KeychainTokenStore::SERVICE_NAME = QStringLiteral("Quillory");
const QString KeychainTokenStore::ENTRY_NAME = QStringLiteral("hosting-id-token");

namespace {
// The program's keychain module, loaded once; null when it cannot be used
// (logged once).
KeychainJobRunner keychainModuleRunner()
{
    static const KeychainJobRunner runner = [] {
        const ProgramModule::Result module =
            ProgramModule::open(QUILLORY_KEYCHAIN_MODULE_FILE, QUILLORY_KEYCHAIN_MODULE_ENTRY);
        if (module.status == ProgramModule::Status::Loaded)
            return reinterpret_cast<KeychainJobRunner>(module.entry);
        QtLog::warning() << "KeychainTokenStore - the credential store cannot be used: "
                         << QString::fromStdString(ProgramModule::describe(module, QUILLORY_KEYCHAIN_MODULE_FILE));
        return KeychainJobRunner(nullptr);
    }();
    return runner;
}
} // namespace

KeychainTokenStore::KeychainTokenStore(const QString &service, const QString &entry, KeychainJobRunner runner)
    : m_service(service)
    , m_entry(entry)
    , m_runner(runner)
    , m_timeoutMs(KEYCHAIN_TIMEOUT_MS)
{
}

KeychainJobOutcome KeychainTokenStore::run(KeychainJobKind kind, const QString &text)
{
    KeychainJobOutcome outcome;
    // A runner given to the constructor is used as it is; the module is loaded only when a first
    // job finds none.
    if (!m_runner)
        m_runner = keychainModuleRunner();
    if (!m_runner) {
        outcome.finished = true;
        outcome.failed = true;
        outcome.errorString = QStringLiteral("the keychain module is missing");
        return outcome;
    }
    m_runner(static_cast<int>(kind), m_service, m_entry, text, m_timeoutMs, &outcome);
    return outcome;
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
    const KeychainJobOutcome outcome = run(KeychainJobKind::Read);
    if (outcome.finished && !outcome.failed)
        return outcome.text;
    // A store without the entry is working: the user is simply not logged in, so this must not
    // switch to memory.
    if (outcome.finished && outcome.entryNotFound)
        return QString();
    fallBackToMemory(QStringLiteral("readToken"), outcome.finished ? outcome.errorString : QStringLiteral("no answer in time"));
    return m_memoryToken;
}

void KeychainTokenStore::writeToken(const QString &token)
{
    // Set before the job runs, so that the token is already in memory if the write fails and reads
    // turn to this copy.
    m_memoryToken = token;
    if (m_memoryOnly)
        return;
    const KeychainJobOutcome outcome = run(KeychainJobKind::Write, token);
    if (outcome.finished && !outcome.failed) {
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
    const KeychainJobOutcome outcome = run(KeychainJobKind::Delete);
    // Deleting an entry that does not exist reaches the wanted state, so it counts as done
    // although the job reports an error.
    if (outcome.finished && (!outcome.failed || outcome.entryNotFound))
        return;
    fallBackToMemory(QStringLiteral("clearToken"), outcome.finished ? outcome.errorString : QStringLiteral("no answer in time"));
}
