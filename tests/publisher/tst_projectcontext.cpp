/*
 * Exercises ProjectContext and its tree of DocumentContext nodes: paths relative to the current
 * page, metadata, key sets for templates, flat lists, lookups and the release of memory. Many
 * tests build a SmallSite, make one of its pages current and then read paths from the documents or
 * from the hash that toHash hands to Mustache. The current page and the output root are state of
 * the project, so the order of the setter calls decides what is read afterwards. Where a key set
 * may hold values that are read on demand, DocumentKeyProvider::materialize turns them into plain
 * ones for comparing.
 */
#include "publisher/model/DocumentContext.h"
#include "publisher/model/DocumentKeyProvider.h"
#include "publisher/model/ProjectContext.h"
#include "support/TestEnvironment.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

namespace {

using DocumentPtr = std::shared_ptr<DocumentContext>;
using DocumentList = DocumentContext::DocumentList;

// Makes a node that knows its project but is in no list yet. Without a full path the source
// becomes "/p/" plus the output path; these files need not exist. The title is the file name
// without its last suffix, so "notes/b.html" gives "b", while a folder's "notes/index.html" gives
// "index" and needs its title set afterwards.
DocumentPtr projectcontextMakeNode(const std::shared_ptr<ProjectContext> &project, const QString &outputPath, bool folder = false,
                     const QString &fullPath = QString())
{
    auto node = std::make_shared<DocumentContext>(project);
    node->setOutputPathRelativeToRoot(outputPath);
    node->setFullDocumentPath(fullPath.isEmpty() ? QStringLiteral("/p/") + outputPath : fullPath);
    node->setTitle(QFileInfo(outputPath).completeBaseName());
    node->setIsFolder(folder);
    return node;
}

// Links both ways, child to parent and folder to child. The order of the calls is the order in
// which templates list the children.
void projectcontextAddChild(const DocumentPtr &folder, const DocumentPtr &child)
{
    child->setParent(folder);
    folder->children()->push_back(child);
}

// index.html, notes/ (b.html, 2020/ (a.html))
struct SmallSite
{
    // Must stay the first member: members are initialised in the order of declaration, and the
    // nodes below are made with this project.
    std::shared_ptr<ProjectContext> project = std::make_shared<ProjectContext>();
    DocumentPtr index = projectcontextMakeNode(project, QStringLiteral("index.html"));
    // A folder has two unlike paths: its output is the index page inside it, its source is the
    // directory itself. The lookups test relies on this pair.
    DocumentPtr notes = projectcontextMakeNode(project, QStringLiteral("notes/index.html"), true, QStringLiteral("/p/notes"));
    DocumentPtr b = projectcontextMakeNode(project, QStringLiteral("notes/b.html"), false, QStringLiteral("/p/notes/b.md"));
    DocumentPtr year = projectcontextMakeNode(project, QStringLiteral("notes/2020/index.html"), true, QStringLiteral("/p/notes/2020"));
    DocumentPtr a = projectcontextMakeNode(project, QStringLiteral("notes/2020/a.html"), false, QStringLiteral("/p/notes/2020/a.md"));

    SmallSite()
    {
        notes->setTitle(QStringLiteral("notes"));
        year->setTitle(QStringLiteral("2020"));
        projectcontextAddChild(notes, b);
        projectcontextAddChild(notes, year);
        projectcontextAddChild(year, a);
        // The project is handed the top level alone; b, year and a are reached through the
        // children of notes.
        project->setDocuments(std::make_shared<DocumentList>(DocumentList{index, notes}));
    }
};

} // namespace

// The class has no data members and each test builds its own project, so no test depends on what
// another left behind.
class TstProjectContext : public QObject
{
    Q_OBJECT

private slots:
    void rootLosesOneTrailingSlash_data();
    void rootLosesOneTrailingSlash();
    void metadataIsResolvedPerRoot();
    void nestedMetadataValues();
    void metadataStaysUnresolvedUntilARootIsSet();
    void canonicalUrl_data();
    void canonicalUrl();
    void relativePathsFollowTheCurrentPage();
    void nothingCurrentKeepsPreviousPaths();
    void explicitUpdateOfOneDocument();
    void keySetOfAPage();
    void keySetOfAnEmptyProject();
    void flatListAndFirstPage_data();
    void flatListAndFirstPage();
    void documentListsRenderLazily();
    void currentDocumentOfAViewReadsAsItsKeySet();
    void lookups();
    void lookupsInALargeProject();
    void droppedModelIsFreed();
};

