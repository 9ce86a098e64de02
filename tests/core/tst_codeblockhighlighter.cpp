/*
 * Runs HTML, partly made by the Markdown parser and partly written by hand, through the
 * highlighter and compares spans, escapes and surrounding text with expected strings. The expected
 * outer colour comes from normalColour and outerSpan, so the checks follow the theme of the
 * library in use. Tests make short-lived highlighter objects, but the repository count is static
 * and belongs to the process, which makes the order of the slots matter. The last slot lets worker
 * threads highlight while the main thread walks the definitions of the shared SyntaxRepo.
 */
#include "support/TestEnvironment.h"
#include "core/markdown/MarkdownParser.h"
#include "core/text/CodeBlockHighlighter.h"
#include "core/text/SyntaxRepo.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>


#include <QColor>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>
#include <QtTest>

using KSyntaxHighlighting::Repository;
using KSyntaxHighlighting::Theme;

namespace {

QString markdownToHtml(const QString &markdown)
{
    return MarkdownParser::parseToHtml(markdown);
}

// The outer span's colour comes from the library's default theme; read it from
// a repository of the test's own instead of writing colour values down here.
QString normalColour(bool dark)
{
    Repository repo;
    const QRgb rgb = repo.defaultTheme(dark ? Repository::DarkTheme : Repository::LightTheme).textColor(Theme::Normal);
    // QColor drops the alpha byte of the QRgb and name() writes lower-case #rrggbb, so 0xff102030
    // becomes "#102030". The patterns with [0-9a-f]{6} below count on that form.
    return QColor(rgb).name();
}

// The opening tag that has to stand directly before the code. It is compared as a whole string, so
// a further style property or another spacing in the output would fail the tests.
QString outerSpan(bool dark)
{
    return QStringLiteral("<span style=\"color:%1\">").arg(normalColour(dark));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TstCodeBlockHighlighter : public QObject
{
    Q_OBJECT

private slots:
    // First: it watches the repositories of the whole process.
    void preparedRepositoryServesOneThreadAlone();
    void fencedCppBlockIsHighlighted();
    void unknownLanguageIsEscapedLineByLine();
    void blocksAreFound_data();
    void blocksAreFound();
    void twoBlocksKeepTheTextBetween();
    void textsHighlightedTogetherAsAlone();
    void phpWithoutOpeningTagIsWrapped();
    void upperCaseLanguageFindsDefinitionByFileName();
    void fileSuffixFindsDefinition_data();
    void fileSuffixFindsDefinition();
    void darkThemeUsesItsOwnColours();
    void languageNamesAreSortedWithoutNone();
    void concurrentHighlightingAndUiRepository();
};

void TstCodeBlockHighlighter::fencedCppBlockIsHighlighted()
{
    const QString html = markdownToHtml(QStringLiteral("Before\n\n```cpp\nint main() {\n    return a < \"b\" && c > 'd';\n}\n```\n\nAfter\n"));
    QVERIFY2(html.contains(QLatin1String("<code class=\"language-cpp\">")), qPrintable(html));
    QVERIFY(html.contains(QLatin1String("&lt;")) && html.contains(QLatin1String("&quot;")));

    // The false selects the light theme, in step with outerSpan(false) in the checks that follow.
    const QString out = CodeBlockHighlighter().highlight(html, false);
    QVERIFY2(out.startsWith(QLatin1String("<p>Before</p>\n<pre><code class=\"language-cpp\">") + outerSpan(false)),
             qPrintable(out));
    QVERIFY2(out.trimmed().endsWith(QLatin1String("</span></code></pre>\n<p>After</p>")), qPrintable(out));
    // The keyword gets a coloured span of its own.
    static const QRegularExpression keyword(QStringLiteral("<span style=\"color:#[0-9a-f]{6};[^\"]*\">int</span>"));
    // The semicolon after the colour is required and further styles may follow it. The outer span
    // has no semicolon, so it can't match by accident.
    QVERIFY2(keyword.match(out).hasMatch(), qPrintable(out));
    // The decoded quote and less-than are escaped again inside the spans.
    QVERIFY2(out.contains(QLatin1String("&lt;")), qPrintable(out));
    // The quotes and the b must stand together without a tag between them: the string literal is
    // one token of one colour.
    QVERIFY2(out.contains(QLatin1String("&quot;b&quot;")), qPrintable(out));
    QVERIFY(!out.contains(QLatin1String("<br")));
    // Three lines of code, three line feeds, and the text is all still there.
    const int codeStart = out.indexOf(QLatin1String("<code"));
    // The slice runs from the opening code tag up to the closing one. The tag itself holds no line
    // feed, so the count below sees the line ends of the code alone.
    const int codeEnd = out.indexOf(QLatin1String("</code>"));
    const QString code = out.mid(codeStart, codeEnd - codeStart);
    QCOMPARE(code.count(QLatin1Char('\n')), 3);
    QString plain = code;
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // Only tags were removed, so the entities are still there. An escaped less-than can't be taken
    // for the start of a tag, and the single quotes stay as they are.
    QCOMPARE(plain, QStringLiteral("int main() {\n    return a &lt; &quot;b&quot; &amp;&amp; c &gt; 'd';\n}\n"));
}

void TstCodeBlockHighlighter::unknownLanguageIsEscapedLineByLine()
{
    const QString html = markdownToHtml(QStringLiteral("```nosuchlanguage\nif (a < b && c)\n\n  x = \"y\";\n```\n"));
    const QString out = CodeBlockHighlighter().highlight(html, false);
    // Without a definition the code still gets the outer span in the normal colour. The empty
    // second line survives as two line feeds in a row, and the indentation of the third is kept.
    QCOMPARE(out.trimmed(), QStringLiteral("<pre><code class=\"language-nosuchlanguage\">") + outerSpan(false)
                      + QStringLiteral("if (a &lt; b &amp;&amp; c)\n\n  x = &quot;y&quot;;\n</span></code></pre>"));

    // The same for one code string, with carriage-return line ends.
    QCOMPARE(CodeBlockHighlighter().highlight(QStringLiteral("a\r\nb"), QStringLiteral("nosuchlanguage"), true),
             outerSpan(true) + QStringLiteral("a\nb\n</span>"));
    // Empty code gives an empty span pair without a line feed, whereas the unterminated last line
    // "b" above gets one added.
    QCOMPARE(CodeBlockHighlighter().highlight(QString(), QStringLiteral("cpp"), false),
             outerSpan(false) + QStringLiteral("</span>"));
}

// The replaced column tells whether the highlighter must take the block or hand the HTML back
// unchanged.
void TstCodeBlockHighlighter::blocksAreFound_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("no language") << "<pre><code>int x;\n</code></pre>" << false;
    // An empty block in HTML is left alone, unlike an empty code string passed directly, which
    // gives an empty span pair.
    QTest::newRow("empty block") << "<pre><code class=\"language-cpp\"></code></pre>" << false;
    // Real tags inside the code element mean that the content is not plain escaped text, so the
    // block is not taken.
    QTest::newRow("markup inside") << "<pre><code class=\"language-cpp\"><b>x</b></code></pre>" << false;
    QTest::newRow("blanks between tags") << "<pre>\n  <code class=\"language-cpp\">int x;</code>\n</pre>" << true;
    // The missing blank is put in on output: the check expects the same opening as for a
    // well-formed block.
    QTest::newRow("no blank before class") << "<pre><codeclass=\"language-cpp\">int x;</code></pre>" << true;
    QTest::newRow("plain text") << "<p>nothing here</p>" << false;
}

void TstCodeBlockHighlighter::blocksAreFound()
{
    QFETCH(QString, html);
    QFETCH(bool, replaced);
    const QString out = CodeBlockHighlighter().highlight(html, false);
    if (replaced) {
        // However the tags were spaced on input, a replaced block comes back with pre and code
        // directly next to each other at both ends.
        QVERIFY2(out.startsWith(QLatin1String("<pre><code class=\"language-cpp\">") + outerSpan(false)), qPrintable(out));
        QVERIFY(out.endsWith(QLatin1String("</span></code></pre>")));
    } else {
        QCOMPARE(out, html);
    }
}

void TstCodeBlockHighlighter::twoBlocksKeepTheTextBetween()
{
    // Holds both an entity and tags, so text outside the blocks that was decoded or escaped a
    // second time would no longer compare equal.
    const QString between = QStringLiteral("\n<p>middle &amp; <em>more</em></p>\n");
    const QString html = QStringLiteral("<h1>T</h1>\n<pre><code class=\"language-python\">def f():\n    return 1\n</code></pre>")
                         + between
                         + QStringLiteral("<pre><code class=\"language-nosuchlanguage\">x &lt; y\n</code></pre>\n<p>end</p>");
    const QString out = CodeBlockHighlighter().highlight(html, false);

    // The lazy group stops at the nearest closing tags; a greedy one would swallow both blocks and
    // the text between in one match. The option lets the dot cross the line feeds inside the code.
    static const QRegularExpression blockRe(QStringLiteral("<pre><code class=\"language-([^\"]+)\">(.*?)</code></pre>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatchIterator it = blockRe.globalMatch(out);
    QVERIFY(it.hasNext());
    const QRegularExpressionMatch first = it.next();
    QVERIFY(it.hasNext());
    const QRegularExpressionMatch second = it.next();
    QVERIFY(!it.hasNext());

    QCOMPARE(first.captured(1), QStringLiteral("python"));
    QVERIFY2(first.captured(2).contains(QLatin1String("<span style=\"color:")), qPrintable(out));
    QCOMPARE(second.captured(2), outerSpan(false) + QStringLiteral("x &lt; y\n</span>"));
    QVERIFY(out.startsWith(QLatin1String("<h1>T</h1>\n<pre>")));
    // The end of the first whole match and the start of the second enclose exactly the text
    // between the blocks.
    QCOMPARE(out.mid(first.capturedEnd(), second.capturedStart() - first.capturedEnd()), between);
    QVERIFY(out.endsWith(QLatin1String("</pre>\n<p>end</p>")));
}

// Texts highlighted in one batch come out as each highlighted on its own;
// a text without blocks stays as it is.
void TstCodeBlockHighlighter::textsHighlightedTogetherAsAlone()
{
    // One block, no block, two blocks in different languages, and a null string: the batch has to
    // put each result back into the text it came from.
    const QStringList sources{
        markdownToHtml(QStringLiteral("```cpp\nint x = 1;\n```\n")),
        QStringLiteral("<p>No code here.</p>"),
        markdownToHtml(QStringLiteral("Text\n\n```python\ndef f():\n    return 2\n```\n\n```bash\necho hi\n```\n")),
        QString(),
    };
    QStringList batch = sources;
    // The texts are changed in place through these pointers. Looping over the non-const list
    // detaches it from sources first, so the originals stay as input for the comparison. The batch
    // list must not grow or shrink while the pointers are in use.
    std::vector<QString *> pointers;
    for (QString &html : batch)
        pointers.push_back(&html);
    CodeBlockHighlighter().highlightAll(pointers, true);
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(batch.at(i), CodeBlockHighlighter().highlight(sources.at(i), true));
    // The comparison above would also hold if both ways did nothing or spoiled the text alike.
    // These checks pin down that the text without code is untouched, that both blocks of the third
    // text are there, and that the first did change.
    QCOMPARE(batch.at(1), sources.at(1));
    QVERIFY2(batch.at(2).count(QLatin1String("<pre><code class=\"language-")) == 2, qPrintable(batch.at(2)));
    QVERIFY(batch.at(0) != sources.at(0));
}

void TstCodeBlockHighlighter::phpWithoutOpeningTagIsWrapped()
{
    // The language is written in capitals: the class must come back as written although the lookup
    // has to succeed regardless of case.
    const QString html = QStringLiteral("<pre><code class=\"language-PHP\">echo &quot;hi&quot;;\n</code></pre>");
    const QString out = CodeBlockHighlighter().highlight(html, false);
    QVERIFY2(out.startsWith(QLatin1String("<pre><code class=\"language-PHP\">")), qPrintable(out));
    QString plain = out;
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // One line of code becomes three: the opening and closing PHP tags are added as lines of their
    // own and show, escaped, in the output.
    QCOMPARE(plain, QStringLiteral("&lt;?php\necho &quot;hi&quot;;\n?&gt;\n"));
    // PHP code is highlighted, not passed through as one plain token.
    QVERIFY2(out.count(QLatin1String("<span")) > 2, qPrintable(out));

    // Code that opens with the tag is left as written.
    const QString tagged = CodeBlockHighlighter().highlight(
        QStringLiteral("<pre><code class=\"language-php\">&lt;?PHP echo 1; ?&gt;</code></pre>"), false);
    QString taggedPlain = tagged;
    taggedPlain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // The opening tag is recognised in capitals too. Nothing is wrapped around the code; only the
    // final line feed is added.
    QCOMPARE(taggedPlain, QStringLiteral("&lt;?PHP echo 1; ?&gt;\n"));
}

void TstCodeBlockHighlighter::upperCaseLanguageFindsDefinitionByFileName()
{
    Repository repo;
    // Shows that the library's lookup by name does not know "cpp". The coloured result for "CPP"
    // therefore has to be found in another way.
    QVERIFY(!repo.definitionForName(QStringLiteral("cpp")).isValid());

    const QString code = QStringLiteral("int x = 1;");
    const QString upper = CodeBlockHighlighter().highlight(code, QStringLiteral("CPP"), false);
    // Equal output for the suffix in capitals and for the definition's own name shows that both
    // led to the same definition. More than two spans means at least two beside the outer one,
    // which the plain fallback would not have.
    QCOMPARE(upper, CodeBlockHighlighter().highlight(code, QStringLiteral("C++"), false));
    QVERIFY2(upper.contains(QLatin1String("<span style=\"color:")) && upper.count(QLatin1String("<span")) > 2,
             qPrintable(upper));
}

// Each sample has to produce at least two colours, or the size check of the test fails for its
// row.
void TstCodeBlockHighlighter::fileSuffixFindsDefinition_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::newRow("js") << "js" << "const a = require('x'); // note";
    QTest::newRow("mjs") << "mjs" << "export default function f() { return 1; }";
    QTest::newRow("cjs") << "cjs" << "module.exports = { a: 'b' };";
    QTest::newRow("sh") << "sh" << "export PATH=\"$HOME/bin\" # add";
    QTest::newRow("yml") << "yml" << "name: demo\nsteps:\n  - run: 1";
    QTest::newRow("ts") << "ts" << "let n: number = 1; // count";
    QTest::newRow("py") << "py" << "def f(x):\n    return 'y'";
    // The highlighter gets "JS" as written; only the test's own lookups turn it into lower case.
    QTest::newRow("upper-case suffix") << "JS" << "var x = 'y';";
}

// Fences are mostly labelled with a file suffix rather than a definition
// name: both find the same definition, so the code gets several colours.
void TstCodeBlockHighlighter::fileSuffixFindsDefinition()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    Repository repo;
    QVERIFY(!repo.definitionForName(language.toLower()).isValid());
    const QString expectedName = repo.definitionForFileName(QStringLiteral("x.") + language.toLower()).name();
    // An invalid definition has an empty name. Without this check a suffix unknown to the library
    // would be compared with the result for an empty language name.
    QVERIFY(!expectedName.isEmpty());

    const QString out = CodeBlockHighlighter().highlight(code, language, false);
    QCOMPARE(out, CodeBlockHighlighter().highlight(code, expectedName, false));
    static const QRegularExpression colour(QStringLiteral("color:(#[0-9a-f]{6})"));
    QSet<QString> colours;
    for (QRegularExpressionMatchIterator it = colour.globalMatch(out); it.hasNext();)
        colours.insert(it.next().captured(1));
    // The outer span already contributes one colour, so a second one proves that some token was
    // coloured differently from normal text.
    QVERIFY2(colours.size() > 1, qPrintable(out));

    // A name that is neither still gives the plain escaped code.
    QCOMPARE(CodeBlockHighlighter().highlight(QStringLiteral("a < b"), QStringLiteral("nosuchsuffix"), false),
             outerSpan(false) + QStringLiteral("a &lt; b\n</span>"));
}

void TstCodeBlockHighlighter::darkThemeUsesItsOwnColours()
{
    // If both themes had the same normal colour, the two startsWith checks could not tell which
    // theme was used.
    QVERIFY(normalColour(false) != normalColour(true));
    const QString light = CodeBlockHighlighter().highlight(QStringLiteral("int x;"), QStringLiteral("cpp"), false);
    const QString dark = CodeBlockHighlighter().highlight(QStringLiteral("int x;"), QStringLiteral("cpp"), true);
    QVERIFY(light.startsWith(outerSpan(false)));
    QVERIFY(dark.startsWith(outerSpan(true)));
    QVERIFY(light != dark);
}

void TstCodeBlockHighlighter::languageNamesAreSortedWithoutNone()
{
    const QStringList names = SyntaxRepo::get()->languageNames();
    QVERIFY(names.contains(QStringLiteral("cpp")));
    QVERIFY(names.contains(QStringLiteral("python")));
    QVERIFY(!names.contains(QStringLiteral("none"), Qt::CaseInsensitive));
    for (const QString &name : names)
        QVERIFY2(!name.isEmpty() && !name.contains(QLatin1Char('.')), qPrintable(name));
    QStringList sorted = names;
    // Plain QString comparison orders by code unit, so capitals come before small letters: "Z"
    // stands before "a". The list has to follow this order and not that of a locale.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
    QCOMPARE(SyntaxRepo::get()->languageNames(), names);
    QCOMPARE(SyntaxRepo::get(), SyntaxRepo::get());
    // As a child of the application object, the shared instance is deleted along with it.
    QCOMPARE(SyntaxRepo::get()->parent(), QCoreApplication::instance());
}

// The repository built ahead serves the first blocks, and blocks highlighted
// one after the other never make another one.
void TstCodeBlockHighlighter::preparedRepositoryServesOneThreadAlone()
{
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);
    CodeBlockHighlighter::prepare();
    CodeBlockHighlighter::prepare();
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 1);

    const QString html = markdownToHtml(QStringLiteral("```cpp\nint x;\n```\n\nbetween\n\n```python\nx = 1\n```\n"));
    const QString first = CodeBlockHighlighter().highlight(html, false);
    // A block in HTML and the same code passed directly must give the same characters. The block
    // ends in a line feed and "int x;" does not, but one is added, so both end alike.
    QVERIFY(first.contains(CodeBlockHighlighter().highlight(QStringLiteral("int x;"), QStringLiteral("cpp"), false)));
    QVERIFY(first.contains(CodeBlockHighlighter().highlight(QStringLiteral("x = 1"), QStringLiteral("python"), false)));
    QVERIFY(first.contains(QLatin1String("between")));
    // Switches between light and dark on each round, so a change of theme must not lead to another
    // repository either.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(CodeBlockHighlighter().highlight(html, i % 2 == 1), CodeBlockHighlighter().highlight(html, i % 2 == 1));
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 1);
}

