/*
 * Feeds small pieces of HTML to the functions that finish a generated page and compares what comes
 * back, in most cases the whole text, so that a change outside the intended spot fails too.
 * Titles, task lists, attributes and template order are checked as plain strings. Injected scripts
 * are first searched for in the text and then, for pages whose head holds misleading content,
 * looked for in the tree that an HTML parser builds. The functions under test are called without
 * an object, apart from the site's key, which needs a generator for a given project and output
 * folder.
 */
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <gumbo.h>

#include <vector>

// Qt Test calls initTestCase() before the other slots and skips them if it fails, so the folder it
// makes can be relied on. That folder is the one piece of state the tests share.
class TstSitePageHtml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void generatePageTitle_data();
    void generatePageTitle();
    void pageTitleOfFolder();
    void adjustGFMTaskLists_data();
    void adjustGFMTaskLists();
    void taskItemsAreThoseOfTheEarlierPattern();
    void removeDataAttributes();
    void injectDocLayoutConfig();
    void injectRunningModeConfig_data();
    void injectRunningModeConfig();
    void scriptsNeedHeadEnd();
    void scriptsRunWhateverTheHeadSnippetsHold_data();
    void scriptsRunWhateverTheHeadSnippetsHold();
    void pagesNameTheirSite();
    void compareContentTemplateRelativePath_data();
    void compareContentTemplateRelativePath();

private:
    // Full path of an existing folder whose last part, "Field Notes", is the title expected of its
    // page.
    QString m_folder;
};

void TstSitePageHtml::initTestCase()
{
    // The temporary folder's own name cannot be foretold, so a folder with a fixed name is made
    // inside it.
    m_folder = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("Field Notes"));
    QVERIFY(QDir().mkpath(m_folder));
}

void TstSitePageHtml::generatePageTitle_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // Site name and heading are joined by " - ". With no h1 on the page the first h2 supplies the
    // heading, and the h3 is not used. Everything but the title must come back unchanged.
    QTest::newRow("logo name and first h2")
        << "<head><title>x</title></head><header><span class=\"logo__name\" id=\"n\">My Site</span></header>"
           "<h2 id=\"i\">Install</h2><h3>Later</h3>"
        << "<head><title>My Site - Install</title></head><header><span class=\"logo__name\" id=\"n\">My Site</span>"
           "</header><h2 id=\"i\">Install</h2><h3>Later</h3>";
    QTest::newRow("logo image alt") << "<title>x</title><img class=\"logo__img\" src=\"l.png\" alt=\"My Site\"><H1>Hello</H1>"
                                    << "<title>My Site - Hello</title><img class=\"logo__img\" src=\"l.png\" alt=\"My Site\"><H1>Hello</H1>";
    // The level counts before the position: an h2 is considered only if no h1 gives a text.
    QTest::newRow("h1 wins over an earlier h2") << "<title>x</title><h2>Second</h2><h1>First</h1>"
                                                << "<title>First</title><h2>Second</h2><h1>First</h1>";
    QTest::newRow("no heading, no site name") << "<title>Template</title><p>text</p>"
                                              << "<title>Template</title><p>text</p>";
    QTest::newRow("no heading") << "<title>x</title><span class=\"logo__name\">My Site</span>"
                                << "<title>My Site</title><span class=\"logo__name\">My Site</span>";
    QTest::newRow("no title element") << "<head></head><h1>Hello</h1>" << "<head></head><h1>Hello</h1>";
    // An empty title element is not filled, although there is a heading to fill it with.
    QTest::newRow("empty title element") << "<title></title><h1>Hello</h1>" << "<title></title><h1>Hello</h1>";
    // The heading holds what a regular expression's replacement text would treat as a reference,
    // \1. It must arrive as written, and the entity &amp;amp; must not be escaped a second time.
    QTest::newRow("title taken literally") << "<title>x</title><h1>Costs \\1 $1 &amp; more</h1>"
                                           << "<title>Costs \\1 $1 &amp; more</title><h1>Costs \\1 $1 &amp; more</h1>";
    QTest::newRow("inline code keeps its text")
        << "<title>x</title><h1 class=\"t\">Modules: <code>node:module</code> API</h1>"
        << "<title>Modules: node:module API</title><h1 class=\"t\">Modules: <code>node:module</code> API</h1>";
    // Tags are dropped and their text is kept, and a line break counts as a blank: "A ", "b" and
    // "\nc" give "A b c".
    QTest::newRow("anchor and emphasis in a heading")
        << "<title>x</title><h2 id=\"a-1\"><a id=\"a\"></a>A <em>b</em>\nc</h2>"
        << "<title>A b c</title><h2 id=\"a-1\"><a id=\"a\"></a>A <em>b</em>\nc</h2>";
    QTest::newRow("a heading without text is passed over")
        << "<title>x</title><h1><img src=\"l.png\"></h1><h1>Second</h1>"
        << "<title>Second</title><h1><img src=\"l.png\"></h1><h1>Second</h1>";
    // A title whose text holds an angle bracket is left as it is. Both others are replaced,
    // including the one after the heading.
    QTest::newRow("every title element, none with angle brackets")
        << "<title>a<b</title><title>x</title><h1>Hi</h1><title>y</title>"
        << "<title>a<b</title><title>Hi</title><h1>Hi</h1><title>Hi</title>";
    // The first candidate has no white space after "span" and the second has no text, so the third
    // supplies the name, though a line break stands before its class.
    QTest::newRow("site name span needs white space, class and text")
        << "<title>x</title><spanclass=\"logo__name\">A</span><span class=\"logo__name\"></span>"
           "<span\n class=\"logo__name\" id=\"n\">B</span><h2>C</h2>"
        << "<title>B - C</title><spanclass=\"logo__name\">A</span><span class=\"logo__name\"></span>"
           "<span\n class=\"logo__name\" id=\"n\">B</span><h2>C</h2>";
    // "h10" merely begins like h1, and "h1<b" goes on with neither white space nor a closing
    // bracket. The third tag counts: a tab may follow the name, and the closing tag may differ in
    // letter case.
    QTest::newRow("heading tags that are not headings of the level")
        << "<title>x</title><h10>No</h10><h1<b>>No</h1><h1\tclass=\"a\">Yes</H1>"
        << "<title>Yes</title><h10>No</h10><h1<b>>No</h1><h1\tclass=\"a\">Yes</H1>";
    QTest::newRow("an unclosed heading gives way to the next level")
        << "<title>x</title><h1>Open<h2>Two</h2>" << "<title>Two</title><h1>Open<h2>Two</h2>";
}

