// Exports a small project written the way real documentation is written
// (tables of contents with section links, repeated headings, code in
// headings, fences named by file suffix, quotes and ampersands, comments,
// pictures small and missing) with the built-in theme, and checks each case
// in the generated pages, list files and search index.

#include "publisher/site/ProjectSiteGenerator.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Gives the whole file as text, decoded from UTF-8. A file that cannot be opened yields an empty
// string rather than a failure, so callers notice it only through a check that expects some text.
QString siterealdocumentsReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // A leading byte order mark takes three bytes in UTF-8, and it is taken off before decoding so
    // that comparisons start at the first real character.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// Invalid JSON, or JSON whose top level is not an array, ends as an empty array. Lookups in it
// then find nothing, and the comparison that follows fails in the test itself.
QJsonArray readJsonArray(const QString &path)
{
    return QJsonDocument::fromJson(siterealdocumentsReadText(path).toUtf8()).array();
}

QSet<QString> idsOf(const QString &html)
{
    // The white space demanded before the name keeps attributes such as data-id from counting as
    // ids.
    static const QRegularExpression id(QStringLiteral("\\sid=\"([^\"]*)\""));
    QSet<QString> ids;
    for (QRegularExpressionMatchIterator it = id.globalMatch(html); it.hasNext();)
        ids.insert(it.next().captured(1));
    return ids;
}

// The pattern must hold a capture group, and only its first match is used. The dot also matches
// line breaks, so a pattern may span several lines of HTML. No match gives an empty string.
QString firstCapture(const QString &html, const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(html).captured(1);
}

// The distinct colours of the highlighted code block of one language.
QSet<QString> coloursOfBlock(const QString &html, const QString &language)
{
    // The closing quote is part of the search text, so asking for js does not stop at a block of
    // class language-json.
    const int start = html.indexOf(QStringLiteral("<code class=\"language-%1\">").arg(language));
    if (start < 0)
        return {};
    const int end = html.indexOf(QLatin1String("</code>"), start);
    // The character before the property name must not be a hyphen, which leaves background-color
    // out. Only lower-case colours of six hex digits are counted.
    static const QRegularExpression colour(QStringLiteral("[^-]color:(#[0-9a-f]{6})"));
    QSet<QString> colours;
    for (QRegularExpressionMatchIterator it = colour.globalMatch(html.mid(start, end - start)); it.hasNext();)
        colours.insert(it.next().captured(1));
    return colours;
}

// Returns the first entry whose string under the key equals the path, or an empty object. Reading
// a field of that empty object gives an empty string, so a missing entry shows up as missing text.
QJsonObject entryFor(const QJsonArray &entries, const QString &key, const QString &path)
{
    for (const QJsonValue &value : entries) {
        if (value.toObject().value(key).toString() == path)
            return value.toObject();
    }
    return {};
}

} // namespace

// One export feeds all the tests: initTestCase fills the output folder and the list of warnings,
// and the test functions only read them. They can therefore run singly or in any order.
class TstSiteRealDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sectionLinksLand_data();
    void sectionLinksLand();
    void headingIds();
    void markdownKeepsItsMeaning();
    void codeBlocksByFileSuffix_data();
    void codeBlocksByFileSuffix();
    void titlesKeepInlineCode();
    void descriptionsAndSummaries();
    void homePageDescriptionIsItsContent();
    void searchIndexIsPlainText();
    void pictures();

private:
    // The name is relative to the output root, as in articles/modules.html. A missing page reads
    // as an empty string, which would satisfy a check that some text is absent, so such checks
    // need the page's existence proved elsewhere.
    QString page(const QString &name) const { return siterealdocumentsReadText(m_out.filePath(name)); }

    QDir m_out;
    // Texts of the warnings logged during the export, kept because the capture itself ends with
    // initTestCase.
    QStringList m_warnings;
};

