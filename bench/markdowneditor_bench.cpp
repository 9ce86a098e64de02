// Opening, typing and memory of the Markdown document panel on generated
// documents of about 100 KB, 1 MB and 5 MB (headings, lists, tasks, code
// fences, tables, links, quotes), offscreen and in one process.
//
//   markdowneditor_bench [--keys N]      measure (QT_QPA_PLATFORM=offscreen)
//   markdowneditor_bench --long [--keys N]
//                                        only the long table and list part
//   markdowneditor_bench --write-docs DIR
//                                        write the documents (doc-100k.md …)
//   markdowneditor_bench --show FILE     show FILE in a panel window and stay,
//                                        for the start-to-text timing of
//                                        markdowneditor_bench.sh
//   markdowneditor_bench --hold FILE     open FILE, wait until it is
//                                        highlighted and laid out, and leave
//                                        without freeing anything (for heap
//                                        profilers: what is left is what the
//                                        open document holds)
//
// For each document it prints: open to first paint of the editor (with the
// lines in the editor then: a long document goes in piece by piece); open to
// the whole text loaded, with the longest stall of the event loop meanwhile;
// the background highlighting pass (time and the longest stall of the event loop
// while it runs, seen by a 1 ms probe timer); the longest stall in the two
// seconds after it (outline, word count and preview requests of the panel);
// the memory the open document holds per MB of text (resident set growth);
// and keystroke to repaint (p50 / p99 / max) at the start, middle and end of
// the document for typing a word, Enter at the end of a list item and "#" at
// a line start. Every keystroke is undone (unmeasured) before the next one.
// Last, the floor: a bare QTextEdit given the same text (first paint and
// memory), which no editor built on it can go below.
//
// Then two documents of about 1 MB made of one block each: a pipe table and a
// list without blank lines. Keys come at a typist's pace (one every 40 ms) in
// the middle of the block; each one's time runs from when it was due to the
// repaint, so work that a key leaves for later and that holds up the next key
// is counted. It types into a cell or an item, moves the caret a line down and
// up, and prints keystroke to repaint p50 / p99 / max against the goal of a
// p99 under 16 ms, and the longest stall of the event loop meanwhile.

#include "app/editing/OpenFileItem.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/markdown/layout/MarkdownDocumentLayout.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct BenchDoc {
    const char *name;
    int bytes;
};

const BenchDoc BENCH_DOCS[] = {{"doc-100k.md", 100 * 1024}, {"doc-1m.md", 1024 * 1024}, {"doc-5m.md", 5 * 1024 * 1024}};

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Notes paints of a widget.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    // Set when the first paint is seen: the clock's reading then (a paint
    // may come from an event loop nested in a running highlight pass).
    QElapsedTimer *clock = nullptr;
    double firstPaintMs = -1;
    // The editor whose text is looked at when the first paint is seen.
    QTextEdit *edit = nullptr;
    int firstPaintLines = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            if (clock && firstPaintMs < 0) {
                firstPaintMs = clock->nsecsElapsed() / 1e6;
                if (edit)
                    firstPaintLines = edit->document()->blockCount();
            }
        }
        return false;
    }
};

// The time a condition first holds, seen by a 1 ms timer, with the longest
// stall the probe had seen by then.
class LoadWatch : public QObject
{
public:
    LoadWatch(std::function<bool()> condition, QElapsedTimer *clock, StallProbe *probe)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, condition, clock, probe] {
            if (doneMs >= 0 || !condition())
                return;
            doneMs = clock->nsecsElapsed() / 1e6;
            // The tick that completed the load ends the gap the probe is in.
            stallThen = std::max(probe->longest, probe->currentGap());
            m_timer.stop();
        });
        m_timer.start(1);
    }
    double doneMs = -1;
    double stallThen = 0;

private:
    QTimer m_timer;
};

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * values.size()));
    return values[index];
}

