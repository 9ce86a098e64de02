/*
 * Turns pairs of texts into deltas with QtDiffMatchPatch, applies the deltas and compares the
 * outcome with the text it should give. Where a Python with the diff_match_patch module is found,
 * the deltas must also equal that library's, character for character. The texts come from
 * generators with fixed seeds, because the list of cases is built again in several places and has
 * to come out the same. initTestCase() runs first and keeps Python's deltas in case order, so one
 * row number finds both the case and its expected delta. Other tests cover refused deltas, a diff
 * cut short by its timeout, and deltas built from given regions.
 */
#include "support/TestEnvironment.h"
#include "utils/diff/QtDiffMatchPatch.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

namespace {

struct DiffCase
{
    // A bare pointer that is copied along with the list, so it has to point at something that
    // outlives the list; the cases here use string literals.
    const char *name;
    QString text1;
    QString text2;
};

// Markdown-like lines, some repeated, so that line mode has work to do.
QString generatedLines(int count, int seed)
{
    // The seed alone decides the text: the same count and seed give the same lines on every call,
    // which oracleCases() relies on.
    QRandomGenerator random(static_cast<quint32>(seed));
    static const QStringList words = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                      QStringLiteral("# Heading"), QStringLiteral("- item"), QStringLiteral("café"),
                                      QStringLiteral("\U0001F600"), QStringLiteral("[link](a b.md)")};
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QStringList line;
        // One to eight words, so no line comes out empty.
        const int length = 1 + random.bounded(8);
        for (int w = 0; w < length; ++w)
            line << words.at(random.bounded(words.size()));
        lines << line.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// Draws from just six letters, 'a' to 'f'. Chance matches are frequent in such a text, and a
// letter outside that range, such as 'z', is certain to be a change.
QString generatedLetters(int count, int seed)
{
    QRandomGenerator random(static_cast<quint32>(seed));
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar('a' + random.bounded(6));
    return text;
}

// Declared ahead because oracleCases() uses both before their definitions.
QString qtdiffmatchpatchRandomText(QRandomGenerator &random, int length);
QString randomlyEdited(QRandomGenerator &random, QString text);

// Called by initTestCase(), by the data function and again for each row. The calls must agree in
// content and order, since a row number from one list is used as an index into another and into
// Python's deltas; nothing here may depend on time or on an unseeded generator.
QList<DiffCase> oracleCases()
{
    const QString lines = generatedLines(2000, 7);
    QStringList edited = lines.split(QLatin1Char('\n'));
    // The percent sign has to be escaped in a delta, so this line tests the escaping inside a long
    // text too.
    edited[10] = QStringLiteral("a changed line with 100% of its words");
    // One list entry that holds two newlines, so after joining it counts as three lines.
    edited.insert(500, QStringLiteral("a new paragraph\n\nwith two lines"));
    edited.removeAt(1500);
    edited[1800] += QStringLiteral(" \U0001D11E appended");
    QString letters = generatedLetters(8000, 11);
    QString lettersEdited = letters;
    // The edits run one after the other on the changed text: the word put in at 6000 slides to
    // 5960 when 40 letters go at 100, and to 5958 when five letters become three. The final length
    // is 8000 + 8 - 40 - 2 = 7966.
    lettersEdited.insert(6000, QStringLiteral("INSERTED"));
    lettersEdited.remove(100, 40);
    lettersEdited.replace(3000, 5, QStringLiteral("xyz"));
    QList<DiffCase> cases = {
        {"both empty", QString(), QString()},
        {"from empty", QString(), QStringLiteral("abc")},
        {"to empty", QStringLiteral("abc"), QString()},
        {"unchanged", QStringLiteral("same text"), QStringLiteral("same text")},
        {"words", QStringLiteral("The quick brown fox"), QStringLiteral("The quick red fox jumps")},
        {"escaped ascii", QStringLiteral("a\tb%c"),
         QStringLiteral("a\tb%c\n\"x\" <y> [z] {w} | ^ ` \\ ~!*'();/?:@&=+$,# _.-")},
        {"accents", QStringLiteral("café"), QStringLiteral("cafés naïve")},
        {"outside the basic plane", QStringLiteral("smile \U0001F600 here"),
         QStringLiteral("smile \U0001F600\U0001F601 there \U0001D11E")},
        {"emoji deleted", QStringLiteral("\U0001F600\U0001F601\U0001F602"), QStringLiteral("\U0001F600\U0001F602")},
        {"long lines", lines, edited.join(QLatin1Char('\n'))},
        {"long letters", letters, lettersEdited},
    };
    // Random edits of random texts, with pairs of surrogates at the edges.
    static const char *const randomNames[] = {"random 0", "random 1", "random 2", "random 3", "random 4",
                                              "random 5", "random 6", "random 7", "random 8", "random 9",
                                              "random 10", "random 11", "random 12", "random 13", "random 14",
                                              "random 15", "random 16", "random 17", "random 18", "random 19"};
    // One generator runs through all twenty random cases, so adding or removing a draw in one case
    // changes those after it.
    QRandomGenerator random(42);
    for (const char *name : randomNames) {
        // The number counts pieces, not characters: up to 299 pieces, of which "word " alone
        // brings five characters.
        const QString text1 = qtdiffmatchpatchRandomText(random, random.bounded(300));
        cases.append({name, text1, randomlyEdited(random, text1)});
    }
    return cases;
}

// Returns the first interpreter that can import the module, or an empty string, which later turns
// the comparison with Python into a skip instead of a failure.
QString pythonWithOracle()
{
    QStringList candidates = {QStringLiteral("/usr/bin/python3")};
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!inPath.isEmpty())
        candidates << inPath;
    for (const QString &python : candidates) {
        if (!QFileInfo(python).isExecutable())
            continue;
        QProcess probe;
        // Importing the module is the whole probe: Python exits with a code other than 0 when the
        // import fails.
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import diff_match_patch")});
        // waitForFinished() is also false when the program could not be started, and the exit code
        // means something only after a normal exit.
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return QString();
}

// The Python library's deltas for every pair, in one run.
QStringList oracleDeltas(const QString &python, const QList<DiffCase> &cases)
{
    // Each case becomes a two-element array, and the script answers with one delta per array in
    // the same order, so the position in the result is the row number.
    QJsonArray pairs;
    for (const DiffCase &each : cases)
        pairs.append(QJsonArray{each.text1, each.text2});
    // The True asks diff_main for its line mode on long texts. No cleanup is run between the diff
    // and the delta, so the raw diffs of the two implementations are what gets compared.
    static const char script[] = "import json, sys\n"
                                 "from diff_match_patch import diff_match_patch\n"
                                 "dmp = diff_match_patch()\n"
                                 "pairs = json.loads(sys.stdin.read())\n"
                                 "out = [dmp.diff_toDelta(dmp.diff_main(a, b, True)) for a, b in pairs]\n"
                                 "sys.stdout.write(json.dumps(out))\n";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script)});
    process.write(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
    // The script reads its input to the end of file; without closing the channel it would wait for
    // more until the timeout below.
    process.closeWriteChannel();
    // On failure the empty list makes the size check in deltaMatchesThePythonLibrary() fail: a
    // Python that was found but cannot do the work is an error, not a reason to skip.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return {};
    }
    QStringList deltas;
    for (const QJsonValue &value : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        deltas << value.toString();
    return deltas;
}

