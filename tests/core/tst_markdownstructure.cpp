/*
 * Checks the positions that MarkdownParser reports for inline formats and tables, and the helpers
 * that calculate them. cmark counts lines and byte columns in UTF-8, whereas a QString is indexed
 * in UTF-16 units, so a line table turns line and column into a byte offset and Utf8PositionMap
 * turns byte offsets into string positions. The helpers are tested first with small numbers, then
 * the results with text that has multi-byte characters, surrogate pairs and zero characters.
 * Ranges include their last character.
 */
#include "support/TestEnvironment.h"

#include "core/markdown/MarkdownParser.h"
#include "core/markdown/Utf8PositionMap.h"

#include <QtTest>

#include <cmark-gfm.h>

namespace {

QString typeName(int type)
{
    // The strikethrough type is obtained by a call and is not a compile-time constant, so it
    // cannot be a case label and is compared before the switch. A type without a name is returned
    // as its number, which makes it visible in a failed comparison.
    if (type == MarkdownParser::strikethroughNodeType())
        return QStringLiteral("strike");
    switch (type) {
    case CMARK_NODE_EMPH: return QStringLiteral("emph");
    case CMARK_NODE_STRONG: return QStringLiteral("strong");
    case CMARK_NODE_CODE: return QStringLiteral("code");
    case CMARK_NODE_LINK: return QStringLiteral("link");
    case CMARK_NODE_IMAGE: return QStringLiteral("image");
    default: return QString::number(type);
    }
}

// "strong[2,9] emph[4,6]": type and inclusive UTF-16 range of every record.
QString describe(const QVector<InlineFormatInfo> &records)
{
    QStringList parts;
    for (const InlineFormatInfo &r : records)
        parts << QStringLiteral("%1[%2,%3]").arg(typeName(r.type)).arg(r.start).arg(r.end);
    // Without records this gives an empty string, which is what the rows for plain text expect.
    return parts.join(QLatin1Char(' '));
}

// Cuts out a range whose end is inclusive, hence the + 1: start 0 and end 2 give three characters.
QString slice(const QString &text, int start, int end)
{
    return text.mid(start, end - start + 1);
}

} // namespace

// Qt Test fills the rows of a test from the slot with the same name plus "_data" before running
// it, so the two names have to stay in step.
class TstMarkdownStructure : public QObject
{
    Q_OBJECT

private slots:
    void linesBytesInfo_data();
    void linesBytesInfo();
    void toPosition_data();
    void toPosition();
    void positionMap_data();
    void positionMap();
    void positionMapStopsAtZeroByte();
    void inlineFormats_data();
    void inlineFormats();
    void inlineTypesAreTheLibraryNumbers();
    void tableOfHeaderAndTwoRows();
    void tableAfterZeroCharacter();
    void tablePositionsAfterCharactersOutsideBmp();
    void shortRowIsPadded();
    void tablesInDocumentOrder();
    void textWithoutTable();
};

void TstMarkdownStructure::linesBytesInfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<int>>("lengths");
    QTest::addColumn<QVector<int>>("starts");

    // Lengths are in bytes and include the line feed: "a\n" takes 2, so the second line starts at
    // byte 2.
    QTest::newRow("two lines") << "a\nb" << QVector<int>{2, 1} << QVector<int>{0, 2};
    // A line feed at the end closes its line but does not open another, empty one.
    QTest::newRow("trailing feed") << "a\n" << QVector<int>{2} << QVector<int>{0};
    QTest::newRow("empty") << "" << QVector<int>{} << QVector<int>{};
    QTest::newRow("blank lines") << "\n\n" << QVector<int>{1, 1} << QVector<int>{0, 1};
    // The first line is 2 bytes for "é" plus the line feed, the second 3 for "中" plus 4 for the
    // emoji, which gives lengths 3 and 7.
    QTest::newRow("multi-byte") << QStringLiteral("é\n中😀") << QVector<int>{3, 7} << QVector<int>{0, 3};
}

void TstMarkdownStructure::linesBytesInfo()
{
    QFETCH(QString, text);
    QFETCH(QVector<int>, lengths);
    QFETCH(QVector<int>, starts);
    const LinesBytesInfo info = MarkdownParser::getLinesBytesInfo(text);
    QCOMPARE(info.lineLengths, lengths);
    QCOMPARE(info.lineStarts, starts);
}

