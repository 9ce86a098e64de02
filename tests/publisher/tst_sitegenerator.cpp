// Exports small projects end to end and checks the website folder: pages and
// their templates, rewritten links, copied files, custom pages, sitemap
// entries, failures and links that lead out of the project.

#include "core/db/AppConfigDatabase.h"
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/site/SiteConfig.h"
#include "support/SiteLinkCheck.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The "%1" takes a CSS class through arg(), so a test can tell from class="page" or class="blog"
// which template made a page. The title "page" is a dummy: exportWritesPages expects "Fixture Site
// - Getting Started" in its place, and "Fixture Site" occurs in the templates only in the
// logo__name span. The data- attributes are there so that tests can see them dropped on export and
// kept in run mode.
const QString SITEGENERATOR_CONTENT_TEMPLATE = QStringLiteral(
    "<!DOCTYPE html><html><head><title>page</title>"
    "<link rel=\"stylesheet\" href=\"{{outputRootRelativeToCurrent}}/styles/site.css\">"
    "{{#canonicalUrl}}<link rel=\"canonical\" href=\"{{canonicalUrl}}\">{{/canonicalUrl}}</head>"
    "<body><header data-block-id=\"3\" data-name=\"header\"><span class=\"logo__name\">Fixture Site</span></header>"
    "<main class=\"%1\" data-type=\"text\">{{#currentDocument}}<h1>{{title}}</h1>{{{htmlContent}}}{{/currentDocument}}</main>"
    "</body></html>");

// Used for folder pages, which have no text of their own: the list is filled from the documents
// below the folder, and the description tag appears only when there is a description. The title
// "dir" must not survive, since the tests expect the site and folder names instead.
const QString SITEGENERATOR_DIRECTORY_TEMPLATE = QStringLiteral(
    "<html><head><title>dir</title>"
    "{{#pageDescription}}<meta name=\"description\" content=\"{{pageDescription}}\">{{/pageDescription}}</head>"
    "<body><span class=\"logo__name\">Fixture Site</span><ul>"
    "{{#currentDocument.descendantFirstPage}}<li><a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a></li>"
    "{{/currentDocument.descendantFirstPage}}</ul></body></html>");

// 382 characters, more than the 320 a description may have, so a cut must happen. The 320th
// character ends the word "seedlings", and the word ends before it are at 310 and 305, so a cut
// between words near the limit leaves more than 300 characters. It has no quotes or markup
// characters, so it can be compared with page text as it stands.
const QString LONG_TEXT = QStringLiteral(
    "Every bed in this garden is planned a season ahead so that the soil never rests bare for long "
    "and the beans can follow the early potatoes without a gap in the harvest calendar of the year. "
    "The notes below keep the sowing dates the watering rhythm and the small failures that taught the "
    "most about patience with seedlings in a cold spring and about the slugs that love young lettuce.");

// LONG_TEXT must stay defined above this constant: globals of one source file are initialised in
// order, and arg() needs the finished text. There is no logo__name span here, and the expected
// title is the bare heading "Welcome" in place of "home". The link list lets tests check that
// drafts and unlisted documents are left out.
const QString INDEX_PAGE = QStringLiteral(
    "<html><head><title>home</title><meta name=\"description\" content=\"{{pageDescription}}\"></head>"
    "<body data-block-id=\"9\"><h1>Welcome</h1><p>%1</p><ul>{{#documentFirstPage}}<li><a href=\"{{outputPathRelativeToCurrent}}\">"
    "{{title}}</a></li>{{/documentFirstPage}}</ul></body></html>")
                               .arg(LONG_TEXT);

// Creates missing parent folders first, so fixtures can name nested paths in any order. An
// existing file is replaced, which tests use to change a document between two exports. The file is
// closed when `file` goes out of scope, before the caller reads it.
void sitegeneratorWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY2 returns from this helper only: a failure is recorded for the running test, but the
    // caller goes on with its next line.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// Page text without the byte-order mark.
QString readText(const QString &path)
{
    return SiteLinkCheck::readPage(path);
}

// A small project: documents in folders, a draft and an unlisted document,
// images, a site folder with two content templates, a directory template, a
// custom home page and a style sheet.
QString sitegeneratorMakeFixture(const QString &name)
{
    // The project folder itself comes into being with the first file written into it. Its name has
    // a space in the tests that use this fixture, so paths with spaces are covered throughout.
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(name);
    const QDir dir(project);
    // Each line feeds a check in exportWritesPages: a link with "%20", a link in angle brackets
    // with a plain space, a picture without alternative text, a picture in a folder that gets
    // renamed, task items, and a web address whose capitals and ".html" must stay untouched.
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("Getting Started.md")),
              "# Getting Started\n\n"
              "Read the [install guide](Guides/Install%20Guide.md) first, or the [post](<blog/Post One.md>).\n\n"
              "![](images/my-photo.final.png)\n\n"
              "![diagram](My%20Notes/diagram.png)\n\n"
              "- [ ] plant seeds\n- [x] buy soil\n\n"
              "See [the web](https://Example.com/Path/Page.html).\n");
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("Guides/Install Guide.md")),
              "# Install Guide\n\nBack to [the start](../Getting%20Started.md).\n");
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("blog/Post One.md")), "# Post One\n\nA first post.\n");
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("Draft Note.md")), "# Draft Note\n\nNot ready.\n");
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("Hidden Note.md")), "# Hidden Note\n\nOnly by its address.\n");
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("images/my-photo.final.png")), "not really a picture");
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("My Notes/diagram.png")), "not really a diagram");
    // A hidden folder that must not reach the website; exportWritesPages checks that it is missing
    // there.
    sitegeneratorWriteFile(dir.filePath(QStringLiteral(".git/config")), "[core]\n");

    // Lies at the top of the site folder and so serves documents that have no template nearer to
    // them, such as "Guides/Install Guide.md". The one in "blog" below serves the documents of the
    // folder with the same name.
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("__site__/content_template_0_page.html")),
              SITEGENERATOR_CONTENT_TEMPLATE.arg(QStringLiteral("page")).toUtf8());
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("__site__/blog/content_template_x.html")),
              SITEGENERATOR_CONTENT_TEMPLATE.arg(QStringLiteral("blog")).toUtf8());
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("__site__/directory_template_1_list.html")), SITEGENERATOR_DIRECTORY_TEMPLATE.toUtf8());
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("__site__/index.html")), INDEX_PAGE.toUtf8());
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("__site__/styles/site.css")), "body { color: #333; }\n");

    // The draft and unlisted marks are stored in the project database, not in the documents' text.
    // They must be there before a generator runs, or both notes would be treated as ordinary
    // documents.
    auto db = ProjectConfigDatabase::create(project);
    FileMetadata draft(dir.filePath(QStringLiteral("Draft Note.md")));
    draft.setIsDraft(true);
    db->fileMetadataDao.addOrUpdate(draft);
    FileMetadata hidden(dir.filePath(QStringLiteral("Hidden Note.md")));
    hidden.setIsUnlisted(true);
    db->fileMetadataDao.addOrUpdate(hidden);
    return project;
}

