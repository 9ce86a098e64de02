/*
 * Checks the preview pages that PreviewPageBuilder makes from Markdown or rich text, in an HTML5
 * form and an HTML4 form. Each test passes the document's text straight to a static function and
 * looks for expected pieces in the returned string, so no browser engine is involved. The
 * document's path serves to resolve relative addresses and, where no heading gives one, to name
 * the page. The tests share a temporary folder and the process-wide preferences and appearance,
 * set to Light before the first test, so a test that changes the appearance must put it back
 * before it can fail.
 */
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "core/text/CodeBlockHighlighter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Shared by the HTML5 structure test and the run over the built-in styles. The checks quote its
// title, link target, comment text and code line literally, so a change here must be made there
// too.
const char *const SAMPLE = R"(# Garden notes

<!-- kept out of the page -->
Some *text* with a [link](other.md).

> A quote
> over two lines

---

```cpp
int main() { return 0; }
```

- [ ] sow beans
- [x] dig bed

![Bed](bed.png)
)";

// The builder takes a style as a file path, not as text, so the CSS is put in a file first. The
// suffix is added here: name comes without ".css".
QString writeStyle(const QString &name, const QString &css)
{
    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("style"))).filePath(name + ".css");
    FileUtils::writeStringToFile(path, css);
    return path;
}

