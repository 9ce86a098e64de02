#include "support/TestEnvironment.h"

#include "core/markdown/MarkdownParser.h"
#include "core/markdown/OutlineHeading.h"

#include <QLoggingCategory>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const int ROUNDS = 1000;

// Uses every extension whose inline characters the library switches on per
// parse ("~", "|", "w", ":"), next to plain emphasis and headings.
QString previewDocument()
{
    return QStringLiteral("# Title\n\nSome ~~old~~ text, see www.example.com or https://example.org.\n\n"
                          "| a | b |\n|---|---|\n| *1* | ~~2~~ |\n\n"
                          "## Part **two**\n\n- [x] done\n- [ ] open\n\n### Deep `code`\n\n"
                          "**中文。**中文 and *“quoted”*\n\n# Other\n\ntext[^1]\n\n[^1]: note\n");
}

QString outlineDocument()
{
    return QStringLiteral("# A\n\n~~x~~ www.a.org\n\n## B *b*\n\n### C\n\n| x |\n|---|\n| y |\n\n## D\n\n# E\n");
}

} // namespace

class TstMarkdownConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parsingAndHeadingTreesAtOnce();
};

void TstMarkdownConcurrency::initTestCase()
{
    // Thousands of parses: keep the per-parse debug lines out of the output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

// Two threads render HTML while a third builds heading trees, all starting
// together in a process that has not parsed anything yet, so the library's
// one-time set-up happens under contention too.
void TstMarkdownConcurrency::parsingAndHeadingTreesAtOnce()
{
    const QString preview = previewDocument();
    const QString outline = outlineDocument();

    std::atomic<int> ready{0};
    std::atomic<int> htmlMismatches{0};
    std::atomic<int> treeMismatches{0};
    QString firstHtml[2];
    QString firstTree;

    auto waitForAll = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 3)
            std::this_thread::yield();
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            waitForAll();
            for (int round = 0; round < ROUNDS; ++round) {
                const QString html = MarkdownParser::parseToHtml(preview);
                if (round == 0)
                    firstHtml[t] = html;
                else if (html != firstHtml[t])
                    htmlMismatches.fetch_add(1);
            }
        });
    }
    threads.emplace_back([&] {
        waitForAll();
        for (int round = 0; round < ROUNDS; ++round) {
            const QString tree = OutlineHeading::toJson(OutlineHeading::fromMarkdown(outline));
            if (round == 0)
                firstTree = tree;
            else if (tree != firstTree)
                treeMismatches.fetch_add(1);
        }
    });
    for (std::thread &thread : threads)
        thread.join();

    QCOMPARE(htmlMismatches.load(), 0);
    QCOMPARE(treeMismatches.load(), 0);

    // And every concurrent result equals the result of a parse on its own.
    const QString alone = MarkdownParser::parseToHtml(preview);
    QVERIFY(alone.contains(QStringLiteral("<del>old</del>")));
    QVERIFY(alone.contains(QStringLiteral("<a href=\"http://www.example.com\">")));
    QVERIFY(alone.contains(QStringLiteral("<td><del>2</del></td>")));
    QCOMPARE(firstHtml[0], alone);
    QCOMPARE(firstHtml[1], alone);
    QCOMPARE(firstTree, OutlineHeading::toJson(OutlineHeading::fromMarkdown(outline)));
    QCOMPARE(OutlineHeading::fromMarkdown(outline)->size(), size_t(2));
}

QUILLORY_TEST_MAIN_CORE(TstMarkdownConcurrency)
#include "tst_markdownconcurrency.moc"
