/*
 * Finds the style sheet a document is previewed in and copies the files the preview pages need
 * into the cache. A document's own style is tried first, then the preferred default, and a user
 * sheet must also pass a syntax scan before its path is given out. Built-in styles win over user
 * files of the same name throughout. The list of built-in names and the set of files already
 * warned about are shared between threads and guarded by one mutex, while user styles are looked
 * up on disk at each call.
 */
#include "appearance/preview/PreviewStyle.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <functional>

const QString PreviewStyle::DEFAULT_STYLE = QStringLiteral("Github");
const QString PreviewStyle::SYSTEM_STYLE_DIR = QStringLiteral(":/template/html5/styles/");

PreviewStyle *PreviewStyle::m_instance = nullptr;
QStringList PreviewStyle::m_systemStyles;

namespace {

const QString CSS_SUFFIX = QStringLiteral(".css");

// A function-local static is initialised once even when several threads arrive together. It guards
// m_systemStyles and the warned set in usableOrDefault().
QMutex &stateMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList styleNames(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isFile() && path.endsWith(CSS_SUFFIX, Qt::CaseInsensitive))
            names.append(it.fileInfo().completeBaseName());
    }
    names.sort(Qt::CaseSensitive);
    return names;
}

// Copies the files of a resource folder that pass the filter into one folder
// of the preview cache, sub-folders flattened.
void copyIntoCache(const QString &source, const QString &targetName, const std::function<bool(const QString &)> &accept,
                   bool asText)
{
    const QDir target(PathUtils::previewCacheDir().filePath(targetName));
    QDirIterator it(source, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile() || !accept(path))
            continue;
        // The folder is made when the first accepted file turns up, so a source without matches
        // leaves no empty folder behind.
        if (!target.exists()) {
            QDir().mkpath(target.absolutePath());
            QtLog::debug() << "Created directory: " << target.absolutePath();
        }
        // Only the file name is kept, so of two accepted files with the same name in different
        // sub-folders the later one overwrites the earlier.
        const QString targetPath = target.filePath(it.fileInfo().fileName());
        // Images must go through the byte branch, because decoding them as UTF-8 and encoding them
        // again would damage them.
        if (asText)
            FileUtils::writeStringToFile(targetPath, FileUtils::readFileToString(path, nullptr, "UTF-8"), "UTF-8");
        else
            FileUtils::writeByteArrayToFile(targetPath, FileUtils::readFileToByteArray(path));
    }
}

} // namespace

PreviewStyle::PreviewStyle(QObject *parent)
    : QObject(parent)
{
}

PreviewStyle *PreviewStyle::get()
{
    if (!m_instance) {
        m_instance = new PreviewStyle(QCoreApplication::instance());
        QtLog::debug() << "PreviewStyle::get - created new PreviewStyle instance.";
        // These run once, with the creation of the instance; later calls of get() leave the cache
        // as it is.
        prepareScripts();
        prepareCssIncludes();
        prepareStyleImages();
    }
    return m_instance;
}

QStringList PreviewStyle::systemStyles()
{
    QMutexLocker locker(&stateMutex());
    // Resources do not change while the program runs, so one scan is enough. customStyles() scans
    // each time because the user's folder can change.
    if (m_systemStyles.isEmpty())
        m_systemStyles = styleNames(SYSTEM_STYLE_DIR);
    return m_systemStyles;
}

QStringList PreviewStyle::customStyles()
{
    QStringList names = styleNames(PathUtils::previewStyleDir());
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString &name) { return isBuiltIn(name); }),
                names.end());
    // The scan covers sub-folders, so the same base name can turn up more than once.
    names.removeDuplicates();
    return names;
}

QString PreviewStyle::systemStylePath(const QString &name)
{
    return SYSTEM_STYLE_DIR + name + CSS_SUFFIX;
}

QString PreviewStyle::customStylePath(const QString &name)
{
    return QDir(PathUtils::previewStyleDir()).filePath(name + CSS_SUFFIX);
}

bool PreviewStyle::isBuiltIn(const QString &name)
{
    // An empty name would otherwise be looked up as a file called just ".css".
    return !name.isEmpty() && QFileInfo(systemStylePath(name)).isFile();
}

bool PreviewStyle::contains(const QString &name)
{
    return isBuiltIn(name) || (!name.isEmpty() && QFileInfo(customStylePath(name)).isFile());
}

QString PreviewStyle::verify(const QString &name)
{
    return contains(name) ? name : DEFAULT_STYLE;
}

