// Checks the default website theme that ships beside the program: the block
// library, the built-in site folder and the compiled-in page snippets. Every
// template must parse, every partial it names must exist, and every page must
// render against a page-model key set without leaving Mustache tags behind.

#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/PageTemplateStyle.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/PartialTemplateLoader.h"
#include "publisher/site/SiteConfigLoader.h"
#include "support/ColorContrast.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"
#include "utils/mustache/Mustache.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

namespace {

// Appended to the block list of each default template, so these two end each page in this order.
const QStringList FOOTER_BLOCKS{QStringLiteral("_block_99_footer_03_info_cols.html"),
                                QStringLiteral("_block_99_footer_04_powered_by.html")};
const QString SITETHEME_NAV = QStringLiteral("_block_01_header_01_nav.html");
const QString BREADCRUMB = QStringLiteral("_block_03_content_01_or_directory_breadcrumb_bar.html");

// One page template: its file name below the site folder and the library files it is put together
// from, first block at the top of the page.
struct DefaultTemplate
{
    QString relativePath;
    QStringList blocks;
};

// The page templates a new project gets, with their blocks in order.
QList<DefaultTemplate> defaultTemplates()
{
    // The order of the entries counts. pageContents and unlistedDocumentsStayHidden pick pages by
    // index: 0 is the home page, 1 the table of contents, 2 the blog page, 3 the docs page and 4
    // the one-column cards view. Put a new template at the end, or adjust those numbers.
    return {
        {QStringLiteral("index.html"), QStringList{SITETHEME_NAV, QStringLiteral("_block_01_header_02_hero.html")} + FOOTER_BLOCKS},
        {QStringLiteral("toc.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_05_listing_03_toc_tree_view.html")} + FOOTER_BLOCKS},
        {QStringLiteral("content_template_1_blog.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_03_content_02_title.html"),
                     QStringLiteral("_block_03_content_03_article.html")}
             + FOOTER_BLOCKS},
        {QStringLiteral("content_template_2_docs.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_03_content_04_nav_article_toc.html")} + FOOTER_BLOCKS},
        {QStringLiteral("directory_template_1_one_column_cards_view.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_04_directory_01_one_column_cards_view.html")}
             + FOOTER_BLOCKS},
        {QStringLiteral("directory_template_2_one_column_list_view.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_04_directory_02_one_column_list_view.html")}
             + FOOTER_BLOCKS},
        {QStringLiteral("directory_template_3_two_column_cards_view.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_04_directory_03_two_column_cards_view.html")}
             + FOOTER_BLOCKS},
        {QStringLiteral("directory_template_4_two_column_list_view.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_04_directory_04_two_column_list_view.html")}
             + FOOTER_BLOCKS},
        {QStringLiteral("directory_template_5_toc_tree_view.html"),
         QStringList{SITETHEME_NAV, BREADCRUMB, QStringLiteral("_block_04_directory_05_toc_tree_view.html")} + FOOTER_BLOCKS},
    };
}

QString siteDir()
{
    return PathUtils::resourcesDir().filePath(QStringLiteral("__site__"));
}

QString blocksDir()
{
    return PathUtils::resourcesDir().filePath(QStringLiteral("__site_blocks__"));
}

// A file that cannot be opened gives an empty text and no error, so callers that need the file
// check for emptiness. Paths starting with ":/" work too, because QFile also opens compiled-in
// resources.
QString sitethemeReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Files below a folder, relative to it, hidden ones left out.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting keeps the test rows the same from run to run and
    // between machines.
    files.sort();
    return files;
}

// Goes by the first folder of the path alone, so it expects paths relative to the site folder, as
// filesBelow returns them.
bool isAsset(const QString &relativePath)
{
    return relativePath.startsWith(QLatin1String("images/")) || relativePath.startsWith(QLatin1String("styles/"))
        || relativePath.startsWith(QLatin1String("plugins/"));
}

// Partials are looked up the way pages look them up: the site folder first,
// then the block library. Names that would leave the folders resolve to nothing.
class ThemePartials : public Mustache::PartialResolver
{
public:
    QString getPartial(const QString &name) override
    {
        // The first hit wins, so a partial in the site folder hides one of the same name in the
        // block library.
        for (const QString &folder : {siteDir(), blocksDir()}) {
            // An empty result means the name would lead out of the folder; it is then treated like
            // a missing file.
            const QString path = Mustache::PartialFileLoader::confinedPath(folder, name);
            if (!path.isEmpty() && QFileInfo(path).isFile())
                return sitethemeReadText(path);
        }
        // Rendering goes on with an empty text in place of the partial. The name is noted so that
        // the test can report it, since the renderer's own error state need not show it.
        missing << name;
        return QString();
    }
    // The names that were not found, in the order they were asked for; one used several times
    // appears several times.
    QStringList missing;
};

// What one rendering gave. A page is good only if error and missingPartials are both empty; html
// is filled in either way.
struct Rendered
{
    QString html;
    QString error;
    QStringList missingPartials;
};

Rendered renderPage(const QString &templateText, const QVariantHash &values)
{
    // The context keeps a pointer to this resolver, so it has to outlive the render call. A new
    // one for each page keeps the list of missing names apart.
    ThemePartials partials;
    Mustache::QtVariantContext context(QVariant(values), &partials);
    Mustache::Renderer renderer;
    Rendered out;
    out.html = renderer.render(templateText, &context);
    // The partial's name is put in front because the fault may lie in a file other than the one
    // being rendered. The space between the two makes the text non-empty whenever there was an
    // error.
    if (renderer.hasError())
        out.error = renderer.errorPartial() + QLatin1Char(' ') + renderer.error();
    out.missingPartials = partials.missing;
    return out;
}

// ---- a page-model key set, as the generator hands it to the templates ----

QVariantHash crumb(const QString &title, const QString &rootPath, const QString &currentPath, bool folder)
{
    // rootPath is the target seen from the site root, currentPath the same target seen from the
    // page being rendered. The two are equal for a page at the root and differ for one in a
    // folder.
    return {{"outputPathRelativeToRoot", rootPath},
            {"outputPathRelativeToCurrent", currentPath},
            {"title", title},
            {"isFolder", folder},
            {"hasChildren", folder}};
}

QVariantHash heading(const QString &text, int id, const QString &idStr, int level, const QVariantList &children = {})
{
    // hasChildren is set on leaves too. Mustache looks up a missing key in the enclosing contexts,
    // so a leaf without it would find its parent's true and list the parent's children again.
    QVariantHash h{{"text", text}, {"id", id}, {"idStr", idStr}, {"level", level}, {"hasChildren", !children.isEmpty()}};
    if (!children.isEmpty())
        h.insert("children", children);
    return h;
}

QVariantHash document(const QString &title, const QString &rootPath, const QString &currentPath, bool current)
{
    // current is true only for the sowing page while it is being rendered. That page lies one
    // folder down, hence the "../" of its avatar. hasChildren is false for the same reason as in
    // heading(): inside a folder's section, a missing key would be taken from the folder.
    return {{"fullDocumentPath", "/home/writer/Garden/" + rootPath},
            {"outputPathRelativeToRoot", rootPath},
            {"outputPathRelativeToCurrent", currentPath},
            {"title", title},
            {"isFolder", false},
            {"isDraft", false},
            {"isUnlisted", false},
            {"authorName", "Ada Gardener"},
            {"authorAvatar", current ? "../images/default-avatar.jpg" : "./images/default-avatar.jpg"},
            {"creationTime", "3/4/26 9:15 AM"},
            {"creationDate", "3/4/26"},
            {"lastModifiedTime", "5/4/26 6:00 PM"},
            {"lastModifiedDate", "5/4/26"},
            {"isCurrent", current},
            {"readingTime", "2 MIN READ"},
            {"pageDescription", title + " in a few words."},
            {"contentSummary", "A summary of " + title + "."},
            {"breadcrumbs", QVariantList{crumb(title, rootPath, currentPath, false)}},
            {"hasChildren", false}};
}

