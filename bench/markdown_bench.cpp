// Cost of MarkdownParser::parseToHtml against plain cmark-gfm on one large
// Markdown file, measured side by side in one run.
//
//   markdown_bench [file.md] [rounds]
//
// Without a file, a Markdown file of about 1 MB is generated in a temporary
// folder. Both sides parse with the same options and extensions; the plain
// side feeds the file's UTF-8 bytes straight to the library and renders.

#include "bench/BenchMarkdown.h"
#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

size_t plainCmark(const QByteArray &utf8)
{
    cmark_parser *parser = cmark_parser_new(CmarkDocument::PARSER_OPTIONS);
    for (const char *name : {"table", "tasklist", "strikethrough", "autolink", "tagfilter"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    cmark_node *root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    char *html = cmark_render_html(root, CmarkDocument::PARSER_OPTIONS, nullptr);
    const size_t length = html ? std::strlen(html) : 0;
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(root);
    return length;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QString path;
    QTemporaryDir tempDir;
    if (argc > 1) {
        path = QString::fromLocal8Bit(argv[1]);
    } else {
        path = tempDir.filePath(QStringLiteral("bench.md"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(BenchMarkdown::generated()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray utf8 = file.readAll();
    const QString text = QString::fromUtf8(utf8);

    // Warm-up: registers the extensions and touches every page once.
    CmarkDocument::ensureCoreExtensionsRegistered();
    const int htmlLength = MarkdownParser::parseToHtml(text).size();
    const size_t plainLength = plainCmark(utf8);

    std::vector<double> oursMs;
    std::vector<double> plainMs;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        plainCmark(utf8);
        plainMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        MarkdownParser::parseToHtml(text);
        oursMs.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double ours = BenchMarkdown::median(oursMs);
    const double plain = BenchMarkdown::median(plainMs);
    const double ratio = ours / plain;
    std::printf("file: %s (%d bytes, %d rounds)\n", qPrintable(path), int(utf8.size()), rounds);
    std::printf("plain cmark-gfm:            %8.2f ms (median), %zu bytes of HTML\n", plain, plainLength);
    std::printf("MarkdownParser::parseToHtml: %8.2f ms (median), %d characters of HTML\n", ours, htmlLength);
    std::printf("ratio: %.2f (target at most 2.00: %s)\n", ratio, ratio <= 2.0 ? "met" : "missed");
    return 0;
}
