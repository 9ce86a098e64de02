#pragma once

#include <jwt.h>

// libjwt, opened the first time a token is checked. Most runs of the program
// (an export, the local site) check none, and the library brings the
// cryptography libraries with it, so it is not loaded at start.
class JwtLibrary
{
public:
    // The library's functions, or null when it cannot be opened (logged).
    static const JwtLibrary *get();

    decltype(&::jwt_decode) decode = nullptr;
    decltype(&::jwt_free) freeJwt = nullptr;
    decltype(&::jwt_get_alg) getAlg = nullptr;
    decltype(&::jwt_get_grants_json) getGrantsJson = nullptr;

private:
    JwtLibrary() = default;
    bool open();
};