void TstProjectContext::rootLosesOneTrailingSlash_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("stored");
    QTest::newRow("two up") << "../../" << "../..";
    QTest::newRow("top") << "." << ".";
    // Two slashes at the end become one: a single character is cut, not the whole run.
    QTest::newRow("only one slash goes") << "..//" << "../";
    QTest::newRow("empty") << "" << "";
}

void TstProjectContext::rootLosesOneTrailingSlash()
{
    QFETCH(QString, root);
    QFETCH(QString, stored);
    ProjectContext project;
    project.setOutputRootRelativeToCurrent(root);
    QCOMPARE(project.outputRootRelativeToCurrent(), stored);
    // An empty root is left out of the key set, so templates see a missing key and not an empty
    // value.
    QCOMPARE(project.toHash().contains("outputRootRelativeToCurrent"), !stored.isEmpty());
}

void TstProjectContext::metadataIsResolvedPerRoot()
{
    // Both orders are tried, so that a value resolved for the first root and wrongly kept for the
    // second shows up whichever root comes first.
    for (const bool topFirst : {true, false}) {
        ProjectContext project;
        // The unresolved text has to survive resolving. Once "{{ outputRootRelativeToCurrent
        // }}/images/logo.png" had been overwritten by "./images/logo.png", there would be no tag
        // left to fill for "..".
        project.setMetadata({{"logo", QStringLiteral("{{ outputRootRelativeToCurrent }}/images/logo.png")},
                             {"greeting", QStringLiteral("Hello {{name}}")},
                             {"plain", QStringLiteral("no tags")},
                             {"count", 3}});
        const QStringList roots = topFirst ? QStringList{".", ".."} : QStringList{"..", "."};
        for (const QString &root : roots) {
            project.setOutputRootRelativeToCurrent(root);
            const QVariantHash metadata = project.toHash().value("metadata").toHash();
            QCOMPARE(metadata.value("logo").toString(), root + QStringLiteral("/images/logo.png"));
            // Tags other than the root are rendered as well, and one without a value vanishes:
            // "Hello {{name}}" keeps just "Hello " with its trailing space.
            QCOMPARE(metadata.value("greeting").toString(), QStringLiteral("Hello "));
            QCOMPARE(metadata.value("plain").toString(), QStringLiteral("no tags"));
            // Values that are not text keep their type; the number does not come back as a string.
            QCOMPARE(metadata.value("count"), QVariant(3));
        }
        // Back to the first root: the values are resolved for it again.
        project.setOutputRootRelativeToCurrent(roots.first());
        QCOMPARE(project.metadata().value("logo").toString(), roots.first() + QStringLiteral("/images/logo.png"));
    }
}

void TstProjectContext::nestedMetadataValues()
{
    ProjectContext project;
    project.setOutputRootRelativeToCurrent(QStringLiteral("../.."));
    // Triple braces turn off Mustache's HTML escaping. The root holds nothing to escape, so both
    // spellings of the tag give the same text here.
    const QVariantList links = {QVariantHash{{"href", "{{{outputRootRelativeToCurrent}}}/a.html"}},
                                QVariantHash{{"href", "https://example.org"}}};
    const QVariantMap map{{"icon", "{{outputRootRelativeToCurrent}}/i.png"}, {"flags", QStringList{"{{x}}"}}};

    const QVariant resolvedList = project.resolveMustacheExpressions(links);
    QCOMPARE(resolvedList.userType(), int(QMetaType::QVariantList));
    QCOMPARE(resolvedList.toList().at(0).toHash().value("href").toString(), QStringLiteral("../../a.html"));
    QCOMPARE(resolvedList.toList().at(1).toHash().value("href").toString(), QStringLiteral("https://example.org"));

    const QVariant resolvedMap = project.resolveMustacheExpressions(map);
    // A map goes in and a hash comes out, so code that reads resolved metadata must not test for
    // QVariantMap or count on sorted keys.
    QCOMPARE(resolvedMap.userType(), int(QMetaType::QVariantHash));
    QCOMPARE(resolvedMap.toHash().value("icon").toString(), QStringLiteral("../../i.png"));
    // String lists are left as they are.
    QCOMPARE(resolvedMap.toHash().value("flags").toStringList(), QStringList({"{{x}}"}));
    QCOMPARE(project.resolveMustacheExpressions(QVariant(true)), QVariant(true));
    // An invalid value stays invalid and does not turn into an empty string.
    QVERIFY(!project.resolveMustacheExpressions(QVariant()).isValid());
}

