// Cost of turning one large Markdown document into its page content against
// the size of the document, side by side with a plain cmark-gfm rendering of
// the same text. Documents with very many headings used to cost time growing
// with the square of the number of headings; the time per megabyte, and the
// ratio to the plain rendering, should stay roughly flat across the sweep.
//
//   headings_bench [megabytes...]      (default: 5 10 20 50)
//
// First a 0.5 MB document made almost only of headings (about 40,000), then
// for each size a document of headings, each followed by a short paragraph.

#include "core/db/Project.h"
#include "publisher/model/ProjectContextBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cmark-gfm.h>

#include <cstdio>
#include <functional>

namespace {

QByteArray denseHeadings(int headings)
{
    QByteArray text;
    for (int i = 0; i < headings; ++i)
        text += "## H" + QByteArray::number(i) + "\n\n";
    return text;
}

QByteArray sectionedDocument(qint64 bytes)
{
    QByteArray text;
    text.reserve(int(bytes + 256));
    for (int i = 0; text.size() < bytes; ++i) {
        text += "## Section " + QByteArray::number(i) + " of the long document\n\n";
        text += "A paragraph under the heading, with *emphasis* and a few words more, number "
                + QByteArray::number(i) + ".\n\n";
        if (i % 10 == 0)
            text += "### A smaller heading " + QByteArray::number(i) + "\n\nAnd its text.\n\n";
    }
    return text;
}

struct Figures
{
    double megabytes = 0;
    int headings = 0;
    double buildSeconds = 0;
    double cmarkSeconds = 0;
};

Figures measure(const QByteArray &markdown)
{
    Figures figures;
    figures.megabytes = markdown.size() / (1024.0 * 1024.0);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/project");
    QDir().mkpath(root);
    QFile file(root + QStringLiteral("/long.md"));
    if (!file.open(QIODevice::WriteOnly) || file.write(markdown) != markdown.size()) {
        std::fprintf(stderr, "cannot write the document\n");
        return figures;
    }
    file.close();

    QElapsedTimer timer;
    timer.start();
    {
        ProjectContextBuilder builder(root, root + QStringLiteral("/__output__"), Project());
        const std::shared_ptr<ProjectContext> context = builder.build(nullptr);
        const auto document = context->documents()->front();
        std::function<int(const std::vector<std::shared_ptr<HeadingContext>> &)> count =
            [&count](const std::vector<std::shared_ptr<HeadingContext>> &list) {
                int n = 0;
                for (const auto &heading : list)
                    n += 1 + (heading->children() ? count(*heading->children()) : 0);
                return n;
            };
        figures.headings = document->headings() ? count(*document->headings()) : 0;
    }
    figures.buildSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    char *html = cmark_markdown_to_html(markdown.constData(), size_t(markdown.size()), CMARK_OPT_DEFAULT);
    figures.cmarkSeconds = timer.nsecsElapsed() / 1e9;
    free(html);
    return figures;
}

void print(const Figures &f)
{
    std::printf("%8.2f MB %9d headings   page content %8.3f s (%6.3f s/MB)   cmark %7.3f s   ratio %6.1f\n",
                f.megabytes, f.headings, f.buildSeconds, f.buildSeconds / f.megabytes, f.cmarkSeconds,
                f.cmarkSeconds > 0 ? f.buildSeconds / f.cmarkSeconds : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QList<double> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toDouble();
    if (sizes.isEmpty())
        sizes = {5, 10, 20, 50};

    std::printf("dense headings:\n");
    print(measure(denseHeadings(40000)));
    std::printf("sweep:\n");
    for (double megabytes : sizes)
        print(measure(sectionedDocument(qint64(megabytes * 1024 * 1024))));
    return 0;
}
