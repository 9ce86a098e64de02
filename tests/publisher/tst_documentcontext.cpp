/*
 * Checks the key sets, JSON objects and JSON texts that a publisher document gives to templates
 * and list files. Test cases build small trees of nodes by hand, put the page being written into a
 * shared project object, then read the documents' output and compare it with literal results. That
 * project state (root prefix, current document, current page path) is read when output is asked
 * for, so the order of setting and reading is part of what is tested. Flat lists must be refreshed
 * before they are read, and their order rests on the birth times of real files. Cases that touch
 * the language preference change a process-wide value and put the old one back.
 */
#include "core/settings/PreferencesData.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/DocumentKeyProvider.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/model/RelativePagePath.h"
#include "support/TestEnvironment.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

namespace {

using DocumentPtr = std::shared_ptr<DocumentContext>;
using DocumentList = DocumentContext::DocumentList;

// Builds an unattached node. The title is the file name without its last suffix, so "notes/b.html"
// is titled "b" and a folder's "a/index.html" is titled "index"; cases that need to tell folders
// apart set titles themselves. Without a full path the node gets one under "/project/", which is
// enough as long as no real file times are needed.
DocumentPtr makeNode(const std::shared_ptr<ProjectContext> &project, const QString &outputPath, bool folder = false,
                     const QString &fullPath = QString())
{
    auto node = std::make_shared<DocumentContext>(project);
    node->setOutputPathRelativeToRoot(outputPath);
    node->setFullDocumentPath(fullPath.isEmpty() ? QStringLiteral("/project/") + outputPath : fullPath);
    node->setTitle(QFileInfo(outputPath).completeBaseName());
    node->setIsFolder(folder);
    return node;
}

// Sets both directions of the link. Breadcrumbs climb through the parent, while flat lists,
// reading times and lookups go down through the children, so a node linked one way would be right
// in only half of the output.
void addChild(const DocumentPtr &folder, const DocumentPtr &child)
{
    child->setParent(folder);
    folder->children()->push_back(child);
}

// Creates the files one after another, far enough apart for their birth
// times to differ.
QStringList createFilesInOrder(const QString &dir, const QStringList &names)
{
    return TestEnvironment::createFilesBornInOrder(dir, names);
}

// A null list and an empty list both give no titles, so a case that cares about the difference has
// to test the pointer itself.
QStringList titlesOf(const std::shared_ptr<DocumentList> &list)
{
    QStringList titles;
    if (list) {
        for (const auto &document : *list)
            titles << document->title();
    }
    return titles;
}

} // namespace

class TstDocumentContext : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the test cases. A slot whose name ends in _data is not a
    // case of its own: it fills the table, and the slot of the same name without the ending then
    // runs once for each row.
    void initTestCase();
    void pathRelativeToRoot_data();
    void pathRelativeToRoot();
    void pathRelativeToCurrent_data();
    void pathRelativeToCurrent();
    void pageAddressesFromAFolderAreTheDirectoryObjects();
    void imageAddressesFollowTheirFlag();
    void avatarIsStoredRelativeToTheRootOfTheMoment();
    void readingTimeText_data();
    void readingTimeText();
    void folderReadingTimeSumsEverythingBelow();
    void shortSummaryWithThumbnail_data();
    void shortSummaryWithThumbnail();
    void keySetLeavesOutEmptyValues();
    void datesUseTheLanguagePreference();
    void timeTextsFollowLanguageAndZone_data();
    void timeTextsFollowLanguageAndZone();
    void flatListIsNewestFirstAndBuildsInnerLists();
    void firstPageAndPageCount_data();
    void firstPageAndPageCount();
    void breadcrumbsRunFromTheTop();
    void nestedListsAreReadForTheCurrentPage();
    void searchableObject();
    void summaryObject();
    void summaryTextReadsAsTheObject_data();
    void summaryTextReadsAsTheObject();
    void searchableTextReadsAsTheObject();
    void lookups();
    void documentFilePathsLeaveFoldersOut();

private:
    // Root for the files that need real birth times. Cases work in their own subfolders of it
    // ("/flat", "/page-" plus the row's name), so files made for one cannot turn up among those of
    // another.
    QString m_dir;
};

void TstDocumentContext::initTestCase()
{
    // Has to be set before the cases that create files, since they build their folder names from
    // it.
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("documentcontext"));
}

void TstDocumentContext::pathRelativeToRoot_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // An empty path stays empty and does not turn into the bare root, so a missing picture is not
    // given the address of a folder.
    QTest::newRow("empty path") << "../.." << "" << "";
    // Full addresses are recognised whatever the case of their scheme and come back unchanged,
    // with the scheme's spelling kept.
    QTest::newRow("http any case") << "../.." << "Http://example.org/a.png" << "Http://example.org/a.png";
    QTest::newRow("https any case") << "../.." << "HTTPS://example.org/a.png" << "HTTPS://example.org/a.png";
    QTest::newRow("data address") << "../.." << "data:image/png;base64,AAA" << "data:image/png;base64,AAA";
    // Root and path are joined with exactly one slash, whether or not the path starts with one.
    QTest::newRow("top page") << "." << "/images/a.png" << "./images/a.png";
    QTest::newRow("two down, leading slash") << "../.." << "/images/a.png" << "../../images/a.png";
    QTest::newRow("two down, no slash") << "../.." << "images/a.png" << "../../images/a.png";
    // With no root the leading slash is dropped as well; joining blindly would give
    // "/images/a.png", which points at the top of the server or disk.
    QTest::newRow("no root") << "" << "/images/a.png" << "images/a.png";
    // A path that already carries the root tag has the tag filled in and gets no second prefix:
    // "../.." replaces it and the result is "../../a.png", not "../../../../a.png". Double and
    // triple braces, with or without blanks, count alike.
    QTest::newRow("tag, no blanks") << "../.." << "{{outputRootRelativeToCurrent}}/a.png" << "../../a.png";
    QTest::newRow("triple tag with blanks") << "../.." << "{{{ outputRootRelativeToCurrent }}}/a.png" << "../../a.png";
    // Once the root tag is present the whole path is rendered as a template, so the unknown tag
    // vanishes: "x{{other}}.png" becomes "x.png".
    QTest::newRow("tag and other tag") << ".." << "{{ outputRootRelativeToCurrent }}/x{{other}}.png" << "../x.png";
    // Without the root tag nothing is rendered. The braces are taken as ordinary characters of a
    // file name and the root is put in front.
    QTest::newRow("other tag only is a path") << ".." << "{{other}}.png" << "../{{other}}.png";
}

