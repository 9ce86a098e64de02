/*
 * Checks the table that maps radical signs to ideographs, and the rewriting of a font's ToUnicode
 * map with it. The table is compared with Qt's own Unicode decompositions where Qt has them, and
 * with fixed pairs elsewhere. The rewriting tests pass a complete map as bytes, with the code
 * points to leave alone, and compare both the new bytes and the number of values changed.
 */
#include "support/TestEnvironment.h"
#include "utils/pdf/PdfToUnicodeMap.h"
#include "utils/text/CjkRadicals.h"

#include <QtTest>

// The fonts' text maps of a PDF file read radical signs as the ideographs
// they stand for, Arabic presentation forms as their letters.
class TstPdfToUnicodeMap : public QObject
{
    Q_OBJECT

private slots:
    void kangxiRadicalsAreTheirDecompositions();
    void supplementRadicals_data();
    void supplementRadicals();
    void mapsRewritten_data();
    void mapsRewritten();
};

// Unicode's compatibility decomposition of each Kangxi radical (as Qt reads
// it) is the ideograph the table gives.
void TstPdfToUnicodeMap::kangxiRadicalsAreTheirDecompositions()
{
    // The block holds 214 radicals, U+2F00 to U+2FD5.
    for (uint radical = 0x2F00; radical <= 0x2FD5; ++radical) {
        const QString decomposition = QChar::decomposition(radical);
        // value(0) yields 0 for an empty decomposition. The tag check keeps such a case from
        // matching a table that also answers 0.
        QCOMPARE(QChar::decompositionTag(radical), QChar::Compat);
        QCOMPARE(decomposition.toUcs4().value(0), CjkRadicals::ideographOf(radical));
    }
}

void TstPdfToUnicodeMap::supplementRadicals_data()
{
    QTest::addColumn<uint>("radical");
    QTest::addColumn<uint>("ideograph");
    QTest::newRow("repeat, paired with none") << 0x2E80u << 0u;
    QTest::newRow("cliff") << 0x2E81u << 0x5382u;
    QTest::newRow("unassigned") << 0x2E9Au << 0u;
    QTest::newRow("sun") << 0x2E9Cu << 0x65E5u;
    QTest::newRow("mother, a decomposition") << 0x2E9Fu << 0x6BCDu;
    // U+20628 does not fit into 16 bits, so the table has to work with whole code points and not
    // with single QChar values.
    QTest::newRow("beyond the plane") << 0x2E87u << 0x20628u;
    QTest::newRow("simplified turtle, a decomposition") << 0x2EF3u << 0x9F9Fu;
    QTest::newRow("no radical") << 0x65E5u << 0u;
}

void TstPdfToUnicodeMap::supplementRadicals()
{
    QFETCH(uint, radical);
    QFETCH(uint, ideograph);
    QCOMPARE(CjkRadicals::ideographOf(radical), ideograph);
    // Where Qt knows a decomposition, it is the same.
    if (QChar::decompositionTag(radical) == QChar::Compat || QChar::decompositionTag(radical) == QChar::Canonical)
        QCOMPARE(QChar::decomposition(radical).toUcs4().value(0), ideograph);
}

