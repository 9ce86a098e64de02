/*
 * Opens libjwt with dlopen and looks up the four functions that token checks call through
 * pointers. The first call of get() makes the object and lets open() fill those pointers. Later
 * calls return the same object, or the same null: a failed attempt is not repeated while the
 * program runs.
 */
#include "JwtLibrary.h"

#include "utils/QtLog.h"

#include <dlfcn.h>

const JwtLibrary *JwtLibrary::get()
{
    static const JwtLibrary *library = [] {
        auto *candidate = new JwtLibrary;
        if (candidate->open())
            return static_cast<const JwtLibrary *>(candidate);
        delete candidate;
        return static_cast<const JwtLibrary *>(nullptr);
    }();
    return library;
}

bool JwtLibrary::open()
{
    // By the name the system's loader knows it under (fixed when the program
    // is built), from the system's library folders only.
    void *handle = dlopen(QY_LIBJWT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        QtLog::warning() << "JwtLibrary::open - " << QY_LIBJWT_SONAME << " cannot be loaded: " << (error ? error : "");
        return false;
    }
    decode = reinterpret_cast<decltype(decode)>(dlsym(handle, "jwt_decode"));
    freeJwt = reinterpret_cast<decltype(freeJwt)>(dlsym(handle, "jwt_free"));
    getAlg = reinterpret_cast<decltype(getAlg)>(dlsym(handle, "jwt_get_alg"));
    getGrantsJson = reinterpret_cast<decltype(getGrantsJson)>(dlsym(handle, "jwt_get_grants_json"));
    if (decode && freeJwt && getAlg && getGrantsJson)
        return true;
    QtLog::warning() << "JwtLibrary::open - " << QY_LIBJWT_SONAME << " lacks the functions needed to check tokens";
    // The handle is not kept on success, so the library stays loaded until the process ends and
    // the pointers stay valid.
    dlclose(handle);
    return false;
}
