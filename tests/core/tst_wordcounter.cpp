/*
 * Checks word counts in which a kana or ideograph is a word by itself and an unbroken run of ASCII
 * letters, digits and underscores is one word. A table gives fixed texts with their expected
 * totals, and a random test compares the counter with two regular expressions. In both, the total
 * is the sum of the two partial counts.
 */
#include "support/TestEnvironment.h"
#include "core/text/WordCounter.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

class TstWordCounter : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void agreesWithPatterns();
};

void TstWordCounter::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("cjk");
    QTest::addColumn<int>("latin");

    QTest::newRow("empty") << QString() << 0 << 0 << 0;
    QTest::newRow("two ASCII words") << "hello world" << 2 << 0 << 2;
    QTest::newRow("three ideographs") << QString::fromUtf8("日本語") << 3 << 3 << 0;
    QTest::newRow("ideographs, hiragana, katakana") << QString::fromUtf8("日本語のテキスト") << 8 << 8 << 0;
    QTest::newRow("accented letter ends the run") << QString::fromUtf8("cafè") << 1 << 0 << 1;
    // The letter ï belongs to neither class and splits the run, leaving na and ve.
    QTest::newRow("accented letter inside a word") << QString::fromUtf8("naïve") << 2 << 0 << 2;
    QTest::newRow("letters digits underscores") << "abc_123_x9" << 1 << 0 << 1;
    QTest::newRow("decimal number") << "3.14" << 2 << 0 << 2;
    QTest::newRow("hangul") << QString::fromUtf8("한국어") << 0 << 0 << 0;
    QTest::newRow("fullwidth letters") << QString::fromUtf8("ＡＢＣ") << 0 << 0 << 0;
    QTest::newRow("iteration and prolonged marks") << QString::fromUtf8("人々ラーメン") << 6 << 6 << 0;
    QTest::newRow("CJK punctuation separates") << QString::fromUtf8("東京、大阪。") << 4 << 4 << 0;
    // と, の and 話 count singly. Qt, C and 17 are the three runs, as blanks and plus signs end a
    // run.
    QTest::newRow("mixed text") << QString::fromUtf8("Qt と C++17 の話") << 6 << 3 << 3;
    QTest::newRow("ideograph above the class") << QString::fromUtf8("\u9FB0") << 0 << 0 << 0;
    QTest::newRow("Markdown punctuation") << "# Title\n\n- *one*, **two**" << 3 << 0 << 3;
    QTest::newRow("Latin run against ideographs") << QString::fromUtf8("Qt日本x") << 4 << 2 << 2;
    // This character takes two UTF-16 units. It is not counted itself, but it separates a from b.
    QTest::newRow("ideograph outside the basic plane") << QString::fromUtf8("a\U00020000b") << 2 << 0 << 2;
    // Six of the eleven characters lie inside the class: U+3041, U+3096, U+30A1, U+30FA, U+30FC
    // and U+4E00. The other five are neighbours just outside it.
    QTest::newRow("class edges") << QString::fromUtf8("\u3040\u3041\u3096\u3097\u30A0\u30A1\u30FA\u30FB\u30FC\u4DFF\u4E00")
                                 << 6 << 6 << 0;
}

void TstWordCounter::counts()
{
    QFETCH(QString, text);
    QFETCH(int, words);
    QFETCH(int, cjk);
    QFETCH(int, latin);
    const WordCounter counter;
    QCOMPARE(counter.countWords(text), words);
    QCOMPARE(counter.countCJKWords(text), cjk);
    QCOMPARE(counter.countLatinWords(text), latin);
}

// Texts drawn from letters on both sides of every edge of the two word
// classes are counted as the regular expressions that define them count.
void TstWordCounter::agreesWithPatterns()
{
    const QRegularExpression cjkPattern(
        QStringLiteral("[\\x{3041}-\\x{3096}\\x{30A1}-\\x{30FA}\\x{30FC}\\x{4E00}-\\x{9FAF}\\x{3005}]"));
    // Without the Unicode properties option, \w matches just ASCII letters, digits and the
    // underscore, so accented letters end a run here too.
    const QRegularExpression latinPattern(QStringLiteral("\\w+"));
    QVERIFY(cjkPattern.isValid() && latinPattern.isValid());
    auto matches = [](const QRegularExpression &re, const QString &text) {
        int count = 0;
        for (auto it = re.globalMatch(text); it.hasNext(); it.next())
            ++count;
        return count;
    };
    const QString alphabet = QString::fromUtf8("aZz09_ -.\t\n@[`{\u00B5\u00C0\u00DF\u00E8\u00FF\u0100\u0430"
                                               "\u3004\u3005\u3006\u3040\u3041\u3096\u3097\u30A0\u30A1\u30FA"
                                               "\u30FB\u30FC\u30FD\u4DFF\u4E00\u9FAF\u9FB0\uAC00\uFF21\U00020000");
    // Held as code points so that the last character is picked whole. Picking UTF-16 units could
    // take half of a surrogate pair.
    const QVector<uint> letters = alphabet.toUcs4();
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(1234);
    const WordCounter counter;
    // Every other text mostly of plain words and blanks, long enough for
    // words to run on over several blocks of the counter's reading.
    const QVector<uint> plain = QStringLiteral("ab c").toUcs4();
    // Even rounds draw up to 39 characters from the edge alphabet. Odd rounds draw up to 89, about
    // seven in eight of them from the plain set, which makes longer runs. A length of 0 is
    // possible, which gives an empty text.
    for (int round = 0; round < 2000; ++round) {
        QVector<uint> picked;
        const int length = int(random.bounded(round % 2 ? 90 : 40));
        for (int i = 0; i < length; ++i)
            picked << (round % 2 && random.bounded(8) > 0 ? plain.at(int(random.bounded(plain.size())))
                                                          : letters.at(int(random.bounded(letters.size()))));
        const QString text = QString::fromUcs4(picked.constData(), picked.size());
        const int cjk = matches(cjkPattern, text);
        const int latin = matches(latinPattern, text);
        QCOMPARE(counter.countCJKWords(text), cjk);
        QCOMPARE(counter.countLatinWords(text), latin);
        QCOMPARE(counter.countWords(text), cjk + latin);
    }
}

QUILLORY_TEST_MAIN_CORE(TstWordCounter)
#include "tst_wordcounter.moc"
