/*
 * Loads colour schemes from JSON files, keeps them by name and tracks which one is in use. One
 * table ties each colour's place in the file to its member and its fallback, and parsing, copying
 * and exporting all walk that table. Built-in schemes are loaded before the user's, so that they
 * can hold on to their names and lend colours to user files that are not fully readable. The
 * current scheme is chosen from the preferences on first use. A mutex guards the colours and the
 * current pointer, and other threads should take a snapshot by value in place of a scheme pointer.
 */
#include "appearance/scheme/Appearance.h"

#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

const QString Appearance::SYSTEM_APPEARANCE_DIR = QStringLiteral(":/appearances/");
// Names the scheme used when the preferred one is missing and the one that lends its colours to
// damaged user files. It must match the base name of a file directly in SYSTEM_APPEARANCE_DIR,
// because currentSnapshot() builds the path from both.
const QString Appearance::DEFAULT_APPEARANCE = QStringLiteral("Light");

// Null until a scheme is first selected, and again after the selected object is destroyed;
// current() then selects anew.
Appearance *Appearance::m_current = nullptr;
// Holds the names in loading order, beside m_cache, which has no order. add() and remove() change
// both together. Neither is covered by the colour mutex, so both belong to a single thread.
QStringList Appearance::m_names;
QHash<QString, Appearance *> Appearance::m_cache;
// Collects translated messages about damaged user files until takeLoadNotices() fetches them.
QStringList Appearance::m_loadNotices;