void TstDocumentContext::pathRelativeToRoot()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    auto project = std::make_shared<ProjectContext>();
    // The root belongs to the project, not the document, so one document gives different addresses
    // as the page being written changes.
    project->setOutputRootRelativeToCurrent(root);
    const auto document = makeNode(project, QStringLiteral("notes/b.html"));
    QCOMPARE(document->adjustPathRelativeToRoot(path), expected);
}

// Here the path starts from the folder of the document itself, and the result is root, then that
// folder, then path. For "notes/b.html" with root "../.." the path "/img/c.png" becomes
// "../../notes/img/c.png".
void TstDocumentContext::pathRelativeToCurrent_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top page current") << "notes/b.html" << "." << "img/c.png" << "./notes/img/c.png";
    QTest::newRow("own page current") << "notes/b.html" << ".." << "img/c.png" << "../notes/img/c.png";
    QTest::newRow("two down") << "notes/b.html" << "../.." << "/img/c.png" << "../../notes/img/c.png";
    // A document at the top has "." as its folder, and the parts are joined without tidying up,
    // hence the doubled "././".
    QTest::newRow("document at the top") << "b.html" << "." << "img/c.png" << "././img/c.png";
    QTest::newRow("address left alone") << "notes/b.html" << ".." << "https://x.org/c.png" << "https://x.org/c.png";
    // Unlike the root variant, this one leaves the root tag in place and treats it as part of the
    // path.
    QTest::newRow("tags are not looked at") << "b.html" << ".." << "{{outputRootRelativeToCurrent}}/c.png"
                                            << ".././{{outputRootRelativeToCurrent}}/c.png";
}

void TstDocumentContext::pathRelativeToCurrent()
{
    QFETCH(QString, document);
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    auto project = std::make_shared<ProjectContext>();
    project->setOutputRootRelativeToCurrent(root);
    QCOMPARE(makeNode(project, document)->adjustPathRelativeToCurrent(path), expected);
}

// Page addresses from a folder as the directory objects write them, for
// folders and pages drawn from a few names, with empty, "." and ".." names
// and names one is the start of another.
void TstDocumentContext::pageAddressesFromAFolderAreTheDirectoryObjects()
{
    // The fixed seed makes the sequence the same on every run, so a failing pair can be
    // reproduced.
    QRandomGenerator random(20261226);
    // "a" beside "ab" catches a comparison by characters where whole components are meant. The
    // empty name produces doubled slashes, and "." and ".." must be resolved before paths are
    // compared.
    const QStringList names = {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("b"),
                               QStringLiteral("index.html"), QStringLiteral("."), QStringLiteral(".."),
                               QString(), QStringLiteral("\u00e9t\u00e9")};
    // Draws an absolute path of zero to four components. No components gives "/", and about one in
    // four of the others ends in a slash, so both spellings of a folder are covered.
    const auto draw = [&] {
        QString path;
        for (int depth = random.bounded(5); depth > 0; --depth)
            path += QLatin1Char('/') + names.at(random.bounded(int(names.size())));
        return path.isEmpty() || random.bounded(4) == 0 ? path + QLatin1Char('/') : path;
    };
    // One RelativePagePath answers for four files in a row, as when a page links to many others,
    // so anything it kept from an earlier answer would show in a later one. QDir computes the
    // expected address afresh for each of the 12000 pairs.
    for (int round = 0; round < 3000; ++round) {
        const QString folder = draw();
        const RelativePagePath fromFolder(folder);
        for (int page = 0; page < 4; ++page) {
            const QString file = draw();
            QCOMPARE(fromFolder.to(file), QDir(folder).relativeFilePath(file));
        }
    }
}

void TstDocumentContext::imageAddressesFollowTheirFlag()
{
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("notes/b.html"));
    // The flag says what the address starts from: true means the document's own folder, false
    // means the output root. With root ".." the cover becomes "../notes/img/c.png" and the
    // thumbnail "../images/t.png".
    document->setCoverImageUrl(QStringLiteral("img/c.png"), true);
    document->setThumbnailUrl(QStringLiteral("/images/t.png"), false);
    // Set after the two addresses were stored, which shows that they are resolved when the key set
    // is built and not when they are assigned.
    project->setOutputRootRelativeToCurrent(QStringLiteral(".."));
    QVariantHash hash = document->toHash();
    QCOMPARE(hash.value("coverImageUrl").toString(), QStringLiteral("../notes/img/c.png"));
    QCOMPARE(hash.value("thumbnailUrl").toString(), QStringLiteral("../images/t.png"));

    // The flags change places, so that neither picture can pass by having one fixed way of being
    // resolved.
    document->setCoverImageUrl(QStringLiteral("/img/c.png"), false);
    document->setThumbnailUrl(QStringLiteral("img/t.png"), true);
    project->setOutputRootRelativeToCurrent(QStringLiteral("."));
    hash = document->toHash();
    QCOMPARE(hash.value("coverImageUrl").toString(), QStringLiteral("./img/c.png"));
    QCOMPARE(hash.value("thumbnailUrl").toString(), QStringLiteral("./notes/img/t.png"));
    // The stored values stay as given.
    QCOMPARE(document->coverImageUrl(), QStringLiteral("/img/c.png"));
}

