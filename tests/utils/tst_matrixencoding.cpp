/*
 * Checks the matrix scrambling from the bottom up: first the order in which a walk visits the
 * cells of an n by n square, then the choice of n for a text length, the padding, and at last
 * whole encode and decode runs. Encoding puts character i of the padded text into the i-th cell of
 * the walk and reads the square row by row. Filler is random, so exact encoded texts are expected
 * only where no filler arises; other tests check such things as the length, the kept part or the
 * decoded text.
 */
#include "support/TestEnvironment.h"
#include "utils/encoding/MatrixEncoding.h"
#include "utils/encoding/SimpleUUID.h"
#include "utils/encoding/SquareMatrix.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using PositionList = QList<QPair<int, int>>;
// Lets a QTest data column carry the list. The alias gives the macro a single argument; written
// out, the comma in QPair<int, int> would split it in two.
Q_DECLARE_METATYPE(PositionList)

namespace {

PositionList toList(const std::vector<Position> &sequence)
{
    PositionList list;
    for (const Position &p : sequence)
        list.append(qMakePair(p.row, p.column));
    return list;
}

std::unique_ptr<AbstractMatrix> makeMatrix(const QString &kind, int n)
{
    if (kind == QLatin1String("spiral"))
        return std::make_unique<SpiralMatrix>(n);
    return std::make_unique<DiagonalMatrix>(n);
}

// Every cell of the square exactly once.
bool coversEachCellOnce(const PositionList &list, int n)
{
    // With the column below n, row * n + column is unique: for n = 3, (1, 0) becomes 3. The range
    // check has to come first, as (0, 3) would also become 3.
    QSet<int> seen;
    for (const auto &p : list) {
        if (p.first < 0 || p.first >= n || p.second < 0 || p.second >= n)
            return false;
        seen.insert(p.first * n + p.second);
    }
    // Both sizes are needed: the set alone would miss a cell visited twice, and the list alone
    // would miss a repeat that stands in for a skipped cell.
    return seen.size() == n * n && list.size() == n * n;
}

QString randomText(QRandomGenerator &random, int length, const QString &alphabet)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(static_cast<int>(random.bounded(alphabet.size()))));
    return text;
}

} // namespace

class TstMatrixEncoding : public QObject
{
    Q_OBJECT

private slots:
    void positionSequences_data();
    void positionSequences();
    void largeOrdersVisitEveryCellOnce_data();
    void largeOrdersVisitEveryCellOnce();
    void squareLength_data();
    void squareLength();
    void padding_data();
    void padding();
    void feedbackOrderExamples_data();
    void feedbackOrderExamples();
    void otherTypesAndEmptyTextStayUnchanged();
    void decodeUndoesEncode_data();
    void decodeUndoesEncode();
    void onlyFillerCellsDifferBetweenCalls();
    void fillerSymbols();
};

void TstMatrixEncoding::positionSequences_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    QTest::addColumn<PositionList>("expected");
    QTest::newRow("spiral 1") << "spiral" << 1 << PositionList{{0, 0}};
    QTest::newRow("spiral 2") << "spiral" << 2 << PositionList{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The walk starts at (1, 1) and goes right, down, left, up and right again in runs of 1, 1, 2,
    // 2 and 2 steps, ending in the corner (0, 2).
    QTest::newRow("spiral 3") << "spiral" << 3
                              << PositionList{{1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}};
    // For an even order the centre is rounded towards the top left, and the runs are 1, 1, 2, 2,
    // 3, 3 and 3 steps, ending in the opposite corner (3, 0).
    QTest::newRow("spiral 4") << "spiral" << 4
                              << PositionList{{1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1},
                                              {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}};
    QTest::newRow("diagonal 1") << "diagonal" << 1 << PositionList{{0, 0}};
    QTest::newRow("diagonal 2") << "diagonal" << 2 << PositionList{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Cells are grouped by row + column. Each group runs from the lower left to the upper right,
    // so the sum 2 gives (2, 0), (1, 1), (0, 2).
    QTest::newRow("diagonal 3") << "diagonal" << 3
                                << PositionList{{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {2, 1}, {1, 2}, {2, 2}};
    QTest::newRow("diagonal 4") << "diagonal" << 4
                                << PositionList{{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1},
                                                {1, 2}, {0, 3}, {3, 1}, {2, 2}, {1, 3}, {3, 2}, {2, 3}, {3, 3}};
    QTest::newRow("empty") << "spiral" << 0 << PositionList{};
}

void TstMatrixEncoding::positionSequences()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    QFETCH(PositionList, expected);
    const auto matrix = makeMatrix(kind, n);
    QCOMPARE(matrix->squareLength(), n);
    QCOMPARE(toList(matrix->getPositionSequence()), expected);
}

void TstMatrixEncoding::largeOrdersVisitEveryCellOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    for (int n : {5, 6, 7, 10, 31, 64}) {
        QTest::addRow("spiral %d", n) << "spiral" << n;
        QTest::addRow("diagonal %d", n) << "diagonal" << n;
    }
}

