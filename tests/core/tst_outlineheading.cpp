/*
 * Checks the tree of headings built from Markdown text and from a QTextDocument: nesting, text,
 * and the offsets of text and section. Most tests turn the tree into one line of text with
 * outlineheadingDescribe() and compare that with an expected string, so a single comparison covers
 * levels, order, nesting and positions. Others look at single headings for what that line leaves
 * out, such as parent links, linesStart() and the JSON form. The expected offsets are counted by
 * hand from the sample text, so changing a sample shifts the numbers after the change.
 */
#include "support/TestEnvironment.h"

#include "core/markdown/OutlineHeading.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <functional>

namespace {

// "1 'A' s0..-1 t2..2 {…children…}", headings separated by ", ".
QString outlineheadingDescribe(const OutlineHeadingListPtr &list);

// Writes one heading and, through the list overload, everything below it; the two overloads call
// each other until a heading has no children. The arg() calls fill the markers in number order, so
// a new value needs its marker and its call in the same place.
QString outlineheadingDescribe(const std::shared_ptr<OutlineHeading> &h)
{
    QString s = QStringLiteral("%1 '%2' s%3..%4 t%5..%6")
                    .arg(h->level())
                    .arg(h->text())
                    .arg(h->sectionStart())
                    .arg(h->sectionEnd())
                    .arg(h->textStart())
                    .arg(h->textEnd());
    // A heading without children gets no braces, so the expected strings show a leaf as plain
    // numbers.
    if (h->childrenCount() > 0)
        s += QStringLiteral(" {") + outlineheadingDescribe(h->children()) + QLatin1Char('}');
    return s;
}

QString outlineheadingDescribe(const OutlineHeadingListPtr &list)
{
    QStringList parts;
    for (const auto &h : *list)
        parts << outlineheadingDescribe(h);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TstOutlineHeading : public QObject
{
    Q_OBJECT

private slots:
    void fromMarkdown_data();
    void fromMarkdown();
    void parentLinksAndOwnership();
    void linesStart_data();
    void linesStart();
    void headingWithoutTextStartsAfterMarkers_data();
    void headingWithoutTextStartsAfterMarkers();
    void rangeFilter();
    void fromRichText();
    void rangeFilterOnRichText();
    void childAtOutOfRange();
    void jsonForm();
};

// Offsets count from 0 in the whole text. A section starts at s and ends before the second number,
// with -1 for a section that no later heading closes. The text range t names its first and last
// character, both included, so a heading of one letter has the same number twice.
void TstOutlineHeading::fromMarkdown_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("tree");

    QTest::newRow("no headings") << "just text\n\n- item" << "";
    // "# A" and its line break take offsets 0 to 3, so B's line starts at 4 and its letter, after
    // three markers and a blank, stands at 8. C at level 2 closes B at 10 but stays under A,
    // although A already has a child of level 3.
    QTest::newRow("levels 1 3 2") << "# A\n### B\n## C\n"
                                  << "1 'A' s0..-1 t2..2 {3 'B' s4..10 t8..8, 2 'C' s10..-1 t13..13}";
    QTest::newRow("two level 1") << "# A\n# B\n" << "1 'A' s0..4 t2..2, 1 'B' s4..-1 t6..6";
    // D starts at 15 and closes both C and B there; E at 20 closes D and A. One heading thus ends
    // every open section of its own level or deeper.
    QTest::newRow("walk up closes every rank")
        << "# A\n## B\n### C\n## D\n# E\n"
        << "1 'A' s0..20 t2..2 {2 'B' s4..15 t7..7 {3 'C' s9..15 t13..13}, 2 'D' s15..20 t18..18}, "
           "1 'E' s20..-1 t22..22";
    // A heading with no shallower one before it becomes a root whatever its level; the level 1
    // heading after it does not adopt it.
    QTest::newRow("first heading deeper than the next")
        << "### A\n# B\n" << "3 'A' s0..6 t4..4, 1 'B' s6..-1 t8..8";
    // The text is every word the preview shows: emphasis, code, link text,
    // entities.
    QTest::newRow("emphasis and code text count")
        << "## word *emph*\n## a `code`\n" << "2 'word emph' s0..15 t3..13, 2 'a code' s15..-1 t18..25";
    QTest::newRow("link text, code and entities")
        << "## [Link](http://x) and `code` &amp; &copy;\n" << QString::fromUtf8("2 'Link and code & \u00a9' s0..-1 t3..42");
    // The text of an underlined heading ends on the line above the underline.
    QTest::newRow("setext over two lines") << "Setext\nline two\n===" << "1 'Setext line two' s0..-1 t0..14";
    // Whatever follows the underline at once is no part of the heading's
    // text, and link definitions above it are no part of its section.
    QTest::newRow("setext with a paragraph right below")
        << "Title\n=====\nFirst paragraph.\n" << "1 'Title' s0..-1 t0..4";
    QTest::newRow("setext with a heading right below")
        << "Part\n----\n# Next\n" << "2 'Part' s0..10 t0..3, 1 'Next' s10..-1 t12..15";
    // The definition and its line break fill 0 to 7, so both the section and the text start at 8.
    QTest::newRow("setext below a link definition")
        << "[r]: /u\nGamma\n=====\n" << "1 'Gamma' s8..-1 t8..12";
    QTest::newRow("setext below a link definition in a quote")
        << "> [r]: /u\n> Gamma\n> ---\n" << "2 'Gamma' s10..-1 t12..16";
    QTest::newRow("setext with a code span over two lines")
        << "`a\nb`\n---\n" << "2 'a b' s0..-1 t0..4";
    QTest::newRow("setext in a quote with text below")
        << "> Title\n> ---\n> text\n" << "2 'Title' s0..-1 t2..6";
    QTest::newRow("setext of both levels")
        << "T\n===\n\nU\n---\n" << "1 'T' s0..-1 t0..0 {2 'U' s7..-1 t7..7}";
    // A section starts where the line of its heading begins, with the
    // markers of the list item or block quote the heading stands in.
    QTest::newRow("headings in a list item and a block quote")
        << "- ## A\n\n> ## B\n" << "2 'A' s0..8 t5..5, 2 'B' s8..-1 t13..13";
    // The first line of the list item that holds the next heading goes with
    // that heading: the section above ends before it.
    QTest::newRow("section ends before the list item of the next heading")
        << "## A\n\na\n\n- two\n\n  ## B\n" << "2 'A' s0..9 t3..3, 2 'B' s16..-1 t21..21";
    // The gap opens at the outermost item: A ends at 6 with "- outer", not at 14 with the inner
    // item.
    QTest::newRow("section ends before the outer item of a nested list")
        << "## A\n\n- outer\n  - inner\n\n    ## B\n" << "2 'A' s0..6 t3..3, 2 'B' s25..-1 t32..32";
    // The item opens with A itself, so its first line already belongs to A. There is no gap here
    // and A ends at 8, where B starts.
    QTest::newRow("second heading of an item starts on its own line")
        << "- ## A\n\n  ## B\n" << "2 'A' s0..8 t5..5, 2 'B' s8..-1 t13..13";
    // A heading in a footnote is shown with it, at the foot of the page.
    QTest::newRow("heading in a footnote heads no section")
        << "# A\n\nt[^1]\n\n[^1]: n\n\n    ## In\n\n# B\n" << "1 'A' s0..32 t2..2, 1 'B' s32..-1 t34..34";
    // Front matter opening the file is its metadata: no heading or section
    // is found in it, whatever its lines would read as.
    QTest::newRow("front matter closed by dashes")
        << "---\ntitle: Notes\ndate: 2026-12-25\n---\n\n# A\n\na\n\n# B\n\nb\n"
        << "1 'A' s39..47 t41..41, 1 'B' s47..-1 t49..49";
    // Same offsets as the row above: either closing line has three characters, and the front
    // matter is skipped as a source of headings but still counted, which puts A at 39.
    QTest::newRow("front matter closed by dots")
        << "---\ntitle: Notes\ndate: 2026-12-25\n...\n\n# A\n\na\n\n# B\n\nb\n"
        << "1 'A' s39..47 t41..41, 1 'B' s47..-1 t49..49";
    QTest::newRow("front matter with a comment line, a heading right below")
        << "---\n# comment\nkey: v\n---\n# A\n" << "1 'A' s25..-1 t27..27";
    QTest::newRow("rules around a paragraph: an underlined heading")
        << "---\nSome words\n---\n" << "2 'Some words' s4..-1 t4..13";
    // Without a closing line the opening dashes count as ordinary text, so the heading further
    // down must still be found.
    QTest::newRow("front matter never closed: a rule and a paragraph")
        << "---\ntitle: x\n\n# A\n" << "1 'A' s14..-1 t16..16";
    QTest::newRow("cjk before heading") << QStringLiteral("中文\n# 标题\n") << QStringLiteral("1 '标题' s3..-1 t5..6");
    // Offsets are QChar units, not visible characters: the emoji fills 8 and 9, which puts B at 11
    // and the last backtick at 21.
    QTest::newRow("surrogate pairs")
        << QStringLiteral("# A\n\n## 😀 B **c** `d`\n")
        << QStringLiteral("1 'A' s0..-1 t2..2 {2 '😀 B c d' s5..-1 t8..21}");
    // A stray zero character (a damaged file) shifts nothing after it.
    QTest::newRow("zero character before headings")
        << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b\n# T\n\n## U\n"))
        << QStringLiteral("1 'T' s4..-1 t6..6 {2 'U' s9..-1 t12..12}");
}

void TstOutlineHeading::fromMarkdown()
{
    QFETCH(QString, markdown);
    QFETCH(QString, tree);
    QCOMPARE(outlineheadingDescribe(OutlineHeading::fromMarkdown(markdown, -1, -1)), tree);
}

// What goes with a heading starts at the first line of the outermost list
// item or block quote it opens the headings of, else where its section does.
void TstOutlineHeading::linesStart_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("sectionStart");
    QTest::addColumn<int>("linesStart");

