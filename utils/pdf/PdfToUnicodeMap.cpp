#include "utils/pdf/PdfToUnicodeMap.h"

#include "utils/text/ArabicPresentationForms.h"
#include "utils/text/CjkRadicals.h"

#include <QString>
#include <QVector>

namespace {

bool mapIsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The text of a destination string (UTF-16BE in hexadecimal digits).
QString mapDecode(const QByteArray &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(ushort((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1)))));
    return text;
}

QByteArray mapEncode(const QString &text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
    return hex;
}

// The destination with a stand-in it names alone replaced by the text it
// stands for; the same bytes otherwise.
QByteArray mapMended(const QByteArray &hex, const QSet<uint> &kept, bool *changed)
{
    const QString text = mapDecode(hex);
    const QVector<uint> codePoints = text.toUcs4();
    if (codePoints.size() != 1 || kept.contains(codePoints.first()))
        return hex;
    const uint codePoint = codePoints.first();
    QString written;
    if (const uint ideograph = CjkRadicals::ideographOf(codePoint))
        written = QString::fromUcs4(&ideograph, 1);
    else
        written = ArabicPresentationForms::letterOf(codePoint);
    if (written.isEmpty())
        return hex;
    *changed = true;
    return mapEncode(written);
}

// Adds n to the last byte of a destination, as a range written by its start
// value counts.
QByteArray mapPlus(const QByteArray &hex, int n)
{
    QByteArray bytes = QByteArray::fromHex(hex);
    if (bytes.isEmpty())
        return hex;
    bytes[bytes.size() - 1] = char(uchar(bytes.at(bytes.size() - 1)) + n);
    return bytes.toHex().toUpper();
}

struct MapToken
{
    enum Kind { Hex, Open, Close, Word } kind;
    int start;
    int end;
    QByteArray value;
};

} // namespace

bool PdfToUnicodeMap::isStandIn(uint codePoint)
{
    return CjkRadicals::isRadical(codePoint) || ArabicPresentationForms::isPresentationForm(codePoint);
}

QByteArray PdfToUnicodeMap::withWrittenText(const QByteArray &cmap, const QSet<uint> &kept, int *changed)
{
    if (changed)
        *changed = 0;
    // The map as tokens; only hexadecimal strings, brackets and the words
    // around them matter here.
    QVector<MapToken> tokens;
    for (int i = 0; i < cmap.size();) {
        const char c = cmap.at(i);
        if (mapIsSpace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < cmap.size() && cmap.at(i) != '\n' && cmap.at(i) != '\r')
                ++i;
        } else if (c == '<' && i + 1 < cmap.size() && cmap.at(i + 1) == '<') {
            tokens.append({MapToken::Word, i, i + 2, QByteArrayLiteral("<<")});
            i += 2;
        } else if (c == '<') {
            const int end = cmap.indexOf('>', i);
            if (end < 0)
                return cmap;
            QByteArray hex;
            for (int j = i + 1; j < end; ++j) {
                if (!mapIsSpace(cmap.at(j)))
                    hex += cmap.at(j);
            }
            tokens.append({MapToken::Hex, i, end + 1, hex});
            i = end + 1;
        } else if (c == '[' || c == ']') {
            tokens.append({c == '[' ? MapToken::Open : MapToken::Close, i, i + 1, QByteArray(1, c)});
            ++i;
        } else if (c == '(') {
            // Strings (in the map's header) are skipped whole.
            int depth = 0;
            int j = i;
            for (; j < cmap.size(); ++j) {
                if (cmap.at(j) == '\\') {
                    ++j;
                } else if (cmap.at(j) == '(') {
                    ++depth;
                } else if (cmap.at(j) == ')' && --depth == 0) {
                    break;
                }
            }
            i = j + 1;
        } else {
            int j = i;
            while (j < cmap.size() && !mapIsSpace(cmap.at(j)) && !QByteArray("<>[]()%").contains(cmap.at(j)))
                ++j;
            if (j == i)
                j = i + 1;
            tokens.append({MapToken::Word, i, j, cmap.mid(i, j - i)});
            i = j;
        }
    }

    // Replacements: (start, end) of the original bytes and their new bytes,
    // in order.
    struct Replacement
    {
        int start;
        int end;
        QByteArray bytes;
    };
    QVector<Replacement> replacements;
    int count = 0;
    enum { None, Chars, Ranges } section = None;
    for (int t = 0; t < tokens.size();) {
        const MapToken &token = tokens.at(t);
        if (token.kind == MapToken::Word) {
            if (token.value == "beginbfchar")
                section = Chars;
            else if (token.value == "beginbfrange")
                section = Ranges;
            else if (token.value == "endbfchar" || token.value == "endbfrange")
                section = None;
            ++t;
            continue;
        }
        if (section == Chars) {
            if (t + 1 >= tokens.size() || token.kind != MapToken::Hex || tokens.at(t + 1).kind != MapToken::Hex)
                return cmap;
            const MapToken &destination = tokens.at(t + 1);
            bool mended = false;
            const QByteArray hex = mapMended(destination.value, kept, &mended);
            if (mended) {
                replacements.append({destination.start, destination.end, '<' + hex + '>'});
                ++count;
            }
            t += 2;
            continue;
        }
        if (section == Ranges) {
            if (t + 2 >= tokens.size() || token.kind != MapToken::Hex || tokens.at(t + 1).kind != MapToken::Hex)
                return cmap;
            const int low = QByteArray::fromHex(token.value).toHex().toInt(nullptr, 16);
            const int high = QByteArray::fromHex(tokens.at(t + 1).value).toHex().toInt(nullptr, 16);
            if (high < low || high - low > 0xFFFF)
                return cmap;
            const MapToken &third = tokens.at(t + 2);
            if (third.kind == MapToken::Hex) {
                // A start value: the range is written as a list when a value
                // of it changes.
                QByteArray list = "[";
                int mendedHere = 0;
                for (int n = 0; n <= high - low; ++n) {
                    bool mended = false;
                    const QByteArray hex = mapMended(mapPlus(third.value, n), kept, &mended);
                    mendedHere += mended ? 1 : 0;
                    list += (n > 0 ? " <" : "<") + hex + '>';
                }
                list += ']';
                if (mendedHere > 0) {
                    replacements.append({third.start, third.end, list});
                    count += mendedHere;
                }
                t += 3;
                continue;
            }
            if (third.kind != MapToken::Open)
                return cmap;
            int u = t + 3;
            for (; u < tokens.size() && tokens.at(u).kind == MapToken::Hex; ++u) {
                bool mended = false;
                const QByteArray hex = mapMended(tokens.at(u).value, kept, &mended);
                if (mended) {
                    replacements.append({tokens.at(u).start, tokens.at(u).end, '<' + hex + '>'});
                    ++count;
                }
            }
            if (u >= tokens.size() || tokens.at(u).kind != MapToken::Close)
                return cmap;
            t = u + 1;
            continue;
        }
        ++t;
    }
    if (replacements.isEmpty())
        return cmap;
    QByteArray result;
    result.reserve(cmap.size() + 16 * replacements.size());
    int at = 0;
    for (const Replacement &replacement : qAsConst(replacements)) {
        result += cmap.mid(at, replacement.start - at);
        result += replacement.bytes;
        at = replacement.end;
    }
    result += cmap.mid(at);
    if (changed)
        *changed = count;
    return result;
}
