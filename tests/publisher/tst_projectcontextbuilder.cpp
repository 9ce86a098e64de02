/*
 * Checks the model that ProjectContextBuilder makes of a project folder: heading trees, ids in the
 * HTML, titles, covers, reading time, metadata, which folder entries are kept, and how long the
 * result lives. The tests on plain text call one builder method on a string. The others write real
 * files into a project folder, store database records where needed and then build, so whatever the
 * model should contain has to be on disk before that call. Results are compared as short strings
 * or path maps made by the helpers at the top. The tests share no state, since each one takes its
 * own folder from newProject().
 */
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/files/ProjectNodeType.h"
#include "core/markdown/MarkdownAhead.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/model/DocumentKeyProvider.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/SiteConfig.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

using DocumentPtr = std::shared_ptr<DocumentContext>;
using HeadingList = ProjectContextBuilder::HeadingList;

// Missing parent folders are created first, so a test can write a nested path such as
// posts/img/a.png directly. QVERIFY returns from this function alone: when the file can't be
// opened the test is marked as failed, but the caller still goes on with its next line.
void projectcontextbuilderWriteFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Going out of scope closes the file, so the text is on disk by the time the caller builds the
    // project.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// "A[B C] D": texts, children in brackets.
QString outline(const std::shared_ptr<HeadingList> &headings)
{
    // Siblings are joined by a space, and levels show up just as nesting: an h3 directly under an
    // h1 prints the same as an h2 there. Heading texts may hold spaces themselves, so "A B" can
    // stand for one heading or for two, and a test that must tell them apart has to look at the
    // list as well. An empty list gives an empty string.
    QStringList parts;
    for (const auto &heading : *headings) {
        QString part = heading->text();
        if (heading->hasChildren())
            part += QLatin1Char('[') + outline(heading->children()) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// Every heading's parent link points to the heading that holds it.
bool parentsAreConsistent(const std::shared_ptr<HeadingList> &headings,
                          const std::shared_ptr<HeadingContext> &parent = nullptr)
{
    // Root headings are checked against the default null parent, and each deeper step passes the
    // heading it came from. children() is dereferenced without asking hasChildren() first, so this
    // relies on a leaf returning an empty list and not null.
    for (const auto &heading : *headings) {
        if (heading->parent() != parent || !parentsAreConsistent(heading->children(), heading))
            return false;
    }
    return true;
}

// Gives exactly count words with single spaces between them, and an empty string for 0, so the
// reading time rows can be worked out by hand.
QString repeatWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QStringLiteral("word");
    return words.join(QLatin1Char(' '));
}

// Path -> title, HTML and heading outline of every document of a tree.
void collectPages(const std::shared_ptr<DocumentContext::DocumentList> &list, QMap<QString, QStringList> *pages)
{
    // Walks the tree depth-first and records folders as well as files. The values are read by
    // position later: 0 is the title, 1 the HTML, 2 the outline. The map sorts by path, so two
    // trees that differ just in the order of their pages compare equal. A null heading list is
    // recorded as an empty outline.
    for (const auto &document : *list) {
        pages->insert(document->fullDocumentPath(),
                      {document->title(), document->htmlContent(),
                       document->headings() ? outline(document->headings()) : QString()});
        if (document->children())
            collectPages(document->children(), pages);
    }
}

// Lists a single level in the order of the list, without going into children, so it can be used to
// check sorting.
QStringList titles(const std::shared_ptr<DocumentContext::DocumentList> &list)
{
    QStringList result;
    for (const auto &document : *list)
        result << document->title();
    return result;
}

// Reports which document files in some folders were opened while it watched.
class OpenWatcher
{
public:
    // inotify doesn't look into subfolders, so the caller has to name every folder that holds
    // documents. Events are queued from this point on, which means the watcher must be created
    // before the action it should observe. IN_NONBLOCK lets the later read return at once when the
    // queue is empty; without it openedDocuments() would wait for another event.
    explicit OpenWatcher(const QStringList &folders)
        : m_fd(inotify_init1(IN_NONBLOCK))
    {
        for (const QString &folder : folders)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    // Closing the descriptor also ends the watches that were added to it.
    ~OpenWatcher() { ::close(m_fd); }

    // Drains the queue, so a second call reports what happened since the first one. Names come
    // without their folder, and files of the same name in two watched folders would count as one.
    // The result is sorted so that it can be compared with a fixed list.
    QStringList openedDocuments() const
    {
        // One document causes several events, an open and one or more reads; the set reduces them
        // to a single name.
        QSet<QString> names;
        // The bytes are read through an inotify_event pointer below, so the buffer needs that
        // type's alignment.
        alignas(inotify_event) char buffer[8192];
        ssize_t length;
        // Ends on 0 or on -1, and -1 is what a non-blocking descriptor returns once nothing is
        // queued.
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            // One read can deliver many events of different sizes. Each is a fixed header followed
            // by len bytes of name, so the pointer has to move by both; moving by the header alone
            // would take name bytes for the next event.
            for (char *p = buffer; p < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                // len is 0 when the event concerns the watched folder itself. Otherwise the name
                // is padded with null bytes, and decoding stops at the first of them.
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // Listing a folder opens it too, and the builder has to list folders even when it
                // reads no document, so folder events must not count.
                if (!(event->mask & IN_ISDIR) && ProjectNodeType::isDocumentFile(name))
                    names.insert(name);
                p += sizeof(inotify_event) + event->len;
            }
        }
        QStringList sorted = names.values();
        sorted.sort();
        return sorted;
    }

private:
    int m_fd;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like a test plus
// _data runs before that test and fills a table, and the test then runs once per row. The strings
// given to addColumn must match the variable names and types in QFETCH, which is checked at run
// time and not by the compiler.
class TstProjectContextBuilder : public QObject
{
    Q_OBJECT

private slots:
    void headingsFromMarkdown_data();
    void headingsFromMarkdown();
    void headingsFromHtml_data();
    void headingsFromHtml();
    void headingIdsInTheContent_data();
    void headingIdsInTheContent();
    void headingIdsInALongDocument();
    void titleAndContent_data();
    void titleAndContent();
    void coverAndThumbnail_data();
    void coverAndThumbnail();
    void coverCaptionAndRichTextImages();
    void readingTime_data();
    void readingTime();
    void descriptionAndSummary_data();
    void descriptionAndSummary();
    void treeKeepsOnlySiteEntries();
    void metadataMergeAndAuthors();
    void structureOnlyReadsNoDocument();
    void largeProjectIsFreedWhenDropped();
    void markdownParsedAheadServesOnlyItsOwnText();

private:
    QString newProject(const QString &name);
};

QString TstProjectContextBuilder::newProject(const QString &name)
{
    return TestEnvironment::makeTempDir(name);
}

// Expected values use the notation of outline(). A heading belongs to the nearest earlier heading
// of a lower level number, whether or not levels were skipped.
void TstProjectContextBuilder::headingsFromMarkdown_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");
    // B (level 3) goes under A although level 2 was skipped. C (level 2) isn't deeper than B, so
    // it climbs back to A and becomes B's sibling, and D starts a new root: "A[B C] D".
    QTest::newRow("levels skip and climb") << "# A\n### B\n## C\n# D\n" << "A[B C] D";
    // C hangs under B, D returns to B's level under A, and E at level 1 is above the first root's
    // level 2, so it becomes a second root.
    QTest::newRow("deeper then shallower") << "## A\n### B\n#### C\n### D\n# E\n" << "A[B[C] D] E";
    QTest::newRow("first heading below level 1") << "## X\n# Y\n## Z\n" << "X Y[Z]";
    QTest::newRow("inline code keeps its text") << "# Use `x` now\n" << "Use x now";
    QTest::newRow("emphasis keeps its text") << "# *Big* day\n" << "Big day";
    // Underlined headings count like those with hash marks: a line of equals signs gives level 1
    // and a line of dashes level 2, so Sub ends up under Title.
    QTest::newRow("setext heading") << "Title\n=====\n\nSub\n---\n" << "Title[Sub]";
    QTest::newRow("no headings") << "Just text.\n" << "";
    // The headings are those of the page: the same parse, with its extensions
    // and with the marks next to emphasis markers kept.
    QTest::newRow("struck text keeps its text") << "# Old ~~price~~ now\n" << "Old price now";
    QTest::newRow("marks next to emphasis") << "# **Note:** read, then *write*.\n" << "Note: read, then write.";
    QTest::newRow("a task item is no heading") << "- [ ] # Buy\n\n# Shop\n" << "Shop";
}

void TstProjectContextBuilder::headingsFromMarkdown()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    // The project folder stays empty and the output path is an empty string, because
    // headingsFromMarkdown() works on the text it is given.
    ProjectContextBuilder builder(newProject(QStringLiteral("md")), QString(), Project());
    const auto headings = builder.headingsFromMarkdown(markdown);
    QCOMPARE(outline(headings), expected);
    QVERIFY(parentsAreConsistent(headings));
    // front() on an empty vector-like list is undefined, and the "no headings" row does give an
    // empty list. Numbering starts at 1, which the numbered ids in the page content build on.
    if (!headings->empty()) {
        QCOMPARE(headings->front()->id(), 1);
    }
}

