/*
 * Tests how site files are sorted into content templates, directory templates, custom pages and
 * assets, and how a project's __site__ folder is laid over the application's. initTestCase writes
 * both folders once; the filing tests load one layer at a time, while the override tests load both
 * and read template texts through the loader. The last tests build projects of their own to check
 * the waiting for templates that are still empty and that a repeated load leaves the project
 * database unchanged.
 */
#include "publisher/site/SiteConfigLoader.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <thread>

namespace {
// Empty content is allowed and leaves a file of zero bytes, which the retry tests need. Missing
// parent folders are made on the way.
void siteconfigloaderWriteFile(const QString &root, const QString &relativePath, const QByteArray &content)
{
    const QString path = root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// Names each map that holds the path, joined by commas. A path filed twice would give for example
// "content,asset", so comparing with a single name also proves that the other maps lack it; an
// empty result means the file was passed over.
QString mapOf(const SiteConfig &config, const QString &relativePath)
{
    QStringList maps;
    if (config.contentTemplates().contains(relativePath))
        maps << QStringLiteral("content");
    if (config.directoryTemplates().contains(relativePath))
        maps << QStringLiteral("directory");
    if (config.customPages().contains(relativePath))
        maps << QStringLiteral("custom");
    if (config.assetFiles().contains(relativePath))
        maps << QStringLiteral("asset");
    return maps.join(QLatin1Char(','));
}
} // namespace

class TstSiteConfigLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nameTests_data();
    void nameTests();
    void applicationLayerFiling_data();
    void applicationLayerFiling();
    void projectLayerFiling_data();
    void projectLayerFiling();
    void projectLayerOverridesApplicationLayer();
    void unusableProjectFolderDropsProjectLayer_data();
    void unusableProjectFolderDropsProjectLayer();
    void templateEmptyForGoodCostsOneWait();
    void templateStillBeingWrittenIsReadAgain();
    void repeatedLoadWritesNothing();

private:
    // The folders are made once in initTestCase and shared by the tests. m_appSite is the __site__
    // folder below m_resources, while m_project is the project folder itself, without __site__.
    QString m_resources;
    QString m_appSite;
    QString m_project;
    QString m_outside;
};

void TstSiteConfigLoader::initTestCase()
{
    m_resources = TestEnvironment::makeTempDir(QStringLiteral("resources"));
    // Has to be set before a loader runs, as the application layer is read from below this folder.
    qputenv("QUILLORY_RESOURCES_DIR", m_resources.toUtf8());
    m_appSite = m_resources + QStringLiteral("/__site__");

    // The project has a file of the same relative path with another text, so the text alone shows
    // which layer won.
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("content_template_1_blog.html"), "<p>built-in blog</p>");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("Content_Template_A.HTML"), "<p>A</p>");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("directory_template_1.html"), "<ul>built-in</ul>");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("robots.txt"), "User-agent: *");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("search.json"), "{}");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("feed.xml"), "<rss/>");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("about.html"), "about");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("favicon.ico"), "ico");
    // This file and the next two lie in folders whose files the application layer takes as assets,
    // whatever their names say.
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("images/page.html"), "not a page");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("Styles/site.css"), "body{}");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("plugins/lib/content_template_x.html"), "plugin");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral("docs/content_template_deep.html"), "deep");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral(".hidden.html"), "hidden");
    siteconfigloaderWriteFile(m_appSite, QStringLiteral(".git/config.html"), "hidden folder");

    // A linked folder inside the site folder is not entered.
    m_outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    // Carries a content template's name, so it would show up in a map if the link were followed.
    siteconfigloaderWriteFile(m_outside, QStringLiteral("content_template_linked.html"), "linked");
    QVERIFY(QFile::link(m_outside, m_appSite + QStringLiteral("/linked")));

    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    const QString projectSite = m_project + QStringLiteral("/__site__");
    siteconfigloaderWriteFile(projectSite, QStringLiteral("content_template_1_blog.html"), "<p>project blog</p>");
    siteconfigloaderWriteFile(projectSite, QStringLiteral("robots.txt"), "User-agent: none");
    siteconfigloaderWriteFile(projectSite, QStringLiteral("data.json"), "[]");
    // The same kind of folder as in the application layer, but here the name is expected to
    // decide.
    siteconfigloaderWriteFile(projectSite, QStringLiteral("images/content_template_x.html"), "x");
    siteconfigloaderWriteFile(projectSite, QStringLiteral("DIRECTORY_TEMPLATE_2.Html"), "<ul>project</ul>");
    siteconfigloaderWriteFile(projectSite, QStringLiteral("landing.html"), "landing");
    siteconfigloaderWriteFile(projectSite, QStringLiteral(".draft/content_template_9.html"), "hidden");
}

