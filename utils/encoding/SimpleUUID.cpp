/*
 * Draws random digits and letters, one generator call per symbol. The overload with a length alone
 * uses the widest radix, while the one without arguments takes 36 hexadecimal symbols and then
 * overwrites the fixed places of a UUID.
 */
#include "SimpleUUID.h"

#include <QRandomGenerator64>

#include <algorithm>

const QString SimpleUUID::CHARS = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

namespace {

QChar simpleUuidSymbol(int radix)
{
    // A 32-bit value scaled to the radix: uniform over the first radix symbols.
    const quint64 value = static_cast<quint32>(QRandomGenerator64::global()->generate());
    // With radix 16 the value 0x80000000 gives 0x800000000 >> 32 = 8, so "8"; the largest value
    // gives 15.
    return SimpleUUID::CHARS.at(static_cast<int>((value * static_cast<quint64>(radix)) >> 32));
}

} // namespace

int SimpleUUID::maxRadix()
{
    return CHARS.size();
}

QString SimpleUUID::uuid(int length, int radix)
{
    // A radix of 0 or less leaves one symbol, "0"; one above 62 counts as 62.
    const int symbols = std::max(1, std::min(radix, maxRadix()));
    QString result;
    result.reserve(std::max(0, length));
    for (int i = 0; i < length; ++i)
        result.append(simpleUuidSymbol(symbols));
    return result;
}

QString SimpleUUID::uuid(int length)
{
    return uuid(length, maxRadix());
}

QString SimpleUUID::uuid()
{
    QString result = uuid(36, 16);
    for (int position : {8, 13, 18, 23})
        result[position] = QLatin1Char('-');
    result[14] = QLatin1Char('4');
    static const QString variants = QStringLiteral("89AB");
    result[19] = variants.at(static_cast<int>(QRandomGenerator64::global()->bounded(4u)));
    return result;
}
