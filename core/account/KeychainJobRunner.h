#pragma once

#include <QString>

// One job of the platform's credential store (QtKeychain), run to its end or
// to a time limit. The program reaches QtKeychain (and with it the D-Bus
// libraries) only through this, from a module loaded the first time a token
// is read or written, so that runs that never touch the login do not load
// them. The module is this file alone; the tests link it directly.
#define QUILLORY_KEYCHAIN_MODULE_FILE "libquillory-keychain.so"
#define QUILLORY_KEYCHAIN_MODULE_ENTRY "quillory_keychain_run"

enum class KeychainJobKind { Read = 0, Write = 1, Delete = 2 };

struct KeychainJobOutcome
{
    bool finished = false; // false: no answer within the time limit
    bool entryNotFound = false;
    bool failed = false;
    QString errorString;
    QString text; // what a read found
};

extern "C" {
// Never stores the text anywhere but the credential store (no plain-text
// fallback).
typedef void (*KeychainJobRunner)(int kind, const QString &service, const QString &key, const QString &text,
                                  int timeoutMs, KeychainJobOutcome *outcome);
__attribute__((visibility("default"))) void quillory_keychain_run(int kind, const QString &service,
                                                                  const QString &key, const QString &text,
                                                                  int timeoutMs, KeychainJobOutcome *outcome);
}