namespace {

// One colour of the file format: where it lies, which member holds it and the
// colour it falls back to. Entries are in file order, so a fallback always
// names a colour that was read before.
struct ColorEntry
{
    // The name outside the file format: the key in toHash(), in colorKeys() and in the lists of
    // unreadable colours. It has to be unique, while "background" as a key occurs in many groups.
    const char *flatKey;
    // Null for colours at the top level of the file. A subgroup is looked up inside the group, so
    // it makes sense only together with one.
    const char *group;
    const char *subgroup;
    const char *key;
    QColor Appearance::*member;
    // Null when the colour has no substitute; if such a colour is missing, it is reported as
    // unreadable.
    QColor Appearance::*fallback;
};

// To add a colour, add its row below the row of its fallback. Fallbacks can chain: with only
// "background" set to "#202020", topToolbarBackground takes that value and
// topToolbarButtonBackground then takes it from topToolbarBackground. Moving the last row above
// the other two would make it read a colour that is not set yet.
const ColorEntry COLORS[] = {
    {"foreground", nullptr, nullptr, "foreground", &Appearance::foreground, nullptr},
    {"foregroundDisabled", nullptr, nullptr, "foregroundDisabled", &Appearance::foregroundDisabled, nullptr},
    {"foregroundError", nullptr, nullptr, "foregroundError", &Appearance::foregroundError, nullptr},
    {"foregroundWarning", nullptr, nullptr, "foregroundWarning", &Appearance::foregroundWarning, nullptr},
    {"foregroundSelectedFocused", nullptr, nullptr, "foregroundSelectedFocused", &Appearance::foregroundSelectedFocused, nullptr},
    {"foregroundSelectedNoFocus", nullptr, nullptr, "foregroundSelectedNoFocus", &Appearance::foregroundSelectedNoFocus, nullptr},
    {"foregroundActivated", nullptr, nullptr, "foregroundActivated", &Appearance::foregroundActivated, nullptr},
    {"background", nullptr, nullptr, "background", &Appearance::background, nullptr},
    {"backgroundSelectedFocused", nullptr, nullptr, "backgroundSelectedFocused", &Appearance::backgroundSelectedFocused, nullptr},
    {"backgroundSelectedNoFocus", nullptr, nullptr, "backgroundSelectedNoFocus", &Appearance::backgroundSelectedNoFocus, nullptr},
    {"treeBranchIconColor", nullptr, nullptr, "treeBranchIconColor", &Appearance::treeBranchIconColor, nullptr},
    {"separatorColor", nullptr, nullptr, "separatorColor", &Appearance::separatorColor, nullptr},
    {"splitterColor", nullptr, nullptr, "splitterColor", &Appearance::splitterColor, nullptr},
    {"dragAndDropHighlightColor", nullptr, nullptr, "dragAndDropHighlightColor", &Appearance::dragAndDropHighlightColor, nullptr},
    {"colorOrange", nullptr, nullptr, "colorOrange", &Appearance::colorOrange, nullptr},
    {"colorGreen", nullptr, nullptr, "colorGreen", &Appearance::colorGreen, nullptr},
    {"colorLightGreen", nullptr, nullptr, "colorLightGreen", &Appearance::colorLightGreen, nullptr},
    {"colorBrown", nullptr, nullptr, "colorBrown", &Appearance::colorBrown, nullptr},
    {"colorPurple", nullptr, nullptr, "colorPurple", &Appearance::colorPurple, nullptr},
    {"colorBlue", nullptr, nullptr, "colorBlue", &Appearance::colorBlue, nullptr},
    {"colorYellow", nullptr, nullptr, "colorYellow", &Appearance::colorYellow, nullptr},
    {"colorRed", nullptr, nullptr, "colorRed", &Appearance::colorRed, nullptr},
    {"colorPink", nullptr, nullptr, "colorPink", &Appearance::colorPink, nullptr},
    {"checkBoxBackground", "checkBox", nullptr, "background", &Appearance::checkBoxBackground, nullptr},
    {"checkBoxBorderColor", "checkBox", nullptr, "borderColor", &Appearance::checkBoxBorderColor, nullptr},
    {"checkBoxBorderColorHovered", "checkBox", nullptr, "borderColorHovered", &Appearance::checkBoxBorderColorHovered, nullptr},
    {"checkBoxBorderColorFocused", "checkBox", nullptr, "borderColorFocused", &Appearance::checkBoxBorderColorFocused, nullptr},
    {"comboBoxBackground", "comboBox", nullptr, "background", &Appearance::comboBoxBackground, nullptr},
    {"comboBoxBorderColor", "comboBox", nullptr, "borderColor", &Appearance::comboBoxBorderColor, nullptr},
    {"comboBoxBorderColorHovered", "comboBox", nullptr, "borderColorHovered", &Appearance::comboBoxBorderColorHovered, nullptr},
    {"comboBoxBorderColorFocused", "comboBox", nullptr, "borderColorFocused", &Appearance::comboBoxBorderColorFocused, nullptr},
    {"comboBoxBorderColorError", "comboBox", nullptr, "borderColorError", &Appearance::comboBoxBorderColorError, nullptr},
    {"buttonForeground", "button", nullptr, "foreground", &Appearance::buttonForeground, nullptr},
    {"buttonForegroundDisabled", "button", nullptr, "foregroundDisabled", &Appearance::buttonForegroundDisabled, nullptr},
    {"buttonForegroundPrimary", "button", nullptr, "foregroundPrimary", &Appearance::buttonForegroundPrimary, nullptr},
    {"buttonForegroundHovered", "button", nullptr, "foregroundHovered", &Appearance::buttonForegroundHovered, nullptr},
    {"buttonForegroundPressed", "button", nullptr, "foregroundPressed", &Appearance::buttonForegroundPressed, nullptr},
    {"buttonBackground", "button", nullptr, "background", &Appearance::buttonBackground, nullptr},
    {"buttonBackgroundDisabled", "button", nullptr, "backgroundDisabled", &Appearance::buttonBackgroundDisabled, nullptr},
    {"buttonBackgroundPrimary", "button", nullptr, "backgroundPrimary", &Appearance::buttonBackgroundPrimary, nullptr},
    {"buttonBackgroundHovered", "button", nullptr, "backgroundHovered", &Appearance::buttonBackgroundHovered, nullptr},
    {"buttonBackgroundPressed", "button", nullptr, "backgroundPressed", &Appearance::buttonBackgroundPressed, nullptr},
    {"buttonBorderColor", "button", nullptr, "borderColor", &Appearance::buttonBorderColor, nullptr},
    {"buttonBorderColorDisabled", "button", nullptr, "borderColorDisabled", &Appearance::buttonBorderColorDisabled, nullptr},
    {"buttonBorderColorPrimary", "button", nullptr, "borderColorPrimary", &Appearance::buttonBorderColorPrimary, nullptr},
    {"buttonBorderColorHovered", "button", nullptr, "borderColorHovered", &Appearance::buttonBorderColorHovered, nullptr},
    {"buttonBorderColorPressed", "button", nullptr, "borderColorPressed", &Appearance::buttonBorderColorPressed, nullptr},
    {"textBoxBackground", "textBox", nullptr, "background", &Appearance::textBoxBackground, nullptr},
    {"textBoxBackgroundSelected", "textBox", nullptr, "backgroundSelected", &Appearance::textBoxBackgroundSelected, nullptr},
    {"textBoxBorderColor", "textBox", nullptr, "borderColor", &Appearance::textBoxBorderColor, nullptr},
    {"textBoxBorderColorHovered", "textBox", nullptr, "borderColorHovered", &Appearance::textBoxBorderColorHovered, nullptr},
    {"textBoxBorderColorFocused", "textBox", nullptr, "borderColorFocused", &Appearance::textBoxBorderColorFocused, nullptr},
    {"textBoxBorderColorError", "textBox", nullptr, "borderColorError", &Appearance::textBoxBorderColorError, nullptr},
    {"scrollBarForeground", "scrollBar", nullptr, "foreground", &Appearance::scrollBarForeground, nullptr},
    {"scrollBarBackground", "scrollBar", nullptr, "background", &Appearance::scrollBarBackground, nullptr},
    {"topToolbarForeground", "topToolbar", nullptr, "foreground", &Appearance::topToolbarForeground, &Appearance::foreground},
    {"topToolbarBackground", "topToolbar", nullptr, "background", &Appearance::topToolbarBackground, &Appearance::background},
    {"topToolbarLayoutSwitcherForeground", "topToolbar", "layoutSwitcher", "foreground", &Appearance::topToolbarLayoutSwitcherForeground, &Appearance::foreground},
    {"topToolbarLayoutSwitcherBackground", "topToolbar", "layoutSwitcher", "background", &Appearance::topToolbarLayoutSwitcherBackground, &Appearance::buttonBackground},
    {"topToolbarLayoutSwitcherBackgroundHovered", "topToolbar", "layoutSwitcher", "backgroundHovered", &Appearance::topToolbarLayoutSwitcherBackgroundHovered, &Appearance::buttonBackgroundHovered},
    {"topToolbarLayoutSwitcherBackgroundChecked", "topToolbar", "layoutSwitcher", "backgroundChecked", &Appearance::topToolbarLayoutSwitcherBackgroundChecked, &Appearance::buttonBackgroundPressed},
    {"topToolbarLayoutSwitcherBorderColor", "topToolbar", "layoutSwitcher", "borderColor", &Appearance::topToolbarLayoutSwitcherBorderColor, &Appearance::buttonBorderColor},
    {"topToolbarButtonForeground", "topToolbar", "button", "foreground", &Appearance::topToolbarButtonForeground, nullptr},
    {"topToolbarButtonForegroundSelected", "topToolbar", "button", "foregroundSelected", &Appearance::topToolbarButtonForegroundSelected, nullptr},
    {"topToolbarButtonBackground", "topToolbar", "button", "background", &Appearance::topToolbarButtonBackground, &Appearance::topToolbarBackground},
    {"topToolbarButtonBackgroundHovered", "topToolbar", "button", "backgroundHovered", &Appearance::topToolbarButtonBackgroundHovered, nullptr},
    {"topToolbarButtonBackgroundPressed", "topToolbar", "button", "backgroundPressed", &Appearance::topToolbarButtonBackgroundPressed, nullptr},
    {"topToolbarButtonBorderColor", "topToolbar", "button", "borderColor", &Appearance::topToolbarButtonBorderColor, &Appearance::topToolbarBackground},
    {"topToolbarButtonBorderColorHovered", "topToolbar", "button", "borderColorHovered", &Appearance::topToolbarButtonBorderColorHovered, nullptr},
    {"topToolbarButtonBorderColorPressed", "topToolbar", "button", "borderColorPressed", &Appearance::topToolbarButtonBorderColorPressed, nullptr},
    {"tabBarForeground", "tabBar", nullptr, "foreground", &Appearance::tabBarForeground, &Appearance::foreground},
    {"tabBarForegroundSelected", "tabBar", nullptr, "foregroundSelected", &Appearance::tabBarForegroundSelected, &Appearance::foregroundSelectedFocused},
    {"tabBarBackground", "tabBar", nullptr, "background", &Appearance::tabBarBackground, &Appearance::background},
    {"tabBarBackgroundHovered", "tabBar", nullptr, "backgroundHovered", &Appearance::tabBarBackgroundHovered, &Appearance::tabBarBackground},
    {"tabBarBackgroundSelected", "tabBar", nullptr, "backgroundSelected", &Appearance::tabBarBackgroundSelected, &Appearance::tabBarBackground},
    {"tabBarBorderColor", "tabBar", nullptr, "borderColor", &Appearance::tabBarBorderColor, &Appearance::tabBarBackground},
    {"tabBarBorderColorHovered", "tabBar", nullptr, "borderColorHovered", &Appearance::tabBarBorderColorHovered, &Appearance::tabBarBackground},
    {"tabBarBorderColorSelected", "tabBar", nullptr, "borderColorSelected", &Appearance::tabBarBorderColorSelected, &Appearance::tabBarBackground},
    {"tabBarCloseIconColor", "tabBar", nullptr, "closeIconColor", &Appearance::tabBarCloseIconColor, &Appearance::tabBarForeground},
    {"leftPanelForeground", "leftPanel", nullptr, "foreground", &Appearance::leftPanelForeground, &Appearance::foreground},
    {"leftPanelForegroundSelectedFocused", "leftPanel", nullptr, "foregroundSelectedFocused", &Appearance::leftPanelForegroundSelectedFocused, &Appearance::foregroundSelectedFocused},
    {"leftPanelForegroundSelectedNoFocus", "leftPanel", nullptr, "foregroundSelectedNoFocus", &Appearance::leftPanelForegroundSelectedNoFocus, &Appearance::foregroundSelectedNoFocus},
    {"leftPanelBackground", "leftPanel", nullptr, "background", &Appearance::leftPanelBackground, &Appearance::background},
    {"leftPanelBackgroundSelectedFocused", "leftPanel", nullptr, "backgroundSelectedFocused", &Appearance::leftPanelBackgroundSelectedFocused, &Appearance::backgroundSelectedFocused},
    {"leftPanelBackgroundSelectedNoFocus", "leftPanel", nullptr, "backgroundSelectedNoFocus", &Appearance::leftPanelBackgroundSelectedNoFocus, &Appearance::backgroundSelectedNoFocus},
    {"leftPanelButtonForeground", "leftPanel", "button", "foreground", &Appearance::leftPanelButtonForeground, &Appearance::leftPanelForeground},
    {"leftPanelButtonForegroundDefault", "leftPanel", "button", "foregroundDefault", &Appearance::leftPanelButtonForegroundDefault, &Appearance::leftPanelForeground},
    {"leftPanelButtonBackground", "leftPanel", "button", "background", &Appearance::leftPanelButtonBackground, &Appearance::leftPanelBackground},
    {"leftPanelButtonBackgroundDefault", "leftPanel", "button", "backgroundDefault", &Appearance::leftPanelButtonBackgroundDefault, &Appearance::leftPanelBackground},
    {"leftPanelButtonBackgroundHovered", "leftPanel", "button", "backgroundHovered", &Appearance::leftPanelButtonBackgroundHovered, &Appearance::leftPanelBackground},
    {"leftPanelButtonBackgroundPressed", "leftPanel", "button", "backgroundPressed", &Appearance::leftPanelButtonBackgroundPressed, &Appearance::leftPanelBackground},
    {"leftPanelButtonBorderColor", "leftPanel", "button", "borderColor", &Appearance::leftPanelButtonBorderColor, &Appearance::leftPanelBackground},
    {"leftPanelButtonBorderColorHovered", "leftPanel", "button", "borderColorHovered", &Appearance::leftPanelButtonBorderColorHovered, &Appearance::leftPanelBackground},
    {"leftPanelButtonBorderColorPressed", "leftPanel", "button", "borderColorPressed", &Appearance::leftPanelButtonBorderColorPressed, &Appearance::leftPanelBackground},
    {"leftPanelScrollBarForeground", "leftPanel", "scrollBar", "foreground", &Appearance::leftPanelScrollBarForeground, &Appearance::scrollBarForeground},
    {"leftPanelScrollBarBackground", "leftPanel", "scrollBar", "background", &Appearance::leftPanelScrollBarBackground, &Appearance::scrollBarBackground},
    {"workspaceForeground", "workspace", nullptr, "foreground", &Appearance::workspaceForeground, &Appearance::foreground},
    {"workspaceForegroundSelected", "workspace", nullptr, "foregroundSelected", &Appearance::workspaceForegroundSelected, &Appearance::foregroundSelectedFocused},
    {"workspaceBackground", "workspace", nullptr, "background", &Appearance::workspaceBackground, &Appearance::background},
    {"workspaceBackgroundSelected", "workspace", nullptr, "backgroundSelected", &Appearance::workspaceBackgroundSelected, &Appearance::backgroundSelectedFocused},
    {"workspaceTextCursorColorFocused", "workspace", nullptr, "textCursorColorFocused", &Appearance::workspaceTextCursorColorFocused, &Appearance::colorBlue},
    {"workspaceTextCursorColorNoFocus", "workspace", nullptr, "textCursorColorNoFocus", &Appearance::workspaceTextCursorColorNoFocus, &Appearance::foregroundDisabled},
    {"workspacePopupBackground", "workspace", "popup", "background", &Appearance::workspacePopupBackground, nullptr},
    {"workspacePopupBackgroundHovered", "workspace", "popup", "backgroundHovered", &Appearance::workspacePopupBackgroundHovered, nullptr},
    {"workspacePopupBackgroundPressed", "workspace", "popup", "backgroundPressed", &Appearance::workspacePopupBackgroundPressed, nullptr},
    {"workspacePopupIconColor", "workspace", "popup", "iconColor", &Appearance::workspacePopupIconColor, nullptr},
    {"workspacePopupIconColorDisabled", "workspace", "popup", "iconColorDisabled", &Appearance::workspacePopupIconColorDisabled, nullptr},
    {"workspaceScrollBarForeground", "workspace", "scrollBar", "foreground", &Appearance::workspaceScrollBarForeground, &Appearance::scrollBarForeground},
    {"workspaceScrollBarBackground", "workspace", "scrollBar", "background", &Appearance::workspaceScrollBarBackground, &Appearance::scrollBarBackground},
    {"rightPanelForeground", "rightPanel", nullptr, "foreground", &Appearance::rightPanelForeground, &Appearance::foreground},
    {"rightPanelForegroundSelected", "rightPanel", nullptr, "foregroundSelected", &Appearance::rightPanelForegroundSelected, &Appearance::foregroundSelectedFocused},
    {"rightPanelBackground", "rightPanel", nullptr, "background", &Appearance::rightPanelBackground, &Appearance::background},
    {"rightPanelBackgroundSelected", "rightPanel", nullptr, "backgroundSelected", &Appearance::rightPanelBackgroundSelected, &Appearance::backgroundSelectedFocused},
    {"rightPanelScrollBarForeground", "rightPanel", "scrollBar", "foreground", &Appearance::rightPanelScrollBarForeground, &Appearance::scrollBarForeground},
    {"rightPanelScrollBarBackground", "rightPanel", "scrollBar", "background", &Appearance::rightPanelScrollBarBackground, &Appearance::scrollBarBackground},
    {"statusBarForeground", "statusBar", nullptr, "foreground", &Appearance::statusBarForeground, &Appearance::foreground},
    {"statusBarBackground", "statusBar", nullptr, "background", &Appearance::statusBarBackground, &Appearance::background},
    {"statusBarButtonForeground", "statusBar", "button", "foreground", &Appearance::statusBarButtonForeground, nullptr},
    {"statusBarButtonForegroundSelected", "statusBar", "button", "foregroundSelected", &Appearance::statusBarButtonForegroundSelected, nullptr},
    {"statusBarButtonBackground", "statusBar", "button", "background", &Appearance::statusBarButtonBackground, &Appearance::statusBarBackground},
    {"statusBarButtonBackgroundHovered", "statusBar", "button", "backgroundHovered", &Appearance::statusBarButtonBackgroundHovered, nullptr},
    {"statusBarButtonBackgroundPressed", "statusBar", "button", "backgroundPressed", &Appearance::statusBarButtonBackgroundPressed, nullptr},
    {"statusBarButtonBackgroundHighlight", "statusBar", "button", "backgroundHighlight", &Appearance::statusBarButtonBackgroundHighlight, nullptr},
    {"statusBarButtonBorderColor", "statusBar", "button", "borderColor", &Appearance::statusBarButtonBorderColor, &Appearance::statusBarBackground},
    {"statusBarButtonBorderColorHovered", "statusBar", "button", "borderColorHovered", &Appearance::statusBarButtonBorderColorHovered, nullptr},
    {"statusBarButtonBorderColorPressed", "statusBar", "button", "borderColorPressed", &Appearance::statusBarButtonBorderColorPressed, nullptr},
};

// Guards the colours of every scheme and the current pointer against reads
// from other threads while the GUI thread re-parses or switches schemes.
QMutex &colorsMutex()
{
    // This mutex is not recursive. Code that holds it must call the "Unlocked" methods, because
    // toHash() or isDark() would wait for the lock forever.
    static QMutex mutex;
    return mutex;
}

QJsonObject objectOf(const QJsonObject &parent, const char *name)
{
    // A missing group, or one that is not an object, becomes an empty object. Its colours then
    // count as absent and can still use their fallbacks.
    const QJsonValue value = parent.value(QLatin1String(name));
    return value.isObject() ? value.toObject() : QJsonObject();
}

// Returns an empty object for text that is not JSON or whose top level is not an object. Callers
// that must tell this from a real but empty "{}" pass ok.
QJsonObject parseObject(QString text, bool *ok = nullptr)
{
    // A leading byte order mark is dropped so that it does not reach the JSON parser as part of
    // the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (ok)
        *ok = document.isObject();
    return document.isObject() ? document.object() : QJsonObject();
}

// Turns the automatic setting into the dark or light scheme's name by asking the system at each
// call; other names pass through. Cache lookups need the resolved name, because the automatic
// setting is a choice and not a scheme of its own.
QString resolvedName(const QString &name)
{
    if (name == PreferencesData::AUTOMATIC)
        return MacUtils::isDarkMode() ? PreferencesData::GENERAL_APPEARANCE_DARK
                                      : PreferencesData::GENERAL_APPEARANCE_LIGHT;
    return name;
}

} // namespace

