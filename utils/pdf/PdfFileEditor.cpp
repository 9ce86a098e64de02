#include "utils/pdf/PdfFileEditor.h"

#include "utils/QtLog.h"
#include "utils/pdf/PdfCatalogObject.h"
#include "utils/pdf/PdfFileReader.h"
#include "utils/pdf/PdfInfoObject.h"
#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfToUnicodeMap.h"
#include "utils/pdf/PdfTrailer.h"
#include "utils/pdf/PdfUtils.h"
#include "utils/pdf/PdfXrefTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <climits>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>

namespace {

// The end of the file as the editor reads it: the cross-reference table,
// parsed, and the bytes after it (trailer, startxref); the objects before it
// stay on disk.
struct PdfFileTail
{
    int xrefOffset = -1;
    int tableLength = 0;
    QByteArray headEol;
    PdfXrefTable table;
    // From the trailer to the end of the file; the trailer's byteOffset is
    // counted from the start of these bytes.
    QByteArray rest;
    PdfTrailer trailer;
};

// One object of the file replaced by new bytes.
struct PdfObjectEdit
{
    int length = 0;
    QByteArray bytes;
};

bool tailFail(QString *reason, const QString &text)
{
    *reason = text;
    return false;
}

bool isLineStartOnDisk(PdfFileReader &reader, qint64 at)
{
    if (at == 0)
        return true;
    const QByteArray before = reader.read(at - 1, 1);
    return before == "\n" || before == "\r";
}

// Hands the written form of a table to take piece by piece ("xref" and its
// end of line, then each subsection's header and entries), so that a large
// table is never written out whole in memory; stops when take returns false.
bool forEachTablePiece(const PdfXrefTable &table, const QByteArray &headEol,
                       const std::function<bool(const QByteArray &)> &take)
{
    if (!take(QByteArrayLiteral("xref") + headEol))
        return false;
    for (const PdfXrefSection &section : table.xrefSections()) {
        if (!take(PdfUtils::number(section.firstObjId()) + ' ' + PdfUtils::number(section.objCount())
                  + section.headEol()))
            return false;
        for (const PdfXrefEntry &entry : section.xrefEntries()) {
            if (!take(entry.toByteArray()))
                return false;
        }
    }
    return true;
}

// The same checks as PdfUtils::isEditable, reading only the tail and the
// first bytes of every object.
bool readTail(PdfFileReader &reader, PdfFileTail *tail, QString *reason)
{
    if (reader.size() == 0)
        return tailFail(reason, QStringLiteral("the file is empty"));
    if (reader.size() > INT_MAX)
        return tailFail(reason, QStringLiteral("the file is larger than 2 GiB"));
    if (!reader.read(0, 5).startsWith("%PDF-"))
        return tailFail(reason, QStringLiteral("the file does not start with a PDF header"));
    const qint64 startXref = reader.lastIndexOf("startxref", reader.size());
    if (startXref < 0)
        return tailFail(reason, QStringLiteral("no startxref (the file is truncated)"));

    qint64 x = startXref > 0 ? reader.lastIndexOf("xref", startXref) : -1;
    while (x >= 5 && reader.read(x - 5, 5) == "start")
        x = reader.lastIndexOf("xref", x);
    const QString noTable = QStringLiteral("no classic cross-reference table (a cross-reference stream?)");
    if (x < 0)
        return tailFail(reason, noTable);
    tail->xrefOffset = int(x);
    const QByteArray bytes = reader.read(x, reader.size() - x);
    tail->tableLength = bytes.indexOf("trailer");
    if (tail->tableLength < 0 || !isLineStartOnDisk(reader, x))
        return tailFail(reason, noTable);
    tail->table.setByteOffset(int(x));
    tail->table.fromByteArray(QByteArray::fromRawData(bytes.constData(), tail->tableLength));

    QByteArray eol;
    if (PdfUtils::findEol(bytes, 0, &eol) != 4)
        return tailFail(reason, QStringLiteral("the cross-reference table does not start with its own line"));
    tail->headEol = eol;
    const int startXrefInTail = int(startXref - x);
    int valueAt = PdfUtils::findEol(bytes, startXrefInTail, &eol);
    if (valueAt != startXrefInTail + 9)
        return tailFail(reason, QStringLiteral("startxref is not on its own line"));
    valueAt += eol.size();
    const int valueEnd = PdfUtils::findEol(bytes, valueAt, nullptr);
    if (valueEnd < 0 || PdfUtils::toInt(bytes.mid(valueAt, valueEnd - valueAt)) != x)
        return tailFail(reason, QStringLiteral("startxref does not name the cross-reference table"));
    // Written back, the table must give the very bytes it was read from.
    int compared = 0;
    const bool sameBytes = forEachTablePiece(tail->table, tail->headEol, [&](const QByteArray &piece) {
        if (compared + piece.size() > tail->tableLength
            || memcmp(bytes.constData() + compared, piece.constData(), size_t(piece.size())) != 0)
            return false;
        compared += piece.size();
        return true;
    });
    if (!sameBytes || compared != tail->tableLength)
        return tailFail(reason, QStringLiteral("the cross-reference table is not well formed"));

    const QList<PdfXrefSection> sections = tail->table.xrefSections();
    if (sections.isEmpty())
        return tailFail(reason, QStringLiteral("the cross-reference table is empty"));
    for (const PdfXrefSection &section : sections) {
        const QList<PdfXrefEntry> entries = section.xrefEntries();
        if (section.firstObjId() < 0 || section.objCount() != entries.size())
            return tailFail(reason, QStringLiteral("a cross-reference subsection has the wrong number of entries"));
        for (int i = 0; i < entries.size(); ++i) {
            const PdfXrefEntry &entry = entries.at(i);
            if (!entry.isWellFormed())
                return tailFail(reason, QStringLiteral("a cross-reference entry is not well formed"));
            if (entry.type() != 'n')
                continue;
            const int objectId = section.firstObjId() + i;
            const QByteArray header = PdfUtils::number(objectId) + " 0 obj";
            if (entry.secondNum() != 0 || entry.firstNum() <= 0 || entry.firstNum() >= x
                || reader.read(entry.firstNum(), header.size()) != header
                || !isLineStartOnDisk(reader, entry.firstNum()))
                return tailFail(reason,
                                QStringLiteral("object %1 is not where the cross-reference table says").arg(objectId));
        }
    }

    const int trailerAt = bytes.lastIndexOf("trailer");
    if (trailerAt <= 0 || startXrefInTail < trailerAt)
        return tailFail(reason, QStringLiteral("no trailer after the cross-reference table"));
    tail->rest = bytes.mid(tail->tableLength);
    tail->trailer.setByteOffset(trailerAt - tail->tableLength);
    tail->trailer.fromByteArray(bytes.mid(trailerAt, startXrefInTail - trailerAt));
    const PdfTrailer &trailer = tail->trailer;
    if (trailer.hasKey("/Encrypt"))
        return tailFail(reason, QStringLiteral("the file is encrypted"));
    if (trailer.hasKey("/Prev") || trailer.hasKey("/XRefStm"))
        return tailFail(reason, QStringLiteral("the file has been updated incrementally"));
    if (trailer.size() != tail->table.nextObjectId())
        return tailFail(reason, QStringLiteral("the trailer's /Size does not match the cross-reference table"));
    if (tail->table.findObjectOffset(trailer.root()) < 0)
        return tailFail(reason, QStringLiteral("the trailer names no catalog"));
    return true;
}

// Hands the objects of item and its descendants, in numbering order and each
// ending with an end of line, to take; stops when take returns false.
bool forEachOutlineObject(const std::shared_ptr<PdfOutlineItem> &item, const std::shared_ptr<PdfPageNode> &pageTree,
                          const std::function<bool(const QByteArray &)> &take)
{
    QByteArray object = item->toByteArray(pageTree);
    if (!object.endsWith('\n'))
        object += "\r\n";
    if (!take(object))
        return false;
    for (std::shared_ptr<PdfOutlineItem> child = item->first; child; child = child->next) {
        if (!forEachOutlineObject(child, pageTree, take))
            return false;
        if (child == item->last)
            break;
    }
    return true;
}

bool editorFail(QString *errorText, const QString &path, const QString &text)
{
    QtLog::warning() << "PdfFileEditor::updateInfoAndOutline - file left unchanged: " << path << ", reason=" << text;
    if (errorText)
        *errorText = text;
    return false;
}

// The inside of the literal string that starts at open ("("), its escapes
// read; end receives the position after its ")"; -1 there when it does not end.
QByteArray literalString(const QByteArray &bytes, int open, int *end)
{
    QByteArray text;
    int depth = 0;
    for (int i = open; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\\' && i + 1 < bytes.size()) {
            const char next = bytes.at(++i);
            switch (next) {
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            default:
                if (next >= '0' && next <= '7') {
                    int value = next - '0';
                    for (int k = 0; k < 2 && i + 1 < bytes.size() && bytes.at(i + 1) >= '0' && bytes.at(i + 1) <= '7'; ++k)
                        value = value * 8 + (bytes.at(++i) - '0');
                    text += char(value);
                } else if (next != '\n' && next != '\r') {
                    text += next;
                }
            }
            continue;
        }
        if (c == '(' && depth++ == 0)
            continue;
        if (c == ')' && --depth == 0) {
            *end = i + 1;
            return text;
        }
        text += c;
    }
    *end = -1;
    return QByteArray();
}

