// The real main window with the preview column shown, under a window
// manager that pings it (WmPingProbe): the longest time the window leaves its
// user waiting while the preview follows the editor.
//
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" build-release/bin/window_preview_bench [list|table|replace]...
//
// Runs in a home folder of its own. For each case (all three without
// arguments) it opens a generated document in the window, waits until the
// preview shows it, and prints the longest stall seen by the probe:
//   list     1 MB list without blank lines: 10 keys typed 2 s apart in its
//            middle, each pause followed by the preview's update;
//   table    1 MB pipe table: the same;
//   replace  1.77 MB document with 16,696 places of "fox": Replace All with
//            "wolf" through the panel's find bar, then its undo in the
//            editor's history; for each
//            step the step's own call, and the longest stall after it until
//            the preview shows the new page (and a second more).
// Goals: typing, longest stall under 100 ms; the preview's update after a
// Replace All or its undo under 200 ms.

#include "WmPingProbe.h"
#include "bench/BenchPrivateHome.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchFoxDocument.h"
#include "bench/BenchWindowApplication.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/shell/SignalBus.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/startup/Startup.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

const int DOCUMENT_BYTES = 1024 * 1024;

// A list without blank lines: one top-level block of about bytes.
QByteArray listDocument(int bytes)
{
    QByteArray text = "# A long list\n\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "- Item " + QByteArray::number(i) + " of the list, with *emphasis* and `code` in it\n";
    return text;
}

// A pipe table of about bytes.
QByteArray tableDocument(int bytes)
{
    QByteArray text = "# A long table\n\n| number | name | value | note |\n|---:|---|---:|:---:|\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "| " + QByteArray::number(i) + " | row " + QByteArray::number(i) + " | "
            + QByteArray::number(i * 7) + " | *note* `" + QByteArray::number(i % 97) + "` |\n";
    return text;
}

class Bench
{
public:
    Bench(MainWindow *window, WmPingProbe *probe, const QString &folder)
        : m_window(window)
        , m_probe(probe)
        , m_folder(folder)
    {
        m_preview = window->findChild<PreviewHtml5Page *>();
        QObject::connect(m_preview, &PreviewHtml5Page::previewShown, [this] { ++m_shown; });
        // The documents lie in a project, as the window opens them.
        window->openProjectFolder(folder);
        settle(2000);
    }

    bool typing(const QString &name, const QByteArray &text);
    bool replace(const QByteArray &text);

private:
    DocumentEditPanel *open(const QString &name, const QByteArray &text);
    // Waits until the preview shows a page newer than the count given and
    // has nothing left to bring in.
    bool previewSettled(int shownBefore, int timeoutMs)
    {
        PreviewPageUpdater *updater = m_preview->pageUpdater();
        return waitFor([this, shownBefore, updater] { return m_shown > shownBefore && !updater->loadingInParts(); },
                       timeoutMs);
    }

    MainWindow *m_window;
    WmPingProbe *m_probe;
    QString m_folder;
    PreviewHtml5Page *m_preview = nullptr;
    int m_shown = 0;
};

DocumentEditPanel *Bench::open(const QString &name, const QByteArray &text)
{
    const QString path = QDir(m_folder).filePath(name.endsWith(QLatin1String(".md")) ? name : name + QStringLiteral(".md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        return nullptr;
    file.close();
    const int before = m_shown;
    m_window->openFileTab(path);
    DocumentEditPanel *panel = nullptr;
    waitFor(
        [&] {
            for (DocumentEditPanel *candidate : m_window->findChildren<DocumentEditPanel *>()) {
                if (candidate->isVisible() && candidate->filePath() == path && candidate->contentLoaded())
                    panel = candidate;
            }
            return panel != nullptr;
        },
        60000);
    if (!panel) {
        std::fprintf(stderr, "window_preview_bench: %s did not open in the editor\n", qPrintable(name));
        for (DocumentEditPanel *candidate : m_window->findChildren<DocumentEditPanel *>())
            std::fprintf(stderr, "  panel %s visible %d loaded %d\n", qPrintable(candidate->filePath()),
                         candidate->isVisible(), candidate->contentLoaded());
        return nullptr;
    }
    if (!previewSettled(before, 120000)) {
        std::fprintf(stderr, "window_preview_bench: the preview did not show %s\n", qPrintable(name));
        return nullptr;
    }
    settle(3000);
    return panel;
}

bool Bench::typing(const QString &name, const QByteArray &text)
{
    DocumentEditPanel *panel = open(name, text);
    if (!panel)
        return false;
    DocumentEdit *edit = panel->documentEdit();
    edit->setFocus();
    QTextCursor cursor(edit->document()->findBlockByNumber(edit->document()->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 3);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    settle(2000);
    const int keys = 10;
    const int shownBefore = m_shown;
    m_probe->start();
    for (int i = 0; i < keys; ++i) {
        const QString letter(QChar('a' + i));
        QApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + i, Qt::NoModifier, letter));
        QApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A + i, Qt::NoModifier, letter));
        settle(2000);
    }
    // The last pause's update, however long it takes.
    previewSettled(shownBefore + keys - 1, 60000);
    settle(500);
    const WmPingProbe::Span span = m_probe->current();
    std::printf("%-8s %zu KB, %d keys 2 s apart: longest stall %8.1f ms (goal < 100 ms), %d preview updates,"
                " %d/%d pings answered\n",
                qPrintable(name), size_t(text.size() / 1024), keys, span.longestMs, m_shown - shownBefore,
                span.answered, span.sent);
    std::fflush(stdout);
    return true;
}

