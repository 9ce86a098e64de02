/*
 * Starts the built program as a child process with --publisher-cli and judges it from outside, by
 * its exit status, its printed text, its JSON progress lines and the files it leaves on disk.
 * run() gathers the first three into a Result, while listings taken by checksumTree() before and
 * after a run show what changed in a folder. Many tests build their own temporary project;
 * m_project is filled once by initTestCase, and the sandbox paths by the _data slot that lays the
 * sandbox out. Checksums do not show a rewrite with the same bytes, so tests about rewriting call
 * ageFiles() before a run and touchedFiles() after it.
 */
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "support/ByteNamedFiles.h"
#include "support/SiteLinkCheck.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the real program in publisher mode, as the graphical application does.
class TstPublisherCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase first, then the other slots in the order declared here; a slot
    // with a _data partner runs once per row. When a check in initTestCase fails, the remaining
    // slots are skipped.
    void initTestCase();
    void validation_data();
    void validation();
    void otherStartsAreGraphical();
    void noTaskCreatesNoDatabase();
    void misspeltTaskDoesNothing_data();
    void misspeltTaskDoesNothing();
    void cleanKeepsPatterns_data();
    void cleanKeepsPatterns();
    void cleanRefusesDangerousFolders_data();
    void cleanRefusesDangerousFolders();
    void cleanAcceptsOutputInsideProject();
    void failedCleanSaysWhy_data();
    void failedCleanSaysWhy();
    void unreadableSourcesFailTheExport();
    void namesThatAreNotUtf8AreNamed();
    void exportPrintsProgress();
    void damagedDatabaseStopsTheExport_data();
    void damagedDatabaseStopsTheExport();
    void exportWithRelativeFolders();
    void outputFolderInsideProject_data();
    void outputFolderInsideProject();
    void exportOntoFullDisk_data();
    void exportOntoFullDisk();
    void reExportLeavesUnchangedFilesAlone();

private:
    // What one run left behind. The negative exit codes are set by run() and cannot be mistaken
    // for a real status, which lies between 0 and 255 on Unix.
    struct Result
    {
        // Stays -2 when the program did not start or did not finish in time. Tests that expect a
        // failure therefore also check for "not -2", so that a hanging program does not pass as
        // one that refused; -3 stands for a crash.
        int exitCode = -2;
        // Standard output and standard error together, in the order they arrived.
        QString out;
        // The output lines that are JSON objects with a "progressPercent" key, in printed order.
        // Plain text lines are found in out alone.
        QList<QJsonObject> messages;
    };
    // program: another program that starts ours (its arguments first in args).
    Result run(const QStringList &args, const QString &workingDir = {}, const QString &home = {},
               const QString &program = {});
    static QString program();
    static void touch(const QString &path, const QByteArray &content = "x");
    static QStringList listTree(const QString &dir);
    // Every entry below the folder with a checksum of its content (links by
    // their target, not followed).
    static QStringList checksumTree(const QString &dir);
    static void link(const QString &target, const QString &linkPath);
    // A copy of the sample project that ships with the program.
    static QString copySample(const QString &prefix);
    // The lines of checksumTree for the project's own files: its database
    // and the given output folder left out.
    static QStringList projectFiles(const QString &project, const QString &output);
    // The line a task ended with; empty when it printed none.
    static QString doneMessage(const Result &result);
    // Gives every file below the folder the time stamp OLD_TIME.
    static void ageFiles(const QString &dir);
    // The files below the folder whose time stamp is no longer OLD_TIME.
    static QStringList touchedFiles(const QString &dir);
    // The lines of checksumTree that are not in the other one.
    static QStringList changedLines(const QStringList &tree, const QStringList &other);
    // Seconds since the epoch, far enough in the past that a file written during the test gets a
    // different time stamp.
    static constexpr time_t OLD_TIME = 1000000000;

    // Holds the single document Hello.md. Several tests share it, so a test that changes or
    // damages its project needs to make its own.
    QString m_project;
    // Set by cleanRefusesDangerousFolders_data and read by the test itself for each row. The path
    // is canonical.
    QString m_sandbox;
    // Given to the program as HOME, so the rows about the home folder concern this one and not
    // that of the user running the tests.
    QString m_sandboxHome;
};

QString TstPublisherCli::program()
{
    // QUILLORY_BINARY_DIR comes from the build as a string literal and is joined with the rest at
    // compile time.
    return QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory");
}

