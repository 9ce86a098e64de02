/*
 * Runs SiteConfigLoader on a small block library and on project folders made for the test, then
 * checks what it stored and what it built. The first slot writes the library and points an
 * environment variable at it, so it has to run before any loader does. Most tests then follow one
 * path: the loader fills the project database from the library, the test reads or changes rows
 * through ProjectConfigDatabase, and a further run shows which rows and cache files are kept,
 * renewed or removed. Two tests leave storage out and pass hand-made block, data and style maps
 * straight to the rendering methods.
 */
#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/site/SiteBlocks.h"
#include "publisher/site/SiteConfigLoader.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>

namespace {
// Makes the parent folders first, so callers can name files in folders that do not exist yet, and
// replaces an existing file whole. A failing QVERIFY2 leaves only this helper: the failure is
// recorded, but the calling test goes on.
void pagetemplatesWriteFile(const QString &root, const QString &relativePath, const QByteArray &content)
{
    const QString path = root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The file is closed when it goes out of scope, so the content is on disk before the caller
    // starts a loader.
    file.write(content);
}

// A file that cannot be opened reads like an empty one. Comparing two results therefore proves
// something only if one of them is known to have content.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The JSON comes from SiteBlockData itself, so the fixtures keep to the format the tests read back
// with fromJson. The scope is part of the JSON: it decides whether the loader files a library
// value under template data or under project metadata.
QString stringJson(const QString &value, SiteBlockData::DataScope scope = SiteBlockData::TemplateGlobalScope)
{
    SiteBlockData data;
    data.setDataScope(scope);
    data.setDataValue(value);
    return data.toJson();
}

// Sorting by id makes the result independent of the order the query returns, so a test can compare
// whole path lists. A null list turns into an empty one, which makes a failed query show up as a
// wrong count and not as a crash.
PageTemplate::List templatesById(const ProjectConfigDatabase &db)
{
    const PageTemplate::ListPtr list = db.pageTemplateDao.findTemplates();
    PageTemplate::List templates = list ? *list : PageTemplate::List();
    std::sort(templates.begin(), templates.end(), [](const auto &a, const auto &b) { return a->id() < b->id(); });
    return templates;
}

// Looks up the template and then the block by name among that template's blocks, because blocks
// are stored per template. It reads the database anew on each call, so a call after a loader run
// shows what that run left. The result is null if either the template or the block is absent.
std::shared_ptr<PageTemplateBlock> storedBlock(const ProjectConfigDatabase &db, const QString &templatePath,
                                               const QString &blockName)
{
    const auto page = db.pageTemplateDao.findTemplateByRelativePath(templatePath);
    if (!page)
        return nullptr;
    const PageTemplateBlock::ListPtr blocks = db.pageTemplateDao.findBlocksByTemplateId(page->id());
    for (const auto &block : *blocks) {
        if (block->blockName() == blockName)
            return block;
    }
    return nullptr;
}

// The two block names must match files that initTestCase writes into the library, and the template
// name must be one the loader creates by default. Renaming one here alone makes the lookups come
// back empty.
const QString PAGETEMPLATES_NAV = QStringLiteral("_block_01_header_01_nav.html");
const QString POWERED_BY = QStringLiteral("_block_99_footer_04_powered_by.html");
const QString BLOG = QStringLiteral("content_template_1_blog.html");
} // namespace

class TstPageTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newProjectGetsDefaultTemplatesOnce();
    void defaultDisplayNamesAreRenewed();
    void storedValuesWinOverLibraryDefaults();
    void blocksAreRefreshedUnlessCodeEditable();
    void builtTemplatesLieInProjectCacheFolder();
    void repeatedBuildWritesOnlyWhatChanged();
    void emptyTemplateIsDroppedOutsideRunMode();
    void unreadableBlocksDropNoTemplate();
    void blocksContentRendersStaticBlocksOnly();
    void stylesheetCannotLeaveStyleElement();
    void stylesheetOfBuiltTemplate();

private:
    // Each test passes a name of its own and works on its own project folder, so templates changed
    // by one test do not show up in another.
    QString newProject(const QString &name);

    // Root of the resources, set once by initTestCase. The block library lies in its
    // "__site_blocks__" folder.
    QString m_resources;
};

