/*
 * Turns HTML character references back into characters. The named ones are found by binary search
 * in a sorted constant table whose names carry their closing ';'. The full decoding walks the text
 * itself, handles numeric references on the spot and hands each named candidate to the named
 * decoding. Both move past what they have decoded, so their own output is never read again.
 */
#include "core/text/HtmlEntities.h"

#include "core/text/HtmlEntitiesTable.h"

#include <QStringView>

#include <algorithm>

namespace {

// Plain code-unit order, the order the generated table is sorted in.
int compareName(const char *entryName, QStringView candidate)
{
    // A name that is a prefix of the other sorts first, as the binary search expects: the entry's
    // end gives -1 while the candidate goes on, and 0 only when both end together.
    int i = 0;
    for (; entryName[i] != '\0' && i < candidate.size(); ++i) {
        const ushort a = static_cast<unsigned char>(entryName[i]);
        const ushort b = candidate.at(i).unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (entryName[i] == '\0')
        return i == candidate.size() ? 0 : -1;
    return 1;
}

const HtmlEntitiesTable::Entry *findEntry(QStringView name)
{
    using HtmlEntitiesTable::Entry;
    const Entry *begin = HtmlEntitiesTable::ENTRIES;
    const Entry *end = begin + HtmlEntitiesTable::ENTRY_COUNT;
    const Entry *it = std::lower_bound(begin, end, name, [](const Entry &entry, QStringView key) {
        return compareName(entry.name, key) < 0;
    });
    // lower_bound gives the first entry not below the name, which may be a different one or the
    // end, so equality is checked separately.
    if (it != end && compareName(it->name, name) == 0)
        return it;
    return nullptr;
}

} // namespace

QString HtmlEntities::decode(const QString &text)
{
    const int ampersand = text.indexOf(QLatin1Char('&'));
    if (ampersand < 0)
        return text;

    QString result;
    result.reserve(text.size());
    result.append(text.constData(), ampersand);

    const int size = text.size();
    int i = ampersand;
    while (i < size) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            result.append(c);
            ++i;
            continue;
        }
        // Every name ends with ';', so the first ';' after the '&' fixes the
        // only candidate.
        const int limit = std::min(size, i + 1 + HtmlEntitiesTable::MAX_NAME_LENGTH);
        int semicolon = -1;
        for (int j = i + 1; j < limit; ++j) {
            const QChar n = text.at(j);
            if (n == QLatin1Char(';')) {
                semicolon = j;
                break;
            }
            // A second '&' ends the search: in "&x&lt;" the first '&' is copied as text and the
            // reference after it still gets its turn.
            if (n == QLatin1Char('&'))
                break;
        }
        const HtmlEntitiesTable::Entry *entry = nullptr;
        // The length takes in the ';' because table names have it: for "&lt;" at 0 the semicolon
        // is at 3, and mid(1, 3) is "lt;".
        if (semicolon > i + 1)
            entry = findEntry(QStringView(text).mid(i + 1, semicolon - i));
        if (entry) {
            const char32_t cp = entry->codePoint;
            result.append(QString::fromUcs4(&cp, 1));
            i = semicolon + 1;
        } else {
            result.append(c);
            ++i;
        }
    }
    return result;
}

QString HtmlEntities::decodeAll(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result;
    result.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const int semicolon = text.at(i) == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        if (semicolon > i + 2 && text.at(i + 1) == QLatin1Char('#')) {
            const bool hex = text.at(i + 2) == QLatin1Char('x') || text.at(i + 2) == QLatin1Char('X');
            // Digits start after "&#" or "&#x": "&#39;" gives "39" read as decimal, "&#x3C;" gives
            // "3C" read as 16-based, code 60.
            const int digits = i + (hex ? 3 : 2);
            bool ok = false;
            const uint code = text.mid(digits, semicolon - digits).toUInt(&ok, hex ? 16 : 10);
            // Zero, surrogates and values above the Unicode range are no characters; such a
            // reference falls through and is copied as it stands.
            if (ok && semicolon > digits && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                result += QString::fromUcs4(&code, 1);
                i = semicolon + 1;
                continue;
            }
        } else if (semicolon > i + 1) {
            const QString reference = text.mid(i, semicolon - i + 1);
            const QString decoded = decode(reference);
            // An unchanged string means nothing was decoded, so only the '&' is copied and
            // scanning resumes right behind it.
            if (decoded != reference) {
                result += decoded;
                i = semicolon + 1;
                continue;
            }
        }
        result += text.at(i);
        ++i;
    }
    return result;
}
