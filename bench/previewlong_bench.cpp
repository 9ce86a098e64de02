// A 5 MB Markdown document with the preview shown beside it: how soon the
// window paints and the preview shows the document, and how long the event
// loop is held meanwhile and while the user types with pauses (each pause
// lets the panel ask for a new preview, which is rendered and shown).
//
//   previewlong_bench [pauses]      (QT_QPA_PLATFORM=offscreen or a virtual display)
//
// It prints, for the document opened with the preview shown (the request of
// the tab becoming current made at once, as the workspace does):
//   open to first paint of the editor, open to the preview showing the
//   document, and the longest event-loop stall until then (counted from the
//   open call, which itself holds the loop while the editor loads);
// for the preview column hidden and shown later, with the document already
//   open: the hide call, show to the preview showing the document, and the
//   longest stall meanwhile;
// for typing: keystroke to repaint (p50 / max) of a key typed after each
// pause, and the longest event-loop stall over the whole typing run;
// for saving: the longest event-loop stall from a save's request until the
//   file task answers that the document is written (p50 / max of several
//   saves, each after a key and its preview update).
// Goals: first paint under 300 ms, no stall over 100 ms.

#include "app/editing/OpenFileItem.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/preview/PreviewHtml5Page.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchMarkdown.h"
#include "core/files/FileTask.h"
#include "core/settings/PreferencesData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int DOCUMENT_BYTES = 5 * 1024 * 1024;

// Notes the first paint of a widget after the clock started.
class PaintWatch : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    double firstPaintMs = -1;
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            if (clock && firstPaintMs < 0)
                firstPaintMs = clock->nsecsElapsed() / 1e6;
        }
        return false;
    }
};