Appearance::Appearance(QObject *parent)
    : QObject(parent)
{
}

Appearance::~Appearance()
{
    // Clearing the pointer under the lock keeps currentSnapshot() on another thread from picking
    // up this object once its destruction has got past this point.
    QMutexLocker locker(&colorsMutex());
    if (m_current == this)
        m_current = nullptr;
}

// Returns the scheme in use and loads the schemes on the first call. The pointer is read without
// the lock, so this is for the GUI thread, where schemes are switched; other threads use
// currentSnapshot(). The result is null only if the default scheme is not in the cache either.
Appearance *Appearance::current()
{
    if (!m_current)
        loadFromPreferences();
    if (!m_current) {
        // The preference names a scheme that no longer exists (a user file
        // removed while the program was closed): start with the default.
        Appearance *fallback = m_cache.value(DEFAULT_APPEARANCE);
        QtLog::warning() << "Appearance::current - using appearance: " << DEFAULT_APPEARANCE;
        QMutexLocker locker(&colorsMutex());
        m_current = fallback;
    }
    return m_current;
}

void Appearance::loadFromPreferences()
{
    const QString name = resolvedName(PreferencesData::get()->generalAppearance());
    // The folders are read only while the cache is empty, so a later call just switches schemes.
    // The order matters: the user pass needs the built-in schemes in m_cache to detect taken names
    // and to borrow the default's colours.
    if (m_cache.isEmpty()) {
        loadSystemAppearances();
        loadCustomAppearances();
    }
    if (Appearance *appearance = m_cache.value(name)) {
        {
            // The lock covers just the pointer change and is released before the message is
            // logged.
            QMutexLocker locker(&colorsMutex());
            m_current = appearance;
        }
        QtLog::debug() << "Appearance::loadFromPreferences " << "- use appearance: " << name;
    } else {
        // m_current is left alone here. At start it is still null, which sends current() to the
        // default scheme; after a reload() the scheme used before stays in use.
        QtLog::critical() << "Appearance::loadFromPreferences " << "- no appearance found: " << name;
    }
}

