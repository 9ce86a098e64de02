// Exports of projects that hold traps: documents and site files that are
// links to files outside the project, sources that would write the same
// page, pages that fail, folder names that change when they are made into
// website names. Every export is checked for links and list entries that
// lead nowhere.

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/SiteLinkCheck.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// The nav section prints one link per entry of documentFirstPage into each page made from this
// template, so a page left out of the export but not out of that list turns up as a dead link. The
// triple braces put the rendered text in unescaped, which lets the tests search for it and follow
// its links.
const QByteArray CONTENT_TEMPLATE =
    "<!DOCTYPE html><html><head><title>page</title></head><body>"
    "<nav>{{#documentFirstPage}}<a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a> {{/documentFirstPage}}</nav>"
    "<main>{{#currentDocument}}<h1>{{title}}</h1>{{{htmlContent}}}{{/currentDocument}}</main></body></html>";
// Lists what lies under a folder. The "folder beside a document" row depends on it: finding
// href="sub/in.html" in sub.html proves that the folder's page was written there and not the
// document's.
const QByteArray DIRECTORY_TEMPLATE =
    "<html><head><title>dir</title></head><body><ul>"
    "{{#currentDocument.descendantFirstPage}}<li><a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a></li>"
    "{{/currentDocument.descendantFirstPage}}</ul></body></html>";

// A failed open marks the running test as failed, but QVERIFY2 returns only from this helper, so
// the calling test carries on with its next line.
void siteexportsafetyWriteFile(const QString &path, const QByteArray &content)
{
    // QFile does not create missing folders, so they are made first. This is also what brings the
    // project folder and its __site__ folder into being.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The file is closed when it goes out of scope, so the content is on disk before a generator
    // reads the project.
    file.write(content);
}

// Returns a project with one content and one directory template and no documents. Each call asks
// for a temporary folder of its own, and the name becomes the last part of the path.
QString newProject(const QString &name)
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(name);
    siteexportsafetyWriteFile(project + QStringLiteral("/__site__/content_template_0_page.html"), CONTENT_TEMPLATE);
    siteexportsafetyWriteFile(project + QStringLiteral("/__site__/directory_template_1_list.html"), DIRECTORY_TEMPLATE);
    return project;
}

// The result of one export. printed keeps the whole output for failure messages, while lines holds
// just the JSON objects that carry progressPercent, in the order they were printed.
struct Run
{
    bool ok = false;
    QList<QJsonObject> lines;
    QString printed;

    // The messages of the failure lines.
    QStringList failures() const
    {
        // Picks failures by the start of their message. A line without a message gives an empty
        // string and is passed over.
        QStringList out;
        for (const QJsonObject &line : lines) {
            const QString message = line.value(QStringLiteral("message")).toString();
            if (message.startsWith(QStringLiteral("Failed to render ")))
                out << message;
        }
        return out;
    }
};

// Generates with standard output sent to a file, and reads the progress lines.
Run generate(ProjectSiteGenerator &generator)
{
    Run run;
    QTemporaryFile capture;
    capture.open();
    // Text still waiting in the stdio buffer belongs to the test's own output. Without this flush
    // it would be written after the switch and end up in the capture file.
    std::fflush(stdout);
    // Keeps a second descriptor for the real standard output, since dup2 is about to take over the
    // number it lives under.
    const int saved = dup(STDOUT_FILENO);
    // Redirecting the descriptor, not a stream object, catches whatever the process writes to
    // standard output, by whichever interface and from whichever thread.
    dup2(capture.handle(), STDOUT_FILENO);
    run.ok = generator.generate();
    // Must come before standard output is put back: the last lines may still be buffered, and the
    // closing "done" line would otherwise go to the console and be missing from the run.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The redirected descriptor shares its file offset with the capture file, so the writes left
    // it at the end. Reading has to start from the beginning again.
    capture.seek(0);
    run.printed = QString::fromUtf8(capture.readAll());
    // Each progress report is one JSON object on a line of its own. Other output is skipped here
    // and can still be read in printed.
    for (const QString &line : run.printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (document.isObject() && document.object().contains(QStringLiteral("progressPercent")))
            run.lines << document.object();
    }
    return run;
}

