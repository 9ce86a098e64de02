// The run task's pages after changes: an edited document is read again
// alone, into the page model already built, and the site configuration is
// loaded again only after changes to the site; documents that come or go
// have the model built again. A change of the project database brings the
// site-wide values it holds into the next pages.

#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/SiteLinkCheck.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Drives a ProjectSiteGenerator in run mode over small throwaway projects and checks the page
// files it writes, with two running counters showing how much work a change cost. Each test writes
// its sources, runs a whole generation, makes a first live pass as the baseline, changes something
// on disk or in the project database, calls the matching mark method where one is needed, and
// makes another live pass. The mark has to come after the change is stored and before the pass
// that should show it. The tests share templates and helpers but no project, so they don't depend
// on one another.
void sitelivechangesWriteFile(const QString &path, const QByteArray &content)
{
    // QFile creates no folders, and the templates go into __site__, which may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure here is recorded for the running test but returns from this helper only; the
    // caller carries on with its next line.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// The nav lists the title of every document while main holds only the current one, so a change to
// one document can be seen in the page of another.
const QByteArray SITELIVECHANGES_CONTENT_TEMPLATE =
    "<html><head><title>t</title></head><body><nav>{{#documents}}<a>{{title}}</a>{{/documents}}</nav>"
    "<main>{{#currentDocument}}{{{htmlContent}}}{{/currentDocument}}</main></body></html>";

// The site-wide values of the project database, each between markers.
const QByteArray SITE_VALUES_TEMPLATE =
    "<html><head><title>t</title>{{{metadata.codeBeforeHeadEnd}}}</head><body>"
    "<header>[name={{metadata.siteName}}][logo={{metadata.siteLogo.imageUrl}}]"
    "[nav={{#metadata.navLinks}}{{linkText}}>{{linkUrl}};{{/metadata.navLinks}}]</header>"
    "<main>{{#currentDocument}}{{{htmlContent}}}{{/currentDocument}}</main>"
    "<footer>[copyright={{metadata.copyright}}][avatar={{#currentDocument}}{{authorAvatar}}{{/currentDocument}}]"
    "</footer></body></html>";

// Stores one site-wide value as an insert or an update. It opens the project database itself,
// apart from the generator, so a generator already running learns of the new value only through
// markDatabaseChanged().
void storeProjectValue(const QString &projectPath, const QString &dataName, const QByteArray &dataJson)
{
    const auto database = ProjectConfigDatabase::create(projectPath);
    QVERIFY(database);
    ProjectMetadata row;
    // Starting from the stored row keeps its identity and the fields not set below, so an existing
    // value is replaced rather than added a second time under the same name.
    if (const ProjectMetadata::Ptr stored = database->projectMetadataDao.findByDataName(dataName))
        row = *stored;
    row.setDataName(dataName);
    row.setDataJson(QString::fromUtf8(dataJson));
    database->projectMetadataDao.addOrUpdate(row);
}

} // namespace

class TstSiteLiveChanges : public QObject
{
    Q_OBJECT

private slots:
    void editedDocumentIsReadAlone();
    void databaseChangeReachesPages_data();
    void databaseChangeReachesPages();
    void templateChangeReachesEveryPageOfTheTemplate();
};

