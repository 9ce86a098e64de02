#pragma once

#include <QDir>
#include <QString>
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
