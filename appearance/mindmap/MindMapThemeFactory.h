#pragma once

#include "tidytree/theme/TreeCanvasTheme.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The registry of mind-map themes: the built-in themes (":/mindmap/themes/")
// and the user's (the mind-map theme folder), one JSON file each, named by
// the file name without ".json". Loaded once; reload() reads them again.
// GUI thread only.
class MindMapThemeFactory : public QObject
{
    Q_OBJECT

public:
    static const QString DEFAULT_THEME_NAME;
    static const QString SYSTEM_THEME_DIR;

    static MindMapThemeFactory *get();
    static QString defaultThemeName();

    // Built-in names, then the user's, each group in ascending order.
    QStringList names();
    bool contains(const QString &name) const;
    // The theme of that name; the default theme for an unknown name.
    TreeCanvasTheme getTheme(const QString &name) const;

    static bool isBuiltIn(const QString &name);
    // The built-in file when it exists, else the user's file when it exists, else "".
    static QString themePath(const QString &name);
    static QString systemThemePath(const QString &name);
    static QString customThemePath(const QString &name);
    static QString loadThemeContent(const QString &name);
    // False when the file could not be written (the old file then stays whole).
    static bool saveCustomThemeContent(const QString &name, const QString &jsonStr);
    static TreeCanvasTheme fromJsonFile(const QString &path);

    void add(const QString &name, const TreeCanvasTheme &theme, bool custom);
    void reload();
    void loadSystemThemes();
    void loadCustomThemes();

private:
    explicit MindMapThemeFactory(QObject *parent);

    static MindMapThemeFactory *m_instance;

    QStringList m_systemNames;
    QStringList m_customNames;
    QHash<QString, TreeCanvasTheme> m_themes;
};