// Every file of the export that holds the text.
QStringList filesContaining(const QString &folder, const QByteArray &text)
{
    // Paths are given relative to the folder, so a comparison with an empty list names the
    // offending files when it fails. The search is on bytes and minds letter case; a file that
    // cannot be opened is left out of the result.
    QStringList found;
    // Hidden files and subfolders are included, so list files and search data are searched along
    // with the pages.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << QDir(folder).relativeFilePath(file.fileName());
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in turn and calls a slot ending in _data first to supply the rows
// for the slot of the same name. The tests share no members: each builds its own project and
// output folder.
class TstSiteExportSafety : public QObject
{
    Q_OBJECT

private slots:
    void linksOutOfTheProjectAreNotPublished();
    void pagesReplaceWhatStandsAtTheirPlace();
    void sourcesOfOnePage_data();
    void sourcesOfOnePage();
    void failedPageLeavesEveryList_data();
    void failedPageLeavesEveryList();
    void foldersKeepOneName();
    void brokenCustomPage_data();
    void brokenCustomPage();
};

// Plants one recognisable text in files outside the project, links to them in each role a file can
// play here (document at the top and in a subfolder, custom page, content template, directory
// template), then searches the whole export for that text.
void TstSiteExportSafety::linksOutOfTheProjectAreNotPublished()
{
    const QString project = newProject(QStringLiteral("Linked"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    const QByteArray secret = "root:x:0:0:secret-account";
    siteexportsafetyWriteFile(outside + QStringLiteral("/passwd"), secret + "\n");
    siteexportsafetyWriteFile(outside + QStringLiteral("/page.html"), "<p>" + secret + "</p>");
    // Still a working template with htmlContent in it, so if it were picked the export would
    // succeed and only the planted text would give it away.
    siteexportsafetyWriteFile(outside + QStringLiteral("/template.html"), "<html><body>" + secret + "{{{htmlContent}}}</body></html>");
    siteexportsafetyWriteFile(project + QStringLiteral("/Public.md"), "# Public\n\nOpen text.\n");
    // QFile::link takes the existing file first and the name of the new link second.
    QVERIFY(QFile::link(outside + QStringLiteral("/passwd"), project + QStringLiteral("/stolen.md")));
    QDir().mkpath(project + QStringLiteral("/deep"));
    QVERIFY(QFile::link(outside + QStringLiteral("/passwd"), project + QStringLiteral("/deep/stolen.rtxt")));
    QVERIFY(QFile::link(outside + QStringLiteral("/page.html"), project + QStringLiteral("/__site__/about.html")));
    QVERIFY(QFile::link(outside + QStringLiteral("/template.html"),
                        project + QStringLiteral("/__site__/content_template_9_stolen.html")));
    QVERIFY(QFile::link(outside + QStringLiteral("/template.html"),
                        project + QStringLiteral("/__site__/directory_template_9_stolen.html")));
    // A link that stays in the project is published as the file it names.
    QVERIFY(QFile::link(project + QStringLiteral("/Public.md"), project + QStringLiteral("/alias.md")));

    const QString output = TestEnvironment::makeTempDir(QStringLiteral("linked-site"));
    ProjectSiteGenerator generator(project, output, QString());
    const Run run = generate(generator);
    // Links that lead outside are left out without counting as failures, so the export as a whole
    // must succeed.
    QVERIFY2(run.ok, qPrintable(run.printed));
    QCOMPARE(filesContaining(output, secret), QStringList());
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/stolen.html")));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/deep/stolen.html")));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/about.html")));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/public.html")));
    QVERIFY(SiteLinkCheck::readPage(output + QStringLiteral("/alias.html")).contains(QStringLiteral("Open text.")));
    QCOMPARE(SiteLinkCheck::problems(output), QStringList());
}

