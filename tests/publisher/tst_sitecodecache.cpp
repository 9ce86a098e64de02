// Site exports keep the code blocks they highlighted: an export whose code
// was all codeCacheHighlighted before takes it from the kept file and never loads the
// highlighter; a changed block is codeCacheHighlighted afresh; a damaged or unwritable
// file changes nothing in the site.
#include "core/text/CodeBlockCache.h"
#include "core/text/CodeBlockHighlighter.h"
#include "core/text/CodeHighlightingEngine.h"
#include "publisher/cli/InputArguments.h"
#include "publisher/cli/PublisherCommandLine.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>

namespace {

struct CodeCacheFence
{
    const char *language;
    const char *code;
};
// The site's code blocks: two pages, two blocks each.
const CodeCacheFence CODECACHE_FENCES[] = {
    {"cpp", "int main() { return 0; }"},
    {"python", "print('hi')  # note"},
    {"bash", "echo \"$HOME\" | grep -c x"},
    {"json", "{\"a\": [1, 2], \"b\": null}"},
};

QByteArray codeCacheFence(const CodeCacheFence &block)
{
    return QByteArray("```") + block.language + "\n" + block.code + "\n```\n\n";
}

QString codeCacheProject()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Code Site"));
    QDir().mkpath(QDir(project).filePath(QStringLiteral("notes")));
    TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("notes/Alpha.md")),
                               "# Alpha\n\nTwo blocks.\n\n" + codeCacheFence(CODECACHE_FENCES[0]) + codeCacheFence(CODECACHE_FENCES[1]));
    TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("notes/Beta.md")),
                               "# Beta\n\nTwo more.\n\n" + codeCacheFence(CODECACHE_FENCES[2]) + codeCacheFence(CODECACHE_FENCES[3]));
    return project;
}

int codeCacheExport(const QString &project, const QString &output, QByteArray *printed = nullptr)
{
    InputArguments args;
    args.setProjectDir(project);
    args.setOutputDir(output);
    args.setExportFormat(QStringLiteral("site"));
    args.setExportTask(true);
    int status = -1;
    const QByteArray out = captureStdoutBytes([&] { status = PublisherCommandLine().execute(args); });
    if (printed)
        *printed = out;
    return status;
}

// Every file of an exported site by its relative path; the search index's
// time stamp differs from export to export.
QMap<QString, QByteArray> codeCacheSiteFiles(const QString &output)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(output, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == QLatin1String("lunr-timestamp.txt"))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(output).relativeFilePath(path), file.readAll());
    }
    return files;
}

QByteArray codeCachePage(const QString &output, const char *name)
{
    QFile file(QDir(output).filePath(QStringLiteral("notes/%1.html").arg(QLatin1String(name))));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray codeCacheHighlighted(const CodeCacheFence &block)
{
    return CodeBlockHighlighter()
        .highlight(QString::fromUtf8(block.code), QString::fromLatin1(block.language), false)
        .toUtf8();
}

QByteArray codeCacheKeptMark(const CodeCacheFence &block)
{
    return QByteArray("KEPT-") + block.language;
}

// Stores a recognisable stand-in for every code block of the site in the
// kept file, as an earlier export would have stored the real HTML.
void codeCacheKeepStandIns()
{
    QFile::remove(CodeBlockCache::defaultFilePath());
    CodeBlockCache cache(CodeBlockCache::defaultFilePath());
    for (const CodeCacheFence &block : CODECACHE_FENCES) {
        cache.insert(cache.key(QString::fromUtf8(block.code), QString::fromLatin1(block.language), false),
                     QString::fromLatin1(codeCacheKeptMark(block)));
    }
    QVERIFY(cache.save());
}

// The child: one export in a fresh process; prints its status and whether
// the highlighting module was loaded or set up.
int codeCacheChildExport(const QString &project, const QString &output)
{
    const int status = codeCacheExport(project, output);
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    const bool loaded = maps.readAll().contains(QUILLORY_HIGHLIGHTER_MODULE_FILE);
    std::printf("STATUS=%d REPOSITORIES=%d MODULE=%d\n", status, CodeBlockHighlighter::repositoryCount(),
                loaded ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

} // namespace

class TstSiteCodeCache : public QObject
{
    Q_OBJECT

private slots:
    void warmExportLoadsNoHighlighter();
    void editedBlockIsHighlightedAfresh();
    void damagedFileIsIgnored_data();
    void damagedFileIsIgnored();
    void unwritableFileKeepsTheExport();

private:
    QString childExport(const QString &project, const QString &output);
};

QString TstSiteCodeCache::childExport(const QString &project, const QString &output)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(TestEnvironment::selfArguments()
                       + QStringList{QStringLiteral("--child"), project, output});
    child.start();
    if (!child.waitForFinished(120000))
        return QStringLiteral("no end");
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return QString::fromUtf8(lines.last());
}

// The second export of the same code, in a process of its own as every
// export runs, neither loads the highlighting module nor sets it up, and
// writes the same site.
void TstSiteCodeCache::warmExportLoadsNoHighlighter()
{
    QFile::remove(CodeBlockCache::defaultFilePath());
    const QString project = codeCacheProject();
    const QString first = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("first"));
    const QString second = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("second"));

    const QString cold = childExport(project, first);
    QVERIFY2(cold.startsWith(QLatin1String("STATUS=0 ")) && cold.endsWith(QLatin1String(" MODULE=1")), qPrintable(cold));
    QVERIFY(QFileInfo::exists(CodeBlockCache::defaultFilePath()));
    QCOMPARE(childExport(project, second), QStringLiteral("STATUS=0 REPOSITORIES=0 MODULE=0"));

    const QMap<QString, QByteArray> firstFiles = codeCacheSiteFiles(first);
    QVERIFY(firstFiles.contains(QStringLiteral("notes/alpha.html")));
    QCOMPARE(codeCacheSiteFiles(second), firstFiles);
    for (int i = 0; i < 4; ++i)
        QVERIFY(codeCachePage(second, i < 2 ? "alpha" : "beta").contains(codeCacheHighlighted(CODECACHE_FENCES[i])));
}

