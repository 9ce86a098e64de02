/*
 * Turns a cross-reference line into two numbers, a type byte and an end of line, and back again.
 * Reading slices at fixed columns and checks nothing there. isWellFormed judges the entry by
 * writing it out anew, so it tests what would be saved and not what was read.
 */
#include "utils/pdf/PdfXrefEntry.h"

#include "utils/pdf/PdfUtils.h"

void PdfXrefEntry::setEol(const QByteArray &eol)
{
    // An empty value becomes two spaces, which isWellFormed rejects.
    m_eol = eol.size() < 2 ? eol.rightJustified(2, ' ') : eol;
}

void PdfXrefEntry::fromByteArray(const QByteArray &line)
{
    m_firstNum = PdfUtils::toInt(line.left(10));
    m_secondNum = PdfUtils::toInt(line.mid(11, 5));
    // A line too short to reach column 17 gets a zero type byte, which isWellFormed turns down.
    m_type = line.size() > 17 ? line.at(17) : '\0';
    // The usual ends of line share one array: a table holds thousands.
    static const QByteArray crlf = QByteArrayLiteral("\r\n");
    static const QByteArray spaceLf = QByteArrayLiteral(" \n");
    if (line.size() == 20 && line.endsWith("\r\n"))
        m_eol = crlf;
    else if (line.size() == 20 && line.endsWith(" \n"))
        m_eol = spaceLf;
    else
        m_eol = line.mid(18);
}

QByteArray PdfXrefEntry::toByteArray() const
{
    QByteArray bytes;
    bytes.reserve(18 + m_eol.size());
    bytes += PdfUtils::number(m_firstNum).rightJustified(10, '0');
    bytes += ' ';
    bytes += PdfUtils::number(m_secondNum).rightJustified(5, '0');
    bytes += ' ';
    bytes += m_type;
    bytes += m_eol;
    return bytes;
}

bool PdfXrefEntry::isWellFormed() const
{
    const QByteArray line = toByteArray();
    if (line.size() != 20 || line.at(10) != ' ' || line.at(16) != ' ' || (line.at(17) != 'n' && line.at(17) != 'f'))
        return false;
    // Columns 10 and 16 are the spaces tested above. A first number of -5 pads to 00000000-5,
    // which has the right length, so it is this loop that rejects it.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}) {
        if (line.at(i) < '0' || line.at(i) > '9')
            return false;
    }
    const QByteArray eol = line.mid(18);
    return eol == " \n" || eol == " \r" || eol == "\r\n";
}