// A font's text map with its stand-ins read as the text written: the object with
// its stream and length renewed; empty when it stays as it is (compressed,
// of an indirect length, or with nothing to change).
QByteArray mendedTextMapObject(const QByteArray &object, const QSet<uint> &kept)
{
    const int dictionary = object.indexOf("<<");
    const int stream = object.indexOf("stream", dictionary);
    if (dictionary < 0 || stream < 0)
        return QByteArray();
    const QByteArray head = object.mid(dictionary, stream - dictionary);
    if (head.contains("/Filter") || head.contains("/DecodeParms"))
        return QByteArray();
    const int key = object.indexOf("/Length", dictionary);
    if (key < 0 || key > stream)
        return QByteArray();
    int digits = key + 7;
    while (digits < stream && object.at(digits) == ' ')
        ++digits;
    int digitsEnd = digits;
    while (digitsEnd < stream && object.at(digitsEnd) >= '0' && object.at(digitsEnd) <= '9')
        ++digitsEnd;
    if (digitsEnd == digits)
        return QByteArray();
    // "/Length 12 0 R" names another object.
    int after = digitsEnd;
    while (after < stream && object.at(after) == ' ')
        ++after;
    if (after < stream && object.at(after) >= '0' && object.at(after) <= '9')
        return QByteArray();
    const int length = object.mid(digits, digitsEnd - digits).toInt();
    int dataStart = stream + 6;
    if (object.mid(dataStart, 2) == "\r\n")
        dataStart += 2;
    else if (dataStart < object.size() && object.at(dataStart) == '\n')
        dataStart += 1;
    else
        return QByteArray();
    if (dataStart + length > object.size())
        return QByteArray();
    const QByteArray rest = object.mid(dataStart + length);
    if (!rest.trimmed().startsWith("endstream"))
        return QByteArray();
    int changed = 0;
    const QByteArray data = PdfToUnicodeMap::withWrittenText(object.mid(dataStart, length), kept, &changed);
    if (changed == 0)
        return QByteArray();
    return object.left(digits) + PdfUtils::number(data.size()) + object.mid(digitsEnd, dataStart - digitsEnd) + data
           + rest;
}