// Qt Test calls this slot before the first test. The texts written here are the expected values of
// later checks, such as "Garden", "Home" and "#112233", so a change here has to be carried over to
// them.
void TstPageTemplates::initTestCase()
{
    m_resources = TestEnvironment::makeTempDir(QStringLiteral("resources"));
    // Set before any loader is made, so that the loaders of all tests find this library.
    qputenv("QUILLORY_RESOURCES_DIR", m_resources.toUtf8());
    const QString library = m_resources + QStringLiteral("/__site_blocks__");

    // The container wraps the blocks of a page. Tags in triple braces take HTML as it is, those in
    // double braces are escaped, and "{{> _note.html}}" pulls in another library file. The four
    // code tags are special: after a build they stand as "metadata." tags to be filled later.
    pagetemplatesWriteFile(library, QStringLiteral("_page_template_container.html"),
              "<html><head>{{{codeAfterHeadStart}}}<title>{{siteTitle}}</title>{{{blocksStylesheet}}}"
              "{{{codeBeforeHeadEnd}}}</head><body data-template=\"{{pageTemplateId}}\">{{{codeAfterBodyStart}}}"
              "{{{blocksContent}}}{{> _note.html}}{{{codeBeforeBodyEnd}}}</body></html>");
    // Stands for a partial. Its comment text turning up in built pages proves that the "{{> …}}"
    // reference was resolved from the library.
    pagetemplatesWriteFile(library, QStringLiteral("_note.html"), "<!-- built -->");
    // "__blockId__" gives way to the id of the stored block at build time: a block with id 5 gets
    // the class "b5", the same class its style rules use.
    pagetemplatesWriteFile(library, PAGETEMPLATES_NAV, "<nav class=\"b__blockId__\">{{siteTitle}}</nav>");
    // The hero block is in the library but not among the blocks expected for the blog template, so
    // it also shows that a template does not simply take every block there is.
    pagetemplatesWriteFile(library, QStringLiteral("_block_01_header_02_hero.html"), "<header>{{siteTitle}}</header>");
    pagetemplatesWriteFile(library, QStringLiteral("_block_03_content_01_or_directory_breadcrumb_bar.html"),
              "<div>{{#breadcrumbs}}{{title}}{{/breadcrumbs}}</div>");
    pagetemplatesWriteFile(library, QStringLiteral("_block_03_content_02_title.html"), "<h1>{{title}}</h1>");
    pagetemplatesWriteFile(library, QStringLiteral("_block_03_content_03_article.html"), "<article>{{{content}}}</article>");
    pagetemplatesWriteFile(library, QStringLiteral("_block_99_footer_03_info_cols.html"), "<footer>{{footerText}}</footer>");
    // The attribute marks a block whose code the user may edit. It is written with blanks around
    // "=" here and without them in the refresh test, so both spellings take part.
    pagetemplatesWriteFile(library, POWERED_BY, "<p data-code-editable = \"true\">Powered</p>");
    // The file name without ".json" is the name of the value. These two have the template scope
    // and end up as default template data.
    pagetemplatesWriteFile(library, QStringLiteral("__data__/siteTitle.json"), stringJson(QStringLiteral("Garden")).toUtf8());
    pagetemplatesWriteFile(library, QStringLiteral("__data__/footerText.json"), stringJson(QStringLiteral("Footer")).toUtf8());
    // The only library value with the project metadata scope, needed to show that such a value
    // goes to the other table.
    pagetemplatesWriteFile(library, QStringLiteral("__data__/menu.json"),
              stringJson(QStringLiteral("Home"), SiteBlockData::ProjectMetadataScope).toUtf8());
    // The file name joins template and block by two underscores; the third one is the block name's
    // own first character. The blank at the start of the selector matters, since it is put right
    // after the block class: " h1" gives ".b12 h1", while "h1" would give the class ".b12h1".
    pagetemplatesWriteFile(library, QStringLiteral("__style__/content_template_1_blog___block_03_content_02_title.json"),
              R"([{"cssSelector": " h1", "styleField": "textColor", "fieldValue": "#112233"}])");
}

QString TstPageTemplates::newProject(const QString &name)
{
    return TestEnvironment::makeTempDir(name);
}

// Checks the complete default set-up of an untouched project: templates, blocks, styles and data.
// Then it repeats the set-up to show that it can run at each start without doubling rows.
void TstPageTemplates::newProjectGetsDefaultTemplatesOnce()
{
    const QString project = newProject(QStringLiteral("defaults"));
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    {
        // The loader lives in a scope of its own and is gone before the database is opened for
        // reading.
        SiteConfigLoader loader(project, &mode);
        loader.initDefaultPageTemplates();
    }

    const auto db = ProjectConfigDatabase::create(project);
    const PageTemplate::List templates = templatesById(*db);
    QStringList paths;
    QStringList names;
    for (const auto &page : templates) {
        paths << page->relativePath();
        names << page->displayName();
    }
    // Ordered by id, the list also fixes the order in which the templates are created: the two
    // custom pages, then the content templates, then the directory templates.
    QCOMPARE(paths, QStringList({"index.html", "toc.html", "content_template_1_blog.html",
                                 "content_template_2_docs.html", "directory_template_1_one_column_cards_view.html",
                                 "directory_template_2_one_column_list_view.html",
                                 "directory_template_3_two_column_cards_view.html",
                                 "directory_template_4_two_column_list_view.html",
                                 "directory_template_5_toc_tree_view.html"}));
    // index.html and toc.html have no default display name. That matters to the renaming test,
    // where such templates keep the name the user gave.
    QCOMPARE(names, QStringList({"", "", "Blog page", "Docs page", "One-column cards view", "One-column list view",
                                 "Two-column cards view", "Two-column list view", "Table of contents tree view"}));

    const auto blog = db->pageTemplateDao.findTemplateByRelativePath(BLOG);
    const PageTemplateBlock::ListPtr blocks = db->pageTemplateDao.findBlocksByTemplateId(blog->id());
    QStringList blockNames;
    for (int i = 0; i < int(blocks->size()); ++i) {
        // Positions have to run from 0 without a gap and in the order of the returned list, as
        // that order is the order of the blocks on the page.
        QCOMPARE(blocks->at(i)->positionId(), i);
        blockNames << blocks->at(i)->blockName();
    }
    QCOMPARE(blockNames, QStringList({PAGETEMPLATES_NAV, "_block_03_content_01_or_directory_breadcrumb_bar.html",
                                      "_block_03_content_02_title.html", "_block_03_content_03_article.html",
                                      "_block_99_footer_03_info_cols.html", POWERED_BY}));
    // The stored text still has its placeholder and tags; ids and values are put in only when the
    // template is built.
    QCOMPARE(blocks->at(0)->blockHtml(), QStringLiteral("<nav class=\"b__blockId__\">{{siteTitle}}</nav>"));

    // The library's default styles of the title block inside the blog template.
    const PageTemplateStyle::ListPtr titleStyles = db->pageTemplateDao.findTemplateStyleList(blocks->at(2)->id());
    QVERIFY(titleStyles);
    // Position 2 of the list above is the title block, the one block with a style file. The
    // navigation block has none and must give an empty list, not a null one.
    QCOMPARE(int(titleStyles->size()), 1);
    QCOMPARE(titleStyles->at(0)->fieldValue(), QStringLiteral("#112233"));
    QVERIFY(db->pageTemplateDao.findTemplateStyleList(blocks->at(0)->id())->empty());

    const auto siteTitle = db->pageTemplateDao.findDefaultTemplateData(QStringLiteral("siteTitle"));
    QVERIFY(siteTitle);
    QCOMPARE(SiteBlockData::fromJson(siteTitle->dataJson()).dataValue().toString(), QStringLiteral("Garden"));
    // The value must be found in exactly one place: its scope keeps it out of the template data
    // and puts it into the project metadata.
    QVERIFY(!db->pageTemplateDao.findDefaultTemplateData(QStringLiteral("menu")));
    const auto menu = db->projectMetadataDao.findByDataName(QStringLiteral("menu"));
    QVERIFY(menu);
    QCOMPARE(SiteBlockData::fromJson(menu->dataJson()).dataValue().toString(), QStringLiteral("Home"));

    // A second set-up, by a new loader, adds nothing.
    const int blockCount = int(db->pageTemplateDao.findBlocks()->size());
    {
        SiteConfigLoader again(project, &mode);
        again.initDefaultPageTemplates();
    }
    // Nine is two custom pages, two content templates and five directory templates. The unchanged
    // id below rules out that the rows were deleted and made again.
    QCOMPARE(int(templatesById(*db).size()), 9);
    QCOMPARE(templatesById(*db).front()->id(), templates.front()->id());
    QCOMPARE(int(db->pageTemplateDao.findBlocks()->size()), blockCount);
}

// A default template with a name of its own gets that name back on each set-up, while the row and
// its id stay. Blocks refer to their template by this id, so a new row would cut them off.
void TstPageTemplates::defaultDisplayNamesAreRenewed()
{
    const QString project = newProject(QStringLiteral("renamed"));
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader(project, &mode).initDefaultPageTemplates();

    const auto db = ProjectConfigDatabase::create(project);
    // Reads the row, changes just the name and saves the whole row, so that the following checks
    // see no other difference.
    const auto rename = [&](const QString &path, const QString &name) {
        auto page = db->pageTemplateDao.findTemplateByRelativePath(path);
        page->setDisplayName(name);
        db->pageTemplateDao.addOrUpdateTemplate(*page);
    };
    rename(BLOG, QStringLiteral("My blog"));
    rename(QStringLiteral("directory_template_5_toc_tree_view.html"), QStringLiteral("Tree"));
    rename(QStringLiteral("index.html"), QStringLiteral("Home"));
    const int blogId = db->pageTemplateDao.findTemplateByRelativePath(BLOG)->id();

    SiteConfigLoader(project, &mode).initDefaultPageTemplates();
    const auto blog = db->pageTemplateDao.findTemplateByRelativePath(BLOG);
    QCOMPARE(blog->displayName(), QStringLiteral("Blog page"));
    QCOMPARE(blog->id(), blogId);
    QCOMPARE(db->pageTemplateDao.findTemplateByRelativePath("directory_template_5_toc_tree_view.html")->displayName(),
             QStringLiteral("Table of contents tree view"));
    // Templates without a default name keep the user's.
    QCOMPARE(db->pageTemplateDao.findTemplateByRelativePath("index.html")->displayName(), QStringLiteral("Home"));
}

// Saves the project's own values before the first set-up, which is the case where the library
// defaults could overwrite them. One value is tested for each of the two tables.
void TstPageTemplates::storedValuesWinOverLibraryDefaults()
{
    const QString project = newProject(QStringLiteral("stored-values"));
    const QString ownTitle = stringJson(QStringLiteral("My garden"));
    const QString ownMenu = stringJson(QStringLiteral("Start"), SiteBlockData::ProjectMetadataScope);
    {
        // The database object is released at the end of this scope, before the loader starts on
        // the same project.
        const auto db = ProjectConfigDatabase::create(project);
        db->pageTemplateDao.updateDefaultTemplateData(QStringLiteral("siteTitle"), ownTitle);
        ProjectMetadata menu;
        menu.setDataName(QStringLiteral("menu"));
        menu.setDataJson(ownMenu);
        db->projectMetadataDao.addOrUpdate(menu);
    }
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader(project, &mode).initDefaultPageTemplates();

    const auto db = ProjectConfigDatabase::create(project);
    QCOMPARE(db->pageTemplateDao.findDefaultTemplateData(QStringLiteral("siteTitle"))->dataJson(), ownTitle);
    QCOMPARE(db->projectMetadataDao.findByDataName(QStringLiteral("menu"))->dataJson(), ownMenu);
    // footerText was not stored beforehand and must still arrive, so the loader decides for each
    // name and does not skip all defaults because some values exist.
    QVERIFY(db->pageTemplateDao.findDefaultTemplateData(QStringLiteral("footerText")));
}

// Both blocks are changed in the same way and the set-up runs again. The navigation block goes
// back to the library text, while the block marked as code editable keeps what the user wrote.
void TstPageTemplates::blocksAreRefreshedUnlessCodeEditable()
{
    const QString project = newProject(QStringLiteral("refresh"));
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader(project, &mode).initDefaultPageTemplates();

    const auto db = ProjectConfigDatabase::create(project);
    // These are copies from before the second set-up. The checks at the end call storedBlock
    // again, because these objects would still show the values set here.
    auto nav = storedBlock(*db, BLOG, PAGETEMPLATES_NAV);
    auto powered = storedBlock(*db, BLOG, POWERED_BY);
    QVERIFY(nav && powered);
    nav->setBlockHtml(QStringLiteral("<nav>old</nav>"));
    db->pageTemplateDao.updateBlock(*nav);
    powered->setBlockHtml(QStringLiteral("<p data-code-editable=\"true\">My own footer</p>"));
    db->pageTemplateDao.updateBlock(*powered);

    SiteConfigLoader(project, &mode).initDefaultPageTemplates();
    QCOMPARE(storedBlock(*db, BLOG, PAGETEMPLATES_NAV)->blockHtml(), QStringLiteral("<nav class=\"b__blockId__\">{{siteTitle}}</nav>"));
    QCOMPARE(storedBlock(*db, BLOG, POWERED_BY)->blockHtml(),
             QStringLiteral("<p data-code-editable=\"true\">My own footer</p>"));
}

// Follows one template from the library to the finished file: where it lies, how the config refers
// to it, and which tags are filled during the build or kept for later.
void TstPageTemplates::builtTemplatesLieInProjectCacheFolder()
{
    const QString project = newProject(QStringLiteral("built"));
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(project, &mode);
    const auto config = loader.loadConfig();

    // The folder name is the hex MD5 of the project path in UTF-8, worked out by hand here so that
    // the check does not lean on the helper that the next test uses.
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(project.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString cacheFolder = QDir(PathUtils::pageTemplatesCacheDir().absoluteFilePath(md5)).absolutePath();
    // The config maps the template's relative path to the absolute path of the built file. Custom
    // pages and directory templates are kept in separate collections.
    QCOMPARE(config->contentTemplates().value(BLOG), cacheFolder + QLatin1Char('/') + BLOG);
    QVERIFY(QFileInfo(cacheFolder + QLatin1Char('/') + BLOG).isFile());
    QVERIFY(config->customPages().contains(QStringLiteral("index.html")));
    QVERIFY(config->customPages().contains(QStringLiteral("toc.html")));
    QCOMPARE(config->directoryTemplates().size(), 5);

    const QString html = loader.getTemplateHtml(BLOG);
    // The container had these as plain code tags. After the build each one must stand exactly once
    // with the "metadata." prefix, ready for the rendering of single pages; a missing one would
    // lose the user's code and a second one would insert it twice.
    for (const char *tag : {"{{{metadata.codeAfterHeadStart}}}", "{{{metadata.codeBeforeHeadEnd}}}",
                            "{{{metadata.codeAfterBodyStart}}}", "{{{metadata.codeBeforeBodyEnd}}}"})
        QVERIFY2(html.count(QLatin1String(tag)) == 1, tag);

    const auto db = ProjectConfigDatabase::create(project);
    const int blogId = db->pageTemplateDao.findTemplateByRelativePath(BLOG)->id();
    const int navId = storedBlock(*db, BLOG, PAGETEMPLATES_NAV)->id();
    QVERIFY(html.contains(QStringLiteral("<title>Garden</title>")));
    QVERIFY(html.contains(QStringLiteral("data-template=\"%1\"").arg(blogId)));
    // The id is replaced inside the class name and the site title inside the element: with id 3
    // the text is <nav class="b3">Garden</nav>.
    QVERIFY(html.contains(QStringLiteral("<nav class=\"b%1\">Garden</nav>").arg(navId)));
    // Dynamic blocks keep their tags for the per-page rendering.
    QVERIFY(html.contains(QStringLiteral("<h1>{{title}}</h1><article>{{{content}}}</article>")));
    QVERIFY(html.contains(QStringLiteral("<!-- built -->")));
    // The style from the library file reaches the page as CSS, with the field "textColor" written
    // as "color".
    QVERIFY(html.contains(QStringLiteral("color:#112233")));

    // Every build starts from an empty folder.
    pagetemplatesWriteFile(cacheFolder, QStringLiteral("content_template_stale.html"), "stale");
    const auto again = loader.loadConfig();
    // The file must be gone from the disk and absent from the new config, so the config does not
    // list what just happens to lie in the folder.
    QVERIFY(!QFileInfo::exists(cacheFolder + QStringLiteral("/content_template_stale.html")));
    QVERIFY(!again->contentTemplates().contains(QStringLiteral("content_template_stale.html")));
}

// A build leaves the cache folder holding exactly the templates it made, yet a
// file whose text is already right is not written again.
void TstPageTemplates::repeatedBuildWritesOnlyWhatChanged()
{
    const QString project = newProject(QStringLiteral("rebuilt"));
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(project, &mode);
    loader.loadConfig();
    const QString cacheFolder =
        QDir(PathUtils::pageTemplatesCacheDir().absoluteFilePath(PathUtils::md5Name(project))).absolutePath();
    const QString blogPath = cacheFolder + QLatin1Char('/') + BLOG;
    const QString indexPath = cacheFolder + QStringLiteral("/index.html");
    const QByteArray blogBytes = readBytes(blogPath);
    const QByteArray indexBytes = readBytes(indexPath);
    // Built files start with the three bytes of the UTF-8 byte order mark. The check also proves
    // that the file was read, as readBytes would give empty bytes for a missing one.
    QVERIFY(blogBytes.startsWith("\xEF\xBB\xBF"));

    // Marks that a rewrite would lose: an old time on the unchanged file,
    // other text in a second one, and files no build makes.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        // The file has to be open for its time to be set. ReadWrite leaves the content alone,
        // whereas WriteOnly by itself would truncate it. The scope closes the file before the next
        // build looks at it.
        QFile blog(blogPath);
        QVERIFY(blog.open(QIODevice::ReadWrite));
        QVERIFY(blog.setFileTime(old, QFileDevice::FileModificationTime));
    }
    pagetemplatesWriteFile(cacheFolder, QStringLiteral("index.html"), "changed by hand");
    pagetemplatesWriteFile(cacheFolder, QStringLiteral("content_template_stale.html"), "stale");
    // A folder within a folder, so that clearing away must reach below the first level and take
    // the emptied folders too.
    QVERIFY(QDir(cacheFolder).mkpath(QStringLiteral("gone/deeper")));
    pagetemplatesWriteFile(cacheFolder, QStringLiteral("gone/deeper/directory_template_old.html"), "stale");

    const auto config = loader.loadConfig();
    // The old time can survive only if the build left the file untouched. index.html is the
    // counterpart: its text was changed and must be back to the bytes of the first build.
    QCOMPARE(QFileInfo(blogPath).lastModified().toUTC(), old);
    QCOMPARE(readBytes(blogPath), blogBytes);
    QCOMPARE(readBytes(indexPath), indexBytes);
    QVERIFY(!QFileInfo::exists(cacheFolder + QStringLiteral("/content_template_stale.html")));
    QVERIFY(!QFileInfo::exists(cacheFolder + QStringLiteral("/gone")));
    QVERIFY(!config->contentTemplates().contains(QStringLiteral("content_template_stale.html")));
    QCOMPARE(config->contentTemplates().value(BLOG), blogPath);
}

// Builds the same project twice with one loader, first in run mode and then for an export. A
// template without blocks is built in the first case and deleted from the database in the second.
void TstPageTemplates::emptyTemplateIsDroppedOutsideRunMode()
{
    const QString project = newProject(QStringLiteral("empty-template"));
    const QString emptyPath = QStringLiteral("content_template_3_new.html");
    const QString nestedPath = QStringLiteral("blog/directory_template_9.html");
    // Not const, because the loader is given its address and the test changes the mode between two
    // builds. The variable therefore has to outlive the loader.
    SiteGeneratorMode mode = SITE_GENERATOR_RUN;
    SiteConfigLoader loader(project, &mode);
    loader.initDefaultPageTemplates();

    const auto db = ProjectConfigDatabase::create(project);
    PageTemplate fresh(emptyPath, QStringLiteral("New page"));
    db->pageTemplateDao.addOrUpdateTemplate(fresh);
    PageTemplate nested(nestedPath, QStringLiteral("Nested"));
    // Saved before its blocks are, because they are filed under the template's id. With one block
    // this template is not empty and must survive the export.
    db->pageTemplateDao.addOrUpdateTemplate(nested);
    db->pageTemplateDao.updateTemplateBlocks(nested.id(), {SiteBlocks::loadBlockByName(PAGETEMPLATES_NAV)});

    // The designer has just created the page: run mode builds it all the same.
    auto config = loader.loadConfig();
    QVERIFY(db->pageTemplateDao.findTemplateByRelativePath(emptyPath));
    QVERIFY(config->contentTemplates().contains(emptyPath));
    // Even without blocks the container is rendered, so the new page already has its title.
    QVERIFY(loader.getTemplateHtml(emptyPath).contains(QStringLiteral("<title>Garden</title>")));
    // A template in a folder is built into the same folder of the cache.
    QVERIFY(config->directoryTemplates().value(nestedPath).endsWith(QStringLiteral("/blog/directory_template_9.html")));

    // The same loader must notice the new mode, so it reads the mode at each build and not just
    // once when it is made.
    mode = SITE_GENERATOR_EXPORT;
    config = loader.loadConfig();
    QVERIFY(!db->pageTemplateDao.findTemplateByRelativePath(emptyPath));
    // Removed from the database and from the config alike; a leftover entry would point at a
    // template that is no longer stored.
    QVERIFY(!config->contentTemplates().contains(emptyPath));
    QVERIFY(db->pageTemplateDao.findTemplateByRelativePath(nestedPath));
    QVERIFY(db->pageTemplateDao.findTemplateByRelativePath(BLOG));
}

void TstPageTemplates::unreadableBlocksDropNoTemplate()
{
    // When the blocks cannot be read every template looks empty; an export
    // must not take that for abandoned pages and delete the user's templates.
    const QString project = newProject(QStringLiteral("unreadable-blocks"));
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(project, &mode);
    // The first build fills the tables while they can still be read, giving the templates that
    // must outlast the second one.
    loader.loadConfig();
    const auto db = ProjectConfigDatabase::create(project);
    const int stored = int(templatesById(*db).size());
    // With no templates stored, the comparison at the end would hold as 0 = 0 and prove nothing.
    QVERIFY(stored > 0);

    {
        // A connection name of its own keeps this raw access apart from the connections of the
        // database class.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unreadable-blocks"));
        raw.setDatabaseName(QDir(project).filePath(QStringLiteral(".qyconfig")));
        QVERIFY(raw.open());
        QSqlQuery query(raw);
        // Dropping just the block table makes reading blocks fail while the templates can still be
        // read and deleted, which is the situation to be tested.
        QVERIFY2(query.exec(QStringLiteral("DROP TABLE page_template_blocks")), qPrintable(query.lastError().text()));
        raw.close();
    }
    // Called after the scope above has destroyed the database and query objects, since Qt expects
    // a connection to be out of use when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("unreadable-blocks"));

    loader.loadConfig();
    QCOMPARE(int(templatesById(*db).size()), stored);
}

// Page 7 gets a static block with id 5 and a dynamic one with id 6. The static block is rendered
// with its data, while the dynamic one only has its id put in and keeps its tags for the rendering
// of each page.
void TstPageTemplates::blocksContentRendersStaticBlocksOnly()
{
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    const SiteConfigLoader loader(newProject(QStringLiteral("content")), &mode);

    PageTemplate page(QStringLiteral("index.html"), QString());
    page.setId(7);
    auto staticBlock = std::make_shared<PageTemplateBlock>();
    staticBlock->setId(5);
    staticBlock->setBlockName(QStringLiteral("_block_01_header_02_hero.html"));
    // The id appears once after other text and once alone, so both have to be replaced. The two
    // values and the partial are split by "|" to tell them apart in the result.
    staticBlock->setBlockHtml(QStringLiteral("<i id=\"x__blockId__\" class=\"__blockId__\">{{a}}|{{b}}|{{> _note.html}}</i>"));
    auto dynamicBlock = std::make_shared<PageTemplateBlock>();
    dynamicBlock->setId(6);
    dynamicBlock->setBlockName(QStringLiteral("_block_03_content_03_article.html"));
    dynamicBlock->setBlockHtml(QStringLiteral("<article class=\"b__blockId__\">{{{content}}}{{a}}</article>"));

    auto blocksMap = std::make_shared<PageTemplateDao::Map<PageTemplateBlock>>();
    (*blocksMap)[7] = std::make_shared<PageTemplateBlock::List>(PageTemplateBlock::List{staticBlock, dynamicBlock});

    // One stored value as the database would deliver it, with the text wrapped in its JSON form.
    const auto dataRow = [](const QString &name, const QString &value) {
        auto row = std::make_shared<PageTemplateData>();
        row->setDataName(name);
        row->setDataJson(stringJson(value));
        return row;
    };
    // The default for "b" has the placeholder inside the value itself, so replacing it in the
    // block text alone would not be enough.
    const QVariantHash defaults = loader.buildDefaultDataHash(std::make_shared<PageTemplateData::List>(
        PageTemplateData::List{dataRow("a", "default a"), dataRow("b", "see __blockId__")}));
    // Keyed by block id. Block 5 has its own "a", which wins over the default, but no "b", which
    // falls back to it: the result reads "own a|see 5|".
    auto blockData = std::make_shared<PageTemplateDao::Map<PageTemplateData>>();
    (*blockData)[5] = std::make_shared<PageTemplateData::List>(PageTemplateData::List{dataRow("a", "own a")});

    QCOMPARE(loader.buildBlocksContent(defaults, blockData, blocksMap, page),
             QStringLiteral("<i id=\"x5\" class=\"5\">own a|see 5|<!-- built --></i>"
                            "<article class=\"b6\">{{{content}}}{{a}}</article>"));
    // Block 6 has no entry in the data map and gets the defaults unchanged.
    QCOMPARE(loader.buildBlockDataHash(defaults, blockData, 6).value("a").toString(), QStringLiteral("default a"));

    // A text typed with braces reaches the page as typed: the built block is
    // rendered again for every page, where its braces stay text.
    (*blockData)[5] = std::make_shared<PageTemplateData::List>(
        PageTemplateData::List{dataRow("a", "Use {{title}} & {{{raw}}}")});
    const QString built = loader.buildBlocksContent(defaults, blockData, blocksMap, page);
    // Each opening brace pair becomes entities, the closing braces stay, and "&" is escaped as
    // usual. Without opening braces there is no tag left for the later rendering to fill.
    QVERIFY2(built.startsWith(QStringLiteral("<i id=\"x5\" class=\"5\">Use &#123;&#123;title}} &amp; "
                                             "&#123;&#123;&#123;raw}}}|see 5|")),
             qPrintable(built));
    // Renders the part before the first "|" once more with a value for "title". Had "{{title}}"
    // survived, it would turn into "T"; the text must come out unchanged.
    QCOMPARE(Mustache::renderTemplate(built.section(QLatin1Char('|'), 0, 0), {{QStringLiteral("title"), QStringLiteral("T")}}),
             built.section(QLatin1Char('|'), 0, 0));

    PageTemplate other(QStringLiteral("toc.html"), QString());
    other.setId(8);
    // Page 8 has no entry in the block map. A null result tells this case from a page that has
    // blocks but nothing to show.
    QVERIFY(loader.buildBlocksContent(defaults, blockData, blocksMap, other).isNull());
    QVERIFY(loader.buildBlocksStylesheet(nullptr, blocksMap, other).isNull());
    // A page with blocks but no styles still gets its style element, here without rules, and a
    // null style map is accepted.
    QCOMPARE(loader.buildBlocksStylesheet(nullptr, blocksMap, page), QStringLiteral("<style></style>"));
}

// Gives one block two styles, of which one holds a closing style tag in its selector and in its
// value. The finished sheet may contain no tag besides its own opening and closing one.
void TstPageTemplates::stylesheetCannotLeaveStyleElement()
{
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    const SiteConfigLoader loader(newProject(QStringLiteral("styles")), &mode);

    PageTemplate page(QStringLiteral("index.html"), QString());
    page.setId(3);
    auto block = std::make_shared<PageTemplateBlock>();
    block->setId(11);
    auto blocksMap = std::make_shared<PageTemplateDao::Map<PageTemplateBlock>>();
    (*blocksMap)[3] = std::make_shared<PageTemplateBlock::List>(PageTemplateBlock::List{block});

    auto hostile = std::make_shared<PageTemplateStyle>();
    hostile->setBlockId(11);
    // The selector and the value each try to end the element on their own, so checking just one of
    // them would not pass this test.
    hostile->setCssSelector(QStringLiteral(" a</style><b>"));
    hostile->setStyleField(PageTemplateStyle::BackgroundImage);
    hostile->setFieldValue(QStringLiteral("x.png\");}</style><script>alert(1)</script><style>"));
    auto plain = std::make_shared<PageTemplateStyle>();
    plain->setBlockId(11);
    // Has no selector, so its rule applies to the block itself: ".b11" followed directly by the
    // braces. It also shows that one refused style does not take the others of its block with it.
    plain->setStyleField(PageTemplateStyle::TextColor);
    plain->setFieldValue(QStringLiteral("#abcdef"));
    auto styleMap = std::make_shared<PageTemplateDao::Map<PageTemplateStyle>>();
    (*styleMap)[11] = std::make_shared<PageTemplateStyle::List>(PageTemplateStyle::List{hostile, plain});

    const QString sheet = loader.buildBlocksStylesheet(styleMap, blocksMap, page);
    QVERIFY(sheet.startsWith(QStringLiteral("<style>")));
    QVERIFY(sheet.endsWith(QStringLiteral("</style>")));
    // One "<" belongs to the opening tag and one to the closing tag; a third would mean that text
    // from a style got through.
    QCOMPARE(sheet.count(QLatin1Char('<')), 2);
    // The hostile style is refused where styles become CSS; the plain one stays.
    QVERIFY(!sheet.contains(QStringLiteral("script")));
    QVERIFY(sheet.contains(QStringLiteral(".b11 {color:#abcdef;}")));
}

// Takes the same kind of value through the database and a full build in publish mode, where the
// test above called the stylesheet method directly.
void TstPageTemplates::stylesheetOfBuiltTemplate()
{
    const QString project = newProject(QStringLiteral("built-style"));
    const SiteGeneratorMode mode = SITE_GENERATOR_PUBLISH;
    SiteConfigLoader loader(project, &mode);
    loader.initDefaultPageTemplates();
    {
        const auto db = ProjectConfigDatabase::create(project);
        const int navId = storedBlock(*db, BLOG, PAGETEMPLATES_NAV)->id();
        // The style is saved between the set-up, which creates the block and its id, and the
        // build, which must read it.
        db->pageTemplateDao.updateTemplateStyle(navId, QStringLiteral(" a"), QStringLiteral("textColor"),
                                                QStringLiteral("red</style><script>alert(1)</script>"));
    }
    loader.loadConfig();
    const QString html = loader.getTemplateHtml(BLOG);
    // The value starts with a usable colour. The rule has to be missing as a whole, not cut down
    // to "color:red".
    QVERIFY(!html.contains(QStringLiteral("color:red")));
    QVERIFY(!html.contains(QStringLiteral("<script>")));
    // Searched without ">" so that a closing tag with blanks would count too. The one expected is
    // that of the block stylesheet.
    QCOMPARE(html.count(QStringLiteral("</style")), 1);
}

// The Q_OBJECT class is declared in this source file, so the code that moc generates for it is
// included after the class.
QUILLORY_TEST_MAIN_CORE(TstPageTemplates)
#include "tst_pagetemplates.moc"