void TstDocumentContext::avatarIsStoredRelativeToTheRootOfTheMoment()
{
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("notes/b.html"));
    // The setter resolves the path against the root in force at that moment. None has been set
    // yet, so only the leading slash goes and "images/default-avatar.jpg" is stored.
    document->setAuthorAvatar(QStringLiteral("/images/default-avatar.jpg"));
    QCOMPARE(document->authorAvatar(), QStringLiteral("images/default-avatar.jpg"));
    // The stored form is then resolved a second time, against the root of the page being written.
    // The full key set and the shorter breadcrumb one must agree on the result.
    project->setOutputRootRelativeToCurrent(QStringLiteral("../.."));
    QCOMPARE(document->toHash().value("authorAvatar").toString(), QStringLiteral("../../images/default-avatar.jpg"));
    QCOMPARE(document->toBreadcrumbHash().value("authorAvatar").toString(),
             QStringLiteral("../../images/default-avatar.jpg"));

    // A full address passes through both steps unchanged.
    document->setAuthorAvatar(QStringLiteral("https://example.org/me.jpg"));
    QCOMPARE(document->toHash().value("authorAvatar").toString(), QStringLiteral("https://example.org/me.jpg"));
}

void TstDocumentContext::readingTimeText_data()
{
    QTest::addColumn<double>("minutes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << 0.0 << "0 SEC READ";
    QTest::newRow("half a minute") << 0.5 << "30 SEC READ";
    QTest::newRow("just under a minute") << 0.999 << "59 SEC READ";
    QTest::newRow("one minute") << 1.0 << "1 MIN READ";
    QTest::newRow("half up") << 2.5 << "3 MIN READ";
    QTest::newRow("below half") << 2.49 << "2 MIN READ";
}

void TstDocumentContext::readingTimeText()
{
    QFETCH(double, minutes);
    QFETCH(QString, expected);
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("a.html"));
    document->setReadingTime(minutes);
    QCOMPARE(document->toHash().value("readingTime").toString(), expected);
}

// A folder adds up the times of documents at any depth: 0.25 directly below and 1.0 inside the
// inner folder give 1.25. The text is made from that sum, so it reads "1 MIN READ" and not a sum
// of texts already rounded.
void TstDocumentContext::folderReadingTimeSumsEverythingBelow()
{
    auto project = std::make_shared<ProjectContext>();
    const auto folder = makeNode(project, QStringLiteral("a/index.html"), true);
    const auto inner = makeNode(project, QStringLiteral("a/b/index.html"), true);
    const auto first = makeNode(project, QStringLiteral("a/one.html"));
    const auto second = makeNode(project, QStringLiteral("a/b/two.html"));
    first->setReadingTime(0.25);
    second->setReadingTime(1.0);
    addChild(folder, first);
    addChild(folder, inner);
    addChild(inner, second);
    QCOMPARE(folder->readingTime(), 1.25);
    QCOMPARE(folder->toHash().value("readingTime").toString(), QStringLiteral("1 MIN READ"));
    QCOMPARE(first->toHash().value("readingTime").toString(), QStringLiteral("15 SEC READ"));
}

// A summary shown beside a thumbnail is limited to 120 characters, and the three dots come on top
// of that. A text of 120 stays whole, while one of 121 loses a character and ends up 123 long.
// Without a thumbnail there is no cut.
void TstDocumentContext::shortSummaryWithThumbnail_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<int>("expectedLength");
    QTest::addColumn<bool>("ellipsis");
    QTest::newRow("200 with thumbnail") << 200 << true << 123 << true;
    QTest::newRow("200 without thumbnail") << 200 << false << 200 << false;
    QTest::newRow("exactly 120 with thumbnail") << 120 << true << 120 << false;
    QTest::newRow("121 with thumbnail") << 121 << true << 123 << true;
}

void TstDocumentContext::shortSummaryWithThumbnail()
{
    QFETCH(int, length);
    QFETCH(bool, thumbnail);
    QFETCH(int, expectedLength);
    QFETCH(bool, ellipsis);
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("a.html"));
    // Running through the alphabet makes a text whose start can be told from its other parts,
    // which a single repeated letter would not allow.
    QString summary;
    for (int i = 0; i < length; ++i)
        summary += QChar('a' + i % 26);
    document->setContentSummary(summary);
    if (thumbnail)
        document->setThumbnailUrl(QStringLiteral("t.png"), true);
    const QString value = document->toHash().value("contentSummary").toString();
    QCOMPARE(value.size(), expectedLength);
    QCOMPARE(value.endsWith(QLatin1String("...")), ellipsis);
    // With dots, the first 123 - 3 = 120 characters must be those of the summary; without them the
    // whole text must match.
    QVERIFY(value.startsWith(summary.left(expectedLength - (ellipsis ? 3 : 0))));
    // The cut applies to the output alone; the document keeps its full summary, so removing the
    // thumbnail later brings the whole text back.
    QCOMPARE(document->contentSummary(), summary);
}

