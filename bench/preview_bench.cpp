// Cost of building the preview page of one large Markdown document against
// MarkdownParser::parseToHtml alone on the same text, side by side in one run.
//
//   preview_bench [file.md] [rounds]
//
// Without a file, a Markdown document of about 1 MB is generated. The page
// side runs what the preview worker does for a request once the style is
// known: the whole HTML5 pipeline (parsing, clean-up, code highlighting, the
// style and the page template) and the write of the page into a cache folder.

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
    return 0;
}
