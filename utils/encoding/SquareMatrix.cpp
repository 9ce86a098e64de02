/*
 * Scrambles text by writing its characters into the cells of a square in a subclass's order and
 * returning the flat array. populate and readBack both run on visitPositions: one uses the visited
 * index as target, the other as source, which makes them inverses for a given size and order. The
 * templates serve QString and QByteArray alike, with an unused pointer argument choosing the
 * overload.
 */
#include "SquareMatrix.h"

#include "utils/QtLog.h"
#include "utils/encoding/SimpleUUID.h"

#include <QtMath>

#include <algorithm>

const QChar AbstractMatrix::EMPTY = QLatin1Char('$');

namespace {

// QString and QByteArray share one implementation; the byte form serves
// ASCII texts (Base64) at half the memory.
QChar squareMatrixChar(QChar c, const QString *)
{
    return c;
}

char squareMatrixChar(QChar c, const QByteArray *)
{
    return c.toLatin1();
}

bool squareMatrixIsSpace(QChar c)
{
    return c.isSpace();
}

bool squareMatrixIsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QString squareMatrixFiller(int length, int radix, const QString *)
{
    return SimpleUUID::uuid(length, radix);
}

QByteArray squareMatrixFiller(int length, int radix, const QByteArray *)
{
    return SimpleUUID::uuid(length, radix).toLatin1();
}

// The filler holds only digits and letters, so wherever padding was added the last "#" is the mark
// that ends the text.
template<typename Text>
Text squareMatrixPad(const Text &text, int n, int radix)
{
    Text trimmed = text.trimmed();
    // Counted in 64 bits, since n × n passes the int range from n = 46341 on.
    const qint64 missing = static_cast<qint64>(n) * n - trimmed.size();
    if (missing <= 0)
        return trimmed;
    trimmed.reserve(static_cast<int>(trimmed.size() + missing));
    trimmed.append(squareMatrixChar(QLatin1Char('#'), &text));
    if (missing > 1)
        trimmed.append(squareMatrixFiller(static_cast<int>(missing - 1), radix, &text));
    return trimmed;
}

// Places the padded text without building it: the trimmed text is read in
// place, then the mark and the filler follow.
template<typename Text>
Text squareMatrixPopulate(const AbstractMatrix &matrix, const Text &text, int radix)
{
    const int n = matrix.squareLength();
    const qint64 cells = static_cast<qint64>(n) * n;
    int begin = 0;
    int end = text.size();
    while (begin < end && squareMatrixIsSpace(text.at(begin)))
        ++begin;
    while (end > begin && squareMatrixIsSpace(text.at(end - 1)))
        --end;
    const qint64 kept = end - begin;
    // A text that does not fit comes back as it was given, untrimmed and unscrambled.
    if (kept > cells) {
        QtLog::critical() << "AbstractMatrix::populate - text of " << text.size() << " characters does not fit "
                          << n << "x" << n;
        return text;
    }
    // One cell goes to the mark, so 5 characters in a 3 × 3 square need 9 - 5 - 1 = 3 filler
    // symbols. A single spare cell takes the mark alone.
    const Text filler = cells - kept > 1 ? squareMatrixFiller(static_cast<int>(cells - kept - 1), radix, &text)
                                         : Text();
    Text out(static_cast<int>(cells), squareMatrixChar(AbstractMatrix::EMPTY, &text));
    auto *target = out.data();
    const auto *source = text.constData() + begin;
    const auto *fill = filler.constData();
    const auto mark = squareMatrixChar(QLatin1Char('#'), &text);
    qint64 next = 0;
    // The walk must name each cell exactly once, or next would run past the filler or leave cells
    // unfilled. With 5 characters in 3 × 3, next 0 to 4 takes the text, 5 the mark, and 6 to 8 the
    // filler symbols 0 to 2.
    matrix.visitPositions([&](qint64 cell) {
        target[cell] = next < kept ? source[next] : (next == kept ? mark : fill[next - kept - 1]);
        ++next;
    });
    return out;
}

template<typename Text>
Text squareMatrixReadBack(const AbstractMatrix &matrix, const Text &cells)
{
    const int n = matrix.squareLength();
    if (cells.size() != static_cast<qint64>(n) * n) {
        QtLog::warning() << "AbstractMatrix::readBack - " << cells.size() << " characters do not fill " << n << "x"
                         << n;
        return Text();
    }
    Text out(cells.size(), squareMatrixChar(AbstractMatrix::EMPTY, &cells));
    auto *target = out.data();
    const auto *source = cells.constData();
    qint64 next = 0;
    // For a 2 × 2 spiral the cells "abdc" come back as "abcd", since the walk goes 0, 1, 3, 2.
    matrix.visitPositions([&](qint64 cell) { target[next++] = source[cell]; });
    return out;
}

} // namespace

