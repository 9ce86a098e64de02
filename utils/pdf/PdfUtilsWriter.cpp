#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"
#include "utils/pdf/PdfFileEditor.h"
#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

#include <QFile>

#include <functional>

namespace {

QByteArray twoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

// Applies set to the information dictionary and writes it back; a file the
// editor does not understand, or without an information dictionary, stays.
QByteArray &updateInfo(QByteArray &pdf, const std::function<void(PdfInfoObject &)> &set)
{
    if (!PdfUtils::isEditable(pdf))
        return pdf;
    PdfInfoObject info = PdfUtils::parseInfoObject(pdf);
    if (!info.isValid())
        return pdf;
    set(info);
    return PdfUtils::updateObject(pdf, info.byteOffset(), info.toByteArray());
}

void numberItems(const std::shared_ptr<PdfOutlineItem> &item, int *nextId)
{
    item->objectId = (*nextId)++;
    for (std::shared_ptr<PdfOutlineItem> child = item->first; child; child = child->next) {
        numberItems(child, nextId);
        if (child == item->last)
            break;
    }
}

void collectObjects(const std::shared_ptr<PdfOutlineItem> &item, const std::shared_ptr<PdfPageNode> &pageTree,
                    int *expectedId, QList<QByteArray> *objects, bool *consecutive)
{
    if (item->objectId != (*expectedId)++)
        *consecutive = false;
    objects->append(item->toByteArray(pageTree));
    for (std::shared_ptr<PdfOutlineItem> child = item->first; child; child = child->next) {
        collectObjects(child, pageTree, expectedId, objects, consecutive);
        if (child == item->last)
            break;
    }
}

bool failFile(QString *errorText, const char *context, const QString &path, const QString &text)
{
    QtLog::warning() << "PdfUtils::" << context << " - file left unchanged: " << path << ", reason=" << text;
    if (errorText)
        *errorText = text;
    return false;
}

void stampInfo(QByteArray &pdf, const QString &text)
{
    PdfUtils::updateCreator(pdf, text);
    PdfUtils::updateProducer(pdf, text);
    PdfUtils::updateCreationDate(pdf);
}

} // namespace

QByteArray PdfUtils::encodeString(const QString &text)
{
    QByteArray bytes;
    if (text.isEmpty())
        return bytes;
    bytes.reserve(2 + text.size() * 2 + 8);
    bytes += "\xFE\xFF";
    const auto append = [&bytes](char byte) {
        if (byte == '(' || byte == ')' || byte == '\\')
            bytes += '\\';
        bytes += byte;
    };
    for (const QChar unit : text) {
        append(char(unit.unicode() >> 8));
        append(char(unit.unicode() & 0xFF));
    }
    return bytes;
}

QByteArray PdfUtils::encodeDateTime(const QDateTime &time)
{
    QString text = QStringLiteral("D:") + time.toString(QStringLiteral("yyyyMMddHHmmss"));
    const int offset = time.offsetFromUtc();
    if (offset == 0) {
        text += QLatin1Char('Z');
    } else {
        const int minutes = qAbs(offset) / 60;
        text += QLatin1Char(offset > 0 ? '+' : '-');
        text += QString::fromLatin1(twoDigits(minutes / 60) + '\'' + twoDigits(minutes % 60) + '\'');
    }
    return text.toLatin1();
}

QByteArray &PdfUtils::updateCreator(QByteArray &pdf, const QString &text)
{
    return updateInfo(pdf, [&](PdfInfoObject &info) { info.setCreator(encodeString(text)); });
}

QByteArray &PdfUtils::updateProducer(QByteArray &pdf, const QString &text)
{
    return updateInfo(pdf, [&](PdfInfoObject &info) { info.setProducer(encodeString(text)); });
}

QByteArray &PdfUtils::updateCreationDate(QByteArray &pdf)
{
    return updateInfo(pdf,
                      [](PdfInfoObject &info) { info.setCreationDate(encodeDateTime(QDateTime::currentDateTime())); });
}

QByteArray &PdfUtils::updateCatalog(QByteArray &pdf, int outlinesId, const QString &pageMode)
{
    if (!isEditable(pdf))
        return pdf;
    // A catalog must not name bookmarks that are not in the file.
    if (parseXrefTable(pdf).findObjectOffset(outlinesId) < 0) {
        QtLog::warning() << "PdfUtils::updateCatalog - no object " << outlinesId << ", catalog left unchanged";
        return pdf;
    }
    PdfCatalogObject catalog = parseCatalogObject(pdf);
    if (!catalog.isValid())
        return pdf;
    catalog.setOutlines(outlinesId);
    catalog.setPageMode(pageMode.toLatin1());
    return updateObject(pdf, catalog.byteOffset(), catalog.toByteArray());
}

void PdfUtils::assignIdToOutlineItem(const QByteArray &pdf, const std::shared_ptr<PdfOutlineItem> &item, int *nextId)
{
    if (!item || !nextId)
        return;
    if (*nextId < 1)
        *nextId = parseXrefTable(pdf).nextObjectId();
    numberItems(item, nextId);
}

QByteArray &PdfUtils::addOutlineItem(QByteArray &pdf, const std::shared_ptr<PdfPageNode> &pageTree,
                                     const std::shared_ptr<PdfOutlineItem> &item)
{
    if (!item || !isEditable(pdf))
        return pdf;
    if (pageTree && pageTree->isDamaged()) {
        QtLog::warning() << "PdfUtils::addOutlineItem - damaged page tree, no bookmarks added";
        return pdf;
    }
    const int firstId = parseXrefTable(pdf).nextObjectId();
    int expectedId = firstId;
    bool consecutive = true;
    QList<QByteArray> objects;
    collectObjects(item, pageTree, &expectedId, &objects, &consecutive);
    if (item->objectId != firstId || !consecutive) {
        QtLog::warning() << "PdfUtils::addOutlineItem - bookmarks not numbered from " << firstId
                         << ", no bookmarks added";
        return pdf;
    }
    return insertObjects(pdf, firstId, objects);
}

QByteArray PdfUtils::readFileToByteArray(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.exists()) {
        QtLog::warning() << "PdfUtils::readFileToByteArray - File not found: " << path;
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QtLog::critical() << "PdfUtils::readFileToByteArray - Could not open file: " << path;
        return QByteArray();
    }
    return file.readAll();
}

bool PdfUtils::writeByteArrayToFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    if (bytes.isEmpty()) {
        QtLog::warning() << "PdfUtils::writeByteArrayToFile - nothing to write, file left unchanged: " << path;
        return false;
    }
    return QtSafeWrite::writeBytes(path, bytes, "PdfUtils::writeByteArrayToFile");
}

bool PdfUtils::updateInfoInFile(const QString &path, const QString &text, QString *errorText)
{
    QByteArray pdf = readFileToByteArray(path);
    QString reason;
    if (!isEditable(pdf, &reason))
        return failFile(errorText, "updateInfoInFile", path, reason);
    stampInfo(pdf, text);
    if (!isEditable(pdf, &reason))
        return failFile(errorText, "updateInfoInFile", path, QStringLiteral("the edit went wrong: ") + reason);
    if (!writeByteArrayToFile(path, pdf))
        return failFile(errorText, "updateInfoInFile", path, QStringLiteral("the file could not be written"));
    return true;
}

bool PdfUtils::updateInfoAndOutlineInFile(const QString &path, const QString &text,
                                          const std::shared_ptr<PdfOutlineItem> &root, QString *errorText)
{
    // A file of many pages is not read into memory: the edit streams it.
    return PdfFileEditor::updateInfoAndOutline(path, text, root, errorText);
}