bool Bench::replace(const QByteArray &text)
{
    DocumentEditPanel *panel = open(QStringLiteral("fox.md"), text);
    if (!panel)
        return false;
    DocumentEdit *edit = panel->documentEdit();
    edit->setFocus();
    settle(1000);
    auto *find = panel->findChild<FindReplacePanel *>();
    if (!find)
        return false;
    const int places = QString::fromUtf8(text).count(QStringLiteral("fox"));
    find->showFindAndReplace(QStringLiteral("fox"));
    find->findChild<QLineEdit *>(QStringLiteral("lineEditReplace"))->setText(QStringLiteral("wolf"));
    settle(2000);
    const auto step = [&](const char *label, const std::function<void()> &work) {
        const int shownBefore = m_shown;
        m_probe->start();
        QElapsedTimer clock;
        clock.start();
        work();
        const double callMs = clock.nsecsElapsed() / 1e6;
        const double stepStall = m_probe->current().longestMs;
        // What follows the step: the preview's update of the changed page.
        m_probe->start();
        const bool shown = previewSettled(shownBefore, 60000);
        settle(1000);
        const WmPingProbe::Span after = m_probe->current();
        std::printf("%-8s %zu KB, %d places, %-11s step %7.1f ms (stall %7.1f ms), after it until the preview"
                    " shows the page %7.1f ms (goal < 200 ms)%s\n",
                    "replace", size_t(text.size() / 1024), places, label, callMs, stepStall, after.longestMs,
                    shown ? "" : " [preview not updated]");
        std::fflush(stdout);
        settle(2000);
    };
    step("Replace All", [find] { find->replaceAll(); });
    // The step is recorded by the history after the pause: undo then.
    settle(2000);
    step("its undo", [edit] { edit->changeHistory()->undo(); });
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // A home of its own: nothing of the user's settings is read or changed.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    benchUsePrivateHome(home.path());
    benchPrepareLikeTheProgram();
    QApplication app(argc, argv);
    benchSetUpLikeTheProgram();
    if (qEnvironmentVariableIsEmpty("QUILLORY_BENCH_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));

    QStringList cases;
    for (int i = 1; i < argc; ++i)
        cases << QString::fromLocal8Bit(argv[i]);
    if (cases.isEmpty())
        cases = QStringList{"list", "table", "replace"};

    PreferencesData *preferences = PreferencesData::get();
    preferences->setViewShowTabBar(true, false);
    preferences->setViewShowLeftPanel(true, false);
    preferences->setViewShowCentralPanel(true, false);
    preferences->setViewShowRightPanel(true, false);
    Appearance::current();
    registerMarkdownPanels();
    MainWindow window(nullptr);
    MainWindow::set(&window);
    // The start's loads of the open projects and documents (none here),
    // which the window waits for before it opens documents.
    BackgroundTask::get()->loadOpenProjects(50);
    BackgroundTask::get()->loadOpenFiles();
    window.setGeometry(0, 0, 1600, 1000);
    window.show();
    waitFor([&window] { return window.isVisible(); }, 5000);
    settle(500);
    // The probe waits for the window's first answer, which the event loop gives.
    const uint32_t windowId = uint32_t(window.winId());
    std::unique_ptr<WmPingProbe> made;
    std::atomic<bool> started{false};
    std::thread starter([&] {
        made = std::make_unique<WmPingProbe>(windowId);
        started = true;
    });
    waitFor([&started] { return started.load(); }, 20000);
    starter.join();
    WmPingProbe &probe = *made;
    if (!probe.isValid()) {
        std::fprintf(stderr, "window_preview_bench: no display, or another window manager on it\n");
        return 1;
    }
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadAverage.open(QIODevice::ReadOnly) ? loadAverage.readAll().trimmed() : QByteArray("?");
    std::printf("window_preview_bench (%s), load average %s\n", qPrintable(QGuiApplication::platformName()),
                load.constData());

    // QUILLORY_BENCH_STALLS=<ms>: each stall of the event loop past that
    // many milliseconds, and when the preview's steps happened, on the
    // monotonic clock (to tell which step stalls).
    StallProbe stalls;
    if (qEnvironmentVariableIntValue("QUILLORY_BENCH_STALLS") > 0) {
        stalls.start();
        const auto note = [](const char *what) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "%s at %ld.%03ld s\n", what, long(now.tv_sec), now.tv_nsec / 1000000);
        };
        QObject::connect(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested, [note] { note("preview asked"); });
        QObject::connect(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated,
                         [note] { note("preview file written"); });
        QObject::connect(window.findChild<PreviewHtml5Page *>(), &PreviewHtml5Page::previewShown,
                         [note] { note("preview shown"); });
    }
    QTemporaryDir documents;
    Bench bench(&window, &probe, documents.path());
    bool ok = true;
    for (const QString &name : cases) {
        if (name == QLatin1String("list"))
            ok = bench.typing(QStringLiteral("list"), listDocument(DOCUMENT_BYTES)) && ok;
        else if (name == QLatin1String("table"))
            ok = bench.typing(QStringLiteral("table"), tableDocument(DOCUMENT_BYTES)) && ok;
        else if (name == QLatin1String("replace"))
            ok = bench.replace(benchFoxDocument(16696)) && ok;
        else
            std::fprintf(stderr, "window_preview_bench: unknown case %s\n", qPrintable(name));
    }
    window.setQuitOnClose(false);
    MainWindow::set(nullptr);
    return ok ? 0 : 1;
}