// Walks one generator through an edit, a template change, a marked new document and an unmarked
// one. The counters are never reset, so each step is checked against the running total: the model
// goes 1, 1, 1, 2, 3.
void TstSiteLiveChanges::editedDocumentIsReadAlone()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Live"));
    const QDir dir(project);
    sitelivechangesWriteFile(dir.filePath(QStringLiteral("Alpha.md")), "# Alpha\n\nFirst text.\n");
    sitelivechangesWriteFile(dir.filePath(QStringLiteral("Beta.md")), "# Beta\n\nOther text.\n");
    sitelivechangesWriteFile(dir.filePath(QStringLiteral("__site__/content_template_0_page.html")), SITELIVECHANGES_CONTENT_TEMPLATE);

    ProjectSiteGenerator generator(project, QString(), QString());
    generator.setGeneratorMode(SITE_GENERATOR_RUN);
    bool ok = false;
    // The result is carried out in a variable because a QVERIFY inside the lambda would leave only
    // the lambda, not the test.
    captureStdoutBytes([&] { ok = generator.generate(); });
    QVERIFY(ok);
    captureStdoutBytes([&] { generator.processLiveSourceFiles({dir.filePath(QStringLiteral("Beta.md"))}); });
    // The whole generation and the first live pass together account for one model build and one
    // configuration load; the later counts are measured from here.
    QCOMPARE(generator.modelBuildCount(), 1);
    QCOMPARE(generator.configLoadCount(), 1);
    const QString alpha = dir.filePath(QStringLiteral("Alpha.md"));
    const QString alphaPage = QDir(generator.outputPath()).filePath(QStringLiteral("alpha.html"));
    const QString betaPage = QDir(generator.outputPath()).filePath(QStringLiteral("beta.html"));
    QVERIFY(SiteLinkCheck::readPage(betaPage).contains(QStringLiteral("<a>Alpha</a>")));
    // The project database changes while the site runs: it is no file of the site.
    QVERIFY(!generator.isProjectResource(dir.filePath(QStringLiteral(".qyconfig"))));
    // The test writes neither .git/config nor images/pic.png, so these two answers come from the
    // path, not from a file being there.
    QVERIFY(!generator.isProjectResource(dir.filePath(QStringLiteral(".git/config"))));
    QVERIFY(generator.isProjectResource(dir.filePath(QStringLiteral("images/pic.png"))));

    // An edit: the page carries the new text, and the pages rendered with it
    // list the new title; the model and the configuration are kept.
    sitelivechangesWriteFile(alpha, "# Alpha Renamed\n\nSecond text.\n");
    // Beta.md is unchanged on disk but has to be named as well, since its page shows Alpha's title
    // in the nav. No mark is needed for an edit to a document the model already knows.
    captureStdoutBytes([&] { generator.processLiveSourceFiles({alpha, dir.filePath(QStringLiteral("Beta.md"))}); });
    QVERIFY(SiteLinkCheck::readPage(alphaPage).contains(QStringLiteral("Second text.")));
    QVERIFY(SiteLinkCheck::readPage(betaPage).contains(QStringLiteral("<a>Alpha Renamed</a>")));
    QCOMPARE(generator.modelBuildCount(), 1);
    QCOMPARE(generator.configLoadCount(), 1);

    // A changed template: the configuration is loaded again, the model kept.
    sitelivechangesWriteFile(dir.filePath(QStringLiteral("__site__/content_template_0_page.html")),
              QByteArray(SITELIVECHANGES_CONTENT_TEMPLATE).replace("<main>", "<main class=\"new\">"));
    // The pass below names only Alpha.md, so this mark is what tells the generator that the
    // template is out of date.
    generator.markSiteChanged();
    captureStdoutBytes([&] { generator.processLiveSourceFiles({alpha}); });
    QVERIFY(SiteLinkCheck::readPage(alphaPage).contains(QStringLiteral("<main class=\"new\">")));
    QCOMPARE(generator.configLoadCount(), 2);
    QCOMPARE(generator.modelBuildCount(), 1);

    // A new document: the model is built again and lists it.
    const QString gamma = dir.filePath(QStringLiteral("Gamma.md"));
    sitelivechangesWriteFile(gamma, "# Gamma\n\nNew.\n");
    generator.markStructureChanged();
    captureStdoutBytes([&] { generator.processLiveSourceFiles({gamma}); });
    QCOMPARE(generator.modelBuildCount(), 2);
    // Alpha's new title shows that the rebuilt model holds the edited text and not the text of the
    // first build.
    QVERIFY(SiteLinkCheck::readPage(QDir(generator.outputPath()).filePath(QStringLiteral("gamma.html")))
                .contains(QStringLiteral("<a>Alpha Renamed</a>")));

    // A document not yet in the model, named without a mark, is found too.
    const QString delta = dir.filePath(QStringLiteral("Delta.md"));
    sitelivechangesWriteFile(delta, "# Delta\n\nLate.\n");
    // No markStructureChanged() precedes this call: the unknown path alone causes the build that
    // takes the count from 2 to 3.
    captureStdoutBytes([&] { generator.processLiveSourceFile(delta); });
    QCOMPARE(generator.modelBuildCount(), 3);
    QVERIFY(SiteLinkCheck::readPage(QDir(generator.outputPath()).filePath(QStringLiteral("delta.html")))
                .contains(QStringLiteral("Late.")));
}

