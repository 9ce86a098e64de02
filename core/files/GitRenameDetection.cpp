#include "core/files/GitRenameDetection.h"

#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {
const QString RENAME_GIT_PROGRAM = QStringLiteral("git");
// git answers these at once; the limit only keeps a hung git from holding
// the caller.
const int RENAME_GIT_TIMEOUT_MS = 30000;

// Runs git in the work tree with the input on its standard input; its
// output, or false when it did not run to a clean end.
bool runRenameGit(const QString &workTree, const QStringList &arguments, const QByteArray &input,
            const QProcessEnvironment &environment, QByteArray *output)
{
    QProcess git;
    git.setProgram(RENAME_GIT_PROGRAM);
    git.setArguments(QStringList{QStringLiteral("-C"), workTree} + arguments);
    git.setProcessEnvironment(environment);
    git.start();
    if (!git.waitForStarted(RENAME_GIT_TIMEOUT_MS))
        return false;
    git.write(input);
    git.closeWriteChannel();
    if (!git.waitForFinished(RENAME_GIT_TIMEOUT_MS)) {
        git.kill();
        git.waitForFinished(RENAME_GIT_TIMEOUT_MS);
        return false;
    }
    *output = git.readAllStandardOutput();
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) {
        QtLog::warning() << "GitRenameDetection - git " << arguments.value(0)
                         << " failed: " << QString::fromLocal8Bit(git.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

QByteArray renameTreeOf(const QString &prefix, const QStringList &objectIds)
{
    QByteArray listing;
    for (int i = 0; i < objectIds.size(); ++i)
        listing += "100644 blob " + objectIds.at(i).toLatin1() + '\t' + prefix.toLatin1() + QByteArray::number(i)
            + '\n';
    return listing;
}
} // namespace

QString GitRenameDetection::workTreeOf(const QString &path)
{
    // Only a folder that holds git's own entry: a project outside any
    // repository never starts git.
    QString current = QFileInfo(path).absoluteFilePath();
    while (!current.isEmpty()) {
        if (QFileInfo::exists(QDir(current).filePath(QStringLiteral(".git"))))
            return current;
        const QString parent = QFileInfo(current).dir().absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    return QString();
}

QList<QPair<int, int>> GitRenameDetection::pairs(const QString &workTree, const QStringList &goneObjectIds,
                                                 const QStringList &addedPaths)
{
    QList<QPair<int, int>> found;
    if (workTree.isEmpty() || goneObjectIds.isEmpty() || addedPaths.isEmpty())
        return found;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray output;
    if (!runRenameGit(workTree, {QStringLiteral("rev-parse"), QStringLiteral("--git-common-dir")}, QByteArray(),
                      environment, &output))
        return found;
    const QString objects = QDir(QDir(workTree).absoluteFilePath(QString::fromLocal8Bit(output).trimmed()))
                                .absoluteFilePath(QStringLiteral("objects"));
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return found;
    environment.insert(QStringLiteral("GIT_OBJECT_DIRECTORY"), scratch.path());
    environment.insert(QStringLiteral("GIT_ALTERNATE_OBJECT_DIRECTORIES"), objects);

    // Only the bytes git still has can be compared.
    QByteArray asked;
    for (const QString &id : goneObjectIds)
        asked += id.toLatin1() + '\n';
    if (!runRenameGit(workTree, {QStringLiteral("cat-file"), QStringLiteral("--batch-check")}, asked, environment,
                      &output))
        return found;
    const QList<QByteArray> checked = output.split('\n');
    QList<int> goneKnown;
    QStringList goneIds;
    for (int i = 0; i < goneObjectIds.size() && i < checked.size(); ++i) {
        const QList<QByteArray> fields = checked.at(i).split(' ');
        if (fields.size() >= 2 && fields.at(1) == "blob") {
            goneKnown << i;
            goneIds << goneObjectIds.at(i);
        }
    }
    if (goneIds.isEmpty())
        return found;

    QByteArray paths;
    for (const QString &path : addedPaths)
        paths += QFile::encodeName(path) + '\n';
    if (!runRenameGit(workTree,
                      {QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("--no-filters"),
                       QStringLiteral("--stdin-paths")},
                      paths, environment, &output))
        return found;
    QStringList addedIds;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            addedIds << QString::fromLatin1(line.trimmed());
    }
    if (addedIds.size() != addedPaths.size())
        return found;

    QByteArray goneTree;
    QByteArray addedTree;
    if (!runRenameGit(workTree, {QStringLiteral("mktree")}, renameTreeOf(QStringLiteral("v"), goneIds), environment,
                      &goneTree)
        || !runRenameGit(workTree, {QStringLiteral("mktree")}, renameTreeOf(QStringLiteral("a"), addedIds),
                         environment, &addedTree))
        return found;
    if (!runRenameGit(workTree,
                      {QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-M"),
                       QStringLiteral("--name-status"), QStringLiteral("-z"), QString::fromLatin1(goneTree.trimmed()),
                       QString::fromLatin1(addedTree.trimmed())},
                      QByteArray(), environment, &output))
        return found;
    const QList<QByteArray> fields = output.split('\0');
    for (int i = 0; i + 2 < fields.size(); ++i) {
        if (!fields.at(i).startsWith('R'))
            continue;
        bool goneOk = false;
        bool addedOk = false;
        const int gone = fields.at(i + 1).mid(1).toInt(&goneOk);
        const int added = fields.at(i + 2).mid(1).toInt(&addedOk);
        if (goneOk && addedOk && gone >= 0 && gone < goneKnown.size() && added >= 0 && added < addedIds.size())
            found << qMakePair(goneKnown.at(gone), added);
        i += 2;
    }
    return found;
}