// Resolving is triggered by setting the root, not by setting the metadata. Metadata set after the
// root reads back raw, even though ".." is already known, and setting that same root again
// resolves it. So the root setter must not return early for an unchanged value, and callers set
// metadata first.
void TstProjectContext::metadataStaysUnresolvedUntilARootIsSet()
{
    ProjectContext project;
    project.setOutputRootRelativeToCurrent(QStringLiteral(".."));
    project.setMetadata({{"logo", QStringLiteral("{{outputRootRelativeToCurrent}}/l.png")}});
    QCOMPARE(project.metadata().value("logo").toString(), QStringLiteral("{{outputRootRelativeToCurrent}}/l.png"));
    project.setOutputRootRelativeToCurrent(QStringLiteral(".."));
    QCOMPARE(project.metadata().value("logo").toString(), QStringLiteral("../l.png"));
    // New values replace what was resolved for a root before.
    project.setMetadata({{"logo", QStringLiteral("{{outputRootRelativeToCurrent}}/m.png")}});
    project.setOutputRootRelativeToCurrent(QStringLiteral(".."));
    QCOMPARE(project.metadata().value("logo").toString(), QStringLiteral("../m.png"));
}

void TstProjectContext::canonicalUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("stored");
    QTest::newRow("page") << "/notes/a.html" << "/notes/a";
    // Both endings go, which shows that the removal does not stop after the first ".html".
    QTest::newRow("twice") << "/a.html.html" << "/a";
    // The ending is matched with regard to case, so ".HTML" stays.
    QTest::newRow("case kept") << "/a.HTML" << "/a.HTML";
}

void TstProjectContext::canonicalUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, stored);
    ProjectContext project;
    project.setCurrentCanonicalUrl(url);
    QCOMPARE(project.currentCanonicalUrl(), stored);
    // The template key is "canonicalUrl", without the "current" of the getter's name.
    QCOMPARE(project.toHash().value("canonicalUrl").toString(), stored);
}

void TstProjectContext::relativePathsFollowTheCurrentPage()
{
    SmallSite site;
    site.project->setCurrentDocument(site.a);
    // Paths are counted from the folder of the current page, here notes/2020/. One step up reaches
    // notes/ and so "../b.html"; index.html at the top takes two steps.
    QCOMPARE(site.b->outputPathRelativeToCurrent(), QStringLiteral("../b.html"));
    QCOMPARE(site.a->outputPathRelativeToCurrent(), QStringLiteral("a.html"));
    QCOMPARE(site.index->outputPathRelativeToCurrent(), QStringLiteral("../../index.html"));
    // A folder is addressed by its index page, which lies beside a.html, so no step up is needed.
    QCOMPARE(site.year->outputPathRelativeToCurrent(), QStringLiteral("index.html"));
    QVERIFY(site.a->isCurrent());
    QVERIFY(!site.b->isCurrent() && !site.year->isCurrent());

    // A page path and a document both current: the document wins.
    site.project->setCurrentPagePath(QStringLiteral("search.html"));
    QCOMPARE(site.b->outputPathRelativeToCurrent(), QStringLiteral("../b.html"));
    QVERIFY(site.a->isCurrent());

    // With the document gone, the page path set earlier takes over. "search.html" lies at the top,
    // so the relative paths equal the output paths, and since it belongs to no document, none is
    // marked as current.
    site.project->setCurrentDocument(nullptr);
    QCOMPARE(site.b->outputPathRelativeToCurrent(), QStringLiteral("notes/b.html"));
    QCOMPARE(site.index->outputPathRelativeToCurrent(), QStringLiteral("index.html"));
    for (const auto &document : {site.index, site.notes, site.b, site.year, site.a})
        QVERIFY(!document->isCurrent());
}

