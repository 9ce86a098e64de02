/*
 * Compares the rename detection with what the installed git itself reports, using real
 * repositories in temporary folders. One test builds several repository layouts and checks the
 * object folder found for each. Another fills the environment with git variables that would
 * redirect git or start a script, then asks for rename pairs. The last group checks the normalised
 * bytes against git's own object id for the same file. Each test sets up its repositories before
 * calling the code under test, and variables set in the process must be removed again before git
 * is used for checking.
 */
#include "support/GitFixture.h"
#include "support/HostileGitRepository.h"
#include "support/TestEnvironment.h"

#include "core/db/FileRowReconciler.h"
#include "core/files/GitRenameDetection.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// git's rename detection over a repository's objects only: where the object
// folder is found, which git runs, and that nothing of the caller's own git
// environment reaches it.
class TstGitRenameDetection : public QObject
{
    Q_OBJECT

private slots:
    void theObjectFolderIsReadFromGitsOwnEntry_data();
    void theObjectFolderIsReadFromGitsOwnEntry();
    void gitIsFoundByAnAbsolutePath();
    void theCallersGitVariablesReachNothing();
    void bytesAreComparedAsGitStoresText_data();
    void bytesAreComparedAsGitStoresText();
};

namespace {
// A repository whose first commit holds a chapter of 40 lines.
QString chapterRepository(QString *objectId)
{
    // The folder is new for every call, so the first commit holds just this one file. The object
    // count at the end of the environment test depends on that.
    const QString repository = TestEnvironment::makeTempDir(QStringLiteral("repository"));
    HostileGitRepository::writeFile(QDir(repository).filePath(QStringLiteral("Chapter.md")),
                                    HostileGitRepository::chapterText());
    HostileGitRepository::git(repository, {"init", "-q"});
    HostileGitRepository::git(repository, {"add", "-A"});
    HostileGitRepository::git(repository, {"commit", "-q", "-m", "one"});
    *objectId = FileRowReconciler::gitObjectId(HostileGitRepository::chapterText());
    return repository;
}
} // namespace

void TstGitRenameDetection::theObjectFolderIsReadFromGitsOwnEntry_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("a .git folder") << QStringLiteral("folder");
    QTest::newRow("a .git folder above") << QStringLiteral("above");
    QTest::newRow("a linked work tree (gitdir, then commondir)") << QStringLiteral("worktree");
    QTest::newRow("a .git file naming a separate folder") << QStringLiteral("separate");
    QTest::newRow("no repository") << QStringLiteral("none");
}

// The folder git itself would read its objects from: judged by git's own
// answer (rev-parse --git-common-dir) in a repository without configuration
// of its own.
void TstGitRenameDetection::theObjectFolderIsReadFromGitsOwnEntry()
{
    QFETCH(QString, layout);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("layout"));
    QString project = root;
    // Nothing is initialised here, and an empty result is expected. As the search also looks in
    // parent folders, this holds only while no folder above the temporary one is a repository.
    if (layout == QLatin1String("none")) {
        QCOMPARE(GitRenameDetection::objectFolderOf(root), QString());
        return;
    }
    if (layout == QLatin1String("separate")) {
        // Leaves a .git file in the root that points to the "-git" folder beside it, where the
        // objects then live.
        QVERIFY(GitFixture::runGit(root, {"init", "-q", "--separate-git-dir", root + "-git"}));
    } else {
        QVERIFY(GitFixture::runGit(root, {"init", "-q"}));
    }
    // The file serves two layouts: its folder "Book" is the starting point for "above", and
    // committing it gives "worktree" a commit to check out.
    HostileGitRepository::writeFile(QDir(root).filePath(QStringLiteral("Book/a.md")), "a");
    QVERIFY(HostileGitRepository::git(root, {"add", "-A"}));
    QVERIFY(HostileGitRepository::git(root, {"commit", "-q", "-m", "one"}));
    if (layout == QLatin1String("above")) {
        project = QDir(root).filePath(QStringLiteral("Book"));
    } else if (layout == QLatin1String("worktree")) {
        // The linked work tree lies beside the root, not inside it. Otherwise walking up the
        // parents would reach the root's .git folder without following the link.
        project = root + QStringLiteral("-linked");
        QVERIFY(GitFixture::runGit(root, {"worktree", "add", "-q", "--detach", project}));
    }
    QProcess git;
    git.setWorkingDirectory(project);
    // Without the absolute format git may answer with a path relative to its working directory,
    // such as ".git", which would not resolve from the test's own directory.
    git.start(QStringLiteral("git"), {"rev-parse", "--path-format=absolute", "--git-common-dir"});
    QVERIFY(git.waitForFinished(30000));
    const QString common = QString::fromLocal8Bit(git.readAllStandardOutput()).trimmed();
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, so that the two sides spell the same place differently.
    QCOMPARE(QFileInfo(GitRenameDetection::objectFolderOf(project)).canonicalFilePath(),
             QFileInfo(QDir(common).filePath(QStringLiteral("objects"))).canonicalFilePath());
}

void TstGitRenameDetection::gitIsFoundByAnAbsolutePath()
{
    const QString program = GitRenameDetection::gitProgram();
    QVERIFY(!program.isEmpty());
    // An absolute path means that starting the program does not depend on a later search through
    // PATH.
    QVERIFY(QDir::isAbsolutePath(program));
    QVERIFY(QFileInfo(program).isExecutable());
}