// The address a link annotation's action opens; empty when it has none.
QByteArray linkAddress(const QByteArray &object, int *stringEnd = nullptr)
{
    const int action = object.indexOf("/S /URI");
    const int key = object.indexOf("/URI (", action);
    if (action < 0 || key < 0)
        return QByteArray();
    int end = -1;
    const QByteArray uri = literalString(object, key + 5, &end);
    if (stringEnd)
        *stringEnd = end;
    return end < 0 ? QByteArray() : uri;
}

// The id a link to a place of the file itself names ("#name", or one of the
// addresses the file was made from followed by "#name"); empty for any
// other link.
QString innerLinkName(const QByteArray &object, const QStringList &ownAddresses)
{
    const QByteArray uri = linkAddress(object);
    const int hash = uri.indexOf('#');
    if (hash < 0 || uri.size() == hash + 1)
        return QString();
    if (hash > 0) {
        const QString before = QUrl(QString::fromUtf8(uri.left(hash))).toString(QUrl::FullyEncoded);
        bool own = false;
        for (const QString &address : ownAddresses)
            own = own || QUrl(address).toString(QUrl::FullyEncoded) == before;
        if (!own)
            return QString();
    }
    return QUrl::fromPercentEncoding(uri.mid(hash + 1));
}

// A link annotation to a place of the file itself made a jump to the
// destination of that name, or a link to nowhere when the file has none;
// empty when it is no such link.
QByteArray mendedLinkObject(const QByteArray &object, const QSet<QString> &names, const QStringList &ownAddresses)
{
    const QString name = innerLinkName(object, ownAddresses);
    if (name.isEmpty())
        return QByteArray();
    int stringEnd = -1;
    linkAddress(object, &stringEnd);
    const int open = object.lastIndexOf("/A <<", object.indexOf("/S /URI"));
    const int close = object.indexOf(">>", stringEnd);
    if (open < 0 || close < 0)
        return QByteArray();
    const QByteArray jump = names.contains(name) ? "/Dest " + PdfFileEditor::nameObject(name) : QByteArray();
    return object.left(open) + jump + object.mid(close + 2);
}

