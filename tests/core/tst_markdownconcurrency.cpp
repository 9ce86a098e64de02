#include "support/TestEnvironment.h"

#include "core/files/FileUtils.h"
#include "core/markdown/CmarkDocument.h"
#include "core/markdown/InlinePhaseGate.h"
#include "core/markdown/MarkdownAhead.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/OutlineHeading.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <sys/stat.h>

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

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Each result parsed ahead against the file as it is and its parse alone;
// the problems found.
QStringList aheadMismatches(const MarkdownAhead::ParsedByPath &parsed)
{
    QStringList problems;
    for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
        const QString text = FileUtils::readFileToString(it.key());
        QVector<MarkdownHeading> headings;
        const QString html = MarkdownParser::parseToHtml(text, &headings);
        bool sameHeadings = headings.size() == it->headings.size();
        for (int i = 0; sameHeadings && i < headings.size(); ++i)
            sameHeadings = headings.at(i).level == it->headings.at(i).level
                && headings.at(i).text == it->headings.at(i).text;
        if (it->text != text || it->html != html || !sameHeadings)
            problems << it.key();
    }
    return problems;
}

} // namespace

class TstMarkdownConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parsingAndHeadingTreesAtOnce();
    void generatedTextsOnManyThreadsReadAsAlone();
    void documentsParsedAheadReadAsAlone();
    void aheadStoppedEarlyGivesWholeResultsOnly();
    void aheadWalksADeepTreeWhole();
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

// A project's documents parsed on the thread that works ahead, while this
// thread parses too, read as each document's text read and parsed alone;
// nothing but the project's own regular Markdown files is read.
void TstMarkdownConcurrency::documentsParsedAheadReadAsAlone()
{
    const quint32 seed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_CONCURRENT_PARSE_SEED", 20261226));
    std::mt19937 random(seed);
    QTemporaryDir project;
    QTemporaryDir outside;
    QStringList expected;
    const QStringList folders{QString(), QStringLiteral("/part"), QStringLiteral("/part/deeper"),
                              QStringLiteral("/other")};
    for (int i = 0; i < 41; ++i) {
        const QString path = project.path() + folders.at(i % folders.size()) + QStringLiteral("/doc-%1.md").arg(i);
        writeBytes(path, "# Document " + QByteArray::number(i) + "\n\n" + concurrentText(random) + "\n\n## Part\n\n"
                             + concurrentText(random) + "\n");
        expected << path;
    }
    // As other tools write them: a byte-order mark and CR LF line ends, a
    // text not in UTF-8, an empty document, another suffix.
    const QList<QPair<QString, QByteArray>> written{
        {QStringLiteral("/marked.md"), QByteArray("\xEF\xBB\xBF# Marked\r\n\r\n~~old~~ text\r\n")},
        {QStringLiteral("/part/latin.md"), QByteArray("# Caf\xE9\n\nna\xEFve\n")},
        {QStringLiteral("/empty.md"), QByteArray()},
        {QStringLiteral("/notes.markdown"), QByteArray("# Other suffix\n\n- [x] done\n")}};
    for (const auto &file : written) {
        writeBytes(project.path() + file.first, file.second);
        expected << project.path() + file.first;
    }
    // Never read: a pipe named like a document (its read would wait for a
    // writer), a folder linked from outside, a file of another kind.
    QCOMPARE(::mkfifo(QFile::encodeName(project.path() + QStringLiteral("/pipe.md")).constData(), 0644), 0);
    writeBytes(outside.path() + QStringLiteral("/elsewhere.md"), "# Elsewhere\n");
    QVERIFY(QFile::link(outside.path(), project.path() + QStringLiteral("/linked")));
    writeBytes(project.path() + QStringLiteral("/data.json"), "{}");

    const QString preview = previewDocument();
    const QString previewAlone = MarkdownParser::parseToHtml(preview);
    MarkdownAhead ahead(project.path());
    ahead.start();
    for (int i = 0; i < 50; ++i)
        QCOMPARE(MarkdownParser::parseToHtml(preview), previewAlone);
    ahead.waitForAll();
    const MarkdownAhead::ParsedByPath parsed = ahead.finish();

    QStringList keys = parsed.keys();
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);
    const QStringList problems = aheadMismatches(parsed);
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(problems.join(", "))));
    QCOMPARE(parsed.value(project.path() + QStringLiteral("/marked.md")).headings.value(0).text,
             QStringLiteral("Marked"));
    QVERIFY(ahead.finish().isEmpty());
}

// Stopped while it works, the thread gives only what it parsed whole, and
// nothing after.
void TstMarkdownConcurrency::aheadStoppedEarlyGivesWholeResultsOnly()
{
    std::mt19937 random(20261227u);
    QTemporaryDir project;
    for (int i = 0; i < 300; ++i)
        writeBytes(project.path() + QStringLiteral("/f%1/doc-%2.md").arg(i % 7).arg(i),
                   "# Doc\n\n" + concurrentText(random) + "\n");
    for (int round = 0; round < 3; ++round) {
        MarkdownAhead ahead(project.path());
        ahead.start();
        // Stopped at once, a few parses of this thread later, or when every
        // document is parsed.
        for (int i = 0; round == 1 && i < 20; ++i)
            MarkdownParser::parseToHtml(previewDocument());
        if (round == 2)
            ahead.waitForAll();
        const MarkdownAhead::ParsedByPath parsed = ahead.finish();
        QVERIFY(parsed.size() <= 300);
        if (round == 2)
            QCOMPARE(parsed.size(), 300);
        const QStringList problems = aheadMismatches(parsed);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
        ahead.waitForAll();
        QVERIFY(ahead.finish().isEmpty());
    }
}

// Folders nested as deep as a path may reach: the document at the bottom is
// parsed with the rest.
void TstMarkdownConcurrency::aheadWalksADeepTreeWhole()
{
    QTemporaryDir project;
    QString folder = project.path();
    QStringList expected;
    for (int depth = 0; folder.size() + 16 < 4000; ++depth) {
        folder += QStringLiteral("/d");
        if (depth % 500 == 0) {
            writeBytes(folder + QStringLiteral("/doc.md"), "# Level " + QByteArray::number(depth) + "\n");
            expected << folder + QStringLiteral("/doc.md");
        }
    }
    writeBytes(folder + QStringLiteral("/bottom.md"), "# Bottom\n");
    expected << folder + QStringLiteral("/bottom.md");
    MarkdownAhead ahead(project.path());
    ahead.start();
    ahead.waitForAll();
    const MarkdownAhead::ParsedByPath parsed = ahead.finish();
    QStringList keys = parsed.keys();
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);
    QVERIFY(aheadMismatches(parsed).isEmpty());
}

QUILLORY_TEST_MAIN_CORE(TstMarkdownConcurrency)
#include "tst_markdownconcurrency.moc"