void TstSitePageHtml::generatePageTitle()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // The path names no folder, so the title has to come from the headings in the page.
    QCOMPARE(ProjectSiteGenerator::generatePageTitle(QStringLiteral("/nowhere/doc.md"), html), expected);
}

void TstSitePageHtml::pageTitleOfFolder()
{
    // A folder's page is named after the folder, whatever its headings say.
    const QString html = QStringLiteral("<title>t</title><span class=\"logo__name\">Garden</span><h1>Latest</h1>");
    // The h1 "Latest" is ignored, while the site name still goes in front.
    QCOMPARE(ProjectSiteGenerator::generatePageTitle(m_folder, html),
             QStringLiteral("<title>Garden - Field Notes</title><span class=\"logo__name\">Garden</span><h1>Latest</h1>"));
}

void TstSitePageHtml::adjustGFMTaskLists_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // The class goes into the li tag. A line break between the tag and its input does not matter
    // and is kept.
    QTest::newRow("task items") << "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> a</li>\n"
                                   "<li>\n<input type=\"checkbox\" checked=\"\" disabled=\"\" /> b</li>\n</ul>"
                                << "<ul>\n<li class=\"task-item\"><input type=\"checkbox\" disabled=\"\" /> a</li>\n"
                                   "<li class=\"task-item\">\n<input type=\"checkbox\" checked=\"\" disabled=\"\" /> b</li>\n</ul>";
    // The input must be the first thing in the item; text before it makes it an ordinary one.
    QTest::newRow("plain item") << "<ul><li>a <input type=\"checkbox\" /></li></ul>"
                                << "<ul><li>a <input type=\"checkbox\" /></li></ul>";
    // White space is the ASCII kind (tab to carriage return, blank); the
    // input closes with "/>" before any other angle bracket.
    QTest::newRow("tab, vertical tab, form feed") << "<li>\t\v\f\r\n <input type=\"checkbox\"/>x</li>"
                                                  << "<li class=\"task-item\">\t\v\f\r\n <input type=\"checkbox\"/>x</li>";
    // U+00A0 is white space in Unicode but not in ASCII, so the item stays unmarked.
    QTest::newRow("no-break space") << QString::fromUtf8("<li>\u00a0<input type=\"checkbox\" /></li>")
                                    << QString::fromUtf8("<li>\u00a0<input type=\"checkbox\" /></li>");
    // The second item does end in "/>", but the bracket within its title comes first, so the
    // search stops there.
    QTest::newRow("not closed by />") << "<li><input type=\"checkbox\"></li><li><input type=\"checkbox\" title=\"a>b\" /></li>"
                                      << "<li><input type=\"checkbox\"></li><li><input type=\"checkbox\" title=\"a>b\" /></li>";
    QTest::newRow("item with attributes") << "<li class=\"x\"><input type=\"checkbox\" /></li>"
                                          << "<li class=\"x\"><input type=\"checkbox\" /></li>";
    // An li directly followed by another li is not marked, but the inner one is. The last li has
    // nothing after it, so the search meets the end of the text right behind the tag.
    QTest::newRow("nested and in a row")
        << "<li><li><input type=\"checkbox\" /><li><input type=\"checkbox\" checked=\"\" /><li>"
        << "<li><li class=\"task-item\"><input type=\"checkbox\" /><li class=\"task-item\"><input type=\"checkbox\" "
           "checked=\"\" /><li>";
    // The text breaks off between "/" and ">": the search has to stop at the end and return the
    // page unchanged.
    QTest::newRow("at the end") << "<li> <input type=\"checkbox\" /" << "<li> <input type=\"checkbox\" /";
}

