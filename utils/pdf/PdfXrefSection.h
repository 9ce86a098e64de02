#pragma once

#include "utils/pdf/PdfXrefEntry.h"

#include <QByteArray>
#include <QList>

// One subsection of a cross-reference table: a header line "first count" and
// the entries of the objects first .. first + count - 1.
class PdfXrefSection
{
public:
    int firstObjId() const { return m_firstObjId; }
    void setFirstObjId(int firstObjId) { m_firstObjId = firstObjId; }
    int objCount() const { return m_objCount; }
    void setObjCount(int objCount) { m_objCount = objCount; }
    // The end of line that closed the header line; set only by reading.
    QByteArray headEol() const { return m_headEol; }
    QList<PdfXrefEntry> xrefEntries() const { return m_xrefEntries; }
    void setXrefEntries(const QList<PdfXrefEntry> &entries) { m_xrefEntries = entries; }

    // Lines shorter than 20 bytes are the header, longer ones entries.
    void fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    // The object number that would continue the subsection.
    int nextObjectId() const { return m_firstObjId + m_objCount; }

private:
    friend class PdfXrefTable;

    int m_firstObjId = -1;
    int m_objCount = -1;
    QByteArray m_headEol;
    QList<PdfXrefEntry> m_xrefEntries;
};
