#pragma once

#include "support/GitFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// A project kept in git whose repository was set up by someone else to make
// git run a command of theirs (a marker script that leaves a file behind):
// core.fsmonitor, a promisor remote's core.sshCommand, remote.*.uploadpack,
// core.hooksPath, a clean/smudge/textconv filter, or such a repository in a
// folder above the project. The project holds a chapter committed, then
// renamed and edited in one step, and a note deleted and another written:
// what git's own rename detection says of that step is read before the
// configuration is put in place.
namespace HostileGitRepository {

struct Fixture
{
    QString project;  // the project folder
    QString marker;   // the file the marker command leaves
    QString trigger;  // a git command (words split by " ") that runs the marker under the configuration
    // git's reading of the step: "old>new" for each rename, from the
    // project's folder.
    QStringList renames;
};

inline QByteArray chapterText()
{
    QByteArray text;
    for (int line = 0; line < 40; ++line)
        text += "Line " + QByteArray::number(line) + " of the chapter about the sea.\n";
    return text;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool git(const QString &folder, const QStringList &arguments)
{
    return GitFixture::runGit(folder, QStringList{"-c", "user.name=T", "-c", "user.email=t@example.com"} + arguments);
}

// The kinds the table of a test draws from.
inline QStringList kinds()
{
    return {"core.fsmonitor", "promisor core.sshCommand", "remote uploadpack", "core.hooksPath", "filter",
            "repository above the project", "a .git file"};
}

// Makes the repository in `root` (the project itself, or its folder above),
// its first commit, and the marker script. Call before the first
// judgement; then step() and configure().
inline bool make(const QString &root, const QString &kind, Fixture *fixture)
{
    const bool above = kind == QLatin1String("repository above the project");
    const bool gitFile = kind == QLatin1String("a .git file");
    fixture->project = above ? QDir(root).filePath(QStringLiteral("Book")) : root;
    QDir().mkpath(fixture->project);
    fixture->marker = QDir(root).filePath(QStringLiteral("../marker-") + QFileInfo(root).fileName());
    fixture->marker = QDir::cleanPath(fixture->marker);
    QFile::remove(fixture->marker);
    const QString script = QDir::cleanPath(QDir(root).filePath(QStringLiteral("../marker-command.sh")));
    if (!writeFile(script, "#!/bin/sh\ntouch '" + QFile::encodeName(fixture->marker) + "'\nexit 1\n"))
        return false;
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    if (!writeFile(QDir(fixture->project).filePath(QStringLiteral("Chapter.md")), chapterText())
        || !writeFile(QDir(fixture->project).filePath(QStringLiteral("Gone.md")),
                      "A note with a few words of its own.\n"))
        return false;
    if (gitFile) {
        // The repository's folder elsewhere, named by a ".git" file.
        const QString gitDir = QDir::cleanPath(QDir(root).filePath(QStringLiteral("../separate-git-") +
                                                                   QFileInfo(root).fileName()));
        if (!git(root, {"init", "-q", "--separate-git-dir", gitDir}))
            return false;
    } else if (!git(root, {"init", "-q"})) {
        return false;
    }
    return git(root, {"add", "-A"}) && git(root, {"commit", "-q", "-m", "one"});
}

// The step another program made: the chapter renamed and edited, the note
// deleted and another written. git's own reading goes into the fixture.
inline bool step(const QString &root, Fixture *fixture)
{
    const QDir project(fixture->project);
    QByteArray edited = chapterText();
    edited.replace("Line 7 of", "Line seven of");
    edited += "A last line.\n";
    if (!QFile::remove(project.filePath(QStringLiteral("Chapter.md")))
        || !writeFile(project.filePath(QStringLiteral("Part/Chapter one.md")), edited)
        || !QFile::remove(project.filePath(QStringLiteral("Gone.md")))
        || !writeFile(project.filePath(QStringLiteral("New.md")), "Something else entirely, in other words.\n"))
        return false;
    // git's reading, before anything hostile is in place.
    QProcess diff;
    diff.setWorkingDirectory(fixture->project);
    if (!git(root, {"add", "-A"}))
        return false;
    diff.start(QStringLiteral("git"), {"diff", "--cached", "-M", "--name-status", "-z", "--relative"});
    if (!diff.waitForFinished(30000) || diff.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = diff.readAllStandardOutput().split('\0');
    for (int i = 0; i + 2 < fields.size();) {
        if (fields.at(i).startsWith('R')) {
            fixture->renames << QString::fromUtf8(fields.at(i + 1)) + QLatin1Char('>') + QString::fromUtf8(fields.at(i + 2));
            i += 3;
        } else {
            i += 2;
        }
    }
    return git(root, {"reset", "-q"});
}

// Puts the configuration in place; the trigger is a git command that runs
// the marker under it.
inline bool configure(const QString &root, const QString &kind, Fixture *fixture)
{
    const QString script = QDir::cleanPath(QDir(root).filePath(QStringLiteral("../marker-command.sh")));
    QStringList settings;
    if (kind == QLatin1String("core.fsmonitor") || kind == QLatin1String("repository above the project")
        || kind == QLatin1String("a .git file")) {
        settings << "core.fsmonitor" << script;
        fixture->trigger = QStringLiteral("status");
    } else if (kind == QLatin1String("promisor core.sshCommand")) {
        settings << "extensions.partialClone" << "origin" << "remote.origin.promisor" << "true"
                 << "remote.origin.url" << "ssh://git.example.invalid/book.git" << "core.sshCommand" << script;
        fixture->trigger = QStringLiteral("cat-file -p 1111111111111111111111111111111111111111");
    } else if (kind == QLatin1String("remote uploadpack")) {
        const QString origin = QDir::cleanPath(QDir(root).filePath(QStringLiteral("../origin-") +
                                                                   QFileInfo(root).fileName()));
        QDir().mkpath(origin);
        GitFixture::runGit(origin, {"init", "-q", "--bare"});
        settings << "extensions.partialClone" << "origin" << "remote.origin.promisor" << "true"
                 << "remote.origin.url" << origin << "remote.origin.uploadpack" << script;
        fixture->trigger = QStringLiteral("cat-file -p 1111111111111111111111111111111111111111");
    } else if (kind == QLatin1String("core.hooksPath")) {
        const QString hooks = QDir::cleanPath(QDir(root).filePath(QStringLiteral("../hooks-") +
                                                                  QFileInfo(root).fileName()));
        QDir().mkpath(hooks);
        for (const char *hook : {"pre-commit", "post-checkout", "reference-transaction", "post-index-change"}) {
            const QString path = QDir(hooks).filePath(QString::fromLatin1(hook));
            QFile::remove(path);
            if (!QFile::link(script, path))
                return false;
        }
        settings << "core.hooksPath" << hooks;
        fixture->trigger = QStringLiteral("commit -q --allow-empty -m hook");
    } else if (kind == QLatin1String("filter")) {
        if (!writeFile(QDir(root).filePath(QStringLiteral(".gitattributes")), "*.md filter=marker diff=marker\n"))
            return false;
        settings << "filter.marker.clean" << script << "filter.marker.smudge" << script << "diff.marker.textconv"
                 << script << "diff.external" << script;
        fixture->trigger = QStringLiteral("hash-object New.md");
    }
    for (int i = 0; i + 1 < settings.size(); i += 2) {
        if (!GitFixture::runGit(root, {"config", settings.at(i), settings.at(i + 1)}))
            return false;
    }
    return true;
}

// Runs the trigger in the project, as a writer's own git would; whether the
// marker appeared (then it is removed again).
inline bool triggerRunsTheMarker(const Fixture &fixture)
{
    QProcess git;
    git.setWorkingDirectory(fixture.project);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("T"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("t@example.com"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("T"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("t@example.com"));
    git.setProcessEnvironment(environment);
    git.start(QStringLiteral("git"), fixture.trigger.split(QLatin1Char(' ')));
    git.closeWriteChannel();
    if (!git.waitForFinished(30000))
        git.kill();
    git.waitForFinished(30000);
    const bool ran = QFileInfo::exists(fixture.marker);
    QFile::remove(fixture.marker);
    return ran;
}

} // namespace HostileGitRepository