void TstSitePageHtml::adjustGFMTaskLists()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(ProjectSiteGenerator::adjustGFMTaskLists(html), expected);
}

// Pages stitched from the pieces of task items (and of near misses) get
// their items marked as the earlier regular expression marked them.
void TstSitePageHtml::taskItemsAreThoseOfTheEarlierPattern()
{
    // The expression splits a task item right after "<li", so the class can be put between the two
    // groups. Its \s matches ASCII white space only, as Unicode properties are not switched on.
    // Being static, it is compiled once for all rounds.
    static const QRegularExpression taskItem(QStringLiteral("(<li)(>\\s*<input type=\"checkbox\"[^<>]*/>)"));
    // Some pieces are whole tags and some are fragments, so a match can arise across a seam, for
    // example from "<li" and ">", and can just as well be spoilt by a stray bracket or a no-break
    // space.
    const QStringList pieces = {QStringLiteral("<li>"), QStringLiteral("<li"), QStringLiteral(">"),
                                QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\t\v\f\r"),
                                QStringLiteral("\u00a0"), QStringLiteral("<input type=\"checkbox\""),
                                QStringLiteral(" disabled=\"\""), QStringLiteral("/>"), QStringLiteral("/"),
                                QStringLiteral("<"), QStringLiteral("x"), QStringLiteral("</li>")};
    // The fixed seed gives the same pages in every run, so a failing round can be repeated.
    QRandomGenerator random(20261228);
    for (int round = 0; round < 20000; ++round) {
        QString page;
        // bounded(16) gives 0 to 15, so a page has between 1 and 16 pieces.
        for (int n = 1 + random.bounded(16); n > 0; --n)
            page += pieces.at(random.bounded(int(pieces.size())));
        QString expected = page;
        // The expression cannot match without this text, so such a page is expected to come back
        // as it is. For "<li><input type="checkbox"/>" the expected page starts with <li
        // class="task-item">.
        if (page.contains(QLatin1String("<input type=\"checkbox\"")))
            expected.replace(taskItem, QStringLiteral("\\1 class=\"task-item\"\\2"));
        QCOMPARE(ProjectSiteGenerator::adjustGFMTaskLists(page), expected);
    }
}

