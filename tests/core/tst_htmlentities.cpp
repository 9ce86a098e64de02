/*
 * Checks two ways of turning HTML character references into text: decode handles named references
 * only, while decodeAll also handles decimal and hexadecimal ones. Both go over the input once,
 * and whatever they do not recognise is left exactly as written. Most cases are table rows that Qt
 * Test feeds to the matching slot. One test instead walks the lookup table itself, because a
 * binary search finds a name reliably only if the table is sorted.
 */
#include "support/TestEnvironment.h"
#include "core/text/HtmlEntities.h"
#include "core/text/HtmlEntitiesTable.h"

#include <QCoreApplication>
#include <QtTest>

class TstHtmlEntities : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void everyTableNameIsFound();
    void decodedTextIsNotScannedAgain();
    void decodeAll_data();
    void decodeAll();
};

void TstHtmlEntities::decode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no references") << "plain text; a & b" << "plain text; a & b";
    QTest::newRow("salt and pepper") << "salt &amp; pepper" << "salt & pepper";
    QTest::newRow("quot") << "&quot;x&quot;" << "\"x\"";
    QTest::newRow("apos") << "it&apos;s" << "it's";
    // Names are case-sensitive and need their semicolon, so "&LT;" and "&lt" both stay as they
    // are.
    QTest::newRow("upper-case LT unknown") << "&LT;" << "&LT;";
    QTest::newRow("mixed-case Amp unknown") << "&Amp;" << "&Amp;";
    QTest::newRow("missing semicolon") << "&lt" << "&lt";
    QTest::newRow("missing semicolon then text") << "&lt div" << "&lt div";
    QTest::newRow("decimal reference kept") << "&#169;" << "&#169;";
    QTest::newRow("hex reference kept") << "&#xA9;" << "&#xA9;";
    QTest::newRow("copy") << "&copy; 2024" << QString(QChar(0x00A9)) + " 2024";
    // These become U+3008 and U+3009, not the U+27E8 and U+27E9 that HTML5 assigns to the same
    // names.
    QTest::newRow("lang rang") << "&lang;x&rang;" << QString(QChar(0x3008)) + "x" + QChar(0x3009);
    QTest::newRow("nbsp stays no-break") << "a&nbsp;b" << QString("a") + QChar(0x00A0) + "b";
    QTest::newRow("invisible marks kept") << "&shy;&zwnj;&zwj;&lrm;&rlm;"
                                          << QString() + QChar(0x00AD) + QChar(0x200C) + QChar(0x200D)
                                                 + QChar(0x200E) + QChar(0x200F);
    QTest::newRow("unknown name") << "&unknown;" << "&unknown;";
    QTest::newRow("lone ampersand") << "&" << "&";
    QTest::newRow("trailing ampersand") << "a &" << "a &";
    QTest::newRow("empty name") << "&;" << "&;";
    // The first ampersand starts no reference and is kept, but the scan must resume directly after
    // it, or "&lt;" would be missed.
    QTest::newRow("ampersand before reference") << "&&lt;" << "&<";
    QTest::newRow("case-sensitive Greek") << "&Alpha;&alpha;" << QString() + QChar(0x0391) + QChar(0x03B1);
    QTest::newRow("longest name") << "&thetasym;" << QString(QChar(0x03D1));
    // Table names include the semicolon, which affects their order: '1' (49) sorts before ';'
    // (59), so "sup1;" and "sup2;" come before "sup;". A search that compared names without the
    // semicolon could miss one of them.
    QTest::newRow("digit before semicolon") << "&sup1;&sup;&sup2;"
                                            << QString() + QChar(0x00B9) + QChar(0x2283) + QChar(0x00B2);
    // One letter longer than the longest name, tested just above.
    QTest::newRow("too long for any name") << "&thetasymx;" << "&thetasymx;";
    QTest::newRow("surrounded by non-ASCII") << QString::fromUtf8("日&euro;本😀") << QString::fromUtf8("日€本😀");
}

void TstHtmlEntities::decode()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString copy = input;
    QCOMPARE(HtmlEntities::decode(input), expected);
    QCOMPARE(input, copy);
}

// The lookup is a binary search over a generated table: every row must be
// reachable, whatever its place in the order.
void TstHtmlEntities::everyTableNameIsFound()
{
    // A fixed count makes a change in the size of the generated table show up here.
    QCOMPARE(HtmlEntitiesTable::ENTRY_COUNT, 253);
    for (int i = 0; i < HtmlEntitiesTable::ENTRY_COUNT; ++i) {
        const auto &entry = HtmlEntitiesTable::ENTRIES[i];
        const QString name = QString::fromLatin1(entry.name);
        QVERIFY2(name.endsWith(QLatin1Char(';')), qPrintable(name));
        const char32_t cp = entry.codePoint;
        // The name already ends in a semicolon, so putting an ampersand in front completes the
        // reference.
        QCOMPARE(HtmlEntities::decode(QLatin1Char('&') + name), QString::fromUcs4(&cp, 1));
        // Strictly ascending byte order is what the binary search relies on; it also rules out
        // duplicate names. The first row has no predecessor to compare with.
        if (i > 0)
            QVERIFY2(qstrcmp(HtmlEntitiesTable::ENTRIES[i - 1].name, entry.name) < 0, entry.name);
    }
}

void TstHtmlEntities::decodedTextIsNotScannedAgain()
{
    // "&amp;" yields "&", which then stands before "lt;". Scanning the output again would wrongly
    // turn that into "<".
    QCOMPARE(HtmlEntities::decode(QStringLiteral("&amp;lt;div&amp;gt;")), QStringLiteral("&lt;div&gt;"));
    QCOMPARE(HtmlEntities::decode(QStringLiteral("&amp;amp;")), QStringLiteral("&amp;"));
}

void TstHtmlEntities::decodeAll_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("escaped file name") << QStringLiteral("a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39;.md")
                                       << QStringLiteral("a & b <c> \"d\" 'e'.md");
    // Both the x and the hexadecimal digits may be in either case: 3C is "<" and 3e is ">".
    QTest::newRow("hex") << QStringLiteral("&#x3C;&#X3e;") << QStringLiteral("<>");
    // 128512 is U+1F600, above U+FFFF, so the result takes two QChars, a surrogate pair.
    QTest::newRow("astral") << QStringLiteral("&#128512;") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("decoded once") << QStringLiteral("&amp;#39;") << QStringLiteral("&#39;");
    // Numbers that name no character are kept as text: zero, a lone surrogate, and 1114112, which
    // is 0x110000 and one past the last code point.
    QTest::newRow("no character") << QStringLiteral("&#0; &#xD800; &#1114112;")
                                  << QStringLiteral("&#0; &#xD800; &#1114112;");
    QTest::newRow("not references") << QStringLiteral("& &#; &#x; &nosuch; &amp") << QStringLiteral("& &#; &#x; &nosuch; &amp");
}

void TstHtmlEntities::decodeAll()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(HtmlEntities::decodeAll(input), expected);
}

QUILLORY_TEST_MAIN_CORE(TstHtmlEntities)
#include "tst_htmlentities.moc"
