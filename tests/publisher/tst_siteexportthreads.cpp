// Exports one project on one thread and on several, and checks that both
// website folders are the same byte for byte, that one generation builds its
// page model and loads its site configuration once, and that a warning about
// a document is written once.

#include "core/db/AppConfigDatabase.h"
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/text/CodeBlockHighlighter.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/thread/ParallelFor.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

void siteexportthreadsWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// Nested folders, repeated headings, code blocks, a heading with "%1",
// a draft, an unlisted document, a folder whose template cannot be rendered,
// pictures in several folders (one missing; the others copied side by side
// on several threads) and a custom page.
QString makeFixture()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Threads Fixture"));
    const QDir dir(project);
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("Welcome.md")),
              "# Welcome\n\n![cover](images/cover.png)\n\nThe start of the site, see [usage](guide/Usage.md#setup).\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("guide/Usage.md")),
              "# Usage\n\n## Setup\n\nFirst steps.\n\n## Setup\n\nThe same heading again.\n\n"
              "## Progress at %1 and %2\n\nPlaceholders stay as they are.\n\n"
              "```cpp\nint main() { return 0; }\n```\n\n### Setup\n\n```python\nprint('hi')\n```\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("guide/advanced/Deep Dive.md")),
              "# Deep Dive\n\n## The `code` heading\n\n```sh\necho deep\n```\n\n![lost](missing/picture.png)\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("guide/advanced/Notes.md")), "Notes without a heading, *emphasis* only.\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("blog/2024/First Post.md")), "# First Post\n\nA post.\n\n## Setup\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("blog/2024/Second Post.md")), "# Second Post\n\n- [ ] a task\n- [x] done\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("blog/Draft.md")), "# Draft\n\nNot ready.\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("blog/Unlisted.md")), "# Unlisted\n\nOnly by its address.\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("broken/Bad Page.md")), "# Bad Page\n\nIts template is broken.\n");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("images/cover.png")), "not really a picture");
    for (int i = 0; i < 4; ++i) {
        siteexportthreadsWriteFile(dir.filePath(QStringLiteral("images/gallery/shot-%1.png").arg(i)),
                                   "gallery " + QByteArray::number(i));
        siteexportthreadsWriteFile(dir.filePath(QStringLiteral("guide/advanced/figures/figure-%1.png").arg(i)),
                                   "figure " + QByteArray::number(i));
    }
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("__site__/broken/content_template_bad.html")),
              "<html><head><title>t</title></head>{{#currentDocument}}never closed</html>");
    siteexportthreadsWriteFile(dir.filePath(QStringLiteral("__site__/about.html")),
              "<html><head><title>About</title></head><body><h1>About</h1><p>{{pageDescription}}</p>"
              "<ul>{{#documentFirstPage}}<li><a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a></li>"
              "{{/documentFirstPage}}</ul></body></html>");

    auto db = ProjectConfigDatabase::create(project);
    FileMetadata draft(dir.filePath(QStringLiteral("blog/Draft.md")));
    draft.setIsDraft(true);
    db->fileMetadataDao.addOrUpdate(draft);
    FileMetadata unlisted(dir.filePath(QStringLiteral("blog/Unlisted.md")));
    unlisted.setIsUnlisted(true);
    db->fileMetadataDao.addOrUpdate(unlisted);

    Project record;
    record.setName(QFileInfo(project).fileName());
    record.setFullPath(project);
    record.setCustomDomain(QStringLiteral("threads.example.org"));
    AppConfigDatabase::instance()->projectDao.addOrUpdate(record);
    return project;
}

// Thirty documents of very unequal size in three folders, linking to each
// other; with code blocks in every third one when `withCode`.
QString makeThirtyDocuments(const QString &name, bool withCode)
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(name);
    const QDir dir(project);
    const QStringList folders = {QStringLiteral("notes"), QStringLiteral("notes/daily"), QStringLiteral("essays")};
    for (int i = 0; i < 30; ++i) {
        QByteArray text = "# Page " + QByteArray::number(i) + "\n\n";
        // Every seventh page is a hundred times longer than the others.
        const int paragraphs = i % 7 == 0 ? 300 : 3;
        for (int p = 0; p < paragraphs; ++p) {
            text += "## Part " + QByteArray::number(p % 5) + "\n\nWords of page " + QByteArray::number(i)
                + ", paragraph " + QByteArray::number(p) + ", with *emphasis* and `code`.\n\n";
        }
        text += "See [the next page](../" + folders.at((i + 1) % 3).toUtf8() + "/page-" + QByteArray::number(i + 1)
            + ".md).\n";
        if (withCode && i % 3 == 0)
            text += "\n```cpp\nint page = " + QByteArray::number(i) + ";\n```\n\n```python\nprint('page')\n```\n";
        siteexportthreadsWriteFile(dir.filePath(folders.at(i % 3) + QStringLiteral("/page-%1.md").arg(i)), text);
    }
    ProjectConfigDatabase::create(project);
    return project;
}

