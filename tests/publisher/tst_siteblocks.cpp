/*
 * Tests the scan of the block library and its lookups by name, working on real files in a
 * temporary folder. initTestCase writes one __site_blocks__ folder and points
 * QUILLORY_RESOURCES_DIR at its parent; the later tests only read it, either through a SiteBlocks
 * object or through the static functions that take a file name. The one test that needs a folder
 * without a library changes the variable for a single scan and puts it back.
 */
#include "publisher/site/SiteBlocks.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Creates missing parent folders first, so a relative path may name a folder that does not exist
// yet. QVERIFY2 leaves the function with a plain return, so this helper has to stay void.
void siteblocksWriteFile(const QString &root, const QString &relativePath, const QByteArray &content)
{
    const QString path = root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The QFile flushes and closes when it goes out of scope, so the content is on disk once the
    // helper returns.
    file.write(content);
}

// Drops the folders and sorts, so a comparison does not depend on the scan order. The sort
// respects case: "_BLOCK_02" comes before "_block_01" because 'B' (0x42) is below 'b' (0x62).
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    names.sort();
    return names;
}
} // namespace

class TstSiteBlocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanSortsBlocksAndPreviews();
    void scanFilesDataByScope();
    void loadBlockByName();
    void missingBlockGivesEmptyHtml();
    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once for each
    // row added there.
    void namesLeavingTheLibraryAreRefused_data();
    void namesLeavingTheLibraryAreRefused();
    void blockStylesOfATemplate_data();
    void blockStylesOfATemplate();
    void missingLibraryGivesEmptyScan();

private:
    // Both paths are set once in initTestCase, which Qt Test runs before the other slots and their
    // data functions.
    QString m_resources;
    QString m_library;
};

void TstSiteBlocks::initTestCase()
{
    m_resources = TestEnvironment::makeTempDir(QStringLiteral("resources"));
    qputenv("QUILLORY_RESOURCES_DIR", m_resources.toUtf8());
    m_library = m_resources + QStringLiteral("/__site_blocks__");

    siteblocksWriteFile(m_library, QStringLiteral("_block_01_header_01_nav.html"), "<nav class=\"b__blockId__\">{{siteTitle}}</nav>");
    siteblocksWriteFile(m_library, QStringLiteral("_block_01_header_01_nav__preview.html"), "<img src=\"nav.png\">");
    // Prefix and ending are in upper case, yet the scan is expected to list this file as a block.
    siteblocksWriteFile(m_library, QStringLiteral("_BLOCK_02_hero.HTML"), "<header>hero</header>");
    // The next two files lie in subfolders: the scan must enter "extra" but pass over ".old",
    // whose leading dot hides it.
    siteblocksWriteFile(m_library, QStringLiteral("extra/_block_09_extra.html"), "<div>extra</div>");
    siteblocksWriteFile(m_library, QStringLiteral(".old/_block_00_hidden.html"), "hidden");
    siteblocksWriteFile(m_library, QStringLiteral("_page_template_container.html"), "<html>{{{blocksContent}}}</html>");
    siteblocksWriteFile(m_library, QStringLiteral("partials/footer.html"), "footer");
    // The dataScope value decides the group: templateGlobal and templateBlock go to the template
    // data, projectMetadata to the project metadata.
    siteblocksWriteFile(m_library, QStringLiteral("__data__/siteTitle.json"),
              R"({"dataType": "string", "dataScope": "templateGlobal", "dataValue": "My site"})");
    siteblocksWriteFile(m_library, QStringLiteral("__data__/menu.json"),
              R"({"dataType": "textLinks", "dataScope": "projectMetadata", "dataValue": [{"text": "Home", "url": "/"}]})");
    siteblocksWriteFile(m_library, QStringLiteral("__data__/broken.json"), "{ not json");
    siteblocksWriteFile(m_library, QStringLiteral("__data__/Notes.JSON"), R"({"dataScope": "templateBlock", "dataValue": "n"})");
    // The file name joins the template's base name "index", two underscores and the block's name
    // without ".html".
    siteblocksWriteFile(m_library, QStringLiteral("__style__/index___block_01_header_01_nav.json"),
              R"([{"cssSelector": " .nav", "styleField": "textColor", "fieldValue": "#ff0000"},
                  {"cssSelector": "", "styleField": "backgroundColor", "fieldValue": "#000000"}])");
    // Lies one level above the library, where "../secret.html" would lead.
    siteblocksWriteFile(m_resources, QStringLiteral("secret.html"), "outside the library");
}

