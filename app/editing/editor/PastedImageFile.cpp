/*
 * Turns an offered name into a plain file name and writes a picture under it. save passes the name
 * through safeFileName, then has FileUtils find a free one in the folder, and takes the image
 * format from the suffix of the final name.
 */
#include "app/editing/editor/PastedImageFile.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFileDevice>
#include <QImageWriter>

namespace {

bool pastedImageWritableSuffix(const QString &suffix)
{
    if (suffix.isEmpty())
        return false;
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    // The format list holds lower-case names, hence toLower.
    return formats.contains(suffix.toLower().toLatin1());
}

QString pastedImageStripLeadingDots(QString name)
{
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.trimmed();
}

} // namespace

QString PastedImageFile::safeFileName(const QString &name)
{
    QString last = name;
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Skipping empty sections makes "pics/photo/" give "photo" rather than nothing.
    last = last.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty).trimmed();
    if (name.trimmed().isEmpty())
        return QString();

    const int dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden file's name and is not taken as the start of a suffix.
    const QString suffix = dot > 0 ? last.mid(dot + 1) : QString();
    if (pastedImageWritableSuffix(suffix)) {
        QString base = pastedImageStripLeadingDots(FileUtils::normaliseFileBaseName(last.left(dot)));
        if (base.isEmpty())
            base = QStringLiteral("image");
        return base + QLatin1Char('.') + suffix.toLower();
    }
    // The suffix is no format that can be written, so it stays part of the base and ".png" follows
    // it.
    QString base = pastedImageStripLeadingDots(FileUtils::normaliseFileBaseName(last));
    if (base.isEmpty())
        base = QStringLiteral("image");
    return base + QStringLiteral(".png");
}

QString PastedImageFile::save(const QString &dirPath, const QString &fileName, const QImage &image)
{
    const QDir dir(dirPath);
    if (dirPath.isEmpty() || !dir.exists()) {
        QtLog::warning() << "PastedImageFile::save - dir not exists: " << dirPath;
        return QString();
    }
    QString name = safeFileName(fileName);
    if (name.isEmpty())
        name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".png");
    name = FileUtils::determineNewFileName(name, dir);
    const QString path = dir.filePath(name);
    // The name is final by now, so content and suffix agree.
    const QByteArray format = QFileInfo(name).suffix().toUpper().toLatin1();
    const bool written = QtSafeWrite::writeWholeFile(path, "PastedImageFile::save", [&](QFileDevice &file) {
        return image.save(&file, format.constData());
    });
    // An encoder that fails makes the lambda return false, which counts as a failed write.
    if (!written) {
        QtLog::warning() << "PastedImageFile::save - failed to write image: " << path;
        return QString();
    }
    return name;
}