    QTest::newRow("a heading of its own") << "# A\n\n## B\n" << "B" << 5 << 5;
    // The quote starts at 5 with a paragraph and Q is the first heading in it, so the lines from 5
    // on go with Q although its section starts at 15.
    QTest::newRow("a quote opening with a paragraph")
        << "# A\n\n> Intro\n>\n> ## Q\n" << "Q" << 15 << 5;
    QTest::newRow("a quote opening with a definition")
        << "# A\n\n> [d]: /x\n>\n> ## Q\n" << "Q" << 17 << 5;
    // P already is the first heading of this quote, so Q does not reach back to the quote's start
    // and both values stay at 9.
    QTest::newRow("the second heading of a quote") << "> ## P\n>\n> ## Q\n" << "Q" << 9 << 9;
    QTest::newRow("a list item's first line") << "# A\n\n- item\n\n  ## B\n" << "B" << 13 << 5;
    // Item and quote both open at 5 and Q's counterpart B stands at 16; the outer container
    // decides.
    QTest::newRow("a list item in a quote") << "# A\n\n> - item\n>\n>   ## B\n" << "B" << 16 << 5;
    // The definition above the underlined heading is outside the section, which starts at 8, yet
    // it is among the lines that go with the heading, which start at 0.
    QTest::newRow("an underlined heading below a definition") << "[r]: /u\nGamma\n=====\n" << "Gamma" << 8 << 0;
}