// The caller's environment names another repository, configuration that
// runs a command, an external diff: git gets none of it and still pairs the
// rename with an edit.
void TstGitRenameDetection::theCallersGitVariablesReachNothing()
{
    QString objectId;
    const QString repository = chapterRepository(&objectId);
    // The marker file does not exist yet. The script creates it when run, so its absence at the
    // end shows that git never started the script.
    const QString marker = TestEnvironment::makeTempDir(QStringLiteral("marker")) + QStringLiteral("/ran");
    const QString script = QFileInfo(marker).path() + QStringLiteral("/command.sh");
    QVERIFY(HostileGitRepository::writeFile(script, "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n"));
    // Without the execute bit git could not start the script at all, and a missing marker would
    // prove nothing.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString other = TestEnvironment::makeTempDir(QStringLiteral("other"));
    QVERIFY(GitFixture::runGit(other, {"init", "-q"}));
    // Names and values are matched by position, so both lists must keep the same order and length.
    // The three GIT_CONFIG_COUNT, KEY_0 and VALUE_0 entries together define one setting,
    // diff.external.
    const QStringList names = {"GIT_DIR", "GIT_CONFIG_PARAMETERS", "GIT_EXTERNAL_DIFF", "GIT_CONFIG_COUNT",
                               "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0", "GIT_OBJECT_DIRECTORY"};
    const QStringList values = {other + "/.git", "'core.fsmonitor=" + script + "'", script, "1", "diff.external",
                                script, other + "/.git/objects"};
    // Child processes inherit these variables. The repositories are therefore created before this
    // loop, or their own git commands would be redirected too.
    for (int i = 0; i < names.size(); ++i)
        qputenv(names.at(i).toLatin1().constData(), values.at(i).toUtf8());

    QByteArray edited = HostileGitRepository::chapterText();
    // One line of the 40 differs, so the object ids no longer match and the pair can only be found
    // by similarity of content.
    edited.replace("Line 7 of", "Line seven of");
    const QString added = TestEnvironment::makeTempDir(QStringLiteral("added")) + QStringLiteral("/Chapter one.md");
    QVERIFY(HostileGitRepository::writeFile(added, edited));
    // The old side is given by path and object id, the new side by path and a file on disk that
    // was never added to the repository. The result holds indexes into these two lists, so (0, 0)
    // joins their first entries.
    const QList<QPair<int, int>> pairs = GitRenameDetection::pairs(
        GitRenameDetection::objectFolderOf(repository), {{QStringLiteral("Chapter.md"), {objectId}}},
        {{QStringLiteral("Part/Chapter one.md"), added}});
    // The variables are removed before anything is compared, since a failed QCOMPARE or QVERIFY
    // leaves the function at once and would pass them on to later tests and to the git call below.
    for (const QString &name : names)
        qunsetenv(name.toLatin1().constData());
    QCOMPARE(pairs, (QList<QPair<int, int>>{qMakePair(0, 0)}));
    QVERIFY(!QFileInfo::exists(marker));
    // Nothing was written into either repository.
    QProcess count;
    count.setWorkingDirectory(repository);
    count.start(QStringLiteral("git"), {"count-objects"});
    QVERIFY(count.waitForFinished(30000));
    // One commit of one file makes three objects: the blob, the tree and the commit. Writing the
    // edited text to the repository would have made a fourth.
    QVERIFY2(count.readAllStandardOutput().startsWith("3 objects"), "the repository gained objects");
}

void TstGitRenameDetection::bytesAreComparedAsGitStoresText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArray("a\nb\n");
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n");
    // Only the pair CR LF becomes LF; a CR on its own stays where it is.
    QTest::newRow("CRLF and a lone CR") << QByteArray("a\r\nb\rc\r\n") << QByteArray("a\nb\rc\n");
    // The length 5 is given because the constructor would otherwise stop at the NUL and drop the
    // last two bytes.
    QTest::newRow("binary (a NUL)") << QByteArray("a\r\n\0b", 5) << QByteArray("a\r\n\0b", 5);
}

// What git stores for a text checked out with CRLF (eol=crlf), read from
// git itself.
void TstGitRenameDetection::bytesAreComparedAsGitStoresText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, stored);
    QCOMPARE(GitRenameDetection::asStored(bytes), stored);
    // The attribute below says "text" outright, which makes git convert even content with a NUL.
    // Its id would then differ from that of the unchanged bytes expected here.
    if (bytes.contains('\0'))
        return; // binary to git, unless told otherwise
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("stored"));
    QVERIFY(HostileGitRepository::writeFile(QDir(folder).filePath(QStringLiteral("a.md")), bytes));
    QVERIFY(HostileGitRepository::writeFile(QDir(folder).filePath(QStringLiteral(".gitattributes")),
                                            "*.md text eol=crlf\n"));
    QVERIFY(GitFixture::runGit(folder, {"init", "-q"}));
    QProcess git;
    git.setWorkingDirectory(folder);
    // hash-object applies the conversion set in .gitattributes to the named file and prints the
    // resulting id; without -w it stores nothing.
    git.start(QStringLiteral("git"), {"hash-object", "a.md"});
    QVERIFY(git.waitForFinished(30000));
    QCOMPARE(QString::fromLatin1(git.readAllStandardOutput().trimmed()), FileRowReconciler::gitObjectId(stored));
}

QUILLORY_TEST_MAIN_CORE(TstGitRenameDetection)
#include "tst_gitrenamedetection.moc"