// Gives a project its web domain through the application database. Tests that need canonical links
// or sitemap addresses call it before they generate; publishLinksWithoutSuffix leaves it out to
// see a site without a domain.
void registerProject(const QString &path, const QString &customDomain)
{
    Project project;
    project.setName(QFileInfo(path).fileName());
    project.setFullPath(path);
    project.setCustomDomain(customDomain);
    AppConfigDatabase::instance()->projectDao.addOrUpdate(project);
}

// Runs `step` and returns what was printed meanwhile. The generator reports progress as one JSON
// object per line, which the failure tests split and parse. A QVERIFY inside `step` returns from
// the lambda only, so the test continues after it with the failure recorded.
QString sitegeneratorCaptureStdout(const std::function<void()> &step)
{
    return QString::fromUtf8(captureStdoutBytes(step));
}

using SiteLinkCheck::brokenLinks;

QString metaDescription(const QString &html)
{
    // Expects exactly this attribute order and gives an empty string when the tag is missing. An
    // empty string passes a check like LONG_TEXT.startsWith(description), so callers also check a
    // least length or a given beginning.
    static const QRegularExpression meta(QStringLiteral("<meta name=\"description\" content=\"([^\"]*)\">"));
    return meta.match(html).captured(1);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in "_data"
// supplies the rows for the test of the same name. The class has no fields: each test builds its
// own project folder and generator, so tests can be moved or run alone. Process-wide settings that
// a test changes, such as the working folder or the file size limit, have to be put back by that
// test.
class TstSiteGenerator : public QObject
{
    Q_OBJECT

private slots:
    void exportWritesPages();
    void exportListsAndSitemap();
    void templateChoice();
    void folderDescription();
    void publishLinksWithoutSuffix();
    void runModePages();
    void designerOnlyOnServedPages_data();
    void designerOnlyOnServedPages();
    void failedDocument_data();
    void failedDocument();
    void linksLeavingProjectAreNotCopied();
    void emptyCustomPage();
    void sampleProject();
    void relativeFolders();
    void outputFolderCannotBeCreated();
    void outputFolderHoldingTheProject_data();
    void outputFolderHoldingTheProject();
    void namesThatLeaveTheOutputFolder();
    void pageTooBigForTheDisk();
};

void TstSiteGenerator::exportWritesPages()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Export Fixture"));
    registerProject(project, QStringLiteral("docs.example.org"));
    // With an empty output path the generator chooses "__output__" inside the project, and
    // outputPath() already tells so before anything is generated.
    ProjectSiteGenerator generator(project, QString(), QString());
    const QString output = generator.outputPath();
    QCOMPARE(output, QDir(project).filePath(QStringLiteral("__output__")));

    bool ok = false;
    sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
    QVERIFY(ok);
    QCOMPARE(generator.failedDocumentCount(), 0);

    const QDir out(output);
    // Names are put in lower case and spaces become hyphens, in folders too: "My
    // Notes/diagram.png" becomes "my-notes/diagram.png", while the inner dot of
    // "my-photo.final.png" stays. Folders with documents get a page of their own, as
    // "guides.html". An unlisted document still has its page; a draft has none.
    for (const char *file : {"getting-started.html", "guides/install-guide.html", "guides.html", "blog.html",
                             "blog/post-one.html", "hidden-note.html", "index.html", "styles/site.css",
                             "images/my-photo.final.png", "my-notes/diagram.png"})
        QVERIFY2(out.exists(QLatin1String(file)), file);
    QVERIFY(!out.exists(QStringLiteral("draft-note.html")));
    QVERIFY(!out.exists(QStringLiteral(".git")));

    // A page starts with the byte-order mark of the site's writer.
    QFile raw(out.filePath(QStringLiteral("getting-started.html")));
    // Opened directly, because readText gives the text without the mark that is checked here.
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.read(3) == QByteArray("\xEF\xBB\xBF"));

    const QString page = readText(out.filePath(QStringLiteral("getting-started.html")));
    QVERIFY2(page.contains(QStringLiteral("<title>Fixture Site - Getting Started</title>")), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("class=\"page\"")));
    QVERIFY(page.contains(QStringLiteral("href=\"guides/install-guide.html\"")));
    QVERIFY(page.contains(QStringLiteral("href=\"blog/post-one.html\"")));
    QVERIFY(page.contains(QStringLiteral("href=\"https://Example.com/Path/Page.html\"")));
    // The picture has no alternative text in the document, so it is made from the file name: the
    // last suffix goes, and the hyphen and the remaining dot become spaces, turning
    // "my-photo.final.png" into "my photo final". The next check shows that a text given by the
    // document is kept.
    QVERIFY(page.contains(QStringLiteral("src=\"images/my-photo.final.png\" alt=\"my photo final\"")));
    QVERIFY(page.contains(QStringLiteral("src=\"my-notes/diagram.png\" alt=\"diagram\"")));
    QVERIFY(page.contains(QStringLiteral("<li class=\"task-item\"><input type=\"checkbox\"")));
    // The canonical address uses the registered domain and has no ".html", although links between
    // exported pages keep that suffix.
    QVERIFY(page.contains(QStringLiteral("<link rel=\"canonical\" href=\"https://docs.example.org/getting-started\">")));
    QVERIFY(page.contains(QStringLiteral("doc_layout_plugin")));
    QVERIFY(!page.contains(QStringLiteral("live_reload_plugin")));
    // These attributes are in the fixture's template, so their absence shows that export removes
    // them; runModePages checks the opposite for data-block-id.
    for (const char *attribute : {"data-block-id", "data-name", "data-type"})
        QVERIFY2(!page.contains(QLatin1String(attribute)), attribute);

    const QString guide = readText(out.filePath(QStringLiteral("guides/install-guide.html")));
    QVERIFY(guide.contains(QStringLiteral("href=\"../getting-started.html\"")));
    QVERIFY(guide.contains(QStringLiteral("class=\"page\"")));

    // The deepest template whose folder holds the document wins.
    const QString post = readText(out.filePath(QStringLiteral("blog/post-one.html")));
    QVERIFY(post.contains(QStringLiteral("class=\"blog\"")));

    // A folder page: named after the folder, described by its documents.
    const QString guides = readText(out.filePath(QStringLiteral("guides.html")));
    QVERIFY(guides.contains(QStringLiteral("<title>Fixture Site - Guides</title>")));
    QVERIFY(guides.contains(QStringLiteral("href=\"guides/install-guide.html\"")));
    QVERIFY2(metaDescription(guides).startsWith(QStringLiteral("Guides - Install Guide - ")), qPrintable(guides));

    // The home page describes itself with its own text after its heading,
    // cut between two words within 320 characters.
    const QString index = readText(out.filePath(QStringLiteral("index.html")));
    const QString description = metaDescription(index);
    QVERIFY2(LONG_TEXT.startsWith(description), qPrintable(description));
    // The lower bound matters as much as the limit: it rejects a missing description and one that
    // was cut far too early.
    QVERIFY(description.length() <= 320 && description.length() > 300);
    // The character right after the description must be a space, which proves that no word was
    // split. Reading it is within range, because the description has at most 320 characters and
    // LONG_TEXT has 382.
    QCOMPARE(LONG_TEXT.at(description.length()), QLatin1Char(' '));
    QVERIFY(index.contains(QStringLiteral("<title>Welcome</title>")));
    QVERIFY(!index.contains(QStringLiteral("Draft Note")));
    QVERIFY(!index.contains(QStringLiteral("Hidden Note")));
    QVERIFY(!index.contains(QStringLiteral("data-block-id")));

    // Comparing with an empty list instead of checking a count lets the failure message show a
    // broken link.
    QCOMPARE(brokenLinks(output), QStringList());
}