// Each row gives a stored value, the text the page must then hold, and whether the model survives
// the change. The brackets in SITE_VALUES_TEMPLATE tie a match to its own slot, so a site name
// turning up elsewhere in the page does not count.
void TstSiteLiveChanges::databaseChangeReachesPages_data()
{
    QTest::addColumn<QString>("dataName");
    QTest::addColumn<QByteArray>("dataJson");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("modelKept");
    QTest::newRow("site name") << "siteName"
                               << QByteArray(R"({"dataType":"string","dataScope":"projectMetadata",)"
                                             R"("dataValue":"Renamed Garden"})")
                               << "[name=Renamed Garden]" << true;
    QTest::newRow("logo") << "siteLogo"
                          << QByteArray(R"({"dataType":"image","dataScope":"projectMetadata","dataValue":)"
                                        R"({"imageUrl":"images/new-logo.png","imageAltText":"Logo"}})")
                          << "[logo=images/new-logo.png]" << true;
    // The placeholder inside the stored link is filled in as well: alpha.html lies at the output
    // root, so the path to the root is "." and the link becomes ./seeds.html.
    QTest::newRow("navigation links")
        << "navLinks"
        << QByteArray(R"({"dataType":"textLinks","dataScope":"projectMetadata","dataValue":)"
                      R"([{"linkText":"Seeds","linkUrl":"{{outputRootRelativeToCurrent}}/seeds.html"}]})")
        << "[nav=Seeds>./seeds.html;]" << true;
    QTest::newRow("footer") << "copyright"
                            << QByteArray(R"({"dataType":"string","dataScope":"projectMetadata",)"
                                          R"("dataValue":"Copyright 2031 Renamed"})")
                            << "[copyright=Copyright 2031 Renamed]" << true;
    // The template inserts this value with triple braces, so the tag arrives unescaped. Expecting
    // it straight after the title also pins its place in the head.
    QTest::newRow("code injection") << "codeBeforeHeadEnd"
                                    << QByteArray(R"({"dataType":"string","dataScope":"projectMetadata",)"
                                                  R"("dataValue":"<meta name=\"injected\" content=\"1\">"})")
                                    << "<title>t</title><meta name=\"injected\" content=\"1\">" << true;
    // Documents took the default avatar when they were read.
    QTest::newRow("default avatar") << "defaultAuthorAvatar"
                                    << QByteArray(R"({"dataType":"string","dataScope":"projectMetadata",)"
                                                  R"("dataValue":"images/new-avatar.png"})")
                                    << "images/new-avatar.png]" << false;
}

void TstSiteLiveChanges::databaseChangeReachesPages()
{
    QFETCH(QString, dataName);
    QFETCH(QByteArray, dataJson);
    QFETCH(QString, expected);
    QFETCH(bool, modelKept);

    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Values"));
    const QDir dir(project);
    const QString alpha = dir.filePath(QStringLiteral("Alpha.md"));
    sitelivechangesWriteFile(alpha, "# Alpha\n\nFirst text.\n");
    sitelivechangesWriteFile(dir.filePath(QStringLiteral("__site__/content_template_0_page.html")), SITE_VALUES_TEMPLATE);

    ProjectSiteGenerator generator(project, QString(), QString());
    generator.setGeneratorMode(SITE_GENERATOR_RUN);
    bool ok = false;
    captureStdoutBytes([&] { ok = generator.generate(); });
    QVERIFY(ok);
    captureStdoutBytes([&] { generator.processLiveSourceFiles({alpha}); });
    const QString alphaPage = QDir(generator.outputPath()).filePath(QStringLiteral("alpha.html"));
    QVERIFY(SiteLinkCheck::readPage(alphaPage).contains(QStringLiteral("First text.")));
    // The value must be absent beforehand, or finding it later would prove nothing about the
    // change.
    QVERIFY(!SiteLinkCheck::readPage(alphaPage).contains(expected));
    // Taken after the first live pass, so a difference at the end can only come from the database
    // change.
    const int builds = generator.modelBuildCount();

    // A designer edit stores the value; the server reports the database
    // change and makes the open page again.
    storeProjectValue(project, dataName, dataJson);
    generator.markDatabaseChanged();
    captureStdoutBytes([&] { generator.processLiveSourceFiles({alpha}); });
    const QString page = SiteLinkCheck::readPage(alphaPage);
    QVERIFY2(page.contains(expected), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("First text.")));
    // Compares two truths: for the avatar row modelKept is false, so the test fails if the count
    // has stayed the same.
    QCOMPARE(generator.modelBuildCount() == builds, modelKept);
}

