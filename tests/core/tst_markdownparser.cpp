/*
 * Checks the conversion of Markdown to HTML against expected strings, both as a whole and step by
 * step. Punctuation marks that touch an emphasis marker are swapped for QYPUNC words before
 * cmark-gfm parses the text, and the marks are put back in the rendered HTML, so some rows run the
 * whole path while others call just the swap or just the restoring. Batches are held against the
 * same texts parsed one by one, and trees in arena memory against trees from the system allocator.
 * The random inputs come from fixed seeds, so a failing run can be repeated exactly.
 */
#include "support/TestEnvironment.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"

#include <QRandomGenerator>
#include <QtTest>

#include <thread>

#include <cmark-gfm.h>

// Qt Test runs the private slots as test functions and calls a slot named X_data first to fill the
// table of rows for X. A new data slot therefore has to keep the exact name of its test plus
// "_data", and the column names must match the QFETCH variables.
class TstMarkdownParser : public QObject
{
    Q_OBJECT

private slots:
    void parseToHtml_data();
    void parseToHtml();
    void extensionsRenderThroughTheLibrary();
    void textsParsedTogetherAsAlone();
    void arenaTreesRenderAsSystemTrees();
    void characterReferenceBeforeClosingEmphasis_data();
    void characterReferenceBeforeClosingEmphasis();
    void preProcessMarkdown_data();
    void preProcessMarkdown();
    void preProcessMatchesReplacementRules();
    void postProcessMarkdown_data();
    void postProcessMarkdown();
    void unknownExtensionIsSkipped();
    void debugNames_data();
    void debugNames();
};

void TstMarkdownParser::parseToHtml_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank only") << "  \n\n" << "";
    // A single line feed becomes a <br />, so the parser runs with hard breaks on. The expected
    // strings end without the line feed that cmark writes after a block; compare
    // unknownExtensionIsSkipped, which calls the library directly and does see it.
    QTest::newRow("hard break") << "a\nb" << "<p>a<br />\nb</p>";
    QTest::newRow("double tilde") << "~~x~~" << "<p><del>x</del></p>";
    QTest::newRow("single tilde literal") << "~x~" << "<p>~x~</p>";
    // By the CommonMark rules a "**" that follows punctuation and stands before a letter cannot
    // close. With "。" swapped for QYPUNC006 the marker follows a digit instead, so it closes, and
    // the mark is restored afterwards.
    QTest::newRow("strong ending in ideographic full stop")
        << QStringLiteral("**中文。**中文") << QStringLiteral("<p><strong>中文。</strong>中文</p>");
    QTest::newRow("emphasis around curly quotes")
        << QStringLiteral("*“引用”*") << QStringLiteral("<p><em>“引用”</em></p>");
    // The two kinds of quotes come out differently. Those around hi touch no asterisk and are
    // escaped by the renderer to &quot;, while those around x are swapped out during rendering and
    // come back as plain quotes.
    QTest::newRow("emphasis around straight quotes")
        << "say \"hi\" *\"x\"*" << "<p>say &quot;hi&quot; <em>\"x\"</em></p>";
    // A "_" cannot close emphasis when a letter or digit follows it. Swapping the comma would put
    // the Q of QYPUNC002 right behind the closing "__" and break the strong text, which is why
    // western marks beside underscores are left alone.
    QTest::newRow("strong with underscores before a comma")
        << "a __bold__, b" << "<p>a <strong>bold</strong>, b</p>";
    QTest::newRow("emphasis with underscores before a full stop") << "an _em_." << "<p>an <em>em</em>.</p>";
    QTest::newRow("underscores inside quotes")
        << "'_a_' \"__b__\"; _c_?" << "<p>'<em>a</em>' &quot;<strong>b</strong>&quot;; <em>c</em>?</p>";
    QTest::newRow("underscore emphasis around curly quotes")
        << QStringLiteral("_“x”_: y") << QStringLiteral("<p><em>“x”</em>: y</p>");
    // The restoring step cannot tell a word typed by the user from one put in by the swap, so a
    // typed QYPUNC001 turns into a full stop as well.
    QTest::newRow("typed placeholder word") << "end QYPUNC001" << "<p>end .</p>";
    // The swap knows nothing of code spans: the full stop after the asterisk is replaced inside
    // the backticks too, and the output is right because the restoring step also reaches code.
    QTest::newRow("code span with asterisk and full stop") << "`*.`" << "<p><code>*.</code></p>";
    QTest::newRow("raw script kept") << "<script>alert(1)</script>" << "<script>alert(1)</script>";
    QTest::newRow("leading blank lines") << "\n\n\ntext" << "<p>text</p>";
    QTest::newRow("fenced code language class")
        << "```cpp\nint x;\n```" << "<pre><code class=\"language-cpp\">int x;\n</code></pre>";
    QTest::newRow("no smart quotes") << "it's \"x\"" << "<p>it's &quot;x&quot;</p>";
    QTest::newRow("raw link destination") << "[a](javascript:f())" << "<p><a href=\"javascript:f()\">a</a></p>";
}