void TstSiteConfigLoader::nameTests_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("content");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("custom");

    QTest::newRow("content") << "content_template_1_blog.html" << true << false << false;
    QTest::newRow("content other case") << "Content_Template_A.HTML" << true << false << false;
    // A directory template also passes the custom page test, while a content template does not.
    // Filing must therefore give the directory test precedence, since the filing tests expect such
    // a file in the directory map alone.
    QTest::newRow("directory is also a custom page") << "directory_template_1.html" << false << true << true;
    QTest::newRow("directory other case") << "DIRECTORY_TEMPLATE.Html" << false << true << true;
    QTest::newRow("plain page") << "index.html" << false << false << true;
    QTest::newRow("page in a folder") << "blog/about.HTML" << false << false << true;
    // The prefix stands in the folder's name, which does not count; "page.html" alone makes it a
    // plain page.
    QTest::newRow("only the file name counts") << "content_template_x/page.html" << false << false << true;
    QTest::newRow("prefix inside the name") << "my_content_template.html" << false << false << true;
    // The prefix is not enough: ".htm" is not ".html", so all three tests say no.
    QTest::newRow("template prefix, other ending") << "content_template_1.htm" << false << false << false;
    QTest::newRow("text file") << "robots.txt" << false << false << false;
    QTest::newRow("empty") << "" << false << false << false;
}

void TstSiteConfigLoader::nameTests()
{
    QFETCH(QString, name);
    QFETCH(bool, content);
    QFETCH(bool, directory);
    QFETCH(bool, custom);
    QCOMPARE(SiteConfigLoader::isContentTemplate(name), content);
    QCOMPARE(SiteConfigLoader::isDirectoryTemplate(name), directory);
    QCOMPARE(SiteConfigLoader::isCustomPage(name), custom);
}

void TstSiteConfigLoader::applicationLayerFiling_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("maps");

    QTest::newRow("content template") << "content_template_1_blog.html" << "content";
    QTest::newRow("content template, case ignored") << "Content_Template_A.HTML" << "content";
    QTest::newRow("directory template") << "directory_template_1.html" << "directory";
    QTest::newRow("txt page") << "robots.txt" << "custom";
    QTest::newRow("json page") << "search.json" << "custom";
    QTest::newRow("xml page") << "feed.xml" << "custom";
    QTest::newRow("html page") << "about.html" << "custom";
    QTest::newRow("other file") << "favicon.ico" << "asset";
    // The folder beats the ending here: by its name alone page.html would be a custom page.
    QTest::newRow("html under images") << "images/page.html" << "asset";
    QTest::newRow("asset folder, case ignored") << "Styles/site.css" << "asset";
    QTest::newRow("template under plugins") << "plugins/lib/content_template_x.html" << "asset";
    // Outside the asset folders depth does not matter, and the key keeps the subfolder.
    QTest::newRow("template in a subfolder") << "docs/content_template_deep.html" << "content";
    // An empty map name stands for a file that must not be filed at all.
    QTest::newRow("hidden file") << ".hidden.html" << "";
    QTest::newRow("hidden folder") << ".git/config.html" << "";
    QTest::newRow("linked folder") << "linked/content_template_linked.html" << "";
}

void TstSiteConfigLoader::applicationLayerFiling()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, maps);

    // The loader receives the address of the mode, so the variable is declared first and outlives
    // it.
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(m_project, &mode);
    // Loads the application layer alone, although the loader also knows a project; nothing from
    // the project may show here.
    const auto config = loader.loadSystemDefaultConfig();
    QVERIFY(config);
    QCOMPARE(mapOf(*config, relativePath), maps);
    if (!maps.isEmpty()) {
        const QString expectedPath = QDir(m_appSite).absoluteFilePath(relativePath);
        // Each value() call falls back to the result of the one nested in it, so the path is taken
        // from whichever map has it. For "robots.txt" the content and directory maps have no
        // entry, and the custom page path comes through.
        const QString actual = config->contentTemplates().value(relativePath, config->directoryTemplates().value(
            relativePath, config->customPages().value(relativePath, config->assetFiles().value(relativePath))));
        QCOMPARE(actual, expectedPath);
    }
    QVERIFY(config->data().isEmpty());
}