QString PreviewStyle::existingStylePath(const QString &name)
{
    // A built-in style is never replaced by a user file of the same name.
    if (isBuiltIn(name))
        return systemStylePath(name);
    if (!name.isEmpty() && QFileInfo(customStylePath(name)).isFile())
        return customStylePath(name);
    return QString();
}

QString PreviewStyle::stylePathForDocument(const QString &projectPath, const QString &documentPath)
{
    // An empty path means "nothing chosen yet". It stays empty when the document has no metadata,
    // no style is set for it, or the chosen style no longer exists, and each of these leads to the
    // preferred default.
    QString path;
    if (!projectPath.isEmpty() && QFileInfo(projectPath).isDir()) {
        const auto database = ProjectConfigDatabase::create(projectPath);
        if (const FileMetadata::Ptr metadata = database->fileMetadataDao.findByFullPath(documentPath))
            path = existingStylePath(metadata->previewStyle());
    }
    // verify() replaces a missing preferred style by DEFAULT_STYLE, so the lookup works with a
    // name that exists.
    if (path.isEmpty())
        path = existingStylePath(verify(PreferencesData::get()->previewDefaultStyle()));
    return usableOrDefault(path);
}

QString PreviewStyle::usableOrDefault(const QString &path)
{
    // Built-in sheets skip the scan; user files are read and checked on each call, so a mended
    // file is picked up at once.
    if (path.startsWith(SYSTEM_STYLE_DIR))
        return path;
    bool ok = false;
    const QString css = FileUtils::readFileToString(path, &ok, "UTF-8");
    if (ok && isUsableCss(css))
        return path;

    // A broken user style would show the page unstyled or half styled: show
    // it in the default style and say so once per file.
    static QSet<QString> warned;
    {
        QMutexLocker locker(&stateMutex());
        if (!warned.contains(path)) {
            warned.insert(path);
            QtLog::warning() << "PreviewStyle::stylePathForDocument - not a usable style sheet, using " << DEFAULT_STYLE
                             << ": " << path;
        }
    }
    const QString preferred = PreferencesData::get()->previewDefaultStyle();
    // The preferred style is taken only if it is built in. A user style there could be the very
    // file that has just failed.
    return systemStylePath(isBuiltIn(preferred) ? preferred : DEFAULT_STYLE);
}

// Scans once from left to right, tracking the open quote and the brace depth. Braces inside
// strings and comments do not count, so a rule with content: "}" still balances.
bool PreviewStyle::isUsableCss(const QString &css)
{
    if (css.trimmed().isEmpty() || css.contains(QChar(0)))
        return false;
    int depth = 0;
    QChar quote;
    for (int i = 0; i < css.size(); ++i) {
        const QChar c = css.at(i);
        if (!quote.isNull()) {
            // Skips the character after a backslash, so an escaped quote does not end the string
            // and an escaped line end is allowed.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\n'))
                return false; // a string may not run over a line end
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < css.size() && css.at(i + 1) == QLatin1Char('*')) {
            const int end = css.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            // Checked at each brace, because "} {" would end at depth 0 although it closes a block
            // that was never opened.
            if (--depth < 0)
                return false;
        }
    }
    return depth == 0 && quote.isNull();
}

void PreviewStyle::saveCustomStyleContent(const QString &name, const QString &css)
{
    // The text is stored unchecked; usableOrDefault() judges it when a document is shown.
    FileUtils::writeStringToFile(customStylePath(name), css, "UTF-8");
}

QString PreviewStyle::newStyleInitialContent()
{
    return FileUtils::readFileToString(QStringLiteral(":/template/html5/new_style.css"), nullptr, "UTF-8");
}

void PreviewStyle::prepareScripts()
{
    copyIntoCache(QStringLiteral(":/template/html5/scripts"), QStringLiteral("scripts"),
                  [](const QString &path) { return path.endsWith(QLatin1String(".js"), Qt::CaseInsensitive); }, true);
}

void PreviewStyle::prepareCssIncludes()
{
    copyIntoCache(QStringLiteral(":/template/html5/inc"), QStringLiteral("inc"),
                  [](const QString &path) { return path.endsWith(CSS_SUFFIX, Qt::CaseInsensitive); }, true);
}

void PreviewStyle::prepareStyleImages()
{
    // Takes every file whatever its suffix, and copies it as bytes.
    copyIntoCache(QStringLiteral(":/template/html5/img"), QStringLiteral("img"), [](const QString &) { return true; },
                  false);
}
