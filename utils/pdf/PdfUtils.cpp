#include "utils/pdf/PdfUtils.h"


int PdfUtils::toInt(const QByteArray &bytes)
{
    bool ok = false;
    const int value = bytes.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QByteArray PdfUtils::number(int value)
{
    return QByteArray::number(value);
}

int PdfUtils::findEol(const QByteArray &bytes, int from, QByteArray *eol)
{
    const int lf = bytes.indexOf('\n', qMax(0, from));
    if (lf < 0)
        return -1;
    if (lf > 0 && bytes.at(lf - 1) == '\r') {
        if (eol)
            *eol = QByteArrayLiteral("\r\n");
        return lf - 1;
    }
    if (eol)
        *eol = QByteArrayLiteral("\n");
    return lf;
}

QPair<int, int> PdfUtils::referenceValueRange(const QByteArray &bytes, const QByteArray &key, int secondSpaceFrom)
{
    const int keyAt = bytes.indexOf(key);
    if (keyAt < 0)
        return {-1, 0};
    const int space = bytes.indexOf(' ', keyAt + key.size());
    if (space < 0)
        return {-1, 0};
    const int nextSpace = bytes.indexOf(' ', space + secondSpaceFrom);
    if (nextSpace < 0)
        return {-1, 0};
    return {space + 1, nextSpace - space - 1};
}

int PdfUtils::findXrefOffset(const QByteArray &pdf)
{
    const int startXref = pdf.lastIndexOf("startxref");
    if (startXref < 0)
        return -1;
    int xref = startXref > 0 ? pdf.lastIndexOf("xref", startXref - 1) : -1;
    // The "xref" inside an earlier "startxref" keyword is no table either.
    while (xref >= 5 && pdf.mid(xref - 5, 5) == "start")
        xref = pdf.lastIndexOf("xref", xref - 1);
    return xref;
}

int PdfUtils::findXrefEnd(const QByteArray &pdf, int xrefOffset)
{
    if (xrefOffset < 0)
        return -1;
    const int trailer = pdf.indexOf("trailer", xrefOffset);
    return trailer < 0 ? -1 : trailer - 1;
}

PdfXrefTable PdfUtils::parseXrefTable(const QByteArray &pdf, QByteArray *xrefBytes)
{
    PdfXrefTable table;
    const int x = findXrefOffset(pdf);
    const int end = findXrefEnd(pdf, x);
    if (x < 0 || end < 0)
        return table;
    const QByteArray bytes = pdf.mid(x, end - x + 1);
    table.setByteOffset(x);
    table.fromByteArray(bytes);
    if (xrefBytes)
        *xrefBytes = bytes;
    return table;
}

PdfTrailer PdfUtils::parseTrailer(const QByteArray &pdf)
{
    PdfTrailer trailer;
    const int at = pdf.lastIndexOf("trailer");
    const int startXref = pdf.lastIndexOf("startxref");
    if (at < 0 || startXref < at)
        return trailer;
    trailer.setByteOffset(at);
    trailer.fromByteArray(pdf.mid(at, startXref - at));
    return trailer;
}

QByteArray PdfUtils::parseObjectByteArray(const QByteArray &pdf, int byteOffset)
{
    if (byteOffset < 0 || byteOffset >= pdf.size())
        return QByteArray();
    const int end = pdf.indexOf("endobj", byteOffset);
    if (end < 0)
        return QByteArray();
    return pdf.mid(byteOffset, end + 6 - byteOffset);
}

QByteArray &PdfUtils::updateObject(QByteArray &pdf, int byteOffset, const QByteArray &objectBytes)
{
    if (byteOffset < 0)
        return pdf;
    PdfXrefTable table = parseXrefTable(pdf);
    const QByteArray old = parseObjectByteArray(pdf, byteOffset);
    if (table.byteOffset() < 0 || old.isEmpty() || byteOffset + old.size() > table.byteOffset())
        return pdf;
    pdf.replace(byteOffset, old.size(), objectBytes);
    table.applyBytesChanged(byteOffset, objectBytes.size() - old.size());
    return updateXrefTable(pdf, table);
}

QByteArray &PdfUtils::insertObject(QByteArray &pdf, int objectId, QByteArray &objectBytes)
{
    if (parseXrefTable(pdf).byteOffset() < 0)
        return pdf;
    if (!objectBytes.endsWith('\n'))
        objectBytes += "\r\n";
    return insertObjects(pdf, objectId, {objectBytes});
}

QByteArray &PdfUtils::insertObjects(QByteArray &pdf, int firstObjectId, const QList<QByteArray> &objects)
{
    PdfXrefTable table = parseXrefTable(pdf);
    const int at = table.byteOffset();
    if (at < 0 || objects.isEmpty())
        return pdf;
    QByteArray block;
    QList<int> sizes;
    for (const QByteArray &object : objects) {
        const QByteArray bytes = object.endsWith('\n') ? object : object + "\r\n";
        sizes.append(bytes.size());
        block += bytes;
    }
    pdf.insert(at, block);
    table.insertObjects(firstObjectId, at, sizes);
    updateTrailer(pdf, table.nextObjectId());
    return updateXrefTable(pdf, table);
}

QByteArray &PdfUtils::updateXrefTable(QByteArray &pdf, const PdfXrefTable &table)
{
    const int x = findXrefOffset(pdf);
    const int end = findXrefEnd(pdf, x);
    if (x < 0 || end < 0)
        return pdf;
    pdf.replace(x, end - x + 1, table.toByteArray());
    return updateStartXref(pdf, x);
}

QByteArray &PdfUtils::updateStartXref(QByteArray &pdf, int xrefOffset)
{
    if (xrefOffset < 0)
        return pdf;
    const int startXref = pdf.lastIndexOf("startxref");
    if (startXref < 0)
        return pdf;
    QByteArray eol;
    const int keywordEnd = findEol(pdf, startXref, &eol);
    if (keywordEnd < 0)
        return pdf;
    const int lineStart = keywordEnd + eol.size();
    const int lineEnd = findEol(pdf, lineStart, nullptr);
    if (lineEnd < 0)
        return pdf;
    return pdf.replace(lineStart, lineEnd - lineStart, number(xrefOffset));
}

QByteArray &PdfUtils::updateTrailer(QByteArray &pdf, int size)
{
    PdfTrailer trailer = parseTrailer(pdf);
    if (trailer.byteOffset() < 0)
        return pdf;
    const int oldLength = trailer.toByteArray().size();
    trailer.setSize(size);
    return pdf.replace(trailer.byteOffset(), oldLength, trailer.toByteArray());
}