void TstMarkdownParser::parseToHtml()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QCOMPARE(MarkdownParser::parseToHtml(markdown), html);
}

void TstMarkdownParser::extensionsRenderThroughTheLibrary()
{
    // One text holds a table, a task list, a bare web address and a footnote, so the extensions
    // are tested while attached together. The checks look for fragments, which leaves the markup
    // around them free to change.
    const QString markdown = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                            "- [ ] open\n- [x] done\n\n"
                                            "see www.example.com\n\n"
                                            "note[^1]\n\n[^1]: the note\n");
    const QString html = MarkdownParser::parseToHtml(markdown);
    QVERIFY2(html.contains(QStringLiteral("<table>")) && html.contains(QStringLiteral("<td>2</td>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<input type=\"checkbox\" disabled=\"\" /> open")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<input type=\"checkbox\" checked=\"\" disabled=\"\" /> done")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<a href=\"http://www.example.com\">www.example.com</a>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("class=\"footnote-ref\"")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<li id=\"fn-1\">")), qPrintable(html));
    // The tag filter is attached but never reaches the renderer.
    QCOMPARE(MarkdownParser::parseToHtml(QStringLiteral("a <iframe src=\"x\"></iframe>")),
             QStringLiteral("<p>a <iframe src=\"x\"></iframe></p>"));
}

// Texts parsed in one batch come out as each parsed on its own: the HTML and
// the headings, empty texts included, in the given order.
void TstMarkdownParser::textsParsedTogetherAsAlone()
{
    // The empty and the blank text sit between texts with content. If a batch dropped them, the
    // later results would move up and no longer match their index.
    const QVector<QString> texts{
        QStringLiteral("# Title\n\nSome ~~old~~ text with a https://example.org link.\n\n## Part *one*\n"),
        QString(),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] open\n"),
        QStringLiteral("  \n\n"),
        QStringLiteral("### Deep\n\n```cpp\nint x;\n```\n\n# Back *up*\n"),
    };
    QVector<QVector<MarkdownHeading>> headings;
    const QVector<QString> together = MarkdownParser::parseAllToHtml(texts, &headings);
    // Both sizes are checked before the loop, because a failed QCOMPARE leaves the function and so
    // keeps the at() calls below within range.
    QCOMPARE(together.size(), texts.size());
    QCOMPARE(headings.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QVector<MarkdownHeading> alone;
        QCOMPARE(together.at(i), MarkdownParser::parseToHtml(texts.at(i), &alone));
        QCOMPARE(headings.at(i).size(), alone.size());
        for (int h = 0; h < alone.size(); ++h) {
            QCOMPARE(headings.at(i).at(h).text, alone.at(h).text);
            QCOMPARE(headings.at(i).at(h).level, alone.at(h).level);
        }
    }
    // The loop would also pass if batch and single parsing were wrong in the same way. These
    // checks pin real content: the strikethrough in the first text, and the two headings of the
    // last one, "Deep" and "Back up".
    QVERIFY(together.at(0).contains(QLatin1String("<del>old</del>")));
    QCOMPARE(headings.at(4).size(), 2);
    // An empty batch gives an empty result, and the caller may pass a null pointer when the
    // headings are not wanted.
    QVERIFY(MarkdownParser::parseAllToHtml({}, nullptr).isEmpty());
}