void TstSitePageHtml::removeDataAttributes()
{
    // The line break before data-name has to go along with the attribute. data-removable is also
    // the beginning of data-removable-names, so a match on the shorter name must not leave a part
    // of the longer one behind.
    const QString html = QStringLiteral(
        "<div class=\"b\" data-block-id=\"3\"\n data-name=\"hero\" data-type=\"text\" data-scope=\"page\" "
        "data-stylable=\"true\" data-removable=\"1\" data-removable-names=\"a,b\" data-preview-desc=\"d\" "
        "data-page-template-id=\"7\" data-code-editable=\"\" data-other=\"kept\">x</div>");
    QCOMPARE(ProjectSiteGenerator::removeDataAttributes(html),
             QStringLiteral("<div class=\"b\" data-other=\"kept\">x</div>"));
    // Only attributes: the same names in text, without white space before
    // them or without a value, stay; so does a page without any.
    const QString text = QStringLiteral("data-name=\"a\" <p>x-data-name=\"b\" data-name c data-names=\"d\"</p>");
    QCOMPARE(ProjectSiteGenerator::removeDataAttributes(text), text);
    // Each attribute takes the white space before it along, be it a blank or a tab, so nothing is
    // left between "p" and the bracket.
    QCOMPARE(ProjectSiteGenerator::removeDataAttributes(QStringLiteral("<p data-type=\"t\"\tdata-scope=\"s\">")),
             QStringLiteral("<p>"));
}

void TstSitePageHtml::injectDocLayoutConfig()
{
    // The body holds a second </head>, so an insertion before every end of head, or before the
    // last one, would show.
    const QString html = QStringLiteral("<html><head><title>t</title></head><body></head></body></html>");
    const QString result = ProjectSiteGenerator::injectDocLayoutConfig(html);
    const int script = result.indexOf(QStringLiteral("doc_layout_plugin"));
    QVERIFY2(script > 0, qPrintable(result));
    // The key may stand with or without quotes and with any spacing, so the check does not hang on
    // how the settings are written out.
    QVERIFY(result.contains(QRegularExpression(QStringLiteral("enabled[\"']?\\s*:\\s*true"))));
    // Inserted before the first end of head only.
    QVERIFY(script < result.indexOf(QStringLiteral("</head>")));
    QCOMPARE(result.count(QStringLiteral("doc_layout_plugin")), 1);
    QVERIFY(result.startsWith(QStringLiteral("<html><head><title>t</title><script")));
    // From the first end of head onwards the page is unchanged, so the script ends right before
    // it.
    QVERIFY(result.endsWith(QStringLiteral("</head><body></head></body></html>")));
}

void TstSitePageHtml::injectRunningModeConfig_data()
{
    QTest::addColumn<bool>("isContentPage");
    QTest::addColumn<bool>("isDirectoryPage");
    QTest::addColumn<QString>("pageTemplate");
    // The flags and the template's path are independent arguments; the custom page has neither
    // flag set and no template. Qt Test turns the plain literals into QString for this column.
    QTest::newRow("content page") << true << false << "content_template_1_blog.html";
    QTest::newRow("directory page") << false << true << "blog/directory_template.html";
    QTest::newRow("custom page") << false << false << "";
}