void TstSiteGenerator::exportListsAndSitemap()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Sitemap Fixture"));
    registerProject(project, QStringLiteral("docs.example.org"));
    ProjectSiteGenerator generator(project, QString(), QString());
    // Generation has to come first: the entries and files read below are its results.
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });

    const QString source = QDir(project).filePath(QStringLiteral("Getting Started.md"));
    bool found = false;
    for (const SiteMapEntry &entry : generator.siteMapEntries()) {
        QVERIFY2(!entry.url.contains(QStringLiteral("draft-note")), qPrintable(entry.url));
        // An entry's address keeps ".html", while sitemap.xml below gives the same page without
        // it. The date must be that of the Markdown source, not the time of the export.
        if (entry.url == QStringLiteral("https://docs.example.org/getting-started.html")) {
            found = true;
            QCOMPARE(entry.lastModified, QFileInfo(source).lastModified());
        }
    }
    // Without this flag the loop would pass silently if the page had no entry at all.
    QVERIFY(found);

    const QDir out(generator.outputPath());
    const QString sitemap = readText(out.filePath(QStringLiteral("sitemap.xml")));
    QVERIFY(sitemap.contains(QStringLiteral("<loc>https://docs.example.org/getting-started</loc>")));
    QVERIFY(sitemap.contains(QStringLiteral("<loc>https://docs.example.org/guides</loc>")));
    QVERIFY(sitemap.contains(QStringLiteral("<loc>https://docs.example.org/index</loc>")));

    // Drafts and unlisted documents stay out of the lists.
    const QJsonArray list =
        QJsonDocument::fromJson(readText(out.filePath(QStringLiteral("document-list-1.json"))).toUtf8()).array();
    // The checks for missing titles below would also pass on an unreadable or empty list, so it
    // has to hold something first.
    QVERIFY(!list.isEmpty());
    const QByteArray listText = QJsonDocument(list).toJson();
    QVERIFY(listText.contains("Getting Started"));
    QVERIFY(!listText.contains("Draft Note"));
    QVERIFY(!listText.contains("Hidden Note"));
    QVERIFY(out.exists(QStringLiteral("guides/descendant-list-1.json")));
}

void TstSiteGenerator::templateChoice()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Template Fixture"));
    const QDir dir(project);
    // A second content template at the top of the site folder. Both it and
    // content_template_0_page.html fit "Getting Started.md" by place, so the class in the page
    // shows whether the project-wide choice was followed.
    sitegeneratorWriteFile(dir.filePath(QStringLiteral("__site__/content_template_9_global.html")),
              SITEGENERATOR_CONTENT_TEMPLATE.arg(QStringLiteral("global")).toUtf8());
    const QString guide = dir.filePath(QStringLiteral("Guides/Install Guide.md"));
    {
        // The choices are stored before the generator is made, and the inner block lets go of this
        // database handle first. The guide is given the template of a folder it does not lie in,
        // so only its own choice can explain class="blog" in its page.
        auto db = ProjectConfigDatabase::create(project);
        db->projectMetadataDao.setGlobalContentTemplate(QStringLiteral("content_template_9_global.html"));
        FileMetadata chosen(guide);
        chosen.setContentTemplate(QStringLiteral("blog/content_template_x.html"));
        db->fileMetadataDao.addOrUpdate(chosen);
    }

    ProjectSiteGenerator generator(project, QString(), QString());
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });
    const QString start = dir.filePath(QStringLiteral("Getting Started.md"));
    const QString post = dir.filePath(QStringLiteral("blog/Post One.md"));

    // The document's own choice, then the project-wide one, then the place.
    QCOMPARE(generator.searchContentTemplate(guide), QStringLiteral("blog/content_template_x.html"));
    // This document has no choice of its own, so the project-wide template wins over
    // content_template_0_page.html, which its place alone would give.
    QCOMPARE(generator.searchContentTemplate(start), QStringLiteral("content_template_9_global.html"));
    QCOMPARE(generator.searchDirectoryTemplate(dir.filePath(QStringLiteral("Guides"))),
             QStringLiteral("directory_template_1_list.html"));
    // Asks for the choice by place alone, so the project-wide setting plays no part: the "0"
    // template is expected for a top-level document although the "9" template lies beside it, and
    // the blog post gets the one in its own folder.
    QCOMPARE(generator.findDefaultContentTemplate(generator.siteConfig(), start),
             QStringLiteral("content_template_0_page.html"));
    QCOMPARE(generator.findDefaultContentTemplate(generator.siteConfig(), post),
             QStringLiteral("blog/content_template_x.html"));

    const QDir out(generator.outputPath());
    QVERIFY(readText(out.filePath(QStringLiteral("guides/install-guide.html"))).contains(QStringLiteral("class=\"blog\"")));
    QVERIFY(readText(out.filePath(QStringLiteral("getting-started.html"))).contains(QStringLiteral("class=\"global\"")));

    // No template for the place: no key.
    auto empty = std::make_shared<SiteConfig>();
    // A configuration without templates gives an empty string, not the name of a template that
    // does not exist.
    QCOMPARE(generator.findDefaultContentTemplate(empty, start), QString());
}