QVariantHash folder(const QString &title, const QString &rootPath, const QString &currentPath, bool current,
                    const QVariantList &children)
{
    // The first list page starts out equal to the children; pageModel replaces it for "Notes",
    // where the two must differ. pageNum is the number of list pages, which the folder page hands
    // to its script as data-page-count.
    QVariantHash f{{"fullDocumentPath", "/home/writer/Garden/" + title},
                   {"outputPathRelativeToRoot", rootPath},
                   {"outputPathRelativeToCurrent", currentPath},
                   {"title", title},
                   {"isFolder", true},
                   {"isDraft", false},
                   {"isUnlisted", false},
                   {"isCurrent", current},
                   {"readingTime", "4 MIN READ"},
                   {"pageDescription", QString()},
                   {"breadcrumbs", QVariantList{crumb(title, rootPath, currentPath, true)}},
                   {"children", children},
                   {"hasChildren", !children.isEmpty()},
                   {"descendantFirstPage", children},
                   {"hasDescendantFirstPage", true},
                   {"pageNum", 2}};
    return f;
}

// root is the way from the page to the site root, "." or "..", so the same link becomes
// "./toc.html" or "../toc.html". Two of the four code slots hold marker texts that
// checkFinishedPage looks for word for word; the other two stay empty.
QVariantHash metadata(const QString &root)
{
    const auto link = [](const QString &text, const QString &url) {
        return QVariantHash{{"linkText", text}, {"linkUrl", url}};
    };
    return {{"siteName", "Garden Journal"},
            {"siteLogo", QVariantHash{{"imageUrl", root + "/images/logo.svg"}, {"imageAltText", "Garden Journal logo"}}},
            {"navLinks", QVariantList{link("Home", root + "/index.html"), link("Contents", root + "/toc.html")}},
            {"footerAbout", "Notes from the vegetable beds."},
            {"footerLinkGroups",
             QVariantList{QVariantHash{{"groupTitle", "Read"},
                                       {"links", QVariantList{link("Table of contents", root + "/toc.html")}}}}},
            {"copyright", "© Ada Gardener"},
            {"codeAfterHeadStart", "<meta name=\"injected-head-start\" content=\"1\">"},
            {"codeBeforeHeadEnd", QString()},
            {"codeAfterBodyStart", QString()},
            {"codeBeforeBodyEnd", "<script>window.injectedAtEnd = true;</script>"}};
}

// Decides where the rendered page lies and what it is about: Content is a document inside
// "notes/", Directory is the folder's own page at the root, and Custom is a root page that has no
// current document.
enum class PageKind { Content, Directory, Custom };

// The garden project with the page "notes/sowing.html", the folder page
// "notes.html" or a custom page at the site root being rendered.
QVariantHash pageModel(PageKind kind)
{
    // Only the document page lies in a subfolder. From there the root is "..", a sibling is plain
    // "sowing.html" and the folder page is "../notes.html". From the root the same targets are
    // "notes/sowing.html" and "notes.html".
    const bool inNotes = kind == PageKind::Content;
    const QString root = inNotes ? QStringLiteral("..") : QStringLiteral(".");
    const QString prefix = inNotes ? QStringLiteral("") : QStringLiteral("notes/");

    // The lists further down take copies, so everything about this document has to be inserted
    // before it goes into "Notes" and the page.
    QVariantHash sowing = document("Sowing Plan", "notes/sowing.html", prefix + "sowing.html", inNotes);
    sowing.insert("thumbnailUrl", inNotes ? "images/beds.png" : "notes/images/beds.png");
    sowing.insert("coverImageUrl", inNotes ? "images/beds.png" : "notes/images/beds.png");
    sowing.insert("coverImageDesc", "Raised beds in May");
    // The ids in this text are the idStr values of the headings below, as in a real page, where
    // the list of headings links to them.
    sowing.insert("htmlContent", "<p>Beans go in <strong>after</strong> the last frost.</p>\n"
                                 "<h2 id=\"beans-1\">Beans</h2>\n<h3 id=\"runner-beans-2\">Runner beans</h3>");
    sowing.insert("headings", QVariantList{heading("Beans", 1, "beans-1", 2,
                                                   QVariantList{heading("Runner beans", 2, "runner-beans-2", 3)})});
    // Replaces the single crumb from document(): this page also has its folder above it.
    sowing.insert("breadcrumbs", QVariantList{crumb("Notes", "notes.html", inNotes ? "../notes.html" : "notes.html", true),
                                              crumb("Sowing Plan", "notes/sowing.html", prefix + "sowing.html", false)});
    QVariantHash swap = document("Seed Swap", "notes/seed-swap.html", prefix + "seed-swap.html", false);
    // An unlisted document that still sits among the folder's children. A template that walks the
    // tree has to test isUnlisted itself; unlistedDocumentsStayHidden relies on this entry.
    QVariantHash hidden = document("Private Draft", "notes/private.html", prefix + "private.html", false);
    hidden.insert("isUnlisted", true);

    QVariantHash notes = folder("Notes", "notes.html", inNotes ? "../notes.html" : "notes.html",
                                kind == PageKind::Directory, QVariantList{sowing, swap, hidden});
    // The flat list leaves out the unlisted document, so here the templates have nothing to
    // filter.
    notes.insert("descendantFirstPage", QVariantList{sowing, swap});
    QVariantHash welcome = document("Welcome", "welcome.html", inNotes ? "../welcome.html" : "welcome.html", false);
    welcome.insert("htmlContent", "<p>Hello.</p>");

    // "documents" is the tree of the site, with the folder holding its children;
    // "documentFirstPage" is the same content as a flat list without folders and without the
    // unlisted page.
    QVariantHash page{{"timestamp", qint64(1767225600000)},
                      {"metadata", metadata(root)},
                      {"documents", QVariantList{notes, welcome}},
                      {"hasDocuments", true},
                      {"documentFirstPage", QVariantList{sowing, swap, welcome}},
                      {"hasDocumentFirstPage", true},
                      {"pageNum", 1},
                      {"canonicalUrl", "https://garden.example.org/page"},
                      {"outputRootRelativeToCurrent", root}};
    if (kind == PageKind::Content)
        page.insert("currentDocument", sowing);
    // The folder has an empty description of its own, so the text for the page as a whole is given
    // beside it. pageContents looks for this text in the description element.
    if (kind == PageKind::Directory) {
        page.insert("currentDocument", notes);
        page.insert("pageDescription", "Notes - Sowing Plan - A summary");
    }
    if (kind == PageKind::Custom)
        page.insert("pageDescription", "Every document of the garden.");
    return page;
}

// Only the start of the file name counts. "index.html", "toc.html" and "search.html" match neither
// prefix and are therefore custom pages, rendered without a current document.
PageKind kindOf(const QString &relativePath)
{
    const QString name = QFileInfo(relativePath).fileName();
    if (name.startsWith(QLatin1String("content_template")))
        return PageKind::Content;
    if (name.startsWith(QLatin1String("directory_template")))
        return PageKind::Directory;
    return PageKind::Custom;
}

// ---- assembling a page template from its blocks, as the site loader does ----

QHash<QString, SiteBlockData> libraryData()
{
    // Keyed by file name without the ending: "siteName.json" becomes "siteName", which is also the
    // name templates use for the value.
    QHash<QString, SiteBlockData> data;
    const QDir dataDir(QDir(blocksDir()).filePath(QStringLiteral("__data__")));
    for (const QString &name : dataDir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QString dataName = name;
        dataName.remove(QStringLiteral(".json"));
        data.insert(dataName, SiteBlockData::fromJson(sitethemeReadText(dataDir.filePath(name))));
    }
    return data;
}

QVariantHash defaultTemplateData()
{
    QVariantHash values;
    const QHash<QString, SiteBlockData> data = libraryData();
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // Project values are left out because pages read them from "metadata" in the page model.
        // Filling them in here would fix the library's defaults into the built template.
        if (it.value().dataScope() != SiteBlockData::ProjectMetadataScope)
            values.insert(it.key(), it.value().dataValue());
    }
    return values;
}

