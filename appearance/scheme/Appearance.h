#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantHash>

class QAbstractButton;

// A named colour scheme read from a JSON file, and, through its static members,
// the registry of every loaded scheme with the current one.
//
// Each colour is a public member named by its flat key: the JSON path of group
// names and key joined in lower camel case ("topToolbar" / "layoutSwitcher" /
// "backgroundHovered" gives topToolbarLayoutSwitcherBackgroundHovered). A colour
// left out of the file, or one that does not parse, takes the value of its
// fallback colour when it has one, and is invalid otherwise.
//
// The registry lives on the GUI thread. Other threads take a consistent copy of
// the current colours through currentSnapshot().
class Appearance : public QObject
{
    Q_OBJECT

public:
    // The current scheme's flat colour map and darkness, copied at one moment.
    struct Snapshot
    {
        QVariantHash colors;
        bool dark = false;
    };

    static const QString SYSTEM_APPEARANCE_DIR;
    // The scheme that stands in for unknown names and unreadable files.
    static const QString DEFAULT_APPEARANCE;

    explicit Appearance(QObject *parent = nullptr);
    ~Appearance() override;

    // The current scheme; fills the registry on first use. Never null once the
    // built-in schemes are registered.
    static Appearance *current();
    static void loadFromPreferences();
    static void reload();
    static QStringList names();
    static bool contains(const QString &name);
    // "Automatic" follows the system's light or dark mode; an unknown name gives "Light".
    static Appearance *get(const QString &name);
    static void add(const QString &name, Appearance *appearance);
    static void remove(const QString &name);
    static void loadSystemAppearances();
    static void loadCustomAppearances();
    static Appearance *fromJsonStr(const QString &jsonStr);
    // What loading the user's appearance files found amiss since the last
    // call (files that are no JSON, or hold colours that cannot be read,
    // shown in the default scheme's colours instead), one sentence each.
    static QStringList takeLoadNotices();
    // The colours of the text last set that could not be read ("group.key").
    QStringList unreadableColorKeys() const { return m_unreadableColorKeys; }
    static Appearance *fromJsonFile(const QString &path);

    // While the button is held down its style sheet shows the current scheme's
    // pressed colours; after release the style sheet is empty.
    static void fixPushButton(QAbstractButton *button);
    static void fixPushButtons(const QList<QAbstractButton *> &buttons);

    // Safe to call from any thread.
    static Snapshot currentSnapshot();

    // The flat keys of all colours, in file order.
    static QStringList colorKeys();

    void setJsonStr(const QString &jsonStr);
    QString jsonStr() const;
    bool isBuiltIn() const;
    bool isDark() const;
    // Flat key → "#rrggbb" (lower case, alpha dropped; "#000000" for an invalid colour).
    QVariantHash toHash() const;

