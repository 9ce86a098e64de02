#pragma once

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMenuBar>
#include <QVector>

class QActionGroup;
class QMenu;

// The menu bar of the main window: the menus File, Edit, Format, View, Focus,
// Run, Window and Help with their fixed entries, each with its object name,
// place, check state, menu role and keyboard shortcut. The two exclusive
// groups of the Focus menu (focus modes, keyboard sounds) live here too.
// What the entries do is connected by the window (MainMenuCommands); the
// entries that change with the application's state are inserted at run time
// before the hidden placeholder entries.
//
// Texts are translated in the context "MainWindow" and set again on every
// change of the language.
class MainMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    // One fixed entry: a separator when objectName is null, a submenu when
    // submenu is set. The shortcut is a standard key of the platform, or a
    // key sequence in Qt's portable notation when standardKey is UnknownKey.
    struct Entry
    {
        const char *menu;
        const char *objectName;
        const char *text;
        QKeySequence::StandardKey standardKey;
        const char *keys;
        bool checkable;
        bool hidden;
        QAction::MenuRole role;
        bool submenu;
    };

    // The menus in menu-bar order: object name and title.
    struct MenuTitle
    {
        const char *objectName;
        const char *title;
        const char *parentMenu; // null for a menu of the bar
    };

    explicit MainMenuBar(QWidget *window);

    static const QVector<MenuTitle> &menuTitles();
    static const QVector<Entry> &entries();
    // The shortcut of an entry on this platform.
    static QKeySequence shortcutOf(const Entry &entry);
    // The shortcut of an entry given the platform's key for its standard
    // key. Where the platform defines none for the Preferences, Full Screen
    // or Quit commands, or one that another entry already uses (Ctrl+Shift+,
    // on some desktops, the sentence focus mode's), the keys most desktops
    // use for them: Ctrl+, , F11 and Ctrl+Q.
    static QKeySequence shortcutOf(const Entry &entry, const QKeySequence &platformKey);

    QAction *action(const QString &objectName) const { return m_actions.value(objectName); }
    QMenu *menu(const QString &objectName) const { return m_menus.value(objectName); }
    QList<QAction *> fixedActions() const { return m_orderedActions; }

    QActionGroup *focusModeGroup() const { return m_focusModeGroup; }
    QActionGroup *keyboardSoundGroup() const { return m_keyboardSoundGroup; }

    // The focus-mode and keyboard-sound entries, in menu order.
    QList<QAction *> focusModeActions() const;
    QList<QAction *> keyboardSoundActions() const;

public slots:
    void retranslate();

private:
    void buildMenus(QWidget *window);
    void initShortcuts();

    QHash<QString, QMenu *> m_menus;
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_orderedActions;
    QActionGroup *m_focusModeGroup;
    QActionGroup *m_keyboardSoundGroup;
};