void TstDocumentContext::keySetLeavesOutEmptyValues()
{
    auto project = std::make_shared<ProjectContext>();
    const DocumentContext empty(project);
    const QVariantHash hash = empty.toHash();
    // Keys without a value are missing, not present and empty, so a template section on such a key
    // is skipped.
    for (const char *absent : {"fullDocumentPath", "outputPathRelativeToRoot", "outputPathRelativeToCurrent", "title",
                               "authorName", "authorAvatar", "coverImageUrl", "coverImageDesc", "thumbnailUrl",
                               "creationTime", "creationDate", "lastModifiedTime", "lastModifiedDate", "headings",
                               "htmlContent", "contentSummary", "children", "descendantFirstPage",
                               "hasDescendantFirstPage", "pageNum"})
        QVERIFY2(!hash.contains(absent), absent);
    // Flags are the exception and are present even when false. The type is checked too, because a
    // variant holding nothing or an empty text would also read as false.
    for (const char *flag : {"isFolder", "isDraft", "isUnlisted", "isCurrent", "hasChildren"}) {
        QVERIFY2(hash.contains(flag), flag);
        QCOMPARE(hash.value(flag).userType(), int(QMetaType::Bool));
        QVERIFY(!hash.value(flag).toBool());
    }
    QCOMPARE(hash.value("readingTime").toString(), QStringLiteral("0 SEC READ"));
    QVERIFY(hash.contains("pageDescription"));
    // A document without a parent still has one crumb, its own.
    QCOMPARE(hash.value("breadcrumbs").toList().size(), 1);
    QVERIFY(!empty.isValid());

    // Headings are nested key sets in order.
    const auto document = makeNode(project, QStringLiteral("a.html"));
    // The heading link is made in both directions by hand, as with documents. The id text joins
    // the lowercased heading and its number, so "Top" with 1 gives "top-1".
    auto top = std::make_shared<HeadingContext>();
    top->setText(QStringLiteral("Top"));
    top->setId(1);
    top->setLevel(1);
    auto sub = std::make_shared<HeadingContext>();
    sub->setText(QStringLiteral("Sub"));
    sub->setId(2);
    sub->setLevel(2);
    top->addChild(sub);
    sub->setParent(top);
    document->headings()->push_back(top);
    const QVariantList headings = document->toHash().value("headings").toList();
    QCOMPARE(headings.size(), 1);
    QCOMPARE(headings.first().toHash().value("idStr").toString(), QStringLiteral("top-1"));
    QCOMPARE(headings.first().toHash().value("children").toList().first().toHash().value("text").toString(),
             QStringLiteral("Sub"));
}

void TstDocumentContext::datesUseTheLanguagePreference()
{
    PreferencesData *preferences = PreferencesData::get();
    // The preference is shared by the whole process. The old value is put back as soon as the key
    // set is built and before the comparisons, because a failing QCOMPARE leaves the function at
    // once and would hand German on to the cases that follow.
    const QString previous = preferences->generalLanguage();
    preferences->setGeneralLanguage(QStringLiteral("de_DE"), false);
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("a.html"));
    const QDateTime created(QDate(2020, 3, 5), QTime(14, 7));
    document->setCreationTime(created);
    document->setLastModified(created.addDays(1));
    const QVariantHash hash = document->toHash();
    preferences->setGeneralLanguage(previous, false);

    QCOMPARE(hash.value("creationDate").toString(), QStringLiteral("05.03.20"));
    QCOMPARE(hash.value("creationTime").toString(), QStringLiteral("05.03.20 14:07"));
    QCOMPARE(hash.value("lastModifiedDate").toString(), QStringLiteral("06.03.20"));
    QVERIFY(hash.value("lastModifiedTime").toString().startsWith(QLatin1String("06.03.20")));
    // Breadcrumbs use a fixed pattern with the day first.
    const QString crumb = document->toBreadcrumbHash().value("creationTime").toString();
    // Only the two ends are compared, the day in front and the year with the time behind; the text
    // of the month between them is left open.
    QVERIFY2(crumb.startsWith(QLatin1String("05 ")) && crumb.endsWith(QLatin1String(" 2020 14:07")), qPrintable(crumb));
}

void TstDocumentContext::timeTextsFollowLanguageAndZone_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expectedTime");
    QTest::addColumn<QString>("expectedDate");
    // Half an hour before midnight, so that a shift of one hour also changes the date. 3600
    // seconds east it is 00:30 on the 6th, and a text remembered for the instant alone would show
    // the wrong day.
    const QDateTime utc(QDate(2020, 3, 5), QTime(23, 30), Qt::UTC);
    QTest::newRow("German, UTC") << "de_DE" << utc << "05.03.20 23:30" << "05.03.20";
    QTest::newRow("German, same instant an hour east")
        << "de_DE" << utc.toOffsetFromUtc(3600) << "06.03.20 00:30" << "06.03.20";
    QTest::newRow("English, UTC") << "en_US" << utc << "3/5/20 11:30 PM" << "3/5/20";
    // Repeats the first row after the English one, so a text remembered under English must not be
    // handed out once the language is German again.
    QTest::newRow("German again") << "de_DE" << utc << "05.03.20 23:30" << "05.03.20";
}

// Texts of times are remembered per thread: the same instant in another
// zone or under another language is written anew.
void TstDocumentContext::timeTextsFollowLanguageAndZone()
{
    QFETCH(QString, language);
    QFETCH(QDateTime, time);
    QFETCH(QString, expectedTime);
    QFETCH(QString, expectedDate);
    PreferencesData *preferences = PreferencesData::get();
    const QString previous = preferences->generalLanguage();
    preferences->setGeneralLanguage(language, false);
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("a.html"));
    // Both times hold the same value, and the checks read one text of each from the JSON summary
    // and one of each from the key set. The two outputs therefore have to format times alike.
    document->setCreationTime(time);
    document->setLastModified(time);
    const QJsonObject summary = document->toSummaryJsonObject();
    const QVariantHash hash = document->toHash();
    // Put back before the comparisons, since a failing one returns immediately.
    preferences->setGeneralLanguage(previous, false);

    QCOMPARE(summary.value("creationTime").toString(), expectedTime);
    QCOMPARE(summary.value("lastModifiedDate").toString(), expectedDate);
    QCOMPARE(hash.value("lastModifiedTime").toString(), expectedTime);
    QCOMPARE(hash.value("creationDate").toString(), expectedDate);
}