void TstProjectContext::nothingCurrentKeepsPreviousPaths()
{
    SmallSite site;
    site.project->setCurrentDocument(site.b);
    site.project->setCurrentDocument(nullptr); // no page path either: nothing changes
    // Still seen from notes/b.html, from where a.html is one folder down. The mark on b stays too,
    // so clearing the document without a page path does not reset the tree.
    QCOMPARE(site.a->outputPathRelativeToCurrent(), QStringLiteral("2020/a.html"));
    QVERIFY(site.b->isCurrent());

    // A value set by hand holds until the page changes.
    site.a->setOutputPathRelativeToCurrent(QStringLiteral("by-hand.html"));
    QCOMPARE(site.a->outputPathRelativeToCurrent(), QStringLiteral("by-hand.html"));
    site.project->setCurrentPagePath(QStringLiteral("tags/x.html"));
    // The new page replaces the value set by hand: from tags/ the path goes up one step, then down
    // through notes/2020/.
    QCOMPARE(site.a->outputPathRelativeToCurrent(), QStringLiteral("../notes/2020/a.html"));
}

void TstProjectContext::explicitUpdateOfOneDocument()
{
    SmallSite site;
    site.project->setCurrentPagePath(QStringLiteral("notes/2020/x.html"));
    site.project->updateOutputPathRelativeToCurrent(site.notes);
    // A null document is accepted and ignored.
    site.project->updateOutputPathRelativeToCurrent(nullptr);
    QCOMPARE(site.notes->outputPathRelativeToCurrent(), QStringLiteral("../index.html"));
    // This document was not updated by name; setting the page path had already covered it.
    QCOMPARE(site.a->outputPathRelativeToCurrent(), QStringLiteral("a.html"));
}

void TstProjectContext::keySetOfAPage()
{
    SmallSite site;
    site.project->setTimestamp(1234567890123);
    site.project->setCurrentDocument(site.b);
    site.project->setOutputRootRelativeToCurrent(QStringLiteral(".."));
    site.project->setCurrentPageDescription(QStringLiteral("About b"));
    site.project->setCurrentCanonicalUrl(QStringLiteral("https://site.example/notes/b.html"));
    const QVariantHash hash = site.project->toHash();

    // Read as 64 bits because the number is far above 2147483647, the largest value a 32-bit int
    // holds.
    QCOMPARE(hash.value("timestamp").toLongLong(), 1234567890123LL);
    QVERIFY(hash.value("hasDocuments").toBool());
    // Two entries for five documents: index and notes. The others appear under "children" and not
    // at the top level.
    QCOMPARE(hash.value("documents").toList().size(), 2);
    QCOMPARE(hash.value("currentDocument").toHash().value("outputPathRelativeToCurrent").toString(),
             QStringLiteral("b.html"));
    QVERIFY(hash.value("currentDocument").toHash().value("isCurrent").toBool());
    QCOMPARE(hash.value("pageDescription").toString(), QStringLiteral("About b"));
    QCOMPARE(hash.value("canonicalUrl").toString(), QStringLiteral("https://site.example/notes/b"));
    QCOMPARE(hash.value("outputRootRelativeToCurrent").toString(), QStringLiteral(".."));
    // No flat list yet: no page count, no first page; no metadata given.
    for (const char *absent : {"pageNum", "documentFirstPage", "hasDocumentFirstPage", "metadata"})
        QVERIFY2(!hash.contains(absent), absent);

    // The key set materialised matches the documents' own key sets.
    const QVariantList documents = DocumentKeyProvider::materialize(hash.value("documents")).toList();
    // Entry 1 is notes, since index comes first. Both sides are materialised so that the
    // comparison looks at plain values and not at how they are supplied.
    QCOMPARE(documents.at(1).toHash(), DocumentKeyProvider::materialize(site.notes->toHash()).toHash());
    // Walks notes, its second child year, then year's first child a. The current page is
    // notes/b.html, so the path starts at 2020/, which shows that the page's view reaches the
    // deepest level.
    QCOMPARE(documents.at(1).toHash().value("children").toList().at(1).toHash().value("children").toList().at(0)
                 .toHash().value("outputPathRelativeToCurrent").toString(),
             QStringLiteral("2020/a.html"));
}

void TstProjectContext::keySetOfAnEmptyProject()
{
    ProjectContext project;
    // Refreshing is allowed before documents are set. It leaves the flat list null, unlike a
    // project whose documents are all unlisted, which gets a list of size 0.
    project.refreshDocumentFlatList();
    const QVariantHash hash = project.toHash();
    QCOMPARE(hash.keys(), QStringList({"timestamp"}));
    QVERIFY(!project.documentFlatList());
    QVERIFY(!project.documentFirstPage());
    QVERIFY(project.documentFilePaths().isEmpty());
}