// The first of two renderings. Static blocks are filled with the library's data, dynamic ones are
// taken as they are, and the container page is wrapped around both. The result is again a
// template, which renderPage then fills for one page. Errors are appended to failure, which must
// not be null, and the build goes on, so one run can report several bad blocks.
QString buildTemplate(const DefaultTemplate &page, QString *failure)
{
    const QVariantHash defaults = defaultTemplateData();
    Mustache::PartialFileLoader buildPartials(blocksDir());
    Mustache::Renderer renderer;
    QString content;
    QString stylesheet = QStringLiteral("<style>");
    // Raised before use, so the blocks are numbered 11, 12 and so on. builtTemplates depends on
    // this: it expects block 11 on each page and the hero's style rule under "b12".
    int blockId = 10;
    for (const QString &blockName : page.blocks) {
        ++blockId;
        PageTemplateBlock block;
        block.setBlockName(blockName);
        const QString id = QString::number(blockId);
        QString html = sitethemeReadText(QDir(blocksDir()).filePath(blockName));
        // Done before rendering so that dynamic blocks, which skip the rendering below, get their
        // number too.
        html.replace(QStringLiteral("__blockId__"), id);
        // A dynamic block needs the page model, which does not exist yet. Rendering it now would
        // empty its tags.
        if (!block.isDynamic()) {
            Mustache::QtVariantContext context(QVariant(defaults), &buildPartials);
            html = renderer.render(html, &context);
            if (renderer.hasError())
                *failure += blockName + QStringLiteral(": ") + renderer.error() + QLatin1Char('\n');
            // A second pass for placeholders that rendering brought in from partials or data
            // values, which were not in the text the first time.
            html.replace(QStringLiteral("__blockId__"), id);
        }
        content += html;

        // The name joins both base names with two underscores. The hero on the home page gives
        // "index__" plus "_block_01_header_02_hero", so three underscores meet. The same block can
        // thus have a different style on each template, or none.
        const QString styleFile = QStringLiteral("%1/__style__/%2__%3.json")
                                      .arg(blocksDir(), QFileInfo(page.relativePath).completeBaseName(),
                                           QFileInfo(blockName).completeBaseName());
        if (QFileInfo::exists(styleFile)) {
            const PageTemplateStyle::ListPtr styles = PageTemplateStyle::fromJson(sitethemeReadText(styleFile));
            // The file does not know which number its block was given. The id set here makes the
            // rule's class match the one written into the block's html.
            for (const auto &style : *styles)
                style->setBlockId(blockId);
            stylesheet += PageTemplateStyle::toStylesheet(*styles);
        }
    }
    stylesheet += QStringLiteral("</style>");

    QVariantHash containerData = defaults;
    // An arbitrary id; builtTemplates expects to find this 7 in the container.
    containerData.insert(QStringLiteral("pageTemplateId"), 7);
    containerData.insert(QStringLiteral("blocksContent"), content);
    containerData.insert(QStringLiteral("blocksStylesheet"), stylesheet);
    // Each slot is given a tag as its value, pointing at the project's metadata. The build writes
    // the tag into the page, and the second rendering replaces it with the site's own code. The
    // triple braces keep that code unescaped.
    for (const char *key : {"codeAfterHeadStart", "codeBeforeHeadEnd", "codeAfterBodyStart", "codeBeforeBodyEnd"})
        containerData.insert(QLatin1String(key), QStringLiteral("{{{metadata.%1}}}").arg(QLatin1String(key)));
    Mustache::QtVariantContext context(QVariant(containerData), &buildPartials);
    const QString built
        = renderer.render(sitethemeReadText(QDir(blocksDir()).filePath(QStringLiteral("_page_template_container.html"))),
                          &context);
    // Added to what the blocks reported, so the caller has one text to check.
    if (renderer.hasError())
        *failure += QStringLiteral("container: ") + renderer.error();
    return built;
}

// ---- what every finished page must satisfy ----

QString leftoverTags(const QString &html)
{
    // Covers both delimiter pairs the templates use, since a template can switch from braces to
    // percent signs, as well as a block number that was never filled in.
    static const QRegularExpression tag(QStringLiteral("\\{\\{|\\}\\}|<%|%>|__blockId__"));
    const QRegularExpressionMatch match = tag.match(html);
    // Returns 120 characters starting 60 before the find, so that the message shows the place. For
    // a find at position 20 the start would be -40 and is moved to 0. An empty result means the
    // page has nothing left over.
    return match.hasMatch() ? html.mid(qMax(0, match.capturedStart() - 60), 120) : QString();
}

// A failed check returns from this helper only. A caller with more to do must ask
// QTest::currentTestFailed() afterwards, or it would go on with a page that is already known to be
// bad.
void checkFinishedPage(const QString &html)
{
    const QString leftover = leftoverTags(html);
    QVERIFY2(leftover.isEmpty(), qPrintable(QStringLiteral("left over: ") + leftover));
    QVERIFY(html.contains(QStringLiteral("<html lang=\"en\">")));
    QVERIFY(html.contains(QStringLiteral("</head>")));
    // The page title is made from this element and the logo's name.
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("<title>[^<>]+</title>"))));
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("<span\\s+class=\"logo__name\"[^<>]*>Garden Journal</span>"))));
    // Exactly one main element; together with the next two checks this makes sure that the link
    // for skipping the navigation has a single target.
    QCOMPARE(html.count(QStringLiteral("<main")), 1);
    QVERIFY(html.contains(QStringLiteral("id=\"main\"")));
    QVERIFY(html.contains(QStringLiteral("href=\"#main\"")));
    QVERIFY(html.contains(QStringLiteral("<meta name=\"viewport\"")));
    // Injected code reaches the page unescaped.
    QVERIFY(html.contains(QStringLiteral("<meta name=\"injected-head-start\" content=\"1\">")));
    QVERIFY(html.contains(QStringLiteral("<script>window.injectedAtEnd = true;</script>")));
    // Every image is described, and nothing is fetched from elsewhere.
    const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"));
    // The alt text must hold at least one character, so an image with an empty alt fails as well.
    // The whole tag is the failure message.
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QString tag = it.next().captured();
        QVERIFY2(tag.contains(QRegularExpression(QStringLiteral("\\salt=\"[^\"]+\""))), qPrintable(tag));
    }
    QString local = html;
    local.remove(QRegularExpression(QStringLiteral("<link rel=\"canonical\"[^>]*>")));
    QVERIFY(!local.contains(QRegularExpression(QStringLiteral("(src|href)=\"(https?:)?//"))));
}

} // namespace

// The slots go from single files to whole pages: first the library and the site folder as they lie
// on disk, then templates built and rendered with the helpers above, then the same through the
// real loader, and at the end the page scripts, run in node. A slot with a _data twin runs once
// for each row.
class TstSiteTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryHasEveryBlock_data();
    void libraryHasEveryBlock();
    void blockKinds();
    void dataDefaults();
    void styleDefaults();
    void siteFolderLayout();
    void templatesParse_data();
    void templatesParse();
    void builtTemplates_data();
    void builtTemplates();
    void builtInPages_data();
    void builtInPages();
    void pageContents();
    void unlistedDocumentsStayHidden();
    void loaderBuildsTheTheme_data();
    void loaderBuildsTheTheme();
    void colourContrast_data();
    void colourContrast();
    void runningModeConfig();
    void docLayoutConfig();
    void directoryListing();
    void scriptsAreValid();
    void liveReloadPageNames();
    void designerStaysOffInAnotherSitesFrame_data();
    void designerStaysOffInAnotherSitesFrame();
    void folderListPages_data();
    void folderListPages();
};

void TstSiteTheme::initTestCase()
{
    // If the folders are not there, Qt Test runs none of the other slots, so one clear message
    // replaces a long list of failures.
    QVERIFY2(QFileInfo(blocksDir()).isDir(), qPrintable(blocksDir()));
    QVERIFY2(QFileInfo(siteDir()).isDir(), qPrintable(siteDir()));
}

void TstSiteTheme::libraryHasEveryBlock_data()
{
    QTest::addColumn<QString>("blockName");
    // The navigation bar and the footers recur in each template; the set gives every block one
    // row.
    QSet<QString> seen;
    for (const DefaultTemplate &page : defaultTemplates()) {
        for (const QString &block : page.blocks) {
            if (!seen.contains(block)) {
                seen.insert(block);
                QTest::newRow(qPrintable(block)) << block;
            }
        }
    }
}

void TstSiteTheme::libraryHasEveryBlock()
{
    QFETCH(QString, blockName);
    const QDir dir(blocksDir());
    QVERIFY(!sitethemeReadText(dir.filePath(blockName)).trimmed().isEmpty());
    // The preview's name comes from the block's own: "_block_01_header_01_nav.html" needs
    // "_block_01_header_01_nav__preview.html" beside it.
    QString preview = blockName;
    preview.replace(QStringLiteral(".html"), QStringLiteral("__preview.html"));
    QVERIFY2(!sitethemeReadText(dir.filePath(preview)).trimmed().isEmpty(), qPrintable(preview));
    // The designer finds a block by its id and a style rule by its class.
    const QString html = sitethemeReadText(dir.filePath(blockName));
    // Both places hold the placeholder that buildTemplate replaces. For block 11 they become the
    // id "11" and the class "b11". The space at the end of the second text demands at least one
    // more class after it.
    QVERIFY(html.contains(QStringLiteral("data-block-id=\"__blockId__\"")));
    QVERIFY(html.contains(QStringLiteral("class=\"b__blockId__ ")));
}