void TstSiteGenerator::folderDescription()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Folder Fixture"));
    const QDir dir(project);
    // Six chapters are enough to pass the limit. If each summary starts with LONG_TEXT, its part
    // ends after "so that the" at 62 characters, and a chapter adds about 75 with its title and
    // separators. "Long - " and four chapters then make about 307 characters, and the fifth
    // crosses 320.
    for (int i = 1; i <= 6; ++i)
        sitegeneratorWriteFile(dir.filePath(QStringLiteral("Long/Chapter %1.md").arg(i)),
                  QStringLiteral("# Chapter %1\n\n%2\n").arg(i).arg(LONG_TEXT).toUtf8());

    ProjectSiteGenerator generator(project, QString(), QString());
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });
    const QString page = readText(QDir(generator.outputPath()).filePath(QStringLiteral("long.html")));
    const QString description = metaDescription(page);
    QVERIFY2(description.length() <= 320, qPrintable(description));
    QVERIFY(description.length() > 300);
    QVERIFY(description.startsWith(QStringLiteral("Long - Chapter ")));

    // Each document adds its title and at most 64 characters of its summary,
    // cut between two words.
    const auto folder = generator.projectContext()->findDocumentByPath(dir.filePath(QStringLiteral("Long")));
    QVERIFY(folder && folder->descendantFlatList() && !folder->descendantFlatList()->empty());
    const auto first = folder->descendantFlatList()->front();
    const auto second = folder->descendantFlatList()->at(1);
    // Must hold before the last check of this test, which reads the character after the cut; a
    // shorter summary would not be cut at all.
    QVERIFY(first->contentSummary().length() > 64);
    const QString prefix = QStringLiteral("Long - ") + first->title() + QStringLiteral(" - ");
    QVERIFY(description.startsWith(prefix));
    // The second title marks where the first document's part ends. If it is not found, indexOf
    // gives -1 and the next check fails before the position is used.
    const int next = description.indexOf(QStringLiteral(" ") + second->title() + QStringLiteral(" - "));
    QVERIFY2(next > prefix.size(), qPrintable(description));
    const QString summaryPart = description.mid(prefix.size(), next - prefix.size());
    // The part has to be near the limit as well as within it, so a summary that was dropped or cut
    // after a few words does not pass.
    QVERIFY(summaryPart.length() <= 64 && summaryPart.length() > 50);
    QVERIFY(first->contentSummary().startsWith(summaryPart));
    QCOMPARE(first->contentSummary().at(summaryPart.length()), QLatin1Char(' '));
}

void TstSiteGenerator::publishLinksWithoutSuffix()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Publish Fixture"));
    ProjectSiteGenerator generator(project, QString(), QString());
    // The mode is set before generate(), which decides by it how links are written. In publish
    // mode links to pages lose ".html", while links to pictures keep their suffix.
    generator.setGeneratorMode(SITE_GENERATOR_PUBLISH);
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });
    QVERIFY(generator.siteMapEntries().isEmpty()); // no address without a domain

    const QString page = readText(QDir(generator.outputPath()).filePath(QStringLiteral("getting-started.html")));
    QVERIFY(page.contains(QStringLiteral("href=\"guides/install-guide\"")));
    QVERIFY(page.contains(QStringLiteral("src=\"images/my-photo.final.png\"")));
    // The template asks for a canonical link only when there is an address, and this project was
    // not registered with a domain.
    QVERIFY(!page.contains(QStringLiteral("rel=\"canonical\"")));
    QVERIFY(!page.contains(QStringLiteral("data-block-id")));
}