void TstProjectContextBuilder::headingsFromHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // The same nesting rule as for Markdown applies here, and a tag with attributes such as class
    // is still recognised as a heading.
    QTest::newRow("one per line") << "<h1>A</h1>\n<h3 class=\"x\">B</h3>\n<h2>C</h2>\n<h1>D</h1>" << "A[B C] D";
    QTest::newRow("markup inside") << "<h2><span style=\"x\">Rich</span> title</h2>" << "Rich title";
    QTest::newRow("two on one line are one match") << "<h1>A</h1><h2>B</h2>" << "A B";
}

void TstProjectContextBuilder::headingsFromHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    ProjectContextBuilder builder(newProject(QStringLiteral("html")), QString(), Project());
    const auto headings = builder.headingsFromHtml(html);
    // outline() can't tell one heading "A B" from two headings, so this row checks the count and
    // the level of the first opening tag instead, and leaves before its expected column would be
    // compared.
    if (QByteArray(QTest::currentDataTag()) == "two on one line are one match") {
        // The greedy match runs to the last closing tag of the line.
        QCOMPARE(int(headings->size()), 1);
        QCOMPARE(headings->front()->level(), 1);
        return;
    }
    QCOMPARE(outline(headings), expected);
    QVERIFY(parentsAreConsistent(headings));
}