void TstPublisherCli::touch(const QString &path, const QByteArray &content)
{
    // Creates missing parent folders, so tests can name a nested file such as "/deep/sub/b.rtxt"
    // straight away.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns from this helper alone: the failure is recorded, but the calling test goes
    // on to its next line. The macro has a bare return, which is why the helpers using it are
    // void.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QStringList TstPublisherCli::listTree(const QString &dir)
{
    // Paths are relative to the folder and sorted, because QDirIterator promises no order and the
    // results are compared as whole lists. Hidden entries are included, so a leftover dot file
    // shows.
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList TstPublisherCli::checksumTree(const QString &dir)
{
    QStringList out;
    // QDir::System adds what Qt leaves out otherwise, such as links whose target is gone. Links to
    // folders are listed but not entered, since FollowSymlinks is not set.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = QDir(dir).relativeFilePath(path);
        // Tested before isDir(), which follows links: a link to a folder would otherwise be listed
        // as a folder, and a change of its target would go unseen.
        if (info.isSymLink()) {
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            // The slash tells a folder from a file, so replacing one with the other changes the
            // line. An empty folder is listed as well.
            line += QLatin1Char('/');
        } else {
            // A file becomes "path checksum". One that cannot be opened keeps its bare path, so
            // its presence is still compared though its content is not.
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        out << line;
    }
    out.sort();
    return out;
}

void TstPublisherCli::link(const QString &target, const QString &linkPath)
{
    QDir().mkpath(QFileInfo(linkPath).absolutePath());
    QVERIFY2(QFile::link(target, linkPath), qPrintable(linkPath));
}

QString TstPublisherCli::copySample(const QString &prefix)
{
    // The copied folder keeps the sample's name, so the paths handed to the program contain a
    // space. An empty result means the copy failed, and callers check for that before going on.
    const QString project = TestEnvironment::makeTempDir(prefix) + QStringLiteral("/Garden Journal");
    if (!FileUtils::copyDirRecursively(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal"), project, false))
        return {};
    return project;
}

QStringList TstPublisherCli::projectFiles(const QString &project, const QString &output)
{
    // The slash at the end keeps neighbours apart: with "__output__/" the folder's own line and
    // all below it are left out, while "__output__2/" would stay.
    const QString outputPrefix = QDir(project).relativeFilePath(output) + QLatin1Char('/');
    QStringList files;
    for (const QString &line : checksumTree(project)) {
        // A prefix test, so files beside the database whose names begin the same way, such as
        // ".qyconfig-journal", are left out too.
        if (!line.startsWith(QStringLiteral(".qyconfig")) && !line.startsWith(outputPrefix))
            files << line;
    }
    return files;
}

QString TstPublisherCli::doneMessage(const Result &result)
{
    // Searches from the end, so when several tasks ended with a done line the last one counts. A
    // missing "done" key reads as false.
    for (auto it = result.messages.crbegin(); it != result.messages.crend(); ++it) {
        if (it->value("done").toBool())
            return it->value("message").toString();
    }
    return {};
}

void TstPublisherCli::ageFiles(const QString &dir)
{
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The system call needs the name as bytes in the file system's encoding, which encodeName
        // gives.
        const QByteArray path = QFile::encodeName(it.next());
        // Access time first, then modification time; touchedFiles looks at the second.
        const struct timespec times[2] = {{OLD_TIME, 0}, {OLD_TIME, 0}};
        // AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target, which may lie outside
        // the folder.
        QVERIFY2(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0, path.constData());
    }
}

QStringList TstPublisherCli::touchedFiles(const QString &dir)
{
    QStringList touched;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        // lstat matches the way ageFiles stamps links. A file that cannot be examined counts as
        // touched, and so does one created after ageFiles ran; a removed file is not reported
        // here, so tests compare checksumTree as well.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_mtim.tv_sec != OLD_TIME)
            touched << QDir(dir).relativeFilePath(path);
    }
    touched.sort();
    return touched;
}

// A line differs when its file is new or has other bytes. A file that is gone from tree gives
// nothing, so the order of the arguments matters: the later listing comes first.
QStringList TstPublisherCli::changedLines(const QStringList &tree, const QStringList &other)
{
    QStringList lines;
    for (const QString &line : tree) {
        // Cuts "sitemap.xml 3fa9..." down to "sitemap.xml". The cut is at the first space, so this
        // suits exported names, where "Tomato Soup" becomes "tomato-soup", and not paths that
        // contain spaces.
        if (!other.contains(line))
            lines << line.section(QLatin1Char(' '), 0, 0);
    }
    return lines;
}

TstPublisherCli::Result TstPublisherCli::run(const QStringList &args, const QString &workingDir, const QString &home,
                                             const QString &program)
{
    QProcess process;
    // HOME alone is replaced and the rest of the environment is inherited. With an empty home the
    // child gets the environment of the test as it is.
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
    }
    // The parameter hides the method of the same name, hence the qualified call.
    process.setProgram(program.isEmpty() ? TstPublisherCli::program() : program);
    process.setArguments(args);
    // Merged so that a test finds a text no matter which of the two streams the program wrote it
    // to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start();
    Result result;
    // The limit is two minutes. waitForFinished is also false when the program could not be
    // started; either way the Result goes back with -2, no text and no messages.
    if (!process.waitForFinished(120000)) {
        process.kill();
        return result;
    }
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    result.out = QString::fromUtf8(process.readAll());
    for (const QString &line : result.out.split(QLatin1Char('\n'))) {
        // A line that is not JSON gives a null document and is passed over. The key is checked
        // too, so some other JSON object in the output is not taken for a progress message.
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (doc.isObject() && doc.object().contains(QStringLiteral("progressPercent")))
            result.messages << doc.object();
    }
    return result;
}

void TstPublisherCli::initTestCase()
{
    // Without the program each later test would fail with -2 and little explanation, so a missing
    // build is reported here with the path that was tried.
    QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    touch(m_project + QStringLiteral("/Hello.md"), "# Hello\n\nWorld.\n");
}

void TstPublisherCli::validation_data()
{
    // Each row holds the arguments, the exact exit status and a text that must occur somewhere in
    // the output. Help and version succeed; the other rows are usage errors and end with 255.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("valid"));
    QTest::newRow("help") << QStringList{"--publisher-cli", "-h"} << 0 << "  publish  Publish the project website";
    // The version is written out, so this row has to be changed together with the program's
    // version. The line breaks on both sides require the name and number to stand on a line of
    // their own.
    QTest::newRow("version") << QStringList{"--publisher-cli", "-v"} << 0 << "\nQuillory 1.3.12\n";
    QTest::newRow("no task") << QStringList{"--publisher-cli"} << 255 << "Available tasks are:";
    QTest::newRow("unknown option") << QStringList{"--publisher-cli", "--bogus"} << 255 << "Unknown option 'bogus'.";
    // The parent folder exists and "nope" does not, so the folder itself is what is refused. The
    // rows below pass a real, empty folder and so get as far as the complaint about the format or
    // the subdomain.
    QTest::newRow("missing folder") << QStringList{"--publisher-cli", "clean", "-p", project + "/nope"} << 255
                                    << "Please specify a valid project directory";
    QTest::newRow("missing format") << QStringList{"--publisher-cli", "export", "-p", project} << 255
                                    << "Please specify a format: 'site' or 'epub'";
    QTest::newRow("unknown format") << QStringList{"--publisher-cli", "export", "-p", project, "-f", "pdf"} << 255
                                    << "Please specify a format: 'site' or 'epub'";
    QTest::newRow("missing subdomain") << QStringList{"--publisher-cli", "publish", "-p", project} << 255
                                       << "Please specify a subdomain: [mysite].";
    // Task names are case-sensitive: "Export" is not "export". The line break at the end shows
    // that nothing follows the list of tasks on that line.
    QTest::newRow("misspelt task") << QStringList{"--publisher-cli", "Export", "-p", project} << 255
                                   << "Unknown task 'Export'. The tasks are: 'clean', 'export', 'run', 'publish'\n";
}

void TstPublisherCli::validation()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const Result result = run(args);
    QCOMPARE(result.exitCode, exitCode);
    // Shows only the last 600 characters on failure, to keep a long help text out of the log.
    QVERIFY2(result.out.contains(expected), qPrintable(result.out.right(600)));
}

