#pragma once

#include "utils/pdf/PdfCatalogObject.h"
#include "utils/pdf/PdfInfoObject.h"
#include "utils/pdf/PdfTrailer.h"
#include "utils/pdf/PdfXrefTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>

#include <memory>

class PdfOutlineItem;
class PdfPageNode;

// Edits a PDF file written by Qt in place in memory: document information,
// catalog and bookmarks. Only files with one classic cross-reference table are
// changed; the table is rewritten where it stands and new objects go in front
// of it, keeping every offset, the trailer's /Size and startxref right. Every
// function works on the caller's array and keeps no state, so threads may use
// it at once on different files. Object numbers and offsets are 32-bit, so
// files are limited to 2 GiB.
class PdfUtils
{
public:
    // --- numbers and lines ---
    // Decimal with surrounding white space ignored; anything else gives 0.
    static int toInt(const QByteArray &bytes);
    // Plain decimal, a minus sign for negative values.
    static QByteArray number(int value);
    // Where the first end of line at or after from begins (the CR of CR LF, or
    // the LF); -1 when no LF follows. eol receives "\n" or "\r\n".
    static int findEol(const QByteArray &bytes, int from, QByteArray *eol);
    // The number of the reference after key: the text between the space after
    // the key and the next space, searched from secondSpaceFrom bytes after the
    // first. First is -1 when the key or the spaces are missing.
    static QPair<int, int> referenceValueRange(const QByteArray &bytes, const QByteArray &key, int secondSpaceFrom);

    // --- file structure ---
    static int findXrefOffset(const QByteArray &pdf);
    static int findXrefEnd(const QByteArray &pdf, int xrefOffset);
    static PdfXrefTable parseXrefTable(const QByteArray &pdf, QByteArray *xrefBytes = nullptr);
    static PdfTrailer parseTrailer(const QByteArray &pdf);
    static QByteArray parseObjectByteArray(const QByteArray &pdf, int byteOffset);
    static QByteArray &updateObject(QByteArray &pdf, int byteOffset, const QByteArray &objectBytes);
    // Inserts one object in front of the table; objectId must be the table's
    // next object number. Appends CR LF to objectBytes when it lacks an end of line.
    static QByteArray &insertObject(QByteArray &pdf, int objectId, QByteArray &objectBytes);
    // Inserts consecutive objects, numbered from the table's next object number
    // and given in that order, in one pass: the same bytes as one insertObject
    // per object, at the cost of one.
    static QByteArray &insertObjects(QByteArray &pdf, int firstObjectId, const QList<QByteArray> &objects);
    static QByteArray &updateXrefTable(QByteArray &pdf, const PdfXrefTable &table);
    static QByteArray &updateStartXref(QByteArray &pdf, int xrefOffset);
    static QByteArray &updateTrailer(QByteArray &pdf, int size);

    // True when the file is one the editor understands: one classic table that
    // reads back to its own bytes, whose entries point at their objects, a
    // trailer with /Size and /Root, no encryption, no earlier or stream
    // sections, and startxref naming the table. Otherwise reason tells why.
    static bool isEditable(const QByteArray &pdf, QString *reason = nullptr);

    // --- catalog, information and page tree ---
    static PdfInfoObject parseInfoObject(const QByteArray &pdf);
    static PdfCatalogObject parseCatalogObject(const QByteArray &pdf);
    // Never null; an empty root for a file without a readable page tree.
    static std::shared_ptr<PdfPageNode> parsePageTree(const QByteArray &pdf);

    // --- information and bookmarks ---
    // The inside of a literal string: FE FF, then UTF-16BE with "(", ")" and
    // backslash bytes escaped; empty for an empty text.
    static QByteArray encodeString(const QString &text);
    // "D:YYYYMMDDHHmmSS" and the offset from UTC ("Z", "+HH'mm'" or "-HH'mm'").
    static QByteArray encodeDateTime(const QDateTime &time);
    static QByteArray &updateCreator(QByteArray &pdf, const QString &text);
    static QByteArray &updateProducer(QByteArray &pdf, const QString &text);
    static QByteArray &updateCreationDate(QByteArray &pdf);
    // Sets the catalog's /Outlines and /PageMode; outlinesId must be an object
    // of the file.
    static QByteArray &updateCatalog(QByteArray &pdf, int outlinesId, const QString &pageMode);
    // Numbers item and its descendants depth-first, pre-order, from *nextId, or
    // from the table's next object number when *nextId is below 1.
    static void assignIdToOutlineItem(const QByteArray &pdf, const std::shared_ptr<PdfOutlineItem> &item, int *nextId);
    // Inserts the objects of item and its descendants in numbering order, all
    // in one pass. Nothing is inserted into a file the editor does not
    // understand, with a damaged page tree, or for numbers that do not continue
    // the table.
    static QByteArray &addOutlineItem(QByteArray &pdf, const std::shared_ptr<PdfPageNode> &pageTree,
                                      const std::shared_ptr<PdfOutlineItem> &item);

    // --- whole files ---
    static QByteArray readFileToByteArray(const QString &path);
    // Writes every byte or leaves the file as it was; an empty array is never
    // written, so a failed read cannot empty the file.
    static bool writeByteArrayToFile(const QString &path, const QByteArray &bytes);
    // Sets creator and producer to text and the creation date to now, and
    // writes the file back. A file that cannot be read or is not understood is
    // left byte for byte as it was; the result is false and errorText says why.
    static bool updateInfoInFile(const QString &path, const QString &text, QString *errorText = nullptr);
    // The same, and adds the bookmarks under root (numbered here) with the
    // catalog opening them. All or nothing: any failure leaves the file as it
    // was. The file is streamed, never held in memory whole (PdfFileEditor).
    static bool updateInfoAndOutlineInFile(const QString &path, const QString &text,
                                           const std::shared_ptr<PdfOutlineItem> &root, QString *errorText = nullptr);
};