// Writes no template of its own, so the pages come from the blog template held in the project
// database, which the test then edits there.
void TstSiteLiveChanges::templateChangeReachesEveryPageOfTheTemplate()
{
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Blog"));
    const QDir dir(project);
    QStringList sources;
    for (const char *name : {"Alpha", "Beta", "Gamma"}) {
        sources << dir.filePath(QLatin1String(name) + QStringLiteral(".md"));
        sitelivechangesWriteFile(sources.last(), "# " + QByteArray(name) + "\n\nText.\n");
    }
    ProjectSiteGenerator generator(project, QString(), QString());
    generator.setGeneratorMode(SITE_GENERATOR_RUN);
    bool ok = false;
    captureStdoutBytes([&] { ok = generator.generate(); });
    QVERIFY(ok);
    // Alpha and Beta are open in the browser; Gamma was shown before.
    captureStdoutBytes([&] { generator.processLiveSourceFiles({sources[0], sources[1], sources[2]}); });
    const QDir out(generator.outputPath());
    const QStringList pages = {out.filePath(QStringLiteral("alpha.html")), out.filePath(QStringLiteral("beta.html")),
                               out.filePath(QStringLiteral("gamma.html"))};
    // The number is the id of the stored block, known only after saving: with id 42 the page must
    // hold class="b42 hero".
    const QString banner = QStringLiteral("class=\"b%1 hero\"");
    for (const QString &page : pages)
        QVERIFY2(!SiteLinkCheck::readPage(page).contains(QStringLiteral(" hero\"")), qPrintable(page));

    // The designer adds a banner to the template all three pages are built from.
    int bannerId = 0;
    {
        // The inner scope lets go of the database handle and the block list before the generator
        // makes its next pass; only the id is carried out.
        const auto database = ProjectConfigDatabase::create(project);
        const auto blog =
            database->pageTemplateDao.findTemplateByRelativePath(QStringLiteral("content_template_1_blog.html"));
        QVERIFY(blog);
        PageTemplateBlock::List blocks = *database->pageTemplateDao.findBlocksByTemplateId(blog->id());
        auto hero = std::make_shared<PageTemplateBlock>();
        hero->setBlockName(QStringLiteral("_block_01_header_02_hero.html"));
        hero->setBlockHtml(QStringLiteral("<main class=\"b__blockId__ hero\" data-block-id=\"__blockId__\"></main>"));
        // Puts the banner second, after the template's first block; begin() + 1 relies on the
        // template having at least one block.
        blocks.insert(blocks.begin() + 1, hero);
        database->pageTemplateDao.updateTemplateBlocks(blog->id(), blocks);
        // Read from the same object after the update, so this relies on the update writing the new
        // id back into it. The check below catches an id that was never assigned.
        bannerId = hero->id();
    }
    QVERIFY(bannerId > 0);
    // As the local server handles the change of the database file: the open
    // pages are made again at once, every other page when it is asked for.
    generator.markDatabaseChanged();
    // Set before both passes, because the pages carry this stamp and are compared with it below.
    const qint64 stamp = generator.setProjectLastModified();
    captureStdoutBytes([&] { generator.processLiveSourceFiles({sources[0], sources[1]}); });
    // A separate, later pass: the first one must not use up the database change, or Gamma would
    // keep its old template.
    captureStdoutBytes([&] { generator.processLiveSourceFile(sources[2]); });
    for (const QString &page : pages) {
        const QString html = SiteLinkCheck::readPage(page);
        QVERIFY2(html.contains(banner.arg(bannerId)), qPrintable(page));
        QVERIFY2(html.contains(QStringLiteral("project_last_modified: \"%1\"").arg(stamp)), qPrintable(page));
    }
}

QUILLORY_TEST_MAIN_CORE(TstSiteLiveChanges)
#include "tst_sitelivechanges.moc"