// Code blocks are highlighted on worker threads while the user interface loads
// definitions from the shared repository: neither may disturb the other.
void TstCodeBlockHighlighter::concurrentHighlightingAndUiRepository()
{
    const QStringList languages = {QStringLiteral("cpp"), QStringLiteral("python"), QStringLiteral("javascript"),
                                   QStringLiteral("bash"), QStringLiteral("rust"), QStringLiteral("json")};
    // Made on the main thread before the workers start, as the reference they compare their
    // results with.
    const QString expected = CodeBlockHighlighter().highlight(QStringLiteral("if (x) { y(); }"), QStringLiteral("cpp"), false);

    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QList<QFuture<bool>> futures;
    for (int t = 0; t < 4; ++t) {
        // Each task keeps its own copies of the languages and the expected text. It returns a bool
        // because QVERIFY leaves the function with a plain return, which does not fit a lambda
        // with a result.
        futures.append(QtConcurrent::run(&pool, [languages, expected] {
            bool ok = true;
            for (int i = 0; i < 30; ++i) {
                // Thirty rounds over six languages use each one five times per task. As six is
                // even, a language keeps its theme: "cpp" at index 0 is light, "python" at index 1
                // is dark.
                const QString &language = languages.at(i % languages.size());
                const QString html = QStringLiteral("<pre><code class=\"language-%1\">if (x) { y(); }</code></pre>").arg(language);
                ok = ok && !CodeBlockHighlighter().highlight(html, i % 2).isEmpty();
                ok = ok && CodeBlockHighlighter().highlight(QStringLiteral("if (x) { y(); }"), QStringLiteral("cpp"), false) == expected;
            }
            return ok;
        }));
    }
    // Runs on the main thread before the results are collected below, so that it can overlap with
    // the workers.
    const auto repo = SyntaxRepo::get()->repo();
    for (const auto &def : repo->definitions())
        def.keywordLists(); // forces the lazy load of each definition
    // result() waits for its task, so all four have finished before the repositories are counted.
    for (auto &future : futures)
        QVERIFY(future.result());
    // Four workers do not mean four repositories: the number stays at two or below.
    QVERIFY(CodeBlockHighlighter::repositoryCount() <= 2);
}

QUILLORY_TEST_MAIN_CORE(TstCodeBlockHighlighter)
#include "tst_codeblockhighlighter.moc"