void TstSiteConfigLoader::projectLayerFiling_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("maps");

    QTest::newRow("content template") << "content_template_1_blog.html" << "content";
    QTest::newRow("directory template, case ignored") << "DIRECTORY_TEMPLATE_2.Html" << "directory";
    // The layers differ on purpose in this rule: .txt and .json files are custom pages in the
    // application's folder but assets in a project's.
    QTest::newRow("txt is an asset here") << "robots.txt" << "asset";
    QTest::newRow("json is an asset here") << "data.json" << "asset";
    // Under "images" the application layer would make this an asset; in a project the prefix still
    // counts.
    QTest::newRow("no asset folders here") << "images/content_template_x.html" << "content";
    QTest::newRow("html page") << "landing.html" << "custom";
    QTest::newRow("hidden folder") << ".draft/content_template_9.html" << "";
}

void TstSiteConfigLoader::projectLayerFiling()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, maps);

    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(m_project, &mode);
    const auto config = loader.loadUserDefinedConfig();
    QVERIFY(config);
    QCOMPARE(mapOf(*config, relativePath), maps);
}

void TstSiteConfigLoader::projectLayerOverridesApplicationLayer()
{
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(m_project, &mode);
    // Merges both layers and is called before the template texts are asked for.
    const auto config = loader.loadConfig();
    QVERIFY(config);

    const QString blog = QStringLiteral("content_template_1_blog.html");
    // The map must point to the project's file and the text must come from it too, so path and
    // text cannot drift apart.
    QCOMPARE(config->contentTemplates().value(blog), QDir(m_project).absoluteFilePath("__site__/" + blog));
    QCOMPARE(loader.getTemplateHtml(blog), QStringLiteral("<p>project blog</p>"));
    // Templates only the application has stay, with their text.
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("directory_template_1.html")), QStringLiteral("<ul>built-in</ul>"));
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("DIRECTORY_TEMPLATE_2.Html")), QStringLiteral("<ul>project</ul>"));
    // Classified differently by the two layers: in both maps, each with its own file.
    QCOMPARE(config->customPages().value("robots.txt"), QDir(m_appSite).absoluteFilePath("robots.txt"));
    QCOMPARE(config->assetFiles().value("robots.txt"), QDir(m_project).absoluteFilePath("__site__/robots.txt"));
    // Custom pages and assets are not templates.
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("about.html")), QString());
    // An unknown name gives an empty text, the same answer as for a page that is no template.
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("no_such_template.html")), QString());
}

void TstSiteConfigLoader::unusableProjectFolderDropsProjectLayer_data()
{
    QTest::addColumn<QString>("projectPath");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing folder") << TestEnvironment::homePath() + QStringLiteral("/no-such-project");
}

void TstSiteConfigLoader::unusableProjectFolderDropsProjectLayer()
{
    QFETCH(QString, projectPath);
    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(projectPath, &mode);
    // Without a usable folder the project layer is a null pointer, which loadConfig has to cope
    // with below.
    QVERIFY(!loader.loadUserDefinedConfig());

    const auto config = loader.loadConfig();
    QVERIFY(config);
    // The built-in text appears again because no project file of that name covers it.
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("content_template_1_blog.html")), QStringLiteral("<p>built-in blog</p>"));
    // Loading must not create the missing folder as a side effect. The empty path names no folder,
    // so there is nothing to check for it.
    if (!projectPath.isEmpty())
        QVERIFY(!QFileInfo::exists(projectPath));
}