// Emptying the cache is what makes loadFromPreferences() read the folders again. Until it selects
// a scheme, m_current points to the object from before. Pointers taken from get() earlier do not
// follow to the newly read objects and should be fetched again.
void Appearance::reload()
{
    m_names.clear();
    m_cache.clear();
    loadFromPreferences();
}

QStringList Appearance::names()
{
    return m_names;
}

bool Appearance::contains(const QString &name)
{
    return m_names.contains(name);
}

// Looks a scheme up without making it current. The automatic setting is resolved first, and an
// unknown name gives the light scheme; null comes back only if that one is not loaded.
Appearance *Appearance::get(const QString &name)
{
    const QString resolved = resolvedName(name);
    if (Appearance *appearance = m_cache.value(resolved))
        return appearance;
    return m_cache.value(PreferencesData::GENERAL_APPEARANCE_LIGHT);
}

// Registers a scheme under a name. A name that is already known keeps its place in the list and
// from then on leads to the new object.
void Appearance::add(const QString &name, Appearance *appearance)
{
    if (!m_names.contains(name))
        m_names.append(name);
    m_cache.insert(name, appearance);
}

// Takes the scheme out of both containers at once, so lookups no longer find it; an unknown name
// changes nothing.
void Appearance::remove(const QString &name)
{
    if (!m_names.contains(name))
        return;
    m_names.removeAll(name);
    // Deletion waits for the event loop, so code further up the call stack can finish with the
    // pointer. If this was the current scheme, the destructor resets m_current and the next
    // current() chooses again from the preferences.
    if (Appearance *appearance = m_cache.take(name))
        appearance->deleteLater();
}

