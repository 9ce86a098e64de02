#pragma once

// A home of the bench's own, set before Qt starts: the settings, databases
// and caches the program makes go there, every run is a first session, and
// nothing of the user's is read or written.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

inline void benchUsePrivateHome(const QString &home)
{
    const QByteArray path = QFile::encodeName(home);
    qputenv("HOME", path);
    const char *const folders[][2] = {{"XDG_CONFIG_HOME", "/.config"},
                                      {"XDG_DATA_HOME", "/.local/share"},
                                      {"XDG_CACHE_HOME", "/.cache"}};
    for (const auto &folder : folders) {
        QDir().mkpath(home + QLatin1String(folder[1]));
        qputenv(folder[0], path + folder[1]);
    }
}
