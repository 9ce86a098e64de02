/*
 * Checks the search for the place where a piece of Markdown source has shown the given words. The
 * table holds the source, a start position and the shown words, and the size of the source is
 * passed as the limit. The expected number is the index just after the last matched source
 * character, or -1 when there is no match.
 */
#include "support/TestEnvironment.h"

#include "core/markdown/WrittenTextRun.h"

#include <QtTest>

// Where the Markdown of a run of text ends, read from the words it shows.
class TstWrittenTextRun : public QObject
{
    Q_OBJECT

private slots:
    void end_data();
    void end();
};

void TstWrittenTextRun::end_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("end");

    QTest::newRow("as written, before emphasis") << QStringLiteral("## [^nodef] end *em*") << 3
                                                 << QStringLiteral("[^nodef] end ") << 16;
    // Five shown characters take six in the source because of the backslash, so the end is 6, at
    // the star that opens the emphasis.
    QTest::newRow("a character behind a backslash") << QStringLiteral("a \\* b*x*") << 0 << QStringLiteral("a * b") << 6;
    QTest::newRow("a named entity") << QStringLiteral("Tom &amp; Jerry`c`") << 0 << QStringLiteral("Tom & Jerry") << 15;
    // From 3, nine plain characters lead to 12 and the five of the entity to 17, just before the
    // line break.
    QTest::newRow("a numeric entity") << QStringLiteral("## [^n] end &#35;\n") << 3 << QStringLiteral("[^n] end #") << 17;
    // The entity is read as a single ampersand, so the next expected character, a, meets the blank
    // and fails.
    QTest::newRow("an entity read as written") << QStringLiteral("&amp; x") << 0 << QStringLiteral("&amp; x") << -1;
    QTest::newRow("before a line break") << QStringLiteral("field [^n]\nfield gamma") << 0
                                         << QStringLiteral("field [^n]") << 10;
    QTest::newRow("other words") << QStringLiteral("alpha") << 0 << QStringLiteral("beta") << -1;
    QTest::newRow("past the limit") << QStringLiteral("abc") << 0 << QStringLiteral("abcd") << -1;
    QTest::newRow("no place") << QStringLiteral("abc") << -1 << QStringLiteral("a") << -1;
}

void TstWrittenTextRun::end()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QString, words);
    QFETCH(int, end);
    QCOMPARE(WrittenTextRun::end(text, start, text.size(), words), end);
}

QUILLORY_TEST_MAIN_CORE(TstWrittenTextRun)
#include "tst_writtentextrun.moc"
