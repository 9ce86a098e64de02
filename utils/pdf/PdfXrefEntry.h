#pragma once

#include <QByteArray>

// One entry of a classic cross-reference table. Its written form is the
// offset (or next free number) padded to ten digits, a space, the generation
// padded to five digits, a space, the type and the end of line as stored:
// 20 bytes when the numbers fit; a longer number is written whole.
class PdfXrefEntry
{
public:
    int firstNum() const { return m_firstNum; }
    void setFirstNum(int firstNum) { m_firstNum = firstNum; }
    int secondNum() const { return m_secondNum; }
    void setSecondNum(int secondNum) { m_secondNum = secondNum; }
    char type() const { return m_type; }
    void setType(char type) { m_type = type; }
    QByteArray eol() const { return m_eol; }
    // Pads a shorter end of line with spaces on the left to two bytes, so LF
    // becomes space LF and an entry line keeps its 20 bytes.
    void setEol(const QByteArray &eol);

    // Reads one entry line, its end of line included; the bytes from 18 on are
    // kept as they are.
    void fromByteArray(const QByteArray &line);
    QByteArray toByteArray() const;
    // True when the written form is what a classic table holds: 10 digits, a
    // space, 5 digits, a space, n or f, and a two-byte end of line.
    bool isWellFormed() const;

private:
    int m_firstNum = 0;
    int m_secondNum = 0;
    char m_type = 'n';
    QByteArray m_eol = QByteArrayLiteral("\r\n");
};
