#pragma once

#include <QString>

// Where the hosting login token is kept between runs. Implementations never
// put the token into a log, the settings or a plain file.
class TokenStore
{
public:
    virtual ~TokenStore() = default;

    // The stored token, or an empty text when none is stored or it cannot be read.
    virtual QString readToken() = 0;
    virtual void writeToken(const QString &token) = 0;
    virtual void clearToken() = 0;
};
