#pragma once

#include <QByteArray>

// An object of the file kept as its raw bytes, from its header through
// "endobj", together with its byte offset. Subclasses edit the bytes as text,
// one entry at a time, leaving every other byte as it was; the edited bytes go
// back into the file with PdfUtils::updateObject.
class PdfRawObject
{
public:
    int byteOffset() const { return m_byteOffset; }
    void setByteOffset(int byteOffset) { m_byteOffset = byteOffset; }

    void fromByteArray(const QByteArray &bytes) { m_bytes = bytes; }
    QByteArray toByteArray() const { return m_bytes; }

    // Found in the file: an offset past the file header and some bytes.
    bool isValid() const { return m_byteOffset >= 1 && !m_bytes.isEmpty(); }

protected:
    // Inserts the text just before the last ">>"; nothing without one.
    void insertBeforeDictionaryEnd(const QByteArray &text);

    int m_byteOffset = -1;
    QByteArray m_bytes;
};
