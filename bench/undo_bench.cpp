// Cost of one undo step's differences on a large document: the two deltas
// (forward and back) that the undo history computes after a pause, on a
// document of about 1 MB, for a one-line change and for a 10 KB paste. Side
// by side, the same two diffs through Debian's Python diff-match-patch
// library when it is installed. Goal: under 20 ms per step for our engine.
//
//   undo_bench [runs]      (default: 15)

#include "utils/diff/QtDiffMatchPatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QString largeDocument(int bytes)
{
    // The size is counted in QString characters; the text is plain ASCII, so its UTF-8 form has as
    // many bytes. The loop only stops after a whole section, so the result runs slightly past the
    // target, which the 256 spare characters absorb without a reallocation.
    QString text;
    text.reserve(bytes + 256);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("## Section %1 of the long document\n\n").arg(i);
        text += QStringLiteral("A paragraph under the heading, with *emphasis* and a few words more, number %1.\n\n")
                    .arg(i);
    }
    return text;
}

QString pasted(int bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("Pasted line %1 with other words than the document has.\n").arg(i);
    // Cut to the exact length, so the last line may end in the middle, without its newline.
    return text.left(bytes);
}

double median(QList<double> values)
{
    // The list is a copy, so sorting leaves the caller's order alone. An even count gives the
    // upper of the two middle values: of four, the third.
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double oursMs(const QString &before, const QString &after, int runs, int *deltaLength)
{
    QList<double> times;
    QtDiffMatchPatch dmp;
    // One timing covers both directions, as one undo step needs both deltas. The clock is read
    // before the lengths are added up.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        const QString forward = dmp.diffDelta(before, after, &ok);
        const QString backward = dmp.diffDelta(after, before, &ok);
        times << timer.nsecsElapsed() / 1e6;
        *deltaLength = forward.size() + backward.size();
    }
    return median(times);
}

// The Python library's median for the same two diffs, or -1 without it.
double pythonMs(const QString &before, const QString &after, int runs)
{
    QTemporaryDir dir;
    // Each file is closed, and so flushed, at the end of its turn, before Python opens it. The
    // folder lasts until the function returns, after the process has ended.
    for (const auto &file : {std::make_pair(QStringLiteral("before.txt"), before),
                             std::make_pair(QStringLiteral("after.txt"), after)}) {
        QFile out(dir.filePath(file.first));
        if (!out.open(QIODevice::WriteOnly))
            return -1;
        out.write(file.second.toUtf8());
    }
    // The clock starts after the import and the reading, so neither they nor the interpreter's
    // start count. With -c, sys.argv[0] is "-c" itself and the paths begin at 1.
    const QString script = QStringLiteral(
        "import sys, time, statistics\n"
        "from diff_match_patch import diff_match_patch\n"
        "d = diff_match_patch()\n"
        "a = open(sys.argv[1], encoding='utf-8').read(); b = open(sys.argv[2], encoding='utf-8').read()\n"
        "t = []\n"
        "for _ in range(int(sys.argv[3])):\n"
        "    s = time.perf_counter()\n"
        "    d.diff_toDelta(d.diff_main(a, b, True)); d.diff_toDelta(d.diff_main(b, a, True))\n"
        "    t.append((time.perf_counter() - s) * 1000)\n"
        "print(statistics.median(t))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, dir.filePath("before.txt"),
                                                      dir.filePath("after.txt"), QString::number(runs)});
    // Waits ten minutes at most. A missing interpreter fails the wait; a missing library ends the
    // script with a non-zero exit code.
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // An argument that is not a number reads as 0 and so gives one run, not 15.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    const QString document = largeDocument(1024 * 1024);
    QString oneLine = document;
    // One past a newline is the start of a line, so the insertion splits no existing line.
    const int lineAt = oneLine.indexOf(QLatin1Char('\n'), oneLine.size() / 2) + 1;
    oneLine.insert(lineAt, QStringLiteral("One more line typed in the middle of the document.\n"));
    QString paste = document;
    paste.insert(paste.indexOf(QLatin1Char('\n'), paste.size() / 3) + 1, pasted(10 * 1024));

    std::printf("document: %d characters; %d runs; median time of one undo step (two diffs)\n",
                int(document.size()), runs);
    std::printf("%-22s %12s %12s %12s %10s\n", "change", "ours ms", "python ms", "ratio", "delta chars");
    for (const auto &change : {std::make_pair("one-line change", oneLine), std::make_pair("10 KB paste", paste)}) {
        int deltaLength = 0;
        const double ours = oursMs(document, change.second, runs, &deltaLength);
        const double python = pythonMs(document, change.second, runs);
        // Both -1 and output that does not parse, which reads as 0, end up as "n/a". A ratio below
        // 1 means ours is faster: 20 ms against 400 ms prints 0.050.
        if (python > 0)
            std::printf("%-22s %12.2f %12.2f %12.3f %10d\n", change.first, ours, python, ours / python, deltaLength);
        else
            std::printf("%-22s %12.2f %12s %12s %10d\n", change.first, ours, "n/a", "n/a", deltaLength);
    }
    return 0;
}
