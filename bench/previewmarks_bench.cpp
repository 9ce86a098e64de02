// The preview of a letter under 300,000 combining marks, beside a run of as
// many plain letters: the longest turn of the event loop from the moment the
// written page is given to the preview's view until a few seconds after it
// is shown.
//
//   QT_QPA_PLATFORM=offscreen build-release/bin/previewmarks_bench [ROUNDS] [MARKS]
//
// Each round loads both pages, alternately, into one shown view (the
// preview's own, with its network access and scripts) and prints the
// longest stall of each and the time until it was loaded. The pages are
// built as the renderer builds them (PreviewPageBuilder). Goal: the marks'
// longest stall under 200 ms.

#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewWebPage.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "bench/BenchEventLoop.h"
#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int marks = argc > 2 ? std::max(1, atoi(argv[2])) : 300000;

    QTemporaryDir folder;
    Appearance::current();
    const QString style
        = PreviewPageBuilder::loadPreviewCssForDocument(PreviewStyle::systemStylePath(PreviewStyle::DEFAULT_STYLE));
    CustomQtWebView view;
    view.setDocumentFolders({folder.path()});
    view.resize(900, 700);
    view.show();
    waitFor([&view] { return view.isVisible(); }, 5000);

    struct Case
    {
        const char *name;
        QString html;
    };
    const Case cases[] = {
        {"letter + combining marks", QStringLiteral("<p>a") + QString(marks, QChar(0x0301)) + QStringLiteral("</p>")},
        {"plain letters", QStringLiteral("<p>") + QString(marks + 1, QLatin1Char('a')) + QStringLiteral("</p>")},
    };
    const QString document = QDir(folder.path()).filePath(QStringLiteral("Marks.md"));
    const QString file = PathUtils::previewCachePath(folder.path(), document);
    std::printf("%-28s %8s %14s %14s\n", "page", "round", "loaded ms", "longest ms");
    for (int round = 0; round < rounds; ++round) {
        for (const Case &page : cases) {
            // An empty page between, so that each load starts alike.
            view.setHtml(QString());
            settle(300);
            const QString built
                = PreviewPageBuilder::mergeHtml5PreviewTemplate(QStringLiteral("Marks"), page.html, style, 0);
            if (!FileUtils::writeStringToFile(file, built, "UTF-8")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            bool loaded = false;
            const auto connection
                = QObject::connect(&view, &QWebView::loadFinished, &view, [&loaded] { loaded = true; });
            StallProbe probe;
            QElapsedTimer clock;
            probe.startCountingNow();
            clock.start();
            PreviewWebPage::load(&view, QUrl::fromLocalFile(file));
            waitFor([&loaded] { return loaded; }, 120000);
            const double loadedMs = clock.nsecsElapsed() / 1e6;
            // Laid out and painted after the load, in turns of their own.
            view.repaint();
            settle(3000);
            const double longest = probe.stop();
            QObject::disconnect(connection);
            std::printf("%-28s %8d %14.1f %14.1f\n", page.name, round + 1, loadedMs, longest);
            std::fflush(stdout);
        }
    }
    return 0;
}
