// Cost of turning one large Markdown document into its page content against
// the size of the document, side by side with a plain cmark-gfm rendering of
// the same text. Documents with very many headings used to cost time growing
// with the square of the number of headings; the time per megabyte, and the
// ratio to the plain rendering, should stay roughly flat across the sweep.
//
//   headings_bench [megabytes...]      (default: 5 10 20 50)
//   headings_bench --outline [headings...]   (default: 2000 20000)
//
// First a 0.5 MB document made almost only of headings (about 40,000), then
// for each size a document of headings, each followed by a short paragraph.
//
// With --outline, the outline page of the window instead (offscreen): for
// documents of that many headings, once all at the top level ("flat") and
// once nested in three levels, the time from the heading tree's arrival to
// the outline painted when the document is first shown, the same after a
// restart (the expanded headings read back from the database), the median
// of rebuilds with the same headings (what follows every pause in typing),
// after keys typed above every heading and after a heading added or taken
// away in the middle, beside the goals: flat shown in under 0.5 s and
// rebuilt in under 100 ms at 20,000 headings, nested no slower than 0.45 s.

#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/outline/OutlinePage.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/outline/OutlineTreeView.h"
#include "app/shell/SignalBus.h"
#include "core/db/Project.h"
#include "core/markdown/OutlineHeading.h"
#include "publisher/model/ProjectContextBuilder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cmark-gfm.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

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

// Headings alone: all at the top level, or in chapters of three sections of
// two subsections each (ten headings per chapter).
QString outlineDocument(int headings, bool nested)
{
    QString text;
    text.reserve(headings * 24);
    for (int i = 0; i < headings; ++i) {
        const int level = !nested ? 1 : (i % 10 == 0 ? 1 : ((i % 10) % 3 == 1 ? 2 : 3));
        text += QString(level, QLatin1Char('#')) + QStringLiteral(" Heading %1\n\n").arg(i);
    }
    return text;
}

// Notes paints of the outline's viewport.
class PaintSeen : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// One outline page in a window of its own, as the left column holds it.
struct OutlineWindow
{
    OutlineWindow()
        : page(&toolbar, &model)
    {
        toolbar.showOutlineView();
        page.resize(300, 700);
        page.show();
        page.treeView()->viewport()->installEventFilter(&paints);
        QApplication::processEvents();
    }

    // Seconds from the heading tree's arrival until the outline painted
    // (painted again also when nothing in sight changed); the processor time
    // of the program in that span goes to cpu.
    double show(const QString &file, const OutlineHeadingListPtr &headings, double *cpu = nullptr)
    {
        paints.painted = false;
        const std::clock_t cpuStart = std::clock();
        QElapsedTimer timer;
        timer.start();
        emit SignalBus::get()->outlineHeadingsBuilt(file, headings, false);
        page.treeView()->viewport()->update();
        while (!paints.painted && timer.elapsed() < 3600000)
            QApplication::processEvents();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (cpu)
            *cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        return seconds;
    }

    LeftColumnToolbar toolbar;
    OutlineTreeModel model;
    OutlinePage page;
    PaintSeen paints;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Wall-clock and processor seconds of a series of rebuilds.
struct Rebuilds
{
    void add(OutlineWindow &window, const QString &file, const QString &text)
    {
        const OutlineHeadingListPtr headings = OutlineHeading::fromMarkdown(text);
        double seconds = 0;
        wall.push_back(window.show(file, headings, &seconds));
        cpu.push_back(seconds);
    }
    QString figures() const
    {
        return QStringLiteral("%1 s (cpu %2 s)").arg(median(wall), 0, 'f', 3).arg(median(cpu), 0, 'f', 3);
    }

    std::vector<double> wall;
    std::vector<double> cpu;
};

int measureOutline(const QList<int> &counts)
{
    QTemporaryDir dir;
    std::printf("outline page (%s); rebuilds: medians of wall-clock and processor time\n",
                qPrintable(QGuiApplication::platformName()));
    for (const int count : counts) {
        for (const bool nested : {false, true}) {
            const QString text = outlineDocument(count, nested);
            const QString file = dir.filePath(QStringLiteral("outline-%1-%2.md").arg(count).arg(nested));
            double first = 0;
            double restart = 0;
            Rebuilds same;
            Rebuilds typed;
            Rebuilds added;
            int rows = 0;
            {
                OutlineWindow window;
                first = window.show(file, OutlineHeading::fromMarkdown(text));
                rows = window.model.rowCount();
                const int rounds = first > 20 ? 1 : 9;
                for (int i = 0; i < rounds; ++i)
                    same.add(window, file, text);
                // Keys typed under the first heading: every heading after it
                // moves.
                QString edited = text;
                const int firstBody = edited.indexOf(QLatin1Char('\n')) + 1;
                for (int i = 0; i < rounds; ++i) {
                    edited.insert(firstBody, QLatin1Char('x'));
                    typed.add(window, file, edited);
                }
                // A heading typed in the middle of the document, then taken
                // away again.
                const int middle = edited.indexOf(QStringLiteral("# Heading %1\n").arg(count / 2));
                for (int i = 0; i < rounds; ++i) {
                    if (i % 2 == 0)
                        edited.insert(middle, QStringLiteral("# A new heading\n\n"));
                    else
                        edited.remove(middle, 17);
                    added.add(window, file, edited);
                }
            }
            {
                OutlineWindow window;
                restart = window.show(file, OutlineHeading::fromMarkdown(text));
            }
            const double rebuild = median(same.wall);
            std::printf("%6d headings %-6s (%5d top-level)   shown %8.3f s   after a restart %8.3f s\n", count,
                        nested ? "nested" : "flat", rows, first, restart);
            std::printf("        rebuilt with the same headings %s, after a key above them %s, "
                        "after a heading added or removed %s\n",
                        qPrintable(same.figures()), qPrintable(typed.figures()), qPrintable(added.figures()));
            if (count == 20000 && !nested)
                std::printf("        goal: shown under 0.5 s (%s), rebuilt under 0.1 s (%s)\n",
                            first < 0.5 && restart < 0.5 ? "met" : "missed", rebuild < 0.1 ? "met" : "missed");
            if (count == 20000 && nested)
                std::printf("        goal: shown in 0.45 s or less (%s)\n", first <= 0.45 ? "met" : "missed");
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--outline") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        QApplication app(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QList<int> counts;
        for (int i = 2; i < argc; ++i)
            counts << QString::fromLocal8Bit(argv[i]).toInt();
        if (counts.isEmpty())
            counts = {2000, 20000};
        return measureOutline(counts);
    }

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