void TstMarkdownStructure::toPosition_data()
{
    QTest::addColumn<QVector<int>>("lengths");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("offset");

    QTest::newRow("first line") << QVector<int>{4, 6} << 1 << 5 << 4;
    QTest::newRow("third line") << QVector<int>{4, 6, 3} << 3 << 1 << 10;
    QTest::newRow("line zero") << QVector<int>{4, 6} << 0 << 3 << 2;
    QTest::newRow("past the table") << QVector<int>{4, 6} << 5 << 1 << 10;
}

void TstMarkdownStructure::toPosition()
{
    QFETCH(QVector<int>, lengths);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, offset);
    LinesBytesInfo lines;
    lines.lineLengths = lengths;
    int start = 0;
    // Builds the starts as a running sum, as getLinesBytesInfo would return them: lengths 4, 6, 3
    // give starts 0, 4, 10.
    for (int length : lengths) {
        lines.lineStarts.append(start);
        start += length;
    }
    QCOMPARE(MarkdownParser::toPosition(lines, line, column), offset);
}

void TstMarkdownStructure::positionMap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<int>>("positions"); // one per byte offset 0 … n

    QTest::newRow("ascii") << "ab" << QVector<int>{0, 1, 2};
    // A character of four bytes is a surrogate pair in UTF-16. Its first two bytes map to the high
    // surrogate at 1 and its last two to the low one at 2; the final entry, 3, is the end of the
    // text.
    QTest::newRow("letter and four-byte character") << QStringLiteral("a😀") << QVector<int>{0, 1, 1, 2, 2, 3};
    QTest::newRow("two and three bytes") << QStringLiteral("é中x") << QVector<int>{0, 0, 1, 1, 1, 2, 3};
    QTest::newRow("empty") << "" << QVector<int>{0};
}

void TstMarkdownStructure::positionMap()
{
    QFETCH(QString, text);
    QFETCH(QVector<int>, positions);
    const Utf8PositionMap map(text.toUtf8());
    // The map has one entry more than the text has bytes, so the offset just behind the last byte
    // is valid too. Even an empty text has one entry.
    QCOMPARE(map.size(), positions.size());
    for (int offset = 0; offset < positions.size(); ++offset)
        QCOMPARE(map.at(offset), positions.at(offset));
    // Offsets outside the map, on either side, give 0 and do not assert.
    QCOMPARE(map.at(-1), 0);
    QCOMPARE(map.at(-2), 0);
    QCOMPARE(map.at(positions.size()), 0);
}

void TstMarkdownStructure::positionMapStopsAtZeroByte()
{
    // The explicit length is needed, because without it QByteArray would itself stop at the zero
    // byte. The map ends there: entries for "a", "b" and the end position, and offset 3 is already
    // outside.
    const Utf8PositionMap map(QByteArray("ab\0cd", 5));
    QCOMPARE(map.size(), 3);
    QCOMPARE(map.at(2), 2);
    QCOMPARE(map.at(3), 0);
}

void TstMarkdownStructure::inlineFormats_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("records");

    // The range of strong text covers its markers: "**" begins at 2 and the closing pair ends at
    // 9.
    QTest::newRow("strong between words") << "x **bold** y" << "strong[2,9]";
    QTest::newRow("cjk before strong") << QStringLiteral("中**b**") << "strong[1,5]";
    // The emoji takes two units, so the first "*" is at 3. Unlike emphasis, a code span is
    // reported without its backticks: they stand at 7 and 9, and the range is just the "c" at 8.
    QTest::newRow("surrogate pair before emphasis")
        << QStringLiteral("😀 *e* `c`") << "emph[3,5] code[8,8]";
    QTest::newRow("side by side")
        << "**a** *b* ~~c~~" << "strong[0,4] emph[6,8] strike[10,14]";
    // An inner format comes before the one that encloses it, so the records are not sorted by
    // start. The same holds for strong text in a link and for code in emphasis.
    QTest::newRow("emphasis inside strong") << "x **a *b* c**" << "emph[6,8] strong[2,12]";
    QTest::newRow("strong inside link") << "see [**a**](u)" << "strong[5,9] link[4,13]";
    QTest::newRow("code span inside emphasis") << "*a `c` b*" << "code[4,4] emph[0,8]";
    // Links and images run from the opening bracket, or the "!", to the closing parenthesis, with
    // the destination included.
    QTest::newRow("image and link")
        << QStringLiteral("中 ![i](p.png) [l](u)") << "image[2,12] link[14,19]";
    QTest::newRow("link after surrogate pair") << QStringLiteral("😀[a](u)") << "link[2,7]";
    QTest::newRow("underscores") << "__b__ _i_" << "strong[0,4] emph[6,8]";
    QTest::newRow("single tilde is text") << "~x~" << "";
    QTest::newRow("plain") << "nothing here" << "";
    // cmark replaces a zero character with U+FFFD, which takes three bytes instead of one. The
    // last row checks that this does not shift the positions after it: the zero character and the
    // space are 0 and 1, so the strong text starts at 2.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("zero character before strong")
        << QString(QChar(0) + QStringLiteral(" **b**")) << "strong[2,6]";
}