void TstSiteBlocks::scanSortsBlocksAndPreviews()
{
    const SiteBlocks blocks;
    QCOMPARE(fileNames(blocks.blockHtmlPaths()),
             QStringList({"_BLOCK_02_hero.HTML", "_block_01_header_01_nav.html", "_block_09_extra.html"}));
    // The preview is listed here alone; the block list above must not contain it.
    QCOMPARE(blocks.blockPreviewPaths(), QStringList({QDir(m_library).absoluteFilePath("_block_01_header_01_nav__preview.html")}));
    for (const QString &path : blocks.blockHtmlPaths())
        QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo(path).isFile(), qPrintable(path));
}

void TstSiteBlocks::scanFilesDataByScope()
{
    const SiteBlocks blocks;
    QStringList templateNames = blocks.templateDataNames();
    templateNames.sort();
    // The ".json" removal respects case, so "Notes.JSON" keeps its ending.
    QCOMPARE(templateNames, QStringList({"Notes.JSON", "broken", "siteTitle"}));
    QCOMPARE(blocks.projectMetadataNames(), QStringList({"menu"}));

    QCOMPARE(blocks.templateData().value("siteTitle").dataValue().toString(), QStringLiteral("My site"));
    const SiteBlockData menu = blocks.projectMetadata().value("menu");
    QCOMPARE(menu.dataType(), SiteBlockData::TextLinksType);
    QCOMPARE(menu.dataValue().toList().first().toMap().value("text").toString(), QStringLiteral("Home"));

    // A file that does not parse still gives an entry, with string type, template-wide scope and
    // an invalid value. That default scope is why "broken" stands among the template names.
    const SiteBlockData broken = blocks.templateData().value("broken");
    QCOMPARE(broken.dataType(), SiteBlockData::StringType);
    QCOMPARE(broken.dataScope(), SiteBlockData::TemplateGlobalScope);
    QVERIFY(!broken.dataValue().isValid());

    QCOMPARE(SiteBlockData::fromJson(blocks.projectMetadataJson("menu")).dataScope(), SiteBlockData::ProjectMetadataScope);
    QCOMPARE(SiteBlockData::fromJson(blocks.templateDataJson("siteTitle")).dataValue().toString(), QStringLiteral("My site"));
    // Each lookup searches its own group only, so a name of the other group gives null.
    QVERIFY(blocks.templateDataJson("menu").isNull());
    QVERIFY(blocks.projectMetadataJson("siteTitle").isNull());
}

void TstSiteBlocks::loadBlockByName()
{
    const auto block = SiteBlocks::loadBlockByName(QStringLiteral("_block_01_header_01_nav.html"));
    QVERIFY(block);
    QCOMPARE(block->blockName(), QStringLiteral("_block_01_header_01_nav.html"));
    // The HTML comes back as stored: neither the block id mark nor {{siteTitle}} is replaced at
    // this stage.
    QCOMPARE(block->blockHtml(), QStringLiteral("<nav class=\"b__blockId__\">{{siteTitle}}</nav>"));
    // The preview is the file with "__preview" put before the ending of the block's name.
    QCOMPARE(block->previewHtml(), QStringLiteral("<img src=\"nav.png\">"));
    QCOMPARE(block->id(), -1);
    QCOMPARE(block->positionId(), 0);

    const auto hero = SiteBlocks::loadBlockByName(QStringLiteral("_BLOCK_02_hero.HTML"));
    QCOMPARE(hero->blockHtml(), QStringLiteral("<header>hero</header>"));
    // The hero block has no preview file. QString treats null and empty as equal, so either
    // passes.
    QCOMPARE(hero->previewHtml(), QStringLiteral(""));
}

