/*
 * Decides for each resource the rich-text engine asks for whether it may be read. The constructor
 * reduces the permitted folders to canonical paths, mayLoad compares a name's canonical path with
 * them, and loadResource either passes the request to QTextDocument or answers with a blank image.
 */
#include "app/worker/PdfBodyDocument.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QFileInfo>
#include <QImage>
#include <QUrl>

PdfBodyDocument::PdfBodyDocument(const QStringList &pictureFolders, QObject *parent)
    : QTextDocument(parent)
{
    for (const QString &folder : pictureFolders) {
        // The canonical path is empty for a folder that does not exist, so such a folder is left
        // out, even if it is created later.
        const QString canonical = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            m_canonicalFolders.append(canonical);
    }
}

bool PdfBodyDocument::mayLoad(const QUrl &name) const
{
    const QString scheme = name.scheme().toLower();
    // Compiled-in resources and inline data; a web address is never fetched.
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
        || (scheme.isEmpty() && name.path().startsWith(QLatin1Char(':'))))
        return true;
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return false;
    const QString path = scheme.isEmpty() ? name.path() : name.toLocalFile();
    // Links and ".." are resolved before the comparison: with the folder "/p", the name
    // "/p/../q/x.png" becomes "/q/x.png" and is refused. A missing file has no canonical path and
    // is refused too, as is a relative path, which would depend on the working directory.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(path).isRelative())
        return false;
    for (const QString &folder : m_canonicalFolders) {
        if (canonical == folder || FileUtils::isParent(folder, canonical))
            return true;
    }
    return false;
}

QVariant PdfBodyDocument::loadResource(int type, const QUrl &name)
{
    if (!mayLoad(name)) {
        QtLog::info() << "PdfBodyDocument::loadResource - refused, outside the document's project: "
                      << name.toString();
        // An empty answer would make the picture loader read the file by
        // its name itself: a blank picture stands in for it.
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QTextDocument::loadResource(type, name);
}