void TstProjectContext::flatListAndFirstPage_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("unlisted");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("pages");
    // The rows circle the limit of nine entries on the first page: ten listed documents need a
    // second page, nine just fill one, and none gives zero pages. Unlisted documents do not count,
    // so this row has eleven files but two pages.
    QTest::newRow("ten listed") << 10 << 1 << 9 << 2;
    QTest::newRow("nine listed") << 9 << 0 << 9 << 1;
    QTest::newRow("all unlisted") << 0 << 2 << 0 << 0;
}

void TstProjectContext::flatListAndFirstPage()
{
    QFETCH(int, listed);
    QFETCH(int, unlisted);
    QFETCH(int, firstPage);
    QFETCH(int, pages);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("flat"));
    auto project = std::make_shared<ProjectContext>();
    auto documents = std::make_shared<DocumentList>();
    // Half of the documents in a folder, half at the top; created oldest first.
    const auto folder = projectcontextMakeNode(project, QStringLiteral("f/index.html"), true, dir + QStringLiteral("/f"));
    QStringList names;
    // Odd numbers go into the folder: d0.md, f/d1.md, d2.md and so on. Neighbours in age thus sit
    // in different places, and the right order can come out only if both places are merged by
    // date.
    for (int i = 0; i < listed + unlisted; ++i)
        names << (i % 2 == 1 ? QStringLiteral("f/d%1.md") : QStringLiteral("d%1.md")).arg(i);
    const QStringList paths = TestEnvironment::createFilesBornInOrder(dir, names);
    for (int i = 0; i < listed + unlisted; ++i) {
        const bool inFolder = i % 2 == 1;
        const QString &path = paths.at(i);
        const auto document = projectcontextMakeNode(project, QStringLiteral("d%1.html").arg(i), false, path);
        // The unlisted documents are the last ones created, hence the newest. If the filter
        // failed, they would stand at the head of the first page.
        document->setIsUnlisted(i >= listed);
        if (inFolder)
            projectcontextAddChild(folder, document);
        else
            documents->push_back(document);
    }
    // The expected order rests on birth times, so without them the test has nothing to compare.
    // d0.md exists in every row, since the smallest one creates two files.
    if (!QFileInfo(dir + QStringLiteral("/d0.md")).birthTime().isValid())
        QSKIP("This file system keeps no birth times");
    documents->push_back(folder);
    project->setDocuments(documents);
    // Flat lists are refreshed from the inside out, the folder before the project;
    // droppedModelIsFreed keeps the same order.
    folder->refreshDescendantFlatList();
    project->refreshDocumentFlatList();

    // The folder node itself is not counted, nor are the unlisted documents.
    QCOMPARE(int(project->documentFlatList()->size()), listed);
    const QVariantHash hash = project->toHash();
    QCOMPARE(hash.value("pageNum").toInt(), pages);
    QCOMPARE(hash.contains("documentFirstPage"), firstPage > 0);
    QCOMPARE(hash.contains("hasDocumentFirstPage"), firstPage > 0);
    // With nothing listed, the two keys are absent and the first page is null, though the flat
    // list itself exists.
    if (firstPage == 0) {
        QVERIFY(!project->documentFirstPage());
        return;
    }
    const QVariantList entries = DocumentKeyProvider::materialize(hash.value("documentFirstPage")).toList();
    QCOMPARE(entries.size(), firstPage);
    // Newest first: with ten listed, entry 0 is d9 and entry 8 is d1, which leaves d0 for the
    // second page. The titles come from the output names given to projectcontextMakeNode.
    for (int i = 0; i < firstPage; ++i)
        QCOMPARE(entries.at(i).toHash().value("title").toString(), QStringLiteral("d%1").arg(listed - 1 - i));
}

