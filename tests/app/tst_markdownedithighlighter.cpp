/*
 * Checks what the Markdown highlighter does to a plain QTextDocument, without an editor: the
 * colours in each line's layout, and the margins, indent and line height in its block format.
 * MdHighlighterFixture binds a document to a highlighter that is ready before the text arrives, so
 * that a case can compare a line with the same line in a second fixture. Changes that spread to
 * later lines run from the event loop, so such results are polled. The editor's text size is
 * shared by the whole process, and the cases that change it put it back before their checks.
 */
#include "app/markdown/MarkdownHighlighterV2.h"
#include "appearance/scheme/Appearance.h"
#include "core/markdown/MarkdownParser.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "support/TestEnvironment.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The document is declared first because the highlighter is built with its address. It is also
// destroyed last, so the highlighter never outlives what it is attached to.
struct MdHighlighterFixture {
    QTextDocument document;
    MarkdownHighlighterV2 highlighter{&document};

    explicit MdHighlighterFixture(const QString &text, bool dark = false)
    {
        // A document reports its changes (and gets highlighted) once it has
        // a layout, as it always has inside an editor.
        document.documentLayout();
        const auto repository = SyntaxRepo::get()->repo();
        highlighter.setDefinition(repository->definitionForName(QStringLiteral("Markdown")));
        highlighter.setTheme(repository->defaultTheme(dark ? KSyntaxHighlighting::Repository::DarkTheme
                                                           : KSyntaxHighlighting::Repository::LightTheme));
        highlighter.setEnabled(true);
        // The text goes in last. With definition, theme and switch already set, this one change
        // colours the whole document and no further pass is needed.
        document.setPlainText(text);
    }
    // Lines count from 0. A number past the end gives an invalid block.
    QTextBlock line(int number) const { return document.findBlockByNumber(number); }
};

// Counts the lines it highlights.
class MdCountingHighlighter : public MarkdownHighlighterV2
{
public:
    using MarkdownHighlighterV2::MarkdownHighlighterV2;
    // Keeps adding up from construction on, so a case sets it to zero just before the step it
    // wants to measure.
    int highlighted = 0;

protected:
    // Counts first and then leaves the work to the base class, so the colours and line states are
    // those of the real highlighter.
    void highlightBlock(const QString &text) override
    {
        ++highlighted;
        MarkdownHighlighterV2::highlightBlock(text);
    }
};

// The colours are kept as extra formats in the layout and not in the text's own character formats,
// so an empty list there means an uncoloured line.
bool mdHighlighterColoured(const QTextBlock &block)
{
    return !block.layout()->formats().isEmpty();
}

} // namespace

class TestMarkdownEditHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lineGeometry_data();
    void lineGeometry();
    void marginsFollowTheFontSize();
    void lineFormatsChangeNoText_data();
    void lineFormatsChangeNoText();
    void fenceSpreadsLineByLine();
    void disabledLinesLoseTheirColours();
    void themeDecidesTheColours();
    void keyInLongTableColoursItsLineOnly();
    void closingFenceAgreesWithThePreview_data();
    void closingFenceAgreesWithThePreview();
    void longLineLeftUncoloured();
};

void TestMarkdownEditHighlighter::initTestCase()
{
    Appearance::current();
    // With an invalid definition the colour checks further down would fail for a reason that is
    // hard to see, so it is ruled out first.
    QVERIFY(SyntaxRepo::get()->repo()->definitionForName(QStringLiteral("Markdown")).isValid());
}