void TstSitePageHtml::injectRunningModeConfig()
{
    QFETCH(bool, isContentPage);
    QFETCH(bool, isDirectoryPage);
    QFETCH(QString, pageTemplate);
    const QString html = QStringLiteral("<html><head><title>t</title></head><body>b</body></html>");
    // The stamp does not fit into 32 bits. It has to come out in full, as decimal digits.
    const QString result = ProjectSiteGenerator::injectRunningModeConfig(
        html, QStringLiteral("Notes/First Steps.md"), Q_INT64_C(1700000000123), isContentPage, isDirectoryPage,
        pageTemplate);

    const int script = result.indexOf(QStringLiteral("live_reload_plugin"));
    QVERIFY2(script > 0, qPrintable(result));
    QVERIFY(script < result.indexOf(QStringLiteral("</head>")));
    QVERIFY(result.contains(QStringLiteral("site_builder_plugin")));
    QVERIFY(result.contains(QStringLiteral("/__api__/ws")));
    QVERIFY(result.contains(QStringLiteral("/updates")));
    // The local server reads the source file and the stamp back in this form.
    const QRegularExpression stamp(
        QStringLiteral("source_file:\\s*\"(.+)\",\\s*project_last_modified:\\s*\"([\\d]+)\""));
    const QRegularExpressionMatch match = stamp.match(result);
    QVERIFY2(match.hasMatch(), qPrintable(result));
    QCOMPARE(match.captured(1), QStringLiteral("Notes/First Steps.md"));
    QCOMPARE(match.captured(2), QStringLiteral("1700000000123"));

    // Returns the first quoted value written after a name and a colon. The two flags are thus
    // expected as the quoted words "true" and "false", not as bare values.
    auto value = [&result](const QString &name) {
        const QRegularExpression pattern(name + QStringLiteral(":\\s*\"([^\"]*)\""));
        return pattern.match(result).captured(1);
    };
    QCOMPARE(value(QStringLiteral("is_content_page")), isContentPage ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(value(QStringLiteral("is_directory_page")),
             isDirectoryPage ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(value(QStringLiteral("page_template")), pageTemplate);
}

// The end of the head is searched for in lower case. With </HEAD> there is no place to insert at,
// and both functions return the page untouched instead of putting the scripts elsewhere.
void TstSitePageHtml::scriptsNeedHeadEnd()
{
    const QString html = QStringLiteral("<html><HEAD><title>t</title></HEAD><body></body></html>");
    QCOMPARE(ProjectSiteGenerator::injectDocLayoutConfig(html), html);
    QCOMPARE(ProjectSiteGenerator::injectRunningModeConfig(html, QStringLiteral("a.md"), 1, true, false, QString()),
             html);
}

namespace {
// The texts and sources of the scripts an HTML parser reads as running
// elements of the page (outside templates, comments, attributes, raw text).
QStringList runningScripts(const QString &html)
{
    // Searching the text cannot tell a script that runs from one that landed inside a comment, an
    // attribute or another script, so the page is parsed and the tree is walked. The result is in
    // the order of the walk, not of the page; the callers only filter it and look things up.
    QStringList scripts;
    const QByteArray bytes = html.toUtf8();
    // The tree refers into the parsed bytes, so they must live until it is destroyed.
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    // Nodes still to be visited are kept on a stack instead of recursing, so deep nesting costs no
    // call stack.
    std::vector<const GumboNode *> open{output->root};
    while (!open.empty()) {
        const GumboNode *node = open.back();
        open.pop_back();
        // Text and comments have no children to follow. The children of a template are not pushed,
        // so a script inside one is not counted.
        if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag == GUMBO_TAG_TEMPLATE)
            continue;
        const GumboElement &element = node->v.element;
        if (element.tag == GUMBO_TAG_SCRIPT && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            QString text;
            // Source and text go into one string. A script with nothing but a src attribute
            // therefore yields exactly that path, which the lookups of whole entries below depend
            // on.
            if (const GumboAttribute *source = gumbo_get_attribute(&element.attributes, "src"))
                text = QString::fromUtf8(source->value);
            for (unsigned int i = 0; i < element.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT)
                    text += QString::fromUtf8(child->v.text.text);
            }
            scripts << text;
        }
        for (unsigned int i = 0; i < element.children.length; ++i)
            open.push_back(static_cast<const GumboNode *>(element.children.data[i]));
    }
    // Frees the whole tree. The texts were copied into QString before, so the list stays valid.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return scripts;
}
} // namespace

void TstSitePageHtml::scriptsRunWhateverTheHeadSnippetsHold_data()
{
    QTest::addColumn<QString>("afterHeadStart");
    QTest::addColumn<QString>("beforeHeadEnd");
    // With both snippets empty, this row shows that the bare page works, so a failure in another
    // row comes from its snippet.
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("a comment naming the end of the head, at its start")
        << QStringLiteral("<!-- keep this block right before </head> -->") << QString();
    QTest::newRow("a comment naming the end of the head, at its end")
        << QString() << QStringLiteral("<!-- site statistics (put before </head>) -->");
    // Within a script the parser takes "</head>" as plain text up to the closing script tag, so
    // scripts inserted there would become part of the string.
    QTest::newRow("a script holding the words")
        << QString() << QStringLiteral("<script>var marker = \"</head>\";</script>");
    QTest::newRow("an attribute holding the words") << QStringLiteral("<meta content=\"</head>\">") << QString();
    QTest::newRow("a style holding them, and a comment")
        << QStringLiteral("<style>/* </head> */</style>") << QStringLiteral("<!-- </HEAD> </head> -->");
    // A div cannot stand in the head, so the parser closes the head and opens the body before it.
    // Scripts inserted after it land in the body and still have to run.
    QTest::newRow("an element that ends the head early")
        << QString() << QStringLiteral("<div>banner</div><!-- </head> -->");
}

