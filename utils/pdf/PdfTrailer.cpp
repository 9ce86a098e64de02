#include "utils/pdf/PdfTrailer.h"

#include "utils/pdf/PdfUtils.h"

#include <QPair>

QPair<int, int> PdfTrailer::sizeValueRange() const
{
    const int key = m_bytes.indexOf("/Size");
    if (key < 0)
        return {-1, 0};
    const int space = m_bytes.indexOf(' ', key);
    if (space < 0)
        return {-1, 0};
    const int eol = PdfUtils::findEol(m_bytes, space + 1, nullptr);
    int end = eol < 0 ? m_bytes.size() : eol;
    // A trailer written on one line goes on after the number; the value then
    // ends at the next key or the dictionary's end, which stay as they are.
    for (int i = space + 1; i < end; ++i) {
        if (m_bytes.at(i) == '/' || m_bytes.at(i) == '>') {
            end = i;
            break;
        }
    }
    return {space + 1, end - space - 1};
}

QPair<int, int> PdfTrailer::referenceValueRange(const QByteArray &key) const
{
    return PdfUtils::referenceValueRange(m_bytes, key, 1);
}

int PdfTrailer::valueAt(const QPair<int, int> &range) const
{
    return range.first < 0 ? -1 : PdfUtils::toInt(m_bytes.mid(range.first, range.second));
}

void PdfTrailer::replaceValue(const QPair<int, int> &range, int value)
{
    if (range.first >= 0)
        m_bytes.replace(range.first, range.second, PdfUtils::number(value));
}

int PdfTrailer::size() const
{
    return valueAt(sizeValueRange());
}

void PdfTrailer::setSize(int size)
{
    replaceValue(sizeValueRange(), size);
}

int PdfTrailer::root() const
{
    return valueAt(referenceValueRange("/Root"));
}

void PdfTrailer::setRoot(int objectId)
{
    replaceValue(referenceValueRange("/Root"), objectId);
}

int PdfTrailer::info() const
{
    return valueAt(referenceValueRange("/Info"));
}

void PdfTrailer::setInfo(int objectId)
{
    replaceValue(referenceValueRange("/Info"), objectId);
}

bool PdfTrailer::hasKey(const QByteArray &key) const
{
    return m_bytes.contains(key);
}
