/*
 * Holds the subsections of a cross-reference table and keeps their offsets right while the file
 * around them changes. Reading cuts the bytes into subsections and leaves the parsing to
 * PdfXrefSection; the insert and apply methods then rewrite the offsets of in-use entries in
 * place. The table's own byteOffset is not moved along with them, so the caller has to set it.
 */
#include "utils/pdf/PdfXrefTable.h"

#include "utils/QtLog.h"
#include "utils/pdf/PdfUtils.h"

#include <QVector>

#include <algorithm>

namespace {

bool isBlank(const QByteArray &bytes)
{
    return bytes.trimmed().isEmpty();
}

} // namespace

void PdfXrefTable::fromByteArray(const QByteArray &bytes)
{
    m_headEol.clear();
    m_xrefSections.clear();
    QByteArray eol;
    const int firstEol = PdfUtils::findEol(bytes, 0, &eol);
    // Without an end of line after the first word there is nothing to read; the table stays empty,
    // as cleared above.
    if (firstEol < 0)
        return;
    m_headEol = eol;

    QByteArray pending;
    const auto flushPending = [&]() {
        if (!isBlank(pending)) {
            PdfXrefSection section;
            section.fromByteArray(pending);
            m_xrefSections.append(section);
        }
        pending.clear();
    };
    int start = firstEol + eol.size();
    while (start < bytes.size()) {
        const int eolAt = PdfUtils::findEol(bytes, start, &eol);
        const int end = eolAt < 0 ? bytes.size() : eolAt + eol.size();
        const QByteArray line = bytes.mid(start, end - start);
        // A short line with text in it is a subsection header, so the lines gathered so far belong
        // to the subsection before it and are parsed first.
        if (line.size() < 20 && !isBlank(line))
            flushPending();
        pending += line;
        start = end;
    }
    // No header follows the last subsection to trigger its flush.
    flushPending();
}

QByteArray PdfXrefTable::toByteArray() const
{
    QtLog::debug() << "PdfXrefTable::toByteArray " << "- m_headEol=" << m_headEol
                   << ", m_xrefSections=" << m_xrefSections.size();
    QByteArray bytes = QByteArrayLiteral("xref") + m_headEol;
    for (const PdfXrefSection &section : m_xrefSections)
        bytes += section.toByteArray();
    return bytes;
}

int PdfXrefTable::findObjectOffset(int objectId) const
{
    // Object 0 heads the list of free objects in a PDF and has no offset.
    if (objectId <= 0)
        return -1;
    for (const PdfXrefSection &section : m_xrefSections) {
        if (section.firstObjId() <= objectId && objectId < section.nextObjectId()) {
            const int index = objectId - section.firstObjId();
            // The count comes from the header line and may exceed the entries actually read, so
            // the index is checked against the list.
            return index < section.m_xrefEntries.size() ? section.m_xrefEntries.at(index).firstNum() : -1;
        }
    }
    return -1;
}

int PdfXrefTable::nextObjectId() const
{
    // Starting at 1 also covers an empty table and a default section, whose end is -2.
    int next = 1;
    for (const PdfXrefSection &section : m_xrefSections)
        next = qMax(next, section.nextObjectId());
    return next;
}

void PdfXrefTable::insertObject(int objectId, int byteOffset, int byteCount)
{
    insertObjects(objectId, byteOffset, {byteCount});
}

void PdfXrefTable::insertObjects(int firstObjectId, int byteOffset, const QList<int> &byteCounts)
{
    // The pointer goes into m_xrefSections, so that list must not grow or shrink until the new
    // entries are appended.
    PdfXrefSection *target = nullptr;
    for (PdfXrefSection &section : m_xrefSections) {
        if (section.nextObjectId() == firstObjectId) {
            target = &section;
            break;
        }
    }
    int total = 0;
    for (int count : byteCounts)
        total += count;
    // Existing entries move before the new ones are appended; the other way round the new ones
    // would be shifted too. With byteOffset 100 and sizes 20 and 30, an object at 100 moves to 150
    // and the new objects get 100 and 120.
    for (PdfXrefSection &section : m_xrefSections) {
        for (PdfXrefEntry &entry : section.m_xrefEntries) {
            if (entry.type() == 'n' && entry.firstNum() >= byteOffset)
                entry.setFirstNum(entry.firstNum() + total);
        }
    }
    if (!target)
        return;
    int offset = byteOffset;
    for (int count : byteCounts) {
        PdfXrefEntry entry;
        entry.setFirstNum(offset);
        entry.setSecondNum(0);
        entry.setType('n');
        // A one-byte end of line from the header is padded here, so the new entry still has 20
        // bytes.
        entry.setEol(target->headEol());
        target->m_xrefEntries.append(entry);
        offset += count;
    }
    // nextObjectId() is computed from this count, so it must grow with the list for the next
    // insert to find this subsection.
    target->m_objCount = target->m_xrefEntries.size();
}

void PdfXrefTable::applyBytesChanged(int byteOffset, int delta)
{
    for (PdfXrefSection &section : m_xrefSections) {
        for (PdfXrefEntry &entry : section.m_xrefEntries) {
            // Strictly greater, unlike insertObjects: an object that starts at the offset is the
            // one whose bytes changed, and its start stays put.
            if (entry.type() == 'n' && entry.firstNum() > byteOffset)
                entry.setFirstNum(entry.firstNum() + delta);
        }
    }
}

void PdfXrefTable::applyBytesChanges(const QList<QPair<int, int>> &changes)
{
    if (changes.isEmpty())
        return;
    // The moves up to each change's offset, summed.
    QVector<int> offsets;
    // Changes (100, +5) and (200, -2) give the sums 5 and 3. An object at 200 finds only the first
    // change before it and moves to 205; one at 250 moves to 253. Both offsets and objects are
    // compared by their positions before any move.
    QVector<int> sums;
    int sum = 0;
    for (const QPair<int, int> &change : changes) {
        sum += change.second;
        offsets.append(change.first);
        sums.append(sum);
    }
    for (PdfXrefSection &section : m_xrefSections) {
        for (PdfXrefEntry &entry : section.m_xrefEntries) {
            if (entry.type() != 'n')
                continue;
            // The last change strictly before the object.
            const auto after = std::lower_bound(offsets.cbegin(), offsets.cend(), entry.firstNum());
            // lower_bound finds the first change at or after the object, so the one before it is
            // the last that counts; -1 means no change precedes the object.
            const int index = int(after - offsets.cbegin()) - 1;
            if (index >= 0)
                entry.setFirstNum(entry.firstNum() + sums.at(index));
        }
    }
}