void TstPublisherCli::otherStartsAreGraphical()
{
    // Without a display the graphical mode says so and ends; the publisher
    // mode would never look for one.
    for (const QStringList &args : {QStringList{}, QStringList{"--PUBLISHER-CLI"}, QStringList{"-h", "--publisher-cli"}}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A platform set here, such as "offscreen", would let the graphical mode start without a
        // display. run() can set HOME but not remove variables, so the process is set up by hand.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), args);
        QVERIFY(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAll());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The status differs from the 255 of a publisher usage error, so a start that slipped into
        // publisher mode would be noticed.
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral("no display to show the window on")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("--publisher-cli -h")), qPrintable(out));
    }
}

void TstPublisherCli::noTaskCreatesNoDatabase()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("untouched"));
    const QString cwd = TestEnvironment::makeTempDir(QStringLiteral("cwd"));
    // A working folder of its own, so that a file created by a relative path would show up in cwd.
    QCOMPARE(run({"--publisher-cli", "-h", "-p", project}, cwd).exitCode, 0);
    QCOMPARE(run({"--publisher-cli", "exprot", "-p", project}, cwd).exitCode, 255);
    QVERIFY(listTree(project).isEmpty());
    QVERIFY(listTree(cwd).isEmpty());
    // The whole home is searched, so a database left by an earlier slot would be found as well.
    // This slot therefore stands before those that carry out real tasks.
    QDirIterator it(TestEnvironment::homePath(), {QStringLiteral("appconfig"), QStringLiteral(".qyconfig")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The message may be evaluated even when the check holds, so next() is called only if there is
    // an entry to return.
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

// A word that names no task is refused before anything is done, also beside
// tasks that would empty or fill the output folder; the same command spelt
// right then does its work.
void TstPublisherCli::misspeltTaskDoesNothing_data()
{
    QTest::addColumn<QStringList>("tasks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("correctTasks");
    const QString tasksThere = QStringLiteral(". The tasks are: 'clean', 'export', 'run', 'publish'\n");
    QTest::newRow("alone") << QStringList{"exprot"} << "Unknown task 'exprot'" + tasksThere
                           << QStringList{"export"};
    QTest::newRow("beside a real task") << QStringList{"clean", "exprot"} << "Unknown task 'exprot'" + tasksThere
                                        << QStringList{"clean", "export"};
    QTest::newRow("after real tasks") << QStringList{"clean", "export", "pubilsh"}
                                      << "Unknown task 'pubilsh'" + tasksThere << QStringList{"clean", "export"};
    // "Clean" is given twice but named once, the names keep the order in which they were typed,
    // and the wording changes to the plural. The valid "export" between them is not listed.
    QTest::newRow("two of them") << QStringList{"Clean", "export", "exprot", "Clean"}
                                 << "Unknown tasks 'Clean', 'exprot'" + tasksThere << QStringList{"clean", "export"};
}

void TstPublisherCli::misspeltTaskDoesNothing()
{
    QFETCH(QStringList, tasks);
    QFETCH(QString, message);
    QFETCH(QStringList, correctTasks);
    const QString cwd = TestEnvironment::makeTempDir(QStringLiteral("misspelt-cwd"));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("misspelt"));
    touch(project + QStringLiteral("/Hello.md"), "# Hello\n\nWorld.\n");
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("misspelt-out"));
    touch(output + QStringLiteral("/earlier.html"), "<p>earlier</p>");
    const QStringList projectBefore = checksumTree(project);
    const QStringList outputBefore = checksumTree(output);
    // Complete and valid options, so the misspelt word is the one thing wrong with the command.
    const QStringList options{"-p", project, "-o", output, "-f", "site"};

    const Result refused = run(QStringList{"--publisher-cli"} + tasks + options, cwd);
    QCOMPARE(refused.exitCode, 255);
    QVERIFY2(refused.out.contains(message), qPrintable(refused.out));
    // "Executing" begins the line printed when a task starts (see cleanKeepsPatterns), so its
    // absence shows that the valid tasks beside the misspelt one were not begun either.
    QVERIFY2(!refused.out.contains(QStringLiteral("Executing")), qPrintable(refused.out));
    // The refusal is plain text: no progress line and no done line is printed.
    QVERIFY(refused.messages.isEmpty());
    QCOMPARE(checksumTree(project), projectBefore);
    QCOMPARE(checksumTree(output), outputBefore);
    QCOMPARE(listTree(cwd), QStringList());

    // The counterpart to the refusal: with the same options and correct names the command
    // succeeds, so the first run failed because of the spelling and not because of the folders.
    const Result done = run(QStringList{"--publisher-cli"} + correctTasks + options, cwd);
    QVERIFY2(done.exitCode == 0, qPrintable(done.out));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/hello.html")));
    // Without "clean" an export leaves the foreign file earlier.html in place; with it the file
    // goes.
    QCOMPARE(QFileInfo::exists(output + QStringLiteral("/earlier.html")), !correctTasks.contains("clean"));
}

void TstPublisherCli::cleanKeepsPatterns_data()
{
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("outputExists");
    // A null string means that -k is not passed at all, and then the output folder itself is
    // deleted. The test tells the cases apart with isNull().
    QTest::newRow("no -k") << QString() << QStringList() << false;
    // -k is passed but names no pattern after splitting at commas and trimming. Nothing is kept,
    // yet the emptied folder stays, unlike without -k.
    QTest::newRow("separators only") << QStringLiteral(" , ,") << QStringList() << true;
    QTest::newRow("file and folder") << QStringLiteral("CNAME, images/*")
                                     << QStringList{"CNAME", "images", "images/a.png", "images/deep", "images/deep/b.png"}
                                     << true;
    // "*.png" matches top.png but not images/a.png, so the whole images folder is deleted.
    QTest::newRow("wildcard does not cross folders") << QStringLiteral("*.png")
                                                     << QStringList{"top.png"} << true;
}

void TstPublisherCli::cleanKeepsPatterns()
{
    QFETCH(QString, keep);
    QFETCH(QStringList, left);
    QFETCH(bool, outputExists);
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("out"));
    // One set of files for all rows. It includes a hidden folder, which has to go as well;
    // listTree would show it if it stayed.
    for (const char *file : {"CNAME", "index.html", "top.png", "images/a.png", "images/deep/b.png", "notes/n.html",
                             ".hidden/x"})
        touch(output + QLatin1Char('/') + QLatin1String(file));
    QStringList args{"--publisher-cli", "clean", "-p", m_project, "-o", output};
    if (!keep.isNull())
        args << "-k" << keep;
    const Result result = run(args);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QStringLiteral("Executing 'clean' task...")));
    QCOMPARE(QFileInfo::exists(output), outputExists);
    // Comparing the full listing catches both a kept file that was deleted and a leftover that
    // should be gone.
    if (outputExists)
        QCOMPARE(listTree(output), left);
}