QString captureStdout(const std::function<void()> &step)
{
    return QString::fromUtf8(captureStdoutBytes(step));
}

// Relative path -> content of every file below a folder. The search index's
// time stamp says when it was written and is left out.
QMap<QString, QByteArray> readTree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative == QLatin1String("lunr-timestamp.txt"))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(relative, file.readAll());
    }
    return files;
}

// The progress lines among what was printed (the test's own log lines may
// be printed there too).
QStringList progressLines(const QString &printed)
{
    return printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^\\{")));
}

struct Export
{
    QString printed;
    bool ok = true;
    int models = 0;
    int configs = 0;
    int failed = 0;
};

Export exportWith(const QString &project, const QString &output, int threads)
{
    Export result;
    ProjectSiteGenerator generator(project, output, QString());
    generator.setThreadCount(threads);
    result.printed = captureStdout([&] { result.ok = generator.generate(); });
    result.models = generator.modelBuildCount();
    result.configs = generator.configLoadCount();
    result.failed = generator.failedDocumentCount();
    return result;
}

} // namespace

class TstSiteExportThreads : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs a process that has highlighted nothing yet.
    void highlighterSetUpOnlyForCode();
    void sameSiteWhateverTheThreadCount();
    void thirtyDocumentsAlikeOnAnyThreadCount_data();
    void thirtyDocumentsAlikeOnAnyThreadCount();
    void threadsByCost_data();
    void threadsByCost();
};