void TstSiteTheme::blockKinds()
{
    // The default templates put page-model content only into blocks whose
    // names mark them dynamic; header and footer blocks are assembled once.
    const QDir dir(blocksDir());
    QStringList blocks;
    for (const QString &name : dir.entryList({QStringLiteral("_block_*.html")}, QDir::Files)) {
        if (!name.endsWith(QLatin1String("__preview.html")))
            blocks << name;
    }
    // A lower bound, so blocks can be added to the library without touching this test.
    QVERIFY(blocks.size() >= 14);
    for (const QString &name : blocks) {
        PageTemplateBlock block;
        block.setBlockName(name);
        // Matches the navigation bar and the footers by their names. They are exempt because they
        // may refer to the site root, which is known only for the finished page.
        const bool siteWide = name.contains(QLatin1String("_header_01_")) || name.contains(QLatin1String("_footer_"));
        // What is left are static blocks. buildTemplate renders them without a page model, so a
        // tag naming the page's way to the root would come out empty.
        if (block.isDynamic() || siteWide)
            continue;
        // Any other static block reads its data when the template is built.
        QVERIFY2(!sitethemeReadText(dir.filePath(name)).contains(QLatin1String("outputRootRelativeToCurrent")), qPrintable(name));
    }
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("_page_template_container.html"))).isFile());
}

void TstSiteTheme::dataDefaults()
{
    const QHash<QString, SiteBlockData> data = libraryData();
    // An empty or missing data folder would otherwise pass, as the loop would have nothing to
    // check.
    QVERIFY(!data.isEmpty());
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QString path = QDir(blocksDir()).filePath(QStringLiteral("__data__/") + it.key() + QStringLiteral(".json"));
        QJsonParseError error;
        // Parsed a second time straight from the file, so the values that SiteBlockData made of it
        // can be compared with what is really written there.
        const QJsonDocument doc = QJsonDocument::fromJson(sitethemeReadText(path).toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(path));
        // Every file names its type and scope with known names.
        QCOMPARE(SiteBlockData::typeName(it.value().dataType()), doc.object().value("dataType").toString());
        QCOMPARE(SiteBlockData::scopeName(it.value().dataScope()), doc.object().value("dataScope").toString());
        QVERIFY2(it.value().dataValue().isValid(), qPrintable(it.key()));
    }
    // The code slots of the site settings are project values of type string.
    for (const char *name : {"codeAfterHeadStart", "codeBeforeHeadEnd", "codeAfterBodyStart", "codeBeforeBodyEnd",
                             "siteName", "navLinks"}) {
        // Checked before the scope because value() returns a default object for a name that is not
        // there, and its scope would say nothing about the file.
        QVERIFY2(data.contains(QLatin1String(name)), name);
        QCOMPARE(data.value(QLatin1String(name)).dataScope(), SiteBlockData::ProjectMetadataScope);
    }
    QCOMPARE(data.value("siteLogo").dataType(), SiteBlockData::ImageType);
    // toMap() gives an empty map if the value has another shape, and the two checks after it then
    // fail.
    const QVariantMap logo = data.value("siteLogo").dataValue().toMap();
    QVERIFY(logo.contains("imageUrl"));
    QVERIFY(!logo.value("imageAltText").toString().isEmpty());
    QVERIFY(QFileInfo::exists(QDir(siteDir()).filePath("images/logo.svg")));
}

void TstSiteTheme::styleDefaults()
{
    const QDir styleDir(QDir(blocksDir()).filePath(QStringLiteral("__style__")));
    const QStringList files = styleDir.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Without this, a missing style folder would pass unnoticed: buildTemplate simply leaves out a
    // style file that does not exist.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        // "<template base>__<block base>.json" of a block that the template holds.
        bool matched = false;
        // Builds the names in the way buildTemplate does. A file that fits no template and block
        // is never read there, so a misspelt name would lose its style without any error.
        for (const DefaultTemplate &page : defaultTemplates()) {
            for (const QString &block : page.blocks) {
                if (file == QFileInfo(page.relativePath).completeBaseName() + QStringLiteral("__")
                                + QFileInfo(block).completeBaseName() + QStringLiteral(".json"))
                    matched = true;
            }
        }
        QVERIFY2(matched, qPrintable(file));
        const PageTemplateStyle::ListPtr styles = PageTemplateStyle::fromJson(sitethemeReadText(styleDir.filePath(file)));
        // An empty list is what a file with broken content may come down to, and it would add
        // nothing to the stylesheet.
        QVERIFY(!styles->empty());
        for (const auto &style : *styles)
            QVERIFY2(style->styleField() != PageTemplateStyle::Unknown, qPrintable(file));
    }
}

void TstSiteTheme::siteFolderLayout()
{
    const QStringList files = filesBelow(siteDir());
    // Assets the pages and the page model refer to.
    for (const char *asset : {"images/default-avatar.jpg", "images/favicon.svg", "styles/site.css", "plugins/site.js",
                              "plugins/search.js", "plugins/doc-list.js", "plugins/live-reload.js",
                              "plugins/designer.js", "styles/designer.css"})
        QVERIFY2(files.contains(QLatin1String(asset)), asset);
    // QImage is null both when the file is missing and when it cannot be decoded, so this proves
    // more than the name in the list does.
    QImage avatar(QDir(siteDir()).filePath(QStringLiteral("images/default-avatar.jpg")));
    QVERIFY(!avatar.isNull());

    for (const QString &file : files) {
        if (isAsset(file))
            continue;
        // Outside the asset folders only pages: templates and custom pages.
        QVERIFY2(file.endsWith(QLatin1String(".html")), qPrintable(file));
        // Pages have to lie directly in the site folder; a slash means that one sits in a
        // subfolder other than the asset folders.
        QVERIFY2(!file.contains(QLatin1Char('/')), qPrintable(file));
    }
    // The site folder has a page for each default template too, even though an assembled one takes
    // its place in a new project.
    for (const DefaultTemplate &page : defaultTemplates())
        QVERIFY2(files.contains(page.relativePath), qPrintable(page.relativePath));
    QVERIFY(files.contains(QStringLiteral("search.html")));
}

void TstSiteTheme::templatesParse_data()
{
    QTest::addColumn<QString>("path");
    // Three sources of templates: the pages of the site folder, the html files of the block
    // library and the snippets compiled into the program. The folder in front of the row's name
    // keeps files of the same name in both folders apart.
    for (const QString &file : filesBelow(siteDir())) {
        if (!isAsset(file))
            QTest::newRow(qPrintable("__site__/" + file)) << QDir(siteDir()).filePath(file);
    }
    for (const QString &file : filesBelow(blocksDir())) {
        if (file.endsWith(QLatin1String(".html")))
            QTest::newRow(qPrintable("__site_blocks__/" + file)) << QDir(blocksDir()).filePath(file);
    }
    for (const char *name : {"doc_layout_conf.html", "running_mode_conf.html", "dir_listing_template.html"})
        QTest::newRow(name) << QStringLiteral(":/config/") + QLatin1String(name);
}

void TstSiteTheme::templatesParse()
{
    QFETCH(QString, path);
    const QString text = sitethemeReadText(path);
    QVERIFY2(!text.trimmed().isEmpty(), qPrintable(path));
    // Parsing alone needs no data, so this finds unclosed sections and broken tags even in parts
    // that no rendering test reaches.
    const Mustache::Template parsed(text);
    QVERIFY2(!parsed.hasError(), qPrintable(parsed.error()));

    // Every partial it names can be found, after a delimiter change too.
    static const QRegularExpression partialTag(QStringLiteral("(?:\\{\\{|<%)>\\s*([^\\s}%]+)\\s*(?:\\}\\}|%>)"));
    // Looks only at the names in this text. Partials within partials are covered because the html
    // files of both folders have rows of their own.
    for (auto it = partialTag.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        // An empty result stands for a missing file and for an existing but empty one; neither is
        // accepted.
        ThemePartials partials;
        QVERIFY2(!partials.getPartial(name).isEmpty(), qPrintable(name));
    }
}

void TstSiteTheme::builtTemplates_data()
{
    // The row carries a position only; defaultTemplates() returns the same list on each call, so
    // the test can look the entry up again.
    QTest::addColumn<int>("index");
    const QList<DefaultTemplate> pages = defaultTemplates();
    for (int i = 0; i < pages.size(); ++i)
        QTest::newRow(qPrintable(pages.at(i).relativePath)) << i;
}

