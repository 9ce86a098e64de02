#pragma once

#include "core/account/KeychainJobRunner.h"
#include "core/account/TokenStore.h"

// The token in the platform's credential store (Secret Service through
// QtKeychain). When no secret service answers, the token is kept in memory only
// for this run, and that is logged once as a warning.
class KeychainTokenStore : public TokenStore
{
public:
    static const int KEYCHAIN_TIMEOUT_MS;
    static const QString SERVICE_NAME;
    static const QString ENTRY_NAME;

    // runner: how the credential store's jobs run; by default through the
    // program's keychain module, loaded on first use.
    explicit KeychainTokenStore(const QString &service = SERVICE_NAME, const QString &entry = ENTRY_NAME,
                                KeychainJobRunner runner = nullptr);

    QString readToken() override;
    void writeToken(const QString &token) override;
    void clearToken() override;

    bool isMemoryOnly() const { return m_memoryOnly; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    KeychainJobOutcome run(KeychainJobKind kind, const QString &text = QString());
    void fallBackToMemory(const QString &operation, const QString &reason);

    QString m_service;
    QString m_entry;
    KeychainJobRunner m_runner;
    int m_timeoutMs;
    bool m_memoryOnly = false;
    QString m_memoryToken;
};