// indentInHashes is the first-line indent in widths of one hash. A heading hangs its hashes and
// the blank after them out to the left: "## Title" takes two and one, so -3. Lines that are no
// heading have 0.
void TestMarkdownEditHighlighter::lineGeometry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("indentInHashes");

    QTest::newRow("## Title") << "## Title" << 0 << -3;
    QTest::newRow("# One") << "# One" << 0 << -2;
    // Six hashes and a blank give -7, exactly the left margin of seven widths, so the deepest
    // heading starts at the very edge.
    QTest::newRow("###### Six") << "###### Six" << 0 << -7;
    QTest::newRow("heading after text") << "Some words\n\n### Third" << 2 << -4;
    QTest::newRow("inside a fence") << "```\n## Title\n```" << 1 << 0;
    QTest::newRow("after the fence closes") << "```\ncode\n```\n## Title" << 3 << -3;
    // Seven hashes are one more than a heading may have, so the line is plain text.
    QTest::newRow("seven hashes") << "####### Seven" << 0 << 0;
    QTest::newRow("no blank after hashes") << "##Title" << 0 << 0;
    QTest::newRow("body text") << "A line of body text." << 0 << 0;
    // The editor's heading pattern: up to three blanks before the hashes.
    QTest::newRow("one blank before") << " ## Title" << 0 << -3;
    // Blanks in front of the hashes do not count towards the indent: three hashes and one blank
    // give -4, as without them.
    QTest::newRow("three blanks before") << "   ### x" << 0 << -4;
    QTest::newRow("three blanks after text") << "Some words\n\n   ### Third" << 2 << -4;
    QTest::newRow("four blanks: code, no heading") << "    ### x" << 0 << 0;
    QTest::newRow("three blanks inside a fence") << "```\n   ## Title\n```" << 1 << 0;
    QTest::newRow("inside a tilde fence") << "~~~\n## Title\n~~~" << 1 << 0;
    QTest::newRow("inside an HTML comment") << "<!--\n## Title\n-->" << 1 << 0;
}

void TestMarkdownEditHighlighter::lineGeometry()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, indentInHashes);

    MdHighlighterFixture fixture(text);
    const qreal w = MarkdownHighlighterV2::hashWidth();
    // A width of zero would make margins and indents zero too, and the comparisons below would
    // then pass without meaning anything.
    QVERIFY(w > 1);
    const QTextBlockFormat format = fixture.line(line).blockFormat();
    QCOMPARE(format.leftMargin(), 7 * w);
    QCOMPARE(format.rightMargin(), 7 * w);
    QCOMPARE(format.textIndent(), indentInHashes * w);
    // Together with the type checked next, 140 is a percentage of the natural line height and not
    // a number of pixels.
    QCOMPARE(format.lineHeight(), 140.0);
    QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
}

void TestMarkdownEditHighlighter::marginsFollowTheFontSize()
{
    PreferencesData *preferences = PreferencesData::get();
    const int size = preferences->editorTextSize();
    MdHighlighterFixture fixture(QStringLiteral("# Head\nbody"));
    const qreal before = fixture.line(1).blockFormat().leftMargin();

    preferences->setEditorTextSize(size + 8, false);
    // The margins are written while a line is being highlighted, so a new text size shows only
    // after another pass.
    fixture.highlighter.rehighlight();
    const qreal after = fixture.line(1).blockFormat().leftMargin();
    // Measured while the larger size is still set. After the line that restores the size it would
    // give the old width again.
    const qreal largerWidth = MarkdownHighlighterV2::hashWidth();
    const qreal indent = fixture.line(0).blockFormat().textIndent();
    // Restored before the first check, because a failing check leaves the method at once and later
    // cases would run with the larger size.
    preferences->setEditorTextSize(size, false);

    QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    QCOMPARE(after, 7 * largerWidth);
    QCOMPARE(indent, -2 * largerWidth);
}

void TestMarkdownEditHighlighter::lineFormatsChangeNoText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("heading");
    // The number of the line whose indent is checked. It need not be a heading: the second row
    // points at hashes inside a fence, the third at body text.
    QTest::addColumn<int>("indentInHashes");

    QTest::newRow("headings and body") << "# One\nbody\n## Two" << 2 << -3;
    QTest::newRow("heading in a fence") << "```\n## Title\n```" << 1 << 0;
    QTest::newRow("body only") << "words\nmore words" << 1 << 0;
}

