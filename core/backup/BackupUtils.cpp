/*
 * Works out where backups live, names the snapshot folder of this process and looks after older
 * snapshots. Paths build on each other: backupRoot() picks the chosen or default folder,
 * backupCurrent() adds the run's time-stamped folder, and the sub-folder methods add one folder
 * for each kind of data. Methods without a path argument work on the current snapshot and create
 * what is missing; those taking a snapshot path create folders only when asked. The history
 * methods recognise snapshots by name, leave out the current one and trim the oldest when a new
 * snapshot folder is made.
 */
#include "BackupUtils.h"

#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <functional>

// These names are the layout on disk. Changing one would hide the matching data in snapshots
// already written.
const QString BackupUtils::USER_CONFIG_FILE_NAME = QStringLiteral("user_config");
const QString BackupUtils::APPEARANCE_DIR_NAME = QStringLiteral("appearance");
const QString BackupUtils::PREVIEW_STYLE_DIR_NAME = QStringLiteral("preview_style");
const QString BackupUtils::MINDMAP_THEME_DIR_NAME = QStringLiteral("mindmap_theme");
// Gives names such as "20240102_03_04_05_678". The fields have a fixed width and run from year to
// millisecond, so sorting the names as text sorts them by time. snapshotPattern() and the format
// in currentBackupName() have to stay in step with it.
const QString BackupUtils::SNAPSHOT_NAME_FORMAT = QStringLiteral("yyyyMMdd_hh_mm_ss_zzz");
// Counts older snapshots only; the folder of the current run comes on top, so 101 can exist.
const int BackupUtils::MAX_HISTORY_COUNT = 100;

const QStringList BackupUtils::APPEARANCE_BACKUP_SUFFIXES{QStringLiteral(".json")};
const QStringList BackupUtils::APPEARANCE_RESTORE_SUFFIXES{QStringLiteral(".json"), QStringLiteral(".html")};
const QStringList BackupUtils::PREVIEW_STYLE_BACKUP_SUFFIXES{QStringLiteral(".css")};
// Wider than the list used for copying: it serves to clean the folder and to find existing data,
// so .html files in a snapshot count there too.
const QStringList BackupUtils::PREVIEW_STYLE_DATA_SUFFIXES{QStringLiteral(".css"), QStringLiteral(".html")};
const QStringList BackupUtils::MINDMAP_THEME_SUFFIXES{QStringLiteral(".json")};

namespace {

// Taken while static objects are built, which is as close to the start of the
// process as the program gets; every backup of this run goes into one folder.
// Only the instant is taken then: its local time is written when a backup
// first asks (most runs make none), not before the program has begun.
const qint64 PROCESS_START_MSECS = QDateTime::currentMSecsSinceEpoch();

const QRegularExpression &snapshotPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\d{8}_\\d{2}_\\d{2}_\\d{2}_\\d{3}"));
    return pattern;
}

bool hasSuffix(const QString &fileName, const QStringList &suffixes)
{
    // Case is ignored, so "Dark.JSON" matches ".json". An empty list matches nothing.
    for (const QString &suffix : suffixes) {
        if (fileName.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString BackupUtils::currentBackupName()
{
    // Built on the first call and then fixed, so a later change of the time zone cannot split one
    // run over two folders.
    static const QString name =
        QDateTime::fromMSecsSinceEpoch(PROCESS_START_MSECS).toString(QStringLiteral("yyyyMMdd_hh_mm_ss_zzz"));
    return name;
}

namespace {

// Whether a file can be made in the folder (made when missing): tried, not
// read from its permissions, which do not bind every user alike.
bool backupFolderWritable(const QString &path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return false;
    // The X's are replaced to give an unused name, so no existing file is touched, and the probe
    // file is removed when the object goes out of scope.
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".write-check-XXXXXX")));
    return probe.open();
}

} // namespace

// Returns the chosen folder only when it cannot be written; an empty result means that none is
// chosen or that it works.
QString BackupUtils::unwritableChosenRoot()
{
    const QString rootPath = PreferencesData::get()->generalBackupDir();
    if (rootPath.isEmpty())
        return QString();
    // Tried once for each folder chosen while the program runs.
    static QString checked;
    static bool writable = true;
    // The first call always tries the folder, as rootPath is not empty here while "checked" still
    // is. The result then holds until another folder is chosen: a folder that becomes writable
    // later is noticed only after a switch away and back, or a restart.
    if (checked != rootPath) {
        checked = rootPath;
        writable = backupFolderWritable(rootPath);
        if (!writable)
            QtLog::warning() << "BackupUtils - the backup folder cannot be written, backups go to the default one: "
                             << rootPath;
    }
    return writable ? QString() : rootPath;
}