void TstOutlineHeading::linesStart()
{
    QFETCH(QString, markdown);
    QFETCH(QString, heading);
    QFETCH(int, sectionStart);
    QFETCH(int, linesStart);
    std::shared_ptr<OutlineHeading> found;
    // A std::function, because a lambda held in auto could not call itself by name. The search
    // does not stop at a match, so the heading's text must occur once in the sample for the result
    // to be clear.
    std::function<void(const OutlineHeadingListPtr &)> find = [&](const OutlineHeadingListPtr &list) {
        for (const auto &h : *list) {
            if (h->text() == heading)
                found = h;
            find(h->children());
        }
    };
    find(OutlineHeading::fromMarkdown(markdown));
    QVERIFY(found);
    QCOMPARE(found->sectionStart(), sectionStart);
    QCOMPARE(found->linesStart(), linesStart);
}

// Checks the links in both directions and then lets the list and the local pointers go out of
// scope together. If a child owned its parent, the two would hold each other and the weak pointer
// to the deepest heading would not expire.
void TstOutlineHeading::parentLinksAndOwnership()
{
    std::weak_ptr<OutlineHeading> grandChild;
    {
        OutlineHeadingListPtr list = OutlineHeading::fromMarkdown(QStringLiteral("# A\n## B\n### C\n"));
        QCOMPARE(list->size(), size_t(1));
        const auto a = list->front();
        QVERIFY(!a->parent());
        const auto b = a->childAt(0);
        QCOMPARE(b->parent(), a);
        const auto c = b->childAt(0);
        QCOMPARE(c->parent(), b);
        grandChild = c;
        // The children vector is shared, not copied.
        QCOMPARE(a->children().get(), a->children().get());
    }
    // Parent links do not own: releasing the list frees the whole tree.
    QVERIFY(grandChild.expired());
}