void TstDocumentContext::flatListIsNewestFirstAndBuildsInnerLists()
{
    const QString dir = m_dir + QStringLiteral("/flat");
    // Oldest first on disk: old.md, inner/mid.md, draft.md, hidden.md, inner/new.md
    const QStringList paths = createFilesInOrder(
        dir, {"old.md", "inner/mid.md", "draft.md", "hidden.md", "inner/new.md"});
    // The order expected below comes from birth times alone; where the file system does not record
    // them there is nothing to sort by, so the case is skipped, not failed.
    if (!QFileInfo(paths.first()).birthTime().isValid())
        QSKIP("This file system keeps no birth times");
    auto project = std::make_shared<ProjectContext>();
    // The nodes get the real paths of the files just made, because the default "/project/" paths
    // do not lead to files with times.
    const auto folder = makeNode(project, QStringLiteral("index.html"), true, dir);
    const auto inner = makeNode(project, QStringLiteral("inner/index.html"), true, dir + QStringLiteral("/inner"));
    const auto old = makeNode(project, QStringLiteral("old.html"), false, paths[0]);
    const auto mid = makeNode(project, QStringLiteral("inner/mid.html"), false, paths[1]);
    const auto draft = makeNode(project, QStringLiteral("draft.html"), false, paths[2]);
    const auto hidden = makeNode(project, QStringLiteral("hidden.html"), false, paths[3]);
    const auto newest = makeNode(project, QStringLiteral("inner/new.html"), false, paths[4]);
    // A draft stays in the flat list, an unlisted document is left out.
    draft->setIsDraft(true);
    hidden->setIsUnlisted(true);
    inner->setIsUnlisted(true); // a folder's own mark keeps nothing out
    addChild(folder, old);
    addChild(folder, inner);
    addChild(inner, mid);
    addChild(inner, newest);
    addChild(folder, draft);
    addChild(folder, hidden);

    // Lists are not built on demand: before a refresh the pointer is null.
    QVERIFY(!inner->descendantFlatList());
    // One call on the outer folder also fills the inner folder's list. Files were born old, mid,
    // draft, hidden, new; reversed and without the unlisted one that is new, draft, mid, old, and
    // the inner folder keeps its own two in the same order.
    folder->refreshDescendantFlatList();
    QCOMPARE(titlesOf(folder->descendantFlatList()), QStringList({"new", "draft", "mid", "old"}));
    QCOMPARE(titlesOf(inner->descendantFlatList()), QStringList({"new", "mid"}));

    // A document has no list; a folder without children gets a null one.
    old->refreshDescendantFlatList();
    QVERIFY(!old->descendantFlatList());
    // The page count belongs to folders, so for a document the key is missing and not zero.
    QVERIFY(!old->toHash().contains("pageNum"));

    // The project's list runs over the same tree and must give the same order as its single top
    // folder.
    project->setDocuments(std::make_shared<DocumentList>(DocumentList{folder}));
    project->refreshDocumentFlatList();
    QCOMPARE(titlesOf(project->documentFlatList()), QStringList({"new", "draft", "mid", "old"}));
}

// The first page holds at most nine entries, and the page count includes it: ten documents need
// two pages, nine need one. The second row has ten files on disk but one is unlisted, so counting
// files would wrongly give two pages.
void TstDocumentContext::firstPageAndPageCount_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("unlisted");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("pages");
    QTest::newRow("ten") << 10 << 0 << 9 << 2;
    QTest::newRow("nine") << 9 << 1 << 9 << 1;
    QTest::newRow("all unlisted") << 0 << 3 << 0 << 0;
}

void TstDocumentContext::firstPageAndPageCount()
{
    QFETCH(int, listed);
    QFETCH(int, unlisted);
    QFETCH(int, firstPage);
    QFETCH(int, pages);
    // The row's name goes into the folder name, because the file names d0.md, d1.md and so on
    // repeat from row to row and the files must be newly created for their birth order to count.
    const QString dir = m_dir + QStringLiteral("/page-") + QTest::currentDataTag();
    QStringList names;
    for (int i = 0; i < listed + unlisted; ++i)
        names << QStringLiteral("d%1.md").arg(i);
    const QStringList paths = createFilesInOrder(dir, names);
    if (!QFileInfo(paths.first()).birthTime().isValid())
        QSKIP("This file system keeps no birth times");
    auto project = std::make_shared<ProjectContext>();
    const auto folder = makeNode(project, QStringLiteral("index.html"), true, dir);
    for (int i = 0; i < paths.size(); ++i) {
        const auto document = makeNode(project, QStringLiteral("d%1.html").arg(i), false, paths[i]);
        // The lower numbers are listed and the unlisted files come after them, so they are the
        // newest. In the row "nine" the leading entry must be d8 although d9 is younger.
        document->setIsUnlisted(i >= listed);
        addChild(folder, document);
    }
    folder->refreshDescendantFlatList();
    const QVariantHash hash = folder->toHash();
    QCOMPARE(hash.value("pageNum").toInt(), pages);
    // With nothing to list, both keys are missing, while the page count is still there as 0.
    QCOMPARE(hash.contains("descendantFirstPage"), firstPage > 0);
    QCOMPARE(hash.contains("hasDescendantFirstPage"), firstPage > 0);
    if (firstPage == 0)
        return;
    // The value is not a plain list yet; materializing turns it into nested variants that can be
    // counted and looked into.
    const QVariantList entries = DocumentKeyProvider::materialize(hash.value("descendantFirstPage")).toList();
    QCOMPARE(entries.size(), firstPage);
    // Newest first: the last file created leads.
    QCOMPARE(entries.first().toHash().value("title").toString(), QStringLiteral("d%1").arg(listed - 1));
    QCOMPARE(folder->descendantFirstPage()->size(), size_t(firstPage));
}