// Two ids are at work. The numbered one goes on the heading tag and ends in the heading's position
// among the Markdown headings; the plain one goes on an empty span inside it, so links written by
// hand still find the heading. The rows give the Markdown and the HTML separately, which allows
// HTML that doesn't match the Markdown.
void TstProjectContextBuilder::headingIdsInTheContent_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("cutTitle");
    QTest::addColumn<QString>("expected");
    // The %1 is filled before the heading text is appended, so percent signs in a heading, as in
    // "50% off", aren't taken for placeholders while the expected string is put together.
    const QString a = QStringLiteral("<span class=\"heading-anchor\" id=\"%1\"></span>");
    // Every heading keeps its own numbered id, also a second one alike and
    // one holding markup; the id authors write stands at its start, with
    // "-1" for a repeat, unless a numbered id of the page already has it.
    QTest::newRow("alike, markup, percent")
        << "## Same\n\ntext\n\n## Same\n\n### Deep *one*\n\n## 50% off\n"
        << "<h2>Same</h2>\n<p>text</p>\n<h2>Same</h2>\n<h3>Deep <em>one</em></h3>\n<h2>50% off</h2>" << ""
        << "<h2 id=\"same-1\">" + a.arg("same") + "Same</h2>\n<p>text</p>\n<h2 id=\"same-2\">Same</h2>\n"
           "<h3 id=\"deep-one-3\">" + a.arg("deep-one") + "Deep <em>one</em></h3>\n"
           "<h2 id=\"50%25-off-4\">" + a.arg("50-off") + "50% off</h2>";
    // Repeats are counted across levels: the h3 would be "a-1", which the h2 already holds as its
    // numbered id, so it goes without a span.
    QTest::newRow("same text at two levels")
        << "## A\n\n### A\n" << "<h2>A</h2>\n<h3>A</h3>" << ""
        << "<h2 id=\"a-1\">" + a.arg("a") + "A</h2>\n<h3 id=\"a-2\">A</h3>";
    // Here the repeat does get its span. The numbered ids are r-1, a-2, s-3 and a-4, so "a-1" is
    // still free for the second A.
    QTest::newRow("alike below two roots")
        << "# R\n\n## A\n\n# S\n\n## A\n" << "<h1>R</h1>\n<h2>A</h2>\n<h1>S</h1>\n<h2>A</h2>" << ""
        << "<h1 id=\"r-1\">" + a.arg("r") + "R</h1>\n<h2 id=\"a-2\">" + a.arg("a") + "A</h2>\n<h1 id=\"s-3\">"
               + a.arg("s") + "S</h1>\n<h2 id=\"a-4\">" + a.arg("a-1") + "A</h2>";
    // The heading text itself looks like QString placeholders. It has to come through unchanged,
    // which would fail if the text were passed through a later arg() call.
    QTest::newRow("placeholders stay text")
        << "## %1 and %2\n" << "<h2>%1 and %2</h2>" << ""
        << "<h2 id=\"%251-and-%252-1\">" + a.arg("1-and-2") + "%1 and %2</h2>";
    // The two id forms treat punctuation differently. In "Q&A: what's new?" the numbered id turns
    // the ampersand into a dash and encodes the colon, giving q-a%3A-whats-new-2, while the plain
    // one drops both and gives qa-whats-new.
    QTest::newRow("code and escaped characters")
        << "## Use `x` now\n\n## Q&A: what's new?\n" << "<h2>Use <code>x</code> now</h2>\n<h2>Q&amp;A: what's new?</h2>"
        << "" << "<h2 id=\"use-x-now-1\">" + a.arg("use-x-now") + "Use <code>x</code> now</h2>\n<h2 id=\"q-a%3A-whats-new-2\">"
               + a.arg("qa-whats-new") + "Q&amp;A: what's new?</h2>";
    // A heading written as HTML has no entry among the Markdown headings, so it gets a span but no
    // number, and Two is numbered 2 and not 3. If the raw heading used up an entry, the ids after
    // it would no longer agree with the heading list.
    QTest::newRow("heading written as HTML between two")
        << "## One\n\n<h2 align=\"center\">Raw</h2>\n\n## Two\n"
        << "<h2>One</h2>\n<h2 align=\"center\">Raw</h2>\n<h2>Two</h2>" << ""
        << "<h2 id=\"one-1\">" + a.arg("one") + "One</h2>\n<h2 align=\"center\">" + a.arg("raw") + "Raw</h2>\n<h2 id=\"two-2\">"
               + a.arg("two") + "Two</h2>";
    // The picture's alt text is part of the numbered id (logo-title-1) but not of the plain one
    // (title).
    QTest::newRow("picture in a heading") << "## ![logo](l.png) Title\n" << "<h2><img src=\"l.png\" alt=\"logo\" /> Title</h2>"
                                          << "" << "<h2 id=\"logo-title-1\">" + a.arg("title") + "<img src=\"l.png\" alt=\"logo\" /> Title</h2>";
    // The h1 was removed from the HTML but still holds number 1, so the h2 becomes guide-2.
    // Passing the removed title also counts it as the first use of "guide", which makes the plain
    // id of the h2 "guide-1".
    QTest::newRow("the title cut out counts for repeats")
        << "# Guide\n\n## Guide\n" << "<h2>Guide</h2>" << "Guide" << "<h2 id=\"guide-2\">" + a.arg("guide-1") + "Guide</h2>";
    // An opening tag without its closing tag must not swallow the real heading after it. The entry
    // for B has to go to the complete h2, and both stray tags stay as they are.
    QTest::newRow("tag never closed, then a heading")
        << "## B\n" << "<h2>open\n<p>B</p>\n<h2>B</h2><h2>" << ""
        << "<h2>open\n<p>B</p>\n<h2 id=\"b-1\">" + a.arg("b") + "B</h2><h2>";
    QTest::newRow("closing tag of another level")
        << "## C\n" << "<h2>C</h3>\n<h2>C</h2>" << "" << "<h2>C</h3>\n<h2 id=\"c-1\">" + a.arg("c") + "C</h2>";
    // There is one entry and two matching tags. The first takes it and becomes d-1; the second has
    // no number to take, and "d-1", the plain id a repeat would get, is in use by then.
    QTest::newRow("attributes kept; no record left")
        << "## D\n" << "<h2 class=\"x\">D</h2><H2>D</H2>" << ""
        << "<h2 class=\"x\" id=\"d-1\">" + a.arg("d") + "D</h2><H2>D</H2>";
    // A heading that already has an id keeps it and gets neither a number nor a span, which is
    // also what makes a second pass over a page harmless.
    QTest::newRow("an id of its own stays alone") << "## E\n" << "<h2 id=\"mine\">E</h2>" << "" << "<h2 id=\"mine\">E</h2>";
    QTest::newRow("empty heading gets no empty id") << "##\n" << "<h2></h2>" << "" << "<h2></h2>";
    QTest::newRow("no headings") << "text\n" << "<p>text</p>" << "" << "<p>text</p>";
}

void TstProjectContextBuilder::headingIdsInTheContent()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QFETCH(QString, cutTitle);
    QFETCH(QString, expected);
    ProjectContextBuilder builder(newProject(QStringLiteral("ids")), QString(), Project());
    const auto headings = builder.headingsFromMarkdown(markdown);
    // The entries come from the Markdown and are matched to tags in the HTML, so both describe the
    // same page in the same order.
    const QString result = builder.addHeadingIdsToHtml(*headings, html, cutTitle);
    QCOMPARE(result, expected);
    // A page that went through once is left as it is.
    QCOMPARE(builder.addHeadingIdsToHtml(*headings, result, cutTitle), result);
}

// Thousands of headings, most of them alike in pairs: every one gets its own
// id, in a page far too large for one replacement pass per heading.
void TstProjectContextBuilder::headingIdsInALongDocument()
{
    ProjectContextBuilder builder(newProject(QStringLiteral("long")), QString(), Project());
    const int count = 20000;
    // The three strings are built side by side: heading i has the text "Part i/2" and the number i
    // + 1. For i = 6 that is "Part 3" with the ids part-3-7 and part-3, and for i = 7 it is "Part
    // 3" again with part-3-8 and part-3-1.
    QString markdown;
    QString html;
    QString expected;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("Part %1").arg(i / 2);
        markdown += QStringLiteral("## ") + text + QStringLiteral("\n\n");
        html += QStringLiteral("<h2>") + text + QStringLiteral("</h2>\n");
        expected += QStringLiteral("<h2 id=\"part-%1-%2\">").arg(i / 2).arg(i + 1);
        // The second "Part 0" would be written "part-0-1", the numbered id
        // of the first.
        if (i != 1) {
            const QString written = i % 2 == 0 ? QStringLiteral("part-%1").arg(i / 2)
                                               : QStringLiteral("part-%1-1").arg(i / 2);
            expected += QStringLiteral("<span class=\"heading-anchor\" id=\"%1\"></span>").arg(written);
        }
        expected += text + QStringLiteral("</h2>\n");
    }
    const auto headings = builder.headingsFromMarkdown(markdown);
    // The headings share level 2, so they are all roots and the size of the top list is the full
    // count.
    QCOMPARE(int(headings->size()), count);
    QCOMPARE(builder.addHeadingIdsToHtml(*headings, html), expected);
}