// Trees whose memory comes from an arena render as those of the system
// allocator: texts drawn from pieces that make every kind of node the
// extensions make, long runs that outgrow the arena's pieces, and a tree
// freed on another thread after its batch.
void TstMarkdownParser::arenaTreesRenderAsSystemTrees()
{
    // Pieces are joined without a separator, and some do not end in a blank line, so one can run
    // on into the next and form mixed constructs. The run of 3000 letters is the long one meant to
    // outgrow a piece of the arena.
    const QStringList pieces = {
        QStringLiteral("| a | b |\n|---|:-:|\n| 1 | ~~2~~ |\n\n"), QStringLiteral("- [x] done\n- [ ] open\n\n"),
        QStringLiteral("see https://example.org/a?b=c and www.example.com. "), QStringLiteral("a[^1] b\n\n[^1]: note\n\n"),
        QStringLiteral("# Head *em* `code`\n\n"), QStringLiteral("> quote\n> more\n\n"), QStringLiteral("<div>raw</div>\n\n"),
        QStringLiteral("```js\nlet x = 1;\n```\n\n"), QStringLiteral("1. one\n   - two\n\n"), QStringLiteral("**strong** _x_ "),
        QStringLiteral("[link](a.md \"t\") ![i](p.png)\n"), QString(3000, QLatin1Char('w')) + QLatin1Char('\n'),
        QStringLiteral("line  \nbreak\n\n"), QStringLiteral("[ref]\n\n[ref]: /x\n\n")};
    QRandomGenerator random(20261226);
    std::vector<QByteArray> texts;
    for (int t = 0; t < 60; ++t) {
        QString text;
        // bounded(40) yields 0 to 39, so a text may have no pieces at all and the batch can
        // contain empty documents.
        for (int n = random.bounded(40); n > 0; --n)
            text += pieces.at(random.bounded(int(pieces.size())));
        texts.push_back(text.toUtf8());
    }
    const auto render = [](const CmarkDocument &document) {
        // The output buffer is taken from the default allocator, whatever memory the tree itself
        // lives in. It must go back through the free function of that same allocator, after
        // QByteArray has made its copy.
        char *html = cmark_render_html_with_mem(document.root(), CmarkDocument::PARSER_OPTIONS, nullptr,
                                                cmark_get_default_mem_allocator());
        const QByteArray rendered(html);
        cmark_get_default_mem_allocator()->free(html);
        return rendered;
    };
    // Not const like its counterpart below, because the last document is moved out of it later.
    std::vector<CmarkDocument> inArena =
        CmarkDocument::parseAll(texts, CmarkDocument::Extensions::Standard, CmarkDocument::Memory::Arena);
    const std::vector<CmarkDocument> inSystem =
        CmarkDocument::parseAll(texts, CmarkDocument::Extensions::Standard, CmarkDocument::Memory::System);
    QCOMPARE(inArena.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        QCOMPARE(render(inArena.at(i)), render(inSystem.at(i)));
    // Moving the last document out before clear() lets it outlive the other documents of its
    // batch. Its tree must still be valid after they have been destroyed.
    CmarkDocument last = std::move(inArena.back());
    inArena.clear();
    // The lambda is mutable so that it can move from its capture. The tree ends up in the local
    // variable gone and is freed when the lambda body ends on the new thread; join() waits for
    // that before the test returns.
    std::thread([document = std::move(last)]() mutable { CmarkDocument gone = std::move(document); }).join();
}

// A ';' that ends a character reference right before a closing "*" is part of
// the reference: the reference renders as its character, once escaped, in the
// page (a batch of texts as alone) and in the heading texts.
void TstMarkdownParser::characterReferenceBeforeClosingEmphasis_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html"); // inside <p> or <h1>
    QTest::addColumn<QString>("text"); // the text of the heading

    // Swapping the last ";" would give "&gtQYPUNC004*". cmark would then see no reference, and the
    // page would show the letters "gt" after an ampersand instead of ">".
    QTest::newRow("named, single asterisks") << "*x &lt;y&gt;*" << "<em>x &lt;y&gt;</em>" << "x <y>";
    QTest::newRow("named, double asterisks") << "**x &amp;**" << "<strong>x &amp;</strong>" << "x &";
    // The three numeric rows cover the spellings of a code point: 60 and hexadecimal 3C are both
    // "<", 3E is ">", and the x as well as the digits may be in either case.
    QTest::newRow("decimal") << "*a &#60;*" << "<em>a &lt;</em>" << "a <";
    QTest::newRow("hex") << "*a &#x3C;*" << "<em>a &lt;</em>" << "a <";
    QTest::newRow("hex, upper-case X") << "**a &#X3e;**" << "<strong>a &gt;</strong>" << "a >";
    QTest::newRow("name with digits") << "*1&frac12;*" << QStringLiteral("<em>1½</em>") << QStringLiteral("1½");
    QTest::newRow("address line of a package description")
        << "Jane Roe *&lt;name (at) host (dot) de&gt;*"
        << "Jane Roe <em>&lt;name (at) host (dot) de&gt;</em>" << "Jane Roe <name (at) host (dot) de>";
    QTest::newRow("reference before an opening asterisk")
        << "&amp;*x*" << "&amp;<em>x</em>" << "&x";
    // Controls: what worked before still works.
    QTest::newRow("underscores") << "_x &lt;y&gt;_" << "<em>x &lt;y&gt;</em>" << "x <y>";
    QTest::newRow("full stop") << "*x.*" << "<em>x.</em>" << "x.";
    QTest::newRow("plain semicolon") << "*x;*" << "<em>x;</em>" << "x;";
    // No name stands between "&" and ";", so this is no reference. The semicolon is swapped and
    // restored like any other, and the ampersand is escaped on its own.
    QTest::newRow("semicolon after a lone ampersand") << "*x &;*" << "<em>x &amp;;</em>" << "x &;";
    // Here the swap is needed: a "*" between ";" and a letter could not close the emphasis, but
    // between the last digit of QYPUNC004 and "y" it can.
    QTest::newRow("semicolon of a word, closed before a letter")
        << "*Q;*y" << "<em>Q;</em>y" << "Q;y";
    QTest::newRow("ideographic full stop") << QStringLiteral("**中文。**中文")
                                           << QStringLiteral("<strong>中文。</strong>中文") << QStringLiteral("中文。中文");
}