void TstDocumentContext::breadcrumbsRunFromTheTop()
{
    auto project = std::make_shared<ProjectContext>();
    const auto a = makeNode(project, QStringLiteral("a/index.html"), true);
    const auto b = makeNode(project, QStringLiteral("a/b/index.html"), true);
    const auto c = makeNode(project, QStringLiteral("a/b/c.html"));
    // Both folders would otherwise be titled "index" and the order of the crumbs could not be
    // told.
    a->setTitle(QStringLiteral("a"));
    b->setTitle(QStringLiteral("a/b"));
    addChild(a, b);
    addChild(b, c);
    // The crumbs run from the outermost folder down to the document itself, the reverse of the
    // climb through the parents. Each crumb describes its own node, so the folders report children
    // and the last one does not.
    const QVariantList crumbs = c->toHash().value("breadcrumbs").toList();
    QCOMPARE(crumbs.size(), 3);
    QCOMPARE(crumbs.at(0).toHash().value("title").toString(), QStringLiteral("a"));
    QCOMPARE(crumbs.at(1).toHash().value("title").toString(), QStringLiteral("a/b"));
    QCOMPARE(crumbs.at(2).toHash().value("title").toString(), QStringLiteral("c"));
    QVERIFY(crumbs.at(0).toHash().value("hasChildren").toBool());
    QVERIFY(!crumbs.at(2).toHash().value("hasChildren").toBool());

    const auto top = makeNode(project, QStringLiteral("top.html"));
    QCOMPARE(top->toHash().value("breadcrumbs").toList().size(), 1);
}

void TstDocumentContext::nestedListsAreReadForTheCurrentPage()
{
    auto project = std::make_shared<ProjectContext>();
    const auto folder = makeNode(project, QStringLiteral("notes/index.html"), true);
    const auto first = makeNode(project, QStringLiteral("notes/a.html"));
    const auto second = makeNode(project, QStringLiteral("notes/b.html"));
    addChild(folder, first);
    addChild(folder, second);
    project->setDocuments(std::make_shared<DocumentList>(DocumentList{folder}));

    // Prints title and address for each child and a star after the one that is the current page,
    // so a single string shows both things that depend on the page being written.
    const QString templateText =
        QStringLiteral("{{#children}}{{title}}={{outputPathRelativeToCurrent}}{{#isCurrent}}*{{/isCurrent}};{{/children}}");
    // The page being written is notes/a.html. Addresses start from its folder, so a sibling is
    // plain "b.html", and only the first child is marked as current.
    project->setCurrentDocument(first);
    project->setOutputRootRelativeToCurrent(QStringLiteral(".."));
    QVariantHash hash = folder->toHash();
    QCOMPARE(Mustache::renderTemplate(templateText, hash), QStringLiteral("a=a.html*;b=b.html;"));

    // A page that is no document, such as a search page, has only a path. Seen from the top the
    // children are "notes/a.html" and "notes/b.html", and with no current document no star
    // appears. The key set is asked for again after the change.
    project->setCurrentPagePath(QStringLiteral("search.html"));
    project->setCurrentDocument(nullptr);
    hash = folder->toHash();
    QCOMPARE(Mustache::renderTemplate(templateText, hash), QStringLiteral("a=notes/a.html;b=notes/b.html;"));

    // Materialised, the nested list holds complete key sets.
    const QVariantList children = DocumentKeyProvider::materialize(hash).toHash().value("children").toList();
    QCOMPARE(children.size(), 2);
    // The materialized child must equal what the child gives when asked directly, so nesting loses
    // no keys.
    QCOMPARE(children.at(1).toHash(), second->toHash());
}

void TstDocumentContext::searchableObject()
{
    auto project = std::make_shared<ProjectContext>();
    project->setOutputRootRelativeToCurrent(QStringLiteral(".."));
    const auto document = makeNode(project, QStringLiteral("notes/b.html"));
    // The markup holds the awkward cases for plain text: a tag inside a line, a break followed by
    // a newline and blanks that must shrink to one space, an entity, and a newline at the end that
    // must go.
    document->setHtmlContent(QStringLiteral("<p>Hello <b>big</b><br />\n  world &amp; more</p>\n"));
    const QJsonObject object = document->toSearchableJsonObject();
    QCOMPARE(object.value("path").toString(), QStringLiteral("notes/b.html"));
    QCOMPARE(object.value("title").toString(), QStringLiteral("b"));
    // The text a reader sees, decoded once; the search page shows it as text.
    QCOMPARE(object.value("content").toString(), QStringLiteral("Hello big world & more"));
    // The builder's plain text, when it made one, is the one taken.
    document->setPlainText(QStringLiteral("Made once"));
    QCOMPARE(document->toSearchableJsonObject().value("content").toString(), QStringLiteral("Made once"));

    const DocumentContext empty(project);
    // A document with nothing set gives an object with no keys at all, not one with empty texts.
    QVERIFY(empty.toSearchableJsonObject().isEmpty());
}