void Appearance::loadSystemAppearances()
{
    loadFromFolder(SYSTEM_APPEARANCE_DIR, true);
}

void Appearance::loadCustomAppearances()
{
    loadFromFolder(PathUtils::customAppearanceDir(), false);
}

// Reads each JSON file below the folder and registers it under its base name. Built-in files are
// taken as they are. User files are skipped if a built-in scheme has the name, and otherwise
// checked, because a damaged one is shown with borrowed colours and reported. Of two user files
// with the same name, the one read later is used.
void Appearance::loadFromFolder(const QString &folder, bool builtIn)
{
    QDirIterator it(folder, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || !path.endsWith(QLatin1String(".json")))
            continue;
        // Only the last suffix is cut, so "Night.v2.json" gives the name "Night.v2".
        const QString name = info.completeBaseName();
        if (!builtIn) {
            // A user file never takes the place of a built-in scheme: the
            // built-in ones must stay available whatever the user folder holds.
            const Appearance *existing = m_cache.value(name);
            if (existing && existing->isBuiltIn()) {
                QtLog::warning() << "Appearance::loadCustomAppearances - skipped, a built-in appearance has this name: "
                                 << path;
                continue;
            }
        }
        Appearance *appearance = fromJsonFile(path);
        appearance->m_builtIn = builtIn;
        // setJsonStr() does not tell whether the text was JSON at all, so it is parsed once more.
        // The two cases differ: a broken file borrows all colours, a readable one only those it
        // lacks, and the user gets a different message for each.
        bool valid = false;
        parseObject(appearance->jsonStr(), &valid);
        // Lists what is still without a colour after the fallbacks, so a colour that is absent but
        // has a readable fallback does not make the file count as damaged.
        const QStringList unreadable = appearance->unreadableColorKeys();
        if ((!valid || !unreadable.isEmpty()) && !builtIn) {
            // Every colour that cannot be read would show black, the whole
            // window with it: show the default's colours instead, and keep
            // the text so that it can still be mended.
            QtLog::warning() << "Appearance::loadCustomAppearances - not a valid appearance file, using the colours of "
                             << DEFAULT_APPEARANCE << ": " << path;
            // Colours the file sets readably are kept.
            if (const Appearance *fallback = m_cache.value(DEFAULT_APPEARANCE))
                appearance->copyColorsFrom(*fallback, valid ? unreadable : QStringList());
            // Names five keys at most, to keep the message short: with seven unreadable colours
            // the first five are shown, followed by an ellipsis.
            const QString shown = unreadable.size() > 5
                ? QStringList(unreadable.mid(0, 5)).join(QStringLiteral(", ")) + QStringLiteral(", …")
                : unreadable.join(QStringLiteral(", "));
            // Each arg() call gets all its values together, so they are filled in at once and a
            // "%1" inside a file name or path is not taken for a placeholder. Only the message for
            // readable JSON lists the keys, as the other case affects all of them.
            m_loadNotices << (valid ? QCoreApplication::translate("Appearance",
                                                                  "The appearance \"%1\" has colours that cannot be "
                                                                  "read (%2): these are shown in the colours of \"%3\" "
                                                                  "until its file \"%4\" is mended.")
                                          .arg(name, shown, DEFAULT_APPEARANCE, path)
                                    : QCoreApplication::translate("Appearance",
                                                                  "The appearance file \"%1\" cannot be read: the "
                                                                  "appearance \"%2\" is shown in the colours of "
                                                                  "\"%3\" until it is mended.")
                                          .arg(path, name, DEFAULT_APPEARANCE));
        }
        // A damaged user scheme is registered as well, so it stays selectable and its text can be
        // reached through jsonStr().
        add(name, appearance);
    }
}