// Qt Test runs this before the first test function, and a failed check here keeps the others from
// running against an incomplete export.
void TstSiteRealDocuments::initTestCase()
{
    const QString fixture = QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/publisher/data/real-documents");
    QVERIFY(QFileInfo(fixture).isDir());
    // The export writes its database into the project: work on a copy.
    const QString project = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Real Documents"));
    QDirIterator it(fixture, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The path relative to the fixture is repeated below the project folder, so a file in the
        // fixture's articles folder lands in the copy's articles folder.
        const QString target = QDir(project).filePath(QDir(fixture).relativeFilePath(file));
        // QFile::copy does not create folders, so the parent of the target has to exist first.
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY(QFile::copy(file, target));
    }

    // The capture has to exist before the export starts, or warnings given along the way would not
    // be in the list read below.
    LogCapture log;
    ProjectSiteGenerator generator(project, QString(), QString());
    QVERIFY(generator.generate());
    m_warnings = log.texts(QtWarningMsg);
    m_out = QDir(generator.outputPath());
    // Later tests check that certain texts are absent from some of these pages, which an empty
    // read would also satisfy. Proving here that the files exist keeps those checks meaningful.
    for (const char *name : {"guide.html", "articles/modules.html", "articles/missing-picture.html", "articles.html", "index.html", "toc.html"})
        QVERIFY2(m_out.exists(QLatin1String(name)), name);
}

// Each row names the page holding the link, the href exactly as written there, the page it leads
// to and the id expected on that page. The target is relative to the output root, so
// ../guide.html#install in articles/modules.html is looked up in guide.html.
void TstSiteRealDocuments::sectionLinksLand_data()
{
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("targetPage");
    QTest::addColumn<QString>("id");
    QTest::newRow("table of contents") << "guide.html" << "#supported-platforms" << "guide.html" << "supported-platforms";
    QTest::newRow("second section") << "guide.html" << "#install" << "guide.html" << "install";
    QTest::newRow("repeated heading, first") << "guide.html" << "#usage" << "guide.html" << "usage";
    // The second of two equal headings is reached with the suffix -1, while the first keeps the
    // plain name.
    QTest::newRow("repeated heading, second") << "guide.html" << "#usage-1" << "guide.html" << "usage-1";
    QTest::newRow("heading with code") << "guide.html" << "#modules-nodemodule-api" << "guide.html"
                                       << "modules-nodemodule-api";
    QTest::newRow("heading with punctuation") << "guide.html" << "#qa-whats-new" << "guide.html" << "qa-whats-new";
    QTest::newRow("other document") << "articles/modules.html" << "../guide.html#install" << "guide.html" << "install";
    QTest::newRow("other document, sub-heading")
        << "guide.html" << "articles/modules.html#loading-modules" << "articles/modules.html" << "loading-modules";
}

// Links as authors write them, inside a document and from another one, name
// an id of the page they lead to.
void TstSiteRealDocuments::sectionLinksLand()
{
    QFETCH(QString, pageName);
    QFETCH(QString, href);
    QFETCH(QString, targetPage);
    QFETCH(QString, id);
    // The link must be present in the page before its target matters; otherwise a row could pass
    // on an id that nothing points to.
    QVERIFY2(page(pageName).contains(QStringLiteral("href=\"%1\"").arg(href)), qPrintable(href));
    QVERIFY2(idsOf(page(targetPage)).contains(id), qPrintable(id));
}

void TstSiteRealDocuments::headingIds()
{
    const QString guide = page(QStringLiteral("guide.html"));
    // Every heading of the content keeps its numbered id, also the one
    // holding code and the second of two alike; the id that authors write
    // stands at the start of the same heading.
    QVERIFY2(guide.contains(QLatin1String("<h2 id=\"supported-platforms-2\"><span class=\"heading-anchor\" "
                                          "id=\"supported-platforms\"></span>Supported platforms</h2>")),
             qPrintable(guide));
    // The number at the end of a heading's own id is not a count of equal headings: the two Usage
    // headings carry 4 and 6, while the ids that authors write for them are usage and usage-1.
    QVERIFY(guide.contains(QLatin1String("<h2 id=\"usage-4\"><span class=\"heading-anchor\" id=\"usage\"></span>")));
    QVERIFY(guide.contains(QLatin1String("<h2 id=\"usage-6\"><span class=\"heading-anchor\" id=\"usage-1\"></span>")));
    // The heading's own id holds its colons percent-encoded as %3A, whereas the id in the anchor
    // drops them. The code element stays in the visible heading.
    QVERIFY(guide.contains(QLatin1String("<h2 id=\"modules%3A-node%3Amodule-api-7\"><span class=\"heading-anchor\" "
                                         "id=\"modules-nodemodule-api\"></span>Modules: <code>node:module</code> API</h2>")));
    QVERIFY(guide.contains(QLatin1String("<h2 id=\"q-a%3A-whats-new-8\">")));
    // No id is given twice on a page.
    static const QRegularExpression id(QStringLiteral("\\sid=\"([^\"]*)\""));
    // A list keeps repeats, which the set returned by idsOf would hide. Two equal ids make the
    // list one longer than the set built from it, and the comparison fails.
    QStringList all;
    for (QRegularExpressionMatchIterator it = id.globalMatch(guide); it.hasNext();)
        all << it.next().captured(1);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
}

