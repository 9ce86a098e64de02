#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <functional>
#include <vector>

// A cell of a square matrix: row 0 at the top, column 0 at the left.
struct Position
{
    int row = -1;
    int column = -1;

    bool operator==(const Position &other) const { return row == other.row && column == other.column; }
};

// A square of n × n characters filled in an order of cells that each subclass
// defines. The cells are one flat array (row by row), and an order is walked
// cell by cell without being stored, so a text of millions of characters
// costs the text itself and its scrambled copy.
class AbstractMatrix
{
public:
    // A cell that holds nothing yet.
    static const QChar EMPTY;

    explicit AbstractMatrix(int n);
    virtual ~AbstractMatrix();

    int squareLength() const { return m_n; }

    // Calls visit with the flat index (row × n + column) of every cell once,
    // in the order the characters are placed.
    virtual void visitPositions(const std::function<void(qint64 cellIndex)> &visit) const = 0;
    // The same order as positions.
    std::vector<Position> getPositionSequence() const;

    // The text, padded to n × n characters, placed in order; returns the cells
    // row by row, top to bottom, each row left to right.
    QString populate(const QString &text, int radix) const;
    QByteArray populate(const QByteArray &text, int radix) const;
    // The inverse of the placement: the characters of the n × n cells back in
    // placement order, padding included. Empty when the length is not n × n.
    QString readBack(const QString &cells) const;
    QByteArray readBack(const QByteArray &cells) const;

    // The least n with n × n ≥ length.
    static int calculateSquareLength(qint64 length);
    // The text without outer white space, then "#" and random symbols of the
    // radix up to n × n characters; unchanged (but trimmed) when it fills the
    // square already.
    static QString appendPadding(const QString &text, int n, int radix);
    static QByteArray appendPadding(const QByteArray &text, int n, int radix);

protected:
    qint64 cellCount() const { return static_cast<qint64>(m_n) * m_n; }

private:
    int m_n;
};

// A clockwise spiral out from the centre, starting to the right.
class SpiralMatrix : public AbstractMatrix
{
public:
    enum Direction { Right = 0, Down = 1, Left = 2, Up = 3 };

    using AbstractMatrix::AbstractMatrix;

    void visitPositions(const std::function<void(qint64 cellIndex)> &visit) const override;

    static int prev(int direction);
    static int next(int direction);
};

// Anti-diagonals from the top-left corner to the bottom-right one, each
// walked from bottom-left to top-right.
class DiagonalMatrix : public AbstractMatrix
{
public:
    using AbstractMatrix::AbstractMatrix;

    void visitPositions(const std::function<void(qint64 cellIndex)> &visit) const override;
};