// Makes a scheme without registering it; call add() to have it found by name. The application
// object owns it, so it lives until the program ends unless it is deleted earlier. Text that
// cannot be read still gives an object, with every colour reported as unreadable.
Appearance *Appearance::fromJsonStr(const QString &jsonStr)
{
    auto *appearance = new Appearance(QCoreApplication::instance());
    appearance->setJsonStr(jsonStr);
    return appearance;
}

Appearance *Appearance::fromJsonFile(const QString &path)
{
    return fromJsonStr(FileUtils::readFileToString(path, nullptr, "UTF-8"));
}

// Styles a button by hand while it is held down. Both handlers replace the button's own style
// sheet, and release sets it to empty, so a button passed here should not carry a sheet of its
// own. With the button as context object, the connections end when it is destroyed.
void Appearance::fixPushButton(QAbstractButton *button)
{
    if (!button)
        return;
    connect(
        button, &QAbstractButton::pressed, button,
        [button]() {
            // Looked up at each press and not captured at connection time, so the button follows a
            // later change of scheme.
            const Appearance *appearance = current();
            if (!appearance)
                return;
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %2; background-color: %3; }")
                                      .arg(appearance->buttonForegroundPressed.name(),
                                           appearance->buttonBorderColorPressed.name(),
                                           appearance->buttonBackgroundPressed.name()));
        },
        Qt::DirectConnection);
    // With the button's own sheet empty, the sheets of its parents and of the application decide
    // its look again.
    connect(
        button, &QAbstractButton::released, button, [button]() { button->setStyleSheet(QString()); },
        Qt::DirectConnection);
}