// The second function gets the result of the first, so the page carries both sets of scripts, and
// the place for the later ones is found with the earlier one already in it.
void TstSitePageHtml::scriptsRunWhateverTheHeadSnippetsHold()
{
    QFETCH(QString, afterHeadStart);
    QFETCH(QString, beforeHeadEnd);
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n") + afterHeadStart
        + QStringLiteral("\n<title>t</title>\n") + beforeHeadEnd
        + QStringLiteral("\n</head>\n<body class=\"site\">\n<p>b</p>\n</body>\n</html>\n");
    // The export's layout script, and the local server's scripts.
    const QString exported = ProjectSiteGenerator::injectDocLayoutConfig(html);
    // Exactly one running script may name the plugin: none means that it was swallowed by a
    // snippet, two that it was inserted twice.
    QVERIFY2(runningScripts(exported).filter(QStringLiteral("doc_layout_plugin")).size() == 1, qPrintable(exported));
    const QString served = ProjectSiteGenerator::injectRunningModeConfig(exported, QStringLiteral("a.md"), 1, true,
                                                                         false, QString());
    const QStringList scripts = runningScripts(served);
    QVERIFY2(scripts.filter(QStringLiteral("live_reload_plugin")).size() == 1, qPrintable(served));
    // This looks for an entry equal to the path, so the script must be a running element with this
    // src and no text of its own.
    QVERIFY2(scripts.contains(QStringLiteral("/plugins/designer.js")), qPrintable(served));
    QVERIFY2(scripts.contains(QStringLiteral("/plugins/designer-helpers.js")), qPrintable(served));
    // What the snippets hold stays as written.
    QVERIFY(served.contains(afterHeadStart));
    QVERIFY(served.contains(beforeHeadEnd));
}

void TstSitePageHtml::pagesNameTheirSite()
{
    // The key must depend on both the project and the output folder, and on nothing that differs
    // between two generators made for the same pair. The second object built from first and output
    // checks the latter.
    const QString first = TestEnvironment::makeTempDir(QStringLiteral("first"));
    const QString second = TestEnvironment::makeTempDir(QStringLiteral("second"));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    const QString key = ProjectSiteGenerator(first, output, QString()).siteKey();
    QVERIFY(!key.isEmpty());
    QCOMPARE(ProjectSiteGenerator(first, output, QString()).siteKey(), key);
    // Another project, or the same one served from another folder.
    QVERIFY(ProjectSiteGenerator(second, output, QString()).siteKey() != key);
    QVERIFY(ProjectSiteGenerator(first, second, QString()).siteKey() != key);
    // The key is written into served pages, so the word given for the project's folder must not
    // appear in it.
    QVERIFY(!key.contains(QStringLiteral("first")));
    const QString html = QStringLiteral("<html><head><title>t</title></head><body>b</body></html>");
    const QString served =
        ProjectSiteGenerator::injectRunningModeConfig(html, QStringLiteral("a.md"), 1, true, false, QString(), key);
    // The key is the last argument and may be left out, as the other tests do. When given, it is
    // written as a quoted site_key field.
    QVERIFY2(served.contains(QStringLiteral("site_key: \"%1\"").arg(key)), qPrintable(served));
}

void TstSitePageHtml::compareContentTemplateRelativePath_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("expected");
    // The path with more folders comes first: one slash against none. The next row asks the same
    // pair the other way round and must get false.
    QTest::newRow("deeper first") << "blog/content_template_x.html" << "content_template_1_blog.html" << true;
    QTest::newRow("shallower later") << "content_template_1_blog.html" << "blog/content_template_x.html" << false;
    // By character codes "B" (66) would come before "a" (97), so the expected order holds only if
    // letter case is ignored.
    QTest::newRow("letter case ignored") << "content_template_a.html" << "content_template_B.html" << true;
    QTest::newRow("letter case ignored, reversed") << "content_template_B.html" << "content_template_a.html" << false;
    // Equal paths give false in either position, as a sort requires of its comparison; answering
    // true would make each come before the other.
    QTest::newRow("equal keys") << "a/content_template.html" << "a/content_template.html" << false;
    QTest::newRow("equal but for case") << "Content_template.html" << "content_template.html" << false;
}

void TstSitePageHtml::compareContentTemplateRelativePath()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, expected);
    QCOMPARE(ProjectSiteGenerator::compareContentTemplateRelativePath(first, second), expected);
}

// As the class is defined in this source file, its moc code has to be included after it.
QUILLORY_TEST_MAIN_CORE(TstSitePageHtml)
#include "tst_sitepagehtml.moc"