// One sandbox for every refusal: a home folder and a project beside each
// other, links to them, a theme folder that a project's site folder links to.
void TstPublisherCli::cleanRefusesDangerousFolders_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QString>("reason");

    // Links in the path of the temporary folder itself are resolved first, so the links made below
    // are the ones that matter.
    m_sandbox = QFileInfo(TestEnvironment::makeTempDir(QStringLiteral("refuse"))).canonicalFilePath();
    const QString s = m_sandbox;
    m_sandboxHome = s + QStringLiteral("/users/me");
    touch(m_sandboxHome + QStringLiteral("/diary.txt"), "dear diary");
    touch(m_sandboxHome + QStringLiteral("/.config/app.conf"), "[a]\nb=1\n");
    const QString project = s + QStringLiteral("/work/project");
    touch(project + QStringLiteral("/Hello.md"), "# Hello\n");
    touch(project + QStringLiteral("/notes/a.md"), "# A\n");
    touch(project + QStringLiteral("/notes/pic.png"), "png");
    // The document lies two levels down and its parent holds just a picture, so the program has to
    // search the whole subtree to refuse "deep".
    touch(project + QStringLiteral("/deep/sub/b.rtxt"), "<h1>B</h1>");
    touch(project + QStringLiteral("/deep/img.png"), "png");
    touch(project + QStringLiteral("/__site__/about.html"), "<p>about</p>");
    touch(project + QStringLiteral("/__site__/images/logo.png"), "png");
    touch(project + QStringLiteral("/__output__/index.html"), "<p>old</p>");
    link(project + QStringLiteral("/__site__"), project + QStringLiteral("/site-link"));
    link(project + QStringLiteral("/notes"), project + QStringLiteral("/out-link"));
    link(s + QStringLiteral("/users"), s + QStringLiteral("/links/users"));
    link(project, s + QStringLiteral("/links/project"));
    link(project + QStringLiteral("/notes"), s + QStringLiteral("/links/notes"));
    const QString themed = s + QStringLiteral("/work/themed");
    touch(themed + QStringLiteral("/Page.md"), "# Page\n");
    touch(s + QStringLiteral("/theme/style.css"), "p{}");
    // The theme lies outside the project and becomes part of it through this link. Cleaning it
    // would empty the project's site folder.
    link(s + QStringLiteral("/theme"), themed + QStringLiteral("/__site__"));
    touch(s + QStringLiteral("/out/index.html"), "<p>site</p>");
    // A home the program has started in before: what it keeps there on any
    // start is in place, so the listing shows what cleaning alone changes.
    QCOMPARE(run({"--publisher-cli", "-v"}, {}, m_sandboxHome).exitCode, 0);

    const QString home = QStringLiteral("the output directory is the home directory");
    const QString holdsHome = QStringLiteral("the output directory contains the home directory");
    const QString holdsProject = QStringLiteral("the output directory is or contains the project directory");
    const QString site = QStringLiteral("the output directory is or lies inside the project's site folder");
    const QString documents = QStringLiteral("the output directory holds documents of the project");
    const QString pattern = QStringLiteral("the pattern of files to keep \"[\" is not valid");
    // The real program is told to clean "/" here, so the row relies on the refusal coming before
    // any deletion. It also passes a pattern, which shows that -k does not lift the refusal.
    QTest::newRow("root") << project << "/" << "nothing" << "the output directory is the root directory";
    QTest::newRow("home") << project << m_sandboxHome << QString() << home;
    QTest::newRow("home with slash") << project << m_sandboxHome + "/" << QString() << home;
    // A folder above the home has a reason of its own: "users" contains "users/me", whereas the
    // rows above name the home itself.
    QTest::newRow("holds the home") << project << s + "/users" << QString() << holdsHome;
    QTest::newRow("link to what holds the home") << project << s + "/links/users" << QString() << holdsHome;
    // The link is in the middle of the path: links/users/me leads to users/me. Comparing the
    // written paths would not find the home, so the program has to resolve them.
    QTest::newRow("home through a link") << project << s + "/links/users/me" << QString() << home;
    QTest::newRow("project itself") << project << project << QString() << holdsProject;
    QTest::newRow("project with slash") << project << project + "/" << QString() << holdsProject;
    QTest::newRow("holds the project") << project << s + "/work" << QString() << holdsProject;
    QTest::newRow("link to the project") << project << s + "/links/project" << QString() << holdsProject;
    QTest::newRow("document folder") << project << project + "/notes" << QString() << documents;
    QTest::newRow("documents further down") << project << project + "/deep" << QString() << documents;
    QTest::newRow("link to a document folder") << project << s + "/links/notes" << QString() << documents;
    QTest::newRow("link inside the project") << project << project + "/out-link" << QString() << documents;
    QTest::newRow("site folder") << project << project + "/__site__" << QString() << site;
    QTest::newRow("inside the site folder") << project << project + "/__site__/images" << QString() << site;
    // The name "site-link" lies outside __site__ as written and leads into it once resolved; the
    // pattern makes no difference.
    QTest::newRow("link to the site folder") << project << project + "/site-link" << "x" << site;
    QTest::newRow("theme the site folder links to") << themed << s + "/theme" << QString() << site;
    // The folder "out" would be fine to clean; the pattern alone is at fault.
    QTest::newRow("invalid keep pattern") << project << s + "/out" << "[" << pattern;
    // One bad pattern stops the whole task, and the message names "[" alone rather than the full
    // list. Going on with "*.css" would delete files the user meant to keep.
    QTest::newRow("one invalid pattern among good ones") << project << s + "/out" << "*.css, [" << pattern;
}

