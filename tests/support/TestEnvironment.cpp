#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {
std::unique_ptr<QTemporaryDir> &homeDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void TestEnvironment::setUp()
{
    auto &dir = homeDir();
    if (dir)
        return;
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillory-test-XXXXXX"));
    dir->setAutoRemove(qEnvironmentVariableIsEmpty("QUILLORY_KEEP_TEST_HOME"));
    const QString home = dir->path();
    const QByteArray homeBytes = home.toUtf8();
    qputenv("HOME", homeBytes);
    qputenv("XDG_CONFIG_HOME", homeBytes + "/.config");
    qputenv("XDG_DATA_HOME", homeBytes + "/.local/share");
    qputenv("XDG_CACHE_HOME", homeBytes + "/.cache");
    qputenv("XDG_RUNTIME_DIR", homeBytes + "/.runtime");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir(home).mkpath(QStringLiteral(".runtime"));
    QFile::setPermissions(home + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Nothing of the desktop the tests happen to run in: no session bus
    // (its keyring, file manager or tray would answer, or, with none, a
    // bus would be launched for the process), no platform theme or style
    // of the user's choice, no scaling, not the user's language. A test that
    // needs a bus starts its own (PrivateSessionBus).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + homeBytes + "/.runtime/no-session-bus");
    qputenv("LC_ALL", "C.UTF-8");
    for (const char *name : {"LANGUAGE", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
        qunsetenv(name);
    QStandardPaths::setTestModeEnabled(true);
}

QString TestEnvironment::homePath()
{
    setUp();
    return homeDir()->path();
}

int TestEnvironment::intFromEnvironment(const char *name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

QString TestEnvironment::makeTempDir(const QString &prefix)
{
    const QString path = homePath() + QStringLiteral("/") + prefix + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

bool TestEnvironment::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList TestEnvironment::createFilesBornInOrder(const QString &dir, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!paths.isEmpty())
            waitUntilBornLaterThan(paths.last());
        writeFile(path, QByteArrayLiteral("x"));
        paths << path;
    }
    return paths;
}

void TestEnvironment::waitUntilBornLaterThan(const QString &path)
{
    const QDateTime reference = QFileInfo(path).birthTime();
    if (!reference.isValid())
        return;
    const QString probe = QFileInfo(path).absolutePath() + QStringLiteral("/.born-later-probe");
    for (;;) {
        writeFile(probe, QByteArrayLiteral("x"));
        const QDateTime born = QFileInfo(probe).birthTime();
        QFile::remove(probe);
        if (!born.isValid() || born > reference)
            return;
        QThread::msleep(1);
    }
}

namespace {
using EntryMap = std::map<QString, TestEnvironment::Entry>;
EntryMap &registeredEntries()
{
    static EntryMap entries;
    return entries;
}

QString &currentTestName()
{
    static QString name;
    return name;
}
} // namespace

QStringList TestEnvironment::selfArguments()
{
    const QString &name = currentTestName();
    return name.isEmpty() ? QStringList() : QStringList{name};
}

bool TestEnvironment::registerEntry(const char *sourcePath, Entry entry)
{
    QString name = QFileInfo(QString::fromUtf8(sourcePath)).completeBaseName();
    if (name.startsWith(QLatin1String("tst_")))
        name.remove(0, 4);
    registeredEntries()[name] = entry;
    return true;
}

int TestEnvironment::runRegisteredEntry(int argc, char *argv[])
{
    const EntryMap &entries = registeredEntries();
    const auto found = argc > 1 ? entries.find(QString::fromLocal8Bit(argv[1])) : entries.end();
    if (found == entries.end()) {
        std::fprintf(stderr, "Usage: %s TEST [test options]\nTests:\n", argc > 0 ? argv[0] : "tests");
        for (const auto &entry : entries)
            std::fprintf(stderr, "  %s\n", qPrintable(entry.first));
        return 2;
    }
    currentTestName() = found->first;
    // The test sees its own options only, as when it is a program of its own.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    int count = argc - 1;
    return found->second(count, arguments.data());
}
