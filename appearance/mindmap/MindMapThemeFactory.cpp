/*
 * Reads theme JSON files from the resources and from the user's folder into one map keyed by name,
 * with a separate name list for each group. Built-in themes have to be loaded first, because the
 * user pass checks names against them and borrows the default theme for files it cannot parse. The
 * static path and content functions look at the files themselves, while contains() and getTheme()
 * answer from what was loaded. A theme file written after loading is therefore not seen by the
 * lookups until add() or reload() runs.
 */
#include "appearance/mindmap/MindMapThemeFactory.h"

#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>

// Has to match the base name of a built-in file, since it is the key used in m_themes for both
// fallbacks.
const QString MindMapThemeFactory::DEFAULT_THEME_NAME = QStringLiteral("Colorful Clear");
const QString MindMapThemeFactory::SYSTEM_THEME_DIR = QStringLiteral(":/mindmap/themes/");

MindMapThemeFactory *MindMapThemeFactory::m_instance = nullptr;

namespace {

const QString JSON_SUFFIX = QStringLiteral(".json");

// Accepts names with or without the suffix: "Ocean" becomes "Ocean.json", while "Ocean.JSON" stays
// as it is.
QString withSuffix(const QString &name)
{
    return name.endsWith(JSON_SUFFIX, Qt::CaseInsensitive) ? name : name + JSON_SUFFIX;
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

MindMapThemeFactory::MindMapThemeFactory(QObject *parent)
    : QObject(parent)
{
    loadSystemThemes();
    loadCustomThemes();
}

MindMapThemeFactory *MindMapThemeFactory::get()
{
    // The application object becomes the parent and so the owner, which is why it must exist
    // before the first call.
    if (!m_instance) {
        m_instance = new MindMapThemeFactory(QCoreApplication::instance());
        QtLog::debug() << "MindmapTheme::get - created new MindmapTheme instance.";
    }
    return m_instance;
}

QString MindMapThemeFactory::defaultThemeName()
{
    return DEFAULT_THEME_NAME;
}

QStringList MindMapThemeFactory::names()
{
    // Sorts the stored lists in place, hence the non-const method. The order is case-sensitive, so
    // "Zebra" comes before "apple".
    m_systemNames.sort(Qt::CaseSensitive);
    m_customNames.sort(Qt::CaseSensitive);
    return m_systemNames + m_customNames;
}

bool MindMapThemeFactory::contains(const QString &name) const
{
    return m_systemNames.contains(name) || m_customNames.contains(name);
}

TreeCanvasTheme MindMapThemeFactory::getTheme(const QString &name) const
{
    const auto it = m_themes.constFind(name);
    if (it != m_themes.constEnd())
        return it.value();
    // If the default theme was not loaded either, this yields a default-constructed theme.
    return m_themes.value(DEFAULT_THEME_NAME);
}

bool MindMapThemeFactory::isBuiltIn(const QString &name)
{
    return isFile(systemThemePath(name));
}

QString MindMapThemeFactory::themePath(const QString &name)
{
    // The built-in path is tried first, in line with loadCustomThemes(), where a built-in name
    // also wins.
    if (isFile(systemThemePath(name)))
        return systemThemePath(name);
    if (isFile(customThemePath(name)))
        return customThemePath(name);
    return QString();
}

QString MindMapThemeFactory::systemThemePath(const QString &name)
{
    return SYSTEM_THEME_DIR + withSuffix(name);
}

QString MindMapThemeFactory::customThemePath(const QString &name)
{
    return QDir(PathUtils::mindMapThemeDir()).filePath(withSuffix(name));
}

QString MindMapThemeFactory::loadThemeContent(const QString &name)
{
    const QString path = themePath(name);
    return path.isEmpty() ? QString() : FileUtils::readFileToString(path, nullptr, "UTF-8");
}

bool MindMapThemeFactory::saveCustomThemeContent(const QString &name, const QString &jsonStr)
{
    // Writes the file only. The loaded theme of that name stays unchanged until add() or reload().
    return FileUtils::writeStringToFile(customThemePath(name), jsonStr, "UTF-8");
}

TreeCanvasTheme MindMapThemeFactory::fromJsonFile(const QString &path)
{
    return TreeCanvasTheme::fromJsonStr(FileUtils::readFileToString(path, nullptr, "UTF-8"));
}

// Adding a known name replaces its theme and keeps one list entry. Both groups share m_themes, so
// a name should belong to one group only.
void MindMapThemeFactory::add(const QString &name, const TreeCanvasTheme &theme, bool custom)
{
    QStringList &list = custom ? m_customNames : m_systemNames;
    if (!list.contains(name))
        list.append(name);
    m_themes.insert(name, theme);
}

void MindMapThemeFactory::reload()
{
    m_systemNames.clear();
    m_customNames.clear();
    m_themes.clear();
    // Same order as in the constructor, built-in themes before the user's.
    loadSystemThemes();
    loadCustomThemes();
}

void MindMapThemeFactory::loadSystemThemes()
{
    QtLog::debug() << "MindmapTheme::loadSystemThemes...";
    QDirIterator it(SYSTEM_THEME_DIR, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile() || !path.endsWith(JSON_SUFFIX, Qt::CaseInsensitive))
            continue;
        TreeCanvasTheme theme = fromJsonFile(path);
        theme.setBuiltIn(true);
        // completeBaseName() cuts only the last suffix: "Dark.v2.json" is registered as "Dark.v2".
        add(it.fileInfo().completeBaseName(), theme, false);
    }
}

void MindMapThemeFactory::loadCustomThemes()
{
    QtLog::debug() << "MindmapTheme::loadCustomThemes...";
    QDirIterator it(PathUtils::mindMapThemeDir(), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile() || !path.endsWith(JSON_SUFFIX, Qt::CaseInsensitive))
            continue;
        const QString name = it.fileInfo().completeBaseName();
        // The built-in themes stay what they are whatever the user folder holds.
        if (m_systemNames.contains(name)) {
            QtLog::warning() << "MindmapTheme::loadCustomThemes - skipped, a built-in theme has this name: " << path;
            continue;
        }
        const QString text = FileUtils::readFileToString(path, nullptr, "UTF-8");
        TreeCanvasTheme theme;
        // The top level must be an object; well-formed JSON that holds an array is turned down
        // too.
        if (QJsonDocument::fromJson(text.toUtf8()).isObject()) {
            theme = TreeCanvasTheme::fromJsonStr(text);
        } else {
            // Drawn in the default theme rather than in bare defaults; the file
            // itself is left alone, so loadThemeContent() still gives its text to mend.
            QtLog::warning() << "MindmapTheme::loadCustomThemes - not a valid theme file, using the look of "
                             << DEFAULT_THEME_NAME << ": " << path;
            theme = m_themes.value(DEFAULT_THEME_NAME);
        }
        // Needed for the borrowed default theme as well, whose copy still carries the built-in
        // mark.
        theme.setBuiltIn(false);
        add(name, theme, true);
    }
}