QString qtdiffmatchpatchRandomText(QRandomGenerator &random, int length)
{
    // The emoji is one piece, so both halves of its surrogate pair are added together and the text
    // holds no lone surrogate.
    static const QStringList pieces = {QStringLiteral("a"),  QStringLiteral("b"),  QStringLiteral(" "),
                                       QStringLiteral("\n"), QStringLiteral("é"),  QStringLiteral("%"),
                                       QStringLiteral("\t"), QStringLiteral("\U0001F600"), QStringLiteral("word ")};
    QString text;
    for (int i = 0; i < length; ++i)
        text += pieces.at(random.bounded(pieces.size()));
    return text;
}

// A few random inserts, deletions and replacements, never splitting a
// surrogate pair.
QString randomlyEdited(QRandomGenerator &random, QString text)
{
    // One to five edits, each made on the result of the one before. An edit may change nothing, so
    // the outcome can equal the input.
    const int edits = 1 + random.bounded(5);
    for (int e = 0; e < edits; ++e) {
        // The upper bound is exclusive; the + 1 lets an edit also fall at the very end of the
        // text.
        int at = text.isEmpty() ? 0 : random.bounded(text.size() + 1);
        // Landing on the second half of a pair means standing between the halves, so the start
        // steps back. In "a", emoji, "b" the units are a, high, low, b: position 2 becomes 1.
        if (at > 0 && at < text.size() && text.at(at).isLowSurrogate())
            --at;
        // Measured after the start may have moved, so start and length stay within the text. The
        // length is 0 to 11 before the cut.
        int length = qMin(random.bounded(12), text.size() - at);
        // The same care for the end: from position 1 with length 1 the cut would fall at unit 2,
        // the low half, so the length grows to 2 and takes the whole emoji.
        if (at + length < text.size() && text.at(at + length).isLowSurrogate())
            ++length;
        switch (random.bounded(3)) {
        case 0:
            text.insert(at, qtdiffmatchpatchRandomText(random, 1 + random.bounded(10)));
            break;
        case 1:
            text.remove(at, length);
            break;
        default:
            // The new text has zero to five pieces, so this branch can also be a pure deletion or,
            // with length 0, an insertion.
            text.replace(at, length, qtdiffmatchpatchRandomText(random, random.bounded(6)));
            break;
        }
    }
    return text;
}

} // namespace

class TstQtDiffMatchPatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deltaMatchesThePythonLibrary_data();
    void deltaMatchesThePythonLibrary();
    void malformedDeltaIsRefused_data();
    void malformedDeltaIsRefused();
    void randomEditsRoundTrip();
    void timedOutDiffIsCoarseButCorrect();
    void diffsAndTheirTextForm();
    void deltasOfRegions_data();
    void deltasOfRegions();

private:
    // Empty when no interpreter with the module was found.
    QString m_python;
    // Indexed by the row of oracleCases().
    QStringList m_oracleDeltas;
};

void TstQtDiffMatchPatch::initTestCase()
{
    // Qt Test runs this once before the other tests, so Python is started for one batch instead of
    // for each row.
    m_python = pythonWithOracle();
    if (!m_python.isEmpty())
        m_oracleDeltas = oracleDeltas(m_python, oracleCases());
}

void TstQtDiffMatchPatch::deltaMatchesThePythonLibrary_data()
{
    // The row holds just the index, as the test needs it twice: for the case and for Python's
    // delta.
    QTest::addColumn<int>("row");
    const QList<DiffCase> cases = oracleCases();
    for (int row = 0; row < cases.size(); ++row)
        QTest::newRow(cases.at(row).name) << row;
}

void TstQtDiffMatchPatch::deltaMatchesThePythonLibrary()
{
    QFETCH(int, row);
    const DiffCase diffCase = oracleCases().at(row);
    QtDiffMatchPatch dmp;
    bool ok = false;
    const QString delta = dmp.diffDelta(diffCase.text1, diffCase.text2, &ok);
    QVERIFY(ok);
    // Null is the sign of a refused diff. The delta of two empty texts may be empty, but it must
    // not be null.
    QVERIFY(!delta.isNull());
    // Forward and back again.
    QCOMPARE(dmp.applyDiffDelta(delta, diffCase.text1, &ok), diffCase.text2);
    QVERIFY(ok);
    const QString back = dmp.diffDelta(diffCase.text2, diffCase.text1, &ok);
    QCOMPARE(dmp.applyDiffDelta(back, diffCase.text2, &ok), diffCase.text1);
    QVERIFY(ok);

    // Skipped only here, after the round trips, so those are tested on machines without the module
    // too.
    if (m_python.isEmpty())
        QSKIP("python3 with the diff_match_patch module (Debian package python3-diff-match-patch) is not installed");
    // Guards the access below: at() must not be given a row past the end of a list that came back
    // short or empty.
    QCOMPARE(m_oracleDeltas.size(), oracleCases().size());
    QCOMPARE(delta, m_oracleDeltas.at(row));
}

