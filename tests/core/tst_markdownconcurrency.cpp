#include "support/TestEnvironment.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/InlinePhaseGate.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/OutlineHeading.h"

#include <QLoggingCategory>
#include <QtTest>

#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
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

// Pieces whose reading depends on the characters the extensions switch on:
// strikethrough and autolinks, emphasis beside "~" (which the emphasis rule
// looks past only while strikethrough's characters are on), and plain words
// with "w" and ":" in them.
const char *const CONCURRENT_PIECES[] = {
    "~~strike~~", "~~two words~~", "~one~", "www.example.com", "www.a.org/path", "https://example.org/a_b",
    "see http://x.y.", "a:b", "w", "wow", "*emph*~", "~*emph*", "a~_b_~c", "_x_~~y~~", "**strong**~",
    "~**bold**~", "`code ~~x~~`", "x_y_z", "*a* ~b~", "mail@example.com", "[link](https://l.org)",
    "<https://angle.org>", "word", "and", "~~", ":", "\n", "\n\n", "\n> ", "\n- ", "\n| a | b |\n|---|---|\n| ",
};

// A text of a few pieces, joined by blanks or by nothing.
QByteArray concurrentText(std::mt19937 &random)
{
    const int pieceCount = int(sizeof(CONCURRENT_PIECES) / sizeof(CONCURRENT_PIECES[0]));
    std::uniform_int_distribution<int> length(2, 14);
    std::uniform_int_distribution<int> piece(0, pieceCount - 1);
    std::uniform_int_distribution<int> joint(0, 2);
    QByteArray text;
    for (int i = length(random); i > 0; --i) {
        text += CONCURRENT_PIECES[piece(random)];
        if (joint(random) > 0)
            text += ' ';
    }
    return text;
}

// The node tree as the library writes it out, every text node on its own.
QByteArray treeOf(const QByteArray &text, CmarkDocument::Extensions extensions)
{
    const CmarkDocument document = CmarkDocument::parse(text, extensions);
    char *xml = cmark_render_xml(document.root(), 0);
    const QByteArray tree(xml);
    std::free(xml);
    return tree;
}

} // namespace

class TstMarkdownConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parsingAndHeadingTreesAtOnce();
    void generatedTextsOnManyThreadsReadAsAlone();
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

// Many threads parse generated texts at once, with the standard extensions
// and, now and then, with none; every tree must be the one the same text gives
// when it is parsed on one thread with nothing else running.
void TstMarkdownConcurrency::generatedTextsOnManyThreadsReadAsAlone()
{
    const quint32 seed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_CONCURRENT_PARSE_SEED", 20261225));
    const int textCount = TestEnvironment::intFromEnvironment("QUILLORY_CONCURRENT_PARSE_TEXTS", 400);
    const int threadCount = 8;
    std::mt19937 random(seed);
    std::vector<QByteArray> texts;
    for (int i = 0; i < textCount; ++i)
        texts.push_back(concurrentText(random));

    // The reading of each text alone.
    std::vector<QByteArray> standardAlone;
    std::vector<QByteArray> plainAlone;
    for (const QByteArray &text : texts) {
        standardAlone.push_back(treeOf(text, CmarkDocument::Extensions::Standard));
        plainAlone.push_back(treeOf(text, CmarkDocument::Extensions::None));
    }
    // The pieces read differently with and without the extensions' characters,
    // so a phase that saw another's characters, or lost its own, shows.
    QCOMPARE(treeOf("a~_b_~c", CmarkDocument::Extensions::Standard).contains("<emph>"), false);
    QCOMPARE(treeOf("a~_b_~c", CmarkDocument::Extensions::None).contains("<emph>"), true);
    int differing = 0;
    for (int i = 0; i < textCount; ++i)
        differing += standardAlone[size_t(i)] != plainAlone[size_t(i)] ? 1 : 0;
    QVERIFY2(differing > textCount / 2, qPrintable(QStringLiteral("seed %1: %2 texts differ").arg(seed).arg(differing)));
    // The library's switch of characters passes through the gate in this
    // program, as in the application: the threads below run their inline
    // phases at once, not one after another under the lock.
    QVERIFY(InlinePhaseGate::inEffect());

    std::atomic<int> ready{0};
    std::vector<QStringList> mismatches(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 order(seed + quint32(t) + 1u);
            std::vector<int> indexes(static_cast<size_t>(textCount));
            for (int i = 0; i < textCount; ++i)
                indexes[size_t(i)] = i;
            std::shuffle(indexes.begin(), indexes.end(), order);
            ready.fetch_add(1);
            while (ready.load() < threadCount)
                std::this_thread::yield();
            for (int step = 0; step < textCount; ++step) {
                const size_t i = size_t(indexes[size_t(step)]);
                // One parse in twelve without extensions, beside the others.
                const bool plain = (step + t) % 12 == 0;
                const QByteArray tree = treeOf(texts[i], plain ? CmarkDocument::Extensions::None
                                                               : CmarkDocument::Extensions::Standard);
                if (tree != (plain ? plainAlone[i] : standardAlone[i]))
                    mismatches[size_t(t)] << QStringLiteral("%1 (%2): %3")
                                                 .arg(i)
                                                 .arg(plain ? QStringLiteral("none") : QStringLiteral("standard"))
                                                 .arg(QString::fromUtf8(texts[i]));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    QStringList all;
    for (const QStringList &list : mismatches)
        all += list;
    QVERIFY2(all.isEmpty(), qPrintable(QStringLiteral("seed %1, %2 parses read otherwise than alone, first: %3")
                                           .arg(seed)
                                           .arg(all.size())
                                           .arg(all.value(0))));
}

QUILLORY_TEST_MAIN_CORE(TstMarkdownConcurrency)
#include "tst_markdownconcurrency.moc"
