#pragma once

#include <QDebug>
#include <QProcess>
#include <QStringList>

// Runs git in a folder for a test's fixture repositories; false (with git's
// output as a warning) when it fails.
namespace GitFixture {

inline bool runGit(const QString &folder, const QStringList &arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.setProcessChannelMode(QProcess::MergedChannels);
    git.start(QStringLiteral("git"), arguments);
    if (!git.waitForFinished(30000) || git.exitCode() != 0) {
        qWarning() << "git" << arguments << git.readAll();
        return false;
    }
    return true;
}

} // namespace GitFixture
