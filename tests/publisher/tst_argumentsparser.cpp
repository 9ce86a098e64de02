/*
 * Checks the command line parser from the outside, by the arguments object it returns and the text
 * it prints. Word lists go through parse(), which runs a new parser for each call while the
 * process's standard output points at a temporary file, so messages and help can be compared as
 * strings. One table of rows covers what is accepted or refused and with which first line; the
 * remaining tests look at copied options, tasks, help, version and the layout of the task list.
 * initTestCase() has to run first, because it sets the version that is printed and creates the
 * project folder that later calls name.
 */
#include "publisher/cli/ArgumentsParser.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {
// Runs the parser with standard output sent to a file, and hands back both.
struct Parsed
{
    InputArguments args;
    QString output;
};

Parsed parse(const QStringList &words)
{
    QTemporaryFile capture;
    capture.open();
    // Text buffered before this call must go to the real output now; flushed later, it would land
    // in the capture file.
    std::fflush(stdout);
    // dup() keeps a second descriptor for the real output, since dup2() replaces descriptor 1
    // itself. Working on the descriptor catches whatever the parser writes there, by whichever
    // stream.
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    ArgumentsParser parser;
    Parsed result;
    result.args = parser.parseArguments(QStringList{QStringLiteral("quillory")} + words);
    // What the parser left in the stdio buffer has to reach the file before descriptor 1 is
    // switched back, or it would be missing from the capture.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The writes moved the file offset, so reading starts again from zero.
    capture.seek(0);
    result.output = QString::fromUtf8(capture.readAll());
    return result;
}
} // namespace

class TstArgumentsParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validation_data();
    void validation();
    void optionsAreCopied();
    void tasksAreSetOnceInAnyOrder();
    void helpAndVersion();
    void taskListLayout();

private:
    QString m_project;
};

void TstArgumentsParser::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3.12"));
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
}

void TstArgumentsParser::validation_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("valid");
    // An empty first line means that validation() does not compare it.
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<bool>("printsHelp");

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("valid"));
    const QString missing = project + QStringLiteral("/missing");
    // Errors in the options themselves print one line without the help text; the refusals about
    // tasks, folder or format below print the help as well.
    QTest::newRow("unknown option") << QStringList{"--nope"} << false << "Unknown option 'nope'." << false;
    QTest::newRow("option without value") << QStringList{"export", "-p"} << false << "Missing value after '-p'." << false;
    QTest::newRow("nothing at all") << QStringList{} << false << "" << true;
    QTest::newRow("missing project folder") << QStringList{"clean", "-p", missing} << false
                                            << "Please specify a valid project directory" << true;
    QTest::newRow("no project folder") << QStringList{"clean"} << false
                                       << "Please specify a valid project directory" << true;
    // Both the format and the folder are missing here, and the first line has to be the one about
    // the format.
    QTest::newRow("export without format wins over folder")
        << QStringList{"export"} << false << "Please specify a format: 'site' or 'epub'" << true;
    QTest::newRow("publish without subdomain")
        << QStringList{"publish", "-p", project} << false
        << "Please specify a subdomain: [mysite]." + ArgumentsParser::hostingDomain() << true;
    QTest::newRow("export with format") << QStringList{"export", "-p", project, "-f", "site"} << true << "" << false;
    QTest::newRow("epub format") << QStringList{"export", "-p", project, "-f", "epub"} << true << "" << false;
    QTest::newRow("another format word") << QStringList{"export", "-p", project, "-f", "pdf"} << false
                                         << "Please specify a format: 'site' or 'epub'" << true;
    QTest::newRow("format in other case") << QStringList{"export", "-p", project, "-f", "Site"} << false
                                          << "Please specify a format: 'site' or 'epub'" << true;
    // The same "pdf" that export refuses passes here, because the format matters only together
    // with the export task.
    QTest::newRow("format without export") << QStringList{"clean", "-p", project, "-f", "pdf"} << true << "" << false;
    const QString tasksThere = QStringLiteral(". The tasks are: 'clean', 'export', 'run', 'publish'");
    QTest::newRow("task in other case is no task")
        << QStringList{"Export", "-p", project} << false << "Unknown task 'Export'" + tasksThere << true;
    QTest::newRow("unknown words only") << QStringList{"deploy", "now"} << false
                                        << "Unknown tasks 'deploy', 'now'" + tasksThere << true;
    QTest::newRow("unknown word beside a task")
        << QStringList{"clean", "exprot", "-p", project} << false << "Unknown task 'exprot'" + tasksThere << true;
    // Four things are wrong at once: no format, no subdomain, no folder and an unknown word. The
    // unknown word is reported, and named once although it is given twice.
    QTest::newRow("unknown word wins over the other checks")
        << QStringList{"export", "publish", "exprot", "exprot"} << false << "Unknown task 'exprot'" + tasksThere
        << true;
}