void TstPdfToUnicodeMap::mapsRewritten_data()
{
    const QByteArray head = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
                            "<0000> <FFFF>\nendcodespacerange\n";
    const QByteArray tail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("changed");
    // Of the four values two are radicals: 2F42 becomes 6587 and 2F47 becomes 65E5. Everything
    // else stays byte for byte, including the space before the closing bracket.
    QTest::newRow("a list of values, as Qt writes it")
        << head + "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<4E2D> <2F42> <7684> <2F47> ]\nendbfrange\n" + tail
        << QString()
        << head + "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<4E2D> <6587> <7684> <65E5> ]\nendbfrange\n" + tail
        << 2;
    // The code points in "kept" occur in the text itself, so 2F47 stays while 2F42 is still
    // replaced, and the count is 1.
    QTest::newRow("a radical the text writes stays")
        << head + "1 beginbfrange\n<0001> <0002> [<2F47> <2F42>]\nendbfrange\n" + tail << QStringLiteral("\u2F47")
        << head + "1 beginbfrange\n<0001> <0002> [<2F47> <6587>]\nendbfrange\n" + tail << 1;
    QTest::newRow("single codes")
        << head + "2 beginbfchar\n<0003> <2F08>\n<0004> <0041>\nendbfchar\n" + tail << QString()
        << head + "2 beginbfchar\n<0003> <4EBA>\n<0004> <0041>\nendbfchar\n" + tail << 1;
    // The range gives codes 10 to 12 the values 2F00, 2F01 and 2F02. Their ideographs 4E00, 4E28
    // and 4E36 do not follow one another, so a start value can no longer describe them and the
    // range turns into a list.
    QTest::newRow("a range by its start value")
        << head + "1 beginbfrange\n<0010> <0012> <2F00>\nendbfrange\n" + tail << QString()
        << head + "1 beginbfrange\n<0010> <0012> [<4E00> <4E28> <4E36>]\nendbfrange\n" + tail << 3;
    QTest::newRow("a range without radicals stays")
        << head + "1 beginbfrange\n<0010> <0012> <0041>\nendbfrange\n" + tail << QString()
        << head + "1 beginbfrange\n<0010> <0012> <0041>\nendbfrange\n" + tail << 0;
    // The map holds UTF-16, so U+20628 is written as a surrogate pair: 20628 less 10000 is 10628,
    // whose upper bits give D841 and whose lower ten bits give DE28.
    QTest::newRow("an ideograph beyond the plane")
        << head + "1 beginbfchar\n<0005> <2E87>\nendbfchar\n" + tail << QString()
        << head + "1 beginbfchar\n<0005> <D841DE28>\nendbfchar\n" + tail << 1;
    QTest::newRow("a radical with more text stays")
        << head + "1 beginbfchar\n<0005> <2F470041>\nendbfchar\n" + tail << QString()
        << head + "1 beginbfchar\n<0005> <2F470041>\nendbfchar\n" + tail << 0;
    // FECB, FEE8 and FE83 each stand for one letter. FEFB joins two letters and is left as it is,
    // hence a count of 3.
    QTest::newRow("Arabic shapes read as their letters, ligatures as they are")
        << head + "1 beginbfrange\n<0001> <0004> [<FECB> <FEE8> <FE83> <FEFB>]\nendbfrange\n" + tail << QString()
        << head + "1 beginbfrange\n<0001> <0004> [<0639> <0646> <0623> <FEFB>]\nendbfrange\n" + tail << 3;
    QTest::newRow("an Arabic shape the text writes stays")
        << head + "2 beginbfchar\n<0003> <FEFB>\n<0004> <FEE8>\nendbfchar\n" + tail << QStringLiteral("\uFEFB")
        << head + "2 beginbfchar\n<0003> <FEFB>\n<0004> <0646>\nendbfchar\n" + tail << 1;
    // The list is never closed and the end of the map is absent. Nothing is rewritten then, not
    // even the radicals already read.
    QTest::newRow("a map cut short is left as it is")
        << head + "1 beginbfrange\n<0001> <0002> [<2F47> <2F42>\n" << QString()
        << head + "1 beginbfrange\n<0001> <0002> [<2F47> <2F42>\n" << 0;
}

void TstPdfToUnicodeMap::mapsRewritten()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, kept);
    QFETCH(QByteArray, expected);
    QFETCH(int, changed);
    QSet<uint> keptStandIns;
    for (const uint codePoint : kept.toUcs4())
        keptStandIns.insert(codePoint);
    // Starting at -1 shows that the count is really set, also in the rows that expect 0.
    int count = -1;
    QCOMPARE(PdfToUnicodeMap::withWrittenText(map, keptStandIns, &count), expected);
    QCOMPARE(count, changed);
}

QUILLORY_TEST_MAIN_CORE(TstPdfToUnicodeMap)
#include "tst_pdftounicodemap.moc"