QDir BackupUtils::backupRoot()
{
    QString rootPath = PreferencesData::get()->generalBackupDir();
    if (rootPath.isEmpty() || !unwritableChosenRoot().isEmpty()) {
        // An empty path would name the working folder, and no backup could
        // be kept in one that cannot be written: the default root.
        rootPath = PathUtils::defaultBackupDir().absolutePath();
    }
    QDir root(rootPath);
    // A chosen folder was already made by the write test above, so this mostly serves the default
    // root, or a chosen one deleted since it was tried.
    if (!root.exists()) {
        QDir().mkpath(rootPath);
        QtLog::debug() << "Created backup root dir: " << root.absolutePath();
    }
    return root;
}

QDir BackupUtils::backupCurrent()
{
    QDir current(backupRoot().absoluteFilePath(currentBackupName()));
    if (!current.exists()) {
        QDir().mkpath(current.absolutePath());
        QtLog::debug() << "Created backup current dir: " << current.absolutePath();
        // Trimming happens only when the snapshot folder is new, not on each of the many calls
        // that ask for a path. The new folder is not in the history list, so it cannot be trimmed
        // itself.
        cleanBackupHistory();
    }
    return current;
}

QStringList BackupUtils::cleanBackupHistory()
{
    const QDir root = backupRoot();
    QStringList names = backupHistoryNames(root.absolutePath());
    if (names.size() > MAX_HISTORY_COUNT) {
        // The list arrives newest first; sorting it upwards puts the oldest names at the front.
        // With 103 snapshots removeCount is 3, and the entries 0 to 2 are removed.
        std::sort(names.begin(), names.end());
        const int removeCount = names.size() - MAX_HISTORY_COUNT;
        for (int i = 0; i < removeCount; ++i) {
            const QString path = root.absoluteFilePath(names.at(i));
            if (QDir(path).removeRecursively())
                QtLog::debug() << "BackupUtils::cleanBackupHistory - removed dir: " << path;
            else
                QtLog::debug() << "BackupUtils::cleanBackupHistory - failed to remove dir: " << path;
        }
    }
    return {};
}

QString BackupUtils::userConfigBackupPath()
{
    return backupCurrent().absoluteFilePath(USER_CONFIG_FILE_NAME);
}

// With create false this only builds the path, so looking into a snapshot does not change it. The
// file itself may be missing in either case.
QString BackupUtils::userConfigBackupPath(const QString &backupDataPath, bool create)
{
    QDir dir(backupDataPath);
    if (create && !dir.exists()) {
        QDir().mkpath(dir.absolutePath());
        QtLog::debug() << "Created backup dir: " << dir.absolutePath();
    }
    return dir.absoluteFilePath(USER_CONFIG_FILE_NAME);
}

QString BackupUtils::subDir(const QString &backupDataPath, const QString &name, bool create,
                            const char *createdMessage)
{
    QDir dir(QDir(backupDataPath).absoluteFilePath(name));
    if (create && !dir.exists()) {
        QDir().mkpath(dir.absolutePath());
        QtLog::debug() << createdMessage << dir.absolutePath();
    }
    return dir.absolutePath();
}

QString BackupUtils::appearanceBackupDir(const QString &backupDataPath, bool create)
{
    return subDir(backupDataPath, APPEARANCE_DIR_NAME, create, "Created backup appearance dir: ");
}

QString BackupUtils::previewStyleBackupDir(const QString &backupDataPath, bool create)
{
    return subDir(backupDataPath, PREVIEW_STYLE_DIR_NAME, create, "Created backup preview style dir: ");
}

QString BackupUtils::mindMapThemeBackupDir(const QString &backupDataPath, bool create)
{
    return subDir(backupDataPath, MINDMAP_THEME_DIR_NAME, create, "Created backup mindmap theme dir: ");
}

// This and the next two methods go through backupCurrent(), so merely asking for the path can
// create the snapshot and trim the history.
QString BackupUtils::appearanceBackupDir()
{
    return appearanceBackupDir(backupCurrent().absolutePath(), true);
}

QString BackupUtils::previewStyleBackupDir()
{
    return previewStyleBackupDir(backupCurrent().absolutePath(), true);
}

QString BackupUtils::mindMapThemeBackupDir()
{
    return mindMapThemeBackupDir(backupCurrent().absolutePath(), true);
}

QStringList BackupUtils::filesBelow(const QString &dirPath, const QStringList &suffixes)
{
    QStringList files;
    // A missing folder gives an empty list, so callers need not check whether a snapshot has this
    // kind of data.
    if (dirPath.isEmpty() || !QFileInfo(dirPath).isDir())
        return files;
    // Folders that are symbolic links are not entered, as the iterator is not told to follow them.
    // Hidden files are not listed either.
    QDirIterator it(dirPath, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (hasSuffix(it.fileName(), suffixes))
            files.append(path);
    }
    // The file system gives entries in no fixed order; sorting makes copies, logs and reports
    // repeatable.
    files.sort();
    return files;
}

void BackupUtils::removeFilesBelow(const QString &dirPath, const QStringList &suffixes, const char *context)
{
    // The list is complete before the first removal, so the folder is not changed while it is
    // being walked. Sub-folders and files with other suffixes stay.
    for (const QString &path : filesBelow(dirPath, suffixes)) {
        if (QFile::remove(path))
            QtLog::debug() << context << " - removed file: " << path;
        else
            QtLog::debug() << context << " - failed to remove file: " << path;
    }
}