// One key press and release into the editor; the time until the viewport has
// painted again.
double timedKey(MarkdownDocumentEdit *edit, PaintWatch *watch, int key, const QString &text)
{
    QElapsedTimer clock;
    watch->painted = false;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
    while (!watch->painted && clock.elapsed() < 2000)
        QApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

// Puts the caret into the line found from the block with number start on
// that satisfies accept, at its end or start.
bool placeCaret(MarkdownDocumentEdit *edit, int start, const std::function<bool(const QString &)> &accept, bool atEnd)
{
    for (QTextBlock block = edit->document()->findBlockByNumber(start); block.isValid(); block = block.next()) {
        if (!accept(block.text()))
            continue;
        QTextCursor cursor(block);
        if (atEnd)
            cursor.movePosition(QTextCursor::EndOfBlock);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
        return true;
    }
    return false;
}

void restoreText(MarkdownDocumentEdit *edit, int from, int to)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    edit->setTextCursor(cursor);
}

struct KeyFigures {
    std::vector<double> word, enter, hash;
};

KeyFigures typeAt(MarkdownDocumentEdit *edit, PaintWatch *watch, int startLine, int rounds)
{
    KeyFigures figures;
    const auto paragraph = [](const QString &line) { return line.startsWith(QLatin1String("Plain prose")); };
    const auto listItem = [](const QString &line) { return line.startsWith(QLatin1String("- [ ] an open task")); };
    for (int round = 0; round < rounds; ++round) {
        if (placeCaret(edit, startLine, paragraph, true)) {
            const int from = edit->textCursor().position();
            for (const QChar c : QStringLiteral(" word"))
                figures.word.push_back(timedKey(edit, watch, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a'), QString(c)));
            restoreText(edit, from, edit->textCursor().position());
        }
        if (placeCaret(edit, startLine, listItem, true)) {
            const int from = edit->textCursor().position();
            figures.enter.push_back(timedKey(edit, watch, Qt::Key_Return, QStringLiteral("\r")));
            restoreText(edit, from, edit->textCursor().position());
        }
        if (placeCaret(edit, startLine, paragraph, false)) {
            const int from = edit->textCursor().position();
            figures.hash.push_back(timedKey(edit, watch, Qt::Key_NumberSign, QStringLiteral("#")));
            restoreText(edit, from, edit->textCursor().position());
        }
        settle(2);
    }
    return figures;
}

void printKeys(const char *where, const char *what, const std::vector<double> &values)
{
    if (values.empty()) {
        std::printf("    %-6s %-6s no samples\n", where, what);
        return;
    }
    std::printf("    %-6s %-6s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu keys)\n", where, what,
                percentile(values, 0.5), percentile(values, 0.99), *std::max_element(values.begin(), values.end()),
                values.size());
}

// The floor Qt sets: a bare QTextEdit given the same text, without any
// highlighting, history or panel. Prints its open to first paint and the
// memory it holds per MB of text.
void measureBareTextEdit(const QString &path, double megabytes)
{
    settle(50);
    malloc_trim(0);
    const long rssBefore = residentKb();
    QElapsedTimer clock;
    clock.start();
    auto *edit = new QTextEdit;
    PaintWatch watch;
    watch.clock = &clock;
    edit->viewport()->installEventFilter(&watch);
    edit->setAcceptRichText(false);
    edit->resize(1000, 700);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        edit->setPlainText(QString::fromUtf8(file.readAll()));
    edit->show();
    waitFor([&watch] { return watch.painted; }, 60000);
    settle(2000);
    const long rssAfter = residentKb();
    std::printf("  bare QTextEdit (floor)   first paint %.1f ms, memory %.1f MB per MB of document\n",
                watch.firstPaintMs, (rssAfter - rssBefore) / 1024.0 / megabytes);
    delete edit;
    settle(50);
    malloc_trim(0);
}

int writeDocs(const QString &folder)
{
    QDir().mkpath(folder);
    for (const BenchDoc &doc : BENCH_DOCS) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(doc.name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(BenchMarkdown::generated(doc.bytes)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}

OpenFileItem benchItem(const QString &path)
{
    return OpenFileItem(QFileInfo(path).fileName(), path, QString());
}

// About bytes of one pipe table: a header, its delimiter row and rows.
QByteArray longTable(int bytes)
{
    QByteArray text = "| Name | Value | Note |\n| --- | ---: | :--- |\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "| row " + QByteArray::number(i) + " | " + QByteArray::number(i * 7) + " | a note on row "
                + QByteArray::number(i) + " |\n";
    return text;
}

// About bytes of one list whose items follow each other without blank lines.
QByteArray longList(int bytes)
{
    QByteArray text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "- item " + QByteArray::number(i) + " of a long list without blank lines, a few words\n";
    return text;
}

// The keystroke as the writer feels it: from when it was due (keys come
// every interval) until the viewport painted after it.
class CadencedKeys
{
public:
    CadencedKeys(MarkdownDocumentEdit *edit, PaintWatch *watch, int intervalMs)
        : m_edit(edit)
        , m_watch(watch)
        , m_interval(intervalMs)
    {
        m_clock.start();
        m_next = 0;
    }

    double key(int key, const QString &text)
    {
        m_next += m_interval;
        // Waits for the key's time, letting the event loop run (timers left
        // by the key before run here and may make this key late).
        while (m_clock.nsecsElapsed() / 1e6 < m_next)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        m_watch->painted = false;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(m_edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(m_edit, &release);
        QElapsedTimer wait;
        wait.start();
        while (!m_watch->painted && wait.elapsed() < 5000)
            QApplication::processEvents();
        const double ms = m_clock.nsecsElapsed() / 1e6 - m_next;
        // A key that came late moves the cadence, as a typist waits for it.
        if (ms > m_interval)
            m_next = m_clock.nsecsElapsed() / 1e6;
        return ms;
    }

    // The next key is due an interval from now: time spent outside the
    // typing (putting the text back between rounds) is not the keys' own.
    void resume() { m_next = m_clock.nsecsElapsed() / 1e6; }

private:
    MarkdownDocumentEdit *m_edit;
    PaintWatch *m_watch;
    int m_interval;
    QElapsedTimer m_clock;
    double m_next;
};

void measureLongBlock(FileTask *fileTask, const QString &path, const char *name, int rounds)
{
    auto *panel = new MarkdownDocumentEditPanel(fileTask);
    auto *edit = static_cast<MarkdownDocumentEdit *>(panel->documentEdit());
    PaintWatch watch;
    edit->viewport()->installEventFilter(&watch);
    panel->resize(1000, 700);
    panel->setFileItem(benchItem(path));
    panel->show();
    waitFor([panel] { return panel->contentLoaded() && panel->highlightDone(); }, 600000);
    settle(2000);

    const int middle = edit->document()->blockCount() / 2;
    QTextCursor cursor(edit->document()->findBlockByNumber(middle));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // In the table, into the last cell before its closing pipe.
    if (cursor.block().text().endsWith(QLatin1String(" |")))
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 2);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    settle(200);

    std::vector<double> typing, moving;
    StallProbe probe;
    probe.start();
    CadencedKeys keys(edit, &watch, 40);
    for (int round = 0; round < rounds; ++round) {
        const int from = edit->textCursor().position();
        for (const QChar c : QStringLiteral(" word"))
            typing.push_back(keys.key(c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a'), QString(c)));
        moving.push_back(keys.key(Qt::Key_Down, QString()));
        moving.push_back(keys.key(Qt::Key_Up, QString()));
        // Back to where it was (unmeasured), the caret at the end of the word.
        QTextCursor back(edit->document());
        back.setPosition(from);
        back.setPosition(from + 5, QTextCursor::KeepAnchor);
        back.removeSelectedText();
        edit->setTextCursor(back);
        settle(60);
        keys.resume();
    }
    const double stall = probe.stop();
    std::printf("%s (%.2f MB, %d lines), a key every 40 ms in the middle\n", name,
                QFileInfo(path).size() / (1024.0 * 1024.0), edit->document()->blockCount());
    printKeys("middle", "type", typing);
    printKeys("middle", "move", moving);
    std::vector<double> all = typing;
    all.insert(all.end(), moving.begin(), moving.end());
    std::printf("  keystroke to repaint p99 %.2f ms (goal: under 16 ms), longest stall %.1f ms\n",
                percentile(all, 0.99), stall);
    std::fflush(stdout);
    panel->setClosing(true);
    delete panel;
    settle(100);
}

void measureLongBlocks(FileTask *fileTask, const QString &folder, int rounds)
{
    const struct {
        const char *name;
        QByteArray text;
    } docs[] = {{"table-1m.md", longTable(1024 * 1024)}, {"list-1m.md", longList(1024 * 1024)}};
    std::printf("long blocks (%s)\n", qPrintable(QGuiApplication::platformName()));
    // MARKDOWN_BENCH_LONG=table (or list) measures that document alone.
    const QString only = qEnvironmentVariable("MARKDOWN_BENCH_LONG");
    for (const auto &doc : docs) {
        if (!only.isEmpty() && !QString::fromLatin1(doc.name).startsWith(only))
            continue;
        const QString path = QDir(folder).filePath(QString::fromLatin1(doc.name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(doc.text) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return;
        }
        file.close();
        measureLongBlock(fileTask, path, doc.name, rounds);
    }
}

int showFile(QApplication &app, const QString &path)
{
    FileTask fileTask;
    MarkdownDocumentEditPanel panel(&fileTask);
    panel.setWindowTitle(QFileInfo(path).fileName());
    panel.resize(1000, 700);
    panel.setFileItem(benchItem(path));
    panel.show();
    return app.exec();
}

int holdFile(const QString &path)
{
    FileTask fileTask;
    auto *panel = new MarkdownDocumentEditPanel(&fileTask);
    panel->resize(1000, 700);
    panel->setFileItem(benchItem(path));
    panel->show();
    waitFor([panel] { return panel->highlightDone(); }, 600000);
    const auto *layout = qobject_cast<MarkdownDocumentLayout *>(panel->documentEdit()->document()->documentLayout());
    waitFor([layout] { return !layout || layout->estimatedLineCount() == 0; }, 600000);
    settle(2000);
    malloc_trim(0);
    std::printf("held: %d lines, resident %ld KB\n", panel->documentEdit()->document()->blockCount(), residentKb());
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--write-docs"))
        return writeDocs(args.at(2));
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();
    // MARKDOWN_BENCH_QT_LAYOUT=1 gives the editors Qt's rich-text layout
    // instead of their own, for a comparison.
    const bool qtLayout = qEnvironmentVariableIntValue("MARKDOWN_BENCH_QT_LAYOUT") == 1;
    MarkdownDocumentLayout::setUsedByEditors(!qtLayout);
    if (args.size() > 2 && args.at(1) == QLatin1String("--show"))
        return showFile(app, args.at(2));
    if (args.size() > 2 && args.at(1) == QLatin1String("--hold"))
        return holdFile(args.at(2));
    const bool longOnly = args.size() > 1 && args.at(1) == QLatin1String("--long");
    const int keysAt = args.indexOf(QStringLiteral("--keys"));
    const int rounds = keysAt > 0 && keysAt + 1 < args.size() ? std::max(1, args.at(keysAt + 1).toInt()) : 40;

    QTemporaryDir dir;
    if (writeDocs(dir.path()) != 0)
        return 1;
    FileTask fileTask;
    {
        // Fonts, definitions and themes are loaded once per process.
        const QString warm = dir.filePath(QStringLiteral("warm.md"));
        QFile file(warm);
        if (file.open(QIODevice::WriteOnly))
            file.write(BenchMarkdown::sampleChunk(0));
        file.close();
        MarkdownDocumentEditPanel panel(&fileTask);
        panel.setFileItem(benchItem(warm));
        panel.show();
        settle(100);
    }

    // MARKDOWN_BENCH_DOCS=2 stops after the second document.
    const int docCount = longOnly ? 0
        : qEnvironmentVariableIsSet("MARKDOWN_BENCH_DOCS") ? qEnvironmentVariableIntValue("MARKDOWN_BENCH_DOCS")
                                                            : 3;
    std::printf("markdowneditor_bench (%s, %s layout)\n", qPrintable(QGuiApplication::platformName()),
                qtLayout ? "Qt's rich-text" : "the editor's own");
    for (int docIndex = 0; docIndex < std::min(3, docCount); ++docIndex) {
        const BenchDoc &doc = BENCH_DOCS[docIndex];
        const QString path = dir.filePath(QString::fromLatin1(doc.name));
        const double megabytes = QFileInfo(path).size() / (1024.0 * 1024.0);
        settle(50);
        malloc_trim(0);
        const long rssBefore = residentKb();

        QElapsedTimer clock;
        clock.start();
        auto *panel = new MarkdownDocumentEditPanel(&fileTask);
        auto *edit = static_cast<MarkdownDocumentEdit *>(panel->documentEdit());
        PaintWatch watch;
        watch.clock = &clock;
        watch.edit = edit;
        edit->viewport()->installEventFilter(&watch);
        panel->resize(1000, 700);
        panel->setFileItem(benchItem(path));
        panel->show();
        StallProbe probe;
        probe.start();
        // Seen from a timer: the highlighting pass that follows the load
        // lets events in, so a check after processEvents() would come late.
        LoadWatch loadWatch([panel] { return panel->contentLoaded(); }, &clock, &probe);
        waitFor([&watch] { return watch.painted; }, 60000);
        const double firstPaint = watch.firstPaintMs;
        waitFor([panel] { return panel->contentLoaded(); }, 600000);
        // The probe notes the gap of the last piece's tick at its next tick.
        settle(5);
        const double loaded = loadWatch.doneMs;
        const double loadStall = loadWatch.stallThen;
        waitFor([panel] { return panel->highlightDone(); }, 600000);
        const double pass = clock.nsecsElapsed() / 1e6 - firstPaint;
        const double passStall = probe.longest;
        probe.start();
        settle(2000);
        const double afterStall = probe.longest;
        probe.stop();
        const long rssAfter = residentKb();

        std::printf("%s (%.2f MB, %d lines)\n", doc.name, megabytes, edit->document()->blockCount());
        std::printf("  open to first paint      %9.1f ms (%d lines in the editor then)\n", firstPaint,
                    watch.firstPaintLines);
        std::printf("  open to fully loaded     %9.1f ms, longest stall %.1f ms\n", loaded, loadStall);
        std::printf("  background pass          %9.1f ms after the first paint, longest stall %.1f ms\n", pass,
                    passStall);
        std::printf("  after the pass (2 s)     longest stall %.1f ms\n", afterStall);
        std::printf("  memory held              %9.1f MB per MB of document (%.1f MB)\n",
                    (rssAfter - rssBefore) / 1024.0 / megabytes, (rssAfter - rssBefore) / 1024.0);
        malloc_trim(0);
        const long rssTrimmed = residentKb();
        std::printf("    of it heap left free   %9.1f MB per MB (given back by malloc_trim)\n",
                    (rssAfter - rssTrimmed) / 1024.0 / megabytes);

        const int lines = edit->document()->blockCount();
        const struct {
            const char *name;
            int line;
        } places[] = {{"start", 0}, {"middle", lines / 2}, {"end", std::max(0, lines - 60)}};
        std::printf("  keystroke to repaint\n");
        probe.start();
        for (const auto &place : places) {
            const KeyFigures figures = typeAt(edit, &watch, place.line, rounds);
            printKeys(place.name, "word", figures.word);
            printKeys(place.name, "enter", figures.enter);
            printKeys(place.name, "#", figures.hash);
        }
        std::printf("  longest stall while typing %.1f ms\n", probe.longest);
        probe.stop();
        std::fflush(stdout);
        panel->setClosing(true);
        delete panel;
        settle(100);
        measureBareTextEdit(path, megabytes);
    }
    measureLongBlocks(&fileTask, dir.path(), std::max(1, rounds / 2));
    return 0;
}