void TstSiteGenerator::runModePages()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Run Fixture"));
    ProjectSiteGenerator generator(project, QString(), QString());
    generator.setGeneratorMode(SITE_GENERATOR_RUN);
    // In run mode this writes the custom pages but leaves out the documents' pages, which are made
    // one at a time by processProjectDocument below.
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });
    const QDir out(generator.outputPath());
    // The local server renders document pages when they are asked for.
    QVERIFY(!out.exists(QStringLiteral("getting-started.html")));
    QVERIFY(out.exists(QStringLiteral("index.html")));

    const QString source = QDir(project).filePath(QStringLiteral("Getting Started.md"));
    // Takes the path of the source, writes the page and returns its path relative to the output
    // folder. A folder's path works the same way, and a path that is no document gives an empty
    // string.
    QCOMPARE(generator.processProjectDocument(source), QStringLiteral("getting-started.html"));
    const QString page = readText(out.filePath(QStringLiteral("getting-started.html")));
    QVERIFY(page.contains(QStringLiteral("data-block-id=\"3\"")));
    // "\s*" also matches line breaks, so the two fields may stand on separate lines, but they must
    // follow each other in this order. "(.+)" stays within one line, because a dot does not match
    // a line break.
    const QRegularExpression stamp(
        QStringLiteral("source_file:\\s*\"(.+)\",\\s*project_last_modified:\\s*\"([\\d]+)\""));
    const QRegularExpressionMatch match = stamp.match(page);
    QVERIFY2(match.hasMatch(), qPrintable(page));
    QCOMPARE(match.captured(1), QStringLiteral("Getting Started.md"));
    // The page carries the same time stamp that the generator reports, so a page and the project
    // state it was made from can be compared.
    QCOMPARE(match.captured(2).toLongLong(), generator.projectLastModified());
    QVERIFY(page.contains(QStringLiteral("is_content_page: \"true\"")));
    QVERIFY(page.contains(QStringLiteral("is_directory_page: \"false\"")));
    QVERIFY(page.contains(QStringLiteral("page_template: \"content_template_0_page.html\"")));

    const QString folder = QDir(project).filePath(QStringLiteral("Guides"));
    QCOMPARE(generator.processProjectDocument(folder), QStringLiteral("guides.html"));
    const QString guides = readText(out.filePath(QStringLiteral("guides.html")));
    QVERIFY(guides.contains(QStringLiteral("is_directory_page: \"true\"")));

    // Drafts have pages in run mode; unknown paths have none.
    QCOMPARE(generator.processProjectDocument(QDir(project).filePath(QStringLiteral("Draft Note.md"))),
             QStringLiteral("draft-note.html"));
    QCOMPARE(generator.processProjectDocument(QDir(project).filePath(QStringLiteral("missing.md"))), QString());

    // Custom pages carry the run-mode script too, as neither kind of page.
    const QString index = readText(out.filePath(QStringLiteral("index.html")));
    QVERIFY(index.contains(QStringLiteral("source_file: \"index.html\"")));
    QVERIFY(index.contains(QStringLiteral("data-block-id=\"9\"")));
    QVERIFY(index.contains(QStringLiteral("is_content_page: \"false\"")));
    QVERIFY(index.contains(QStringLiteral("is_directory_page: \"false\"")));
}

void TstSiteGenerator::designerOnlyOnServedPages_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("served");
    // The mode is passed as an int and turned back into SiteGeneratorMode in the test. The first
    // row is a website meant for readers, the second one served locally.
    QTest::newRow("export") << int(SITE_GENERATOR_EXPORT) << false;
    QTest::newRow("run") << int(SITE_GENERATOR_RUN) << true;
}

void TstSiteGenerator::designerOnlyOnServedPages()
{
    QFETCH(int, mode);
    QFETCH(bool, served);
    // This project has no site folder, so the generator has to supply the templates itself, unlike
    // in the tests built on sitegeneratorMakeFixture.
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Designer Fixture"));
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("a.md")), "# Alpha\n\nText.\n");
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("designer-output"));
    {
        // The first generation stores the page templates.
        ProjectSiteGenerator first(project, output, QString());
        first.setGeneratorMode(SiteGeneratorMode(mode));
        sitegeneratorCaptureStdout([&] { QVERIFY(first.generate()); });
    }
    // The home page gets a block that shows a document: on the home page it
    // renders nothing.
    int articleId = 0;
    {
        auto db = ProjectConfigDatabase::create(project);
        const auto home = db->pageTemplateDao.findTemplateByRelativePath(QStringLiteral("index.html"));
        QVERIFY(home);
        // Copies the list, so the new block is added to this test's own copy and the whole list,
        // old blocks included, is handed to updateTemplateBlocks.
        PageTemplateBlock::List blocks = *db->pageTemplateDao.findBlocksByTemplateId(home->id());
        auto article = std::make_shared<PageTemplateBlock>();
        article->setBlockName(QStringLiteral("_block_03_content_03_article.html"));
        article->setBlockHtml(QStringLiteral("{{#currentDocument}}<main class=\"b__blockId__\" "
                                             "data-block-id=\"__blockId__\">{{title}}</main>{{/currentDocument}}"));
        blocks.push_back(article);
        db->pageTemplateDao.updateTemplateBlocks(home->id(), blocks);
        // Read only after the update: a new block gets its id when it is stored, and the list
        // shares the object that `article` points to, so the id shows up here.
        articleId = article->id();
        QVERIFY(articleId > 0);
    }
    ProjectSiteGenerator generator(project, output, QString());
    generator.setGeneratorMode(SiteGeneratorMode(mode));
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });

    const QDir out(output);
    for (const char *file : {"plugins/designer.js", "plugins/designer-helpers.js", "styles/designer.css"})
        QVERIFY2(out.exists(QLatin1String(file)) == served, file);
    QVERIFY(out.exists(QStringLiteral("plugins/site.js")));
    QStringList pages;
    for (QDirIterator it(output, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pages << it.next();
    // Makes sure that the loop below has at least the home page to look at, since an empty list
    // would pass unnoticed.
    QVERIFY(pages.contains(out.filePath(QStringLiteral("index.html"))));
    for (const QString &path : pages) {
        const QString page = readText(path);
        const bool home = path == out.filePath(QStringLiteral("index.html"));
        // With "run" only the home page is examined. With "export" each page found must be free of
        // the designer's script and marks.
        if (served && !home)
            continue;
        QVERIFY2(page.contains(QStringLiteral("plugins/designer.js")) == served, qPrintable(path));
        QVERIFY2(page.contains(QStringLiteral("<!--qd-block:")) == served, qPrintable(path));
    }
    // The designer finds the block that shows nothing here by its mark.
    const QString index = readText(out.filePath(QStringLiteral("index.html")));
    // The home page has no current document, so the block's section renders nothing in either
    // mode. Its mark is then the only trace of it, and that is expected on the served page alone.
    QVERIFY(!index.contains(QStringLiteral("data-block-id=\"%1\"").arg(articleId)));
    QCOMPARE(index.contains(QStringLiteral("<!--qd-block:%1:_block_03_content_03_article.html-->").arg(articleId)),
             served);
}

void TstSiteGenerator::failedDocument_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("chosenTemplate");
    // Three ways to fail one document. An empty second column means that the document chooses no
    // template. In the last row the folder's template is sound, but the document names one that
    // does not exist; this must count as a failure and not fall back to the folder's template.
    QTest::newRow("empty template") << "" << "";
    QTest::newRow("section never closed") << "<html><head><title>t</title></head>{{#currentDocument}}x</html>" << "";
    QTest::newRow("chosen template gone") << SITEGENERATOR_CONTENT_TEMPLATE.arg(QStringLiteral("broken"))
                                          << "content_template_gone.html";
}