void TstMatrixEncoding::largeOrdersVisitEveryCellOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    const PositionList list = toList(makeMatrix(kind, n)->getPositionSequence());
    QVERIFY(coversEachCellOnce(list, n));
    // Each step of either walk goes to a neighbouring cell (the spiral) or
    // along an anti-diagonal / to the next one's start (the diagonal order).
    const int centre = (n + 1) / 2 - 1;
    // Together with the coverage check, a start in the centre and steps of distance 1 leave no
    // jumps in the spiral. Integer division gives centre 2 for both n = 5 (6 / 2 - 1) and n = 6 (7
    // / 2 - 1).
    if (kind == QLatin1String("spiral")) {
        QCOMPARE(list.first(), qMakePair(centre, centre));
        for (int i = 1; i < list.size(); ++i)
            QCOMPARE(qAbs(list[i].first - list[i - 1].first) + qAbs(list[i].second - list[i - 1].second), 1);
    } else {
        for (int i = 1; i < list.size(); ++i)
            QVERIFY(list[i].first + list[i].second >= list[i - 1].first + list[i - 1].second);
    }
}

void TstMatrixEncoding::squareLength_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("n");
    QTest::newRow("0") << qint64(0) << 0;
    QTest::newRow("1") << qint64(1) << 1;
    QTest::newRow("2") << qint64(2) << 2;
    // n is the smallest number whose square holds the length: 4 still fits in 2 x 2, while 5 needs
    // 3 x 3.
    QTest::newRow("4") << qint64(4) << 2;
    QTest::newRow("5") << qint64(5) << 3;
    QTest::newRow("9") << qint64(9) << 3;
    QTest::newRow("10") << qint64(10) << 4;
    // 46340 squared is 2147395600, the largest square that fits in a 32-bit int. The cast on the
    // first factor makes the product 64-bit, and the next row gives 46341, whose own square no
    // longer fits in an int.
    QTest::newRow("46340 squared") << qint64(46340) * 46340 << 46340;
    QTest::newRow("one more") << qint64(46340) * 46340 + 1 << 46341;
    QTest::newRow("one less") << qint64(46340) * 46340 - 1 << 46340;
}

void TstMatrixEncoding::squareLength()
{
    QFETCH(qint64, length);
    QFETCH(int, n);
    QCOMPARE(AbstractMatrix::calculateSquareLength(length), n);
}

void TstMatrixEncoding::padding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("fillerLength");
    QTest::newRow("one short: only the mark") << "abc" << 2 << "abc#" << 0;
    QTest::newRow("outer blank trimmed, made up by the mark") << " abc" << 2 << "abc#" << 0;
    // The order is passed in, not derived from the trimmed text: "ab" would fit in 2 x 2, yet it
    // is filled up to 9 cells, two for text, one for the mark and six for filler.
    QTest::newRow("blanks at both ends") << "\tab \n" << 3 << "ab#" << 6;
    QTest::newRow("full square: nothing added") << "abcdefghi" << 3 << "abcdefghi" << 0;
    QTest::newRow("inner blanks stay") << "a b" << 2 << "a b#" << 0;
    QTest::newRow("filler") << "ab" << 3 << "ab#" << 6;
    QTest::newRow("empty") << "" << 0 << "" << 0;
}

