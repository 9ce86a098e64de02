// Documents nested far deeper than a page holds (30,000 and 100,000 levels):
// the preview's readings of their markup keep memory within a small multiple
// of the document, the whole preview pipeline ends and shows the document as
// text with a word, and the real program, told to stop (SIGTERM) with such a
// document as its current tab, ends within 10 seconds.

#include "VirtualDisplayRun.h"
#include "app/preview/PreviewChangedRun.h"
#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPreparedPages.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its allocator takes the place of the C
// library's, whose counts then stay empty).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the process holds allocated now.
qint64 dnAllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

// Nested divs, one tag a line, around a paragraph.
QString dnNestedDivs(int levels, const QString &inner = QStringLiteral("<p>The innermost words.</p>\n"))
{
    return QStringLiteral("<div>\n").repeated(levels) + inner + QStringLiteral("</div>\n").repeated(levels);
}

} // namespace

class TstPreviewDeepNesting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blockSplitterMemoryFollowsTheDocument_data();
    void blockSplitterMemoryFollowsTheDocument();
    void previewShowsTheDocumentAsText_data();
    void previewShowsTheDocumentAsText();
    void stopsWithTheDocumentOpen_data();
    void stopsWithTheDocumentOpen();
};

void TstPreviewDeepNesting::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
}

void TstPreviewDeepNesting::blockSplitterMemoryFollowsTheDocument_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("30,000 levels") << 30000;
    QTest::newRow("100,000 levels") << 100000;
}

void TstPreviewDeepNesting::blockSplitterMemoryFollowsTheDocument()
{
    QFETCH(int, levels);
    const QString shownHtml = dnNestedDivs(levels);
    const QString nextHtml = dnNestedDivs(levels, QStringLiteral("<p>The innermost words, changed.</p>\n"));
    const qint64 documentBytes = qint64(shownHtml.size()) * qint64(sizeof(QChar));
    const qint64 before = dnAllocatedBytes();
    {
        // As the renderer's thread prepares a page, every long block split
        // ahead, and as the view looks for the changed run down the levels.
        PreviewHtmlBlocks shown(shownHtml);
        shown.splitLongBlocks(1);
        PreviewHtmlBlocks next(nextHtml);
        next.splitLongBlocks(1);
        QVERIFY(shown.isValid() && next.isValid());
        const PreviewChangedRun run(shown, next);
        QVERIFY(!run.path().isEmpty());
        const qint64 held = dnAllocatedBytes() - before;
        // Both documents and everything made from them, in a few times
        // the room of one.
        QVERIFY2(held < 8 * documentBytes,
                 qPrintable(QStringLiteral("%1 bytes held for a document of %2").arg(held).arg(documentBytes)));
        QString shell;
        PreviewHtmlBlocks content;
        QVERIFY(shown.splitElement(0, &shell, &content));
        QCOMPARE(shell, QStringLiteral("<div></div>"));
        QCOMPARE(content.html().toString(), shownHtml.mid(5, shownHtml.size() - 5 - 7));
    }
}

void TstPreviewDeepNesting::previewShowsTheDocumentAsText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<bool>("asText");
    // The notice's words, by what happened.
    QTest::addColumn<QString>("notice");
    const QString tooDeep = QStringLiteral("nests its elements too deeply to be previewed.");
    const QString tooCostly = QStringLiteral("is too costly to read to be previewed.");
    for (const int levels : {30000, 100000}) {
        QTest::addRow("%d nested divs", levels) << dnNestedDivs(levels) << true << tooDeep;
        QTest::addRow("%d nested divs holding a script", levels)
            << dnNestedDivs(levels, QStringLiteral("<script src=\"loop.js\"></script>\n")) << true << tooDeep;
        QTest::addRow("%d quotes", levels) << QStringLiteral(">").repeated(levels) + QStringLiteral(" quoted\n")
                                           << true << tooDeep;
    }
    QTest::newRow("50 nested divs") << dnNestedDivs(50) << false << QString();
    // Flat markup of many short elements costs the parser much more than
    // its bytes, and is well within the budget.
    QTest::newRow("300,000 one-letter paragraphs") << QStringLiteral("a\n\n").repeated(300000) << false << QString();
    QTest::newRow("100,000 short list items") << QStringLiteral("- a\n").repeated(100000) << false << QString();
    QTest::newRow("50,000 hard breaks") << QStringLiteral("a  \n").repeated(50000) << false << QString();
    // Formatting elements that the parser makes again in every paragraph,
    // 300 of them each time: shallow, and ever more costly.
    QString remade = QStringLiteral("<p>");
    for (int i = 0; i < 300; ++i)
        remade += QStringLiteral("<b class=\"c%1\">").arg(i);
    remade += QStringLiteral("</p>") + QStringLiteral("<p>x</p>").repeated(20000);
    QTest::newRow("formatting elements made again in 20,000 paragraphs") << remade << true << tooCostly;
}