void TstPublisherCli::cleanRefusesDangerousFolders()
{
    QFETCH(QString, project);
    QFETCH(QString, output);
    QFETCH(QString, keep);
    QFETCH(QString, reason);
    const QStringList before = checksumTree(m_sandbox);
    // Makes sure the listing really covers the sandbox with its contents. Two empty listings would
    // be equal and the comparison at the end would prove nothing.
    QVERIFY(before.contains(QStringLiteral("users/me/diary.txt ")
                            + QCryptographicHash::hash("dear diary", QCryptographicHash::Sha256).toHex()));
    QStringList args{"--publisher-cli", "clean", "-p", project, "-o", output};
    if (!keep.isNull())
        args << "-k" << keep;
    const Result result = run(args, {}, m_sandboxHome);
    // A refusal is a normal end with a failing status, so a program that was stopped for taking
    // too long does not count.
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out));
    QVERIFY(!result.messages.isEmpty());
    const QJsonObject done = result.messages.last();
    QVERIFY(done.value("done").toBool());
    const QString message = done.value("message").toString();
    QVERIFY2(message.startsWith(QStringLiteral("Refused to clean the output directory ")), qPrintable(message));
    // The message gives the folder first and the reason last. Checking the end proves that the row
    // was refused for its own reason and not by some other rule.
    QVERIFY2(message.endsWith(reason), qPrintable(message));
    // The whole sandbox is compared, not just the output folder, since a wrongly resolved link
    // could lead the deletion to another place.
    QCOMPARE(checksumTree(m_sandbox), before);
}

// An output folder inside the project that holds no documents (the default
// "__output__") is cleaned as before; the rest of the project stays.
void TstPublisherCli::cleanAcceptsOutputInsideProject()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("inside"));
    touch(project + QStringLiteral("/Hello.md"), "# Hello\n");
    // The files are made by hand in the shape of an export: hello.html is the page of Hello.md.
    // The text file robots.txt must not make the folder count as one that holds documents.
    touch(project + QStringLiteral("/__output__/hello.html"), "<p>old</p>");
    touch(project + QStringLiteral("/__output__/notes/a.html"), "<p>old</p>");
    touch(project + QStringLiteral("/__output__/sitemap.xml"), "<urlset/>");
    touch(project + QStringLiteral("/__output__/robots.txt"), "User-agent: *");
    // No -o is passed, so the program chooses its default folder, and without -k it removes that
    // folder completely.
    const Result result = run({"--publisher-cli", "clean", "-p", project});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out));
    QVERIFY(!QFileInfo::exists(project + QStringLiteral("/__output__")));
    QVERIFY(QFileInfo::exists(project + QStringLiteral("/Hello.md")));
}

// A clean that cannot delete everything says so in its last line, naming the
// folder and what stayed, and fails.
void TstPublisherCli::failedCleanSaysWhy_data()
{
    QTest::addColumn<QString>("keep");
    // The two rows reach deletion in different ways: without patterns the folder goes as a whole,
    // with them the entries that match none are removed.
    QTest::newRow("whole folder") << QString();
    QTest::newRow("with patterns") << QStringLiteral("*.css");
}

void TstPublisherCli::failedCleanSaysWhy()
{
    QFETCH(QString, keep);
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("stuck"));
    const QString stuck = output + QStringLiteral("/locked/page.html");
    touch(stuck, "<p>x</p>");
    touch(output + QStringLiteral("/other.html"), "<p>y</p>");
    // Root may delete a read-only folder's files; an immutable file stops anyone.
    const bool immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}) == 0;
    if (!immutable) {
        if (geteuid() == 0)
            QSKIP("neither an immutable file nor a read-only folder stops this user from deleting");
        // Deleting a file needs write permission on its folder, not on the file, so "locked" is
        // the one to lose it. Reading and entering it stay possible.
        QFile::setPermissions(output + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
    }
    QStringList args{"--publisher-cli", "clean", "-p", m_project, "-o", output};
    if (!keep.isNull())
        args << "-k" << keep;
    const Result result = run(args);
    // Undone before the first check, because a failed check returns at once and the locked file
    // would then keep the temporary folder from being removed.
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuck});
    else
        QFile::setPermissions(output + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(result.exitCode != 0, qPrintable(result.out));
    QVERIFY(!result.messages.isEmpty());
    const QJsonObject done = result.messages.last();
    QVERIFY(done.value("done").toBool());
    const QString message = done.value("message").toString();
    // Names the folder exactly as it was passed with -o.
    QVERIFY2(message.startsWith(QStringLiteral("Failed to clean the output directory ") + output), qPrintable(message));
    QVERIFY(QFileInfo::exists(stuck));
}

// A project database that cannot be read must not let the export publish
// documents it marks as drafts; the file is left as it was for repair.
void TstPublisherCli::damagedDatabaseStopsTheExport_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated") << "truncated" << "it is damaged";
    QTest::newRow("not a database") << "text" << "it is not a database";
    QTest::newRow("a folder") << "folder" << "it is not a file";
}

