/*
 * Finds and replaces string values by searching the object's raw bytes for a key and its opening
 * parenthesis. The getters and setters share stringValue(), which searches anew on each call, so a
 * replacement of another length leaves no stale offsets behind. Setters insert bytes as given:
 * text must already be escaped.
 */
#include "utils/pdf/PdfInfoObject.h"

PdfInfoObject::Range PdfInfoObject::stringValue(const char *name, bool escapedParens) const
{
    const QByteArray key(name);
    int keyAt = m_bytes.indexOf(key + " (");
    // The length covers the space and the parenthesis too: "/Creator (" is 10 bytes, so the value
    // starts at keyAt + 10.
    int keyLength = key.size() + 2;
    if (keyAt < 0) {
        keyAt = m_bytes.indexOf(key + '(');
        keyLength = key.size() + 1;
    }
    if (keyAt < 0)
        return {};
    const int start = keyAt + keyLength;
    int close = m_bytes.indexOf(')', start);
    while (escapedParens && close >= 0) {
        // A ")" after an odd number of backslashes is part of the text.
        int backslashes = 0;
        // One backslash, as in "a\)b", escapes the parenthesis; two, as in "a\\)", are an escaped
        // backslash and the string ends there. The count stops at the start of the value.
        while (close - backslashes - 1 >= start && m_bytes.at(close - backslashes - 1) == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            break;
        close = m_bytes.indexOf(')', close + 1);
    }
    // An unclosed string counts as not found, with start -1; an empty value has a valid start and
    // length 0.
    if (close < 0)
        return {};
    return {start, close - start};
}

QByteArray PdfInfoObject::valueOf(const char *name, bool escapedParens) const
{
    const Range range = stringValue(name, escapedParens);
    return range.start < 0 ? QByteArray() : m_bytes.mid(range.start, range.length);
}

void PdfInfoObject::setValueOf(const char *name, bool escapedParens, const QByteArray &value)
{
    const Range range = stringValue(name, escapedParens);
    if (range.start >= 0)
        m_bytes.replace(range.start, range.length, value);
}

QByteArray PdfInfoObject::creator() const
{
    return valueOf("/Creator", true);
}

void PdfInfoObject::setCreator(const QByteArray &value)
{
    setValueOf("/Creator", true, value);
}

QByteArray PdfInfoObject::producer() const
{
    return valueOf("/Producer", true);
}

void PdfInfoObject::setProducer(const QByteArray &value)
{
    setValueOf("/Producer", true, value);
}

QByteArray PdfInfoObject::creationDate() const
{
    return valueOf("/CreationDate", false);
}

void PdfInfoObject::setCreationDate(const QByteArray &value)
{
    setValueOf("/CreationDate", false, value);
}