void TstMarkdownParser::characterReferenceBeforeClosingEmphasis()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    QFETCH(QString, text);

    QCOMPARE(MarkdownParser::parseToHtml(markdown), "<p>" + html + "</p>");
    // The text under test comes second, after an unrelated one, so that a mix-up of positions in
    // the batch would show. value(1) returns an empty string if the result is too short, which
    // fails the comparison instead of asserting.
    const QVector<QString> batch = MarkdownParser::parseAllToHtml({QStringLiteral("intro"), markdown}, nullptr);
    QCOMPARE(batch.value(1), "<p>" + html + "</p>");

    QVector<MarkdownHeading> headings;
    // The same inline text is parsed again as a heading. The HTML keeps "<" escaped, but the
    // collected heading text holds the plain character and no emphasis markers.
    QCOMPARE(MarkdownParser::parseToHtml("# " + markdown, &headings), "<h1>" + html + "</h1>");
    QCOMPARE(headings.size(), 1);
    QCOMPARE(headings.at(0).text, text);
}

void TstMarkdownParser::preProcessMarkdown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mark after asterisk") << "*.x" << "*QYPUNC001x";
    QTest::newRow("mark before asterisk") << "a.*" << "aQYPUNC001*";
    // Touching one asterisk is enough. The underscore on the other side does not protect the
    // comma, and the mirrored "_,*" below behaves the same way.
    QTest::newRow("between two markers") << "*,_" << "*QYPUNC002_";
    QTest::newRow("western marks beside underscores stay") << QStringLiteral("_:a;_ __b__, _\"c\"_ _“d”_")
                                                           << QStringLiteral("_:a;_ __b__, _\"c\"_ _“d”_");
    QTest::newRow("mark between asterisk and underscore") << "_,*" << "_QYPUNC002*";
    QTest::newRow("not touching") << "a. b, c? d" << "a. b, c? d";
    // An escaped asterisk still counts as a marker for the swap. That does no harm, since the mark
    // returns after rendering.
    QTest::newRow("backslash escape ignored") << "\\*." << "\\*QYPUNC001";
    QTest::newRow("cjk marks")
        << QStringLiteral("**中文。**，*：*；_？_、") << "**中文QYPUNC006**QYPUNC007*QYPUNC008*QYPUNC009_QYPUNC010_QYPUNC011";
    // Just the outer two of the four quotes touch an asterisk, so the first becomes word 12 and
    // the last word 15, while the middle two stay.
    QTest::newRow("quotes") << QStringLiteral("*'\"“”*") << "*QYPUNC012\"“QYPUNC015*";
    // The second full stop touches the first and not the asterisk, and replacing the first does
    // not make it a neighbour of the marker.
    QTest::newRow("second mark of a run untouched") << "*.." << "*QYPUNC001.";
    QTest::newRow("other punctuation") << "*!*" << "*!*";
    QTest::newRow("reference before asterisk kept whole") << "&lt;* &#60;* &#x3c;**" << "&lt;* &#60;* &#x3c;**";
    // Near misses whose ";" is swapped: nothing after "&", no digits after "#" or "#x", eight
    // digits where CommonMark allows at most seven, and a space after the ampersand.
    QTest::newRow("not a reference") << "&;* &#;* &#x;* &#12345678;* & lt;*"
                                     << "&QYPUNC004* &#QYPUNC004* &#xQYPUNC004* &#12345678QYPUNC004* & ltQYPUNC004*";
    QTest::newRow("semicolon after asterisk") << "&lt*;" << "&lt*QYPUNC004";
}