void TstDocumentContext::summaryObject()
{
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("notes/b.html"));
    document->setIsDraft(true);
    document->setAuthorName(QStringLiteral("Ann"));
    // The thumbnail also matters for the summary text below: it brings in the limit, so 130
    // characters become 120 plus the dots.
    document->setThumbnailUrl(QStringLiteral("img/t.png"), true);
    document->setContentSummary(QString(130, QLatin1Char('s')));
    document->setCreationTime(QDateTime(QDate(2021, 1, 2), QTime(3, 4)));
    document->setHtmlContent(QStringLiteral("<p>not in the summary</p>"));
    project->setCurrentDocument(document);
    project->setOutputRootRelativeToCurrent(QStringLiteral(".."));

    const QJsonObject object = document->toSummaryJsonObject();
    QCOMPARE(object.value("outputPathRelativeToRoot").toString(), QStringLiteral("notes/b.html"));
    // Compared as JSON values, so a flag written as the text "true" would fail. Unlike the other
    // keys of this kind in the key set, isFolder is not part of the summary.
    QCOMPARE(object.value("isDraft"), QJsonValue(true));
    QCOMPARE(object.value("isUnlisted"), QJsonValue(false));
    QCOMPARE(object.value("thumbnailUrl").toString(), QStringLiteral("../notes/img/t.png"));
    QCOMPARE(object.value("contentSummary").toString(), QString(120, QLatin1Char('s')) + QStringLiteral("..."));
    QCOMPARE(object.value("readingTime").toString(), QStringLiteral("0 SEC READ"));
    QVERIFY(object.contains("creationTime") && object.contains("creationDate"));
    // The page content and the path on disk were both set and must still stay out, since the
    // summary goes into list files where they would only add bulk and local paths.
    for (const char *absent : {"htmlContent", "coverImageUrl", "lastModifiedTime", "fullDocumentPath", "isFolder"})
        QVERIFY2(!object.contains(absent), absent);
}

namespace {

// Gives the reference bytes for the texts written directly. QJsonObject keeps its keys sorted, so
// a direct writer must match not just values and escapes but that order as well.
QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Each row names one value to change between two rounds of writing. The row "nothing" matches no
// branch, so there the second round has to repeat the first.
void TstDocumentContext::summaryTextReadsAsTheObject_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << QString();
    QTest::newRow("title") << QStringLiteral("title");
    QTest::newRow("unlisted") << QStringLiteral("unlisted");
    QTest::newRow("draft") << QStringLiteral("draft");
    QTest::newRow("thumbnail") << QStringLiteral("thumbnail");
    QTest::newRow("no thumbnail") << QStringLiteral("no thumbnail");
    QTest::newRow("times") << QStringLiteral("times");
    QTest::newRow("reading time") << QStringLiteral("reading time");
    QTest::newRow("summary") << QStringLiteral("summary");
    QTest::newRow("author") << QStringLiteral("author");
    QTest::newRow("path") << QStringLiteral("path");
    QTest::newRow("language") << QStringLiteral("language");
}

// The summary a list file holds is written straight as text, its values
// that every page shares written once: it reads exactly as the object the
// same document gives, on pages at any depth, also after any of its values
// changed since it was first written.
void TstDocumentContext::summaryTextReadsAsTheObject()
{
    QFETCH(QString, change);
    PreferencesData *preferences = PreferencesData::get();
    const QString language = preferences->generalLanguage();
    auto project = std::make_shared<ProjectContext>();
    const auto folder = makeNode(project, QStringLiteral("notes/index.html"), true, QStringLiteral("/project/notes"));
    const auto deep = makeNode(project, QStringLiteral("notes/inner/index.html"), true,
                               QStringLiteral("/project/notes/inner"));
    // Quotes and a blank in the path, and below it accents, a backslash, a tab and a character
    // outside the basic plane, exercise the escaping, which has to match Qt's byte for byte.
    const auto document = makeNode(project, QStringLiteral("notes/inner/b \"c\".html"));
    addChild(folder, deep);
    addChild(deep, document);
    document->setTitle(QStringLiteral("Été \"quoted\" \\ 😀"));
    document->setAuthorName(QStringLiteral("Ann\tLee"));
    document->setAuthorAvatar(QStringLiteral("/images/ann.png"));
    document->setCoverImageUrl(QStringLiteral("pics/cover.png"), true);
    document->setThumbnailUrl(QStringLiteral("pics/cover.png"), true);
    // 205 characters, so with the thumbnail it is cut at 120 and the end never shows. In the row
    // "no thumbnail" the limit falls away, and the newline at the end has to be written and
    // escaped too.
    document->setContentSummary(QString(200, QLatin1Char('w')) + QStringLiteral(" end\n"));
    document->setReadingTime(2.4);
    document->setCreationTime(QDateTime(QDate(2021, 1, 2), QTime(3, 4)));
    document->setLastModified(QDateTime(QDate(2022, 5, 6), QTime(7, 8), Qt::UTC));
    // The same document seen without a view, from a page at the top, one folder down and two
    // folders down. Picture addresses differ between these, while title, times or author stay the
    // same.
    const QList<std::shared_ptr<const PageView>> views = {
        nullptr,
        project->makeView(nullptr, QString(), QString()),
        project->makeView(folder, QString(), QStringLiteral("..")),
        project->makeView(deep, QString(), QStringLiteral("../..")),
    };
    // This first round also fills whatever the document remembers of its summary; without it the
    // change below would meet nothing that could be out of date.
    for (const auto &view : views)
        QCOMPARE(document->toSummaryJson(view), compactJson(document->toSummaryJsonObject(view)));

    // Changes exactly one value after the first writing. Some changes reach further than their own
    // key: dropping the thumbnail brings back the uncut summary, and clearing the creation time
    // must remove its texts. For the language, whichever of German and English is not in force is
    // chosen, so the row is a real change on either setting.
    if (change == QLatin1String("title"))
        document->setTitle(QStringLiteral("Another"));
    else if (change == QLatin1String("unlisted"))
        document->setIsUnlisted(true);
    else if (change == QLatin1String("draft"))
        document->setIsDraft(true);
    else if (change == QLatin1String("thumbnail"))
        document->setThumbnailUrl(QStringLiteral("/images/t.png"), false);
    else if (change == QLatin1String("no thumbnail"))
        document->setThumbnailUrl(QString(), false);
    else if (change == QLatin1String("times"))
        document->setCreationTime(QDateTime());
    else if (change == QLatin1String("reading time"))
        document->setReadingTime(0.2);
    else if (change == QLatin1String("summary"))
        document->setContentSummary(QString());
    else if (change == QLatin1String("author"))
        document->setAuthorName(QString());
    else if (change == QLatin1String("path"))
        document->setOutputPathRelativeToRoot(QStringLiteral("elsewhere.html"));
    else if (change == QLatin1String("language"))
        preferences->setGeneralLanguage(language == QLatin1String("de_DE") ? QStringLiteral("en_US")
                                                                           : QStringLiteral("de_DE"),
                                        false);
    // Keeps the text of the first view for the title check below. Comparing text and object alone
    // would also pass if both still carried the old title; looking for the new one rules that out.
    QByteArray first;
    for (const auto &view : views) {
        const QByteArray written = document->toSummaryJson(view);
        QCOMPARE(written, compactJson(document->toSummaryJsonObject(view)));
        if (first.isEmpty())
            first = written;
    }
    preferences->setGeneralLanguage(language, false);
    if (change == QLatin1String("title"))
        QVERIFY(first.contains("\"title\":\"Another\""));
    // The address of a picture follows the page's folder.
    QVERIFY(document->toSummaryJson(views.at(2)) != document->toSummaryJson(views.at(3)));
    // A folder's summary is written whole.
    QCOMPARE(deep->toSummaryJson(views.at(2)), compactJson(deep->toSummaryJsonObject(views.at(2))));
}

