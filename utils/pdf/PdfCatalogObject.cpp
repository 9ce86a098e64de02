/*
 * Reads and edits catalog entries directly in the object's raw bytes, without parsing the
 * dictionary. Getters locate a value's range and cut it out; setters overwrite that same range, or
 * insert a new entry when the key is missing. An edit can change the length of the bytes, so the
 * caller has to shift the offsets of whatever follows in the file.
 */
#include "utils/pdf/PdfCatalogObject.h"

#include "utils/pdf/PdfUtils.h"

int PdfCatalogObject::pages() const
{
    const QPair<int, int> range = PdfUtils::referenceValueRange(m_bytes, "/Pages", 2);
    return range.first < 0 ? -1 : PdfUtils::toInt(m_bytes.mid(range.first, range.second));
}

int PdfCatalogObject::outlines() const
{
    const QPair<int, int> range = PdfUtils::referenceValueRange(m_bytes, "/Outlines", 2);
    return range.first < 0 ? -1 : PdfUtils::toInt(m_bytes.mid(range.first, range.second));
}

void PdfCatalogObject::setOutlines(int objectId)
{
    if (!m_bytes.contains("/Outlines")) {
        insertBeforeDictionaryEnd("/Outlines " + PdfUtils::number(objectId) + " 0 R\r\n");
        return;
    }
    // When the key is there but no reference is found after it, the bytes stay unchanged; a caller
    // can notice by reading outlines() back.
    const QPair<int, int> range = PdfUtils::referenceValueRange(m_bytes, "/Outlines", 2);
    if (range.first >= 0)
        m_bytes.replace(range.first, range.second, PdfUtils::number(objectId));
}

int PdfCatalogObject::dests() const
{
    const QPair<int, int> range = PdfUtils::referenceValueRange(m_bytes, "/Dests", 2);
    return range.first < 0 ? -1 : PdfUtils::toInt(m_bytes.mid(range.first, range.second));
}

void PdfCatalogObject::setDests(int objectId)
{
    if (!m_bytes.contains("/Dests ")) {
        insertBeforeDictionaryEnd("/Dests " + PdfUtils::number(objectId) + " 0 R\r\n");
        return;
    }
    const QPair<int, int> range = PdfUtils::referenceValueRange(m_bytes, "/Dests", 2);
    if (range.first >= 0)
        m_bytes.replace(range.first, range.second, PdfUtils::number(objectId));
}

// Gives start and length of the name after its slash: "/PageMode /UseNone" followed by a line end
// gives {11, 7} when the key is at 0. The start is -1 when no complete name is found.
QPair<int, int> PdfCatalogObject::pageModeRange(bool *hasKey) const
{
    const int key = m_bytes.indexOf("/PageMode");
    *hasKey = key >= 0;
    if (key < 0)
        return {-1, 0};
    const int slash = m_bytes.indexOf('/', key + 9);
    if (slash < 0)
        return {-1, 0};
    const int start = slash + 1;
    for (int i = start; i < m_bytes.size(); ++i) {
        const char c = m_bytes.at(i);
        // A single '>' does not end the name, only the ">>" that closes a dictionary.
        if (c == ' ' || c == '/' || c == '\r' || c == '\n' || (c == '>' && i + 1 < m_bytes.size() && m_bytes.at(i + 1) == '>'))
            return {start, i - start};
    }
    return {-1, 0};
}

QByteArray PdfCatalogObject::pageMode() const
{
    bool hasKey = false;
    const QPair<int, int> range = pageModeRange(&hasKey);
    return range.first < 0 ? QByteArray() : m_bytes.mid(range.first, range.second);
}

void PdfCatalogObject::setPageMode(const QByteArray &mode)
{
    bool hasKey = false;
    const QPair<int, int> range = pageModeRange(&hasKey);
    // hasKey tells a missing key from one whose value could not be located; inserting in the
    // second case would put a duplicate key into the dictionary.
    if (!hasKey)
        insertBeforeDictionaryEnd("/PageMode /" + mode + "\r\n");
    else if (range.first >= 0)
        m_bytes.replace(range.first, range.second, mode);
}
