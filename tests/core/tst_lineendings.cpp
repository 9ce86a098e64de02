// Each line of a document keeps the ending it was read with through the
// edits of the editor, which holds every ending as a line feed: a join keeps
// the ending that survives it, a moved line carries its own, a split line's
// end keeps its ending, a new line never gets a separator, and an edit back
// to the text as read gives the file's bytes again. The editor's own
// separators (U+2028, U+2029, U+FDD0, U+FDD1) count as line endings and are
// put back where they stood.

#include "support/TestEnvironment.h"
#include "core/files/FileUtils.h"
#include "core/files/LineEndings.h"

#include <QtTest>

namespace {

// What an editor holding the file's text writes for the edited text.
QByteArray written(const QByteArray &file, const QString &edited)
{
    const QString read = FileUtils::decodeUtf8FileText(file, nullptr);
    const LineEndings endings = LineEndings::scan(file).adaptedTo(read, edited);
    return endings.applied(edited).toUtf8();
}

const QByteArray LS("\xE2\x80\xA8");
const QByteArray PS("\xE2\x80\xA9");
const QByteArray FRAME_START("\xEF\xB7\x90");
const QByteArray FRAME_END("\xEF\xB7\x91");

} // namespace

class TstLineEndings : public QObject
{
    Q_OBJECT

private slots:
    void separatorsAreLineEndings_data();
    void separatorsAreLineEndings();
    void editsKeepEachLinesEnding_data();
    void editsKeepEachLinesEnding();
};

void TstLineEndings::separatorsAreLineEndings_data()
{
    QTest::addColumn<QByteArray>("separator");
    QTest::addRow("U+2028") << LS;
    QTest::addRow("U+2029") << PS;
    QTest::addRow("U+FDD0") << FRAME_START;
    QTest::addRow("U+FDD1") << FRAME_END;
}

void TstLineEndings::separatorsAreLineEndings()
{
    QFETCH(QByteArray, separator);
    // Beside characters whose UTF-8 form starts as a separator's does.
    const QByteArray file = "alpha" + separator + "beta \xE2\x82\xAC\xEF\xBB\xBF\r\ngamma" + separator + separator + "\n";
    const QString read = FileUtils::decodeUtf8FileText(file, nullptr);
    QCOMPARE(read, QString::fromUtf8("alpha\nbeta \xE2\x82\xAC\xEF\xBB\xBF\ngamma\n\n\n"));
    const LineEndings endings = LineEndings::scan(file);
    QVERIFY(!endings.isUniform());
    QCOMPARE(endings.applied(read).toUtf8(), file);
    // Read a piece at a time, cut anywhere.
    for (int piece = 1; piece <= 4; ++piece) {
        LineEndings::Scanner scanner;
        for (int at = 0; at < file.size(); at += piece)
            scanner.feed(file.constData() + at, qMin(piece, file.size() - at));
        QVERIFY2(scanner.result() == endings, QByteArray::number(piece).constData());
    }

    // A letter typed elsewhere: only that letter is added.
    QCOMPARE(written(file, QString(read).replace(QLatin1String("beta"), QLatin1String("betax"))),
             QByteArray(file).replace("beta", "betax"));
    // New lines end as the file's lines mostly do, never with a separator.
    QCOMPARE(written(file, read + QStringLiteral("new\nmore")), file + "new\nmore");
    QCOMPARE(written(file, QString(read).replace(QLatin1String("alpha\n"), QLatin1String("al\npha\n"))),
             QByteArray(file).replace("alpha", "al\npha"));
}

void TstLineEndings::editsKeepEachLinesEnding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray mixed("a\r\nb\nc\r\n");
    QTest::addRow("unchanged") << mixed << QStringLiteral("a\nb\nc\n") << mixed;
    QTest::addRow("join at the start of a line") << mixed << QStringLiteral("ab\nc\n") << QByteArray("ab\nc\r\n");
    QTest::addRow("join of three lines") << QByteArray("a\nb\r\nc\rd\n") << QStringLiteral("abc\nd\n")
                                         << QByteArray("abc\rd\n");
    QTest::addRow("whole line deleted") << mixed << QStringLiteral("a\nc\n") << QByteArray("a\r\nc\r\n");
    QTest::addRow("a line deleted between others") << QByteArray("a\r\nb\nc\r\nd\n")
                                                        << QStringLiteral("a\nc\nd\n")
                                                        << QByteArray("a\r\nc\r\nd\n");
    QTest::addRow("Return in a line") << mixed << QStringLiteral("a\nb1\nb2\nc\n") << QByteArray("a\r\nb1\nb2\nc\r\n");
    QTest::addRow("Return at a line's end") << mixed << QStringLiteral("a\nb\n\nc\n")
                                            << QByteArray("a\r\nb\n\nc\r\n");
    QTest::addRow("a line edited") << mixed << QStringLiteral("a\nbx\nc\n") << QByteArray("a\r\nbx\nc\r\n");
    QTest::addRow("a CR LF section moved among LF ones")
        << QByteArray("# A\r\na\r\n\r\n# B\nb\n\n# C\nc\n") << QStringLiteral("# B\nb\n\n# A\na\n\n# C\nc\n")
        << QByteArray("# B\nb\n\n# A\r\na\r\n\r\n# C\nc\n");
    QTest::addRow("an LF section moved among CR LF ones")
        << QByteArray("# A\r\na\r\n\r\n# B\nb\n\n# C\r\nc\r\n") << QStringLiteral("# A\na\n\n# C\nc\n# B\nb\n\n")
        << QByteArray("# A\r\na\r\n\r\n# C\r\nc\r\n# B\nb\n\n");
    QTest::addRow("lines swapped") << QByteArray("one\r\ntwo\nthree\rend") << QStringLiteral("three\ntwo\none\nend")
                                   << QByteArray("three\rtwo\none\r\nend");
    QTest::addRow("CR only, a line added") << QByteArray("a\rb\r") << QStringLiteral("a\nnew\nb\n")
                                           << QByteArray("a\rnew\rb\r");
}

void TstLineEndings::editsKeepEachLinesEnding()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, edited);
    QFETCH(QByteArray, expected);
    QCOMPARE(written(file, edited), expected);

    // The record of each line's ending stays after the edit, even where
    // every line ends alike now.
    const QString read = FileUtils::decodeUtf8FileText(file, nullptr);
    const LineEndings endings = LineEndings::scan(file);
    if (!endings.isUniform())
        QVERIFY(!endings.adaptedTo(read, edited).isUniform());
}

QUILLORY_TEST_MAIN_CORE(TstLineEndings)
#include "tst_lineendings.moc"
