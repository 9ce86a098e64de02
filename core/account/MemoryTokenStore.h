#pragma once

#include "core/account/TokenStore.h"

// Keeps the token for the life of the object only.
class MemoryTokenStore : public TokenStore
{
public:
    QString readToken() override { return m_token; }
    void writeToken(const QString &token) override { m_token = token; }
    void clearToken() override { m_token.clear(); }

private:
    QString m_token;
};
