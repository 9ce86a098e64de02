#include "utils/pdf/PdfXrefEntry.h"

#include "utils/pdf/PdfUtils.h"

void PdfXrefEntry::setEol(const QByteArray &eol)
{
    m_eol = eol.size() < 2 ? eol.rightJustified(2, ' ') : eol;
}

void PdfXrefEntry::fromByteArray(const QByteArray &line)
{
    m_firstNum = PdfUtils::toInt(line.left(10));
    m_secondNum = PdfUtils::toInt(line.mid(11, 5));
    m_type = line.size() > 17 ? line.at(17) : '\0';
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