void TstSiteTheme::builtTemplates()
{
    QFETCH(int, index);
    const DefaultTemplate page = defaultTemplates().at(index);
    QString failure;
    // First rendering: library data into the static blocks. What follows looks at the built
    // template before any page exists.
    const QString built = buildTemplate(page, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The assembled template still carries the page's Mustache for the per-page
    // rendering, the four code slots and the block styles.
    for (const char *key : {"codeAfterHeadStart", "codeBeforeHeadEnd", "codeAfterBodyStart", "codeBeforeBodyEnd"})
        QVERIFY2(built.contains(QStringLiteral("{{{metadata.%1}}}").arg(QLatin1String(key))), key);
    QVERIFY(built.contains(QStringLiteral("{{> _partial_site_header.html}}")));
    // The 7 is the template id that buildTemplate hands to the container.
    QVERIFY(built.contains(QStringLiteral("data-page-template-id=\"7\"")));
    // The block styles have to be in the head. indexOf gives -1 for a missing text, and a missing
    // style element is caught by the rule check on the home page below.
    QVERIFY(built.indexOf(QStringLiteral("<style>")) < built.indexOf(QStringLiteral("</head>")));
    // The first block on each page is number 11.
    QVERIFY(built.contains(QStringLiteral("data-block-id=\"11\"")));
    QVERIFY(!built.contains(QStringLiteral("__blockId__")));
    QVERIFY(!Mustache::Template(built).hasError());
    if (page.relativePath == QLatin1String("index.html")) {
        // Static blocks are filled from the default data when the template is built.
        QVERIFY(built.contains(QStringLiteral(">Welcome</h1>")));
        // The way to the root is known only per page, so this tag must come through the build
        // unfilled. The last check of this test sees it turned into "./toc.html".
        QVERIFY(built.contains(QStringLiteral("href=\"{{outputRootRelativeToCurrent}}/toc.html\"")));
        // The hero is the second block of the home page, hence number 12; its rule comes from the
        // style file for this template.
        QVERIFY(built.contains(QStringLiteral(".b12 {")));
    }

    // Second rendering: the page model that fits the template's kind goes into the built text.
    const Rendered page1 = renderPage(built, pageModel(kindOf(page.relativePath)));
    QVERIFY2(page1.error.isEmpty(), qPrintable(page1.error));
    QVERIFY2(page1.missingPartials.isEmpty(), qPrintable(page1.missingPartials.join(", ")));
    checkFinishedPage(page1.html);
    // checkFinishedPage cannot end this test by itself, so the check below is skipped here once
    // the page has failed.
    if (QTest::currentTestFailed())
        return;
    // The home page lies at the root, where the way to the root is ".".
    if (page.relativePath == QLatin1String("index.html"))
        QVERIFY(page1.html.contains(QStringLiteral("href=\"./toc.html\"")));
}

void TstSiteTheme::builtInPages_data()
{
    QTest::addColumn<QString>("relativePath");
    // Each html file outside the asset folders becomes a row and has to render to a whole page. A
    // bare fragment put into the site folder would therefore fail; partials belong in the block
    // library.
    for (const QString &file : filesBelow(siteDir())) {
        if (!isAsset(file))
            QTest::newRow(qPrintable(file)) << file;
    }
}

void TstSiteTheme::builtInPages()
{
    QFETCH(QString, relativePath);
    // These pages are rendered once and directly from the site folder, without buildTemplate in
    // between, so a library block they pull in keeps its number placeholder.
    const Rendered page = renderPage(sitethemeReadText(QDir(siteDir()).filePath(relativePath)), pageModel(kindOf(relativePath)));
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QVERIFY2(page.missingPartials.isEmpty(), qPrintable(page.missingPartials.join(", ")));
    // Pages that use library blocks directly keep their class name placeholder
    // out of the way of the leftover check.
    QString html = page.html;
    // Only the two known uses are taken out, the class name and the id attribute. A placeholder in
    // any other place is still reported as left over.
    html.replace(QStringLiteral("b__blockId__"), QStringLiteral("b"));
    html.replace(QStringLiteral("data-block-id=\"__blockId__\""), QString());
    checkFinishedPage(html);
}

void TstSiteTheme::pageContents()
{
    QString failure;
    const QList<DefaultTemplate> pages = defaultTemplates();
    // Builds and renders the page at this index. Build errors from all calls gather in failure,
    // which is checked once at the end. The renderer's errors for a single page are not looked at
    // here, as builtTemplates checks them.
    const auto render = [&](int index) {
        return renderPage(buildTemplate(pages.at(index), &failure), pageModel(kindOf(pages.at(index).relativePath))).html;
    };

    // Blog page of notes/sowing.html: breadcrumbs, title, author, cover and text.
    const QString blog = render(2);
    // The blog page lies in "notes/", so links to the root need "../", while the cover image,
    // stored beside the page, does not.
    QVERIFY(blog.contains(QStringLiteral("<a href=\"../index.html\">Home</a>")));
    QVERIFY(blog.contains(QStringLiteral("<a href=\"../notes.html\">Notes</a>")));
    QVERIFY(blog.contains(QStringLiteral("<h1 class=\"doc-header__title\">Sowing Plan</h1>")));
    QVERIFY(blog.contains(QStringLiteral("src=\"images/beds.png\" alt=\"Raised beds in May\"")));
    QVERIFY(blog.contains(QStringLiteral("Beans go in <strong>after</strong> the last frost.")));
    QVERIFY(blog.contains(QStringLiteral("href=\"../styles/site.css\"")));
    QVERIFY(blog.contains(QStringLiteral("src=\"../plugins/search.js\"")));
    // A document page has no description at page level in the model; this text comes from the
    // current document.
    QVERIFY(blog.contains(QStringLiteral("<meta name=\"description\" content=\"Sowing Plan in a few words.\">")));
    QVERIFY(blog.contains(QStringLiteral("<link rel=\"canonical\" href=\"https://garden.example.org/page\">")));

    // Docs page: document tree with the current page marked, and the headings.
    const QString docs = render(3);
    // Two ways of linking in one tree: the current page is a sibling in the same folder, and
    // "Welcome" lies one level up.
    QVERIFY(docs.contains(QStringLiteral("<a href=\"sowing.html\" aria-current=\"page\">Sowing Plan</a>")));
    QVERIFY(docs.contains(QStringLiteral("<a href=\"../welcome.html\">Welcome</a>")));
    // The inner list shows that a heading's children are nested below it and not put next to it.
    QVERIFY(docs.contains(QStringLiteral("<li><a href=\"#beans-1\">Beans</a><ul><li><a href=\"#runner-beans-2\">Runner beans</a>")));

    // Folder page: the first page of the folder's list with what the script
    // needs to fetch the next ones.
    const QString cards = render(4);
    QVERIFY(cards.contains(QStringLiteral("<h1 class=\"dir-view__title\">Notes</h1>")));
    // The folder page lies at the root and not inside its folder, so the links to its documents
    // start with "notes/".
    QVERIFY(cards.contains(QStringLiteral("<a href=\"notes/sowing.html\">Sowing Plan</a>")));
    // The values of the list element that doc-list.js reads; folderListPages gives the script the
    // same attributes. The 2 is the folder's pageNum.
    QVERIFY(cards.contains(QStringLiteral("data-page-count=\"2\" data-root=\".\" data-folder-page=\"notes.html\"")));
    // The folder's own description is empty in the model, so the text has to come from the page
    // itself.
    QVERIFY(cards.contains(QStringLiteral("<meta name=\"description\" content=\"Notes - Sowing Plan - A summary\">")));

    // Table of contents: every listed document of the site as a tree.
    const QString toc = render(1);
    // The list that opens right after the link proves that the folder's documents are shown inside
    // it.
    QVERIFY(toc.contains(QStringLiteral("<a href=\"notes.html\">Notes</a><ul>")));
    QVERIFY(toc.contains(QStringLiteral("<a href=\"welcome.html\">Welcome</a>")));

    // Home page: the hero from the default data, links resolved for the page.
    const QString home = render(0);
    // "./" is the root seen from the home page. A bare "/search.html" would break a site that is
    // not served from the top of its host.
    QVERIFY(home.contains(QStringLiteral("href=\"./search.html\"")));
    QVERIFY(home.contains(QStringLiteral("<img class=\"logo__img\" src=\"./images/logo.svg\" alt=\"Garden Journal logo\"")));
    QVERIFY(failure.isEmpty());
}

void TstSiteTheme::unlistedDocumentsStayHidden()
{
    QString failure;
    // Both pages walk the tree of documents, where "Private Draft" is among the children of
    // "Notes" and only its isUnlisted value tells it apart.
    for (int index : {1, 3}) { // the table of contents and the docs page
        const DefaultTemplate page = defaultTemplates().at(index);
        const QString html = renderPage(buildTemplate(page, &failure), pageModel(kindOf(page.relativePath))).html;
        QVERIFY2(!html.contains(QStringLiteral("Private Draft")), qPrintable(page.relativePath));
        // A listed sibling has to be there, or an empty tree would pass as well.
        QVERIFY(html.contains(QStringLiteral("Seed Swap")));
    }
    // Gathered from both builds; a block that failed to build could be the reason why a title is
    // missing.
    QVERIFY(failure.isEmpty());
}

void TstSiteTheme::loaderBuildsTheTheme_data()
{
    QTest::addColumn<int>("mode");
    // The modes travel through the test table as plain numbers and are cast back in the test.
    QTest::newRow("export") << int(SITE_GENERATOR_EXPORT);
    QTest::newRow("run") << int(SITE_GENERATOR_RUN);
}

void TstSiteTheme::loaderBuildsTheTheme()
{
    // The site configuration of a new project, built by the loader from this
    // theme: the page templates assembled from the library and the pages of
    // the built-in site folder all render to finished pages.
    QFETCH(int, mode);
    // A new folder for each mode, so that the second run does not find the configuration stored by
    // the first.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("theme-project"));
    // The loader gets the address of this variable, so it must stay alive and in place for as long
    // as the loader is used.
    const SiteGeneratorMode generatorMode = SiteGeneratorMode(mode);
    SiteConfigLoader loader(project, &generatorMode);
    const std::shared_ptr<SiteConfig> config = loader.loadConfig();

    const QHash<QString, QString> custom = config->customPages();
    QVERIFY(custom.contains(QStringLiteral("search.html")));
    for (const DefaultTemplate &page : defaultTemplates()) {
        const QString key = page.relativePath;
        QString text;
        // The loader offers its results in two ways: custom pages as a table from name to file
        // path, and the templates for documents and folders as text.
        if (kindOf(key) == PageKind::Custom) {
            QVERIFY2(custom.contains(key), qPrintable(key));
            // The assembled page replaces the built-in one of the same name.
            QVERIFY2(!custom.value(key).startsWith(siteDir()), qPrintable(custom.value(key)));
            text = sitethemeReadText(custom.value(key));
        } else {
            text = loader.getTemplateHtml(key);
        }
        // The slot must still be a tag at this point; the project's own code is filled in only
        // when a page is rendered.
        QVERIFY2(text.contains(QStringLiteral("{{{metadata.codeBeforeBodyEnd}}}")), qPrintable(key));

        // The program's own partial loader stands in here for ThemePartials, so this also checks
        // that partials are found from within a project.
        PartialTemplateLoader partials(project);
        Mustache::QtVariantContext context(QVariant(pageModel(kindOf(key))), &partials);
        Mustache::Renderer renderer;
        const QString html = renderer.render(text, &context);
        QVERIFY2(!renderer.hasError(), qPrintable(key + QLatin1Char(' ') + renderer.error()));
        checkFinishedPage(html);
        // Stops at the first bad page. Without this the loop would carry on and pile up failures,
        // since the helper returns only from itself.
        if (QTest::currentTestFailed())
            return;
    }
    // The search page has to name the file with the site's search data, or the search would have
    // nothing to load.
    const QString search = sitethemeReadText(custom.value(QStringLiteral("search.html")));
    QVERIFY(search.contains(QStringLiteral("lunr-documents.json")));

    // Site-wide values of the library became project values the pages read.
    const auto db = ProjectConfigDatabase::create(project);
    // Read back from the project's database, which shows that the loader stored the library's
    // defaults there and did not merely use them.
    const auto siteName = db->projectMetadataDao.findByDataName(QStringLiteral("siteName"));
    QVERIFY(siteName);
    QCOMPARE(SiteBlockData::fromJson(siteName->dataJson()).dataValue().toString(), QStringLiteral("My Site"));
    QVERIFY(db->projectMetadataDao.findByDataName(QStringLiteral("codeBeforeBodyEnd")));
}

namespace {

// Custom properties "--name: #rrggbb;" of the first rule block after the given text.
QHash<QString, QColor> themeColours(const QString &css, const QString &after)
{
    QHash<QString, QColor> colours;
    const int start = css.indexOf(after);
    // A marker that is not in the file gives an empty result, which the caller reports.
    if (start < 0)
        return colours;
    // Takes the first ":root" rule after the marker and reads up to the next closing brace, so the
    // rule must not contain nested braces.
    const int open = css.indexOf(QLatin1String(":root {"), start);
    const int close = css.indexOf(QLatin1Char('}'), open);
    // Only names of lower-case letters and hyphens with a six-digit colour are picked up:
    // "--bg-soft: #f5f5f5;" gives the key "bg-soft". A colour in another notation is passed over,
    // and the contrast test then reports it as missing if it needs it.
    static const QRegularExpression property(QStringLiteral("--([a-z-]+):\\s*(#[0-9a-fA-F]{6})\\s*;"));
    for (auto it = property.globalMatch(css.mid(open, close - open)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        colours.insert(match.captured(1), QColor(match.captured(2)));
    }
    return colours;
}

} // namespace

void TstSiteTheme::colourContrast_data()
{
    QTest::addColumn<QString>("scheme");
    // The value is not a name but the text in the stylesheet after which the scheme's colours
    // begin. Changing that comment or media query in site.css means changing it here.
    QTest::newRow("light") << QStringLiteral("/* Default theme");
    QTest::newRow("dark") << QStringLiteral("@media (prefers-color-scheme: dark)");
}

void TstSiteTheme::colourContrast()
{
    QFETCH(QString, scheme);
    const QString css = sitethemeReadText(QDir(siteDir()).filePath(QStringLiteral("styles/site.css")));
    // The dark scheme overrides some colours of the light one.
    QHash<QString, QColor> colours = themeColours(css, QStringLiteral("/* Default theme"));
    // For the light scheme this reads the same rule again, so the merge below changes nothing. For
    // the dark one, a colour it does not redefine keeps its light value, as it does in the
    // browser.
    const QHash<QString, QColor> overrides = themeColours(css, scheme);
    QVERIFY(!overrides.isEmpty());
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        colours.insert(it.key(), it.value());

    // Text against the backgrounds it is written on: at least 4.5:1.
    const QList<QPair<QString, QString>> pairs{{"text", "bg"},         {"text", "bg-soft"},   {"text-muted", "bg"},
                                               {"text-muted", "bg-soft"}, {"accent", "bg"},   {"accent", "bg-soft"},
                                               {"hero-text", "hero-bg"}, {"code-text", "code-bg"}, {"bg", "accent"}};
    for (const auto &pair : pairs) {
        // A missing colour has to fail here. value() would return an invalid colour, and a ratio
        // worked out from that means nothing.
        QVERIFY2(colours.contains(pair.first) && colours.contains(pair.second), qPrintable(pair.first + "/" + pair.second));
        const double ratio = ColorContrast::ratio(colours.value(pair.first), colours.value(pair.second));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(pair.first, pair.second).arg(ratio)));
    }
}