void TestMarkdownEditHighlighter::lineFormatsChangeNoText()
{
    QFETCH(QString, text);
    QFETCH(int, heading);
    QFETCH(int, indentInHashes);

    PreferencesData *preferences = PreferencesData::get();
    const int size = preferences->editorTextSize();
    MdHighlighterFixture fixture(text);
    // Created after the fixture has its text, so loading the text is not counted.
    QSignalSpy changes(&fixture.document, &QTextDocument::contentsChange);

    // New margins and indents for every line: a change of the layout only,
    // which the editor, its change history and its panel must not take for
    // an edit of the text.
    preferences->setEditorTextSize(size + 8, false);
    const qreal w = MarkdownHighlighterV2::hashWidth();
    // Goes line by line through rehighlightBlock, so each block gets new margins by itself.
    for (QTextBlock block = fixture.document.firstBlock(); block.isValid(); block = block.next())
        fixture.highlighter.rehighlightBlock(block);
    preferences->setEditorTextSize(size, false);

    for (QTextBlock block = fixture.document.firstBlock(); block.isValid(); block = block.next()) {
        QCOMPARE(block.blockFormat().leftMargin(), 7 * w);
        QCOMPARE(block.blockFormat().lineHeight(), 140.0);
    }
    QCOMPARE(fixture.line(heading).blockFormat().textIndent(), indentInHashes * w);
    // contentsChange is the signal for edits of the text. None may arrive, although each line now
    // has other margins.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(fixture.document.toPlainText(), text);
}

void TestMarkdownEditHighlighter::fenceSpreadsLineByLine()
{
    MdHighlighterFixture fixture(QStringLiteral("intro\n## One\ntext\n## Two"));
    const qreal w = MarkdownHighlighterV2::hashWidth();
    QCOMPARE(fixture.line(3).blockFormat().textIndent(), -3 * w);

    // Opening a fence on the first line turns the lines below it into code,
    // one queued line after another.
    QTextCursor cursor(fixture.line(0));
    cursor.insertText(QStringLiteral("```\n"));
    // The lines re-coloured below the edit change no text.
    QSignalSpy changes(&fixture.document, &QTextDocument::contentsChanged);
    QCOMPARE(fixture.line(4).blockFormat().textIndent(), -3 * w);
    // Polling lets the queued work run. Once the last line has lost its heading indent, the lines
    // between it and the edit have been dealt with.
    QTRY_COMPARE(fixture.line(4).blockFormat().textIndent(), 0.0);
    QCOMPARE(fixture.line(2).blockFormat().textIndent(), 0.0);
    QCOMPARE(changes.count(), 0);

    // Closing it restores them the same way.
    QTextCursor closing(fixture.line(1));
    closing.insertText(QStringLiteral("```\n"));
    QTRY_COMPARE(fixture.line(5).blockFormat().textIndent(), -3 * w);
    QCOMPARE(fixture.line(3).blockFormat().textIndent(), -3 * w);
}

void TestMarkdownEditHighlighter::disabledLinesLoseTheirColours()
{
    MdHighlighterFixture fixture(QStringLiteral("# Head\n**bold** words"));
    QVERIFY(mdHighlighterColoured(fixture.line(0)));
    fixture.highlighter.setEnabled(false);
    QVERIFY(mdHighlighterColoured(fixture.line(0)));
    fixture.highlighter.rehighlightBlock(fixture.line(0));
    QVERIFY(!mdHighlighterColoured(fixture.line(0)));
    QVERIFY(mdHighlighterColoured(fixture.line(1)));
}

void TestMarkdownEditHighlighter::themeDecidesTheColours()
{
    const QString text = QStringLiteral("# Head");
    MdHighlighterFixture light(text, false);
    MdHighlighterFixture dark(text, true);
    const QColor lightColour = light.line(0).layout()->formats().first().format.foreground().color();
    const QColor darkColour = dark.line(0).layout()->formats().first().format.foreground().color();
    // The light theme has to draw the heading in the darker colour, to stand out from a light
    // background.
    QVERIFY(lightColour.lightness() < darkColour.lightness());

    // A theme switch alone changes nothing until the lines are re-highlighted.
    const auto repository = SyntaxRepo::get()->repo();
    light.highlighter.setTheme(repository->defaultTheme(KSyntaxHighlighting::Repository::DarkTheme));
    QCOMPARE(light.line(0).layout()->formats().first().format.foreground().color(), lightColour);
    light.highlighter.rehighlight();
    QCOMPARE(light.line(0).layout()->formats().first().format.foreground().color(), darkColour);
}