void Appearance::fixPushButtons(const QList<QAbstractButton *> &buttons)
{
    // Null entries are allowed, since fixPushButton() ignores them.
    for (QAbstractButton *button : buttons)
        fixPushButton(button);
}

// Gives other threads the current colours and the dark flag as plain values, so they keep no
// pointer to a scheme that may be parsed again or deleted. Both values are taken under one lock
// and therefore describe the same state.
Appearance::Snapshot Appearance::currentSnapshot()
{
    {
        // The inner block ends the lock before the default scheme is built. setJsonStr(),
        // toHash(), isDark() and the destructor of that object each take the same mutex and would
        // block if it were still held.
        QMutexLocker locker(&colorsMutex());
        if (m_current)
            return Snapshot{m_current->toHashUnlocked(), m_current->isDarkUnlocked()};
    }
    // No scheme was made current yet (the GUI thread always does so at start):
    // answer with the default scheme, read here.
    QtLog::warning() << "Appearance::currentSnapshot - no current appearance, using " << DEFAULT_APPEARANCE;
    // A local object with no parent given, unlike those from fromJsonStr(): it belongs to the
    // calling thread and is gone on return. It is neither registered nor made current, so the
    // cache and m_current stay untouched.
    Appearance fallback;
    fallback.setJsonStr(FileUtils::readFileToString(SYSTEM_APPEARANCE_DIR + DEFAULT_APPEARANCE + QStringLiteral(".json")));
    return Snapshot{fallback.toHash(), fallback.isDark()};
}