void TstSiteTheme::runningModeConfig()
{
    const QString text = sitethemeReadText(QStringLiteral(":/config/running_mode_conf.html"));
    // A path with slashes and a space, and a time stamp far above the 32-bit range, to show that
    // both reach the page unaltered.
    const QVariantHash values{{"sourceFile", "Seasons/Spring/Sowing Plan.md"},
                              {"projectLastModified", qint64(1767225600123)},
                              {"isContentPage", true},
                              {"isDirectoryPage", false},
                              {"pageTemplate", "content_template_1_blog.html"}};
    const QString html = Mustache::renderTemplate(text, values);
    QVERIFY(html.trimmed().startsWith(QStringLiteral("<script>")));
    QVERIFY(html.trimmed().endsWith(QStringLiteral("</script>")));

    // The local server reads the page's source and stamp back with this pattern.
    const QRegularExpression markers(
        QStringLiteral("source_file:\\s*\"(.+)\",\\s*project_last_modified:\\s*\"([\\d]+)\""));
    // The whole snippet is searched, so the two entries must stay next to each other and in this
    // order; another entry between them would break the pattern.
    const QRegularExpressionMatch match = markers.match(html);
    QVERIFY(match.hasMatch());
    // The path has to come back character for character. If the template escaped slashes or
    // spaces, the server would look for a file that does not exist.
    QCOMPARE(match.captured(1), QStringLiteral("Seasons/Spring/Sowing Plan.md"));
    QCOMPARE(match.captured(2), QStringLiteral("1767225600123"));

    // The flags arrive as quoted text, "true" and "false", and not as bare script values, so a
    // script has to compare them with strings.
    for (const char *expected : {"var live_reload_plugin", "ws_query_path: \"/__api__/ws\"", "ws_connect_path: \"/updates\"",
                                 "var site_builder_plugin", "is_content_page: \"true\"", "is_directory_page: \"false\"",
                                 "page_template: \"content_template_1_blog.html\""})
        QVERIFY2(html.contains(QLatin1String(expected)), expected);
    // One for live reload and one for the designer.
    QCOMPARE(html.count(QStringLiteral("enabled: true")), 2);

    // A source path cannot end the string or the script element.
    const QString hostile = Mustache::renderTemplate(text, {{"sourceFile", "a\"</script><script>alert(1)//.md"},
                                                            {"projectLastModified", qint64(1)}});
    // The one end tag is the snippet's own. A second would mean that the path had closed the
    // script element and that the browser would read the rest as page content.
    QCOMPARE(hostile.count(QStringLiteral("</script>")), 1);
    // The quote in the path must not reach the script unescaped, because it would end the string
    // there.
    QVERIFY(!hostile.contains(QStringLiteral("a\"<")));
}