void TstPublisherCli::damagedDatabaseStopsTheExport()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("damaged"));
    touch(project + QStringLiteral("/Public.md"), "# Public\n");
    // The text says nothing about being a draft; that is recorded in the database alone. An export
    // that went on with an empty database would publish this page.
    touch(project + QStringLiteral("/Secret Draft.md"), "# Secret Draft\n");
    const QString database = project + QStringLiteral("/.qyconfig");
    {
        // The block ends this handle to the database before the file is cut or replaced below.
        auto db = ProjectConfigDatabase::create(project);
        FileMetadata draft(project + QStringLiteral("/Secret Draft.md"));
        draft.setIsDraft(true);
        db->fileMetadataDao.addOrUpdate(draft);
        // Enough rows that the file spans many pages.
        for (int i = 0; i < 300; ++i) {
            FileMetadata other(project + QStringLiteral("/other-%1.md").arg(i));
            other.setAuthorName(QString(200, QLatin1Char('a' + i % 26)));
            db->fileMetadataDao.addOrUpdate(other);
        }
    }
    if (damage == QLatin1String("truncated")) {
        QFile file(database);
        QVERIFY(file.size() > 16384);
        // The beginning of the file survives, so it still looks like a database and is reported as
        // damaged, not as something else.
        QVERIFY(file.resize(file.size() / 2));
    } else if (damage == QLatin1String("text")) {
        QVERIFY(QFile::remove(database));
        // touch() writes the file anew at the same path, with content that has nothing of a
        // database from the first byte on.
        touch(database, "these are not the bytes of a database\n");
    } else {
        QVERIFY(QFile::remove(database));
        QVERIFY(QDir().mkpath(database));
    }
    // Taken after the damage: what must survive is the damaged file itself, and no new file may
    // appear beside it.
    const QStringList before = checksumTree(project);

    const QString output = TestEnvironment::makeTempDir(QStringLiteral("damaged-site"));
    const Result result = run({"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"});
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out));
    QVERIFY(!result.messages.isEmpty());
    const QJsonObject done = result.messages.last();
    QVERIFY(done.value("done").toBool());
    const QString message = done.value("message").toString();
    // The full path tells the user which file to repair, and the reason has to fit the kind of
    // damage.
    QVERIFY2(message.contains(database) && message.contains(reason), qPrintable(message));
    QCOMPARE(checksumTree(project), before);
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/secret-draft.html")));
}

// A document or custom page that cannot be read gets no page (an empty one
// used to be written) and the export says so. Root reads any file, so the
// program then runs without the right to override file permissions.
void TstPublisherCli::unreadableSourcesFailTheExport()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("unreadable"));
    touch(project + QStringLiteral("/Open.md"), "# Open\n\nText.\n");
    touch(project + QStringLiteral("/Locked.md"), "# Locked\n\nPrivate.\n");
    touch(project + QStringLiteral("/__site__/private.html"), "<p>private page</p>");
    // An empty set of permissions: nobody may read, write or execute, the owner included.
    for (const char *file : {"/Locked.md", "/__site__/private.html"})
        QVERIFY(QFile::setPermissions(project + QLatin1String(file), QFileDevice::Permissions()));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("unreadable-site"));
    QStringList args{"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"};
    QString program;
    if (geteuid() == 0) {
        // Each prepend goes to the front, so the last one comes first. The command becomes
        // setpriv, its option, our program, then --publisher-cli and the rest.
        args.prepend(TstPublisherCli::program());
        // These two capabilities let root pass over file permissions. Once they are out of the
        // bounding set, a program started from here cannot regain them, and root is held to the
        // permission bits like other users.
        args.prepend(QStringLiteral("--bounding-set=-dac_override,-dac_read_search"));
        program = QStringLiteral("setpriv");
    }
    const Result result = run(args, {}, {}, program);
    // Readable again before the checks, which may return early.
    for (const char *file : {"/Locked.md", "/__site__/private.html"})
        QFile::setPermissions(project + QLatin1String(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out));
    QStringList failures;
    for (const QJsonObject &message : result.messages) {
        if (message.value("message").toString().startsWith(QStringLiteral("Failed to render ")))
            failures << message.value("message").toString();
    }
    // The order in which the program reports is not part of the test. After sorting, "Locked.md"
    // comes before "__site__", since capitals sort before the underscore.
    failures.sort();
    QCOMPARE(failures, QStringList({QStringLiteral("Failed to render Locked.md: the file cannot be read"),
                                    QStringLiteral("Failed to render __site__/private.html: the file cannot be read")}));
    QVERIFY(result.messages.last().value("done").toBool());
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/locked.html")));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/private.html")));
    // The readable document is still exported: one bad source fails the run but does not stop the
    // other pages.
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/open.html")));
    QCOMPARE(SiteLinkCheck::problems(output), QStringList());
}

void TstPublisherCli::namesThatAreNotUtf8AreNamed()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("bytenames"));
    touch(project + QStringLiteral("/Open.md"), "# Open\n\nText.\n");
    for (const QByteArray &name : ByteNamedFiles::fixtureNames())
        QVERIFY(ByteNamedFiles::write(QFile::encodeName(project) + '/' + name, "# Never seen\n"));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("bytenames-site"));
    const Result result = run({"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"});
    // Unlike an unreadable file, a name that cannot be used is reported without failing the
    // export.
    QCOMPARE(result.exitCode, 0);
    QStringList leftOut;
    for (const QJsonObject &message : result.messages) {
        // Keeps the part before the first colon, so the test does not depend on the wording of the
        // reason.
        if (message.value("message").toString().startsWith(QStringLiteral("Left out ")))
            leftOut << message.value("message").toString().section(QLatin1Char(':'), 0, 0);
    }
    leftOut.sort();
    // U+FFFD takes the place of the byte that could not be decoded, so the user can still
    // recognise the file.
    QCOMPARE(leftOut, QStringList({QStringLiteral("Left out Sub/x\uFFFDy.md"), QStringLiteral("Left out bad\uFFFD.md"),
                                   QStringLiteral("Left out lone\uFFFD.md")}));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/open.html")));
    // Nothing of the project was changed or lost.
    QCOMPARE(ByteNamedFiles::readTree(QFile::encodeName(project) + "/Sub").keys(), QList<QByteArray>{"x\xffy.md"});
}