// A site without code blocks never pays for the highlighter's set-up; the
// first site with code gets it.
void TstSiteExportThreads::highlighterSetUpOnlyForCode()
{
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);
    const QString root = TestEnvironment::makeTempDir();
    const Export plain = exportWith(makeThirtyDocuments(QStringLiteral("Plain"), false),
                                    QDir(root).filePath(QStringLiteral("plain")), 0);
    QVERIFY2(plain.ok, qPrintable(plain.printed.right(2000)));
    QVERIFY(QFileInfo::exists(QDir(root).filePath(QStringLiteral("plain/notes/page-0.html"))));
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);

    const Export coded = exportWith(makeThirtyDocuments(QStringLiteral("Coded"), true),
                                    QDir(root).filePath(QStringLiteral("coded")), 0);
    QVERIFY2(coded.ok, qPrintable(coded.printed.right(2000)));
    QVERIFY(CodeBlockHighlighter::repositoryCount() >= 1);
    QFile page(QDir(root).filePath(QStringLiteral("coded/notes/page-0.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("<span style="));
}

void TstSiteExportThreads::sameSiteWhateverTheThreadCount()
{
    const QString project = makeFixture();
    const QString root = TestEnvironment::makeTempDir();
    const QString oneThread = QDir(root).filePath(QStringLiteral("one"));
    const QString eightThreads = QDir(root).filePath(QStringLiteral("eight"));

    Export single;
    QStringList warnings;
    {
        // One thread works on the calling thread: the log can be read alone.
        LogCapture log;
        single = exportWith(project, oneThread, 1);
        warnings = log.texts(QtWarningMsg).filter(QStringLiteral("missing/picture.png"));
    }
    const Export parallel = exportWith(project, eightThreads, 8);
    // Left to the sizes, a site this small is made on the calling thread.
    const QString bySizes = QDir(root).filePath(QStringLiteral("by sizes"));
    const Export sized = exportWith(project, bySizes, 0);

    // The broken folder's page fails in both, and nothing else does.
    QVERIFY(!single.ok);
    QVERIFY(!parallel.ok);
    QVERIFY2(single.failed == 1, qPrintable(progressLines(single.printed).filter(QStringLiteral("Failed")).join(QLatin1Char(10))));
    QCOMPARE(parallel.failed, 1);
    QCOMPARE(sized.failed, 1);
    QVERIFY(single.printed.contains(QStringLiteral("broken/Bad Page.md")));

    // One model and one configuration per generation.
    QCOMPARE(single.models, 1);
    QCOMPARE(parallel.models, 1);
    QCOMPARE(single.configs, 1);
    QCOMPARE(parallel.configs, 1);
    QCOMPARE(warnings.size(), 1);

    // The progress lines read alike.
    QVERIFY(!progressLines(single.printed).isEmpty());
    QCOMPARE(progressLines(parallel.printed), progressLines(single.printed));
    QCOMPARE(progressLines(sized.printed), progressLines(single.printed));

    const QMap<QString, QByteArray> first = readTree(oneThread);
    const QMap<QString, QByteArray> second = readTree(eightThreads);
    QCOMPARE(readTree(bySizes), first);
    QVERIFY(first.contains(QStringLiteral("guide/usage.html")));
    // Every picture is copied once, whole, by whichever thread took it.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(first.value(QStringLiteral("images/gallery/shot-%1.png").arg(i)), "gallery " + QByteArray::number(i));
        QCOMPARE(first.value(QStringLiteral("guide/advanced/figures/figure-%1.png").arg(i)),
                 "figure " + QByteArray::number(i));
    }
    QVERIFY(first.contains(QStringLiteral("guide/advanced/deep-dive.html")));
    QVERIFY(first.contains(QStringLiteral("about.html")));
    QVERIFY(first.contains(QStringLiteral("sitemap.xml")));
    QVERIFY(!first.contains(QStringLiteral("broken/bad-page.html")));
    QVERIFY(!first.contains(QStringLiteral("blog/draft.html")));
    QCOMPARE(second.keys(), first.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QVERIFY2(second.value(it.key()) == it.value(), qPrintable(it.key()));

    // The repeated heading and the "%1" heading got their ids, the code its colours.
    const QString usage = QString::fromUtf8(first.value(QStringLiteral("guide/usage.html")));
    QVERIFY(usage.contains(QStringLiteral("id=\"setup-1\"")));
    QVERIFY(usage.contains(QStringLiteral("Progress at %1 and %2")));
    QVERIFY(usage.contains(QStringLiteral("<span style=")));
}

void TstSiteExportThreads::thirtyDocumentsAlikeOnAnyThreadCount_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
    QTest::newRow("eight") << 8;
    QTest::newRow("as the machine and the sizes say") << 0;
}

// Heavy and light documents spread over threads in any number give the same
// site as one thread, byte for byte.
void TstSiteExportThreads::thirtyDocumentsAlikeOnAnyThreadCount()
{
    QFETCH(int, threads);
    static const QString project = makeThirtyDocuments(QStringLiteral("Thirty"), true);
    static const QString reference = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("one"));
    static const Export single = exportWith(project, reference, 1);
    QVERIFY(single.ok);
    const QString output = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("many"));
    const Export parallel = exportWith(project, output, threads);
    QVERIFY(parallel.ok);
    QCOMPARE(progressLines(parallel.printed), progressLines(single.printed));

    const QMap<QString, QByteArray> first = readTree(reference);
    const QMap<QString, QByteArray> second = readTree(output);
    QVERIFY(first.contains(QStringLiteral("essays/page-29.html")));
    QVERIFY(first.contains(QStringLiteral("notes/daily/page-7.html")));
    QCOMPARE(second.keys(), first.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QVERIFY2(second.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TstSiteExportThreads::threadsByCost_data()
{
    // every: as many threads as the machine runs, up to eight; else the count.
    constexpr int every = -1;
    // Documents whose costs just add up to the least cost that is shared out.
    const qint64 atThreshold = ProjectContextBuilder::MIN_COST_FOR_THREADS / 4;
    QTest::addColumn<int>("threadCount");
    QTest::addColumn<int>("documents");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<int>("expected");
    QTest::newRow("twenty small documents") << 0 << 20 << ProjectContextBuilder::documentCost(2000) << every;
    QTest::newRow("thirty small documents") << 0 << 30 << ProjectContextBuilder::documentCost(2000) << every;
    QTest::newRow("two large documents") << 0 << 2 << ProjectContextBuilder::documentCost(1 << 20) << 2;
    QTest::newRow("one large document") << 0 << 1 << ProjectContextBuilder::documentCost(1 << 20) << 1;
    QTest::newRow("two tiny documents") << 0 << 2 << ProjectContextBuilder::documentCost(100) << 1;
    QTest::newRow("a handful of small documents") << 0 << 5 << ProjectContextBuilder::documentCost(2000) << 1;
    QTest::newRow("just below the shared cost") << 0 << 4 << atThreshold - 1 << 1;
    QTest::newRow("at the shared cost") << 0 << 4 << atThreshold
                                        << int(std::min<qint64>(4, ProjectContextBuilder::MIN_COST_FOR_THREADS
                                                                       / ProjectContextBuilder::COST_PER_THREAD));
    // A count set explicitly holds, whatever the cost.
    QTest::newRow("two of three set") << 3 << 2 << ProjectContextBuilder::documentCost(100) << 2;
    QTest::newRow("three set") << 3 << 30 << ProjectContextBuilder::documentCost(100) << 3;
}

// Documents are handed to threads by their size: a site of some twenty small
// documents keeps every core busy, a few large ones get a thread each, and a
// site too small to repay a thread's start stays on the calling thread.
void TstSiteExportThreads::threadsByCost()
{
    QFETCH(int, threadCount);
    QFETCH(int, documents);
    QFETCH(qint64, cost);
    QFETCH(int, expected);
    const int cores = ParallelFor::idealThreadCount();
    if (cores < 2 && threadCount == 0)
        QSKIP("one core: nothing to share");
    const std::vector<std::int64_t> costs(size_t(documents), cost);
    const int threads = ProjectContextBuilder::threadsForCosts(threadCount, costs);
    if (expected < 0)
        QVERIFY2(threads >= std::min(cores, 8), qPrintable(QString::number(threads)));
    else
        QCOMPARE(threads, std::min(expected, threadCount > 0 ? threadCount : cores));
}

QUILLORY_TEST_MAIN_CORE(TstSiteExportThreads)
#include "tst_siteexportthreads.moc"