void TstSiteTheme::docLayoutConfig()
{
    const QString html = sitethemeReadText(QStringLiteral(":/config/doc_layout_conf.html"));
    // White space is left open, so the snippet can be laid out differently, but enabled has to be
    // the first entry of the object.
    QVERIFY(html.contains(QRegularExpression(QStringLiteral("var doc_layout_plugin\\s*=\\s*\\{\\s*enabled:\\s*true"))));
    QVERIFY(html.trimmed().startsWith(QStringLiteral("<script>")));
    QVERIFY(!html.contains(QStringLiteral("</head>")));
}

void TstSiteTheme::directoryListing()
{
    const QString text = sitethemeReadText(QStringLiteral(":/config/dir_listing_template.html"));
    // The links as the server makes them: relative paths, percent-encoded.
    const QVariantList files{QVariantHash{{"fileName", "./"}, {"href", "./"}, {"isDir", true}},
                             QVariantHash{{"fileName", "images/"}, {"href", "./images/"}, {"isDir", true}},
                             QVariantHash{{"fileName", "Tom & <Jerry>.html"},
                                          {"href", "./Tom%20%26%20%3CJerry%3E.html"},
                                          {"isDir", false}}};
    const QString html = Mustache::renderTemplate(
        text, {{"path", "/notes/"}, {"version", "1.4.2"}, {"files", files}});
    QVERIFY(html.contains(QStringLiteral("<title>Directory listing: /notes/</title>")));
    QVERIFY(html.contains(QStringLiteral("<meta name=\"viewport\"")));
    // The address is already percent-encoded when it reaches the template and must not be changed
    // again, as the next check shows for a name with spaces and special characters.
    QVERIFY(html.contains(QStringLiteral("<a href=\"./images/\">")));
    QVERIFY(html.contains(QStringLiteral("<a href=\"./Tom%20%26%20%3CJerry%3E.html\">")));
    // The name is the link's text, escaped once.
    QCOMPARE(html.count(QStringLiteral("Tom &amp; &lt;Jerry&gt;.html")), 1);
    // This is what a name looks like when it has been escaped by the server and then once more by
    // the template.
    QVERIFY(!html.contains(QStringLiteral("&amp;amp;")));
    // "./" and "images/" are folders, and the third entry is a file.
    QCOMPARE(html.count(QStringLiteral("alt=\"Folder\"")), 2);
    QCOMPARE(html.count(QStringLiteral("alt=\"File\"")), 1);
    QVERIFY(html.contains(QStringLiteral("<em>Quillory Publisher 1.4.2</em>")));
    // It is served without network access: nothing from elsewhere.
    QVERIFY(!html.contains(QRegularExpression(QStringLiteral("(src|href)=\"(https?:)?//"))));
    QVERIFY(!html.contains(QStringLiteral("@import")));
}

void TstSiteTheme::scriptsAreValid()
{
    // Empty if node is not on the search path. The test then counts as skipped and not as failed,
    // so the suite can run without node.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page scripts are not syntax-checked");
    const QDir plugins(QDir(siteDir()).filePath(QStringLiteral("plugins")));
    const QStringList scripts = plugins.entryList({QStringLiteral("*.js")}, QDir::Files);
    QVERIFY(!scripts.isEmpty());
    for (const QString &script : scripts) {
        QProcess process;
        // With --check node only parses the script. These are browser scripts, and running them
        // here would fail for lack of a window and a document.
        process.start(node, {QStringLiteral("--check"), plugins.filePath(script)});
        // False after 30 seconds and also if the process could not be started.
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, qPrintable(script + QLatin1Char(' ') + process.readAllStandardError()));
        // No script is fetched from another site.
        QVERIFY(!sitethemeReadText(plugins.filePath(script)).contains(QStringLiteral("import(")));
    }
}

