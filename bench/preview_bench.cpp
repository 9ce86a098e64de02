// Cost of building the preview page of one large Markdown document against
// MarkdownParser::parseToHtml alone on the same text, side by side in one run.
//
//   preview_bench [file.md] [rounds]
//
// Without a file, a Markdown document of about 1 MB is generated. The page
// side runs what the preview worker does for a request once the style is
// known: the whole HTML5 pipeline (parsing, clean-up, code highlighting, the
// style and the page template) and the write of the page into a cache folder.
//
// Then it builds the pages of documents written to cost the preview's reading
// of their markup much (nesting hidden from a reader beside the parser, stray
// end tags, unclosed levels, a long page of unclosed paragraphs, one line
// among closed paragraphs that never reads back as written) and prints,
// for each, the pipeline's time, the most memory its parses held (their
// arena's own count) against the document's size, whether the page is shown
// as text, how many blocks the page is cut into for loading in parts, and
// how many times its markup was read (a page that may read back otherwise
// than it was written is read again).

#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewPreparedPages.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "bench/BenchMarkdown.h"
#include "core/files/FileUtils.h"
#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // Keeps the appearance registry away from the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QTemporaryDir tempDir;
    const QString documentPath = tempDir.filePath(QStringLiteral("bench.md"));
    QString text;
    if (argc > 1) {
        bool ok = false;
        text = FileUtils::readFileToString(QString::fromLocal8Bit(argv[1]), &ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
    } else {
        text = QString::fromUtf8(BenchMarkdown::generated());
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 11;
    const QString stylePath = PreviewStyle::systemStylePath(PreviewStyle::DEFAULT_STYLE);
    const QString pagePath = tempDir.filePath(QStringLiteral("page.html"));

    Appearance::current();
    CmarkDocument::ensureCoreExtensionsRegistered();
    const int htmlLength = MarkdownParser::parseToHtml(text).size();
    const int pageLength = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(documentPath, stylePath, text, 0).size();

    std::vector<double> parseMs;
    std::vector<double> pageMs;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        MarkdownParser::parseToHtml(text);
        parseMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(documentPath, stylePath, text, 0.5);
        if (!FileUtils::writeStringToFile(pagePath, page, "UTF-8"))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(pagePath));
        pageMs.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double parse = BenchMarkdown::median(parseMs);
    const double page = BenchMarkdown::median(pageMs);
    const double ratio = page / parse;
    std::printf("document: %d characters of Markdown, %d rounds\n", int(text.size()), rounds);
    std::printf("MarkdownParser::parseToHtml: %8.2f ms (median), %d characters of HTML\n", parse, htmlLength);
    std::printf("preview page, built and written: %8.2f ms (median), %d characters\n", page, pageLength);
    std::printf("ratio: %.2f (target below 3.00: %s)\n", ratio, ratio < 3.0 ? "met" : "missed");
    {
        const PreviewHtmlParse::Watch watch;
        PreviewPageBuilder::createMarkdownPreviewHtml5Internally(documentPath, stylePath, text, 0.5);
        std::printf("its parses held at most %.1f MB (%.1f bytes per byte of the document); %d parse(s)\n",
                    watch.peakBytes() / 1048576.0, double(watch.peakBytes()) / text.toUtf8().size(), watch.parses());
    }

    struct Hostile
    {
        const char *name;
        QString html;
    };
    const QString unclosed = QStringLiteral("<p>Paragraph of a long page, never closed, with <em>emphasis</em>\n");
    const QString closed = QStringLiteral("<p>A closed paragraph with <em>emphasis</em> and a few more words.</p>\n");
    const QString foreign = QStringLiteral(
        "<p>A drawing <svg width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg> and "
        "<math><mi>x</mi><mo>+</mo><mn>1</mn></math> in a paragraph.</p>\n");
    const Hostile hostile[] = {
        {"<td><code> x 20,000", QStringLiteral("<td><code>").repeated(20000)},
        {"<tr><div> x 20,000", QStringLiteral("<tr><div>").repeated(20000)},
        {"<th><b> x 20,000", QStringLiteral("<th><b>").repeated(20000)},
        {"<thead><tt> x 20,000", QStringLiteral("<thead><tt>").repeated(20000)},
        {"<div =\"> x 20,000", QStringLiteral("<div =\">").repeated(20000)},
        {"<svg><font><title> x 20,000", QStringLiteral("<svg><font><title>").repeated(20000)},
        {"390 levels + 200,000 stray end tags",
         QStringLiteral("<div>").repeated(390) + QStringLiteral("</em>").repeated(200000)},
        {"100,000 unclosed levels", QStringLiteral("<span>").repeated(100000)},
        {"848 KB of unclosed paragraphs", unclosed.repeated(848 * 1024 / unclosed.size())},
        // Foreign content, each element where its own tags put it: read
        // once, as such a page of HTML alone.
        {"848 KB of paragraphs with SVG, MathML", foreign.repeated(848 * 1024 / foreign.size())},
        // One line that never reads back as written among closed
        // paragraphs: its part is found and shown as text.
        {"848 KB of paragraphs, one unsettled line",
         closed.repeated(424 * 1024 / closed.size()) + QStringLiteral("<div><math><select><mo><select></div>\n")
             + closed.repeated(424 * 1024 / closed.size())},
    };
    std::printf("\n%-38s %10s %10s %8s %8s %8s\n", "hostile page", "KB", "ms", "peak MB", "x size", "groups");
    for (const Hostile &page : hostile) {
        const qint64 bytes = page.html.toUtf8().size();
        std::vector<double> ms;
        qint64 peak = 0;
        QString built;
        for (int round = 0; round < 3; ++round) {
            const PreviewHtmlParse::Watch watch;
            timer.start();
            built = PreviewPageBuilder::createRichTextPreviewHtml5Internally(
                documentPath, stylePath, QStringLiteral("<html><body>") + page.html + QStringLiteral("</body></html>"),
                0);
            const auto prepared = PreviewPreparedPages::prepareToWrite(built);
            ms.push_back(timer.nsecsElapsed() / 1e6);
            peak = qMax(peak, watch.peakBytes());
            if (round == 0) {
                const bool asText = built.contains(QStringLiteral("class=\"preview-as-text\""));
                std::printf("%-38s %10.0f %10s %8.1f %8.2f %8d %s%d parse(s)\n", page.name, bytes / 1024.0, "",
                            peak / 1048576.0, double(peak) / bytes,
                            prepared->blocks.isValid() ? prepared->blocks.blocks().size() : -1,
                            asText ? "(as text) " : "", watch.parses());
            }
        }
        std::printf("%-38s %10s %10.1f  (median of 3, page built and cut)\n", "", "", BenchMarkdown::median(ms));
    }
    return 0;
}