// An empty heading has a text range whose end is one less than its start, because the end is
// included: "##" at 7 and 8 gives 9..8. Code taking the length as end - start + 1 gets 0 from
// that.
void TstOutlineHeading::headingWithoutTextStartsAfterMarkers_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("textStart");
    QTest::addColumn<int>("textEnd");
    QTest::addColumn<int>("sectionStart");

    QTest::newRow("empty heading after text") << "Intro\n\n##\n" << "" << 9 << 8 << 7;
    QTest::newRow("empty heading with blanks") << "Intro\n\n##   \n" << "" << 12 << 11 << 7;
    // A heading of only a code span shows its code, and its text starts at
    // the span's first backtick.
    QTest::newRow("code only") << "Intro\n\n## `x`\n" << "x" << 10 << 12 << 7;
    // The section keeps the two blanks of indentation and starts at 7, while the text starts at
    // the backtick at 11.
    QTest::newRow("indented code only") << "Intro\n\n  # `x`\n" << "x" << 11 << 13 << 7;
    QTest::newRow("setext code only") << "Intro\n\n`x`\n---\n" << "x" << 7 << 9 << 7;
}

void TstOutlineHeading::headingWithoutTextStartsAfterMarkers()
{
    QFETCH(QString, markdown);
    QFETCH(QString, text);
    QFETCH(int, textStart);
    QFETCH(int, textEnd);
    QFETCH(int, sectionStart);
    const OutlineHeadingListPtr list = OutlineHeading::fromMarkdown(markdown);
    QCOMPARE(list->size(), size_t(1));
    const auto heading = list->front();
    QCOMPARE(heading->text(), text);
    QCOMPARE(heading->sectionStart(), sectionStart);
    QCOMPARE(heading->textStart(), textStart);
    QCOMPARE(heading->textEnd(), textEnd);
}

void TstOutlineHeading::rangeFilter()
{
    // "# Z" at 0, "# A" at 10, "## B" at 20, "# C" at 50; filler lines between.
    QString text;
    // Fills the text with one line of x up to exactly the given size, so that the next heading
    // starts at that offset. With 4 characters present, padTo(10) adds five x and a line break.
    // The size must be greater than the text already there.
    auto padTo = [&text](int size) { text += QString(size - text.size() - 1, QLatin1Char('x')) + QLatin1Char('\n'); };
    text += QStringLiteral("# Z\n");
    padTo(10);
    text += QStringLiteral("# A\n");
    padTo(20);
    text += QStringLiteral("## B\n");
    padTo(50);
    text += QStringLiteral("# C\n");

    // The end of the range is excluded, so C at 50 is left out. Sections are closed only by
    // headings inside the range, which is why A and B end at -1 here although C follows in the
    // text.
    QCOMPARE(outlineheadingDescribe(OutlineHeading::fromMarkdown(text, 10, 50)),
             QStringLiteral("1 'A' s10..-1 t12..12 {2 'B' s20..-1 t23..23}"));
    // One more character lets C in, and it closes both A and B at 50.
    QCOMPARE(outlineheadingDescribe(OutlineHeading::fromMarkdown(text, 10, 51)),
             QStringLiteral("1 'A' s10..50 t12..12 {2 'B' s20..50 t23..23}, 1 'C' s50..-1 t52..52"));
    // A start of -1 switches the filter off, and the end of 20 has no effect: Z, A and C are
    // returned as roots, with B below A.
    QCOMPARE(OutlineHeading::fromMarkdown(text, -1, 20)->size(), size_t(3));
    QCOMPARE(OutlineHeading::fromMarkdown(text, 0, 5)->size(), size_t(1));
}

