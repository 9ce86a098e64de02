/*
 * Checks how many characters of a text count as front matter, and how that stretch is replaced
 * with spaces. Each test slot is paired with a `_data` slot that fills a table, and Qt Test runs
 * the slot once per row, handing it the columns through QFETCH. A length of 0 means the text has
 * no front matter, and such a text must come back from blanking unchanged. Lengths count QChars,
 * including the line break that ends the closing line.
 */
#include "support/TestEnvironment.h"

#include "core/markdown/FrontMatter.h"

#include <QtTest>

// The front matter a file opens with, as static-site tools read it: a YAML
// mapping between a first line "---" and the next "---" or "..." line.
class TstFrontMatter : public QObject
{
    Q_OBJECT

private slots:
    void lengthOf_data();
    void lengthOf();
    void blankedKeepsEveryPlace_data();
    void blankedKeepsEveryPlace();
};

void TstFrontMatter::lengthOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    // The expected length is the block's own size, so the empty line and heading appended to it
    // must not be counted.
    const QString block = QStringLiteral("---\ntitle: Notes\ndate: 2026-12-25\n---\n");
    QTest::newRow("closed by dashes") << block + QStringLiteral("\n# A\n") << int(block.size());
    QTest::newRow("closed by dots")
        << QStringLiteral("---\ntitle: Notes\n...\n# A\n") << int(QStringLiteral("---\ntitle: Notes\n...\n").size());
    QTest::newRow("the whole text, no line break at its end")
        << QStringLiteral("---\ntitle: Notes\n---") << int(QStringLiteral("---\ntitle: Notes\n---").size());
    // Trailing blanks belong to the mark lines and are counted: 6 + 9 + 6 = 21.
    QTest::newRow("blanks after the marks") << QStringLiteral("---  \ntitle: x\n--- \t\nbody\n") << 21;
    // Both characters of a CRLF count: 5 + 10 + 5 = 20. With a lone CR each line is one shorter,
    // giving 17.
    QTest::newRow("CRLF line ends") << QStringLiteral("---\r\ntitle: x\r\n---\r\nbody\r\n") << 20;
    QTest::newRow("lone CR line ends") << QStringLiteral("---\rtitle: x\r---\rbody\r") << 17;
    QTest::newRow("lists, nested keys and comments")
        << QStringLiteral("---\n# a comment\ntags:\n  - one\n  - two\nauthor:\n  name: A\n---\n") << 60;
    QTest::newRow("a blank line among the keys") << QStringLiteral("---\na: 1\n\nb: 2\n---\n") << 19;

    // Rules around other text are rules.
    QTest::newRow("a paragraph between two rules") << QStringLiteral("---\nSome words\n---\n") << 0;
    // To YAML this line is a comment, so nothing between the rules forms a mapping and the result
    // is 0.
    QTest::newRow("a heading between two rules") << QStringLiteral("---\n# Title\n---\n") << 0;
    QTest::newRow("two rules") << QStringLiteral("---\n---\n") << 0;
    // Valid YAML, but a sequence rather than a mapping.
    QTest::newRow("a list between two rules") << QStringLiteral("---\n- one\n- two\n---\n") << 0;
    QTest::newRow("never closed") << QStringLiteral("---\ntitle: x\n\n# A\n") << 0;
    QTest::newRow("not on the first line") << QStringLiteral("\n---\ntitle: x\n---\n") << 0;
    QTest::newRow("indented opening line") << QStringLiteral(" ---\ntitle: x\n---\n") << 0;
    QTest::newRow("longer opening rule") << QStringLiteral("----\ntitle: x\n---\n") << 0;
    QTest::newRow("words after the opening marks") << QStringLiteral("--- x\ntitle: x\n---\n") << 0;
    // The search stops at the second "---". The text before it is no mapping, and the later
    // "title: x" must not rescue it.
    QTest::newRow("the first closing line ends it") << QStringLiteral("---\nSome words\n---\ntitle: x\n---\n") << 0;
    QTest::newRow("not YAML: a tab indents a key") << QStringLiteral("---\na:\n\tb: 1\n---\n") << 0;
    QTest::newRow("not YAML: an open quote") << QStringLiteral("---\ntitle: \"open\n---\n") << 0;
    QTest::newRow("an opening line alone") << QStringLiteral("---") << 0;
    QTest::newRow("empty text") << QString() << 0;
}

void TstFrontMatter::lengthOf()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(FrontMatter::lengthOf(text), length);
}

void TstFrontMatter::blankedKeepsEveryPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("blanked");

    // "title: Grüße" is 12 QChars but 14 bytes in UTF-8, so the 12 expected spaces show that
    // places are counted in QChars.
    QTest::newRow("front matter")
        << QString::fromUtf8("---\ntitle: Grüße\n---\n# A\n") << QStringLiteral("   \n            \n   \n# A\n");
    QTest::newRow("CRLF") << QStringLiteral("---\r\na: 1\r\n---\r\nx") << QStringLiteral("   \r\n    \r\n   \r\nx");
    QTest::newRow("none") << QStringLiteral("---\nwords\n---\n") << QStringLiteral("---\nwords\n---\n");
}

void TstFrontMatter::blankedKeepsEveryPlace()
{
    QFETCH(QString, text);
    QFETCH(QString, blanked);
    const QString result = FrontMatter::blanked(text);
    QCOMPARE(result, blanked);
    // Size and line count are compared with the input as well, so a miscounted expected string in
    // the table cannot pass unnoticed.
    QCOMPARE(result.size(), text.size());
    QCOMPARE(result.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
}

QUILLORY_TEST_MAIN_CORE(TstFrontMatter)
#include "tst_frontmatter.moc"