void TstQtDiffMatchPatch::malformedDeltaIsRefused_data()
{
    // The source is the six letters "abcdef". In a delta, =n keeps n characters, -n deletes n,
    // +text inserts, and tabs separate the steps; the kept and deleted counts must add up to
    // exactly six.
    QTest::addColumn<QString>("delta");
    QTest::newRow("too short") << QStringLiteral("=3");
    QTest::newRow("too long") << QStringLiteral("=3\t-4");
    QTest::newRow("unknown operation") << QStringLiteral("*6");
    QTest::newRow("not a number") << QStringLiteral("=x\t=6");
    // -1 and 7 add up to 6, so a check of the sum alone would let this pass; the sign itself has
    // to be refused.
    QTest::newRow("negative") << QStringLiteral("=-1\t=7");
    QTest::newRow("sign") << QStringLiteral("=+6");
    QTest::newRow("huge number") << QStringLiteral("=99999999999999999999999");
    // From here to the lone surrogate the counts fit, so the inserted text alone is the reason for
    // the refusal.
    QTest::newRow("broken escape") << QStringLiteral("=6\t+%zz");
    QTest::newRow("cut escape") << QStringLiteral("=6\t+%4");
    // The first two bytes of a three-byte UTF-8 sequence: well-formed escapes that do not decode
    // to a character.
    QTest::newRow("broken utf-8") << QStringLiteral("=6\t+%E2%82");
    QTest::newRow("lone surrogate inserted") << QStringLiteral("=6\t+") + QChar(0xD83D);
    QTest::newRow("past the end") << QStringLiteral("=7");
}

void TstQtDiffMatchPatch::malformedDeltaIsRefused()
{
    QFETCH(QString, delta);
    QtDiffMatchPatch dmp;
    // Starts as true so that the test fails if the call leaves it untouched.
    bool ok = true;
    const QString result = dmp.applyDiffDelta(delta, QStringLiteral("abcdef"), &ok);
    QVERIFY(!ok);
    QVERIFY(result.isNull());
    QVector<QtDiffPlace> places;
    QString made;
    // placesOfDelta() reads the delta by a separate call and has to refuse the same rows.
    QVERIFY(!QtDiffMatchPatch::placesOfDelta(delta, QStringLiteral("abcdef"), &places, &made));
}

void TstQtDiffMatchPatch::randomEditsRoundTrip()
{
    QRandomGenerator random(20261215);
    QtDiffMatchPatch dmp;
    for (int pair = 0; pair < 300; ++pair) {
        // The first 150 pairs stay below 40 pieces, the others go up to 399, so both short and
        // longer texts are met.
        const QString text1 = qtdiffmatchpatchRandomText(random, random.bounded(pair < 150 ? 40 : 400));
        const QString text2 = randomlyEdited(random, text1);
        bool ok = false;
        const QString forward = dmp.diffDelta(text1, text2, &ok);
        QVERIFY(ok);
        const QString backward = dmp.diffDelta(text2, text1, &ok);
        QVERIFY(ok);
        const QString redone = dmp.applyDiffDelta(forward, text1, &ok);
        // The seed is fixed, so the pair number and the delta in the message are enough to find a
        // failing pair again.
        QVERIFY2(ok && redone == text2, qPrintable(QStringLiteral("pair %1: %2").arg(pair).arg(forward)));
        const QString undone = dmp.applyDiffDelta(backward, text2, &ok);
        QVERIFY2(ok && undone == text1, qPrintable(QStringLiteral("pair %1: %2").arg(pair).arg(backward)));
    }
}