// The same keys that toHash() delivers, but in table order, which a hash does not keep.
QStringList Appearance::colorKeys()
{
    QStringList keys;
    for (const ColorEntry &entry : COLORS)
        keys.append(QLatin1String(entry.flatKey));
    return keys;
}

// Replaces the text and all colours of this scheme. Nothing of the old colours survives: a key
// that is missing now gets its fallback or becomes invalid. For example, {"background": "#202020"}
// gives tabBarBackground the same value through its fallback, while checkBoxBackground has none
// and goes on the unreadable list.
void Appearance::setJsonStr(const QString &jsonStr)
{
    // Parsing needs no shared state, so it is done before the lock is taken, and readers on other
    // threads wait only for the assignments.
    const QJsonObject root = parseObject(jsonStr);
    QMutexLocker locker(&colorsMutex());
    // Kept exactly as given even if it is not valid JSON, so that an editor can show it for
    // mending.
    m_jsonStr = jsonStr;
    m_unreadableColorKeys.clear();
    for (const ColorEntry &entry : COLORS) {
        QJsonObject object = root;
        if (entry.group)
            object = objectOf(object, entry.group);
        if (entry.subgroup)
            object = objectOf(object, entry.subgroup);
        // An absent key or a value that is not a string gives an empty string, which is no valid
        // colour and is handled like a misspelt one.
        const QString value = object.value(QLatin1String(entry.key)).toString();
        QColor color;
        if (QColor::isValidColor(value))
            color.setNamedColor(value);
        // Takes the fallback's value as just set in this same pass. If that colour is invalid too,
        // this one stays invalid and both are listed: an unreadable "background" also puts an
        // absent statusBarBackground on the list.
        if (!color.isValid() && entry.fallback)
            color = this->*(entry.fallback);
        if (!color.isValid())
            m_unreadableColorKeys << QLatin1String(entry.flatKey);
        // Invalid colours are stored as well, so a value from an earlier text does not linger.
        this->*(entry.member) = color;
    }
}

QStringList Appearance::takeLoadNotices()
{
    // Swapping empties the shared list in the same step, so each notice is handed out once.
    QStringList notices;
    notices.swap(m_loadNotices);
    return notices;
}

// Copies the colours named by their flat keys. An empty list means all colours and not none, so a
// caller with nothing to copy must not call this. The text and the list of unreadable keys keep
// describing this scheme's own file.
void Appearance::copyColorsFrom(const Appearance &other, const QStringList &onlyKeys)
{
    if (&other == this)
        return;
    // One mutex serves all schemes, so this single lock covers reading the other scheme and
    // writing this one.
    QMutexLocker locker(&colorsMutex());
    for (const ColorEntry &entry : COLORS) {
        if (onlyKeys.isEmpty() || onlyKeys.contains(QLatin1String(entry.flatKey)))
            this->*(entry.member) = other.*(entry.member);
    }
}

QString Appearance::jsonStr() const
{
    // The text as it was set, not rebuilt from the colours; after copyColorsFrom() the two can
    // differ.
    return m_jsonStr;
}

bool Appearance::isBuiltIn() const
{
    // loadFromFolder() relies on this flag to keep user files from replacing built-in schemes.
    return m_builtIn;
}

bool Appearance::isDark() const
{
    QMutexLocker locker(&colorsMutex());
    return isDarkUnlocked();
}

// For callers that already hold the colour mutex. A scheme is dark when red, green and blue of its
// background are all below 127: "#7e7e7e" (126 each) is dark, "#7f7f7f" (127 each) is not, and
// neither is "#00007f", where blue alone reaches the limit.
bool Appearance::isDarkUnlocked() const
{
    // An invalid colour reads as black here.
    const QColor color = background.isValid() ? background : QColor(Qt::black);
    return color.red() < 127 && color.green() < 127 && color.blue() < 127;
}

// Returns a copy that stays valid when the scheme changes later. Not to be called with the colour
// mutex held; toHashUnlocked() is for that.
QVariantHash Appearance::toHash() const
{
    QMutexLocker locker(&colorsMutex());
    return toHashUnlocked();
}

// For callers that already hold the colour mutex. Each flat key is present in the result even if
// its colour is invalid, so a style sheet template finds a value for every colour it names.
QVariantHash Appearance::toHashUnlocked() const
{
    QVariantHash hash;
    hash.reserve(int(std::size(COLORS)));
    for (const ColorEntry &entry : COLORS) {
        const QColor &color = this->*(entry.member);
        // name() writes "#rrggbb" without the alpha channel, so "#80ff0000" is exported as
        // "#ff0000". Black stands in for an invalid colour, matching isDarkUnlocked().
        hash.insert(QLatin1String(entry.flatKey),
                    color.isValid() ? color.name() : QStringLiteral("#000000"));
    }
    return hash;
}
