// Three-way merges of whole lines: the writer's changes put into another
// program's newest text, conflicts only where both changed the same lines,
// judged by a table and, for seeded edits, by git's own merge of the same
// three files.

#include "support/TestEnvironment.h"
#include "utils/diff/TextMerge.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Opened without text mode, so line feeds reach git unchanged on every platform. The result is
// compared in UTF-8 bytes, not characters, and a text from an earlier round is truncated. The file
// is closed on return, so git sees all of it.
bool tmWriteFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

// Conflicts are covered by the table alone. The comparison with git keeps the edits apart, so one
// output of git can stand for both results.
class TstTextMerge : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void mergeAgreesWithGit();
};

// Each row gives two expected texts, one for each way of settling the conflicts. They are equal
// where the count is 0 and differ only at the conflicting places otherwise.
void TstTextMerge::merge_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("keepingMine");
    QTest::addColumn<QString>("keepingTheirs");
    QTest::addColumn<int>("conflicts");

    // Ends with a line feed, so text appended to it is a new line and leaves "Wednesday"
    // unchanged.
    const QString base = QStringLiteral("# Week\nMonday\nTuesday\nWednesday\n");
    QTest::addRow("mine only") << base << base + QStringLiteral("Typed while\n") << base
                               << base + QStringLiteral("Typed while\n") << base + QStringLiteral("Typed while\n")
                               << 0;
    QTest::addRow("theirs only") << base << base << QStringLiteral("# Week\nMonday\nThursday\nWednesday\n")
                                 << QStringLiteral("# Week\nMonday\nThursday\nWednesday\n")
                                 << QStringLiteral("# Week\nMonday\nThursday\nWednesday\n") << 0;
    QTest::addRow("apart") << base << QStringLiteral("# Week\nMonday typed\nTuesday\nWednesday\n")
                           << QStringLiteral("# Week\nMonday\nTuesday\nThursday\n")
                           << QStringLiteral("# Week\nMonday typed\nTuesday\nThursday\n")
                           << QStringLiteral("# Week\nMonday typed\nTuesday\nThursday\n") << 0;
    // No untouched line lies between the two changes, yet they concern different lines, so both
    // are kept without a conflict.
    QTest::addRow("next to each other") << base << QStringLiteral("# Week\nMonday typed\nTuesday\nWednesday\n")
                                        << QStringLiteral("# Week\nMonday\nThursday\nWednesday\n")
                                        << QStringLiteral("# Week\nMonday typed\nThursday\nWednesday\n")
                                        << QStringLiteral("# Week\nMonday typed\nThursday\nWednesday\n") << 0;
    // The insertion sits right at the start of the line the other side changed, but replaces
    // nothing, so it goes in front of the changed line.
    QTest::addRow("inserted before a changed line")
        << base << QStringLiteral("# Week\nMonday\nNew line\nTuesday\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nTUESDAY\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nNew line\nTUESDAY\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nNew line\nTUESDAY\nWednesday\n") << 0;
    // The shared change is taken once and is no conflict; the line only the other side added still
    // comes in.
    QTest::addRow("the same change on both sides")
        << base << QStringLiteral("# Week\nMonday\nThursday\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nThursday\nWednesday\nmore\n")
        << QStringLiteral("# Week\nMonday\nThursday\nWednesday\nmore\n")
        << QStringLiteral("# Week\nMonday\nThursday\nWednesday\nmore\n") << 0;
    QTest::addRow("the same line") << base << QStringLiteral("# Week\nMonday\nTuesday typed\nWednesday\n")
                                   << QStringLiteral("# Week\nMonday\nTuesday synced\nWednesday\n")
                                   << QStringLiteral("# Week\nMonday\nTuesday typed\nWednesday\n")
                                   << QStringLiteral("# Week\nMonday\nTuesday synced\nWednesday\n") << 1;
    // No base line is changed, but nothing tells which insertion comes first, so this counts as a
    // conflict. Each result holds one of the two lines, not both.
    QTest::addRow("both put lines in at one place")
        << base << base + QStringLiteral("mine\n") << base + QStringLiteral("theirs\n")
        << base + QStringLiteral("mine\n") << base + QStringLiteral("theirs\n") << 1;
    QTest::addRow("a line deleted that the writer changed")
        << base << QStringLiteral("# Week\nMonday\nTuesday typed\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nTuesday typed\nWednesday\n")
        << QStringLiteral("# Week\nMonday\nWednesday\n") << 1;
    // The first line was changed on one side only and so appears in both results; the choice of
    // side applies to the last line alone.
    QTest::addRow("two places, one conflicting")
        << base << QStringLiteral("# Week typed\nMonday\nTuesday\nWednesday mine\n")
        << QStringLiteral("# Week\nMonday\nTuesday\nWednesday theirs\n")
        << QStringLiteral("# Week typed\nMonday\nTuesday\nWednesday mine\n")
        << QStringLiteral("# Week typed\nMonday\nTuesday\nWednesday theirs\n") << 1;
    // An emptied file is as often a write cut short: always asked.
    QTest::addRow("emptied by the other") << base << base + QStringLiteral("typed\n") << QString()
                                          << base + QStringLiteral("typed\n") << QString() << 1;
    // The last line counts as a line without its line feed, and the merge must not add one to the
    // result.
    QTest::addRow("last line without a line feed")
        << QStringLiteral("a\nb\nc") << QStringLiteral("a\nb\nc typed") << QStringLiteral("A\nb\nc")
        << QStringLiteral("A\nb\nc typed") << QStringLiteral("A\nb\nc typed") << 0;
    // Such a character takes two UTF-16 units in a QString, so a merge that cut between them would
    // break it.
    QTest::addRow("lines outside the basic plane") << QStringLiteral("\U0001F600\nx\ny\n")
                                                   << QStringLiteral("\U0001F600 typed\nx\ny\n")
                                                   << QStringLiteral("\U0001F600\nx\n\U0001F601\n")
                                                   << QStringLiteral("\U0001F600 typed\nx\n\U0001F601\n")
                                                   << QStringLiteral("\U0001F600 typed\nx\n\U0001F601\n") << 0;
}

