#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Runs the real program in publisher mode, as the graphical application does.
class TstPublisherCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validation_data();
    void validation();
    void otherStartsSayWhatIsAvailable();
    void noTaskCreatesNoDatabase();
    void cleanKeepsPatterns_data();
    void cleanKeepsPatterns();
    void cleanRefusesDangerousFolders_data();
    void cleanRefusesDangerousFolders();
    void exportPrintsProgress();
    void exportWithRelativeFolders();

private:
    struct Result
    {
        int exitCode = -2;
        QString out;
        QList<QJsonObject> messages;
    };
    Result run(const QStringList &args, const QString &workingDir = {});
    static QString program();
    static void touch(const QString &path, const QByteArray &content = "x");
    static QStringList listTree(const QString &dir);

    QString m_project;
};

QString TstPublisherCli::program()
{
    return QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory");
}

void TstPublisherCli::touch(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QStringList TstPublisherCli::listTree(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

TstPublisherCli::Result TstPublisherCli::run(const QStringList &args, const QString &workingDir)
{
    QProcess process;
    process.setProgram(program());
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start();
    Result result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    result.out = QString::fromUtf8(process.readAll());
    for (const QString &line : result.out.split(QLatin1Char('\n'))) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (doc.isObject() && doc.object().contains(QStringLiteral("progressPercent")))
            result.messages << doc.object();
    }
    return result;
}

void TstPublisherCli::initTestCase()
{
    QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    touch(m_project + QStringLiteral("/Hello.md"), "# Hello\n\nWorld.\n");
}

void TstPublisherCli::validation_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("valid"));
    QTest::newRow("help") << QStringList{"--publisher-cli", "-h"} << 0 << "  publish  Publish the project website";
    QTest::newRow("version") << QStringList{"--publisher-cli", "-v"} << 0 << "\nQuillory 1.3.12\n";
    QTest::newRow("no task") << QStringList{"--publisher-cli"} << 255 << "Available tasks are:";
    QTest::newRow("unknown option") << QStringList{"--publisher-cli", "--bogus"} << 255 << "Unknown option 'bogus'.";
    QTest::newRow("missing folder") << QStringList{"--publisher-cli", "clean", "-p", project + "/nope"} << 255
                                    << "Please specify a valid project directory";
    QTest::newRow("missing format") << QStringList{"--publisher-cli", "export", "-p", project} << 255
                                    << "Please specify a format: 'site' or 'epub'";
    QTest::newRow("missing subdomain") << QStringList{"--publisher-cli", "publish", "-p", project} << 255
                                       << "Please specify a subdomain: [mysite].";
    QTest::newRow("misspelt task") << QStringList{"--publisher-cli", "Export", "-p", project} << 0 << "";
}

void TstPublisherCli::validation()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const Result result = run(args);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.out.contains(expected), qPrintable(result.out.right(600)));
}

void TstPublisherCli::otherStartsSayWhatIsAvailable()
{
    for (const QStringList &args : {QStringList{}, QStringList{"--PUBLISHER-CLI"}, QStringList{"-h", "--publisher-cli"}}) {
        const Result result = run(args);
        QVERIFY(result.exitCode != 0);
        QVERIFY2(result.out.contains(QStringLiteral("only the publisher mode is available")), qPrintable(result.out));
    }
}

void TstPublisherCli::noTaskCreatesNoDatabase()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("untouched"));
    const QString cwd = TestEnvironment::makeTempDir(QStringLiteral("cwd"));
    for (const QStringList &args : {QStringList{"--publisher-cli", "-h", "-p", project},
                                    QStringList{"--publisher-cli", "exprot", "-p", project}}) {
        QCOMPARE(run(args, cwd).exitCode, 0);
    }
    QVERIFY(listTree(project).isEmpty());
    QVERIFY(listTree(cwd).isEmpty());
    QDirIterator it(TestEnvironment::homePath(), {QStringLiteral("appconfig"), QStringLiteral(".qyconfig")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void TstPublisherCli::cleanKeepsPatterns_data()
{
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("outputExists");
    QTest::newRow("no -k") << QString() << QStringList() << false;
    QTest::newRow("separators only") << QStringLiteral(" , ,") << QStringList() << true;
    QTest::newRow("file and folder") << QStringLiteral("CNAME, images/*")
                                     << QStringList{"CNAME", "images", "images/a.png", "images/deep", "images/deep/b.png"}
                                     << true;
    QTest::newRow("wildcard does not cross folders") << QStringLiteral("*.png")
                                                     << QStringList{"top.png"} << true;
}

void TstPublisherCli::cleanKeepsPatterns()
{
    QFETCH(QString, keep);
    QFETCH(QStringList, left);
    QFETCH(bool, outputExists);
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("out"));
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
    if (outputExists)
        QCOMPARE(listTree(output), left);
}

void TstPublisherCli::cleanRefusesDangerousFolders_data()
{
    QTest::addColumn<QString>("output");
    const QString parent = QFileInfo(m_project).absolutePath();
    QTest::newRow("project itself") << m_project;
    QTest::newRow("project with slash") << m_project + QStringLiteral("/");
    QTest::newRow("contains the project") << parent;
    QTest::newRow("home") << TestEnvironment::homePath();
    QTest::newRow("root") << QStringLiteral("/");
}

void TstPublisherCli::cleanRefusesDangerousFolders()
{
    QFETCH(QString, output);
    const QStringList before = listTree(m_project);
    const Result result = run({"--publisher-cli", "clean", "-p", m_project, "-o", output, "-k", "nothing"});
    QVERIFY(result.exitCode != 0);
    QVERIFY(result.out.contains(QStringLiteral("Refused to clean")));
    QCOMPARE(listTree(m_project), before);
    QVERIFY(QFile::exists(m_project + QStringLiteral("/Hello.md")));
}

void TstPublisherCli::exportPrintsProgress()
{
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
    const Result result = run({"--publisher-cli", "export", "-p", m_project, "-o", output, "-f", "site"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.messages.isEmpty());
    int last = -1;
    for (const QJsonObject &message : result.messages) {
        // A successful generation prints no done line.
        QCOMPARE(message.value("done").toBool(), false);
        const int percent = message.value("progressPercent").toInt();
        QVERIFY2(percent >= last, qPrintable(result.out));
        last = percent;
    }
    QCOMPARE(result.messages.first().value("message").toString(), QStringLiteral("Processing site assets..."));
    QCOMPARE(result.messages.last().value("progressPercent").toInt(), 95);
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/hello.html")));
}

// Folders named relative to the working directory give the same site as
// absolute ones: the documents are found and the output lands beside.
void TstPublisherCli::exportWithRelativeFolders()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("relative"));
    touch(project + QStringLiteral("/Notes/Deep.md"), "# Deep\n\n![pic](../pic.png)\n");
    touch(project + QStringLiteral("/pic.png"), "png");
    const QString workingDir = QFileInfo(project).absolutePath();
    const QString projectName = QFileInfo(project).fileName();
    const QString outputName = projectName + QStringLiteral("-site");
    const Result result = run({"--publisher-cli", "export", "-p", projectName, "-o", "./" + outputName + "/", "-f",
                               "site"},
                              workingDir);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out));
    const QString output = workingDir + QLatin1Char('/') + outputName;
    QVERIFY2(QFileInfo::exists(output + QStringLiteral("/notes/deep.html")), qPrintable(listTree(output).join(' ')));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/notes.html")));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/pic.png")));
}

QUILLORY_TEST_MAIN_CORE(TstPublisherCli)
#include "tst_publishercli.moc"