AbstractMatrix::AbstractMatrix(int n)
    : m_n(std::max(0, n))
{
}

AbstractMatrix::~AbstractMatrix() = default;

std::vector<Position> AbstractMatrix::getPositionSequence() const
{
    std::vector<Position> sequence;
    sequence.reserve(static_cast<size_t>(cellCount()));
    // Row and column are taken back out of the flat index: in a 3 × 3 square, 5 is row 1, column
    // 2. With size 0 nothing is visited, so nothing is divided by zero.
    visitPositions([&](qint64 cell) {
        sequence.push_back(Position{static_cast<int>(cell / m_n), static_cast<int>(cell % m_n)});
    });
    return sequence;
}

QString AbstractMatrix::populate(const QString &text, int radix) const
{
    return squareMatrixPopulate(*this, text, radix);
}

QByteArray AbstractMatrix::populate(const QByteArray &text, int radix) const
{
    return squareMatrixPopulate(*this, text, radix);
}

QString AbstractMatrix::readBack(const QString &cells) const
{
    return squareMatrixReadBack(*this, cells);
}

QByteArray AbstractMatrix::readBack(const QByteArray &cells) const
{
    return squareMatrixReadBack(*this, cells);
}

int AbstractMatrix::calculateSquareLength(qint64 length)
{
    if (length <= 0)
        return 0;
    // For 10 the root truncates to 3, and 9 < 10 raises it to 4; for 9 it stays 3, as 2 × 2 falls
    // short.
    qint64 n = static_cast<qint64>(std::sqrt(static_cast<double>(length)));
    // The floating-point root may be off by one either way for large lengths.
    while (n * n < length)
        ++n;
    while (n > 0 && (n - 1) * (n - 1) >= length)
        --n;
    return static_cast<int>(n);
}

QString AbstractMatrix::appendPadding(const QString &text, int n, int radix)
{
    return squareMatrixPad(text, n, radix);
}

QByteArray AbstractMatrix::appendPadding(const QByteArray &text, int n, int radix)
{
    return squareMatrixPad(text, n, radix);
}

int SpiralMatrix::prev(int direction)
{
    return direction >= 1 && direction <= 3 ? direction - 1 : Up;
}

int SpiralMatrix::next(int direction)
{
    return direction >= 0 && direction <= 2 ? direction + 1 : Right;
}

void SpiralMatrix::visitPositions(const std::function<void(qint64 cellIndex)> &visit) const
{
    const int n = squareLength();
    if (n <= 0)
        return;
    // One bit per cell marks the cells taken so far.
    std::vector<bool> taken(static_cast<size_t>(cellCount()), false);
    const auto occupy = [&](int row, int column) {
        const qint64 cell = static_cast<qint64>(row) * n + column;
        taken[static_cast<size_t>(cell)] = true;
        visit(cell);
    };
    const auto free = [&](int row, int column) {
        return row >= 0 && row < n && column >= 0 && column < n
               && !taken[static_cast<size_t>(static_cast<qint64>(row) * n + column)];
    };
    static const int rowStep[] = {0, 1, 0, -1};
    static const int columnStep[] = {1, 0, -1, 0};
    // For an odd n this is the centre, for an even one the upper left of the four middle cells: 1
    // for both n = 3 and n = 4.
    int row = (n + 1) / 2 - 1;
    int column = row;
    int direction = Right;
    occupy(row, column);
    // The call of next that ends each step proposes the clockwise turn, and prev takes it back
    // when that cell is taken or outside. For n = 3 the cells come as 4, 5, 8, 7, 6, 3, 0, 1, 2.
    for (qint64 step = 1; step < cellCount(); ++step) {
        // Turn clockwise when the cell there is free, else go straight on.
        if (!free(row + rowStep[direction], column + columnStep[direction]))
            direction = prev(direction);
        row += rowStep[direction];
        column += columnStep[direction];
        if (!free(row, column)) {
            QtLog::critical() << "SpiralMatrix::visitPositions - the walk left the free cells at " << row << ","
                              << column;
            return;
        }
        occupy(row, column);
        direction = next(direction);
    }
}

void DiagonalMatrix::visitPositions(const std::function<void(qint64 cellIndex)> &visit) const
{
    const int n = squareLength();
    const auto scan = [&](int row, int column) {
        visit(static_cast<qint64>(row) * n + column);
        while (row > 0 && column + 1 < n) {
            --row;
            ++column;
            visit(static_cast<qint64>(row) * n + column);
        }
    };
    for (int i = 0; i < n; ++i)
        scan(i, 0);
    // Starts at 1 because the first loop already walked the diagonal from the bottom-left corner.
    // For n = 3 the first loop gives 0, 3, 1, 6, 4, 2 and this one 7, 5, 8.
    for (int i = 1; i < n; ++i)
        scan(n - 1, i);
}