// The title comes from the first heading when that is an h1, and that heading is then taken out of
// the content. Otherwise the title is the file name without its extension. An empty contentLacks
// means there is nothing to look for.
void TstProjectContextBuilder::titleAndContent_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("contentHas");
    QTest::addColumn<QString>("contentLacks");
    QTest::newRow("leading h1") << "a.md" << "# My Title\n\nBody text.\n" << "My Title" << "<p>Body text.</p>"
                                << "<h1";
    // The first heading is an h2, so it stays in the content with its ids, and the title falls
    // back to the file name.
    QTest::newRow("first heading h2") << "guide.md" << "## Part\n\nBody.\n" << "guide"
                                      << "<h2 id=\"part-1\"><span class=\"heading-anchor\" id=\"part\"></span>Part</h2>"
                                      << "<h1";
    // ".md" is removed from "notes.mdown" although it isn't the whole extension, which leaves
    // "notes" and "own", so the title is "notesown".
    QTest::newRow("extensions removed in order") << "notes.mdown" << "text\n" << "notesown" << "<p>text</p>" << "";
    QTest::newRow("removal is case-sensitive") << "Guide.MD" << "text\n" << "Guide.MD" << "<p>text</p>" << "";
    // The h1 needn't open the document. It still gives the title and is cut from the content,
    // while the text before it stays.
    QTest::newRow("first heading is a later h1") << "later.md" << "Intro\n\n# Late\n" << "Late" << "<p>Intro</p>"
                                                 << "<h1";
    // The title is the text of the h1 and not that of the title element in the head.
    QTest::newRow("rich text") << "letter.rtxt"
                               << "<html><head><title>t</title></head><body>\n<h1>Dear friend</h1>\n"
                                  "<p>Hello there</p>\n<!-- note -->\n</body></html>"
                               << "Dear friend" << "<p>Hello there</p>" << "note";
    QTest::newRow("code highlighted") << "code.md" << "```cpp\nint x = 1;\n```\n" << "code" << "style=" << "";
    QTest::newRow("comments removed") << "c.md" << "Text\n\n<!-- hidden -->\n" << "c" << "<p>Text</p>" << "hidden";
}

void TstProjectContextBuilder::titleAndContent()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, contentHas);
    QFETCH(QString, contentLacks);
    const QString project = newProject(QStringLiteral("title"));
    projectcontextbuilderWriteFile(project + QLatin1Char('/') + fileName, text);
    ProjectContextBuilder builder(project, project + QStringLiteral("/__output__"), Project());
    // A null site configuration is enough here, since title and content depend on the document
    // alone.
    const auto context = builder.build(nullptr);
    QCOMPARE(int(context->documents()->size()), 1);
    const DocumentPtr document = context->documents()->front();
    QCOMPARE(document->title(), title);
    QVERIFY2(document->htmlContent().contains(contentHas), qPrintable(document->htmlContent()));
    // Every string contains the empty string, so without this condition rows with an empty
    // contentLacks would fail.
    if (!contentLacks.isEmpty())
        QVERIFY2(!document->htmlContent().contains(contentLacks), qPrintable(document->htmlContent()));
    // The content starts right after a removed title line.
    QVERIFY(!document->htmlContent().startsWith(QLatin1Char('\n')));
}

// The page is posts/a.md, so its img/a.png is posts/img/a.png seen from the root, and with ".." as
// the way to the root the expected value is ../posts/img/a.png. An image that opens the document
// is taken as the cover and leaves the content, unless a cover is stored.
void TstProjectContextBuilder::coverAndThumbnail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("storedCover");
    QTest::addColumn<QString>("cover");     // key set value on a page one folder down
    QTest::addColumn<QString>("thumbnail"); // likewise
    QTest::addColumn<bool>("imageStays"); // the content still shows an image
    QTest::newRow("leading image, no cover") << "![](img/a.png)\n\nText\n" << "" << "../posts/img/a.png"
                                             << "../posts/img/a.png" << false;
    // "none" suppresses the cover but not the thumbnail, and the leading image still leaves the
    // content. This differs from an empty column, for which no record is stored at all.
    QTest::newRow("leading image, cover none") << "![](img/a.png)\n\nText\n" << "none" << ""
                                               << "../posts/img/a.png" << false;
    // A stored cover replaces the leading image for both cover and thumbnail, so that image stays
    // in the content. The path starting at the root becomes relative to the page.
    QTest::newRow("leading image, own cover") << "![](img/a.png)\n\nText\n" << "/images/c.png" << "../images/c.png"
                                              << "../images/c.png" << true;
    // An image further down isn't a cover, but it still serves as the thumbnail and stays where it
    // is.
    QTest::newRow("image later") << "Text\n\n![](img/a.png)\n" << "" << "" << "../posts/img/a.png" << true;
    // A web address is passed on unchanged, without the way to the root in front.
    QTest::newRow("web image") << "![](https://x.org/a.png)\n" << "" << "https://x.org/a.png"
                               << "https://x.org/a.png" << false;
    // A picture missing from the project is neither cover nor thumbnail.
    QTest::newRow("missing picture") << "![](img/gone.png)\n\nText\n" << "" << "" << "" << false;
    QTest::newRow("no image") << "Text\n" << "" << "" << "" << false;
}