void TestMarkdownEditHighlighter::keyInLongTableColoursItsLineOnly()
{
    QString table = QStringLiteral("| Name | Value | Note |\n| --- | ---: | :--- |\n");
    // Two header lines, 2000 rows and the empty line after the last break make 2003 blocks.
    for (int row = 0; row < 2000; ++row)
        table += QStringLiteral("| row %1 | **%2** | a `note` on row %1 |\n").arg(row).arg(row * 7);
    QTextDocument document;
    document.documentLayout();
    MdCountingHighlighter highlighter(&document);
    const auto repository = SyntaxRepo::get()->repo();
    highlighter.setDefinition(repository->definitionForName(QStringLiteral("Markdown")));
    highlighter.setTheme(repository->defaultTheme(KSyntaxHighlighting::Repository::LightTheme));
    highlighter.setEnabled(true);
    document.setPlainText(table);

    // Lines near both ends get their colours back, as lines whose layouts
    // were let go of do when they come into view again.
    highlighter.recolourBlock(document.findBlockByNumber(3));
    highlighter.recolourBlock(document.findBlockByNumber(document.blockCount() - 3));

    QSignalSpy changes(&document, &QTextDocument::contentsChange);
    // Leaves out the first full pass and the two recoloured lines, so that only the work caused by
    // the key is counted.
    highlighter.highlighted = 0;
    const QTextBlock middle = document.findBlockByNumber(1000);
    QTextCursor cursor(middle);
    cursor.setPosition(middle.position() + middle.length() - 3);
    cursor.insertText(QStringLiteral("x"));
    // Gives queued lines the chance to run, so that work put off until later is counted as well.
    QCoreApplication::processEvents();

    QCOMPARE(changes.count(), 1);
    // The signal carries position, characters removed and characters added. One inserted letter
    // must be reported as exactly that, since a wider range would make listeners treat more of the
    // table as edited.
    QCOMPARE(changes.first().at(0).toInt(), cursor.position() - 1);
    QCOMPARE(changes.first().at(1).toInt(), 0);
    QCOMPARE(changes.first().at(2).toInt(), 1);
    // The edited line and at most one more. A count near 2000 would mean that a key recolours the
    // whole table.
    QVERIFY2(highlighter.highlighted <= 2, qPrintable(QString::number(highlighter.highlighted)));

    // Colours and line formats as a fresh highlight of the same text gives.
    MdHighlighterFixture fresh(document.toPlainText());
    QCOMPARE(fresh.document.blockCount(), document.blockCount());
    // Both documents are walked in step, which works because their block counts were just found
    // equal.
    for (QTextBlock block = document.firstBlock(), other = fresh.document.firstBlock(); block.isValid();
         block = block.next(), other = other.next()) {
        QCOMPARE(block.blockFormat(), other.blockFormat());
        const auto formats = block.layout()->formats();
        const auto expected = other.layout()->formats();
        // Checked before the loop, which uses the same index for both lists.
        QCOMPARE(formats.size(), expected.size());
        for (int i = 0; i < formats.size(); ++i) {
            QCOMPARE(formats.at(i).start, expected.at(i).start);
            QCOMPARE(formats.at(i).length, expected.at(i).length);
            QCOMPARE(formats.at(i).format, expected.at(i).format);
        }
    }
}

// Each text has four lines: the opening fence, one line of code, the candidate for the closing
// fence and "## After". Only if the third line closes the block is the last one a heading.
void TestMarkdownEditHighlighter::closingFenceAgreesWithThePreview_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closed");

    QTest::newRow("four blanks before: code") << "```\n    code\n    ```\n## After" << false;
    // The tab reaches column 4, one more than a closing fence may be indented.
    QTest::newRow("a tab before: code") << "```\ncode\n\t```\n## After" << false;
    QTest::newRow("four blanks in a python block") << "```python\n    x = 1\n    ```\n## After" << false;
    QTest::newRow("three blanks before: closed") << "```\n    code\n   ```\n## After" << true;
    QTest::newRow("longer run: closed") << "```\ncode\n`````\n## After" << true;
    QTest::newRow("shorter run: code") << "````\ncode\n```\n## After" << false;
    QTest::newRow("other character: code") << "```\ncode\n~~~\n## After" << false;
    QTest::newRow("mixed characters: code") << "```\ncode\n```~~\n## After" << false;
    QTest::newRow("text after the run: code") << "```\ncode\n``` x\n## After" << false;
    QTest::newRow("blanks after the run: closed") << "~~~\ncode\n~~~~  \n## After" << true;
    // A closing fence need not line up with the opening one, as long as it is indented by three
    // columns at most.
    QTest::newRow("indented opening, closed at the margin") << "  ```\ncode\n```\n## After" << true;
}