void TstSiteGenerator::failedDocument()
{
    QFETCH(QString, templateText);
    QFETCH(QString, chosenTemplate);
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Failure Fixture"));
    const QString bad = QDir(project).filePath(QStringLiteral("broken/Bad Doc.md"));
    sitegeneratorWriteFile(bad, "# Bad Doc\n");
    // The template lies in the site folder's "broken" folder, so it touches "Bad Doc.md" alone and
    // exactly one failure can be expected.
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("__site__/broken/content_template_bad.html")), templateText.toUtf8());
    if (!chosenTemplate.isEmpty()) {
        auto db = ProjectConfigDatabase::create(project);
        FileMetadata metadata(bad);
        metadata.setContentTemplate(chosenTemplate);
        db->fileMetadataDao.addOrUpdate(metadata);
    }

    ProjectSiteGenerator generator(project, QString(), QString());
    // Starts as true, so the check below fails if generate() does not run or its result does not
    // arrive.
    bool ok = true;
    const QString printed = sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
    QVERIFY(!ok);
    QCOMPARE(generator.failedDocumentCount(), 1);

    // The failure is named in the progress lines, and the other pages are written.
    const QStringList lines = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool reported = false;
    for (const QString &line : lines) {
        // A line that is not JSON gives an empty object and is passed over, so other output among
        // the progress lines does no harm.
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        if (message.value(QStringLiteral("message")).toString().contains(QStringLiteral("broken/Bad Doc.md")))
            reported = true;
    }
    QVERIFY2(reported, qPrintable(printed));
    // The last line says "done" even after a failure: it marks the end of the run, and success has
    // to be read from the return value or the count. The check for `reported` above ensures that
    // there is at least one line.
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    QVERIFY(last.value(QStringLiteral("done")).toBool());

    const QDir out(generator.outputPath());
    QVERIFY(!out.exists(QStringLiteral("broken/bad-doc.html")));
    QVERIFY(out.exists(QStringLiteral("getting-started.html")));
    QVERIFY(out.exists(QStringLiteral("guides/install-guide.html")));
    QVERIFY(out.exists(QStringLiteral("index.html")));
    QVERIFY(out.exists(QStringLiteral("sitemap.xml")));
}

void TstSiteGenerator::linksLeavingProjectAreNotCopied()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Link Fixture"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    sitegeneratorWriteFile(QDir(outside).filePath(QStringLiteral("secret.dat")), "private");
    sitegeneratorWriteFile(QDir(outside).filePath(QStringLiteral("secret.png")), "private");
    const QDir dir(project);
    QVERIFY(dir.mkpath(QStringLiteral("__site__/images")));
    // The first argument is the file pointed to, the second the new link. One link leads out from
    // the project's own files and one from the site's assets, as the two are copied by different
    // methods; the third stays inside the project and must be followed.
    QVERIFY(QFile::link(QDir(outside).filePath(QStringLiteral("secret.dat")), dir.filePath(QStringLiteral("leak.dat"))));
    QVERIFY(QFile::link(QDir(outside).filePath(QStringLiteral("secret.png")),
                        dir.filePath(QStringLiteral("__site__/images/leak.png"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("My Notes/diagram.png")), dir.filePath(QStringLiteral("inner.png"))));

    ProjectSiteGenerator generator(project, QString(), QString());
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });
    const QDir out(generator.outputPath());
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("leak.dat"))));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("images/leak.png"))));
    // A link to a file of the project is copied as the file it points to.
    QCOMPARE(readText(out.filePath(QStringLiteral("inner.png"))), QStringLiteral("not really a diagram"));
    // The output holds a real file, so the website still works when its folder is moved away from
    // the project.
    QVERIFY(!QFileInfo(out.filePath(QStringLiteral("inner.png"))).isSymLink());

    // Asked for one by one, as the local server does, they are refused too.
    generator.processProjectResource(dir.filePath(QStringLiteral("leak.dat")));
    generator.processSiteAssetFile(QStringLiteral("images/leak.png"), dir.filePath(QStringLiteral("__site__/images/leak.png")));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("leak.dat"))));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("images/leak.png"))));
    // So is a plain file reached through a linked folder that leads out.
    QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("elsewhere"))));
    generator.processProjectResource(dir.filePath(QStringLiteral("elsewhere/secret.dat")));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("elsewhere/secret.dat"))));

    // Also with the project folder given relative to the working folder.
    const QString otherOutput = TestEnvironment::makeTempDir(QStringLiteral("relative-output"));
    const QString previous = QDir::currentPath();
    // From the parent folder the project's bare name is a valid relative path. The working folder
    // belongs to the whole process, so it is put back before the checks that follow.
    QVERIFY(QDir::setCurrent(QFileInfo(project).absolutePath()));
    {
        // The project is given by a relative path while the requested files have absolute ones, so
        // the two can be compared only after they are resolved.
        ProjectSiteGenerator relative(QFileInfo(project).fileName(), otherOutput, QString());
        relative.processProjectResource(dir.filePath(QStringLiteral("leak.dat")));
        relative.processProjectResource(dir.filePath(QStringLiteral("inner.png")));
    }
    QDir::setCurrent(previous);
    QVERIFY(!QFileInfo::exists(QDir(otherOutput).filePath(QStringLiteral("leak.dat"))));
    // The counterpart to the refusals: a link within the project is still copied, so the check
    // above does not pass merely because nothing is copied from a relative project.
    QVERIFY(QFileInfo::exists(QDir(otherOutput).filePath(QStringLiteral("inner.png"))));
}

