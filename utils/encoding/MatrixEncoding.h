#pragma once

#include <QByteArray>
#include <QString>

// A keyless scrambler: the characters of a text are placed in a square matrix
// in a fixed order of cells and read back row by row. The only variable part
// is the random filler that pads the text to a square; it hides nothing from
// anyone who knows the orders.
class MatrixEncoding
{
public:
    enum MatrixType { Spiral = 0, Diagonal = 1 };

    // The text without outer white space, padded with "#" and random letters
    // and digits, then scrambled. A type other than the two returns the text
    // unchanged, and so does an empty text.
    static QString encode(const QString &text, MatrixType type);
    // The same for an ASCII text (such as Base64), one byte per character.
    static QByteArray encode(const QByteArray &text, MatrixType type);

    // Undoes the placement: the padded text in its order. Empty when the
    // length is not a square.
    static QString unscramble(const QString &text, MatrixType type);
    static QByteArray unscramble(const QByteArray &text, MatrixType type);

    // Undoes encode for a text that holds no "#" and no outer white space (as
    // Base64 never does): unscrambles and drops the padding.
    static QString decode(const QString &text, MatrixType type);
    static QByteArray decode(const QByteArray &text, MatrixType type);

    MatrixEncoding() = delete;
};