void TstSiteBlocks::missingBlockGivesEmptyHtml()
{
    // An unknown name gives an object with empty HTML, not a null pointer; only the file info
    // tells that the file is absent.
    const auto block = SiteBlocks::loadBlockByName(QStringLiteral("_block_77_gone.html"));
    QVERIFY(block);
    QCOMPARE(block->blockName(), QStringLiteral("_block_77_gone.html"));
    QVERIFY(block->blockHtml().isEmpty());
    QVERIFY(block->previewHtml().isEmpty());
    QVERIFY(!SiteBlocks::getBlockFileInfo(QStringLiteral("_block_77_gone.html")).exists());
    QCOMPARE(SiteBlocks::getBlockFileInfo(QStringLiteral("_block_77_gone.html")).absoluteFilePath(),
             QDir(m_library).absoluteFilePath("_block_77_gone.html"));
}

void TstSiteBlocks::namesLeavingTheLibraryAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../secret.html";
    // "partials/.." leads back to the library and the second ".." to its parent. The folder
    // "partials" exists, so the path really reaches the file.
    QTest::newRow("parent inside a path") << "partials/../../secret.html";
    QTest::newRow("absolute path") << m_resources + QStringLiteral("/secret.html");
}

void TstSiteBlocks::namesLeavingTheLibraryAreRefused()
{
    QFETCH(QString, name);
    // Proves that the target exists; otherwise the checks below would pass merely because nothing
    // is there.
    QVERIFY(QFileInfo::exists(m_resources + QStringLiteral("/secret.html")));
    QVERIFY(!SiteBlocks::getBlockFileInfo(name).exists());
    QVERIFY(SiteBlocks::loadBlockByName(name)->blockHtml().isEmpty());
    // Data files lie one folder deeper, in __data__, so a relative name needs one more "../" to
    // get out.
    QVERIFY(!SiteBlocks::getDataFileInfo(QStringLiteral("../") + name).exists());
    PageTemplate page(QStringLiteral("index.html"), QString());
    QVERIFY(!SiteBlocks::loadBlockStyleListByName(page, name));
}

void TstSiteBlocks::blockStylesOfATemplate_data()
{
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("blockName");
    QTest::addColumn<int>("styleCount");

    // A count of -1 means that no list at all is expected, which differs from an empty list.
    QTest::newRow("index") << "index.html" << "_block_01_header_01_nav.html" << 2;
    // Finds the same style file as "index.html": the template's folder plays no part in the
    // lookup.
    QTest::newRow("template in a folder") << "blog/index.html" << "_block_01_header_01_nav.html" << 2;
    QTest::newRow("no style file") << "toc.html" << "_block_01_header_01_nav.html" << -1;
    QTest::newRow("other block") << "index.html" << "_BLOCK_02_hero.HTML" << -1;
}

void TstSiteBlocks::blockStylesOfATemplate()
{
    QFETCH(QString, templatePath);
    QFETCH(QString, blockName);
    QFETCH(int, styleCount);

    const PageTemplate page(templatePath, QString());
    const auto styles = SiteBlocks::loadBlockStyleListByName(page, blockName);
    if (styleCount < 0) {
        QVERIFY(!styles);
        return;
    }
    QVERIFY(styles);
    QCOMPARE(int(styles->size()), styleCount);
    QCOMPARE(styles->at(0)->styleField(), PageTemplateStyle::TextColor);
    // The leading space of the selector must survive loading, and the entries keep the order of
    // the JSON array.
    QCOMPARE(styles->at(0)->cssSelector(), QStringLiteral(" .nav"));
    QCOMPARE(styles->at(1)->fieldValue(), QStringLiteral("#000000"));
}

void TstSiteBlocks::missingLibraryGivesEmptyScan()
{
    const QByteArray saved = qgetenv("QUILLORY_RESOURCES_DIR");
    qputenv("QUILLORY_RESOURCES_DIR", TestEnvironment::makeTempDir(QStringLiteral("no-library")).toUtf8());
    const SiteBlocks blocks;
    // Restored before the checks, because a failing QVERIFY returns at once and would leave later
    // code with the wrong folder. The scan is done by then, so the checks still see the empty
    // result.
    qputenv("QUILLORY_RESOURCES_DIR", saved);

    QVERIFY(blocks.blockHtmlPaths().isEmpty());
    QVERIFY(blocks.blockPreviewPaths().isEmpty());
    QVERIFY(blocks.templateData().isEmpty());
    QVERIFY(blocks.projectMetadata().isEmpty());
}

QUILLORY_TEST_MAIN_CORE(TstSiteBlocks)
#include "tst_siteblocks.moc"