void TstProjectContext::documentListsRenderLazily()
{
    SmallSite site;
    const QString templateText = QStringLiteral(
        "{{#documents}}[{{outputPathRelativeToCurrent}}{{#children}} {{title}}:{{outputPathRelativeToCurrent}}"
        "{{/children}}]{{/documents}}|{{#currentDocument}}{{title}}{{/currentDocument}}|{{metadata.logo}}");
    // Set before the first root, because it is the root setter that resolves the tag.
    site.project->setMetadata({{"logo", QStringLiteral("{{outputRootRelativeToCurrent}}/logo.png")}});

    // The current document and the root are set separately, and both must be changed for a page:
    // the first drives the document paths, the second the logo.
    site.project->setCurrentDocument(site.a);
    site.project->setOutputRootRelativeToCurrent(QStringLiteral("../.."));
    const QString pageA = Mustache::renderTemplate(templateText, site.project->toHash());
    site.project->setCurrentDocument(site.index);
    site.project->setOutputRootRelativeToCurrent(QStringLiteral("."));
    const QString pageIndex = Mustache::renderTemplate(templateText, site.project->toHash());

    // index has no children, so its bracket closes at once, while notes lists b and 2020 in the
    // order they were added. The same tree gives other paths for each page, so nothing rendered
    // for page a may linger in the second result.
    QCOMPARE(pageA, QStringLiteral("[../../index.html][../index.html b:../b.html 2020:index.html]|a|../../logo.png"));
    QCOMPARE(pageIndex, QStringLiteral("[index.html][notes/index.html b:notes/b.html 2020:notes/2020/index.html]"
                                       "|index|./logo.png"));
}

// A page reads its document's keys as they are asked for; what it reads is
// what the document's whole key set for that page holds.
void TstProjectContext::currentDocumentOfAViewReadsAsItsKeySet()
{
    SmallSite site;
    site.a->setAuthorName(QStringLiteral("Ann"));
    site.a->setAuthorAvatar(QStringLiteral("images/ann.png"));
    // The page is described by a view passed to toHash, not by the project's setters:
    // setCurrentDocument is not called in this test, so what is read must come from the view.
    const auto view = site.project->makeView(site.a, QString(), QStringLiteral("../.."));
    const QVariantHash page = site.project->toHash(view);
    const QVariantHash eager = site.a->toHash(view);
    QCOMPARE(DocumentKeyProvider::materialize(page.value("currentDocument")).toHash(),
             DocumentKeyProvider::materialize(eager).toHash());

    const QString templateText = QStringLiteral(
        "{{#currentDocument}}{{title}}|{{authorName}}|{{authorAvatar}}|{{isCurrent}}|{{outputPathRelativeToCurrent}}|"
        "{{#breadcrumbs}}{{title}}>{{outputPathRelativeToCurrent}},{{/breadcrumbs}}|{{outputRootRelativeToCurrent}}|"
        "{{^coverImageUrl}}no cover{{/coverImageUrl}}{{/currentDocument}}{{^currentDocument}}none{{/currentDocument}}");
    // The same page with its current document swapped for the whole key set. Rendering both shows
    // that reading key by key and reading the full hash cannot be told apart in a template.
    QVariantHash withKeySet = page;
    withKeySet.insert(QStringLiteral("currentDocument"), eager);
    QCOMPARE(Mustache::renderTemplate(templateText, page), Mustache::renderTemplate(templateText, withKeySet));
    // The avatar gets the root in front: "images/ann.png" becomes "../../images/ann.png".
    // Breadcrumbs run from the outermost folder down to the page itself. The missing "none" shows
    // that a current document read on demand still counts as present, and "no cover" that an unset
    // key counts as absent.
    QCOMPARE(Mustache::renderTemplate(templateText, page),
             QStringLiteral("a|Ann|../../images/ann.png|true|a.html|notes>../index.html,2020>index.html,a>a.html,|"
                            "../..|no cover"));
}

void TstProjectContext::lookups()
{
    SmallSite site;
    // findSourceFile goes from output path to source path; the index page of a folder leads to the
    // directory, not to a file in it. An unknown output gives an empty string.
    QCOMPARE(site.project->findSourceFile(QStringLiteral("notes/2020/index.html")), QStringLiteral("/p/notes/2020"));
    QCOMPARE(site.project->findSourceFile(QStringLiteral("index.html")), QStringLiteral("/p/index.html"));
    QCOMPARE(site.project->findSourceFile(QStringLiteral("nothing.html")), QString());
    // This lookup goes by source path and reaches nested pages and folders. An unknown path and an
    // empty one both give null.
    QCOMPARE(site.project->findDocumentByPath(QStringLiteral("/p/notes/2020/a.md")), site.a);
    QCOMPARE(site.project->findDocumentByPath(QStringLiteral("/p/notes")), site.notes);
    QVERIFY(!site.project->findDocumentByPath(QStringLiteral("/p/notes/zz.md")));
    QVERIFY(!site.project->findDocumentByPath(QString()));
    // Folders are left out, and the files come in tree order: index, then b, then a from inside
    // 2020.
    QCOMPARE(site.project->documentFilePaths(), QStringList({"/p/index.html", "/p/notes/b.md", "/p/notes/2020/a.md"}));
}

