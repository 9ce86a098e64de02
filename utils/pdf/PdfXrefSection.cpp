/*
 * Splits a subsection into lines, tells header from entries by length, and writes both back in the
 * stored order. Reading appends to the entry list without clearing it, so it expects a fresh
 * object, as PdfXrefTable gives it.
 */
#include "utils/pdf/PdfXrefSection.h"

#include "utils/pdf/PdfUtils.h"

void PdfXrefSection::fromByteArray(const QByteArray &bytes)
{
    PdfUtils::findEol(bytes, 0, &m_headEol);
    int start = 0;
    while (start < bytes.size()) {
        QByteArray eol;
        const int eolAt = PdfUtils::findEol(bytes, start, &eol);
        const int end = eolAt < 0 ? bytes.size() : eolAt + eol.size();
        const QByteArray line = bytes.mid(start, end - start);
        // The length includes the end of line.
        if (line.size() < 20) {
            const int space = line.indexOf(' ');
            const int contentEnd = eolAt < 0 ? line.size() : eolAt - start;
            m_firstObjId = PdfUtils::toInt(line.left(space < 0 ? contentEnd : space));
            // In "0 6" plus LF the space is at 1 and the content ends at 3, so the count is the
            // one byte at 2, "6".
            m_objCount = space < 0 ? 0 : PdfUtils::toInt(line.mid(space + 1, contentEnd - space - 1));
        } else {
            PdfXrefEntry entry;
            entry.fromByteArray(line);
            m_xrefEntries.append(entry);
        }
        start = end;
    }
}

QByteArray PdfXrefSection::toByteArray() const
{
    QByteArray bytes = PdfUtils::number(m_firstObjId) + ' ' + PdfUtils::number(m_objCount) + m_headEol;
    bytes.reserve(bytes.size() + m_xrefEntries.size() * 20);
    for (const PdfXrefEntry &entry : m_xrefEntries)
        bytes += entry.toByteArray();
    return bytes;
}