// The first needle that does not follow the ones before it in the text, or
// an empty text when all appear in this order.
QString missingInOrder(const QString &text, const QStringList &needles)
{
    int from = 0;
    for (const QString &needle : needles) {
        const int at = text.indexOf(needle, from);
        if (at < 0)
            return needle;
        // Searching goes on behind the match, so equal needles need separate occurrences: in
        // "abab" the needles "ab", "ab" are found at 0 and 2, while a third "ab" would be searched
        // from 4 and returned as missing.
        from = at + needle.size();
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test of its own: it fills the table of rows for the test of the same name, which then runs
// once for each row.
class TstPreviewPageBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void markdownPageStructure();
    void scrollRatio_data();
    void scrollRatio();
    void codeHighlightMode_data();
    void codeHighlightMode();
    void styleUsesAppearanceColours();
    void emptyMarkdown();
    void titleFallsBackToFileName();
    void richTextPage();
    void documentScriptsLeftOut();
    void everyBuiltInStyleRenders();
    void html4MarkdownPage();
    void html4CodeFollowsAppearance_data();
    void html4CodeFollowsAppearance();
    void html4RichTextPage();

private:
    // Folder against which the documents' relative links and pictures resolve.
    QString m_folder;
    // Path inside m_folder. The tests hand over the text themselves, so only its folder and base
    // name matter.
    QString m_document;
};

void TstPreviewPageBuilder::initTestCase()
{
    // The preference comes first, as the next call takes the appearance from there. The fixed
    // colours in styleUsesAppearanceColours rely on Light being loaded.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
    m_folder = TestEnvironment::makeTempDir(QStringLiteral("docs"));
    m_document = QDir(m_folder).filePath("garden.md");
}

void TstPreviewPageBuilder::markdownPageStructure()
{
    const QString stylePath = PreviewStyle::systemStylePath("Github");
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(m_document, stylePath, SAMPLE, 0);

    // Comparing with an empty text, rather than testing for true, makes a failure print the first
    // piece that is missing or out of order.
    QCOMPARE(missingInOrder(
        page, {"<!DOCTYPE html>", "<meta charset=\"utf-8\">",
               "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">",
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, minimum-scale=1.0, "
               "maximum-scale=1.0, user-scalable=no\">",
               "<title>Garden notes</title>", "<style>", "@import url('inc/Base.css');", "</style>",
               "src=\"scripts/qwebchannel.js\"></script>", "src=\"scripts/preview.js\"></script>",
               "src=\"scripts/tools.js\"></script>", "<body data-scroll-ratio=\"0\">",
               "<div class=\"wrapper\">", "<main class=\"doc-content\">", "<div class=\"heading1\"><h1>",
               "<div class=\"q\"><blockquote>", "</blockquote></div>", "<div class=\"hr\"><span></span><hr></div>",
               "<li class=\"task-item\">", "</main>", "</div>", "</body>"}), QString());
    // The page carries no base element; the relative link other.md is instead written out as a
    // full file address in the document's folder.
    QVERIFY(!page.contains("<base"));
    QVERIFY(!page.contains("kept out of the page"));
    QVERIFY(!page.contains("{{"));
    QVERIFY(page.contains(FileUtils::toFileUrl(QDir(m_folder).filePath("other.md")).toString()));
    // A lone picture is no longer wrapped in a paragraph.
    QVERIFY(!QRegularExpression("<p>\\s*<(img|figure)").match(page).hasMatch());
    // The code block is highlighted (light, as the style says).
    const QString code = CodeBlockHighlighter().highlight(QStringLiteral("int main() { return 0; }"), "cpp", false);
    // The highlighter is asked for the same code on its own, so the test follows its markup
    // without spelling it out.
    QVERIFY(page.contains(code));
}

void TstPreviewPageBuilder::scrollRatio_data()
{
    QTest::addColumn<double>("ratio");
    // The ratio as it must be written in the attribute: whole numbers have no decimals, so 1.0
    // becomes "1".
    QTest::addColumn<QString>("call");
    QTest::newRow("top") << 0.0 << "0";
    QTest::newRow("middle") << 0.5 << "0.5";
    QTest::newRow("end") << 1.0 << "1";
}

void TstPreviewPageBuilder::scrollRatio()
{
    QFETCH(double, ratio);
    QFETCH(QString, call);
    // Calls the template step directly, with title, body, CSS and ratio, so that no Markdown
    // conversion plays a part.
    const QString page = PreviewPageBuilder::mergeHtml5PreviewTemplate("T", "<p>x</p>", "body {}", ratio);
    QVERIFY(page.contains(QStringLiteral("<body data-scroll-ratio=\"%1\">").arg(call)));
}

void TstPreviewPageBuilder::documentScriptsLeftOut()
{
    const QString text = QStringLiteral(
        "# Scripted\n\n<script>window.one = 1;</script>\n\n<script src=\"tools/own.js\"></script>\n\n"
        "<p onclick=\"go()\">Kept text</p>\n\n<a href=\"javascript:go()\">Kept link</a>\n");
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        m_document, PreviewStyle::systemStylePath("Github"), text, 0);
    // The page's own four script files, nothing of the document's.
    QCOMPARE(page.count(QStringLiteral("<script")), 4);
    // Only the scripts that carry the page's nonce run, and the page's own
    // do: a fresh one for each page.
    const QString nonce = QRegularExpression(QStringLiteral("script-src 'nonce-([0-9a-f]{32})'")).match(page).captured(1);
    // A failed match would leave the nonce empty, and the checks below would then compare against
    // nothing useful.
    QVERIFY(!nonce.isEmpty());
    // Together with the count of all script tags above, four tags with the nonce mean that no
    // script tag lacks it.
    QCOMPARE(page.count(QStringLiteral("<script nonce=\"%1\" src=").arg(nonce)), 4);
    const QString again = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        m_document, PreviewStyle::systemStylePath("Github"), text, 0);
    QVERIFY(!again.contains(nonce));
    QVERIFY(!page.contains(QStringLiteral("onclick")));
    QVERIFY(!page.contains(QStringLiteral("javascript:")));
    // Only the handler and the script address go; the elements and their text stay, the link
    // without any href.
    QVERIFY(page.contains(QStringLiteral("<p>Kept text</p>")));
    QVERIFY(page.contains(QStringLiteral("<a>Kept link</a>")));
    // The page's policy allows no other script, inline, made from text or
    // from a file.
    const QRegularExpressionMatch policy
        = QRegularExpression(QStringLiteral("http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\"")).match(page);
    QVERIFY(policy.hasMatch());
    // Takes what follows "script-src" up to the next semicolon. From "script-src 'nonce-ab';
    // base-uri 'none'" this leaves 'nonce-ab' with a leading blank. The comparison is for
    // equality, so one more allowed source would fail it.
    const QString scripts = policy.captured(1).section(QStringLiteral("script-src"), 1).section(QLatin1Char(';'), 0, 0);
    QCOMPARE(scripts.trimmed(), QStringLiteral("'nonce-%1'").arg(nonce));
    QVERIFY(!policy.captured(1).contains(QStringLiteral("unsafe-eval")));
    // No document's base element changes where the page's addresses point.
    QVERIFY(policy.captured(1).contains(QStringLiteral("base-uri 'none'")));
}

