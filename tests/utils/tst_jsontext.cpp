// JSON strings written straight into a buffer read exactly as Qt's own
// writer writes them.

#include "support/TestEnvironment.h"
#include "utils/text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <random>

class TstJsonText : public QObject
{
    Q_OBJECT

private slots:
    void stringAsQtWritesIt_data();
    void stringAsQtWritesIt();
    void generatedStringsAsQtWritesThem();
};

void TstJsonText::stringAsQtWritesIt_data()
{
    QTest::addColumn<QString>("text");
    QString controls;
    // Collects the 32 characters from U+0000 to U+001F, which JSON does not allow unescaped inside
    // a string.
    for (ushort c = 0; c < 0x20; ++c)
        controls += QChar(c);
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("notes/a b.html");
    QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\" \\ or \\\" \\n");
    QTest::newRow("every control character") << controls;
    QTest::newRow("delete and slash") << QStringLiteral("a\x7f/b</script>");
    QTest::newRow("accents") << QStringLiteral("Ünïcödé été — “curly” …");
    QTest::newRow("CJK") << QStringLiteral("漢字テスト한국어");
    QTest::newRow("pair of surrogates") << QStringLiteral("emoji 😀 and 𝄞");
    // Half a surrogate pair has no valid UTF-8 form. This row and the two after it pin the output
    // to whatever Qt writes for such text, without spelling the bytes out.
    QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b"));
    QTest::newRow("lone low surrogate at the end") << (QStringLiteral("a\"") + QChar(0xde00));
    QTest::newRow("surrogates the wrong way round") << (QString(QChar(0xde00)) + QChar(0xd83d));
    QTest::newRow("non-characters and replacement") << (QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xfffd));
    // The length is given because the text would otherwise end at the NUL.
    QTest::newRow("NUL inside text") << QString::fromUtf16(u"a\u0000b", 3);
}

void TstJsonText::stringAsQtWritesIt()
{
    QFETCH(QString, text);
    // Wrapping the text in an array gives Qt's writer a document to write. The compact form adds
    // nothing but the brackets, which are put around our output by hand.
    const QByteArray qt = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QByteArray ours("[");
    JsonText::appendString(&ours, text);
    ours += ']';
    QCOMPARE(ours, qt);
    // Appends to what the buffer holds.
    QByteArray joined("{\"k\":");
    JsonText::appendString(&joined, text);
    // Cutting one byte from each end removes the brackets: ["a"] has 5 bytes and leaves the 3 of
    // "a" with its quotes.
    QCOMPARE(joined, QByteArray("{\"k\":") + qt.mid(1, qt.size() - 2));
}

// Texts of every length up to a few blocks of the writer's reading, with
// characters to escape, characters beyond ASCII and pairs of surrogates at
// every place.
void TstJsonText::generatedStringsAsQtWritesThem()
{
    // The seed can be set from the environment and is printed on failure, so a failing text can be
    // produced again. The distributions are left to the standard library, so another library may
    // draw other texts from the same seed.
    const quint32 seed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_JSON_TEXT_SEED", 20261226));
    const int count = TestEnvironment::intFromEnvironment("QUILLORY_JSON_TEXT_COUNT", 6000);
    std::mt19937 random(seed);
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral(" "), QStringLiteral("/"),
                             QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\n"), QStringLiteral("\t"),
                             QString(QChar(0x01)), QString(QChar(0x1f)), QStringLiteral("\x7f"), QStringLiteral("é"),
                             QStringLiteral("漢"), QStringLiteral("😀"), QString(QChar(0x80)), QString(QChar(0xff))};
    // Counts pieces, not code units: the emoji is two units, so a text of 70 pieces may hold up to
    // 140.
    std::uniform_int_distribution<int> length(0, 70);
    std::uniform_int_distribution<int> plain(0, 9);
    std::uniform_int_distribution<int> piece(0, pieces.size() - 1);
    for (int n = 0; n < count; ++n) {
        // Mostly plain letters, as in a page's text, or mostly the rest.
        const bool mostlyPlain = n % 2 == 0;
        QString text;
        // In even-numbered texts about nine pieces in ten are "x", giving long runs with rare
        // escapes. Odd-numbered ones draw each piece from the list, so escapes and multi-byte
        // characters lie close together.
        for (int i = length(random); i > 0; --i)
            text += mostlyPlain && plain(random) > 0 ? QStringLiteral("x") : pieces.at(piece(random));
        const QByteArray qt = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        QByteArray ours("[");
        JsonText::appendString(&ours, text);
        ours += ']';
        // The first difference ends the test, and the message is only built then.
        if (ours != qt)
            QFAIL(qPrintable(QStringLiteral("seed %1, text %2: %3 written as %4")
                                 .arg(seed)
                                 .arg(n)
                                 .arg(QString::fromUtf8(qt), QString::fromUtf8(ours))));
    }
}

QUILLORY_TEST_MAIN_CORE(TstJsonText)
#include "tst_jsontext.moc"