void TstMarkdownParser::preProcessMarkdown()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(MarkdownParser::preProcessMarkdown(text), expected);
}

// The swap is defined as whole-string replacements per pair of the table
// (beside "_" only for the CJK marks); the parser does it in one pass. Both must agree on any input
// without character references.
void TstMarkdownParser::preProcessMatchesReplacementRules()
{
    // The position in this string selects the word at the same position in the list below, so "."
    // pairs with 001 and "”" with 015. Both must be kept in the same order.
    const QString marks = QStringLiteral(".,:;?。，：；？、'\"“”");
    const QStringList words = {"QYPUNC001", "QYPUNC002", "QYPUNC003", "QYPUNC004", "QYPUNC005",
                               "QYPUNC006", "QYPUNC007", "QYPUNC008", "QYPUNC009", "QYPUNC010",
                               "QYPUNC011", "QYPUNC012", "QYPUNC013", "QYPUNC014", "QYPUNC015"};
    // The slow but plain form of the rules, with one replacement per side of a marker. For example
    // "*.,*" first becomes "*QYPUNC001,*" and then "*QYPUNC001QYPUNC002*".
    auto byRules = [&](QString text) {
        for (int i = 0; i < marks.size(); ++i) {
            const QString p(marks.at(i));
            const QString &w = words.at(i);
            text.replace("*" + p, "*" + w);
            text.replace(p + "*", w + "*");
            if (p.at(0).unicode() >= 0x3000) { // the CJK marks
                text.replace("_" + p, "_" + w);
                text.replace(p + "_", w + "_");
            }
        }
        return text;
    };

    // There is no "&" in the alphabet, so no character reference can arise, which the plain
    // replacements would not respect. Without a "Q" no placeholder word can arise by chance
    // either, and the round trip below must return the exact input.
    const QString alphabet = marks + QStringLiteral("*_ a!中`");
    QRandomGenerator random(20261214);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // The upper bound is exclusive, so lengths run from 1 to 15. Such short texts make marks
        // and markers meet often.
        const int length = random.bounded(1, 16);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        QCOMPARE(MarkdownParser::preProcessMarkdown(text), byRules(text));
        QCOMPARE(MarkdownParser::postProcessMarkdown(MarkdownParser::preProcessMarkdown(text)), text);
    }
}