void TstPreviewPageBuilder::codeHighlightMode_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Dark") << ":root { --code-highlight-mode: Dark; }" << true;
    QTest::newRow("lower case, no blank") << ":root {--code-highlight-mode:dark;}" << true;
    // A blank between the value and the semicolon is enough for the style to count as light.
    QTest::newRow("blank before semicolon") << ":root { --code-highlight-mode: dark ; }" << false;
    QTest::newRow("Light") << ":root { --code-highlight-mode: Light; }" << false;
    QTest::newRow("not set") << "body { color: #111; }" << false;
    // The opposite of CSS itself, where the later of two equal declarations would win.
    QTest::newRow("first match decides") << ":root { --code-highlight-mode: Light; --code-highlight-mode: Dark; }"
                                         << false;
}

void TstPreviewPageBuilder::codeHighlightMode()
{
    QFETCH(QString, css);
    QFETCH(bool, dark);
    // The mode is checked twice: as read from the CSS, then by its effect on the code in a
    // finished page.
    QCOMPARE(PreviewPageBuilder::isDarkCodeStyle(css), dark);
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        m_document, writeStyle("Mode", css), "```python\nprint('hi')  # note\n```\n", 0);
    const CodeBlockHighlighter highlighter;
    const QString darkCode = highlighter.highlight("print('hi')  # note", "python", true);
    const QString lightCode = highlighter.highlight("print('hi')  # note", "python", false);
    // If both modes gave the same markup, the two checks below could not tell them apart.
    QVERIFY(darkCode != lightCode);
    QCOMPARE(page.contains(darkCode), dark);
    QCOMPARE(page.contains(lightCode), !dark);
}

void TstPreviewPageBuilder::styleUsesAppearanceColours()
{
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        m_document, writeStyle("Themed", "body { background: {{workspaceBackground}}; color: {{foreground}}; }"),
        "text", 0);
    // Both placeholders are replaced by colours of the Light appearance, and the CSS around them
    // stays as written.
    QVERIFY(page.contains("body { background: #fafafa; color: #333333; }"));
}

void TstPreviewPageBuilder::emptyMarkdown()
{
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        m_document, PreviewStyle::systemStylePath("Cherry"), QString(), 0);
    // With nothing to show, the main element holds only line breaks, while the style and scripts
    // are still put in.
    QVERIFY(page.contains("<main class=\"doc-content\">\n\n</main>"));
    QVERIFY(page.contains("--code-highlight-mode: Dark;"));
    QVERIFY(page.contains("src=\"scripts/tools.js\"></script>"));
    QVERIFY(page.contains("<title>garden</title>"));
}

void TstPreviewPageBuilder::titleFallsBackToFileName()
{
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        QDir(m_folder).filePath("Seed list.md"), PreviewStyle::systemStylePath("Github"), "## Only a second level\n\ntext", 0);
    // A second-level heading does not give the title, so the file's name without its suffix does.
    QVERIFY(page.contains("<title>Seed list</title>"));
}

void TstPreviewPageBuilder::richTextPage()
{
    const QString rtHtml = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><head><style>p {}</style></head>"
                           "<body style=\" font-family:'Sans';\"><h1>Letter</h1><p>Dear <a href=\"reply.md\">friend</a></p>"
                           "<pre>int x;</pre><blockquote>quoted</blockquote></body></html>";
    const QString page = PreviewPageBuilder::createRichTextPreviewHtml5Internally(
        QDir(m_folder).filePath("letter.rtxt"), PreviewStyle::systemStylePath("Github"), rtHtml, 0.25);
    // The heading's capital letter tells it from the file name, letter, as the search minds case.
    QVERIFY(page.contains("<title>Letter</title>"));
    QVERIFY(page.contains("<body data-scroll-ratio=\"0.25\">"));
    // The input is a whole document; its own head must not end up nested in the page.
    QVERIFY(!page.contains("<html><head><style>p {}"));
    QVERIFY(page.contains(FileUtils::toFileUrl(QDir(m_folder).filePath("reply.md")).toString()));
    // No Markdown rewrites for rich text.
    QVERIFY(!page.contains("<div class=\"q\">"));
    QVERIFY(!page.contains("<div class=\"heading1\">"));
}