void TstMatrixEncoding::padding()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, kept);
    QFETCH(int, fillerLength);
    const QString padded = AbstractMatrix::appendPadding(text, n, SimpleUUID::maxRadix());
    QCOMPARE(padded.size(), n * n);
    QCOMPARE(padded.left(kept.size()), kept);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Za-z]*$")).match(padded.mid(kept.size())).hasMatch());
    QCOMPARE(padded.size() - kept.size(), fillerLength);
    // The byte form pads alike.
    const QByteArray bytes = AbstractMatrix::appendPadding(text.toLatin1(), n, SimpleUUID::maxRadix());
    QCOMPARE(bytes.size(), n * n);
    QCOMPARE(QString::fromLatin1(bytes.left(kept.size())), kept);
}

void TstMatrixEncoding::feedbackOrderExamples_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spiral");
    QTest::addColumn<QString>("diagonal");
    // Padded "abc#" goes into (0, 0), (0, 1), (1, 1), (1, 0), which reads "ab#c" by rows. The
    // diagonal walk over that result then gives "a#bc". Each trimmed text in this table is at most
    // one character short of its square, so no random filler gets in.
    QTest::newRow("abc") << "abc" << "ab#c" << "a#bc";
    QTest::newRow("abcdefgh") << "abcdefgh" << "gh#fabedc" << "g#bhadfec";
    QTest::newRow("square") << "abcdefghi" << "ghifabedc" << "gibhadfec";
    QTest::newRow("one char") << "x" << "x" << "x";
    QTest::newRow("outer blank") << " abcdefgh" << "gh#fabedc" << "g#bhadfec";
}

// The diagonal pass takes the spiral result as its input, so it must be undone first. unscramble()
// does that and keeps the whole square, with the mark inside it, because the spiral layer still
// needs each cell; decode() then also removes the mark.
void TstMatrixEncoding::feedbackOrderExamples()
{
    QFETCH(QString, text);
    QFETCH(QString, spiral);
    QFETCH(QString, diagonal);
    const QString first = MatrixEncoding::encode(text, MatrixEncoding::Spiral);
    QCOMPARE(first, spiral);
    QCOMPARE(MatrixEncoding::encode(first, MatrixEncoding::Diagonal), diagonal);
    const QByteArray firstBytes = MatrixEncoding::encode(text.toLatin1(), MatrixEncoding::Spiral);
    QCOMPARE(QString::fromLatin1(firstBytes), spiral);
    QCOMPARE(QString::fromLatin1(MatrixEncoding::encode(firstBytes, MatrixEncoding::Diagonal)), diagonal);
    // Back again, as the service reads a report.
    QCOMPARE(MatrixEncoding::decode(MatrixEncoding::unscramble(diagonal, MatrixEncoding::Diagonal),
                                    MatrixEncoding::Spiral),
             text.trimmed());
}

void TstMatrixEncoding::otherTypesAndEmptyTextStayUnchanged()
{
    // The outer blanks would show a trim, and the length of 12 is no square, so padding would show
    // too.
    const QString text = QStringLiteral("  some text ");
    QCOMPARE(MatrixEncoding::encode(text, static_cast<MatrixEncoding::MatrixType>(2)), text);
    QCOMPARE(MatrixEncoding::encode(text, static_cast<MatrixEncoding::MatrixType>(-1)), text);
    QCOMPARE(MatrixEncoding::encode(text.toLatin1(), static_cast<MatrixEncoding::MatrixType>(7)), text.toLatin1());
    QCOMPARE(MatrixEncoding::encode(QString(), MatrixEncoding::Spiral), QString());
    QCOMPARE(MatrixEncoding::encode(QString(), MatrixEncoding::Diagonal), QString());
    QCOMPARE(MatrixEncoding::encode(QByteArray(), MatrixEncoding::Spiral), QByteArray());
    // A length that fills no square cannot be unscrambled.
    QCOMPARE(MatrixEncoding::unscramble(QStringLiteral("abc"), MatrixEncoding::Spiral), QString());
}

void TstMatrixEncoding::decodeUndoesEncode_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("spiral") << int(MatrixEncoding::Spiral);
    QTest::newRow("diagonal") << int(MatrixEncoding::Diagonal);
}