void TstPublisherCli::exportPrintsProgress()
{
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
    const Result result = run({"--publisher-cli", "export", "-p", m_project, "-o", output, "-f", "site"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.messages.isEmpty());
    // One below the smallest percentage, so a first message with 0 passes. Equal values in a row
    // are allowed, a step back is not.
    int last = -1;
    for (const QJsonObject &message : result.messages) {
        // A successful generation prints no done line.
        QCOMPARE(message.value("done").toBool(), false);
        const int percent = message.value("progressPercent").toInt();
        QVERIFY2(percent >= last, qPrintable(result.out));
        last = percent;
    }
    QCOMPARE(result.messages.first().value("message").toString(), QStringLiteral("Processing site assets..."));
    // The progress lines stop at 95. A success is therefore known from the exit status, and a
    // reader waiting for 100 or for a done line would wait in vain.
    QCOMPARE(result.messages.last().value("progressPercent").toInt(), 95);
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/hello.html")));
}

// Folders named relative to the working directory give the same site as
// absolute ones: the documents are found and the output lands beside.
void TstPublisherCli::exportWithRelativeFolders()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("relative"));
    // The picture path is relative to the document: "../pic.png" from Notes leads to pic.png in
    // the project folder.
    touch(project + QStringLiteral("/Notes/Deep.md"), "# Deep\n\n![pic](../pic.png)\n");
    touch(project + QStringLiteral("/pic.png"), "png");
    // The parent of the project is the working folder, so the bare folder name is enough for -p.
    // The output folder is named with "./" in front and a slash behind, and does not exist yet.
    const QString workingDir = QFileInfo(project).absolutePath();
    const QString projectName = QFileInfo(project).fileName();
    const QString outputName = projectName + QStringLiteral("-site");
    const Result result = run({"--publisher-cli", "export", "-p", projectName, "-o", "./" + outputName + "/", "-f",
                               "site"},
                              workingDir);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out));
    const QString output = workingDir + QLatin1Char('/') + outputName;
    QVERIFY2(QFileInfo::exists(output + QStringLiteral("/notes/deep.html")), qPrintable(listTree(output).join(' ')));
    // The page for the folder Notes, which is exported although no document has that name.
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/notes.html")));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/pic.png")));
}

// An output folder inside the project is taken only when it is empty or
// holds an earlier export; a folder of the project's pictures is refused by
// clean and export alike, and nothing of it is deleted.
void TstPublisherCli::outputFolderInsideProject_data()
{
    QTest::addColumn<QString>("folder"); // relative to the project, or "outside"
    QTest::addColumn<QString>("content"); // "pictures", "empty", "earlier export", "other site"
    QTest::addColumn<QStringList>("tasks");
    QTest::addColumn<QString>("refusal"); // the start of the done line; empty when allowed

    const QString cleanRefused = QStringLiteral("Refused to clean the output directory ");
    const QString exportRefused = QStringLiteral("Refused to write the site into the output directory: ");
    const QStringList cleanExport{"clean", "export"};
    QTest::newRow("picture folder, clean") << "images" << "pictures" << QStringList{"clean"} << cleanRefused;
    QTest::newRow("picture folder, export") << "images" << "pictures" << QStringList{"export"} << exportRefused;
    // The refusal by "clean" has to end the run. If "export" went on and refused as well, its done
    // line would be the last one and the start of the message would differ.
    QTest::newRow("picture folder, clean export") << "images" << "pictures" << cleanExport << cleanRefused;
    // The option stands in the tasks column, since the test places that list ahead of the common
    // options.
    QTest::newRow("picture folder with keep patterns") << "images" << "pictures" << QStringList{"clean", "-k", "*.css"}
                                                       << cleanRefused;
    QTest::newRow("empty __output__") << "__output__" << "empty" << cleanExport << QString();
    QTest::newRow("__output__ with an earlier export") << "__output__" << "earlier export" << cleanExport << QString();
    QTest::newRow("folder outside the project") << "outside" << "other site" << cleanExport << QString();
}

void TstPublisherCli::outputFolderInsideProject()
{
    QFETCH(QString, folder);
    QFETCH(QString, content);
    QFETCH(QStringList, tasks);
    QFETCH(QString, refusal);
    const QString project = copySample(QStringLiteral("inside-output"));
    QVERIFY(!project.isEmpty());
    // "outside" is a marker and not a folder name; the other values are joined to the project
    // path.
    const QString output = folder == QLatin1String("outside")
        ? TestEnvironment::makeTempDir(QStringLiteral("outside-output"))
        : QDir(project).filePath(folder);
    if (content == QLatin1String("empty")) {
        QVERIFY(QDir().mkpath(output));
    } else if (content == QLatin1String("earlier export")) {
        const Result earlier = run({"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"});
        QVERIFY2(earlier.exitCode == 0, qPrintable(earlier.out));
        // A file that no export wrote, inside a folder that does hold an export. The folder must
        // still be accepted, and "clean" must remove the file with the rest.
        touch(output + QStringLiteral("/stale/old.html"), "<p>page of a document since removed</p>");
    } else if (content == QLatin1String("other site")) {
        touch(output + QStringLiteral("/old.html"), "<p>old</p>");
    }
    // An allowed folder inside the project is the site's: what it holds may change.
    const QString siteInside = refusal.isEmpty() && folder != QLatin1String("outside") ? output : QString();
    const QStringList before = projectFiles(project, siteInside);
    const QStringList picturesBefore = checksumTree(project + QStringLiteral("/images"));
    // Guards the comparison: if the sample had no pictures, unchanged pictures would prove
    // nothing.
    QVERIFY(picturesBefore.size() >= 2);

    const QStringList args = QStringList{"--publisher-cli"} + tasks
        + QStringList{"-p", project, "-o", output, "-f", "site"};
    const Result result = run(args);
    // Checked for refused and allowed rows alike, before the two part ways.
    QCOMPARE(checksumTree(project + QStringLiteral("/images")), picturesBefore);
    if (!refusal.isEmpty()) {
        QVERIFY2(result.exitCode != 0 && result.exitCode != -2, qPrintable(result.out));
        const QString message = doneMessage(result);
        QVERIFY2(message.startsWith(refusal), qPrintable(result.out));
        QVERIFY2(message.contains(QStringLiteral("the output directory holds files of the project that no export wrote, "
                                                 "such as \"")),
                 qPrintable(message));
        QCOMPARE(projectFiles(project, siteInside), before);
        return;
    }
    QVERIFY2(result.exitCode == 0, qPrintable(result.out));
    // An allowed run may change the output folder and the database, but no source file.
    QCOMPARE(projectFiles(project, siteInside), before);
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/welcome.html")));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/images/beds.png")));
    // Has an effect in the "outside" row, where this file was placed; the next check does the same
    // for the earlier export.
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/old.html")));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/stale")));
}

void TstPublisherCli::exportOntoFullDisk_data()
{
    QTest::addColumn<QStringList>("changedDocuments");
    // Even without a changed document an export has something to write: the content of
    // lunr-timestamp.txt differs each time, as reExportLeavesUnchangedFilesAlone shows. So the
    // full disk is met in this row too.
    QTest::newRow("nothing changed") << QStringList();
    QTest::newRow("some pages changed") << QStringList{QStringLiteral("Seasons/Autumn.md"),
                                                       QStringLiteral("Recipes/Tomato Soup.md")};
}

