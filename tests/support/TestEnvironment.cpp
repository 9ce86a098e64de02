#include "TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <cstdlib>
#include <memory>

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
    QStandardPaths::setTestModeEnabled(true);
}

QString TestEnvironment::homePath()
{
    setUp();
    return homeDir()->path();
}

QString TestEnvironment::makeTempDir(const QString &prefix)
{
    const QString path = homePath() + QStringLiteral("/") + prefix + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}