    QColor foreground;
    QColor foregroundDisabled;
    QColor foregroundError;
    QColor foregroundWarning;
    QColor foregroundSelectedFocused;
    QColor foregroundSelectedNoFocus;
    QColor foregroundActivated;
    QColor background;
    QColor backgroundSelectedFocused;
    QColor backgroundSelectedNoFocus;
    QColor treeBranchIconColor;
    QColor separatorColor;
    QColor splitterColor;
    QColor dragAndDropHighlightColor;
    QColor colorOrange;
    QColor colorGreen;
    QColor colorLightGreen;
    QColor colorBrown;
    QColor colorPurple;
    QColor colorBlue;
    QColor colorYellow;
    QColor colorRed;
    QColor colorPink;
    QColor checkBoxBackground;
    QColor checkBoxBorderColor;
    QColor checkBoxBorderColorHovered;
    QColor checkBoxBorderColorFocused;
    QColor comboBoxBackground;
    QColor comboBoxBorderColor;
    QColor comboBoxBorderColorHovered;
    QColor comboBoxBorderColorFocused;
    QColor comboBoxBorderColorError;
    QColor buttonForeground;
    QColor buttonForegroundDisabled;
    QColor buttonForegroundPrimary;
    QColor buttonForegroundHovered;
    QColor buttonForegroundPressed;
    QColor buttonBackground;
    QColor buttonBackgroundDisabled;
    QColor buttonBackgroundPrimary;
    QColor buttonBackgroundHovered;
    QColor buttonBackgroundPressed;
    QColor buttonBorderColor;
    QColor buttonBorderColorDisabled;
    QColor buttonBorderColorPrimary;
    QColor buttonBorderColorHovered;
    QColor buttonBorderColorPressed;
    QColor textBoxBackground;
    QColor textBoxBackgroundSelected;
    QColor textBoxBorderColor;
    QColor textBoxBorderColorHovered;
    QColor textBoxBorderColorFocused;
    QColor textBoxBorderColorError;
    QColor scrollBarForeground;
    QColor scrollBarBackground;
    QColor topToolbarForeground;
    QColor topToolbarBackground;
    QColor topToolbarLayoutSwitcherForeground;
    QColor topToolbarLayoutSwitcherBackground;
    QColor topToolbarLayoutSwitcherBackgroundHovered;
    QColor topToolbarLayoutSwitcherBackgroundChecked;
    QColor topToolbarLayoutSwitcherBorderColor;
    QColor topToolbarButtonForeground;
    QColor topToolbarButtonForegroundSelected;
    QColor topToolbarButtonBackground;
    QColor topToolbarButtonBackgroundHovered;
    QColor topToolbarButtonBackgroundPressed;
    QColor topToolbarButtonBorderColor;
    QColor topToolbarButtonBorderColorHovered;
    QColor topToolbarButtonBorderColorPressed;
    QColor tabBarForeground;
    QColor tabBarForegroundSelected;
    QColor tabBarBackground;
    QColor tabBarBackgroundHovered;
    QColor tabBarBackgroundSelected;
    QColor tabBarBorderColor;
    QColor tabBarBorderColorHovered;
    QColor tabBarBorderColorSelected;
    QColor tabBarCloseIconColor;
    QColor leftPanelForeground;
    QColor leftPanelForegroundSelectedFocused;
    QColor leftPanelForegroundSelectedNoFocus;
    QColor leftPanelBackground;
    QColor leftPanelBackgroundSelectedFocused;
    QColor leftPanelBackgroundSelectedNoFocus;
    QColor leftPanelButtonForeground;
    QColor leftPanelButtonForegroundDefault;
    QColor leftPanelButtonBackground;
    QColor leftPanelButtonBackgroundDefault;
    QColor leftPanelButtonBackgroundHovered;
    QColor leftPanelButtonBackgroundPressed;
    QColor leftPanelButtonBorderColor;
    QColor leftPanelButtonBorderColorHovered;
    QColor leftPanelButtonBorderColorPressed;
    QColor leftPanelScrollBarForeground;
    QColor leftPanelScrollBarBackground;
    QColor workspaceForeground;
    QColor workspaceForegroundSelected;
    QColor workspaceBackground;
    QColor workspaceBackgroundSelected;
    QColor workspaceTextCursorColorFocused;
    QColor workspaceTextCursorColorNoFocus;
    QColor workspacePopupBackground;
    QColor workspacePopupBackgroundHovered;
    QColor workspacePopupBackgroundPressed;
    QColor workspacePopupIconColor;
    QColor workspacePopupIconColorDisabled;
    QColor workspaceScrollBarForeground;
    QColor workspaceScrollBarBackground;
    QColor rightPanelForeground;
    QColor rightPanelForegroundSelected;
    QColor rightPanelBackground;
    QColor rightPanelBackgroundSelected;
    QColor rightPanelScrollBarForeground;
    QColor rightPanelScrollBarBackground;
    QColor statusBarForeground;
    QColor statusBarBackground;
    QColor statusBarButtonForeground;
    QColor statusBarButtonForegroundSelected;
    QColor statusBarButtonBackground;
    QColor statusBarButtonBackgroundHovered;
    QColor statusBarButtonBackgroundPressed;
    QColor statusBarButtonBackgroundHighlight;
    QColor statusBarButtonBorderColor;
    QColor statusBarButtonBorderColorHovered;
    QColor statusBarButtonBorderColorPressed;

private:
    static void loadFromFolder(const QString &folder, bool builtIn);
    // Every colour of other, or only those named ("group.key").
    void copyColorsFrom(const Appearance &other, const QStringList &onlyKeys = QStringList());
    bool isDarkUnlocked() const;
    QVariantHash toHashUnlocked() const;

    bool m_builtIn = false;
    QString m_jsonStr;
    QStringList m_unreadableColorKeys;

    static Appearance *m_current;
    static QStringList m_names;
    static QHash<QString, Appearance *> m_cache;
    static QStringList m_loadNotices;
};
