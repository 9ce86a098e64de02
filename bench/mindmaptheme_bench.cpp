// Cost of the mind-map theme popup when the user's theme folder holds a theme
// with absurd sizes: a central topic with paddings of 40,000 px on both
// sides. The popup draws one picture of the sample map per theme, so such a
// theme once made it draw pictures of 20,000 px and more.
//
// Prints, for each round, the time (wall and processor) to build the popup (the theme list and
// all its pictures, the built-in ones included, in a fresh process) and the
// memory it took: the growth of the resident set's peak while it was built.
// Each round runs in a child process of its own, so that the built-in
// pictures, kept once made, are drawn in every round.
//
//   mindmaptheme_bench [--rounds N] [--padding PX]      (default: 5 rounds, 40000)
//
// Goal: the popup built within 1 s and 300 MB with that theme.

#include "app/mindmap/themes/MindMapThemeSelectionPanel.h"
#include "app/mindmap/themes/MindMapThemeThumbnail.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "bench/BenchPrivateHome.h"
#include "bench/BenchEventLoop.h"
#include "utils/PathUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#include <sys/resource.h>
#include <ctime>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A built-in theme's text with the central topic's side paddings set.
QByteArray paddedTheme(double padding)
{
    QJsonObject theme =
        QJsonDocument::fromJson(MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")).toUtf8()).object();
    QJsonObject central = theme.value(QStringLiteral("centralTopic")).toObject();
    central.insert(QStringLiteral("paddingLeft"), padding);
    central.insert(QStringLiteral("paddingRight"), padding);
    theme.insert(QStringLiteral("centralTopic"), central);
    return QJsonDocument(theme).toJson();
}

// One round, in this process: writes the theme, builds the popup, prints
// "wall-ms peak-growth-kB picture-width thumbnails cpu-ms".
int runRound(double padding)
{
    QFile file(QDir(PathUtils::mindMapThemeDir()).filePath(QStringLiteral("Padded.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(paddedTheme(padding)) < 0)
        return 1;
    file.close();
    MindMapThemeFactory::get()->reload();
    const long before = peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    // In a parent the size of a map panel, as the program shows it.
    QWidget panel;
    panel.resize(900, 600);
    MindMapThemeSelectionPanel popup(QStringLiteral("Padded"), &panel);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = threadCpuMs() - cpuStart;
    const long grown = peakResidentKb() - before;
    MindMapThemeThumbnailsScrollArea *list = popup.thumbnailList();
    QTextStream(stdout) << ms << ' ' << grown << ' ' << list->pixmapWidth() << ' ' << list->themeNames().size()
                        << ' ' << cpu << '\n';
    return list->containsTheme(QStringLiteral("Padded")) ? 0 : 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    int rounds = 5;
    double padding = 40000;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--rounds" && i + 1 < argc)
            rounds = QByteArray(argv[++i]).toInt();
        else if (arg == "--padding" && i + 1 < argc)
            padding = QByteArray(argv[++i]).toDouble();
        else if (arg == "--child")
            child = true;
    }

    // A home of its own: the bench never touches the user's theme folder.
    // The rounds inherit it.
    std::unique_ptr<QTemporaryDir> home;
    if (!child) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mindmaptheme-bench-XXXXXX"));
        benchUsePrivateHome(home->path());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quillory"));
    app.setApplicationName(QStringLiteral("Quillory"));
    if (child)
        return runRound(padding);

    QTextStream out(stdout);
    out << "theme popup with a central topic padded by " << padding << " px on both sides\n";
    std::vector<double> times;
    std::vector<double> memory;
    std::vector<double> cpuTimes;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), QStringLiteral("--padding"), QString::number(padding)});
        // The bench measures; it does not wait for ever on a popup that takes minutes.
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished();
            out << "round " << round + 1 << ": failed or took over 300 s\n";
            return 1;
        }
        const QStringList fields = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char(' '));
        if (fields.size() < 5)
            return 1;
        times.push_back(fields.at(0).toDouble());
        cpuTimes.push_back(fields.at(4).toDouble());
        memory.push_back(fields.at(1).toDouble() / 1024.0);
        out << "round " << round + 1 << ": " << fields.at(0) << " ms (processor " << cpuTimes.back()
            << " ms), peak memory +" << memory.back()
            << " MB, pictures " << fields.at(2) << " px wide, " << fields.at(3) << " themes\n";
        out.flush();
    }
    out << "median: " << median(times) << " ms, processor " << median(cpuTimes)
        << " ms (goal: under 1000), peak memory +" << median(memory)
        << " MB (goal: under 300)\n";
    return 0;
}