double timedKey(QWidget *edit, PaintWatch *watch, int key, const QString &text)
{
    QElapsedTimer clock;
    watch->painted = false;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
    while (!watch->painted && clock.elapsed() < 5000)
        QApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

OpenFileItem benchItem(const QString &path)
{
    return OpenFileItem(QFileInfo(path).fileName(), path, QString());
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
    const int pauses = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 8;
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();
    PreviewStyle::get();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc-5m.md"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(BenchMarkdown::generated(DOCUMENT_BYTES)) < 0)
            return 1;
    }
    const QString warm = dir.filePath(QStringLiteral("warm.md"));
    {
        QFile file(warm);
        if (!file.open(QIODevice::WriteOnly) || file.write(BenchMarkdown::sampleChunk(0)) < 0)
            return 1;
    }

    FileTask fileTask;
    QSplitter window;
    auto *preview = new PreviewHtml5Page(nullptr, &window);
    window.addWidget(preview);
    window.resize(1600, 900);
    window.show();
    waitFor([&window] { return window.isVisible(); }, 5000);
    // The figures grow with the load of the machine: it is printed beside them.
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadAverage.open(QIODevice::ReadOnly) ? loadAverage.readAll().trimmed() : QByteArray("?");
    std::printf("previewlong_bench (%s), %.2f MB document, load average %s\n",
                qPrintable(QGuiApplication::platformName()), QFileInfo(path).size() / (1024.0 * 1024.0),
                load.constData());

    // Fonts, styles and the web engine are loaded once per process.
    {
        auto *panel = new MarkdownDocumentEditPanel(&fileTask);
        window.insertWidget(0, panel);
        bool shown = false;
        auto connection = QObject::connect(preview, &PreviewHtml5Page::previewShown, [&shown] { shown = true; });
        panel->setFileItem(benchItem(warm));
        panel->requestHtmlPreview();
        waitFor([&shown] { return shown; }, 20000);
        QObject::disconnect(connection);
        panel->setClosing(true);
        delete panel;
        settle(200);
    }

    // Opened with the preview shown.
    QElapsedTimer clock;
    StallProbe probe;
    bool previewShown = false;
    double previewShownMs = -1;
    QObject::connect(preview, &PreviewHtml5Page::previewShown, [&] {
        if (!previewShown)
            previewShownMs = clock.nsecsElapsed() / 1e6;
        previewShown = true;
    });
    probe.startCountingNow();
    clock.start();
    auto *panel = new MarkdownDocumentEditPanel(&fileTask);
    auto *edit = static_cast<MarkdownDocumentEdit *>(panel->documentEdit());
    PaintWatch watch;
    watch.clock = &clock;
    edit->viewport()->installEventFilter(&watch);
    window.insertWidget(0, panel);
    window.setSizes({800, 800});
    panel->setFileItem(benchItem(path));
    // The request made when the tab becomes current.
    panel->requestHtmlPreview();
    // The editor's own load and the request, before the event loop runs.
    const double openCallMs = clock.nsecsElapsed() / 1e6;
    waitFor([&] { return previewShown; }, 300000);
    const double openStall = probe.stop();
    std::printf("  opened, preview shown\n");
    std::printf("    open to first paint        %9.1f ms (goal < 300 ms)\n", watch.firstPaintMs);
    std::printf("    open to preview shown      %9.1f ms, longest stall %.1f ms (goal <= 100 ms)\n", previewShownMs,
                openStall);
    std::printf("      of which the open call   %9.1f ms (the editor's load and the request)\n", openCallMs);
    waitFor([panel] { return panel->highlightDone(); }, 600000);
    settle(1000);

    // The preview column shown later, the document open; the column hidden
    // first (the hide call holds the event loop too).
    clock.start();
    preview->hide();
    const double hideCallMs = clock.nsecsElapsed() / 1e6;
    settle(300);
    previewShown = false;
    probe.startCountingNow();
    clock.start();
    preview->show();
    panel->requestHtmlPreview();
    waitFor([&] { return previewShown; }, 300000);
    const double showStall = probe.stop();
    std::printf("  preview column hidden, then shown later\n");
    std::printf("    hide call                  %9.1f ms\n", hideCallMs);
    std::printf("    show to preview shown      %9.1f ms, longest stall %.1f ms (goal <= 100 ms)\n", previewShownMs,
                showStall);
    settle(1000);

    // Typing with pauses: each pause lets the panel ask for a new preview.
    edit->setFocus();
    QTextCursor cursor(edit->document()->findBlockByNumber(edit->document()->blockCount() / 3));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    settle(300);
    std::vector<double> keys;
    probe.startCountingNow();
    for (int pause = 0; pause < pauses; ++pause) {
        for (const QChar c : QStringLiteral("word ")) {
            const int key = c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A) + (c.unicode() - 'a');
            keys.push_back(timedKey(edit, &watch, key, QString(c)));
        }
        previewShown = false;
        // The pause: the panel's change timer asks for a preview, which is
        // rendered and shown.
        waitFor([&] { return previewShown; }, 60000);
        settle(200);
    }
    const double typingStall = probe.stop();
    std::sort(keys.begin(), keys.end());
    std::printf("  typing, %d pauses with a preview update each\n", pauses);
    std::printf("    keystroke to repaint       p50 %.1f ms, max %.1f ms (%zu keys)\n", keys[keys.size() / 2],
                keys.back(), keys.size());
    std::printf("    longest stall while typing %9.1f ms (goal <= 100 ms)\n", typingStall);
    std::fflush(stdout);

    // Saves of the whole document, requested by hand after the preview
    // update of a key (the pause's own save is put off meanwhile).
    {
        const int saves = 5;
        panel->setSaveInterval(3600 * 1000);
        int written = 0;
        auto connection =
            QObject::connect(&fileTask, &FileTask::stringToFileWrittenSafely, [&written] { ++written; });
        std::vector<double> saveStalls;
        for (int i = 0; i < saves; ++i) {
            previewShown = false;
            timedKey(edit, &watch, int(Qt::Key_A), QStringLiteral("a"));
            waitFor([&] { return previewShown; }, 60000);
            settle(200);
            const int before = written;
            probe.startCountingNow();
            panel->save();
            waitFor([&] { return written > before; }, 60000);
            saveStalls.push_back(probe.stop());
            settle(200);
        }
        QObject::disconnect(connection);
        std::sort(saveStalls.begin(), saveStalls.end());
        std::printf("  saving the document, %d saves\n", saves);
        std::printf("    longest stall per save     p50 %.1f ms, max %.1f ms (goal <= 100 ms)\n",
                    saveStalls[saveStalls.size() / 2], saveStalls.back());
        std::fflush(stdout);
    }
    panel->setClosing(true);
    delete panel;
    return 0;
}