// An earlier export, or links someone put into the output folder, never make
// a page land outside it: what stands at a page's place is replaced.
void TstSiteExportSafety::pagesReplaceWhatStandsAtTheirPlace()
{
    const QString project = newProject(QStringLiteral("Replaced"));
    siteexportsafetyWriteFile(project + QStringLiteral("/Old.md"), "# Old\n\nNew text.\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/Linked.md"), "# Linked\n\nLinked text.\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/Dangling.md"), "# Dangling\n\nDangling text.\n");
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("replaced-outside"));
    siteexportsafetyWriteFile(outside + QStringLiteral("/kept.html"), "outside");

    const QString output = TestEnvironment::makeTempDir(QStringLiteral("replaced-site"));
    siteexportsafetyWriteFile(output + QStringLiteral("/old.html"), "an earlier, longer page of the same name");
    QVERIFY(QFile::link(outside + QStringLiteral("/kept.html"), output + QStringLiteral("/linked.html")));
    // made.html does not exist. Opening this link for writing would create it in the outside
    // folder, which the listing of that folder below would show.
    QVERIFY(QFile::link(outside + QStringLiteral("/made.html"), output + QStringLiteral("/dangling.html")));

    ProjectSiteGenerator generator(project, output, QString());
    const Run run = generate(generator);
    QVERIFY2(run.ok, qPrintable(run.printed));
    // Two separate checks on the outside folder: no file was added through the dangling link, and
    // kept.html was not overwritten through the other one.
    QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("kept.html")});
    QFile kept(outside + QStringLiteral("/kept.html"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("outside"));
    for (const QString &page : {QStringLiteral("old"), QStringLiteral("linked"), QStringLiteral("dangling")}) {
        const QFileInfo info(output + QLatin1Char('/') + page + QStringLiteral(".html"));
        // isFile follows links, so a link to a regular file would pass it. Only the isSymLink test
        // shows that the link itself was replaced.
        QVERIFY2(info.isFile() && !info.isSymLink(), qPrintable(page));
    }
    QVERIFY(SiteLinkCheck::readPage(output + QStringLiteral("/old.html")).contains(QStringLiteral("New text.")));
    QVERIFY(SiteLinkCheck::readPage(output + QStringLiteral("/dangling.html")).contains(QStringLiteral("Dangling text.")));
}

void TstSiteExportSafety::sourcesOfOnePage_data()
{
    // The first source in walk order (folders first, then names) writes
    // the page; the built-in pages come before every document.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("winner");
    QTest::addColumn<QString>("loser");
    // Both names become a.html, and "A" sorts before "a" by character code. The row needs a file
    // system that tells letter case apart, or the second write would replace the first file.
    QTest::newRow("letter case") << QStringList{"A.md", "a.md"} << "a.html" << "A.md" << "a.md";
    // The loser is created first, so creation order cannot explain the result: a blank (32) sorts
    // before a hyphen (45), and "x y.md" gets x-y.html.
    QTest::newRow("blank and hyphen") << QStringList{"x-y.md", "x y.md"} << "x-y.html" << "x y.md" << "x-y.md";
    QTest::newRow("folder beside a document") << QStringList{"sub.md", "sub/in.md"} << "sub.html" << "sub"
                                              << "sub.md";
    // Only one document is involved in this row and the two below. The winner column holds the
    // wording the failure message uses for a built-in page.
    QTest::newRow("home page") << QStringList{"index.md"} << "index.html" << "the built-in page index.html"
                               << "index.md";
    QTest::newRow("search page") << QStringList{"search.md"} << "search.html" << "the built-in page search.html"
                                 << "search.md";
    QTest::newRow("table of contents") << QStringList{"toc.md"} << "toc.html" << "the built-in page toc.html"
                                       << "toc.md";
}