// Whether an object's first bytes are those of a page (not of the page tree).
bool isPageDictionary(const QByteArray &first)
{
    const int type = first.indexOf("/Type /Page");
    return type >= 0 && first.indexOf("/Type /Pages") != type;
}

// The object number of "key n 0 R" in the object; 0 when the value is not a
// reference.
int indirectReference(const QByteArray &object, const QByteArray &key)
{
    static const QRegularExpression reference(QStringLiteral("^\\s*(\\d+)\\s+0\\s+R"));
    const int at = object.indexOf(key);
    if (at < 0)
        return 0;
    const QRegularExpressionMatch match = reference.match(QString::fromLatin1(object.mid(at + key.size(), 32)));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The object numbers an array object lists.
QList<int> referencesIn(const QByteArray &object)
{
    static const QRegularExpression reference(QStringLiteral("(\\d+)\\s+0\\s+R"));
    QList<int> found;
    const int open = object.indexOf('[');
    const int close = object.lastIndexOf(']');
    if (open < 0 || close < open)
        return found;
    const QString inside = QString::fromLatin1(object.mid(open + 1, close - open - 1));
    for (auto it = reference.globalMatch(inside); it.hasNext();)
        found.append(it.next().captured(1).toInt());
    return found;
}

// The array object without the references to the given objects.
QByteArray withoutReferences(const QByteArray &object, const QSet<int> &dropped)
{
    const int open = object.indexOf('[');
    const int close = object.lastIndexOf(']');
    if (open < 0 || close < open)
        return QByteArray();
    QByteArray inside = " ";
    for (const int reference : referencesIn(object)) {
        if (!dropped.contains(reference))
            inside += PdfUtils::number(reference) + " 0 R ";
    }
    return object.left(open + 1) + inside + object.mid(close);
}

// The top of the annotation's rectangle; -1 when it has none.
int rectangleTop(const QByteArray &object)
{
    const int key = object.indexOf("/Rect");
    const int open = object.indexOf('[', key);
    const int close = object.indexOf(']', open);
    if (key < 0 || open < 0 || close < 0)
        return -1;
    const QList<QByteArray> values = object.mid(open + 1, close - open - 1).simplified().split(' ');
    if (values.size() != 4)
        return -1;
    return qRound(qMax(values.at(1).toDouble(), values.at(3).toDouble()));
}

// The dictionary of named destinations, as object objectId.
QByteArray destinationsObject(int objectId, const QVector<PdfNamedDestination> &destinations,
                              const std::shared_ptr<PdfPageNode> &pageTree)
{
    QByteArray bytes = PdfUtils::number(objectId) + " 0 obj\r\n<<\r\n";
    QSet<QString> named;
    for (const PdfNamedDestination &destination : destinations) {
        const int pageId = pageTree ? pageTree->findObjectId(destination.page) : 0;
        if (pageId <= 0 || named.contains(destination.name))
            continue;
        named.insert(destination.name);
        bytes += PdfFileEditor::nameObject(destination.name) + " [" + PdfUtils::number(pageId) + " 0 R /XYZ 0 "
                 + PdfUtils::number(destination.y) + " 0]\r\n";
    }
    bytes += ">>\r\nendobj\r\n";
    return bytes;
}

} // namespace