void TstMarkdownStructure::inlineFormats()
{
    QFETCH(QString, line);
    QFETCH(QString, records);
    QCOMPARE(describe(MarkdownParser::parseInlineFormatInfo(line)), records);
}

void TstMarkdownStructure::inlineTypesAreTheLibraryNumbers()
{
    const QVector<InlineFormatInfo> records =
        MarkdownParser::parseInlineFormatInfo(QStringLiteral("*a* **b** [c](d) ![e](f) ~~g~~"));
    QCOMPARE(records.size(), 5);
    // Literal numbers are compared here, so a library that numbers its node types differently
    // fails this test, although rows that go through typeName would still pass.
    QCOMPARE(records.at(0).type, 49159);
    QCOMPARE(records.at(1).type, 49160);
    QCOMPARE(records.at(2).type, 49161);
    QCOMPARE(records.at(3).type, 49162);
    const int strike = MarkdownParser::strikethroughNodeType();
    QVERIFY(strike != 0);
    // typeName checks for strikethrough first, so a number shared with another type would give
    // that type the wrong name.
    QVERIFY(strike != 49159 && strike != 49160 && strike != 49161 && strike != 49162);
    QCOMPARE(records.at(4).type, strike);
}

void TstMarkdownStructure::tableOfHeaderAndTwoRows()
{
    const QString text = QStringLiteral("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n|  4 | five  | 6 |");
    const QVector<MarkdownTable> tables = MarkdownParser::parseTable(text);
    QCOMPARE(tables.size(), 1);
    const MarkdownTable &table = tables.first();
    // The header counts as a row, but the delimiter line does not: four lines of text give three
    // rows.
    QCOMPARE(table.rowCount, 3);
    QCOMPARE(table.columnCount, 3);
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.start, 0);
    // The text has no line feed at its end, so the inclusive end of the table is the last
    // character.
    QCOMPARE(table.end, text.size() - 1);

    const QStringList expectedRows = {"| a | b | c |", "| 1 | 2 | 3 |", "|  4 | five  | 6 |"};
    const QList<QStringList> expectedCells = {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "five", "6"}};
    for (int r = 0; r < 3; ++r) {
        const MarkdownTableRow &row = table.rows.at(r);
        QCOMPARE(slice(text, row.start, row.end), expectedRows.at(r));
        QCOMPARE(row.cells.size(), 3);
        for (int c = 0; c < 3; ++c) {
            const MarkdownTableCell &cell = row.cells.at(c);
            QCOMPARE(cell.text, expectedCells.at(r).at(c));
            // The range of a cell includes the spaces around its content while its text is
            // trimmed, so the slice has to be trimmed before the two are compared.
            QCOMPARE(slice(text, cell.start, cell.end).trimmed(), cell.text);
        }
    }
}

void TstMarkdownStructure::tableAfterZeroCharacter()
{
    // The zero character stands in a paragraph before the table, so a shift caused by its
    // replacement would move the start of the table and the cells checked below.
    const QString text = QString(QStringLiteral("x") + QChar(0) + QStringLiteral("\n\n| a | b |\n|---|---|\n| 1 | 2 |"));
    const QVector<MarkdownTable> tables = MarkdownParser::parseTable(text);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().start, text.indexOf(QLatin1Char('|')));
    const MarkdownTableCell &cell = tables.first().rows.at(1).cells.at(1);
    QCOMPARE(cell.text, QStringLiteral("2"));
    QCOMPARE(slice(text, cell.start, cell.end).trimmed(), QStringLiteral("2"));
}