void TstPreviewDeepNesting::previewShowsTheDocumentAsText()
{
    QFETCH(QString, markdown);
    QFETCH(bool, asText);
    QFETCH(QString, notice);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("deep"));
    const QString document = QDir(folder).filePath(QStringLiteral("Deep.md"));
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        document, PreviewStyle::systemStylePath(QStringLiteral("Github")), markdown, 0);
    const std::shared_ptr<const PreviewPreparedPages::Page> prepared = PreviewPreparedPages::prepareToWrite(page);
    QVERIFY(prepared->split);
    QCOMPARE(page.contains(QStringLiteral("class=\"preview-notice\"")), asText);
    if (asText)
        QVERIFY(page.contains(notice));
    QVERIFY(!page.contains(QStringLiteral("<script src=\"loop.js\"")));
    if (!asText)
        return;
    if (!qEnvironmentVariableIsEmpty("QUILLORY_SHOT_DIR")) {
        QFile shown(QDir(qEnvironmentVariable("QUILLORY_SHOT_DIR"))
                        .filePath(QStringLiteral("preview-too-deep-%1.html")
                                      .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
        QVERIFY(shown.open(QIODevice::WriteOnly));
        shown.write(page.toUtf8());
    }
    // The writer's text, escaped, its beginning only: no element of the
    // document is left. Long runs without a blank reach the web view in
    // pieces, marked by comments, which are no text.
    const bool whole = markdown.size() <= PreviewPageBuilder::TOO_DEEP_SHOWN_CHARS;
    QVERIFY(QString(page).remove(QStringLiteral("<!--run-->")).contains(QStringLiteral("<pre class=\"preview-as-text\">")
                          + markdown.left(PreviewPageBuilder::TOO_DEEP_SHOWN_CHARS).toHtmlEscaped()
                          + (whole ? QStringLiteral("</pre>") : QStringLiteral("…</pre>"))));
    QVERIFY(page.size() < 8 * PreviewPageBuilder::TOO_DEEP_SHOWN_CHARS);
    QVERIFY(!page.contains(QStringLiteral("<div>\n<div>")));
    QVERIFY(!page.contains(QStringLiteral("<blockquote>")));
}

void TstPreviewDeepNesting::stopsWithTheDocumentOpen_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("30,000 levels") << dnNestedDivs(30000);
    QTest::newRow("100,000 levels") << dnNestedDivs(100000);
    // Shown as markup, and loaded into the view in parts.
    QTest::newRow("390 levels around 200,000 stray end tags")
        << QStringLiteral("<div>\n").repeated(390) + QStringLiteral("</x>").repeated(200000) + QStringLiteral("inner")
            + QStringLiteral("</div>\n").repeated(390);
}

void TstPreviewDeepNesting::stopsWithTheDocumentOpen()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
    QFETCH(QString, body);
    // A project whose deep document is the current tab, as the program
    // finds it at its start.
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("deephome"));
    const QString project = home + QStringLiteral("/projects/Deep");
    const QString document = project + QStringLiteral("/Deep.md");
    QVERIFY(QDir().mkpath(project));
    QVERIFY(FileUtils::writeStringToFile(document, QStringLiteral("# Deep\n\n") + body, "UTF-8"));
    VirtualDisplayRun::restoreAtStart(home, project, QStringLiteral("Deep"), document);
    const QString logPath = home + QStringLiteral("/quillory.out");
    QProcess run;
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-with-document.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), QStringLiteral("^Deep\\.md$"),
                              logPath});
    // The script's own waits end at what they wait for; this only bounds them.
    const bool finished = run.waitForFinished(200000);
    const QString report = QString::fromUtf8(run.readAll());
    QFile logFile(logPath);
    logFile.open(QIODevice::ReadOnly);
    const QString log = QString::fromUtf8(logFile.readAll());
    qInfo().noquote() << report.trimmed();
    QVERIFY2(finished, qPrintable(report));
    QVERIFY2(run.exitCode() == 0, qPrintable(report + log.right(3000)));
    QVERIFY2(report.contains(QStringLiteral("stopped-within-ms=")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("exit=0")), qPrintable(report + log.right(3000)));
    QVERIFY(log.contains(QStringLiteral("guiMain - quitting on signal 15")));
}

QUILLORY_TEST_MAIN_GUI(TstPreviewDeepNesting)
#include "tst_previewdeepnesting.moc"