void TstMarkdownParser::postProcessMarkdown_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("adjacent words") << "QYPUNC015QYPUNC001" << QStringLiteral("”.");
    QTest::newRow("in attribute") << "<a href=\"x QYPUNC003y\">" << "<a href=\"x :y\">";
    // Words exist for 001 to 015; a prefix with another number is ordinary text and stays as it
    // is.
    QTest::newRow("number out of range") << "QYPUNC016 QYPUNC000" << "QYPUNC016 QYPUNC000";
    QTest::newRow("truncated word") << "QYPUNC00" << "QYPUNC00";
    // The first prefix is not followed by digits, and the search must go on right behind it, or it
    // would miss the complete word that starts there.
    QTest::newRow("prefix then word") << "QYPUNCQYPUNC002" << "QYPUNC,";
    QTest::newRow("lower case untouched") << "qypunc001" << "qypunc001";
    QTest::newRow("no words") << "<p>plain</p>" << "<p>plain</p>";
}

void TstMarkdownParser::postProcessMarkdown()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(MarkdownParser::postProcessMarkdown(html), expected);
}

void TstMarkdownParser::unknownExtensionIsSkipped()
{
    // Uses the library directly, with the same option value for parsing and rendering. An
    // extension name the library does not know must leave the parser usable, so strikethrough is
    // attached after it and has to work.
    cmark_parser *parser = cmark_parser_new(0x27204);
    MarkdownParser::addMarkdownExtension(parser, "no-such-extension");
    MarkdownParser::addMarkdownExtension(parser, "strikethrough");
    const QByteArray markdown("~~x~~");
    cmark_parser_feed(parser, markdown.constData(), static_cast<size_t>(markdown.size()));
    cmark_node *root = cmark_parser_finish(parser);
    // The finished tree belongs to the caller and outlives the parser. It is freed separately,
    // after the HTML has been rendered from it.
    cmark_parser_free(parser);
    char *html = cmark_render_html(root, 0x27204, nullptr);
    const QString rendered = QString::fromUtf8(html);
    free(html);
    cmark_node_free(root);
    QCOMPARE(rendered, QStringLiteral("<p><del>x</del></p>\n"));
}

void TstMarkdownParser::debugNames_data()
{
    QTest::addColumn<bool>("event");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("event none") << true << 0 << "CMARK_EVENT_NONE";
    QTest::newRow("event exit") << true << int(CMARK_EVENT_EXIT) << "CMARK_EVENT_EXIT";
    QTest::newRow("event unknown") << true << 99 << "Unknown event type: 99";
    QTest::newRow("node none") << false << 0 << "CMARK_NODE_NONE";
    QTest::newRow("node document") << false << int(CMARK_NODE_DOCUMENT) << "CMARK_NODE_DOCUMENT";
    QTest::newRow("node image") << false << int(CMARK_NODE_IMAGE) << "CMARK_NODE_IMAGE";
    // Footnote nodes have no name of their own and fall back to the text with the number. The
    // number is taken from the library constant, so the row does not depend on its value.
    QTest::newRow("footnote reference")
        << false << int(CMARK_NODE_FOOTNOTE_REFERENCE) << QString("Unknown node type: %1").arg(int(CMARK_NODE_FOOTNOTE_REFERENCE));
}

void TstMarkdownParser::debugNames()
{
    QFETCH(bool, event);
    QFETCH(int, type);
    QFETCH(QString, name);
    // The event column selects which of the two name functions receives the number, because event
    // types and node types overlap: 0 is valid in both.
    QCOMPARE(event ? MarkdownParser::eventTypeName(type) : MarkdownParser::nodeTypeName(type), name);
}

QUILLORY_TEST_MAIN_CORE(TstMarkdownParser)
#include "tst_markdownparser.moc"
