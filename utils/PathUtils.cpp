/*
 * Works out where the application keeps its data, caches, backups and resources, and creates the
 * folders it writes to. The data and cache accessors join a name to appDataDir or cacheRootDir and
 * pass it to ensureDir, so asking for a cache folder creates its parents too. What belongs to one
 * document, project or image is named with the help of md5Name. Resources and translations are
 * only looked up, not created.
 */
#include "PathUtils.h"

#include "QtLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

// The location depends on the application and organisation names set on QCoreApplication, so these
// must be set before the first path is asked for.
QString PathUtils::appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QDir PathUtils::ensureDir(const QString &path, const char *createdMessage)
{
    QDir dir(path);
    if (!dir.exists()) {
        QDir().mkpath(path);
        QtLog::debug() << createdMessage << dir.absolutePath();
    }
    return dir;
}

// Gives 32 hexadecimal digits for a key of any length, so a path with slashes becomes one plain
// file name. The key is hashed as it stands: /a/b and /a/b/ give different names.
QString PathUtils::md5Name(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString PathUtils::appConfigDbPath(const QString &fileName)
{
    const QDir dir = ensureDir(appDataDir(), "Created directory: ");
    return dir.filePath(fileName);
}

QString PathUtils::customAppearanceDir()
{
    return ensureDir(appDataDir() + QStringLiteral("/appearance"), "Created appearance dir: ").absolutePath();
}

QString PathUtils::previewStyleDir()
{
    return ensureDir(appDataDir() + QStringLiteral("/preview_style"), "Created preview style dir: ").absolutePath();
}

QString PathUtils::mindMapThemeDir()
{
    return ensureDir(appDataDir() + QStringLiteral("/mindmap_theme"), "Created mindmap theme dir: ").absolutePath();
}

QDir PathUtils::cacheRootDir()
{
    return ensureDir(appDataDir() + QStringLiteral("/cache"), "Created cache root dir: ");
}

QDir PathUtils::previewCacheDir()
{
    return ensureDir(cacheRootDir().filePath(QStringLiteral("preview_cache")), "Created preview cache dir: ");
}

QDir PathUtils::imagesCacheDir()
{
    return ensureDir(cacheRootDir().filePath(QStringLiteral("images_cache")), "Created images cache dir: ");
}

QDir PathUtils::publishCacheDir()
{
    return ensureDir(cacheRootDir().filePath(QStringLiteral("publish_cache")), "Created publish cache dir: ");
}

QDir PathUtils::runCacheDir()
{
    return ensureDir(cacheRootDir().filePath(QStringLiteral("run_cache")), "Created run cache dir: ");
}

QDir PathUtils::pageTemplatesCacheDir()
{
    return ensureDir(cacheRootDir().filePath(QStringLiteral("page_templates")), "Created page_templates cache dir: ");
}

QDir PathUtils::defaultBackupDir()
{
    const QDir dir = ensureDir(QDir::homePath() + QStringLiteral("/qy-backup"), "Created default backup dir: ");
    return QDir(dir.absolutePath());
}

QDir PathUtils::resourcesDir()
{
    // Read on each call and ahead of the stored lookup, so the variable wins whenever it is set;
    // its folder is not tested for existence.
    const QString fromEnv = qEnvironmentVariable("QUILLORY_RESOURCES_DIR");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv);
    const QString exeDir = QCoreApplication::applicationDirPath();
    // Asked for every template and partial of an export: which of the two
    // folders is there is looked up once per program location.
    static QMutex mutex;
    static QString lookedUpFor;
    static QString found;
    const QMutexLocker locker(&mutex);
    // The null test forces the first lookup even when exeDir is empty, since a null QString
    // compares equal to an empty one.
    if (lookedUpFor.isNull() || lookedUpFor != exeDir) {
        // For /opt/q/bin this tests /opt/q/bin/../share/quillory and stores /opt/q/share/quillory.
        // The answer is kept while the program location stays the same, so a folder that appears
        // later is not noticed.
        const QString installed = exeDir + QStringLiteral("/../share/quillory");
        found = QDir(installed).exists() ? QDir::cleanPath(installed) : exeDir + QStringLiteral("/Resources");
        lookedUpFor = exeDir;
    }
    return QDir(found);
}

QDir PathUtils::translationsDir()
{
    return QDir(resourcesDir().filePath(QStringLiteral("translations")));
}

QString PathUtils::previewCachePath(const QString &documentPath)
{
    return previewCacheDir().filePath(md5Name(documentPath) + QStringLiteral(".html"));
}

QStringList PathUtils::previewSharedFolderNames()
{
    return {QStringLiteral("scripts"), QStringLiteral("inc"), QStringLiteral("img")};
}

QDir PathUtils::previewCacheDirOf(const QString &ownerFolder)
{
    const QDir cache = previewCacheDir();
    // The path is cleaned before hashing, so that /a/b and /a/b/ share one folder.
    const QDir dir = ensureDir(cache.filePath(md5Name(QDir::cleanPath(ownerFolder))), "Created project preview dir: ");
    for (const QString &name : previewSharedFolderNames()) {
        const QString link = dir.filePath(name);
        // exists() follows links and is false for one whose target is missing, so isSymLink() is
        // asked as well; otherwise linking would be tried again over the old link.
        if (QFileInfo(link).isSymLink() || QFileInfo::exists(link))
            continue;
        // Relative, so that the link follows the cache when the home moves.
        // Another thread may have made the same link meanwhile.
        if (!QFile::link(QStringLiteral("../") + name, link) && !QFileInfo(link).isSymLink())
            QtLog::warning() << "PathUtils::previewCacheDirOf - could not link " << name << " into " << dir.path();
    }
    return dir;
}

QString PathUtils::previewCachePath(const QString &ownerFolder, const QString &documentPath)
{
    return previewCacheDirOf(ownerFolder).filePath(md5Name(documentPath) + QStringLiteral(".html"));
}

QString PathUtils::cachedImagePath(const QUrl &url)
{
    return imagesCacheDir().filePath(md5Name(url.toString()));
}

namespace {
QString lastComponent(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}
} // namespace

QString PathUtils::projectPublishCachePath(const QString &projectPath)
{
    // The hash keeps two projects apart that are both called site but lie in different places.
    // Only publish_cache is created here, not the project's own folder in it.
    return publishCacheDir().filePath(lastComponent(projectPath) + QLatin1Char('_') + md5Name(projectPath));
}

QString PathUtils::projectRunCachePath(const QString &projectPath)
{
    return runCacheDir().filePath(lastComponent(projectPath) + QLatin1Char('_') + md5Name(projectPath));
}

QDir PathUtils::cleanProjectPageTemplatesCacheDir(const QString &projectPath)
{
    QDir dir(pageTemplatesCacheDir().filePath(md5Name(projectPath)));
    // removeRecursively() also reports success for a missing folder; the exists() test keeps a
    // removal from being logged then.
    if (dir.exists() && dir.removeRecursively())
        QtLog::debug() << "Removed page tempaltes cache dir: " << dir;
    QDir().mkpath(dir.path());
    QtLog::debug() << "Created directory: " << dir.absolutePath();
    return dir;
}