// The block positions in the remarks follow from the text lengths plus one separator for each
// block: "Abcd" takes 0 to 3 and its separator 4, so Title starts at 5. Level 0 marks body text,
// which adds no heading but still takes up positions.
void TstOutlineHeading::fromRichText()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    auto addBlock = [&](const QString &text, int level) {
        QTextBlockFormat format;
        format.setHeadingLevel(level);
        cursor.insertBlock(format);
        cursor.insertText(text);
    };
    cursor.insertText(QStringLiteral("Abcd"));
    addBlock(QStringLiteral("Title"), 2);    // 5
    addBlock(QStringLiteral("body"), 0);     // 11
    addBlock(QStringLiteral("Sub"), 3);      // 16
    addBlock(QStringLiteral("Next"), 2);     // 20
    addBlock(QStringLiteral("Top"), 1);      // 25

    // Unlike in Markdown, the text end here is one past the last character: Title fills 5 to 9 and
    // ends at 10. The last block follows the same rule, with Top ending at 28.
    QCOMPARE(outlineheadingDescribe(OutlineHeading::fromRichText(&document, -1, -1)),
             QStringLiteral("2 'Title' s5..20 t5..10 {3 'Sub' s16..20 t16..19}, 2 'Next' s20..25 t20..24, "
                            "1 'Top' s25..-1 t25..28"));
    // No document gives an empty list, not a null pointer, so callers can use the result at once.
    QCOMPARE(OutlineHeading::fromRichText(nullptr, -1, -1)->size(), size_t(0));
}

void TstOutlineHeading::rangeFilterOnRichText()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextBlockFormat h1;
    h1.setHeadingLevel(1);
    // A new document already has one block, so its format is set in place; inserting a block here
    // would leave an empty one in front and shift the positions by one.
    cursor.setBlockFormat(h1);
    cursor.insertText(QStringLiteral("One"));  // 0
    cursor.insertBlock(h1);
    cursor.insertText(QStringLiteral("Two"));  // 4
    cursor.insertBlock(h1);
    cursor.insertText(QStringLiteral("Three")); // 8
    // Two starts exactly at the start of the range and is kept; Three starts at its end, 8, and is
    // left out, so Two stays open to -1.
    QCOMPARE(outlineheadingDescribe(OutlineHeading::fromRichText(&document, 4, 8)), QStringLiteral("1 'Two' s4..-1 t4..7"));
}

// An index below 0 or past the last child gives a null pointer, so callers can probe without
// checking childrenCount() first.
void TstOutlineHeading::childAtOutOfRange()
{
    const OutlineHeadingListPtr list = OutlineHeading::fromMarkdown(QStringLiteral("# A\n## B\n"));
    const auto a = list->front();
    QCOMPARE(a->childrenCount(), 1);
    QVERIFY(a->childAt(0));
    QVERIFY(!a->childAt(-1));
    QVERIFY(!a->childAt(1));
}

// Reads the JSON back through Qt's parser instead of comparing text, so the order of keys and the
// spacing are free to change, but key names and values are not.
void TstOutlineHeading::jsonForm()
{
    const OutlineHeadingListPtr list = OutlineHeading::fromMarkdown(QStringLiteral("# A\n## B\n"));
    const QJsonDocument json = QJsonDocument::fromJson(OutlineHeading::toJson(list).toUtf8());
    QVERIFY(json.isArray());
    const QJsonObject a = json.array().at(0).toObject();
    QCOMPARE(a.value("level").toInt(), 1);
    QCOMPARE(a.value("text").toString(), QStringLiteral("A"));
    QCOMPARE(a.value("text_start").toInt(), 2);
    QCOMPARE(a.value("text_end").toInt(), 2);
    QCOMPARE(a.value("section_start").toInt(), 0);
    QCOMPARE(a.value("section_end").toInt(), -1);
    const QJsonObject b = a.value("children").toArray().at(0).toObject();
    QCOMPARE(b.value("text").toString(), QStringLiteral("B"));
    QCOMPARE(b.value("section_start").toInt(), 4);
    // A heading without children has no "children" key at all, so readers of the JSON must not
    // expect an empty array.
    QVERIFY(!b.contains("children"));
}

QUILLORY_TEST_MAIN_GUI(TstOutlineHeading)
#include "tst_outlineheading.moc"