void TestMarkdownEditHighlighter::closingFenceAgreesWithThePreview()
{
    QFETCH(QString, text);
    QFETCH(bool, closed);

    // The preview's parser decides; the colouring must say the same.
    QCOMPARE(MarkdownParser::parseToHtml(text).contains(QLatin1String("<h2>After</h2>")), closed);
    MdHighlighterFixture fixture(text);
    const qreal w = MarkdownHighlighterV2::hashWidth();
    QCOMPARE(fixture.line(3).blockFormat().textIndent(), closed ? -3 * w : 0.0);
    // The line after the block is coloured as the same line is alone.
    MdHighlighterFixture alone(QStringLiteral("## After"));
    if (closed)
        QCOMPARE(fixture.line(3).layout()->formats(), alone.line(0).layout()->formats());
    else
        QVERIFY(fixture.line(3).layout()->formats() != alone.line(0).layout()->formats());
}

// A line past the longest coloured one keeps its margins, shows uncoloured
// and hands on the state it was given: the lines around it are coloured as
// without it, a fence open before it closes after it.
void TestMarkdownEditHighlighter::longLineLeftUncoloured()
{
    const int longest = MarkdownHighlighterV2::LONGEST_COLOURED_LINE;
    // Four asterisks are added to the letters, so the first line has exactly the longest coloured
    // length and the second, with one letter more, is just past it.
    const QString letters(longest - 4, QLatin1Char('a'));
    const QString atTheLimit = QStringLiteral("**") + letters + QStringLiteral("**");
    const QString over = QStringLiteral("**") + letters + QStringLiteral("a**");
    QCOMPARE(atTheLimit.size(), longest);
    // Counted from 0: heading, line at the limit, line over it, bold text, opening fence, line
    // over the limit again, closing fence, "## After".
    MdHighlighterFixture fixture(QStringLiteral("# Head\n") + atTheLimit + QLatin1Char('\n') + over
                                 + QStringLiteral("\n**bold** after\n```\n") + over + QStringLiteral("\n```\n## After"));
    const qreal w = MarkdownHighlighterV2::hashWidth();
    QVERIFY(mdHighlighterColoured(fixture.line(0)));
    QVERIFY(mdHighlighterColoured(fixture.line(1)));
    QVERIFY(!mdHighlighterColoured(fixture.line(2)));
    QCOMPARE(fixture.line(2).blockFormat().leftMargin(), MarkdownHighlighterV2::MARGIN_FACTOR * w);
    MdHighlighterFixture bold(QStringLiteral("**bold** after"));
    // Equal to the same line alone, so the uncoloured line before it has left no open emphasis
    // behind.
    QCOMPARE(fixture.line(3).layout()->formats(), bold.line(0).layout()->formats());
    QVERIFY(!mdHighlighterColoured(fixture.line(5)));
    QCOMPARE(fixture.line(7).blockFormat().textIndent(), -3 * w);
    MdHighlighterFixture after(QStringLiteral("## After"));
    QCOMPARE(fixture.line(7).layout()->formats(), after.line(0).layout()->formats());

    // A key that brings the line back to the limit colours it again.
    QTextCursor cursor(fixture.line(2));
    // Two characters in, just past the opening asterisks, so one letter goes and the marks stay
    // whole.
    cursor.setPosition(fixture.line(2).position() + 2);
    cursor.deleteChar();
    QCOMPARE(fixture.line(2).text(), atTheLimit);
    // Read without waiting for the event loop: the edited line itself is coloured within the edit.
    QCOMPARE(fixture.line(2).layout()->formats(), fixture.line(1).layout()->formats());
}

QUILLORY_TEST_MAIN_GUI(TestMarkdownEditHighlighter)
#include "tst_markdownedithighlighter.moc"