void TstMarkdownStructure::tablePositionsAfterCharactersOutsideBmp()
{
    const QString text = QStringLiteral("| 😀 | 中 |\n|---|---|\n| **x** | 😀😀 |");
    const QVector<MarkdownTable> tables = MarkdownParser::parseTable(text);
    QCOMPARE(tables.size(), 1);
    const MarkdownTable &table = tables.first();
    QCOMPARE(table.end, text.size() - 1);
    QCOMPARE(table.rows.size(), 2);
    const MarkdownTableRow &body = table.rows.at(1);
    QCOMPARE(slice(text, body.start, body.end), QStringLiteral("| **x** | 😀😀 |"));
    // The cell holds its Markdown source with the asterisks, not the rendered text.
    QCOMPARE(body.cells.at(0).text, QStringLiteral("**x**"));
    QCOMPARE(body.cells.at(1).text, QStringLiteral("😀😀"));
    // Compared without trimming, to show that the range runs from just behind one pipe to just
    // before the next. The two emojis take four units, not the eight bytes they have in UTF-8.
    QCOMPARE(slice(text, body.cells.at(1).start, body.cells.at(1).end), QStringLiteral(" 😀😀 "));
    QCOMPARE(table.rows.at(0).cells.at(1).text, QStringLiteral("中"));
}

void TstMarkdownStructure::shortRowIsPadded()
{
    const QString text = QStringLiteral("| a | b | c |\n|---|---|---|\n| 1 |\n| 4 | 5 | 6 |");
    const QVector<MarkdownTable> tables = MarkdownParser::parseTable(text);
    QCOMPARE(tables.size(), 1);
    const MarkdownTable &table = tables.first();
    QCOMPARE(table.columnCount, 3);
    QCOMPARE(table.rowCount, 3);
    const MarkdownTableRow &shortRow = table.rows.at(1);
    QCOMPARE(slice(text, shortRow.start, shortRow.end), QStringLiteral("| 1 |"));
    // Missing cells are filled up to the number of columns with empty text, so code that walks a
    // row by column index stays in range. The range of the row still covers just "| 1 |".
    QCOMPARE(shortRow.cells.size(), 3);
    QCOMPARE(shortRow.cells.at(0).text, QStringLiteral("1"));
    QCOMPARE(shortRow.cells.at(1).text, QString());
    QCOMPARE(shortRow.cells.at(2).text, QString());
}

void TstMarkdownStructure::tablesInDocumentOrder()
{
    // The first table has no outer pipes, and its range starts and ends at the cell text. The
    // second is followed by a line feed, which its range leaves out.
    const QString text = QStringLiteral("a|b\n-|-\nc|d\n\ntext\n\n| x |\n|---|\n| y |\n");
    const QVector<MarkdownTable> tables = MarkdownParser::parseTable(text);
    QCOMPARE(tables.size(), 2);
    QCOMPARE(slice(text, tables.at(0).start, tables.at(0).end), QStringLiteral("a|b\n-|-\nc|d"));
    QCOMPARE(tables.at(0).columnCount, 2);
    QCOMPARE(tables.at(0).rows.at(1).cells.at(1).text, QStringLiteral("d"));
    QCOMPARE(slice(text, tables.at(1).start, tables.at(1).end), QStringLiteral("| x |\n|---|\n| y |"));
    QCOMPARE(tables.at(1).columnCount, 1);
    QCOMPARE(tables.at(1).rowCount, 2);
    QCOMPARE(tables.at(1).rows.at(1).cells.at(0).text, QStringLiteral("y"));
}

void TstMarkdownStructure::textWithoutTable()
{
    // A line with a pipe is an ordinary paragraph unless a delimiter line follows it. Empty input
    // gives an empty list as well.
    QVERIFY(MarkdownParser::parseTable(QStringLiteral("# title\n\na | b\n\n- item")).isEmpty());
    QVERIFY(MarkdownParser::parseTable(QString()).isEmpty());
}

QUILLORY_TEST_MAIN_CORE(TstMarkdownStructure)
#include "tst_markdownstructure.moc"