void TstQtDiffMatchPatch::timedOutDiffIsCoarseButCorrect()
{
    // Many scattered changes, no long common middle: the bisection must run.
    QRandomGenerator random(5);
    const QString text1 = generatedLetters(3000, 1);
    QString text2 = text1;
    // 'z' does not occur in generated letters, so each hit is a real change. Positions may repeat,
    // so there are at most 200, and the length stays the same.
    for (int i = 0; i < 200; ++i)
        text2[random.bounded(text2.size())] = QLatin1Char('z');
    QtDiffMatchPatch unlimited;
    // Zero means no time limit in this library.
    unlimited.setDiffTimeout(0);
    QtDiffMatchPatch hurried;
    // A billionth of a second has passed almost as soon as the diff starts, so the search gives up
    // early.
    hurried.setDiffTimeout(1e-9);
    QCOMPARE(QtDiffMatchPatch().diffTimeout(), 1.0);

    // The false turns line mode off, so both diffs work on characters.
    const QList<QtDiff> fine = unlimited.diffMain(text1, text2, false);
    const QList<QtDiff> coarse = hurried.diffMain(text1, text2, false);
    // A search that gives up covers the rest with one deletion and one insertion, hence fewer and
    // larger pieces.
    QVERIFY(coarse.size() < fine.size());
    // Whatever the quality of a diff, its pieces without the insertions must spell text1 and those
    // without the deletions text2.
    for (const QList<QtDiff> &diffs : {fine, coarse}) {
        QString source, target;
        for (const QtDiff &diff : diffs) {
            if (diff.operation() != QtDiff::INSERT)
                source += diff.text();
            if (diff.operation() != QtDiff::DELETE)
                target += diff.text();
        }
        QCOMPARE(source, text1);
        QCOMPARE(target, text2);
    }
    bool ok = false;
    const QString delta = hurried.diffDelta(text1, text2, &ok);
    QVERIFY(ok);
    QCOMPARE(hurried.applyDiffDelta(delta, text1, &ok), text2);
    QVERIFY(ok);
}

void TstQtDiffMatchPatch::diffsAndTheirTextForm()
{
    QtDiffMatchPatch dmp;
    const QList<QtDiff> diffs = dmp.diffMain(QStringLiteral("abc"), QStringLiteral("abxc"), false);
    // "ab" is the common start and "c" the common end, which leaves the inserted "x" between them.
    const QList<QtDiff> expected = {QtDiff(QtDiff::EQUAL, QStringLiteral("ab")), QtDiff(QtDiff::INSERT, QStringLiteral("x")),
                                    QtDiff(QtDiff::EQUAL, QStringLiteral("c"))};
    QCOMPARE(diffs, expected);
    QVERIFY(diffs.at(0) != diffs.at(1));
    // A newline is shown as a pilcrow, which keeps the text form on one line.
    QCOMPARE(QtDiff(QtDiff::INSERT, QStringLiteral("a\n")).toString(), QStringLiteral("Diff(INSERT,\"a\u00B6\")"));
    QCOMPARE(QtDiff(QtDiff::DELETE, QStringLiteral("b")).toString(), QStringLiteral("Diff(DELETE,\"b\")"));

    // A lone surrogate has no code point; the delta is refused rather than
    // losing it.
    bool ok = true;
    QVERIFY(dmp.diffDelta(QString(QChar(0xD800)), QStringLiteral("a"), &ok).isNull());
    QVERIFY(!ok);
}

void TstQtDiffMatchPatch::deltasOfRegions_data()
{
    // The two texts, the regions (start1, length1, start2, length2 each), and
    // whether they describe the change.
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QList<int>>("regions");
    QTest::addColumn<bool>("fits");
    // The second "fox" starts at 9 in the old text and at 10 in the new one, because the first
    // replacement made the text one longer.
    QTest::newRow("two replaces") << QStringLiteral("a fox, a fox.") << QStringLiteral("a wolf, a wolf.")
                                  << QList<int>{2, 3, 2, 4, 9, 3, 10, 4} << true;
    // Both regions reach one letter into "three"; the equal text inside them must not disturb the
    // result.
    QTest::newRow("regions wider than the change") << QStringLiteral("one two three")
                                                   << QStringLiteral("one 2 three") << QList<int>{0, 9, 0, 7} << true;
    // A length of 0 marks a pure insertion or deletion. The last region starts at 13, the very end
    // of the new text: 7 + 6 inserted characters.
    QTest::newRow("insert at the start, delete at the end") << QStringLiteral("middle end")
                                                           << QStringLiteral("start middle ")
                                                           << QList<int>{0, 0, 0, 6, 7, 3, 13, 0} << true;
    // Offsets count UTF-16 units: the emoji takes 0 and 1 and the blank 2, so the first "fox"
    // starts at 3.
    QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600 fox \U0001F98A fox")
                                             << QStringLiteral("\U0001F600 cat \U0001F98A wolf")
                                             << QList<int>{3, 3, 3, 3, 10, 3, 10, 4} << true;
    QTest::newRow("no change, no region") << QStringLiteral("same") << QStringLiteral("same") << QList<int>{}
                                          << true;
    // The full stop that becomes an exclamation mark lies in no region, so the regions do not
    // explain the whole change.
    QTest::newRow("a change outside the regions") << QStringLiteral("a fox, a fox.")
                                                  << QStringLiteral("a wolf, a fox!") << QList<int>{2, 3, 2, 4}
                                                  << false;
    QTest::newRow("a region past the end") << QStringLiteral("abc") << QStringLiteral("abd")
                                           << QList<int>{2, 5, 2, 1} << false;
    QTest::newRow("regions out of order") << QStringLiteral("a fox, a fox.") << QStringLiteral("a wolf, a wolf.")
                                          << QList<int>{9, 3, 10, 4, 2, 3, 2, 4} << false;
    // The two emoji share their high surrogate and differ in unit 1, so a region of that one unit
    // describes the change but cuts the pair.
    QTest::newRow("a region splitting a surrogate pair")
        << QStringLiteral("\U0001F600x") << QStringLiteral("\U0001F601x") << QList<int>{1, 1, 1, 1} << false;
}