void TstSiteRealDocuments::markdownKeepsItsMeaning()
{
    const QString guide = page(QStringLiteral("guide.html"));
    // Lines of one paragraph stay hard breaks.
    QVERIFY(guide.contains(QLatin1String("on the BSDs<br />\nand on every other system")));
    // Underscore emphasis before Western punctuation stays emphasis; the
    // asterisk forms are unchanged.
    QVERIFY2(guide.contains(QLatin1String("<strong>before</strong>, the file name <em>after</em>.")), qPrintable(guide));
    QVERIFY(guide.contains(QLatin1String("<strong>this</strong>; or <em>that</em>?")));
    // The raw underscores must be gone as well, since the emphasised form could appear in one
    // place and the unconverted one in another.
    QVERIFY(!guide.contains(QLatin1String("__before__")));
    // A picture paragraph is a figure of its own, never inside a paragraph.
    static const QRegularExpression figureInParagraph(QStringLiteral("<p[^>]*>((?!</p>).)*<figure"),
                                                      QRegularExpression::DotMatchesEverythingOption);
    // Without a figure on the page, the search below would pass with nothing to examine.
    QVERIFY(page(QStringLiteral("articles/modules.html")).contains(QLatin1String("<figure")));
    // The pattern stops at the first closing paragraph tag, so a figure that follows a finished
    // paragraph is accepted, and one that comes before the closing tag is a match and fails.
    for (const char *name : {"guide.html", "articles/modules.html", "articles/missing-picture.html"})
        QVERIFY2(!figureInParagraph.match(page(QLatin1String(name))).hasMatch(), name);
    // The ticked task stays ticked.
    QVERIFY(guide.contains(QLatin1String("<li class=\"task-item\"><input type=\"checkbox\" checked=\"\" disabled=\"\" /> Ticked task")));
}