void TstSiteConfigLoader::templateEmptyForGoodCostsOneWait()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("empty-templates"));
    siteconfigloaderWriteFile(project, QStringLiteral("__site__/content_template_empty.html"), QByteArray());
    siteconfigloaderWriteFile(project, QStringLiteral("__site__/directory_template_empty.html"), QByteArray());
    // Holds only the UTF-8 byte order mark: three bytes on disk, but no text once decoded. It has
    // to be treated like the two files of zero bytes.
    siteconfigloaderWriteFile(project, QStringLiteral("__site__/directory_template_bom.html"), QByteArray("\xEF\xBB\xBF"));

    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(project, &mode);
    // Reads the default before the next lines replace it.
    QCOMPARE(loader.templateRetryWait(), SiteConfigLoader::TEMPLATE_READ_RETRY_WAIT_MS);
    const int wait = 200;
    loader.setTemplateRetryWait(wait);
    // The first load also sets up the project database; time a later one.
    loader.loadConfig();

    const auto config = loader.loadConfig();

    // The three files that stay empty cost one round together, not a round
    // each, nor every round until the retries run out.
    QCOMPARE(loader.templateRetryRoundsWaited(), 1);
    // A template without text is still filed; only its text is empty.
    QVERIFY(config->contentTemplates().contains(QStringLiteral("content_template_empty.html")));
    QVERIFY(config->directoryTemplates().contains(QStringLiteral("directory_template_bom.html")));
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("content_template_empty.html")), QString());
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("directory_template_empty.html")), QString());
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("directory_template_bom.html")), QString());
}

// Plays a template that exists but gets its text only during the load. The load finds it empty and
// waits 1500 ms, the writer fills it after about 50 ms, and the next read must return the new
// text.
void TstSiteConfigLoader::templateStillBeingWrittenIsReadAgain()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("writing-template"));
    const QString path = project + QStringLiteral("/__site__/content_template_late.html");
    siteconfigloaderWriteFile(project, QStringLiteral("__site__/content_template_late.html"), QByteArray());

    const SiteGeneratorMode mode = SITE_GENERATOR_EXPORT;
    SiteConfigLoader loader(project, &mode);
    // The first load also sets up the project database; the writer below
    // races a later one.
    loader.setTemplateRetryWait(1);
    loader.loadConfig();
    // Makes sure that the loader holds an empty text at this point, so the text found at the end
    // can only come from the second load.
    QCOMPARE(loader.getTemplateHtml(QStringLiteral("content_template_late.html")), QString());
    // Long enough that the writer always lands inside the first wait.
    loader.setTemplateRetryWait(1500);

    // The path is captured by value, so the thread shares no string object with the test. It uses
    // no Qt Test macros either; if the file cannot be opened, the comparison at the end fails.
    std::thread writer([path] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write("<article>{{content}}</article>");
    });
    loader.loadConfig();
    // Joined before the comparison, because a failing QCOMPARE returns early and destroying a
    // thread that is still joinable ends the process.
    writer.join();

    QCOMPARE(loader.getTemplateHtml(QStringLiteral("content_template_late.html")),
             QStringLiteral("<article>{{content}}</article>"));
}

void TstSiteConfigLoader::repeatedLoadWritesNothing()
{
    // The site runner loads the configuration again after changes of the
    // project database: a load that wrote to it would be seen as another
    // change, and so on without end.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("reload"));
    siteconfigloaderWriteFile(project, QStringLiteral("notes/First.md"), "# First\n");
    // Uses the run mode, since it is the running site that loads again after a change; the other
    // tests use the export mode.
    const SiteGeneratorMode mode = SITE_GENERATOR_RUN;
    const QString database = QDir(project).filePath(QStringLiteral(".qyconfig"));
    {
        // The inner scope destroys this loader before the file is read, so the bytes taken below
        // are those left after the database was set up.
        SiteConfigLoader loader(project, &mode);
        loader.loadConfig();
    }
    QVERIFY(QFileInfo::exists(database));
    // Gives an empty array when the file cannot be opened. Two failed reads would compare as
    // equal, which is why the first result is checked for being non-empty.
    const auto bytes = [&database] {
        QFile file(database);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    QVERIFY(!before.isEmpty());

    // A new loader on an existing database, loaded twice: this covers both the first load of an
    // object and a repeated one.
    SiteConfigLoader loader(project, &mode);
    const auto first = loader.loadConfig();
    const auto second = loader.loadConfig();
    // The project has no __site__ folder, so these templates come from the application layer. They
    // show that the load did its work and did not stay quiet by doing nothing.
    QVERIFY(!first->contentTemplates().isEmpty());
    QCOMPARE(second->contentTemplates().keys().size(), first->contentTemplates().keys().size());
    // Compares the whole file byte for byte, so even a small change inside the database is
    // noticed.
    QVERIFY(bytes() == before);
}

QUILLORY_TEST_MAIN_CORE(TstSiteConfigLoader)
#include "tst_siteconfigloader.moc"
