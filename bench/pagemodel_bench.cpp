// Cost of the page model against the size of a project: building the model
// of a generated project and taking every page's key set, for several
// project sizes. Time per document should stay roughly the same as the
// project grows.
//
//   pagemodel_bench [documents...]      (default: 250 1000 4000)
//
// Each project is generated in a temporary folder: ten top-level sections
// (the site's menu), each holding folders of up to 50 documents, half of them
// in a sub-folder; every document has headings, an image, a list and a few
// paragraphs. For every page (documents and folders) the
// bench does what the generator does before rendering: make it current, set
// the root, the description and the canonical address, and take the key set.
// It then renders a small page template over that key set (a menu of the
// top-level entries, the first page of the newest documents, the page's own
// content and breadcrumbs).
//
// For comparison, "complete" converts the whole key set of a page into plain
// hashes, as a model without lazy values would for every page; it is sampled
// on at most 40 pages.

#include "core/db/Project.h"
#include "publisher/model/DocumentKeyProvider.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

const int SECTIONS = 10;
const int DOCUMENTS_PER_FOLDER = 50;
const int COMPLETE_SAMPLE_PAGES = 40;

const char *PAGE_TEMPLATE =
    "<nav>{{#documents}}<a href=\"{{outputPathRelativeToCurrent}}\"{{#isCurrent}} class=\"on\"{{/isCurrent}}>"
    "{{title}}</a>{{/documents}}</nav>\n"
    "<aside>{{#documentFirstPage}}<a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a>"
    "<img src=\"{{thumbnailUrl}}\"> {{readingTime}}{{/documentFirstPage}}</aside>\n"
    "{{#currentDocument}}<ol>{{#breadcrumbs}}<li><a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a></li>"
    "{{/breadcrumbs}}</ol><h1>{{title}}</h1>{{{htmlContent}}}"
    "{{#children}}<a href=\"{{outputPathRelativeToCurrent}}\">{{title}}</a>{{/children}}{{/currentDocument}}\n"
    "<footer>{{metadata.footer}} <img src=\"{{metadata.logo}}\"></footer>";

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

void generateProject(const QString &root, int documents)
{
    for (int i = 0; i < documents; ++i) {
        const int section = i % SECTIONS;
        const int inSection = i / SECTIONS;
        const int folder = inSection / DOCUMENTS_PER_FOLDER;
        const bool nested = (inSection % DOCUMENTS_PER_FOLDER) >= DOCUMENTS_PER_FOLDER / 2;
        const QString path = QStringLiteral("%1/section-%2/part-%3/%4note-%5.md")
                                 .arg(root)
                                 .arg(section)
                                 .arg(folder)
                                 .arg(nested ? QStringLiteral("more/") : QString())
                                 .arg(i);
        writeFile(path, QStringLiteral("# Note %1\n\n![A picture](images/%1.png)\n\n"
                                       "An opening paragraph with *emphasis*, **strong words** and a "
                                       "[link](https://example.org/%1).\n\n"
                                       "## Details\n\n- first point\n- second point\n- third point\n\n"
                                       "### Smaller details\n\nMore text in the note, enough for a summary that is "
                                       "longer than a single sentence and so gets cut somewhere along the way when "
                                       "the page description is made from it.\n\n"
                                       "## Closing\n\nThe last paragraph of note %1.\n")
                            .arg(i)
                            .toUtf8());
    }
}

void refreshFlatLists(const std::shared_ptr<DocumentContext> &document)
{
    if (!document->isFolder())
        return;
    for (const auto &child : *document->children())
        refreshFlatLists(child);
    document->refreshDescendantFlatList();
}

void forEachPage(const std::shared_ptr<DocumentContext::DocumentList> &list,
                 const std::function<void(const std::shared_ptr<DocumentContext> &)> &visit)
{
    for (const auto &document : *list) {
        visit(document);
        forEachPage(document->children(), visit);
    }
}

