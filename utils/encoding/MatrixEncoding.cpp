/*
 * Scrambles a text through a square matrix and reverses that, with one set of templates serving
 * both QString and QByteArray. Each call builds its own matrix from the length of its input, and
 * decoding unscrambles first, then cuts the padding off. The matrix type is taken from the
 * argument, not the text, so decoding needs the one used for encoding.
 */
#include "MatrixEncoding.h"

#include "utils/encoding/SimpleUUID.h"
#include "utils/encoding/SquareMatrix.h"

#include <memory>

namespace {

std::unique_ptr<AbstractMatrix> matrixEncodingMatrix(qint64 length, MatrixEncoding::MatrixType type)
{
    // The side depends on the length alone, so a scrambled text that lost characters may be read
    // through a different square.
    const int n = AbstractMatrix::calculateSquareLength(length);
    switch (type) {
    case MatrixEncoding::Spiral:
        return std::make_unique<SpiralMatrix>(n);
    case MatrixEncoding::Diagonal:
        return std::make_unique<DiagonalMatrix>(n);
    }
    // A type that neither case handles gives null, on which encoding and unscrambling return their
    // input unchanged.
    return nullptr;
}

template<typename Text>
Text matrixEncodingEncode(const Text &text, MatrixEncoding::MatrixType type)
{
    const auto matrix = matrixEncodingMatrix(text.size(), type);
    // The spiral's centre lies outside an empty square: empty stays empty.
    if (!matrix || matrix->squareLength() == 0)
        return text;
    return matrix->populate(text, SimpleUUID::maxRadix());
}

template<typename Text>
Text matrixEncodingUnscramble(const Text &text, MatrixEncoding::MatrixType type)
{
    const auto matrix = matrixEncodingMatrix(text.size(), type);
    if (!matrix)
        return text;
    return matrix->readBack(text);
}

template<typename Text>
Text matrixEncodingDecode(const Text &text, MatrixEncoding::MatrixType type)
{
    Text padded = matrixEncodingUnscramble(text, type);
    // The filler holds letters and digits only: the last "#" starts the padding.
    const int mark = padded.lastIndexOf('#');
    // For "ab#c#x7Qk" the last mark is at 4, leaving "ab#c"; without a mark nothing is cut.
    if (mark >= 0)
        padded.truncate(mark);
    return padded;
}

} // namespace

QString MatrixEncoding::encode(const QString &text, MatrixType type)
{
    return matrixEncodingEncode(text, type);
}

QByteArray MatrixEncoding::encode(const QByteArray &text, MatrixType type)
{
    return matrixEncodingEncode(text, type);
}

QString MatrixEncoding::unscramble(const QString &text, MatrixType type)
{
    return matrixEncodingUnscramble(text, type);
}

QByteArray MatrixEncoding::unscramble(const QByteArray &text, MatrixType type)
{
    return matrixEncodingUnscramble(text, type);
}

QString MatrixEncoding::decode(const QString &text, MatrixType type)
{
    return matrixEncodingDecode(text, type);
}

QByteArray MatrixEncoding::decode(const QByteArray &text, MatrixType type)
{
    return matrixEncodingDecode(text, type);
}