void TstTextMerge::merge()
{
    QFETCH(QString, base);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QString, keepingMine);
    QFETCH(QString, keepingTheirs);
    QFETCH(int, conflicts);

    const TextMerge::Result result = TextMerge::merge(base, mine, theirs);
    QCOMPARE(result.keepingMine, keepingMine);
    QCOMPARE(result.keepingTheirs, keepingTheirs);
    QCOMPARE(result.conflicts.size(), conflicts);
    for (const TextMerge::Conflict &conflict : result.conflicts) {
        // Sides that agree must not be reported as a conflict.
        QVERIFY(conflict.mine != conflict.theirs);
        // mergedStart counts in the merged text, not in the base. In "two places, one conflicting"
        // the last line starts at 22 in the base, but at 13 + 7 + 8 = 28 in the merged text, as
        // the first line grew by six characters.
        QCOMPARE(result.keepingMine.mid(conflict.mergedStart, conflict.mine.size()), conflict.mine);
    }
}

// Seeded edits of lines far apart from each other on each side: git's merge
// of the same three files must agree to the character, with no conflict.
void TstTextMerge::mergeAgreesWithGit()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("no git binary here");
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("merge"));
    // The fixed seed gives the same edits at each run, so a failing round can be repeated. Adding
    // or reordering draws changes all the rounds after it.
    QRandomGenerator random(20261225);
    for (int round = 0; round < 25; ++round) {
        QStringList baseLines;
        // Gives 20 to 59 lines. Their numbers make the lines of a round unique, so there is no
        // doubt which line matches which.
        const int count = 20 + int(random.bounded(40));
        for (int i = 0; i < count; ++i)
            baseLines << QStringLiteral("line %1 of round %2\n").arg(i).arg(round);
        QStringList mineLines = baseLines;
        QStringList theirLines = baseLines;
        // Every fourth line belongs to one side: 0 mine, 2 theirs, with
        // untouched lines between, so no change touches the other's.
        for (int i = count - 1; i >= 0; --i) {
            // Of the lines that may change, about one in three does. The loop runs from the end
            // because an insertion or removal shifts only the later lines, so i still means the
            // same line in both lists as in the base.
            if (i % 4 == 1 || i % 4 == 3 || random.bounded(3) != 0)
                continue;
            QStringList &lines = i % 4 == 0 ? mineLines : theirLines;
            const QString who = i % 4 == 0 ? QStringLiteral("mine") : QStringLiteral("theirs");
            switch (random.bounded(3)) {
            case 0:
                lines[i] = QStringLiteral("changed by %1 %2\n").arg(who).arg(i);
                break;
            case 1:
                lines.removeAt(i);
                break;
            default:
                // Puts a line in front of line i, which itself stays.
                lines.insert(i, QStringLiteral("put in by %1 %2\n").arg(who).arg(i));
                break;
            }
        }
        const QString base = baseLines.join(QString());
        const QString mine = mineLines.join(QString());
        const QString theirs = theirLines.join(QString());
        const QString basePath = QDir(folder).filePath(QStringLiteral("base"));
        const QString minePath = QDir(folder).filePath(QStringLiteral("mine"));
        const QString theirPath = QDir(folder).filePath(QStringLiteral("theirs"));
        QVERIFY(tmWriteFile(basePath, base) && tmWriteFile(minePath, mine) && tmWriteFile(theirPath, theirs));
        QProcess process;
        // The order of the files matters: mine, base, theirs. With -p git prints the merge instead
        // of overwriting the first file.
        process.start(git, {QStringLiteral("merge-file"), QStringLiteral("-p"), minePath, basePath, theirPath});
        QVERIFY(process.waitForFinished(20000));
        // git merge-file returns the number of conflicts, so 0 means both a successful run and a
        // merge without any.
        QCOMPARE(process.exitCode(), 0);
        const QString byGit = QString::fromUtf8(process.readAllStandardOutput());

        const TextMerge::Result result = TextMerge::merge(base, mine, theirs);
        QVERIFY2(!result.hasConflicts(), qPrintable(QStringLiteral("round %1").arg(round)));
        QCOMPARE(result.keepingMine, byGit);
        // Without conflicts there is nothing to choose, so this result has to equal git's text as
        // well.
        QCOMPARE(result.keepingTheirs, byGit);
    }
}

QUILLORY_TEST_MAIN_CORE(TstTextMerge)
#include "tst_textmerge.moc"