// A block whose code changed is highlighted; the others come from the kept
// file (stand-ins here, so that it shows).
void TstSiteCodeCache::editedBlockIsHighlightedAfresh()
{
    const QString project = codeCacheProject();
    codeCacheKeepStandIns();
    const CodeCacheFence edited{"cpp", "int main() { return 1; }"};
    QVERIFY(TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("notes/Alpha.md")),
                                       "# Alpha\n\nTwo blocks.\n\n" + codeCacheFence(edited) + codeCacheFence(CODECACHE_FENCES[1])));
    const QString output = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("site"));
    QCOMPARE(codeCacheExport(project, output), 0);

    const QByteArray alpha = codeCachePage(output, "alpha");
    QVERIFY(alpha.contains(codeCacheHighlighted(edited)));
    QVERIFY(!alpha.contains(codeCacheKeptMark(CODECACHE_FENCES[0])));
    QVERIFY(alpha.contains(codeCacheKeptMark(CODECACHE_FENCES[1])));
    const QByteArray beta = codeCachePage(output, "beta");
    QVERIFY(beta.contains(codeCacheKeptMark(CODECACHE_FENCES[2])));
    QVERIFY(beta.contains(codeCacheKeptMark(CODECACHE_FENCES[3])));

    // The new block is kept for the next export.
    CodeBlockCache cache(CodeBlockCache::defaultFilePath());
    QString kept;
    QVERIFY(cache.find(cache.key(QString::fromUtf8(edited.code), QStringLiteral("cpp"), false), &kept));
    QCOMPARE(kept.toUtf8(), codeCacheHighlighted(edited));
}

void TstSiteCodeCache::damagedFileIsIgnored_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("used");
    QTest::newRow("intact") << "none" << true;
    QTest::newRow("cut in half") << "half" << false;
    QTest::newRow("last byte cut") << "last" << false;
    QTest::newRow("one byte changed") << "flip" << false;
    QTest::newRow("other content") << "other" << false;
    QTest::newRow("empty") << "empty" << false;
}

// A kept file that is cut or changed is read as empty: every block is
// codeCacheHighlighted as ever, and the file is written again whole.
void TstSiteCodeCache::damagedFileIsIgnored()
{
    QFETCH(QString, damage);
    QFETCH(bool, used);
    const QString project = codeCacheProject();
    codeCacheKeepStandIns();
    QFile file(CodeBlockCache::defaultFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    if (damage == QLatin1String("half"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == QLatin1String("last"))
        bytes.chop(1);
    else if (damage == QLatin1String("flip"))
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x20);
    else if (damage == QLatin1String("other"))
        bytes = "<html>not a list of code blocks</html>\n";
    else if (damage == QLatin1String("empty"))
        bytes.clear();
    QVERIFY(TestEnvironment::writeFile(CodeBlockCache::defaultFilePath(), bytes));

    const QString output = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("site"));
    QCOMPARE(codeCacheExport(project, output), 0);
    for (int i = 0; i < 4; ++i) {
        const QByteArray html = codeCachePage(output, i < 2 ? "alpha" : "beta");
        QCOMPARE(html.contains(codeCacheKeptMark(CODECACHE_FENCES[i])), used);
        QCOMPARE(html.contains(codeCacheHighlighted(CODECACHE_FENCES[i])), !used);
    }
    if (used)
        return;
    CodeBlockCache cache(CodeBlockCache::defaultFilePath());
    for (const CodeCacheFence &block : CODECACHE_FENCES) {
        QString kept;
        QVERIFY(cache.find(cache.key(QString::fromUtf8(block.code), QString::fromLatin1(block.language), false),
                           &kept));
        QCOMPARE(kept.toUtf8(), codeCacheHighlighted(block));
    }
}

// Where the file cannot be written the export still succeeds with the same
// site; the reason is logged once, not at every export.
void TstSiteCodeCache::unwritableFileKeepsTheExport()
{
    const QString project = codeCacheProject();
    const QString folder = QFileInfo(CodeBlockCache::defaultFilePath()).absolutePath();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    // A file where the folder should be: no folder can be made there.
    QVERIFY(TestEnvironment::writeFile(folder, "in the way"));

    LogCapture log;
    for (const char *name : {"first", "second"}) {
        const QString output = QDir(TestEnvironment::makeTempDir()).filePath(QLatin1String(name));
        QCOMPARE(codeCacheExport(project, output), 0);
        for (int i = 0; i < 4; ++i)
            QVERIFY(codeCachePage(output, i < 2 ? "alpha" : "beta").contains(codeCacheHighlighted(CODECACHE_FENCES[i])));
    }
    const QStringList warnings = log.texts(QtWarningMsg).filter(CodeBlockCache::defaultFilePath());
    QCOMPARE(warnings.size(), 1);
    QVERIFY(QFile::remove(folder));
}

static int siteCodeCacheTestMain(int argc, char *argv[])
{
    if (argc > 3 && QByteArray(argv[1]) == "--child") {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication app(argc, argv);
        app.setOrganizationName(QStringLiteral("Quillory"));
        app.setApplicationName(QStringLiteral("Quillory"));
        return codeCacheChildExport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quillory"));
    app.setApplicationName(QStringLiteral("Quillory"));
    TstSiteCodeCache tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_sitecodecache.moc"

QUILLORY_TEST_ENTRY(siteCodeCacheTestMain)