void TstQtDiffMatchPatch::deltasOfRegions()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QList<int>, regions);
    QFETCH(bool, fits);
    QVector<QtDiffRegion> list;
    // Four numbers make one region.
    for (int i = 0; i + 3 < regions.size(); i += 4)
        list.append({regions.at(i), regions.at(i + 1), regions.at(i + 2), regions.at(i + 3)});
    QtDiffMatchPatch dmp;
    QString forward;
    QString backward;
    QCOMPARE(dmp.diffDeltasOfRegions(text1, text2, list, &forward, &backward), fits);
    // A refusal is the expected result here, so the deltas are not looked at.
    if (!fits)
        return;
    bool ok = false;
    QCOMPARE(dmp.applyDiffDelta(forward, text1, &ok), text2);
    QVERIFY(ok);
    QCOMPARE(dmp.applyDiffDelta(backward, text2, &ok), text1);
    QVERIFY(ok);
    // The same two deltas from one whole diff.
    QString wholeForward;
    QString wholeBackward;
    QVERIFY(dmp.diffDeltas(text1, text2, &wholeForward, &wholeBackward));
    QCOMPARE(dmp.applyDiffDelta(wholeForward, text1, &ok), text2);
    QCOMPARE(dmp.applyDiffDelta(wholeBackward, text2, &ok), text1);
    // Applied as edits: the kept and inserted runs make text2.
    QString edited;
    // The call runs once, before the first turn of the loop, so ok can be checked after it.
    for (const QtDiff &diff : dmp.diffsOfDelta(forward, text1, &ok)) {
        if (diff.operation() != QtDiff::DELETE)
            edited += diff.text();
    }
    QVERIFY(ok);
    QCOMPARE(edited, text2);
    // Read straight from the delta: the places, in order and apart, and the
    // text they make.
    QVector<QtDiffPlace> places;
    QString made;
    QVERIFY(QtDiffMatchPatch::placesOfDelta(backward, text2, &places, &made));
    QCOMPARE(made, text1);
    QString undone = text2;
    // Start of the place handled just before, which lies further back in the text; -1 while there
    // is none.
    int end = -1;
    // From last to first, so that a replacement does not move the offsets of the places still to
    // come.
    for (int i = places.size() - 1; i >= 0; --i) {
        const QtDiffPlace &place = places.at(i);
        QVERIFY(place.length1 > 0 || !place.text.isEmpty());
        // The strict comparison asks for at least one unchanged character between neighbours: a
        // place at 2 with length 4 ends at 6, and the next may start at 7 but not at 6.
        QVERIFY(end < 0 || place.start1 + place.length1 < end);
        end = place.start1;
        undone.replace(place.start1, place.length1, place.text);
    }
    QCOMPARE(undone, text1);
}

QUILLORY_TEST_MAIN_CORE(TstQtDiffMatchPatch)
#include "tst_qtdiffmatchpatch.moc"
