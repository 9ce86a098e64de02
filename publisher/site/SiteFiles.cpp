#include "publisher/site/SiteFiles.h"

#include "core/files/FileUtils.h"

#include <QDir>
#include <QDirIterator>

QList<QFileInfo> SiteFiles::list(const QString &folder)
{
    QList<QFileInfo> files;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    // Without QDir::Hidden the iterator neither lists hidden files nor enters
    // hidden folders; without FollowSymlinks it does not enter linked folders.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.fileInfo());
    }
    return files;
}

bool SiteFiles::linksOutOf(const QString &path, const QString &folder)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return false;
    const QString target = info.canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return target.isEmpty() || root.isEmpty() || !FileUtils::isParent(root, target);
}