void BackupUtils::cleanAppearanceBackupDir()
{
    removeFilesBelow(appearanceBackupDir(), APPEARANCE_BACKUP_SUFFIXES, "BackupUtils::cleanAppearanceBackupDir");
}

void BackupUtils::cleanPreviewStyleBackupDir()
{
    removeFilesBelow(previewStyleBackupDir(), PREVIEW_STYLE_DATA_SUFFIXES, "BackupUtils::cleanPreviewStyleBackupDir");
}

void BackupUtils::cleanMindMapThemeBackupDir()
{
    removeFilesBelow(mindMapThemeBackupDir(), MINDMAP_THEME_SUFFIXES, "BackupUtils::cleanMindMapThemeBackupDir");
}

bool BackupUtils::hasBackupData(const QString &rootPath)
{
    const QDir root(rootPath);
    if (rootPath.isEmpty() || !root.exists())
        return false;
    // The current run's snapshot is not in this list, so only data from other runs counts. A
    // snapshot with empty folders does not count, and the search ends at the first one that holds
    // something.
    for (const QString &name : backupHistoryNames(rootPath)) {
        const QString snapshot = root.absoluteFilePath(name);
        if (QFileInfo::exists(userConfigBackupPath(snapshot, false)))
            return true;
        if (!filesBelow(appearanceBackupDir(snapshot, false), APPEARANCE_BACKUP_SUFFIXES).isEmpty()
            || !filesBelow(previewStyleBackupDir(snapshot, false), PREVIEW_STYLE_DATA_SUFFIXES).isEmpty()
            || !filesBelow(mindMapThemeBackupDir(snapshot, false), MINDMAP_THEME_SUFFIXES).isEmpty())
            return true;
    }
    return false;
}

QStringList BackupUtils::backupHistoryNames(const QString &rootPath)
{
    QStringList names;
    if (rootPath.isEmpty())
        return names;
    // Linked folders are left out: trimming removes history folders with all
    // their content, which must never reach outside the root.
    const QStringList entries
        = QDir(rootPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : entries) {
        // Leaving out the current run keeps its folder from being trimmed or taken for an earlier
        // backup.
        if (name != currentBackupName() && isSnapshotName(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), std::greater<QString>());
    return names;
}

QStringList BackupUtils::backupHistoryNames()
{
    return backupHistoryNames(backupRoot().absolutePath());
}

// The folder name tells when the run started, while later backups of that run write into the same
// folder. The newest file time therefore tells when data was last saved; it is an invalid
// QDateTime when the snapshot holds no data.
QDateTime BackupUtils::lastBackupTime(const QString &backupDataPath)
{
    QStringList files;
    const QString userConfig = userConfigBackupPath(backupDataPath, false);
    if (QFileInfo(userConfig).isFile())
        files.append(userConfig);
    files += filesBelow(appearanceBackupDir(backupDataPath, false), APPEARANCE_BACKUP_SUFFIXES);
    files += filesBelow(previewStyleBackupDir(backupDataPath, false), PREVIEW_STYLE_DATA_SUFFIXES);
    files += filesBelow(mindMapThemeBackupDir(backupDataPath, false), MINDMAP_THEME_SUFFIXES);

    QDateTime latest;
    for (const QString &path : files) {
        const QDateTime modified = QFileInfo(path).lastModified();
        if (!latest.isValid() || modified > latest)
            latest = modified;
    }
    return latest;
}

QDateTime BackupUtils::backupHistoryTime(const QString &name)
{
    // Reads the local time back from the name. A name that does not fit the format gives an
    // invalid QDateTime.
    return QDateTime::fromString(name, SNAPSHOT_NAME_FORMAT);
}

bool BackupUtils::isSnapshotName(const QString &name)
{
    return snapshotPattern().match(name).hasMatch();
}

bool BackupUtils::isSnapshotFolderIn(const QString &rootPath, const QString &backupDataPath)
{
    if (rootPath.isEmpty() || backupDataPath.isEmpty())
        return false;
    const QFileInfo snapshot(QDir::cleanPath(backupDataPath));
    if (snapshot.isSymLink() || !snapshot.isDir() || !isSnapshotName(snapshot.fileName()))
        return false;
    // Links in both paths are resolved before comparing. If "/home/backups" links to "/data/b", a
    // snapshot reached through it has the parent "/data/b", which equals the resolved root.
    const QString canonicalRoot = QFileInfo(rootPath).canonicalFilePath();
    const QString canonicalParent = QFileInfo(snapshot.canonicalFilePath()).absolutePath();
    // The parent must be the root itself, so a folder deeper down is refused. The resolved root is
    // empty when the root does not exist, and that is refused as well.
    return !canonicalRoot.isEmpty() && canonicalParent == canonicalRoot;
}