void TstDocumentContext::searchableTextReadsAsTheObject()
{
    auto project = std::make_shared<ProjectContext>();
    const auto document = makeNode(project, QStringLiteral("notes/é \"b\".html"));
    // Quotes, a backslash and characters beyond ASCII come out of the markup and must be escaped,
    // or left as they are, just as Qt does it.
    document->setHtmlContent(QStringLiteral("<p>Hello <b>big</b><br />\n  world &amp; \"more\" \\ 漢字</p>\n"));
    QCOMPARE(document->toSearchableJson(), compactJson(document->toSearchableJsonObject()));
    // The second comparison follows a first writing, so the new plain text and the removed title
    // both have to show up in the text as they do in the object.
    document->setPlainText(QStringLiteral("Made once\twith a tab"));
    document->setTitle(QString());
    QCOMPARE(document->toSearchableJson(), compactJson(document->toSearchableJsonObject()));
    const DocumentContext empty(project);
    QCOMPARE(empty.toSearchableJson(), compactJson(empty.toSearchableJsonObject()));
}

void TstDocumentContext::lookups()
{
    auto project = std::make_shared<ProjectContext>();
    // Full paths are given explicitly, since a folder's source is the directory itself:
    // "notes/2020/index.html" goes back to "/p/notes/2020" and not to a file in it.
    const auto notes = makeNode(project, QStringLiteral("notes/index.html"), true, QStringLiteral("/p/notes"));
    const auto year = makeNode(project, QStringLiteral("notes/2020/index.html"), true, QStringLiteral("/p/notes/2020"));
    const auto deep = makeNode(project, QStringLiteral("notes/2020/a.html"), false, QStringLiteral("/p/notes/2020/a.md"));
    const auto other = makeNode(project, QStringLiteral("notes/b.html"), false, QStringLiteral("/p/notes/b.md"));
    addChild(notes, year);
    addChild(year, deep);
    addChild(notes, other);

    QCOMPARE(notes->findSourceFile(QStringLiteral("notes/2020/index.html")), QStringLiteral("/p/notes/2020"));
    QCOMPARE(notes->findSourceFile(QStringLiteral("notes/2020/a.html")), QStringLiteral("/p/notes/2020/a.md"));
    // An output path that matches nothing gives an empty string.
    QCOMPARE(notes->findSourceFile(QStringLiteral("missing.html")), QString());
    QCOMPARE(notes->findChildByPath(QStringLiteral("/p/notes/2020/a.md")), deep);
    QCOMPARE(notes->findChildByPath(QStringLiteral("/p/notes/b.md")), other);
    // The search covers what lies below the node, so its own path finds nothing.
    QVERIFY(!notes->findChildByPath(QStringLiteral("/p/notes")));
    // The folder on the way exists but holds no such file; the answer is null and not the nearest
    // folder.
    QVERIFY(!notes->findChildByPath(QStringLiteral("/p/notes/2020/z.md")));
    // Components are compared whole: "/p/notes/20" is no parent of the year folder.
    QVERIFY(!notes->findChildByPath(QStringLiteral("/p/notes/20")));
}

void TstDocumentContext::documentFilePathsLeaveFoldersOut()
{
    auto project = std::make_shared<ProjectContext>();
    const auto folder = makeNode(project, QStringLiteral("f/index.html"), true, QStringLiteral("/p/f"));
    const auto empty = makeNode(project, QStringLiteral("f/e/index.html"), true, QStringLiteral("/p/f/e"));
    const auto document = makeNode(project, QStringLiteral("f/a.html"), false, QStringLiteral("/p/f/a.md"));
    addChild(folder, empty);
    addChild(folder, document);
    // The inner folder is empty and adds nothing, not even its own path. A folder without
    // documents gives an empty list, and a document gives just its own path.
    QCOMPARE(folder->documentFilePaths(), QStringList({"/p/f/a.md"}));
    QCOMPARE(empty->documentFilePaths(), QStringList());
    QCOMPARE(document->documentFilePaths(), QStringList({"/p/f/a.md"}));
}

// The class is declared in a source file and uses Q_OBJECT, so the code moc generates for it has
// to be included here, after the full declaration, or the program will not link.
QUILLORY_TEST_MAIN_CORE(TstDocumentContext)
#include "tst_documentcontext.moc"