// A re-export onto a full disk fails, says which file could not be written
// and why, and leaves the earlier site as it was: no file emptied, cut or
// removed, no temporary file left.
void TstPublisherCli::exportOntoFullDisk()
{
    QFETCH(QStringList, changedDocuments);
    // 3 MiB: the first export has to fit, and filling up the rest stays quick. Where such a file
    // system cannot be mounted, the test is skipped.
    SmallFileSystem disk(3 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString project = copySample(QStringLiteral("full-disk"));
    QVERIFY(!project.isEmpty());
    const QString output = disk.filePath(QStringLiteral("site"));
    const QStringList args{"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"};
    const Result first = run(args);
    QVERIFY2(first.exitCode == 0, qPrintable(first.out));
    const QStringList before = checksumTree(output);
    // Makes sure the listing holds the kinds of file that must survive: search data, document
    // list, a page, a picture.
    for (const char *file : {"lunr-documents.json", "lunr-timestamp.txt", "document-list-1.json", "sitemap.xml",
                             "robots.txt", "welcome.html", "images/beds.png"})
        QVERIFY2(before.join('\n').contains(QLatin1String(file)), file);
    for (const QString &document : changedDocuments) {
        QFile file(QDir(project).filePath(document));
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n\nA line added since the last export.\n");
    }
    // Comes after the first export and before the failing one, so any time stamp that differs
    // later was set by a later run.
    ageFiles(output);

    QVERIFY(disk.fill());
    const Result full = run(args);
    QVERIFY2(full.exitCode != 0 && full.exitCode != -2, qPrintable(full.out));
    const QString message = doneMessage(full);
    const QString start = QStringLiteral("Failed to write ") + output + QLatin1Char('/');
    QVERIFY2(message.startsWith(start) && message.endsWith(QStringLiteral(": No space left on device")),
             qPrintable(full.out));
    // Starting one character early keeps the slash: "Failed to write <output>/sitemap.xml: No
    // space..." gives "/sitemap.xml". Joined to the output folder and made relative again, it
    // becomes "sitemap.xml".
    const QString named = message.mid(start.size() - 1).section(QLatin1Char(':'), 0, 0);
    // The file named must be one of the earlier site, so the user sees its final name and not that
    // of a temporary file.
    QVERIFY2(before.join('\n').contains(QDir(output).relativeFilePath(output + named)), qPrintable(named));
    QCOMPARE(checksumTree(output), before);
    // Stricter than the checksums: a file rewritten with the same bytes would be found here.
    QCOMPARE(touchedFiles(output), QStringList());

    // With room again the export succeeds and changes the site; only the
    // files whose bytes changed are written.
    disk.release();
    const Result again = run(args);
    QVERIFY2(again.exitCode == 0, qPrintable(again.out));
    const QStringList after = checksumTree(output);
    QVERIFY(after != before);
    // The lists can be compared directly because both are sorted by path. A file in the first list
    // alone was written needlessly; a new folder would appear in the second list alone.
    QCOMPARE(touchedFiles(output), changedLines(after, before));
    for (const QString &document : changedDocuments) {
        // Builds the page name from the document: "Recipes/Tomato Soup.md" gives "recipes", a
        // slash, "tomato-soup" and ".html", so recipes/tomato-soup.html.
        const QString page = QFileInfo(document).path().toLower() + QLatin1Char('/')
            + QFileInfo(document).completeBaseName().toLower().replace(QLatin1Char(' '), QLatin1Char('-'))
            + QStringLiteral(".html");
        QVERIFY2(changedLines(after, before).contains(page), qPrintable(changedLines(after, before).join(' ')));
    }
}

// Exporting again into the folder of the last export writes only the files
// whose bytes change: the others keep their time stamps.
void TstPublisherCli::reExportLeavesUnchangedFilesAlone()
{
    const QString project = copySample(QStringLiteral("re-export"));
    QVERIFY(!project.isEmpty());
    // A subfolder that does not exist yet, so the first export creates it.
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("re-export-site")) + QStringLiteral("/site");
    const QStringList args{"--publisher-cli", "export", "-p", project, "-o", output, "-f", "site"};
    const Result first = run(args);
    QVERIFY2(first.exitCode == 0, qPrintable(first.out));
    const QStringList before = checksumTree(output);
    ageFiles(output);

    const Result unchanged = run(args);
    QVERIFY2(unchanged.exitCode == 0, qPrintable(unchanged.out));
    // The time stamp file is the one whose content changes with each export. If another file
    // appears here, its content depends on something other than the project.
    QCOMPARE(changedLines(checksumTree(output), before), QStringList{QStringLiteral("lunr-timestamp.txt")});
    QCOMPARE(touchedFiles(output), QStringList{QStringLiteral("lunr-timestamp.txt")});

    // Reset again, since the second export gave lunr-timestamp.txt a new time; what touchedFiles
    // reports below then comes from the third export alone.
    ageFiles(output);
    QFile document(project + QStringLiteral("/Welcome.md"));
    QVERIFY(document.open(QIODevice::Append));
    document.write("\n\nA line added since the last export.\n");
    // Closed so that the added line is on disk before the program reads the document.
    document.close();
    const QStringList second = checksumTree(output);
    const Result changed = run(args);
    QVERIFY2(changed.exitCode == 0, qPrintable(changed.out));
    const QStringList written = changedLines(checksumTree(output), second);
    // Other files may change along with the page, such as the search data, so the test requires
    // this page and leaves the rest of the list open.
    QVERIFY2(written.contains(QStringLiteral("welcome.html")), qPrintable(written.join(' ')));
    QVERIFY2(!written.contains(QStringLiteral("images/beds.png")), qPrintable(written.join(' ')));
    // The files written are exactly those whose bytes changed.
    QCOMPARE(touchedFiles(output), written);
    // No entry with ".part" in its path is left behind by the three exports.
    QCOMPARE(listTree(output).filter(QStringLiteral(".part")), QStringList());
}

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to be
// included at the end; without it the program would not link.
QUILLORY_TEST_MAIN_CORE(TstPublisherCli)
#include "tst_publishercli.moc"
