#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

// The one place that knows where the application keeps its files. Every folder
// accessor creates its folder (with missing parents) when it is missing.
class PathUtils
{
public:
    static QString appConfigDbPath(const QString &fileName);
    static QString customAppearanceDir();
    static QString previewStyleDir();
    static QString mindMapThemeDir();

    static QDir cacheRootDir();
    static QDir previewCacheDir();
    static QDir imagesCacheDir();
    static QDir publishCacheDir();
    static QDir runCacheDir();
    static QDir pageTemplatesCacheDir();
    static QDir defaultBackupDir();
    // The folder of site templates and blocks: $QUILLORY_RESOURCES_DIR when set,
    // else <exe dir>/../share/quillory when it exists, else <exe dir>/Resources.
    static QDir resourcesDir();
    static QDir translationsDir();

    static QString previewCachePath(const QString &documentPath);
    // The preview folder of one project (or, for a document outside every
    // project, of its folder): a folder of the preview cache named by the
    // MD5 of ownerFolder, so that a page shown for one project never lies
    // beside another's. The shared folders (previewSharedFolderNames) are
    // linked into it, for the pages load them by relative address.
    static QDir previewCacheDirOf(const QString &ownerFolder);
    // The page of the document in the preview folder of ownerFolder.
    static QString previewCachePath(const QString &ownerFolder, const QString &documentPath);
    // The folders of the preview cache every page may read: scripts, style
    // includes and style pictures.
    static QStringList previewSharedFolderNames();
    static QString cachedImagePath(const QUrl &url);
    static QString projectPublishCachePath(const QString &projectPath);
    static QString projectRunCachePath(const QString &projectPath);
    static QDir cleanProjectPageTemplatesCacheDir(const QString &projectPath);

    // Lower-case hexadecimal MD5 of the UTF-8 bytes of the key, used for cache names.
    static QString md5Name(const QString &key);

private:
    static QString appDataDir();
    static QDir ensureDir(const QString &path, const char *createdMessage);
};