void TstProjectContextBuilder::coverAndThumbnail()
{
    QFETCH(QString, text);
    QFETCH(QString, storedCover);
    QFETCH(QString, cover);
    QFETCH(QString, thumbnail);
    QFETCH(bool, imageStays);
    const QString project = newProject(QStringLiteral("cover"));
    const QString path = project + QStringLiteral("/posts/a.md");
    projectcontextbuilderWriteFile(path, text);
    // The file holds plain text and no image data, yet it is accepted as a picture, so what counts
    // for these rows is that the file exists.
    projectcontextbuilderWriteFile(project + QStringLiteral("/posts/img/a.png"), QStringLiteral("picture"));
    // The record has to be stored before build(), which is when the model takes its values.
    if (!storedCover.isEmpty()) {
        FileMetadata metadata(path);
        metadata.setCoverImageUrl(storedCover);
        ProjectConfigDatabase::create(project)->fileMetadataDao.addOrUpdate(metadata);
    }
    ProjectContextBuilder builder(project, QString(), Project());
    const auto context = builder.build(nullptr);
    const DocumentPtr document = context->findDocumentByPath(path);
    QVERIFY(document);
    // The current document and the way to the root are set before toHash() is called, because the
    // links in the key set are expected relative to that page.
    context->setCurrentDocument(document);
    context->setOutputRootRelativeToCurrent(QStringLiteral(".."));
    const QVariantHash hash = document->toHash();
    QCOMPARE(hash.value("coverImageUrl").toString(), cover);
    QCOMPARE(hash.value("thumbnailUrl").toString(), thumbnail);
    QCOMPARE(document->htmlContent().contains(QLatin1String("<img")), imageStays);
    // Taking out the image must not leave the empty paragraph it stood in.
    QVERIFY(!document->htmlContent().startsWith(QLatin1String("<p></p>")));
}

void TstProjectContextBuilder::coverCaptionAndRichTextImages()
{
    const QString project = newProject(QStringLiteral("caption"));
    const QString captioned = project + QStringLiteral("/captioned.md");
    const QString described = project + QStringLiteral("/described.md");
    const QString rich = project + QStringLiteral("/posts/letter.rtxt");
    // The caption is the line directly below the image, in the same paragraph, so it leaves the
    // content together with the image. The blank line ends it.
    projectcontextbuilderWriteFile(captioned, QStringLiteral("![](a.png)\nThe caption\n\nText\n"));
    projectcontextbuilderWriteFile(described, QStringLiteral("![](b.png)\nNot this one\n\nText\n"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/a.png"), QStringLiteral("picture"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/b.png"), QStringLiteral("picture"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/posts/img/c.png"), QStringLiteral("picture"));
    // The placeholder is filled with the project folder, so the image has an absolute path on this
    // machine, which must not end up in the page.
    projectcontextbuilderWriteFile(rich, QStringLiteral("<html><body><p><img src=\"%1/posts/img/c.png\" alt=\"c\" /></p>\n"
                                   "<p>Dear friend</p></body></html>")
                        .arg(project));
    // The stored record sets a description and no cover, so the test shows that a stored
    // description wins over the caption line in the document.
    FileMetadata metadata(described);
    metadata.setCoverImageDesc(QStringLiteral("Stored description"));
    ProjectConfigDatabase::create(project)->fileMetadataDao.addOrUpdate(metadata);

    ProjectContextBuilder builder(project, QString(), Project());
    const auto context = builder.build(nullptr);
    const DocumentPtr first = context->findDocumentByPath(captioned);
    QCOMPARE(first->coverImageUrl(), QStringLiteral("a.png"));
    // The text after the image's line break, the break itself dropped.
    QCOMPARE(first->coverImageDesc().trimmed(), QStringLiteral("The caption"));
    QVERIFY(!first->coverImageDesc().contains(QLatin1String("<br")));
    QVERIFY(!first->htmlContent().contains(QLatin1String("The caption")));
    QCOMPARE(context->findDocumentByPath(described)->coverImageDesc(), QStringLiteral("Stored description"));

    // Rich text: images inside the project become relative to the document first.
    const DocumentPtr letter = context->findDocumentByPath(rich);
    // These getters give the path relative to the document itself. The way to the root, seen in
    // coverAndThumbnail(), isn't part of it.
    QCOMPARE(letter->coverImageUrl(), QStringLiteral("img/c.png"));
    QCOMPARE(letter->thumbnailUrl(), QStringLiteral("img/c.png"));
    // There is no heading in the letter, so the title comes from letter.rtxt.
    QCOMPARE(letter->title(), QStringLiteral("letter"));
    QVERIFY(letter->htmlContent().contains(QLatin1String("Dear friend")));
    QVERIFY(!letter->htmlContent().contains(QLatin1String("<img")));
}

// The rows fix two rates, 380 CJK characters and 220 Latin words per minute, which add up. The
// mixed row is 110 / 220 + 190 / 380 = 0.5 + 0.5 = 1 minute.
void TstProjectContextBuilder::readingTime_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<double>("minutes");
    // Two characters each of kanji, hiragana and katakana, so a script that wasn't counted would
    // make the result too small.
    const QString cjk = QString::fromUtf8("漢字かなカナ");
    QString cjk380;
    // The text grows by six characters at a time and reaches 384, so it has to be cut back to
    // exactly 380.
    while (cjk380.size() < 380)
        cjk380 += cjk;
    cjk380.truncate(380);
    QTest::newRow("380 CJK characters") << "<p>" + cjk380 + "</p>" << 1.0;
    QTest::newRow("190 CJK characters") << "<p>" + cjk380.left(190) + "</p>" << 0.5;
    QTest::newRow("440 Latin words") << "<p>" + repeatWords(440) + "</p>" << 2.0;
    QTest::newRow("mixed") << "<p>" + repeatWords(110) + " " + cjk380.left(190) + "</p>" << 1.0;
    // The values inside the class attribute would add words if the tags weren't removed; the two
    // words of the text give 2 / 220.
    QTest::newRow("tags are not words") << "<h2 class=\"a b c\">two words</h2>" << 2.0 / 220.0;
}

void TstProjectContextBuilder::readingTime()
{
    QFETCH(QString, html);
    QFETCH(double, minutes);
    ProjectContextBuilder builder(newProject(QStringLiteral("read")), QString(), Project());
    // Results such as 2 / 220 have no exact binary form, so they are compared with a small
    // tolerance.
    QVERIFY2(qAbs(builder.getReadingTime(html) - minutes) < 1e-9, qPrintable(QString::number(builder.getReadingTime(html))));
}

// A description holds at most 320 characters. A summary is cut when the text is longer than 360,
// and the three dots come on top of that, so it can be 363 long. Both are trimmed after the cut.
void TstProjectContextBuilder::descriptionAndSummary_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("summary");
    const QString text320 = QString(320, QLatin1Char('a'));
    QTest::newRow("320 unchanged") << text320 << text320 << text320;
    QTest::newRow("321 cut to 320") << text320 + "b" << text320 << text320 + "b";
    // The first 320 characters are 319 letters and one space, so trimming leaves 319. The whole
    // text has 325 characters, below the limit of the summary, which keeps it with its spaces.
    QTest::newRow("cut then trimmed") << QString(319, 'a') + "  tail" << QString(319, 'a') << QString(319, 'a') + "  tail";
    const QString text360 = QString(360, QLatin1Char('c'));
    QTest::newRow("360 not shortened") << text360 << QString(320, 'c') << text360;
    QTest::newRow("361 shortened") << text360 + "d" << QString(320, 'c') << text360 + "...";
    // The text has 361 characters, one too many. The first 360 end in a space, which is trimmed
    // before the dots are added, so there is no gap between the last letter and the dots.
    QTest::newRow("summary trimmed before dots") << QString(359, 'e') + " f" << QString(320, 'e')
                                                 << QString(359, 'e') + "...";
}

