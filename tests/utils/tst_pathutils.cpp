/*
 * Checks the paths PathUtils hands out: data folders that exist as soon as they are asked for,
 * cache names derived from an MD5 of the key, and the resource folder taken from the environment.
 * The data function calls the folder getters, so the folders have been requested before the test
 * body looks for them on disk. The name tests compare strings, while the cleaning test calls the
 * same function twice on one real folder. The environment test changes a variable of the whole
 * process and puts the old value back at its end.
 */
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

class TstPathUtils : public QObject
{
    Q_OBJECT

private slots:
    void foldersAreCreatedOnDemand_data();
    void foldersAreCreatedOnDemand();
    void cacheNamesFollowTheKeyExactly();
    void projectCacheFoldersDifferByHash();
    void trailingSlashGivesEmptyNamePart();
    void cleanPageTemplatesCacheEmptiesFolder();
    void resourcesDirHonoursEnvironment();
};

void TstPathUtils::foldersAreCreatedOnDemand_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("appearance") << PathUtils::customAppearanceDir() << "/appearance";
    QTest::newRow("preview style") << PathUtils::previewStyleDir() << "/preview_style";
    QTest::newRow("mindmap theme") << PathUtils::mindMapThemeDir() << "/mindmap_theme";
    QTest::newRow("preview cache") << PathUtils::previewCacheDir().absolutePath() << "/cache/preview_cache";
    QTest::newRow("images cache") << PathUtils::imagesCacheDir().absolutePath() << "/cache/images_cache";
    QTest::newRow("publish cache") << PathUtils::publishCacheDir().absolutePath() << "/cache/publish_cache";
    QTest::newRow("run cache") << PathUtils::runCacheDir().absolutePath() << "/cache/run_cache";
    QTest::newRow("page templates") << PathUtils::pageTemplatesCacheDir().absolutePath() << "/cache/page_templates";
}

void TstPathUtils::foldersAreCreatedOnDemand()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCOMPARE(path, appData + suffix);
    QVERIFY(QDir(path).exists());
    // The folder must lie under the home that TestEnvironment reports, so a run that resolved to
    // some other home fails here.
    QVERIFY(path.startsWith(TestEnvironment::homePath()));
}

// The key is hashed as written, with no case folding: "/p/Notes.md" and "/p/notes.md" get
// different names. Asking for a path must not create the file.
void TstPathUtils::cacheNamesFollowTheKeyExactly()
{
    const QString a = PathUtils::previewCachePath(QStringLiteral("/p/Notes.md"));
    QCOMPARE(a, PathUtils::previewCachePath(QStringLiteral("/p/Notes.md")));
    QVERIFY(a != PathUtils::previewCachePath(QStringLiteral("/p/notes.md")));
    // md5("/p/Notes.md")
    QVERIFY(a.endsWith(PathUtils::md5Name(QStringLiteral("/p/Notes.md")) + QStringLiteral(".html")));
    QCOMPARE(PathUtils::md5Name(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QVERIFY(!QFile::exists(a));
}

// Both projects end in "Blog", so the hash of the full path is what keeps their caches apart.
void TstPathUtils::projectCacheFoldersDifferByHash()
{
    const QString one = PathUtils::projectRunCachePath(QStringLiteral("/a/Blog"));
    const QString two = PathUtils::projectRunCachePath(QStringLiteral("/b/Blog"));
    QVERIFY(one != two);
    QVERIFY(QFileInfo(one).fileName().startsWith(QStringLiteral("Blog_")));
    QCOMPARE(QFileInfo(one).fileName(), QStringLiteral("Blog_") + PathUtils::md5Name(QStringLiteral("/a/Blog")));
    QVERIFY(PathUtils::projectPublishCachePath(QStringLiteral("/a/Blog")).contains(QStringLiteral("/publish_cache/Blog_")));
}

// The readable part is what follows the last slash. For "/a/Blog/" that is empty, so the folder
// name starts with the underscore.
void TstPathUtils::trailingSlashGivesEmptyNamePart()
{
    const QString path = PathUtils::projectRunCachePath(QStringLiteral("/a/Blog/"));
    QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1Char('_')));
}

void TstPathUtils::cleanPageTemplatesCacheEmptiesFolder()
{
    const QString project = QStringLiteral("/some/project");
    QDir dir = PathUtils::cleanProjectPageTemplatesCacheDir(project);
    QVERIFY(dir.exists());
    QFile f(dir.filePath(QStringLiteral("stale.html")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The same key leads to the same folder, so this second call meets stale.html and has to
    // remove it while keeping the folder itself.
    dir = PathUtils::cleanProjectPageTemplatesCacheDir(project);
    QVERIFY(dir.exists());
    QVERIFY(dir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TstPathUtils::resourcesDirHonoursEnvironment()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("res"));
    const QByteArray old = qgetenv("QUILLORY_RESOURCES_DIR");
    qputenv("QUILLORY_RESOURCES_DIR", dir.toUtf8());
    QCOMPARE(PathUtils::resourcesDir().absolutePath(), dir);
    QCOMPARE(PathUtils::translationsDir().absolutePath(), dir + QStringLiteral("/translations"));
    qunsetenv("QUILLORY_RESOURCES_DIR");
    // Both answers are asked for in one process, so resourcesDir() has to read the variable again
    // on a later call and cannot keep its first result.
    QCOMPARE(PathUtils::resourcesDir().absolutePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/Resources"));
    qputenv("QUILLORY_RESOURCES_DIR", old);
}

QUILLORY_TEST_MAIN_CORE(TstPathUtils)
#include "tst_pathutils.moc"