// The suffix serves as the row name and also as the language in the class of the code element, so
// js is looked up as language-js.
void TstSiteRealDocuments::codeBlocksByFileSuffix_data()
{
    QTest::addColumn<QString>("language");
    for (const char *language : {"js", "sh", "yml", "ts", "py", "mjs"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

void TstSiteRealDocuments::codeBlocksByFileSuffix()
{
    QFETCH(QString, language);
    const QSet<QString> colours = coloursOfBlock(page(QStringLiteral("guide.html")), language);
    // Two different colours are the sign that the block was highlighted. A block that is absent
    // gives an empty set and fails too, and the message lists the colours found.
    QVERIFY2(colours.size() > 1, qPrintable(QStringList(colours.values()).join(QLatin1Char(' '))));
}

void TstSiteRealDocuments::titlesKeepInlineCode()
{
    const QString modules = page(QStringLiteral("articles/modules.html"));
    QVERIFY2(modules.contains(QLatin1String("Modules: node:module API</title>")), qPrintable(modules.left(800)));
    // The bracket before the text and the closing tag right after it leave no room for a code
    // element, so the page title is plain text although a heading in the content keeps its code
    // markup.
    QVERIFY(modules.contains(QLatin1String(">Modules: node:module API</h1>")));
    const QJsonObject entry =
        entryFor(readJsonArray(m_out.filePath(QStringLiteral("lunr-documents.json"))), QStringLiteral("path"),
                 QStringLiteral("articles/modules.html"));
    QCOMPARE(entry.value(QStringLiteral("title")).toString(), QStringLiteral("Modules: node:module API"));
}

// Texts made from the content are escaped exactly once where they are
// written, hold no comment, keep words apart and end between words.
void TstSiteRealDocuments::descriptionsAndSummaries()
{
    const QString modules = page(QStringLiteral("articles/modules.html"));
    // The capture ends at the first raw quote. Were the quotes around module not escaped, it would
    // hold only the word before them, and the check on the beginning would fail.
    const QString description =
        firstCapture(modules, QStringLiteral("<meta name=\"description\" content=\"([^\"]*)\""));
    QVERIFY2(description.startsWith(QLatin1String("The &quot;module&quot; object &amp; its loaders: read this")),
             qPrintable(description));
    QVERIFY(!description.contains(QLatin1String("editors only")));
    QVERIFY(description.contains(QLatin1String("Kind regards, Plot")));

    const QString toc = page(QStringLiteral("toc.html"));
    QVERIFY2(toc.contains(QLatin1String("The &quot;module&quot; object &amp; its loaders")), qPrintable(toc));
    for (const QString &html : {modules, toc, page(QStringLiteral("index.html"))}) {
        // This is what a quote becomes when escaped twice: first &quot;, then its ampersand is
        // escaped again.
        QVERIFY(!html.contains(QLatin1String("&amp;quot;")));
        QVERIFY(!html.contains(QLatin1String("&amp;amp;")));
        QVERIFY(!html.contains(QLatin1String("&lt;!--")));
    }

    // The summaries of the list files (long, and short beside a thumbnail)
    // are cut between words of the document's text.
    const QJsonArray list = readJsonArray(m_out.filePath(QStringLiteral("document-list-1.json")));
    const QJsonArray index = readJsonArray(m_out.filePath(QStringLiteral("lunr-documents.json")));
    // The search index holds the document's text, so each summary can be compared with it as a
    // prefix.
    for (const char *name : {"articles/modules.html", "guide.html"}) {
        const QString summary = entryFor(list, QStringLiteral("outputPathRelativeToRoot"), QLatin1String(name))
                                    .value(QStringLiteral("contentSummary"))
                                    .toString();
        const QString text =
            entryFor(index, QStringLiteral("path"), QLatin1String(name)).value(QStringLiteral("content")).toString();
        QVERIFY2(summary.endsWith(QLatin1String("...")), qPrintable(summary));
        // Takes off the three dots. For the text "one two three" and the summary "one two...",
        // this leaves "one two", and the character at position 7 of the text is the space that
        // proves a cut between words.
        const QString cut = summary.chopped(3);
        // The text must be longer than the cut before the next check reads the character at that
        // position, which would otherwise lie past the end.
        QVERIFY2(text.startsWith(cut) && text.size() > cut.size(), qPrintable(cut));
        QVERIFY2(text.at(cut.size()) == QLatin1Char(' '), qPrintable(cut));
    }
    // JSON list files carry the quotes and the ampersand as plain characters, unlike the HTML
    // attribute checked above.
    QVERIFY(entryFor(list, QStringLiteral("outputPathRelativeToRoot"), QStringLiteral("articles/modules.html"))
                .value(QStringLiteral("contentSummary"))
                .toString()
                .startsWith(QLatin1String("The \"module\" object & its loaders")));
}

// The built-in home page: its description is the text of its main part
// after the heading, not its navigation, search form or footer.
void TstSiteRealDocuments::homePageDescriptionIsItsContent()
{
    const QString home = page(QStringLiteral("index.html"));
    const QString description = firstCapture(home, QStringLiteral("<meta name=\"description\" content=\"([^\"]*)\""));
    // Line breaks and runs of spaces inside the paragraph are reduced to single spaces before the
    // comparison with the description.
    const QString lead = firstCapture(home, QStringLiteral("<p class=\"hero__lead\">([^<]+)</p>")).simplified();
    // Every string starts with an empty one, so a lead that was not found would make the next
    // check pass.
    QVERIFY(!lead.isEmpty());
    QVERIFY2(description.startsWith(lead), qPrintable(description));
    const QString credit = firstCapture(home, QStringLiteral("<span class=\"site-credit__made\">([^<]+)</span>"));
    // The lazy match takes the first paragraph after the start of the footer block, even when
    // other markup or line breaks lie between.
    const QString about = firstCapture(home, QStringLiteral("<div class=\"site-footer__about\">.*?<p>([^<]+)</p>"));
    const QString searchLabel = firstCapture(home, QStringLiteral("<label[^>]*for=\"site-search-input\">([^<]+)</label>"));
    for (const QString &outside : {credit, about, searchLabel}) {
        // Every string also contains an empty one, so a text that was not found is reported here
        // as missing, not below as part of the description.
        QVERIFY(!outside.isEmpty());
        QVERIFY2(!description.contains(outside), qPrintable(outside));
    }
}

// Index content is compared after JSON decoding, so quotes and ampersands must appear as
// themselves, and no entity may be left in the text.
void TstSiteRealDocuments::searchIndexIsPlainText()
{
    const QJsonArray index = readJsonArray(m_out.filePath(QStringLiteral("lunr-documents.json")));
    const QString modules = entryFor(index, QStringLiteral("path"), QStringLiteral("articles/modules.html"))
                                .value(QStringLiteral("content"))
                                .toString();
    QVERIFY2(modules.startsWith(QLatin1String("The \"module\" object & its loaders")), qPrintable(modules));
    QVERIFY(modules.contains(QLatin1String("Kind regards, Plot")));
    QVERIFY(!modules.contains(QLatin1String("editors only")));
    QVERIFY(!modules.contains(QLatin1String("&quot;")));
    const QString guide = entryFor(index, QStringLiteral("path"), QStringLiteral("guide.html"))
                              .value(QStringLiteral("content"))
                              .toString();
    // The page has a hard break between these two lines, and in the index a space must stand in
    // its place so that the words do not run together.
    QVERIFY2(guide.contains(QLatin1String("the BSDs and on every other system")), qPrintable(guide));
}

void TstSiteRealDocuments::pictures()
{
    // The small picture is a thumbnail; the missing one is none, and the
    // export log says so.
    const QJsonArray list = readJsonArray(m_out.filePath(QStringLiteral("document-list-1.json")));
    QVERIFY(entryFor(list, QStringLiteral("outputPathRelativeToRoot"), QStringLiteral("articles/modules.html"))
                .value(QStringLiteral("thumbnailUrl"))
                .toString()
                .endsWith(QLatin1String("images/small.png")));
    const QJsonObject missing =
        entryFor(list, QStringLiteral("outputPathRelativeToRoot"), QStringLiteral("articles/missing-picture.html"));
    // An entry that was not found would lack a thumbnail as well, so the entry has to be there
    // before the field's absence means anything.
    QVERIFY(!missing.isEmpty());
    QVERIFY(!missing.contains(QStringLiteral("thumbnailUrl")));
    // The folder page's cards show the small picture and no box for the
    // missing one; the page itself gets no cover that cannot show.
    const QString folderPage = page(QStringLiteral("articles.html"));
    QVERIFY2(folderPage.contains(QLatin1String("images/small.png")), qPrintable(folderPage));
    QVERIFY(!folderPage.contains(QLatin1String("missing.png")));
    // Looks for the file name anywhere in the page, so an image tag, a link or a metadata field
    // naming it would each fail the check.
    QVERIFY(!page(QStringLiteral("articles/missing-picture.html")).contains(QLatin1String("missing.png")));
    bool warned = false;
    for (const QString &warning : qAsConst(m_warnings))
        warned = warned || (warning.contains(QLatin1String("images/missing.png")) && warning.contains(QLatin1String("Missing Picture.md")));
    QVERIFY2(warned, qPrintable(m_warnings.join(QLatin1Char('\n'))));
}

// The test class is declared with Q_OBJECT in a source file, so its moc output has to be included
// here, after the class definition.
QUILLORY_TEST_MAIN_CORE(TstSiteRealDocuments)
#include "tst_siterealdocuments.moc"
