#include "support/TestEnvironment.h"
#include "core/text/CodeBlockCache.h"
#include "core/text/CodeBlockHighlighter.h"

#include <QtConcurrent>
#include <QtTest>

// The repositories the code blocks of several threads are highlighted with.
// A program of its own: the repositories live as long as the process.
namespace {

QString codeBlockHtml(const QString &language, const QString &code)
{
    return QStringLiteral("<pre><code class=\"language-%1\">%2</code></pre>").arg(language, code.toHtmlEscaped());
}

// C++ that takes the highlighter a good while: far longer than setting up
// a repository and loading a small language.
QString longCpp()
{
    QString code;
    for (int i = 0; i < 20000; ++i)
        code += QStringLiteral("int value%1(int x) { return x * %1 + 0x2f; } // step %1\n").arg(i);
    return code;
}

} // namespace

class TstCodeBlockRepositories : public QObject
{
    Q_OBJECT

private slots:
    // First: it watches the repositories of the whole process.
    void newLanguageIsLoadedBesideABusyRepository();
    void threadsHighlightAsOneThreadAlone_data();
    void threadsHighlightAsOneThreadAlone();
};

// A thread that meets a language no repository has loaded, while the one
// repository there is works for another thread, gets a second repository of
// its own instead of waiting: the first uses of languages run side by side.
void TstCodeBlockRepositories::newLanguageIsLoadedBesideABusyRepository()
{
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 0);
    CodeBlockCache cache(TestEnvironment::makeTempDir(QStringLiteral("cache")) + QStringLiteral("/code.cache"),
                         QByteArrayLiteral("test highlighter"));
    CodeBlockHighlighter::prepare();

    // One thread highlights a short block and then a long one of the same
    // language with the prepared repository. The short one is kept as soon
    // as it is made: from then on that thread holds the repository.
    const QString shortCode = QStringLiteral("int x = 1;");
    const QString cppHtml = codeBlockHtml(QStringLiteral("cpp"), shortCode) + QStringLiteral("\n<p>then</p>\n")
        + codeBlockHtml(QStringLiteral("cpp"), longCpp());
    QFuture<QString> busy = QtConcurrent::run([&cache, cppHtml] {
        return CodeBlockHighlighter(&cache).highlight(cppHtml, false);
    });
    const QByteArray shortKey = cache.key(shortCode, QStringLiteral("cpp"), false);
    QString shortHtml;
    QTRY_VERIFY_WITH_TIMEOUT(cache.find(shortKey, &shortHtml), 120000);

    const QString pythonHtml = codeBlockHtml(QStringLiteral("python"), QStringLiteral("def grow(seed):\n    return seed * 2\n"));
    QFuture<QString> other = QtConcurrent::run([&cache, pythonHtml] {
        return CodeBlockHighlighter(&cache).highlight(pythonHtml, false);
    });
    const QString python = other.result();
    QVERIFY(!busy.isFinished());
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 2);
    QVERIFY(python.contains(QLatin1String("<span style=")));
    QVERIFY(python.contains(QLatin1String("def")));

    const QString cpp = busy.result();
    QVERIFY(cpp.contains(shortHtml));
    QVERIFY(cpp.contains(QLatin1String("<p>then</p>")));
    QCOMPARE(CodeBlockHighlighter::repositoryCount(), 2);
}

void TstCodeBlockRepositories::threadsHighlightAsOneThreadAlone_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("withCache");
    QTest::newRow("two languages") << QStringList{QStringLiteral("cpp"), QStringLiteral("python")} << true;
    QTest::newRow("four languages, names and suffixes")
        << QStringList{QStringLiteral("bash"), QStringLiteral("JSON"), QStringLiteral("js"), QStringLiteral("Rust")}
        << true;
    QTest::newRow("one language, no cache") << QStringList{QStringLiteral("yaml")} << false;
    QTest::newRow("unknown language among known ones")
        << QStringList{QStringLiteral("no-such-language"), QStringLiteral("sh"), QStringLiteral("cpp")} << false;
}

// Eight threads highlight texts whose blocks repeat code within a text and
// across texts, in the languages of the row: each text comes out as one
// thread alone highlights it, block after block, without a cache.
void TstCodeBlockRepositories::threadsHighlightAsOneThreadAlone()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, withCache);
    CodeBlockCache cache(TestEnvironment::makeTempDir(QStringLiteral("cache")) + QStringLiteral("/code.cache"),
                         QByteArrayLiteral("test highlighter"));
    const QStringList codes = {QStringLiteral("if (a < b) { return \"x\"; }"), QStringLiteral("x = [1, 2] # note"),
                               QStringLiteral("echo \"$HOME\" && ls -l")};
    QStringList texts;
    for (int t = 0; t < 24; ++t) {
        QString text;
        for (int b = 0; b < 4; ++b) {
            const QString &language = languages.at((t + b) % languages.size());
            text += codeBlockHtml(language, codes.at((t * 3 + b) % codes.size())) + QStringLiteral("\n<p>%1</p>\n").arg(b);
        }
        texts.append(text + codeBlockHtml(languages.first(), codes.first()));
    }

    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QList<QFuture<QString>> futures;
    for (const QString &text : texts) {
        futures.append(QtConcurrent::run(&pool, [&cache, text, withCache] {
            return CodeBlockHighlighter(withCache ? &cache : nullptr).highlight(text, false);
        }));
    }
    for (int t = 0; t < texts.size(); ++t) {
        QString alone = texts.at(t);
        // Block by block, each highlighted on its own.
        static const QRegularExpression block(QStringLiteral("<pre><code class=\"language-([^\"]+)\">([^<]*)</code></pre>"));
        QRegularExpressionMatch match;
        int from = 0;
        QString expected;
        while ((match = block.match(alone, from)).hasMatch()) {
            expected += alone.mid(from, match.capturedStart() - from);
            const QString code = match.captured(2).replace(QLatin1String("&quot;"), QLatin1String("\""))
                                     .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                     .replace(QLatin1String("&gt;"), QLatin1String(">"))
                                     .replace(QLatin1String("&amp;"), QLatin1String("&"));
            expected += QStringLiteral("<pre><code class=\"language-%1\">%2</code></pre>")
                            .arg(match.captured(1), CodeBlockHighlighter().highlight(code, match.captured(1), false));
            from = match.capturedEnd();
        }
        expected += alone.mid(from);
        QCOMPARE(futures[t].result(), expected);
    }
    QVERIFY(CodeBlockHighlighter::repositoryCount() <= 2);
}

QUILLORY_TEST_MAIN_CORE(TstCodeBlockRepositories)
#include "tst_codeblockrepositories.moc"