void TstSiteGenerator::emptyCustomPage()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Empty Page Fixture"));
    const QString source = QDir(project).filePath(QStringLiteral("__site__/empty.html"));
    sitegeneratorWriteFile(source, QByteArray());
    ProjectSiteGenerator generator(project, QString(), QString());
    QCOMPARE(generator.customPageRetryWait(), ProjectSiteGenerator::CUSTOM_PAGE_RETRY_WAIT_MS);
    generator.setCustomPageRetryWait(1);
    // The site configuration and page model are made first (their database
    // writes wait on the disk); only the retries are timed.
    const QString warm = QDir(project).filePath(QStringLiteral("__site__/warm.html"));
    sitegeneratorWriteFile(warm, "<p>warm</p>");
    generator.processSiteCustomPage(QStringLiteral("warm.html"), warm, true);

    // The same retries without any wait, in the same run: what reading and
    // retrying costs on this machine now.
    generator.setCustomPageRetryWait(0);
    QElapsedTimer timer;
    timer.start();
    generator.processSiteCustomPage(QStringLiteral("empty.html"), source, false);
    const qint64 withoutWait = timer.elapsed();
    generator.setCustomPageRetryWait(1);
    timer.restart();
    generator.processSiteCustomPage(QStringLiteral("empty.html"), source, false);
    // With the default wait the waits alone would add this much; the
    // shortened wait must have been used, however busy the machine is.
    QVERIFY2(timer.elapsed() - withoutWait < qint64(ProjectSiteGenerator::CUSTOM_PAGE_READ_RETRIES)
                                                 * ProjectSiteGenerator::CUSTOM_PAGE_RETRY_WAIT_MS,
             qPrintable(QStringLiteral("%1 ms, %2 ms without a wait").arg(timer.elapsed()).arg(withoutWait)));
    const QString page = QDir(generator.outputPath()).filePath(QStringLiteral("empty.html"));
    // A custom page that stays empty is still written, as an empty page, and not skipped.
    QVERIFY(QFileInfo::exists(page));
    QCOMPARE(readText(page), QString());
}

void TstSiteGenerator::sampleProject()
{
    // The macro is a string literal that the compiler joins with the folder's path, so the sample
    // is found whatever the working folder is.
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal");
    QVERIFY(QFileInfo(sample).isDir());
    // Exported from a copy (the export writes into the project folder), with
    // its project database, which marks one document as a draft.
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Garden Journal"));
    // Hidden files are included: without that flag, files whose names start with a dot would stay
    // behind and the copy would differ from the sample.
    QDirIterator it(sample, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(project).filePath(QDir(sample).relativeFilePath(file));
        // QFile::copy does not create folders, so the target's folder has to exist first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(file, target));
    }

    ProjectSiteGenerator generator(project, QString(), QString());
    bool ok = false;
    const QString printed = sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
    QVERIFY2(ok, qPrintable(printed));

    const QDir out(generator.outputPath());
    for (const char *file : {"welcome.html", "letter.html", "recipes.html", "recipes/tomato-soup.html",
                             "seasons.html", "seasons/autumn.html", "seasons/spring.html",
                             "seasons/spring/sowing-plan.html", "index.html", "images/beds.png", "images/leaves.png",
                             "lunr-documents.json", "robots.txt"})
        QVERIFY2(out.exists(QLatin1String(file)), file);
    // The draft must be missing both as a page and in the search data. Both checks rest on the
    // copied project database, since the mark is stored there.
    QVERIFY(!out.exists(QStringLiteral("seasons/spring/seed-swap-notes.html")));
    QVERIFY(!readText(out.filePath(QStringLiteral("lunr-documents.json"))).contains(QStringLiteral("seed swap"), Qt::CaseInsensitive));

    // Every page links only to files that exist.
    QCOMPARE(brokenLinks(out.path()), QStringList());
}

void TstSiteGenerator::relativeFolders()
{
    // Project and output folders given relative to the working folder, as a
    // user typing the command line does; the output lies inside the project.
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Relative Fixture"));
    const QString name = QFileInfo(project).fileName();
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(project).absolutePath()));
    struct Restore
    {
        QString path;
        // A failed QVERIFY leaves the test at once. The destructor restores the working folder on
        // that way out too, so later tests do not start in this project's parent folder.
        ~Restore() { QDir::setCurrent(path); }
    } restore{previous};

    // The second export must not take the first one's output for project files.
    for (int round = 0; round < 2; ++round) {
        // Both paths are relative to the working folder, so the output lies in the project as
        // "site out". The space is useful: if the second round took that folder for project files,
        // it would appear in the site as "site-out", which is checked below.
        ProjectSiteGenerator generator(name, name + QStringLiteral("/site out"), QString());
        bool ok = false;
        const QString printed = sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
        QVERIFY2(ok, qPrintable(printed));
    }

    const QDir out(QDir(project).filePath(QStringLiteral("site out")));
    for (const char *file : {"getting-started.html", "guides/install-guide.html", "index.html", "styles/site.css",
                             "images/my-photo.final.png", "my-notes/diagram.png"})
        QVERIFY2(out.exists(QLatin1String(file)), file);
    // Neither the site folder nor the output itself is copied as project files.
    QVERIFY(!out.exists(QStringLiteral("site-out")));
    QVERIFY(!out.exists(QStringLiteral("__site__")));
}

void TstSiteGenerator::outputFolderCannotBeCreated()
{
    // An output folder below a file: not one page can be written, even for a
    // project without documents, and the export must say it failed.
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("No Documents"));
    QVERIFY(QDir().mkpath(project));
    // A folder cannot be created below a plain file, so this makes writing fail for any user,
    // without changing permissions.
    const QString blocker = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("a file"));
    sitegeneratorWriteFile(blocker, "not a folder");
    ProjectSiteGenerator generator(project, QDir(blocker).filePath(QStringLiteral("site")), QString());
    bool ok = true;
    const QString printed = sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
    QVERIFY(!ok);
    const QStringList lines = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    // The run still ends with a "done" line, and its message has to name the output folder, as
    // there is no document to blame.
    QCOMPARE(last.value(QStringLiteral("done")).toBool(), true);
    QVERIFY2(last.value(QStringLiteral("message")).toString().contains(QDir(blocker).filePath(QStringLiteral("site"))),
             qPrintable(printed));
}

void TstSiteGenerator::outputFolderHoldingTheProject_data()
{
    QTest::addColumn<QString>("output");
    // The empty value becomes "." below, so the output is the project folder itself. With "..",
    // cleanPath shortens the path to the temporary folder that holds the project.
    QTest::newRow("the project folder") << QString();
    QTest::newRow("its parent folder") << QStringLiteral("..");
}