// Each document's text carries its own file name, so the page and the lists can be traced back to
// the source they came from. For the first row the failure must start with "Failed to render a.md:
// " and end with "a.html is already the page of A.md".
void TstSiteExportSafety::sourcesOfOnePage()
{
    QFETCH(QStringList, files);
    QFETCH(QString, page);
    QFETCH(QString, winner);
    QFETCH(QString, loser);
    const QString project = newProject(QStringLiteral("Clash"));
    for (const QString &file : files)
        siteexportsafetyWriteFile(project + QLatin1Char('/') + file, "# Title of " + file.toUtf8() + "\n\nText of " + file.toUtf8() + ".\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/Other.md"), "# Other\n\nUnrelated.\n");

    // A second export picks the same source (shown once, for one case).
    const int rounds = QByteArray(QTest::currentDataTag()) == "letter case" ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        // A fresh output folder for each round, so the choice has to come from the project and not
        // from a page the round before left behind.
        const QString output = TestEnvironment::makeTempDir(QStringLiteral("clash-site"));
        ProjectSiteGenerator generator(project, output, QString());
        const Run run = generate(generator);
        QVERIFY(!run.ok);
        QCOMPARE(generator.failedDocumentCount(), 1);
        const QStringList failures = run.failures();
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.front().startsWith(QStringLiteral("Failed to render ") + loser + QStringLiteral(": ")),
                 qPrintable(failures.front()));
        QVERIFY2(failures.front().endsWith(page + QStringLiteral(" is already the page of ") + winner),
                 qPrintable(failures.front()));
        // An export with a failed page still runs to its end and closes with a done line, even
        // though generate() returns false.
        QVERIFY(run.lines.last().value(QStringLiteral("done")).toBool());

        const QString html = SiteLinkCheck::readPage(output + QLatin1Char('/') + page);
        QVERIFY2(!html.contains(QStringLiteral("Text of ") + loser), qPrintable(html));
        if (winner.endsWith(QLatin1String(".md")))
            QVERIFY2(html.contains(QStringLiteral("Text of ") + winner), qPrintable(html));
        else if (winner == QLatin1String("sub"))
            QVERIFY2(html.contains(QStringLiteral("href=\"sub/in.html\"")), qPrintable(html));
        // The loser is named in no list.
        QCOMPARE(filesContaining(output, "Text of " + loser.toUtf8()), QStringList());
        QCOMPARE(SiteLinkCheck::problems(output), QStringList());
    }
}

// A page that fails to render after others were written: no page, list file
// or search entry names it, and its failure line does not set the progress back.
void TstSiteExportSafety::failedPageLeavesEveryList_data()
{
    // With threads, the custom pages (the table of contents among them) are
    // rendered beside the documents' pages, before the failure is known.
    QTest::addColumn<int>("threads");
    // Zero is not passed on: the test then leaves setThreadCount uncalled and the generator keeps
    // its default.
    QTest::newRow("threads of the machine") << 0;
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

// Puts seven documents in one folder and gives one of them a template that cannot be rendered. The
// other six must come out whole, with no trace of the failed one.
void TstSiteExportSafety::failedPageLeavesEveryList()
{
    QFETCH(int, threads);
    const QString project = newProject(QStringLiteral("Failing"));
    for (int i = 0; i < 6; ++i)
        siteexportsafetyWriteFile(project + QStringLiteral("/notes/Note %1.md").arg(i), QStringLiteral("# Note %1\n\nText.\n").arg(i).toUtf8());
    siteexportsafetyWriteFile(project + QStringLiteral("/notes/Broken.md"), "# Broken One\n\nText.\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/__site__/content_template_broken.html"),
              "<html>{{#currentDocument}}never closed</html>");
    {
        // The template is assigned through the project's database, because the document itself has
        // no say in it. db goes out of scope with this block, before the generator is built on the
        // same project.
        auto db = ProjectConfigDatabase::create(project);
        FileMetadata metadata(project + QStringLiteral("/notes/Broken.md"));
        metadata.setContentTemplate(QStringLiteral("content_template_broken.html"));
        db->fileMetadataDao.addOrUpdate(metadata);
    }

    const QString output = TestEnvironment::makeTempDir(QStringLiteral("failing-site"));
    ProjectSiteGenerator generator(project, output, QString());
    if (threads > 0)
        generator.setThreadCount(threads);
    const Run run = generate(generator);
    QVERIFY(!run.ok);
    QCOMPARE(run.failures().size(), 1);
    QVERIFY(run.failures().front().startsWith(QStringLiteral("Failed to render notes/Broken.md: ")));
    // Collected just for the message of the check below, which shows the last 12 lines, or all of
    // them if there are fewer.
    QStringList progress;
    for (const QJsonObject &line : run.lines)
        progress << QStringLiteral("%1 %2").arg(line.value(QStringLiteral("progressPercent")).toInt())
                        .arg(line.value(QStringLiteral("message")).toString());
    // Starts below zero so that a first line at 0 percent passes. Equal values are allowed: 40,
    // 40, 55 is fine, while 40 after 55 fails.
    int last = -1;
    for (const QJsonObject &line : run.lines) {
        // The done line carries no progress of its own.
        if (line.value(QStringLiteral("done")).toBool())
            continue;
        const int percent = line.value(QStringLiteral("progressPercent")).toInt();
        QVERIFY2(percent >= last, qPrintable(progress.mid(progress.size() - 12).join(QLatin1Char('\n'))));
        last = percent;
    }
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/notes/broken.html")));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/notes/note-5.html")));
    // The title and the page name are searched for separately, since a list could mention the
    // document by either one.
    QCOMPARE(filesContaining(output, "Broken One"), QStringList());
    QCOMPARE(filesContaining(output, "broken.html"), QStringList());
    QCOMPARE(SiteLinkCheck::problems(output), QStringList());
}

