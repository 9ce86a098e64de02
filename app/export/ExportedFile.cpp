/*
 * Guards the final write of an export: bytes reach the chosen path only after they have passed a
 * check for a whole PDF or PNG. A printed PDF comes in through a staging file made by
 * newStagingPath and taken over by placeStaged, while a picture is encoded in memory by
 * writePicture. Both meet in writeChecked, which alone writes the target and words the errors.
 */
#include "app/export/ExportedFile.h"

#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>

namespace {
// The end marker of a PDF may be followed by a few more bytes, so it is looked for within this
// many last bytes instead of at the very end.
const int EXPORTED_PDF_TAIL_SIZE = 1024;

QString exportedTr(const char *text)
{
    return QCoreApplication::translate("ExportedFile", text);
}

QString exportedFormatName(ExportedFile::Format format)
{
    return format == ExportedFile::Pdf ? exportedTr("PDF file") : exportedTr("picture");
}
} // namespace

QString ExportedFile::newStagingPath(Format format)
{
    const QString suffix = format == Pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    // Qt replaces the X's with characters that make the name unique and keeps the suffix after
    // them.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("quillory-export-XXXXXX") + suffix));
    // Otherwise the destructor would delete the file as this function returns its path.
    file.setAutoRemove(false);
    if (!file.open()) {
        QtLog::warning() << "ExportedFile::newStagingPath - cannot create a staging file, error="
                         << file.errorString();
        return QString();
    }
    return file.fileName();
}

bool ExportedFile::isComplete(const QByteArray &bytes, Format format)
{
    if (format == Pdf) {
        if (!bytes.startsWith("%PDF-"))
            return false;
        return bytes.right(EXPORTED_PDF_TAIL_SIZE).contains("%%EOF");
    }
    static const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
    // The length is given because the text starts with zero bytes, at which a plain C string would
    // end. These are the final chunk's zero length, its name and its checksum.
    static const QByteArray PNG_END("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    return bytes.size() > PNG_SIGNATURE.size() + PNG_END.size() && bytes.startsWith(PNG_SIGNATURE)
        && bytes.endsWith(PNG_END);
}

bool ExportedFile::writeChecked(const QByteArray &bytes, const QString &targetPath, Format format, QString *error)
{
    if (!isComplete(bytes, format)) {
        QtLog::warning() << "ExportedFile::writeChecked - incomplete output, path=" << targetPath
                         << ", size=" << bytes.size();
        if (error)
            *error = exportedTr("The %1 could not be made: %2 was not changed.").arg(exportedFormatName(format),
                                                                                     targetPath);
        return false;
    }
    if (!QtSafeWrite::writeBytes(targetPath, bytes, "ExportedFile::writeChecked")) {
        if (error)
            *error = exportedTr("The %1 could not be written to %2.").arg(exportedFormatName(format), targetPath);
        return false;
    }
    return true;
}

bool ExportedFile::placeStaged(const QString &stagingPath, const QString &targetPath, Format format, QString *error)
{
    // Stays empty when there is no staging path or the file cannot be read; writeChecked then
    // refuses it as incomplete and sets the error.
    QByteArray bytes;
    QFile staged(stagingPath);
    if (!stagingPath.isEmpty() && staged.open(QIODevice::ReadOnly)) {
        bytes = staged.readAll();
        staged.close();
    }
    const bool written = writeChecked(bytes, targetPath, format, error);
    if (!stagingPath.isEmpty())
        QFile::remove(stagingPath);
    return written;
}

bool ExportedFile::writePicture(const QImage &image, const QString &targetPath, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null picture or a failed encoding is turned into empty bytes, so that it fails the same
    // check and gets the same message as a cut file.
    if (image.isNull() || !image.save(&buffer, "PNG"))
        bytes.clear();
    return writeChecked(bytes, targetPath, Png, error);
}
