#pragma once

#include <QByteArray>
#include <QPair>

// The trailer, held as its raw bytes from "trailer" up to the last
// "startxref". /Size, /Root and /Info are found by keyword on every access;
// nothing else is interpreted.
class PdfTrailer
{
public:
    // Position of "trailer" in the file; -1 for none.
    int byteOffset() const { return m_byteOffset; }
    void setByteOffset(int byteOffset) { m_byteOffset = byteOffset; }

    void fromByteArray(const QByteArray &bytes) { m_bytes = bytes; }
    QByteArray toByteArray() const { return m_bytes; }

    // Each getter gives -1 when the key is missing; a setter then changes nothing.
    int size() const;
    void setSize(int size);
    // The object numbers of the /Root and /Info references.
    int root() const;
    void setRoot(int objectId);
    int info() const;
    void setInfo(int objectId);

    // True when the key occurs in the trailer.
    bool hasKey(const QByteArray &key) const;

private:
    // Start and length of the text that holds the key's value; start -1 when absent.
    QPair<int, int> sizeValueRange() const;
    QPair<int, int> referenceValueRange(const QByteArray &key) const;
    int valueAt(const QPair<int, int> &range) const;
    void replaceValue(const QPair<int, int> &range, int value);

    int m_byteOffset = -1;
    QByteArray m_bytes;
};