// A generation looks every document up once: in a large project each
// lookup finds its own document (how long they take is the benchmarks'
// business, not a test's, whose time depends on the machine's load).
void TstProjectContext::lookupsInALargeProject()
{
    const int count = 4000;
    auto project = std::make_shared<ProjectContext>();
    auto documents = std::make_shared<DocumentList>();
    for (int i = 0; i < count; ++i)
        documents->push_back(projectcontextMakeNode(project, QStringLiteral("notes-%1.html").arg(i), false,
                                      QStringLiteral("/home/writer/projects/garden journal/notes %1.md").arg(i)));
    auto folder = projectcontextMakeNode(project, QStringLiteral("archive.html"), true,
                           QStringLiteral("/home/writer/projects/garden journal/archive"));
    auto inner = projectcontextMakeNode(project, QStringLiteral("archive/old.html"), false,
                          QStringLiteral("/home/writer/projects/garden journal/archive/old.md"));
    projectcontextAddChild(folder, inner);
    // Appended after the numbered documents, so that the position in the list stays equal to i in
    // the loop below.
    documents->push_back(folder);
    project->setDocuments(documents);

    int found = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/home/writer/projects/garden journal/notes %1.md").arg(i);
        // Compares pointers, so a different node with equal contents would not count. Hits are
        // counted and checked once at the end instead of 4000 times.
        if (project->findDocumentByPath(path) == documents->at(size_t(i)))
            ++found;
    }
    QCOMPARE(found, count);
    QCOMPARE(project->findDocumentByPath(inner->fullDocumentPath()), inner);
}

// Watches the model through weak pointers, which do not keep it alive. The inner block holds the
// strong ones; if parent and child, or project and document, owned each other, the counts would
// not reach zero at its end and the checks would fail.
void TstProjectContext::droppedModelIsFreed()
{
    std::weak_ptr<ProjectContext> project;
    std::vector<std::weak_ptr<DocumentContext>> documents;
    std::weak_ptr<HeadingContext> heading;
    {
        SmallSite site;
        auto top = std::make_shared<HeadingContext>();
        auto sub = std::make_shared<HeadingContext>();
        // Headings are linked both ways, as documents are, and so could form the same kind of
        // ownership cycle.
        top->addChild(sub);
        sub->setParent(top);
        site.a->headings()->push_back(top);
        // The nested heading is the one watched, because it goes only when its parent lets go of
        // it.
        heading = sub;
        for (const auto &document : {site.index, site.notes, site.b, site.year, site.a})
            documents.push_back(document);
        project = site.project;
        // Use the model the way a generation does: lists, current pages, key sets.
        site.year->refreshDescendantFlatList();
        site.notes->refreshDescendantFlatList();
        site.project->refreshDocumentFlatList();
        for (const auto &page : {site.a, site.notes}) {
            site.project->setCurrentDocument(page);
            site.project->setOutputRootRelativeToCurrent(QStringLiteral(".."));
            // The hash lives for one pass of the loop, so whatever its values hold on to is
            // released before the checks.
            const QVariantHash hash = site.project->toHash();
            QVERIFY(!Mustache::renderTemplate(
                         QStringLiteral("{{#documents}}{{#children}}{{title}}{{/children}}{{/documents}}"
                                        "{{#documentFirstPage}}{{title}}{{/documentFirstPage}}"),
                         hash)
                         .isEmpty());
            // Materialising reads the values that the template above did not ask for, so these are
            // covered too.
            QVERIFY(!DocumentKeyProvider::materialize(hash).toHash().isEmpty());
        }
        // While the tree lives, the parent link must work. Otherwise the model could be freed
        // simply because the link was not there.
        QVERIFY(site.a->parent() == site.year);
    }
    QVERIFY(project.expired());
    for (const auto &document : documents)
        QVERIFY(document.expired());
    QVERIFY(heading.expired());
}

QUILLORY_TEST_MAIN_CORE(TstProjectContext)
#include "tst_projectcontext.moc"