void TstMatrixEncoding::decodeUndoesEncode()
{
    QFETCH(int, type);
    const auto matrixType = static_cast<MatrixEncoding::MatrixType>(type);
    // Neither alphabet holds "#", the mark that separates text from filler.
    const QString base64 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
    const QString unicode = base64 + QStringLiteral("äöü€ \t✓");
    // The fixed seed makes a failure repeatable, and adding the type gives the two rows different
    // texts.
    QRandomGenerator random(20261215u + static_cast<quint32>(type));
    QList<int> lengths;
    for (int length = 1; length <= 300; ++length)
        lengths << length;
    // These lie around the squares 32 x 32 = 1024 and 256 x 256 = 65536; 250001 is one past 500 x
    // 500 and so needs 501 x 501, with a mark and 999 filler symbols.
    lengths << 1023 << 1024 << 1025 << 65535 << 65536 << 250001;
    for (int length : lengths) {
        // Base64-like texts in both forms; texts with inner blanks and
        // non-Latin characters in the text form (outer blanks are trimmed
        // away by design, so the ends are kept non-blank).
        const QString text = randomText(random, length, base64);
        const QString encoded = MatrixEncoding::encode(text, matrixType);
        const int n = AbstractMatrix::calculateSquareLength(length);
        QCOMPARE(encoded.size(), n * n);
        QCOMPARE(MatrixEncoding::decode(encoded, matrixType), text);
        const QByteArray bytes = text.toLatin1();
        QCOMPARE(MatrixEncoding::decode(MatrixEncoding::encode(bytes, matrixType), matrixType), bytes);

        QString mixed = randomText(random, length, unicode);
        mixed[0] = QLatin1Char('a');
        mixed[mixed.size() - 1] = QLatin1Char('z');
        QCOMPARE(MatrixEncoding::decode(MatrixEncoding::encode(mixed, matrixType), matrixType), mixed);
    }
}

void TstMatrixEncoding::onlyFillerCellsDifferBetweenCalls()
{
    // 40 characters in a 7 x 7 square: the mark and 8 filler symbols.
    const QString text = QStringLiteral("0123456789012345678901234567890123456789");
    const SpiralMatrix matrix(7);
    const std::vector<Position> order = matrix.getPositionSequence();
    QString first;
    QString second;
    // Filler is random: two calls agreeing in every filler cell would be a
    // one-in-62^8 event, so a few tries settle it.
    for (int attempt = 0; attempt < 3 && first == second; ++attempt) {
        first = MatrixEncoding::encode(text, MatrixEncoding::Spiral);
        second = MatrixEncoding::encode(text, MatrixEncoding::Spiral);
    }
    QVERIFY(first != second);
    // Index i counts along the padded text, and order[i] tells where that character ends up: i = 0
    // is (3, 3), cell 24. Indexes 0 to 39 are text and 40 is the mark; 41 to 48 hold filler and
    // may differ.
    for (size_t i = 0; i < order.size(); ++i) {
        const int cell = order[i].row * 7 + order[i].column;
        if (i <= static_cast<size_t>(text.size()))
            QCOMPARE(first.at(cell), second.at(cell));
    }
    QCOMPARE(MatrixEncoding::decode(first, MatrixEncoding::Spiral), text);
    QCOMPARE(MatrixEncoding::decode(second, MatrixEncoding::Spiral), text);
}

void TstMatrixEncoding::fillerSymbols()
{
    QCOMPARE(SimpleUUID::maxRadix(), 62);
    QCOMPARE(SimpleUUID::CHARS.left(11), QStringLiteral("0123456789A"));
    const QString digits = SimpleUUID::uuid(2000, 10);
    QCOMPARE(digits.size(), 2000);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+$")).match(digits).hasMatch());
    // All 62 symbols turn up, "#" never.
    const QString all = SimpleUUID::uuid(20000);
    QCOMPARE(QSet<QChar>(all.begin(), all.end()).size(), 62);
    QVERIFY(!all.contains(QLatin1Char('#')));
    // Without a length the result has the layout of a version 4 UUID: the third group starts with
    // 4 and the fourth with 8, 9, A or B.
    const QString layout = SimpleUUID::uuid();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                 .match(layout)
                 .hasMatch(),
             qPrintable(layout));
}

QUILLORY_TEST_MAIN_CORE(TstMatrixEncoding)
#include "tst_matrixencoding.moc"
