#pragma once

// Makes the files that git leaves beside a document, with git itself: a merge
// stopped at a conflict, then git's merge tool with a scripted tool, or
// git apply --reject. git runs as the writer would run it, without the
// machine's or the user's configuration.

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace ToolLeftovers {

// git's exit code in the folder (-1 when it did not end in time or crashed);
// its output is printed when it fails.
inline int git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("git"), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qInfo() << "git" << arguments << "ended with" << process.exitCode() << output;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline bool write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Makes the folder a repository in which the document (a name in the
// folder) was changed on two branches and merged: the merge stops at a
// conflict in it. Every version of it holds the words.
inline bool makeMergeConflict(const QString &folder, const QString &document, const QByteArray &words)
{
    const QString path = QDir(folder).filePath(document);
    const QByteArray title = QFileInfo(document).completeBaseName().toUtf8();
    const auto version = [&](const QByteArray &ending) { return "# " + title + "\n\n" + words + "\n\n" + ending + "\n"; };
    const auto run = [&folder](const QStringList &arguments) { return git(folder, arguments) == 0; };
    QDir().mkpath(folder);
    if (!run({"init", "-q", "-b", "main"}) || !run({"config", "user.name", "Writer"})
        || !run({"config", "user.email", "writer@example.org"}))
        return false;
    if (!write(path, version("The first ending.")) || !run({"add", "--", document})
        || !run({"commit", "-q", "-m", "First"}) || !run({"checkout", "-q", "-b", "elsewhere"}))
        return false;
    if (!write(path, version("The ending written elsewhere.")) || !run({"commit", "-q", "-a", "-m", "Elsewhere"})
        || !run({"checkout", "-q", "main"}))
        return false;
    if (!write(path, version("The ending written here.")) || !run({"commit", "-q", "-a", "-m", "Here"}))
        return false;
    return git(folder, {"merge", "-q", "elsewhere"}) == 1;
}

// Runs git's merge tool on the conflicted document with a tool of the
// repository's own configuration: the shell command given, run as git runs
// a tool ("$MERGED", "$LOCAL", "$REMOTE", "$BASE" are its files).
inline void runMergeTool(const QString &folder, const QString &document, const QString &command)
{
    git(folder, {"config", "mergetool.scripted.cmd", command});
    git(folder, {"config", "mergetool.scripted.trustExitCode", "true"});
    git(folder, {"mergetool", "--tool=scripted", "--no-prompt", "--", document});
}

// The tool resolves the merge with the other side's text: git keeps the
// conflicted text as "<document>.orig".
inline QString resolvingTool()
{
    return QStringLiteral("cat \"$REMOTE\" > \"$MERGED\"");
}

// The tool is ended by a signal, as Ctrl+C ends it: git's backup of the
// document and the three sides it gave the tool stay.
inline QString interruptedTool()
{
    return QStringLiteral("kill -KILL $$");
}

// Applies a patch written against another text of the document: git applies
// what it can and leaves the rejected hunk, which adds the words, beside the
// document as "<document>.rej". The patch itself is written to patchFolder.
inline bool applyWithRejects(const QString &folder, const QString &document, const QByteArray &words,
                             const QString &patchFolder)
{
    const QString patch = QDir(patchFolder).filePath(QStringLiteral("rejected.patch"));
    const QByteArray name = document.toUtf8();
    if (!write(patch, "diff --git a/" + name + " b/" + name + "\n--- a/" + name + "\n+++ b/" + name
                          + "\n@@ -3,3 +3,3 @@\n " + words + "\n \n-An ending this text never had.\n+" + words
                          + ", rewritten.\n"))
        return false;
    return git(folder, {"apply", "--reject", patch}) == 1;
}

// The files (hidden ones too) of the folder whose whole names match the
// pattern, sorted.
inline QStringList matching(const QString &folder, const QString &pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (expression.match(name).hasMatch())
            names << name;
    }
    return names;
}

} // namespace ToolLeftovers