void TstPreviewPageBuilder::everyBuiltInStyleRenders()
{
    for (const QString &name : PreviewStyle::systemStyles()) {
        const QString css = FileUtils::readFileToString(PreviewStyle::systemStylePath(name));
        QCOMPARE(PreviewPageBuilder::loadPreviewCssForDocument(PreviewStyle::systemStylePath(name)), css);
        const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
            m_document, PreviewStyle::systemStylePath(name), SAMPLE, 0);
        QVERIFY2(!page.contains("{{"), qPrintable(name));
        // The page holds the CSS unchanged and no "{{", so a built-in style with a colour
        // placeholder would fail here.
        QVERIFY(page.contains(css));
    }
}

void TstPreviewPageBuilder::html4MarkdownPage()
{
    const QString md = "# Title\n\n<!-- note -->\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n\n"
                       "```\nplain code\n```\n\n> quoted\n\n---\n\n![pic](missing.png)\n";
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml4Internally(m_document, md, 600, true);
    // In the HTML4 form, quotes, rules and code blocks are built from tables, unlike the div
    // wrappers of the HTML5 page.
    QCOMPARE(missingInOrder(page, {"<style>", "margin-left: 70px;", "</style>",
                                       "<p style=\"line-height: 50px\">&nbsp;</p>", "<h1>Title</h1>",
                                       "<table cellspacing=1 class=\"table\">", "<s>gone</s>",
                                       "<table class=\"code-block\"><tr><td class=\"code-block-cell\">plain code",
                                       "<table cellspacing=0 cellpadding=0 width=\"100%\" class=\"blockquote\"><tr>"
                                       "<td class=\"border\" width=4></td><td class=\"content\" valign=\"top\">",
                                       "<table width=\"100%\" class=\"hr-line\"><tr><td><hr /></td></tr></table>",
                                       "<p style='text-align: center;'>",
                                       "<p style=\"line-height: 70px\">&nbsp;</p>"}), QString());
    QVERIFY(!page.contains("note -->"));
    QVERIFY(!page.contains("{{"));
    QVERIFY(!page.contains("<blockquote>"));
    // Colours are read from the appearance, so this check follows a change of its values.
    QVERIFY(page.contains(QStringLiteral("background-color: %1;").arg(Appearance::get("Light")->workspaceBackground.name())));
    QVERIFY(page.contains(QStringLiteral("background-color: %1;").arg(Appearance::get("Light")->colorPurple.name())));
}

void TstPreviewPageBuilder::html4CodeFollowsAppearance_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::addColumn<bool>("lightCodeOnly");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light appearance") << "Light" << false << false;
    QTest::newRow("dark appearance") << "Dark" << false << true;
    // Asking for light code only outweighs the dark appearance.
    QTest::newRow("dark appearance, light code only") << "Dark" << true << false;
}

void TstPreviewPageBuilder::html4CodeFollowsAppearance()
{
    QFETCH(QString, appearance);
    QFETCH(bool, lightCodeOnly);
    QFETCH(bool, dark);
    PreferencesData::get()->setGeneralAppearance(appearance, false);
    Appearance::loadFromPreferences();
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml4Internally(
        m_document, "```python\nprint('hi')  # note\n```\n", 600, lightCodeOnly);
    // Light is restored before the check, because a failing QVERIFY returns at once and would
    // leave Dark to the tests that follow.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
    QVERIFY(page.contains(CodeBlockHighlighter().highlight("print('hi')  # note", "python", dark)));
}

void TstPreviewPageBuilder::html4RichTextPage()
{
    const QString image = QDir(m_folder).filePath("wide.png");
    // Twice as wide as the 800 passed below, so the picture must be scaled down to width=800.
    QImage picture(1600, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(image));
    const QString rtHtml = "<html><body><p>Before</p><p><img src=\"wide.png\" /></p></body></html>";
    const QString page = PreviewPageBuilder::createRichTextPreviewHtml4Internally(m_document, rtHtml, 800);
    QVERIFY(page.contains("<p style='text-align: center;'>"));
    QVERIFY(page.contains(image));
    QVERIFY(page.contains("width=800"));
    QVERIFY(page.contains("<p style=\"line-height: 70px\">&nbsp;</p>"));
}

// The moc file is included after the class because a class with Q_OBJECT is defined in this source
// file itself.
QUILLORY_TEST_MAIN_GUI(TstPreviewPageBuilder)
#include "tst_previewpagebuilder.moc"
