#include "support/TestEnvironment.h"
#include "core/text/WordCounter.h"

#include <QCoreApplication>
#include <QtTest>

class TstWordCounter : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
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
    QTest::newRow("accented letter inside a word") << QString::fromUtf8("naïve") << 2 << 0 << 2;
    QTest::newRow("letters digits underscores") << "abc_123_x9" << 1 << 0 << 1;
    QTest::newRow("decimal number") << "3.14" << 2 << 0 << 2;
    QTest::newRow("hangul") << QString::fromUtf8("한국어") << 0 << 0 << 0;
    QTest::newRow("fullwidth letters") << QString::fromUtf8("ＡＢＣ") << 0 << 0 << 0;
    QTest::newRow("iteration and prolonged marks") << QString::fromUtf8("人々ラーメン") << 6 << 6 << 0;
    QTest::newRow("CJK punctuation separates") << QString::fromUtf8("東京、大阪。") << 4 << 4 << 0;
    QTest::newRow("mixed text") << QString::fromUtf8("Qt と C++17 の話") << 6 << 3 << 3;
    QTest::newRow("ideograph above the class") << QString::fromUtf8("\u9FB0") << 0 << 0 << 0;
    QTest::newRow("Markdown punctuation") << "# Title\n\n- *one*, **two**" << 3 << 0 << 3;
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

QUILLORY_TEST_MAIN_CORE(TstWordCounter)
#include "tst_wordcounter.moc"
