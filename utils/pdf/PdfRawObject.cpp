#include "utils/pdf/PdfRawObject.h"

void PdfRawObject::insertBeforeDictionaryEnd(const QByteArray &text)
{
    const int end = m_bytes.lastIndexOf(">>");
    if (end >= 0)
        m_bytes.insert(end, text);
}