void TstSiteGenerator::outputFolderHoldingTheProject()
{
    // The site's files would land among the project's own and overwrite them.
    QFETCH(QString, output);
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Holding Fixture"));
    // The fixture's site folder has a style sheet that would be written to the same relative path,
    // so an export into the project folder would replace this text.
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("styles/site.css")), "my own styles");
    const QString outputPath = QDir::cleanPath(QDir(project).filePath(output.isEmpty() ? QStringLiteral(".") : output));
    // Taken before the generator exists, so that a folder created by its constructor or by
    // generate() would show up in the comparison at the end.
    const QStringList before = QDir(outputPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    ProjectSiteGenerator generator(project, outputPath, QString());
    bool ok = true;
    const QString printed = sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
    QVERIFY(!ok);
    const QJsonObject last =
        QJsonDocument::fromJson(printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).toUtf8()).object();
    QCOMPARE(last.value(QStringLiteral("done")).toBool(), true);
    QCOMPARE(readText(QDir(project).filePath(QStringLiteral("styles/site.css"))), QStringLiteral("my own styles"));
    QCOMPARE(QDir(outputPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TstSiteGenerator::namesThatLeaveTheOutputFolder()
{
    // Folder names that normalise to nothing ("-") or to ".." (" ..") would
    // turn page, list and resource paths into "/name" or "../name".
    const QString base = TestEnvironment::makeTempDir(QStringLiteral("escape"));
    const QString project = QDir(base).filePath(QStringLiteral("project"));
    // The output lies one level deeper than needed, so a path such as "../name" would land in
    // "site", which belongs to this test and can be listed.
    const QString output = QDir(base).filePath(QStringLiteral("site/out"));
    // The probe's name comes from the temporary folder, so a file found at the root of the file
    // system can only be from this run. It is in lower case and without dots, so that turning
    // names into page paths does not change it.
    const QString unique = QStringLiteral("qy-probe-") + QFileInfo(base).fileName().toLower().remove(QLatin1Char('.'));
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("-/") + unique + QStringLiteral(".md")), "# Probe\n\nOne.\n");
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("-/") + unique + QStringLiteral(".png")), "picture");
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral(" ../") + unique + QStringLiteral("-up.md")), "# Up\n\nTwo.\n");
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral(" ../") + unique + QStringLiteral("-up.png")), "picture");
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("Kept.md")), "# Kept\n\nThree.\n");

    ProjectSiteGenerator generator(project, output, QString());
    // The result is not checked: the test is about where files land, not about whether such folder
    // names count as failures.
    const QString printed = sitegeneratorCaptureStdout([&] { generator.generate(); });

    // Nothing lands beside the output folder or at the root of the file system.
    QCOMPARE(QDir(QDir(base).filePath(QStringLiteral("site"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("out")});
    for (const QString &suffix : {QStringLiteral(".html"), QStringLiteral(".png"), QStringLiteral("-up.html"),
                                  QStringLiteral("-up.png")})
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/") + unique + suffix), qPrintable(unique + suffix));
    // The rest of the site is still written.
    QVERIFY2(QFileInfo::exists(QDir(output).filePath(QStringLiteral("kept.html"))), qPrintable(printed));
}

// A page whose write fails half-way (the disk fills up) leaves no truncated
// page behind: the earlier page stays as it was, and the export says it
// failed; smaller pages are written.
void TstSiteGenerator::pageTooBigForTheDisk()
{
    const QString project = sitegeneratorMakeFixture(QStringLiteral("Big Page Fixture"));
    QByteArray big = "# Big\n\n";
    // The page must end up well above the 100000 bytes allowed later, while the fixture's other
    // pages stay below that, so that only large files are hit.
    while (big.size() < 300000)
        big += LONG_TEXT.toUtf8() + "\n\n";
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("Big.md")), big);
    ProjectSiteGenerator generator(project, QString(), QString());
    const QDir out(generator.outputPath());
    // A full export without a limit comes first, to have an earlier page that the failed write
    // could damage.
    sitegeneratorCaptureStdout([&] { QVERIFY(generator.generate()); });
    QVERIFY(out.exists(QStringLiteral("big.html")));
    // Closed after reading and opened again by path after the second export, so it then reads
    // whatever file has that name at that time.
    QFile earlierPage(out.filePath(QStringLiteral("big.html")));
    QVERIFY(earlierPage.open(QIODevice::ReadOnly));
    const QByteArray earlier = earlierPage.readAll();
    earlierPage.close();
    QVERIFY(earlier.size() > 300000);
    // The page changed since: an unchanged page would not be written again.
    sitegeneratorWriteFile(QDir(project).filePath(QStringLiteral("Big.md")), big + "One more line.\n");

    bool ok = true;
    {
        // Writes past 100 kB fail the way a full disk fails them; the signal
        // the kernel sends for such a write is ignored meanwhile.
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // Writing past the limit would otherwise end the process with this signal; when it is
        // ignored, the write returns an error that the generator can handle. It has to be ignored
        // before the limit is lowered and restored after the limit is raised again.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old;
        // Only the soft limit is lowered. The hard limit stays, because a process without special
        // rights can raise the soft limit again up to it, but cannot undo a lowered hard limit.
        lowered.rlim_cur = 100000;
        if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
            // QSKIP leaves the test, so the handler has to be put back before it.
            std::signal(SIGXFSZ, oldHandler);
            QSKIP("cannot lower the file size limit here");
        }
        // The limit holds for the whole process, so nothing is checked until it is lifted: a
        // failed check here would return with the limit still in force for the tests and logs that
        // follow.
        sitegeneratorCaptureStdout([&] { ok = generator.generate(); });
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    QVERIFY(!ok);
    QVERIFY(generator.failedDocumentCount() > 0);
    QVERIFY(earlierPage.open(QIODevice::ReadOnly));
    // The old page must be there in full, byte for byte, although its source has changed since.
    QCOMPARE(earlierPage.readAll(), earlier);
    // Nor is the part that was written left under another name.
    QCOMPARE(out.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(out.exists(QStringLiteral("getting-started.html")));
    QVERIFY(out.exists(QStringLiteral("guides/install-guide.html")));
}

QUILLORY_TEST_MAIN_CORE(TstSiteGenerator)
#include "tst_sitegenerator.moc"