void TstArgumentsParser::validation()
{
    QFETCH(QStringList, words);
    QFETCH(bool, valid);
    QFETCH(QString, firstLine);
    QFETCH(bool, printsHelp);
    const Parsed parsed = parse(words);
    QCOMPARE(parsed.args.isValid(), valid);
    if (!firstLine.isEmpty())
        QCOMPARE(parsed.output.section(QLatin1Char('\n'), 0, 0), firstLine);
    QCOMPARE(parsed.output.contains(QStringLiteral("Available tasks are:")), printsHelp);
}

void TstArgumentsParser::optionsAreCopied()
{
    // The long "--projectDir" stands in for the "-p" used elsewhere, so both spellings of the
    // option are covered.
    const Parsed parsed = parse({"publish", "--projectDir", m_project, "-o", "/tmp/out", "-k", "CNAME;.git",
                                 "-b", "blog.example.site", "-c", "www.example.org", "-r", "v2"});
    QVERIFY(parsed.args.isValid());
    QCOMPARE(parsed.args.projectDir(), m_project);
    QCOMPARE(parsed.args.outputDir(), QStringLiteral("/tmp/out"));
    QCOMPARE(parsed.args.filesToKeep(), QStringLiteral("CNAME;.git"));
    QCOMPARE(parsed.args.subdomain(), QStringLiteral("blog.example.site"));
    QCOMPARE(parsed.args.customDomain(), QStringLiteral("www.example.org"));
    QCOMPARE(parsed.args.siteVersion(), QStringLiteral("v2"));
    QVERIFY(parsed.args.hasPublishTask());
    QVERIFY(parsed.output.isEmpty());
}

void TstArgumentsParser::tasksAreSetOnceInAnyOrder()
{
    // "clean" is given twice and the words are in no natural order; the result holds a flag for
    // each task, not a sequence.
    const Parsed parsed = parse({"run", "clean", "export", "clean", "-p", m_project, "-f", "site"});
    QVERIFY(parsed.args.isValid());
    QVERIFY(parsed.args.hasCleanTask());
    QVERIFY(parsed.args.hasExportTask());
    QVERIFY(parsed.args.hasRunTask());
    QVERIFY(!parsed.args.hasPublishTask());
}

void TstArgumentsParser::helpAndVersion()
{
    // Version alone is a valid command line without a task, unlike the empty one, which is
    // refused.
    Parsed parsed = parse({"-v"});
    QVERIFY(parsed.args.isValid());
    QVERIFY(!parsed.args.hasAnyTask());
    QCOMPARE(parsed.output, QStringLiteral("\nQuillory 1.3.12\n\n"));

    parsed = parse({"-h"});
    QVERIFY(parsed.args.isValid());
    QVERIFY(QRegularExpression(QStringLiteral("^\\nUsage: \\S+ \\[options\\] tasks\\.\\.\\.\\n")).match(parsed.output).hasMatch());
    QVERIFY(parsed.output.contains(QStringLiteral("Quillory Command Line Tools (qy)")));
    QVERIFY(parsed.output.endsWith(QStringLiteral("Publish the project website to Quillory hosting\n\n\n")));

    // Both: version first, then help.
    parsed = parse({"-h", "-v"});
    QVERIFY(parsed.output.startsWith(QStringLiteral("\nQuillory 1.3.12\n\n\nUsage:")));

    // Help does not stop the tasks.
    parsed = parse({"-h", "clean", "-p", m_project});
    QVERIFY(parsed.args.isValid());
    QVERIFY(parsed.args.hasCleanTask());
}

void TstArgumentsParser::taskListLayout()
{
    ArgumentsParser parser;
    QCOMPARE(parser.tasksHelpText(),
             QStringLiteral("\nAvailable tasks are:\n"
                            "  clean    Clean the exporting output directory\n"
                            "  export   Export a project as a website or an eBook\n"
                            "  run      Run a writing project as a website\n"
                            "  publish  Publish the project website to Quillory hosting\n"));
}

QUILLORY_TEST_MAIN_CORE(TstArgumentsParser)
#include "tst_argumentsparser.moc"