void TstProjectContextBuilder::descriptionAndSummary()
{
    QFETCH(QString, plain);
    QFETCH(QString, description);
    QFETCH(QString, summary);
    ProjectContextBuilder builder(newProject(QStringLiteral("desc")), QString(), Project());
    QCOMPARE(builder.getPageDescription(plain), description);
    QCOMPARE(builder.getContentSummary(plain), summary);
}

void TstProjectContextBuilder::treeKeepsOnlySiteEntries()
{
    const QString project = newProject(QStringLiteral("tree"));
    const QString outside = newProject(QStringLiteral("outside"));
    projectcontextbuilderWriteFile(outside + QStringLiteral("/elsewhere.md"), QStringLiteral("x"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/old.md"), QStringLiteral("old"));
    // The order of files depends on their creation time, so old.md and new.md must not be created
    // within the same clock step; the check on "new" before "old" relies on this wait.
    TestEnvironment::waitUntilBornLaterThan(project + QStringLiteral("/old.md"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/getting-started/intro.md"), QStringLiteral("# Intro\n"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/new.md"), QStringLiteral("new"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/.hidden.md"), QStringLiteral("hidden"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/photo.png"), QStringLiteral("png"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/__site__/page.md"), QStringLiteral("site"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/__output__/index.md"), QStringLiteral("out"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/pdf/a.md"), QStringLiteral("pdf"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/site-out/a.md"), QStringLiteral("site out"));
    TestEnvironment::waitUntilBornLaterThan(project + QStringLiteral("/site-out/a.md"));
    QVERIFY(QDir().mkpath(project + QStringLiteral("/empty")));
    // The linked folder leads out of the project and must be left out as a whole, with
    // elsewhere.md in it.
    QVERIFY(QFile::link(outside, project + QStringLiteral("/linked")));
    // A linked document is published only when its target lies in the project.
    QVERIFY(QFile::link(outside + QStringLiteral("/elsewhere.md"), project + QStringLiteral("/linked-file.md")));
    QVERIFY(QFile::link(project + QStringLiteral("/getting-started/intro.md"), project + QStringLiteral("/alias.md")));

    // The folders pdf and site-out have ordinary names, so the builder can know them as output
    // just from this record. Without it their documents would be taken for pages of the site.
    Project record(project);
    record.setSiteOutputPath(project + QStringLiteral("/site-out"));
    record.setPdfOutputPath(project + QStringLiteral("/pdf"));
    ProjectContextBuilder builder(project, project + QStringLiteral("/__output__"), record);
    const auto context = builder.build(nullptr);

    // Folders first, then files newest first.
    const QStringList top = titles(context->documents());
    // QCOMPARE leaves the test on a mismatch, so the lines below can rely on index 0 being the
    // empty folder and index 1 "Getting started".
    QCOMPARE(top.mid(0, 2), QStringList({"Empty", "Getting started"}));
    // Compared as a set, since the place of alias.md among the files isn't fixed here. It shows up
    // as "Intro" because its text is read through the link.
    QCOMPARE(QSet<QString>(top.begin() + 2, top.end()), QSet<QString>({"new", "old", "Intro"}));
    QVERIFY(top.indexOf("new") < top.indexOf("old"));

    const DocumentPtr folder = context->documents()->at(1);
    QVERIFY(folder->isFolder());
    // A folder gets a page of its own beside it, getting-started.html, while its documents go into
    // getting-started/.
    QCOMPARE(folder->outputPathRelativeToRoot(), QStringLiteral("getting-started.html"));
    QCOMPARE(int(folder->children()->size()), 1);
    const DocumentPtr intro = folder->children()->front();
    QCOMPARE(intro->parent(), folder);
    QCOMPARE(intro->title(), QStringLiteral("Intro"));
    QCOMPARE(intro->outputPathRelativeToRoot(), QStringLiteral("getting-started/intro.html"));
    QVERIFY(!context->documents()->at(0)->hasChildren());
    // The four are old.md, new.md, alias.md and getting-started/intro.md; folders aren't counted.
    QCOMPARE(context->documentFilePaths().size(), 4);
    for (const QString &path : context->documentFilePaths())
        QVERIFY2(!path.contains(QLatin1String("__site__")) && !path.contains(QLatin1String("/pdf/"))
                     && !path.contains(QLatin1String("site-out")) && !path.contains(QLatin1String("__output__")),
                 qPrintable(path));

    // Asked directly for a single path, the builder gives null for an entry that doesn't belong to
    // the site, by the same rules as in the tree. An empty folder does belong to it.
    QVERIFY(!builder.toDocumentContext(context, project + QStringLiteral("/linked")));
    QVERIFY(!builder.toDocumentContext(context, project + QStringLiteral("/linked-file.md")));
    QVERIFY(!builder.toDocumentContext(context, project + QStringLiteral("/photo.png")));
    QVERIFY(builder.toDocumentContext(context, project + QStringLiteral("/empty")));
}

void TstProjectContextBuilder::metadataMergeAndAuthors()
{
    const QString project = newProject(QStringLiteral("meta"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/mine.md"), QStringLiteral("text"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/anon.md"), QStringLiteral("text"));
    {
        const auto database = ProjectConfigDatabase::create(project);
        // Project values are stored as JSON in the form SiteBlockData writes, so plain strings and
        // lists such as the menu go the same way.
        const auto store = [&database](const QString &name, const QVariant &value) {
            SiteBlockData data;
            data.setDataValue(value);
            ProjectMetadata metadata;
            metadata.setDataName(name);
            metadata.setDataJson(data.toJson());
            database->projectMetadataDao.addOrUpdate(metadata);
        };
        store(QStringLiteral("siteTitle"), QStringLiteral("From the project"));
        store(QStringLiteral("defaultAuthorAvatar"), QStringLiteral("/images/team.png"));
        store(QStringLiteral("menu"), QVariantList{QStringLiteral("{{outputRootRelativeToCurrent}}/a.html")});
        store(QStringLiteral("__PROJECTDISPLAYNAME__"), QStringLiteral("hidden"));
        database->projectMetadataDao.setGlobalContentTemplate(QStringLiteral("content_template.html"));
        FileMetadata mine(project + QStringLiteral("/mine.md"));
        mine.setAuthorName(QStringLiteral("Ann"));
        mine.setAuthorAvatar(QStringLiteral("https://x.org/ann.png"));
        database->fileMetadataDao.addOrUpdate(mine);
    }
    auto config = std::make_shared<SiteConfig>();
    // siteTitle stands in both sources and footer just here, so the test shows that the project's
    // value wins and that values found in the site alone still come through.
    config->setData({{"siteTitle", "From the site"}, {"footer", "Site footer"}});

    ProjectContextBuilder builder(project, QString(), Project());
    const auto context = builder.build(config);
    const QHash<QString, QVariant> metadata = context->metadata();
    QCOMPARE(metadata.value("siteTitle").toString(), QStringLiteral("From the project"));
    QCOMPARE(metadata.value("footer").toString(), QStringLiteral("Site footer"));
    // These names are used for internal records and must not reach the templates as ordinary site
    // values.
    for (const QString &reserved : {QStringLiteral("__PROJECTDISPLAYNAME__"), ProjectMetadata::PROJECT_DISPLAY_NAME,
                                    ProjectMetadata::GLOBAL_CONTENT_TEMPLATE})
        QVERIFY(!metadata.contains(reserved));
    // The placeholder stored in the menu is replaced with this value, also inside a list. The copy
    // taken above is older than this call, so metadata() has to be asked again.
    context->setOutputRootRelativeToCurrent(QStringLiteral(".."));
    QCOMPARE(context->metadata().value("menu").toList().value(0).toString(), QStringLiteral("../a.html"));

    const DocumentPtr mine = context->findDocumentByPath(project + QStringLiteral("/mine.md"));
    const DocumentPtr anon = context->findDocumentByPath(project + QStringLiteral("/anon.md"));
    QCOMPARE(mine->authorName(), QStringLiteral("Ann"));
    QCOMPARE(mine->authorAvatar(), QStringLiteral("https://x.org/ann.png"));
    // Without a record of its own, anon.md takes the name of the system user and the project's
    // default avatar, with the leading slash dropped from its path.
    QCOMPARE(anon->authorName(), FileMetadata::getOsUserName());
    QCOMPARE(anon->authorAvatar(), QStringLiteral("images/team.png"));
    QVERIFY(anon->creationTime().isValid() && anon->lastModified().isValid());

    // Without any avatar value the site's default picture is used.
    ProjectContextBuilder plain(project, QString(), Project());
    // The default avatar is looked up in the context and not in the database, so a context without
    // metadata leads to the built-in picture although the project still stores team.png.
    const auto bare = std::make_shared<ProjectContext>();
    QCOMPARE(plain.toDocumentContext(bare, project + QStringLiteral("/anon.md"))->authorAvatar(),
             QStringLiteral("images/default-avatar.jpg"));
}

void TstProjectContextBuilder::structureOnlyReadsNoDocument()
{
    const QString project = newProject(QStringLiteral("structure"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/folder/b.md"), QStringLiteral("# B\n\ntext"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/a.md"), QStringLiteral("# A\n\ntext"));
    projectcontextbuilderWriteFile(project + QStringLiteral("/c.rtxt"), QStringLiteral("<h1>C</h1>"));
    const QStringList folders{project, project + QStringLiteral("/folder")};

    // The second round is the control: it shows that the watcher does notice reads, without which
    // an empty result in the first round would prove nothing.
    for (const bool structureOnly : {true, false}) {
        ProjectContextBuilder builder(project, QString(), Project());
        builder.setStructureOnly(structureOnly);
        QCOMPARE(builder.structureOnly(), structureOnly);
        // Created after the files were written and before build(), so that just the opens caused
        // by the build are recorded.
        OpenWatcher watcher(folders);
        const auto context = builder.build(nullptr);
        // Taken right after the build, so nothing the checks below might touch can be mixed in.
        const QStringList opened = watcher.openedDocuments();
        QCOMPARE(context->documentFilePaths().size(), 3);
        if (!structureOnly) {
            // The watcher sees documents being read.
            QCOMPARE(opened, QStringList({"a.md", "b.md", "c.rtxt"}));
            continue;
        }
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(',')));
        // File system and database facts such as dates and author are still filled in, while
        // whatever needs the text stays empty. headings() is an empty list and not null.
        for (const QString &path : context->documentFilePaths()) {
            const DocumentPtr document = context->findDocumentByPath(path);
            QVERIFY(document->title().isEmpty());
            QVERIFY(document->htmlContent().isEmpty());
            QVERIFY(document->headings()->empty());
            QVERIFY(!document->authorName().isEmpty());
            QVERIFY(document->creationTime().isValid());
        }
        // A folder's title comes from its name, so it is there even when no document is read.
        QCOMPARE(context->documents()->front()->title(), QStringLiteral("Folder"));
    }
}

// Documents, headings and the context refer to one another as parent, child, current document and
// flat list. A cycle of shared pointers among them would keep the whole tree alive, so the test
// fills these links, drops the context and looks at weak pointers.
void TstProjectContextBuilder::largeProjectIsFreedWhenDropped()
{
    const QString project = newProject(QStringLiteral("large"));
    const int folders = 40;
    const int perFolder = 50;
    for (int f = 0; f < folders; ++f) {
        for (int d = 0; d < perFolder; ++d) {
            // The second arg() fills both places marked %2, so each document shows the picture
            // with its own number. The picture is written next to it, because a missing one would
            // give no thumbnail.
            projectcontextbuilderWriteFile(QStringLiteral("%1/part-%2/doc-%3.md").arg(project).arg(f).arg(d),
                      QStringLiteral("# Document %1 %2\n\n![](pic-%2.png)\n\n## Section\n\nSome words here.\n"
                                     "### Detail\n\nMore words.\n")
                          .arg(f)
                          .arg(d));
            projectcontextbuilderWriteFile(QStringLiteral("%1/part-%2/pic-%3.png").arg(project).arg(f).arg(d), QStringLiteral("picture"));
        }
    }
    // Weak pointers don't keep their objects alive, so they can be asked after the block whether
    // anything else still does.
    std::weak_ptr<ProjectContext> weakContext;
    std::vector<std::weak_ptr<DocumentContext>> weakDocuments;
    std::vector<std::weak_ptr<HeadingContext>> weakHeadings;
    {
        ProjectContextBuilder builder(project, QString(), Project());
        const auto context = builder.build(nullptr);
        QCOMPARE(context->documentFilePaths().size(), folders * perFolder);
        for (const auto &folder : *context->documents()) {
            // Fills the flat list of descendants, so those references exist too when the tree is
            // dropped.
            folder->refreshDescendantFlatList();
            weakDocuments.push_back(folder);
            for (const auto &document : *folder->children()) {
                weakDocuments.push_back(document);
                // This is the "Section" heading, which has both a parent and a child, "Detail", so
                // a cycle in either direction would keep it alive.
                weakHeadings.push_back(document->headings()->front()->children()->front());
            }
        }
        context->refreshDocumentFlatList();
        // Render a few pages' key sets as the generator would.
        const DocumentPtr first = context->documents()->front()->children()->front();
        QVERIFY(first->title().startsWith(QLatin1String("Document ")));
        QVERIFY(!first->htmlContent().contains(QLatin1String("<img")));
        QVERIFY(first->thumbnailUrl().startsWith(QLatin1String("pic-")));
        QVERIFY(first->headings()->front()->children()->front()->parent());
        // One document and one folder page are rendered. The last one is still set as the current
        // document when the context goes away, which is one more link that must not hold it.
        for (const auto &page : {first, context->documents()->back()}) {
            context->setCurrentDocument(page);
            context->setOutputRootRelativeToCurrent(QStringLiteral(".."));
            QVERIFY(!DocumentKeyProvider::materialize(context->toHash()).toHash().isEmpty());
        }
        weakContext = context;
    }
    QVERIFY(weakContext.expired());
    // 40 folders with 50 documents each, plus the folders themselves, make 2040 entries. The count
    // also makes sure that the loop below doesn't pass just because the list is empty.
    QCOMPARE(int(weakDocuments.size()), folders * (perFolder + 1));
    for (const auto &document : weakDocuments)
        QVERIFY(document.expired());
    for (const auto &heading : weakHeadings)
        QVERIFY(heading.expired());
}

// Documents saved after they were parsed ahead (changed, removed, added)
// read as they are now: the model is the one built without the ahead.
void TstProjectContextBuilder::markdownParsedAheadServesOnlyItsOwnText()
{
    const QString project = newProject(QStringLiteral("ahead"));
    // Even numbers lie in the project folder and odd ones in guide, so both levels are covered by
    // the parse ahead.
    const auto documentPath = [&](int i) {
        return project + (i % 2 ? QStringLiteral("/guide") : QString()) + QStringLiteral("/doc-%1.md").arg(i);
    };
    for (int i = 0; i < 12; ++i)
        projectcontextbuilderWriteFile(documentPath(i), QStringLiteral("# Doc %1\n\nText *%1* ~~old~~ www.example.org\n\n"
                                                                       "## Part\n\n- [x] done\n")
                                                            .arg(i));
    const auto ahead = std::make_shared<MarkdownAhead>(project);
    ahead->start();
    // All parsing must be finished before the files change; otherwise a document might be parsed
    // from its new text and the test wouldn't meet an outdated result.
    ahead->waitForAll();
    projectcontextbuilderWriteFile(documentPath(0), QStringLiteral("# Changed\n\nnew *text*\n"));
    // Just the mark in the box changes, from [x] to [ ], so the file keeps its length, and
    // comparing sizes wouldn't reveal the change.
    projectcontextbuilderWriteFile(documentPath(3), QStringLiteral("# Doc 3\n\nText *3* ~~old~~ www.example.org\n\n"
                                                                   "## Part\n\n- [ ] done\n"));
    QVERIFY(QFile::remove(documentPath(5)));
    projectcontextbuilderWriteFile(project + QStringLiteral("/guide/added.md"), QStringLiteral("# Added\n"));

    ProjectContextBuilder withAhead(project, project + QStringLiteral("/__output__"), Project(project));
    withAhead.setMarkdownAhead(ahead);
    QMap<QString, QStringList> pages;
    collectPages(withAhead.build(nullptr)->documents(), &pages);
    // The reference is built from the same files on disk without the ahead, so any outdated text
    // in the first model would show up as a difference.
    ProjectContextBuilder alone(project, project + QStringLiteral("/__output__"), Project(project));
    QMap<QString, QStringList> pagesAlone;
    collectPages(alone.build(nullptr)->documents(), &pagesAlone);
    QCOMPARE(pages, pagesAlone);
    // Of the 12 documents parsed ahead, 0 and 3 were changed and 5 was removed, which leaves 9
    // whose result could be used. added.md was written too late to be among them.
    QCOMPARE(withAhead.parsedAheadTaken(), 9);
    QCOMPARE(pages.value(documentPath(0)).value(0), QStringLiteral("Changed"));
    QVERIFY(pages.value(documentPath(3)).value(1).contains(QLatin1String("checkbox")));
    QVERIFY(pages.contains(project + QStringLiteral("/guide/added.md")));
    // A later build parses every document itself.
    withAhead.build(nullptr);
    QCOMPARE(withAhead.parsedAheadTaken(), 0);
}

// The class with Q_OBJECT is defined in this .cpp file, so its moc code has to be included here,
// after the class; Qt Test finds the slots through it.
QUILLORY_TEST_MAIN_CORE(TstProjectContextBuilder)
#include "tst_projectcontextbuilder.moc"
