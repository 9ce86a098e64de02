#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

namespace {

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

bool isLineStart(const QByteArray &pdf, int at)
{
    return at == 0 || pdf.at(at - 1) == '\n' || pdf.at(at - 1) == '\r';
}

// Fills object with the bytes of the object objectId names, when it is 1 or more.
void readObject(const QByteArray &pdf, int objectId, PdfRawObject *object)
{
    if (objectId < 1)
        return;
    object->setByteOffset(PdfUtils::parseXrefTable(pdf).findObjectOffset(objectId));
    object->fromByteArray(PdfUtils::parseObjectByteArray(pdf, object->byteOffset()));
}

} // namespace

bool PdfUtils::isEditable(const QByteArray &pdf, QString *reason)
{
    if (pdf.isEmpty())
        return fail(reason, QStringLiteral("the file is empty"));
    if (!pdf.startsWith("%PDF-"))
        return fail(reason, QStringLiteral("the file does not start with a PDF header"));
    const int startXref = pdf.lastIndexOf("startxref");
    if (startXref < 0)
        return fail(reason, QStringLiteral("no startxref (the file is truncated)"));

    QByteArray xrefBytes;
    const PdfXrefTable table = parseXrefTable(pdf, &xrefBytes);
    const int x = table.byteOffset();
    if (x < 0 || !isLineStart(pdf, x))
        return fail(reason, QStringLiteral("no classic cross-reference table (a cross-reference stream?)"));
    QByteArray eol;
    if (findEol(pdf, x, &eol) != x + 4)
        return fail(reason, QStringLiteral("the cross-reference table does not start with its own line"));
    int startXrefValueAt = findEol(pdf, startXref, &eol);
    if (startXrefValueAt != startXref + 9)
        return fail(reason, QStringLiteral("startxref is not on its own line"));
    startXrefValueAt += eol.size();
    const int startXrefValueEnd = findEol(pdf, startXrefValueAt, nullptr);
    if (startXrefValueEnd < 0 || toInt(pdf.mid(startXrefValueAt, startXrefValueEnd - startXrefValueAt)) != x)
        return fail(reason, QStringLiteral("startxref does not name the cross-reference table"));
    if (table.toByteArray() != xrefBytes)
        return fail(reason, QStringLiteral("the cross-reference table is not well formed"));

    if (table.xrefSections().isEmpty())
        return fail(reason, QStringLiteral("the cross-reference table is empty"));
    for (const PdfXrefSection &section : table.xrefSections()) {
        const QList<PdfXrefEntry> entries = section.xrefEntries();
        if (section.firstObjId() < 0 || section.objCount() != entries.size())
            return fail(reason, QStringLiteral("a cross-reference subsection has the wrong number of entries"));
        for (int i = 0; i < entries.size(); ++i) {
            const PdfXrefEntry &entry = entries.at(i);
            if (!entry.isWellFormed())
                return fail(reason, QStringLiteral("a cross-reference entry is not well formed"));
            if (entry.type() != 'n')
                continue;
            const int objectId = section.firstObjId() + i;
            const QByteArray header = number(objectId) + " 0 obj";
            if (entry.secondNum() != 0 || entry.firstNum() <= 0 || entry.firstNum() >= x
                || pdf.mid(entry.firstNum(), header.size()) != header || !isLineStart(pdf, entry.firstNum()))
                return fail(reason, QStringLiteral("object %1 is not where the cross-reference table says").arg(objectId));
        }
    }

    const PdfTrailer trailer = parseTrailer(pdf);
    if (trailer.byteOffset() <= x)
        return fail(reason, QStringLiteral("no trailer after the cross-reference table"));
    if (trailer.hasKey("/Encrypt"))
        return fail(reason, QStringLiteral("the file is encrypted"));
    if (trailer.hasKey("/Prev") || trailer.hasKey("/XRefStm"))
        return fail(reason, QStringLiteral("the file has been updated incrementally"));
    if (trailer.size() != table.nextObjectId())
        return fail(reason, QStringLiteral("the trailer's /Size does not match the cross-reference table"));
    if (table.findObjectOffset(trailer.root()) < 0)
        return fail(reason, QStringLiteral("the trailer names no catalog"));
    return true;
}

PdfInfoObject PdfUtils::parseInfoObject(const QByteArray &pdf)
{
    PdfInfoObject info;
    readObject(pdf, parseTrailer(pdf).info(), &info);
    return info;
}

PdfCatalogObject PdfUtils::parseCatalogObject(const QByteArray &pdf)
{
    PdfCatalogObject catalog;
    readObject(pdf, parseTrailer(pdf).root(), &catalog);
    return catalog;
}

std::shared_ptr<PdfPageNode> PdfUtils::parsePageTree(const QByteArray &pdf)
{
    auto root = std::make_shared<PdfPageNode>();
    const PdfXrefTable table = parseXrefTable(pdf);
    const PdfCatalogObject catalog = parseCatalogObject(pdf);
    const int pagesId = catalog.isValid() ? catalog.pages() : -1;
    if (pagesId >= 1)
        root->fromByteArray(pdf, table, parseObjectByteArray(pdf, table.findObjectOffset(pagesId)));
    return root;
}