QString rootOf(const QString &outputPath)
{
    const int depth = outputPath.count(QLatin1Char('/'));
    if (depth == 0)
        return QStringLiteral(".");
    QStringList ups;
    for (int i = 0; i < depth; ++i)
        ups << QStringLiteral("..");
    return ups.join(QLatin1Char('/'));
}

// The generator's steps before rendering one page.
void makeCurrent(const std::shared_ptr<ProjectContext> &context, const std::shared_ptr<DocumentContext> &page)
{
    context->setCurrentDocument(page);
    context->setOutputRootRelativeToCurrent(rootOf(page->outputPathRelativeToRoot()));
    context->setCurrentPageDescription(page->pageDesc());
    context->setCurrentCanonicalUrl(QStringLiteral("https://site.example/") + page->outputPathRelativeToRoot());
}

struct Figures
{
    int documents = 0;
    int pages = 0;
    qint64 buildNs = 0;
    qint64 keySetsNs = 0;
    qint64 renderNs = 0;
    double completePerPageUs = 0;
};

Figures measure(int documents)
{
    Figures figures;
    figures.documents = documents;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/project");
    generateProject(root, documents);

    QElapsedTimer timer;
    timer.start();
    ProjectContextBuilder builder(root, root + QStringLiteral("/__output__"), Project());
    const std::shared_ptr<ProjectContext> context = builder.build(nullptr);
    context->setMetadata({{"footer", QStringLiteral("Made with care")},
                          {"logo", QStringLiteral("{{outputRootRelativeToCurrent}}/images/logo.png")}});
    for (const auto &document : *context->documents())
        refreshFlatLists(document);
    context->refreshDocumentFlatList();
    figures.buildNs = timer.nsecsElapsed();

    std::vector<std::shared_ptr<DocumentContext>> pages;
    forEachPage(context->documents(), [&pages](const std::shared_ptr<DocumentContext> &page) { pages.push_back(page); });
    figures.pages = int(pages.size());

    std::vector<QVariantHash> keySets;
    keySets.reserve(pages.size());
    timer.restart();
    for (const auto &page : pages) {
        makeCurrent(context, page);
        keySets.push_back(context->toHash());
    }
    figures.keySetsNs = timer.nsecsElapsed();
    keySets.clear();

    const Mustache::Template parsed{QString::fromUtf8(PAGE_TEMPLATE)};
    Mustache::Renderer renderer;
    qint64 outputSize = 0;
    timer.restart();
    for (const auto &page : pages) {
        makeCurrent(context, page);
        Mustache::QtVariantContext values(context->toHash());
        outputSize += renderer.render(parsed, &values).size();
    }
    figures.renderNs = timer.nsecsElapsed();
    if (outputSize == 0)
        std::fprintf(stderr, "rendering produced nothing\n");

    const int sample = std::min<int>(COMPLETE_SAMPLE_PAGES, int(pages.size()));
    timer.restart();
    for (int i = 0; i < sample; ++i) {
        const auto &page = pages[size_t(i) * pages.size() / size_t(sample)];
        makeCurrent(context, page);
        DocumentKeyProvider::materialize(context->toHash());
    }
    figures.completePerPageUs = sample ? timer.nsecsElapsed() / 1000.0 / sample : 0;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "usage: pagemodel_bench [documents...]\n");
            return 2;
        }
        sizes << size;
    }
    if (sizes.isEmpty())
        sizes = {250, 1000, 4000};

    std::printf("%9s %6s %10s %12s %12s %14s %12s %14s %16s\n", "documents", "pages", "build ms", "build us/doc",
                "key sets ms", "key set us/pg", "render ms", "render us/pg", "complete us/pg");
    for (const int size : sizes) {
        const Figures f = measure(size);
        std::printf("%9d %6d %10.1f %12.1f %12.1f %14.2f %12.1f %14.2f %16.1f\n", f.documents, f.pages,
                    f.buildNs / 1e6, f.buildNs / 1e3 / f.documents, f.keySetsNs / 1e6, f.keySetsNs / 1e3 / f.pages,
                    f.renderNs / 1e6, f.renderNs / 1e3 / f.pages, f.completePerPageUs);
        std::fflush(stdout);
    }
    return 0;
}