QByteArray PdfFileEditor::nameObject(const QString &name)
{
    QByteArray bytes = "/";
    for (const char c : name.toUtf8()) {
        const uchar u = uchar(c);
        if (u < 0x21 || u > 0x7E || QByteArray("()<>[]{}/%#").contains(c))
            bytes += '#' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        else
            bytes += c;
    }
    return bytes;
}

bool PdfFileEditor::updateInfoAndOutline(const QString &path, const QString &text,
                                         const std::shared_ptr<PdfOutlineItem> &root, QString *errorText)
{
    PdfFileEdits edits;
    edits.creator = text;
    edits.outline = root;
    return edit(path, edits, errorText);
}

bool PdfFileEditor::edit(const QString &path, const PdfFileEdits &fileEdits, QString *errorText)
{
    const std::shared_ptr<PdfOutlineItem> &root = fileEdits.outline;
    const bool setInformation = !fileEdits.creator.isEmpty();
    const QString &text = fileEdits.creator;
    // Edits go to a new file renamed over this one: a link is followed to
    // the file it names, and anything but a plain file is not edited.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    if (!QFileInfo(target).isFile())
        return editorFail(errorText, path, QStringLiteral("no such file"));
    PdfFileReader reader(target);
    if (!reader.open())
        return editorFail(errorText, path, QStringLiteral("the file cannot be read: ") + reader.errorString());

    PdfFileTail tail;
    QString reason;
    if (!readTail(reader, &tail, &reason))
        return editorFail(errorText, path, reason);
    PdfXrefTable &table = tail.table;
    const int x = tail.xrefOffset;

    // Everything the edits read, read while the table still gives the
    // objects' places on disk: the information dictionary (when it ends
    // before the table), the catalog and the page tree, the fonts' text maps
    // and the links.
    const int infoOffset = table.findObjectOffset(tail.trailer.info());
    QByteArray infoBytes = reader.readObject(infoOffset, x);
    const bool hasInfo = setInformation && infoOffset >= 1 && !infoBytes.isEmpty();
    const int catalogOffset = table.findObjectOffset(tail.trailer.root());
    PdfCatalogObject catalog;
    std::shared_ptr<PdfPageNode> pageTree;
    if (root || fileEdits.mendInnerLinks) {
        catalog.setByteOffset(catalogOffset);
        catalog.fromByteArray(reader.readObject(catalogOffset, x));
        if (!catalog.isValid())
            return editorFail(errorText, path, QStringLiteral("the catalog could not be updated"));
        pageTree = std::make_shared<PdfPageNode>();
        const auto readNumbered = [&](int objectId) {
            return reader.readObject(table.findObjectOffset(objectId), reader.size());
        };
        if (catalog.pages() >= 1)
            pageTree->fromObjects(readNumbered, readNumbered(catalog.pages()));
        if (pageTree->isDamaged())
            return editorFail(errorText, path, QStringLiteral("the page tree is damaged (a cycle or too deep)"));
    }

    // Objects replaced, by their offset on disk.
    std::map<int, PdfObjectEdit> edits;
    int bytesAdded = 0;

    // Text maps and links: each object's first bytes tell what it is. They
    // are replaced while the table still gives the places on disk, all
    // moves in one pass.
    QVector<PdfNamedDestination> allDestinations = fileEdits.destinations;
    if (fileEdits.mendTextMaps || fileEdits.mendInnerLinks) {
        QSet<int> textMaps;
        QList<QPair<int, int>> links;
        QList<QPair<int, int>> pages;
        for (const PdfXrefSection &section : table.xrefSections()) {
            const QList<PdfXrefEntry> entries = section.xrefEntries();
            for (int i = 0; i < entries.size(); ++i) {
                const PdfXrefEntry &entry = entries.at(i);
                if (entry.type() != 'n')
                    continue;
                const int objectId = section.firstObjId() + i;
                const QByteArray first = reader.read(entry.firstNum(), 256);
                if (fileEdits.mendTextMaps && first.contains("/Type0") && first.contains("/ToUnicode")) {
                    const QByteArray font = reader.readObject(entry.firstNum(), x);
                    const QPair<int, int> range = PdfUtils::referenceValueRange(font, "/ToUnicode", 2);
                    if (range.first >= 0)
                        textMaps.insert(PdfUtils::toInt(font.mid(range.first, range.second)));
                } else if (fileEdits.mendInnerLinks && first.contains("/Annot") && first.contains("/Subtype /Link")) {
                    links.append({objectId, entry.firstNum()});
                } else if (fileEdits.mendInnerLinks && !fileEdits.placeMarkPrefix.isEmpty()
                           && isPageDictionary(first)) {
                    pages.append({objectId, entry.firstNum()});
                }
            }
        }

        // Which page each link is on, and the lists of the pages' links.
        QHash<int, int> pageNumbers;
        if (pageTree) {
            for (int n = 1; n <= pageTree->pageCount(); ++n)
                pageNumbers.insert(pageTree->findObjectId(n), n);
        }
        QHash<int, int> pageOfLink;
        QList<QPair<int, QByteArray>> linkLists;
        for (const QPair<int, int> &page : qAsConst(pages)) {
            const QByteArray object = reader.readObject(page.second, x);
            const int list = indirectReference(object, "/Annots");
            const int listOffset = list > 0 ? table.findObjectOffset(list) : -1;
            if (listOffset <= 0)
                continue;
            const QByteArray listBytes = reader.readObject(listOffset, x);
            linkLists.append({listOffset, listBytes});
            for (const int link : referencesIn(listBytes))
                pageOfLink.insert(link, pageNumbers.value(page.first));
        }

        // Place marks become destinations and leave their pages.
        QSet<int> marks;
        QHash<int, QByteArray> linkObjects;
        for (const QPair<int, int> &link : qAsConst(links)) {
            const QByteArray object = reader.readObject(link.second, x);
            linkObjects.insert(link.second, object);
            const QString name = innerLinkName(object, fileEdits.ownAddresses);
            if (fileEdits.placeMarkPrefix.isEmpty() || !name.startsWith(fileEdits.placeMarkPrefix)
                || pageOfLink.value(link.first) <= 0)
                continue;
            const int y = rectangleTop(object);
            if (y < 0)
                continue;
            marks.insert(link.first);
            allDestinations.append({name.mid(fileEdits.placeMarkPrefix.size()), pageOfLink.value(link.first), y});
        }
        QSet<QString> names;
        for (const PdfNamedDestination &destination : qAsConst(allDestinations))
            names.insert(destination.name);

        QList<int> offsets;
        for (const QPair<int, int> &link : qAsConst(links)) {
            if (!marks.contains(link.first))
                offsets.append(link.second);
        }
        const QSet<int> linkOffsets(offsets.cbegin(), offsets.cend());
        for (const int objectId : qAsConst(textMaps)) {
            const int offset = table.findObjectOffset(objectId);
            if (offset > 0)
                offsets.append(offset);
        }
        QHash<int, QByteArray> listObjects;
        if (!marks.isEmpty()) {
            for (const QPair<int, QByteArray> &list : qAsConst(linkLists)) {
                offsets.append(list.first);
                listObjects.insert(list.first, list.second);
            }
        }
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        QList<QPair<int, int>> moves;
        for (const int offset : qAsConst(offsets)) {
            QByteArray object;
            QByteArray mended;
            if (linkOffsets.contains(offset)) {
                object = linkObjects.value(offset);
                mended = mendedLinkObject(object, names, fileEdits.ownAddresses);
            } else if (listObjects.contains(offset)) {
                object = listObjects.value(offset);
                mended = withoutReferences(object, marks);
            } else {
                object = reader.readObject(offset, x);
                mended = object.isEmpty() ? QByteArray() : mendedTextMapObject(object, fileEdits.keptStandIns);
            }
            if (object.isEmpty() || mended.isEmpty() || mended == object)
                continue;
            edits[offset] = {object.size(), mended};
            moves.append({offset, mended.size() - object.size()});
            bytesAdded += mended.size() - object.size();
        }
        table.applyBytesChanges(moves);
    }
    const bool hasDestinations = fileEdits.mendInnerLinks && !allDestinations.isEmpty();

    // Creator, producer and creation date.
    if (hasInfo) {
        PdfInfoObject infoObject;
        infoObject.fromByteArray(infoBytes);
        infoObject.setCreator(PdfUtils::encodeString(text));
        infoObject.setProducer(PdfUtils::encodeString(text));
        infoObject.setCreationDate(PdfUtils::encodeDateTime(QDateTime::currentDateTime()));
        const QByteArray edited = infoObject.toByteArray();
        edits[infoOffset] = {infoBytes.size(), edited};
        table.applyBytesChanged(table.findObjectOffset(tail.trailer.info()), edited.size() - infoBytes.size());
        bytesAdded += edited.size() - infoBytes.size();
        // A catalog that is the information dictionary too goes on from here.
        if (catalogOffset == infoOffset)
            catalog.fromByteArray(edited);
    }

    // The bookmarks go in front of the table, numbered after every object;
    // their bytes are made again as they are written, only their sizes kept.
    // The named destinations follow them.
    QList<int> outlineSizes;
    int outlineLength = 0;
    QByteArray destinations;
    if (root || hasDestinations) {
        const int catalogNow = table.findObjectOffset(tail.trailer.root());
        const int oldSize = catalog.toByteArray().size();
        int nextId = table.nextObjectId();
        if (root) {
            PdfUtils::assignIdToOutlineItem(QByteArray(), root, &nextId);
            forEachOutlineObject(root, pageTree, [&](const QByteArray &object) {
                outlineSizes.append(object.size());
                outlineLength += object.size();
                return true;
            });
        }
        QList<int> sizes = outlineSizes;
        const int firstNew = root ? root->objectId : table.nextObjectId();
        if (hasDestinations) {
            destinations = destinationsObject(firstNew + outlineSizes.size(), allDestinations, pageTree);
            sizes.append(destinations.size());
            outlineLength += destinations.size();
        }
        table.insertObjects(firstNew, x + bytesAdded, sizes);
        if (table.findObjectOffset(firstNew) < 0 || table.nextObjectId() != firstNew + sizes.size())
            return editorFail(errorText, path, QStringLiteral("the bookmarks could not be added"));

        // The catalog names them and opens the file with the bookmarks shown.
        if (root) {
            catalog.setOutlines(root->objectId);
            catalog.setPageMode(QByteArrayLiteral("UseOutlines"));
            if (catalog.outlines() != root->objectId)
                return editorFail(errorText, path, QStringLiteral("the catalog could not be updated"));
        }
        if (hasDestinations) {
            catalog.setDests(firstNew + outlineSizes.size());
            if (catalog.dests() != firstNew + outlineSizes.size())
                return editorFail(errorText, path, QStringLiteral("the catalog could not be updated"));
        }
        const auto earlier = edits.find(catalogOffset);
        const int diskLength = earlier != edits.end() ? earlier->second.length : oldSize;
        edits[catalogOffset] = {diskLength, catalog.toByteArray()};
        table.applyBytesChanged(catalogNow, catalog.toByteArray().size() - oldSize);
        bytesAdded += catalog.toByteArray().size() - oldSize;
    }

    // Every entry must stay well formed and before the table.
    const int newXrefOffset = x + bytesAdded + outlineLength;
    for (const PdfXrefSection &section : table.xrefSections()) {
        if (section.objCount() != section.xrefEntries().size())
            return editorFail(errorText, path, QStringLiteral("the edit went wrong: a subsection lost count"));
        for (const PdfXrefEntry &entry : section.xrefEntries()) {
            if (!entry.isWellFormed() || (entry.type() == 'n' && entry.firstNum() >= newXrefOffset))
                return editorFail(errorText, path, QStringLiteral("the edit went wrong: an entry is out of place"));
        }
    }

    // After the table: the trailer with its /Size, startxref.
    QByteArray &rest = tail.rest;
    PdfTrailer trailer = tail.trailer;
    trailer.setSize(table.nextObjectId());
    rest.replace(trailer.byteOffset(), tail.trailer.toByteArray().size(), trailer.toByteArray());
    PdfUtils::updateStartXref(rest, newXrefOffset);
    if (PdfUtils::parseTrailer(rest).size() != table.nextObjectId())
        return editorFail(errorText, path, QStringLiteral("the edit went wrong"));
    qint64 newTableLength = 0;
    forEachTablePiece(table, tail.headEol, [&](const QByteArray &piece) {
        newTableLength += piece.size();
        return true;
    });

    // No direct write: the file being read must stay as it is until the new
    // one is complete.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return editorFail(errorText, path, QStringLiteral("the file could not be written: ") + out.errorString());
    qint64 at = 0;
    bool written = true;
    for (const auto &edit : edits) {
        written = written && reader.copyTo(out, at, edit.first) && out.write(edit.second.bytes) == edit.second.bytes.size();
        at = edit.first + edit.second.length;
    }
    written = written && reader.copyTo(out, at, x);
    if (root && written) {
        int index = 0;
        written = forEachOutlineObject(root, pageTree, [&](const QByteArray &object) {
            return index < outlineSizes.size() && object.size() == outlineSizes.at(index++)
                   && out.write(object) == object.size();
        });
    }
    written = written && out.write(destinations) == destinations.size();
    written = written
              && forEachTablePiece(table, tail.headEol,
                                   [&](const QByteArray &piece) { return out.write(piece) == piece.size(); })
              && out.write(rest) == rest.size();
    if (!written || out.size() != newXrefOffset + newTableLength + rest.size()) {
        out.cancelWriting();
        return editorFail(errorText, path, QStringLiteral("the file could not be written: ") + out.errorString());
    }
    if (!out.commit())
        return editorFail(errorText, path, QStringLiteral("the file could not be written: ") + out.errorString());
    return true;
}