void TstSiteTheme::liveReloadPageNames()
{
    // The live-reload script follows a renamed document to its new page; its
    // page names must be the generator's.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page script cannot be run");
    const QString script = sitethemeReadText(QDir(siteDir()).filePath(QStringLiteral("plugins/live-reload.js")));
    // The piece of the script from the list of endings to the end of pageName is cut out and run
    // by itself. The end is the first closing brace indented by two spaces after the function's
    // name, so the functions in that file must keep their indentation; braces deeper inside do not
    // match.
    const int from = script.indexOf(QStringLiteral("var DOCUMENT_EXTENSIONS"));
    const int to = script.indexOf(QStringLiteral("\n  }\n"), script.indexOf(QStringLiteral("function pageName")));
    // Both positions are -1 if their text is not found. A renamed variable or function then fails
    // here, and not later as a puzzling script error.
    QVERIFY(from >= 0 && to > from);

    // Names in which the two versions could drift apart: signs that cannot stand in a file name, a
    // folder that ends like a document, a name with nothing usable in it, several dots, letters
    // outside ASCII, hyphens at the ends, a folder without an ending, and a tab with repeated
    // spaces.
    const QStringList paths{QStringLiteral("Guides/Getting Started.md"),
                            QStringLiteral("Q&A: Round 1?.md"),
                            QStringLiteral("Why?/Sub?/Post.md"),
                            QStringLiteral("Notes.md/a.md"),
                            QStringLiteral("Q/?.md"),
                            QStringLiteral("notes.mdown"),
                            QStringLiteral("a.markdown"),
                            QStringLiteral("my.textbook.md"),
                            QStringLiteral("Release 1.2/Notes 2.0.md"),
                            QStringLiteral("Über Uns.md"),
                            QStringLiteral("--draft--.md"),
                            QStringLiteral("Seasons/Spring"),
                            QStringLiteral("Letter.rtxt"),
                            QStringLiteral("C# and 100% Notes.md"),
                            QStringLiteral("tab\there  *star*|pipe<x>.txt")};
    QStringList quoted;
    // QJsonDocument writes only arrays and objects, so each path goes into an array of one and the
    // brackets are cut off again: ["a.md"] becomes "a.md" with its quotes. This leaves the
    // escaping of quotes, tabs and backslashes to Qt.
    for (const QString &path : paths)
        quoted << QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // The end mark is five characters long. Adding 4 takes in everything up to the brace and
    // leaves out the last line break, which the appended text supplies.
    const QString program = script.mid(from, to + 4 - from) + QStringLiteral("\nprocess.stdout.write(JSON.stringify([")
                          + quoted.join(QLatin1Char(',')) + QStringLiteral("].map(pageName)));\n");

    QProcess process;
    process.start(node, {QStringLiteral("-e"), program});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QJsonArray names = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // Checked before the loop, because unreadable output gives an empty array.
    QCOMPARE(names.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(names.at(i).toString(), FileNameConverter::toHtmlFileName(paths.at(i)));
}

void TstSiteTheme::designerStaysOffInAnotherSitesFrame_data()
{
    // The windows above the page, from the top down to its parent; "*" before
    // an origin: a window of another origin, which the browser does not let
    // the page look at.
    QTest::addColumn<QStringList>("above");
    QTest::addColumn<bool>("starts");
    // The same origin is written into the script of the test below as that of the page; the two
    // have to agree.
    const QString own = QStringLiteral("http://127.0.0.1:3000");
    // With no windows above it, the page is its own parent, which is how a browser marks the
    // topmost window.
    QTest::newRow("page on its own") << QStringList() << true;
    QTest::newRow("in a frame of its own site") << QStringList{own} << true;
    QTest::newRow("two frames deep in its own site") << QStringList{own, own} << true;
    // Looking at such a window raises an error in the browser, so the script has to take the error
    // itself as a reason to stay off.
    QTest::newRow("in another site's frame") << QStringList{QStringLiteral("*http://evil.test")} << false;
    // The counterpart without an error: here the origin can be read and has to be compared.
    QTest::newRow("another site that can be looked at") << QStringList{QStringLiteral("http://evil.test")} << false;
    // The same host with another port is another origin.
    QTest::newRow("other port of this machine") << QStringList{QStringLiteral("*http://127.0.0.1:3001")} << false;
    // The last entry is the direct parent: the topmost window belongs to the site itself, but the
    // one between does not. Checking only the top would miss it.
    QTest::newRow("another site between two of its own")
        << QStringList{own, QStringLiteral("*http://evil.test")} << false;
    // The reverse case: the direct parent belongs to the site and the topmost window does not.
    // Checking only the parent would miss it, so the script has to go all the way up.
    QTest::newRow("its own site inside another") << QStringList{QStringLiteral("*http://evil.test"), own} << false;
}

void TstSiteTheme::designerStaysOffInAnotherSitesFrame()
{
    QFETCH(QStringList, above);
    QFETCH(bool, starts);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page script cannot be run");
    const QString script = sitethemeReadText(QDir(siteDir()).filePath(QStringLiteral("plugins/designer.js")));
    QVERIFY(!script.isEmpty());
    // Written as a JSON array, the list is also a valid script value. The program below builds its
    // chain of windows from it, from the top down, and puts the page under the last one. It is
    // filled in before designer.js is appended, so percent signs in that script are not taken for
    // places to fill.
    const QString windows = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(above)).toJson(QJsonDocument::Compact));
    // The designer's first step once it starts is to make an element: counted.
    const QString program =
        QStringLiteral("var made = 0;\n"
                       "function makeWindow(origin, parent) {\n"
                       "  var w = {};\n"
                       "  w.parent = parent || w;\n"
                       "  if (origin.charAt(0) === '*') Object.defineProperty(w, 'location', {get: function () {"
                       " throw new Error('SecurityError'); }});\n"
                       "  else w.location = {origin: origin};\n"
                       "  return w;\n"
                       "}\n"
                       "var parent = null;\n"
                       "%1.forEach(function (origin) { parent = makeWindow(origin, parent); });\n"
                       "var page = makeWindow('http://127.0.0.1:3000', parent);\n"
                       "page.site_builder_plugin = {enabled: true};\n"
                       "page.QuilloryDesignerHelpers = {};\n"
                       "page.fetch = function () { return new Promise(function () {}); };\n"
                       "global.window = page;\n"
                       "global.location = page.location;\n"
                       "global.document = {body: {}, currentScript: null,"
                       " createElement: function () { made++; throw new Error('started'); }};\n"
                       "try {\n")
            .arg(windows)
        + script + QStringLiteral("\n} catch (e) { if (e.message !== 'started') throw e; }\n"
                                  "process.stdout.write(String(made));\n");

    // The fake document counts the first element and then throws "started", which ends the script
    // before it needs a real page. Any other error is thrown again, so a script that breaks for
    // another reason gives a bad exit code and is not mistaken for one that stayed off.
    QProcess process;
    process.start(node, {QStringLiteral("-e"), program});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // One element made means that the designer started; none means that it left the page alone.
    QCOMPARE(process.readAllStandardOutput(), starts ? QByteArray("1") : QByteArray("0"));
}

void TstSiteTheme::folderListPages_data()
{
    QTest::addColumn<QString>("folder");
    // In the first row the page and the folder have matching names; the dots in the other two make
    // them differ, and the last one also puts the page itself into a subfolder.
    QTest::newRow("plain folder") << QStringLiteral("Notes");
    QTest::newRow("dotted folder") << QStringLiteral("Release 1.2");
    QTest::newRow("dotted folder below another") << QStringLiteral("Docs/Version 2.0");
}

void TstSiteTheme::folderListPages()
{
    // "Show more" on a folder page fetches the folder's next list page from
    // where the generator writes it, also when the page name and the folder
    // name differ (dots of the last name become hyphens in the page name).
    QFETCH(QString, folder);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page script cannot be run");

    // The names come from the program's own converter, so the test follows the generator if its
    // rules change. page is the folder's html file; listFolder is the folder its list pages are
    // written to.
    const QString page = FileNameConverter::toHtmlFileName(folder);
    const QString listFolder = FileNameConverter::getNormalisedFileBaseName(folder);
    // The slash in front makes the site root the top of an imaginary file system, so that QDir can
    // work out relative paths without any of these files existing.
    const QString pageFolder = QFileInfo(QLatin1Char('/') + page).dir().path();
    const QString root = QDir(pageFolder).relativeFilePath(QStringLiteral("/"));
    // The link to a document inside the folder, as the page would hold it. It gives the script the
    // folder's real name, which the page's name does not when there are dots in it.
    const QString firstHref = QDir(pageFolder).relativeFilePath(QLatin1Char('/') + listFolder + QStringLiteral("/first.html"));
    // The second list page, worked out from the site root. cleanPath removes the detours, so it
    // can be compared with whatever form the script chooses.
    const QString expected = QDir::cleanPath(QDir(pageFolder).filePath(root + QLatin1Char('/') + listFolder
                                                                       + QStringLiteral("/descendant-list-2.json")));

    // Wraps the text in an array and cuts off the brackets, as in liveReloadPageNames, to get a
    // quoted script string.
    const auto quote = [](const QString &text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    };
    const QString script = sitethemeReadText(QDir(siteDir()).filePath(QStringLiteral("plugins/doc-list.js")));
    QVERIFY(!script.isEmpty());
    // A page with just enough in it for doc-list.js: one list with its attributes, one link in it
    // and a document that is already loaded. The script is expected to make a button, whose
    // handler is kept in click and then called. fetch only notes the address and never answers, so
    // nothing is inserted. The three paths are filled in with a single call, so a percent sign
    // inside one of them is not replaced again.
    const QString program =
        QStringLiteral("var fetched = [], click = null;\n"
                       "var attributes = {'data-list': 'descendant', 'data-item-style': 'card', 'data-page-count': '2',"
                       " 'data-root': %1, 'data-folder-page': %2};\n"
                       "var anchor = {getAttribute: function (name) { return name === 'href' ? %3 : null; }};\n"
                       "var list = {getAttribute: function (name) { return name in attributes ? attributes[name] : null; },"
                       " querySelector: function () { return anchor; }, appendChild: function () {},"
                       " parentNode: {insertBefore: function () {}}, nextSibling: null};\n"
                       "global.fetch = function (url) { fetched.push(url); return new Promise(function () {}); };\n"
                       "global.window = {fetch: global.fetch};\n"
                       "global.document = {readyState: 'complete', querySelectorAll: function () { return [list]; },"
                       " createElement: function (tag) { return {appendChild: function () {}, setAttribute: function () {},"
                       " addEventListener: function (event, handler) { if (tag === 'button') click = handler; }}; }};\n")
            .arg(quote(root), quote(page), quote(firstHref))
        + script
        + QStringLiteral("\nclick();\nprocess.stdout.write(JSON.stringify(fetched));\n");

    QProcess process;
    process.start(node, {QStringLiteral("-e"), program});
    QVERIFY(process.waitForFinished(30000));
    // Also fails if the script made no button: click is then still null, and calling it ends node
    // with an error.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QJsonArray fetched = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // One press fetches one list page; loading the page must not have fetched anything beforehand.
    QCOMPARE(fetched.size(), 1);
    // Resolved against the page's folder, as the browser does.
    const QString url = fetched.at(0).toString();
    // Both sides are cleaned absolute paths, so it does not matter whether the script writes "./"
    // or climbs up to the root and down again.
    QCOMPARE(QDir::cleanPath(QDir(pageFolder).filePath(url)), expected);
}

QUILLORY_TEST_MAIN_GUI(TstSiteTheme)
#include "tst_sitetheme.moc"

