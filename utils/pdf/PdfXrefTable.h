#pragma once

#include "utils/pdf/PdfXrefSection.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// The classic cross-reference table of a file: "xref", its end of line and the
// subsections in file order. Written back, a table read from a well-formed
// file gives the very bytes it was read from.
class PdfXrefTable
{
public:
    // Position of the "x" of "xref" in the file; -1 for no table.
    int byteOffset() const { return m_byteOffset; }
    void setByteOffset(int byteOffset) { m_byteOffset = byteOffset; }
    QList<PdfXrefSection> xrefSections() const { return m_xrefSections; }
    void setXrefSections(const QList<PdfXrefSection> &sections) { m_xrefSections = sections; }

    // Reads the bytes from "xref" through the end of line before "trailer".
    void fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    // Byte offset of the object, -1 when the table does not list it.
    int findObjectOffset(int objectId) const;
    // The next free object number: the largest end of a subsection, at least 1.
    int nextObjectId() const;
    // Records a new object at byteOffset, appended to the subsection that ends
    // at objectId, and moves every other object at or after byteOffset by
    // byteCount. Free entries hold object numbers, not offsets, and stay.
    void insertObject(int objectId, int byteOffset, int byteCount);
    // Records consecutive new objects from firstObjectId on, laid one after the
    // other from byteOffset with the given sizes: the same table as one
    // insertObject per object, in one pass.
    void insertObjects(int firstObjectId, int byteOffset, const QList<int> &byteCounts);
    // Moves every object strictly after byteOffset by delta.
    void applyBytesChanged(int byteOffset, int delta);
    // The same for several changes in one pass: each object moves by the
    // sum of the deltas of the offsets strictly before it. changes are
    // (offset, delta) pairs ordered by offset.
    void applyBytesChanges(const QList<QPair<int, int>> &changes);

private:
    int m_byteOffset = -1;
    QByteArray m_headEol;
    QList<PdfXrefSection> m_xrefSections;
};
