// Undo of a replace at thousands of places in a long Markdown document, in
// the real document panel with its editor and undo history, offscreen: the
// find panel replaces every "fox" by "wolf" in one step, then the history
// records that step, undoes it, redoes it and undoes it again. Each figure
// is the time the window is blocked, and below it the GUI thread's processor
// time for it, on documents of about 300 KB (2,809 matches) and 1.77 MB
// (16,696 matches). Goal: every step under 200 ms.
//
//   replaceundo_bench        (QT_QPA_PLATFORM=offscreen)

#include "app/editing/OpenFileItem.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchFoxDocument.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileTask.h"
#include "core/settings/PreferencesData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// The time a step blocks the window, and the processor time the GUI thread
// spent on it (what it blocks on a quiet machine, when others load this one).
struct Timed
{
    double wallMs = 0;
    double cpuMs = 0;
};

Timed timed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    const double cpuStart = threadCpuMs();
    clock.start();
    work();
    return {clock.nsecsElapsed() / 1e6, threadCpuMs() - cpuStart};
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();

    QTemporaryDir dir;
    FileTask fileTask;
    std::printf("replaceundo_bench (%s): replace every \"fox\" by \"wolf\", one step; goal < 200 ms each step\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-10s %8s %-5s %12s %12s %12s %12s %12s %8s\n", "document", "matches", "time", "replace ms",
                "record ms", "undo ms", "redo ms", "undo again", "exact");
    for (const int lines : {2809, 16696}) {
        const QString path = dir.filePath(QStringLiteral("fox-%1.md").arg(lines));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(benchFoxDocument(lines)) < 0)
            return 1;
        file.close();

        auto *panel = new MarkdownDocumentEditPanel(&fileTask);
        auto *edit = static_cast<MarkdownDocumentEdit *>(panel->documentEdit());
        panel->resize(1000, 700);
        panel->setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
        panel->show();
        if (!waitFor([panel] { return panel->contentLoaded() && panel->highlightDone(); }, 600000))
            return 1;
        TextChangeHistory *history = edit->changeHistory();
        waitFor([history] { return history->size() > 0; }, 10000);
        const QString original = edit->toPlainText();

        FindReplacePanel find;
        find.setTextEdit(edit);
        find.showFindAndReplace(QStringLiteral("fox"));
        find.findChild<QLineEdit *>(QStringLiteral("lineEditReplace"))->setText(QStringLiteral("wolf"));
        const Timed replace = timed([&find] { find.replaceAll(); });
        const QString replaced = edit->toPlainText();
        // The step is recorded by itself after the pause; timed here alone.
        const Timed record = timed([history] { history->recordPendingStep(); });
        settle(1000);
        const Timed undo = timed([history] { history->undo(); });
        const bool undoneExactly = edit->toPlainText() == original;
        settle(1000);
        const Timed redo = timed([history] { history->redo(); });
        const bool exact = undoneExactly && edit->toPlainText() == replaced;
        settle(1000);
        const Timed undoAgain = timed([history] { history->undo(); });
        const bool exactAgain = exact && edit->toPlainText() == original;
        const QString size = QStringLiteral("%1 KB").arg(QFileInfo(path).size() / 1024);
        const int matches = original.count(QStringLiteral("fox"));
        std::printf("%-10s %8d %-5s %12.1f %12.1f %12.1f %12.1f %12.1f %8s\n", qPrintable(size), matches, "wall",
                    replace.wallMs, record.wallMs, undo.wallMs, redo.wallMs, undoAgain.wallMs,
                    exactAgain ? "yes" : "NO");
        std::printf("%-10s %8s %-5s %12.1f %12.1f %12.1f %12.1f %12.1f\n", "", "", "cpu", replace.cpuMs, record.cpuMs,
                    undo.cpuMs, redo.cpuMs, undoAgain.cpuMs);
        std::fflush(stdout);
        panel->setClosing(true);
        delete panel;
    }
    return 0;
}
