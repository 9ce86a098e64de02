// JSON strings written straight into a buffer read exactly as Qt's own
// writer writes them.

#include "support/TestEnvironment.h"
#include "utils/text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TstJsonText : public QObject
{
    Q_OBJECT

private slots:
    void stringAsQtWritesIt_data();
    void stringAsQtWritesIt();
};

void TstJsonText::stringAsQtWritesIt_data()
{
    QTest::addColumn<QString>("text");
    QString controls;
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
    QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b"));
    QTest::newRow("lone low surrogate at the end") << (QStringLiteral("a\"") + QChar(0xde00));
    QTest::newRow("surrogates the wrong way round") << (QString(QChar(0xde00)) + QChar(0xd83d));
    QTest::newRow("non-characters and replacement") << (QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xfffd));
    QTest::newRow("NUL inside text") << QString::fromUtf16(u"a\u0000b", 3);
}

void TstJsonText::stringAsQtWritesIt()
{
    QFETCH(QString, text);
    const QByteArray qt = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QByteArray ours("[");
    JsonText::appendString(&ours, text);
    ours += ']';
    QCOMPARE(ours, qt);
    // Appends to what the buffer holds.
    QByteArray joined("{\"k\":");
    JsonText::appendString(&joined, text);
    QCOMPARE(joined, QByteArray("{\"k\":") + qt.mid(1, qt.size() - 2));
}

QUILLORY_TEST_MAIN_CORE(TstJsonText)
#include "tst_jsontext.moc"