// Pages, folder pages, list files and copied pictures of one folder land in
// one website folder, so every link between them works.
void TstSiteExportSafety::foldersKeepOneName()
{
    // "Why?" loses its question mark and becomes why, while the folder "Notes.md" looks like a
    // document but must stay a folder, notes.md. Each holds a page and a picture, so a differing
    // name for either kind would split the folder in two.
    const QString project = newProject(QStringLiteral("Names"));
    siteexportsafetyWriteFile(project + QStringLiteral("/Why?/Post.md"), "# Post\n\n![a picture](pic.png)\n\n[back](../Top.md)\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/Why?/pic.png"), "png");
    siteexportsafetyWriteFile(project + QStringLiteral("/Notes.md/Inner.md"), "# Inner\n\n![a picture](img.png)\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/Notes.md/img.png"), "png");
    // The question mark is written as %3F because a bare one would start the query part of the
    // link and cut the path off at "Why".
    siteexportsafetyWriteFile(project + QStringLiteral("/Top.md"),
              "# Top\n\n[post](Why%3F/Post.md) and [inner](Notes.md/Inner.md) ![p](Why%3F/pic.png)\n");

    const QString output = TestEnvironment::makeTempDir(QStringLiteral("names-site"));
    ProjectSiteGenerator generator(project, output, QString());
    const Run run = generate(generator);
    QVERIFY2(run.ok, qPrintable(run.printed));
    // One folder page, the documents' pages, the copied pictures and the list files, all expected
    // under the same two folder names.
    for (const char *file : {"why.html", "why/post.html", "why/pic.png", "why/descendant-list-1.json",
                             "notes.md/inner.html", "notes.md/img.png", "notes.md/descendant-list-1.json"})
        QVERIFY2(QFileInfo::exists(output + QLatin1Char('/') + QLatin1String(file)), file);
    QCOMPARE(SiteLinkCheck::problems(output), QStringList());
}

void TstSiteExportSafety::brokenCustomPage_data()
{
    QTest::addColumn<QByteArray>("text");
    // Both rows hold template text that cannot be parsed: a section without its end tag, and a
    // partial tag without a name.
    QTest::newRow("section never closed") << QByteArray("<html><body>{{#documents}}<p>{{title}}</p></body></html>");
    QTest::newRow("missing partial name") << QByteArray("<html><body>{{> }}</body></html>");
}

// A custom page that cannot be rendered costs only itself: it is reported once under its path in
// the project and leaves no about.html, while the document's page is still written and the export
// reaches its done line.
void TstSiteExportSafety::brokenCustomPage()
{
    QFETCH(QByteArray, text);
    const QString project = newProject(QStringLiteral("Custom"));
    siteexportsafetyWriteFile(project + QStringLiteral("/Page.md"), "# Page\n\nText.\n");
    siteexportsafetyWriteFile(project + QStringLiteral("/__site__/about.html"), text);
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("custom-site"));
    ProjectSiteGenerator generator(project, output, QString());
    const Run run = generate(generator);
    QVERIFY(!run.ok);
    QCOMPARE(run.failures().size(), 1);
    QVERIFY2(run.failures().front().startsWith(QStringLiteral("Failed to render __site__/about.html: ")),
             qPrintable(run.printed));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/about.html")));
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/page.html")));
    QVERIFY(run.lines.last().value(QStringLiteral("done")).toBool());
    QCOMPARE(SiteLinkCheck::problems(output), QStringList());
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QUILLORY_TEST_MAIN_CORE(TstSiteExportSafety)
#include "tst_siteexportsafety.moc"
