// Kept code blocks serve only the highlighting they were made by: the same
// theme and the same highlighting libraries.
#include "core/text/CodeBlockCache.h"
#include "core/text/CodeBlockHighlighter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QtTest>

class TstCodeBlockCache : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheSameHighlightingIsReused_data();
    void onlyTheSameHighlightingIsReused();
};

void TstCodeBlockCache::onlyTheSameHighlightingIsReused_data()
{
    QTest::addColumn<QByteArray>("identity");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same theme and libraries") << QByteArray("libraries-1") << false << true;
    QTest::newRow("dark theme") << QByteArray("libraries-1") << true << false;
    QTest::newRow("other libraries") << QByteArray("libraries-2") << false << false;
}

// A block kept for the light theme by one build of the libraries (a
// stand-in, so that it shows) is used again only by the same; the others
// highlight it afresh.
void TstCodeBlockCache::onlyTheSameHighlightingIsReused()
{
    QFETCH(QByteArray, identity);
    QFETCH(bool, dark);
    QFETCH(bool, reused);
    const QString path = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("blocks.cache"));
    const QString code = QStringLiteral("int x = 1;");
    const QString standIn = QStringLiteral("<span>KEPT</span>");
    {
        CodeBlockCache cache(path, QByteArray("libraries-1"));
        cache.insert(cache.key(code, QStringLiteral("cpp"), false), standIn);
        QVERIFY(cache.save());
    }
    CodeBlockCache cache(path, identity);
    QVERIFY(!cache.isEmpty());
    const QString html = QStringLiteral("<pre><code class=\"language-cpp\">int x = 1;</code></pre>");
    const QString out = CodeBlockHighlighter(&cache).highlight(html, dark);
    if (reused) {
        QCOMPARE(out, QStringLiteral("<pre><code class=\"language-cpp\">%1</code></pre>").arg(standIn));
        return;
    }
    QVERIFY(!out.contains(standIn));
    QCOMPARE(out, CodeBlockHighlighter().highlight(html, dark));
    // What was made is kept under its own key.
    QString kept;
    QVERIFY(cache.find(cache.key(code, QStringLiteral("cpp"), dark), &kept));
    QCOMPARE(kept, CodeBlockHighlighter().highlight(code, QStringLiteral("cpp"), dark));
}

QUILLORY_TEST_MAIN_CORE(TstCodeBlockCache)
#include "tst_codeblockcache.moc"
