/*
 * Builds the window's menu bar from two static tables, one of menus and one of their entries. The
 * constructor creates the menus and actions and files them by object name, then sets shortcuts and
 * texts by walking the same tables and looking the objects up again. A language change repeats
 * only the text step. The object names tie all this together, so the tables, the lookups and the
 * two exclusive groups rely on identical spelling.
 */
#include "app/mainwindow/MainMenuBar.h"

#include "core/settings/PreferencesData.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

namespace {

using Entry = MainMenuBar::Entry;

// Has to equal the context literal in the QT_TRANSLATE_NOOP calls below. The macro needs literals
// for the extraction tool, while the lookup at run time uses this constant; under a different
// context no translation is found and the source text is shown.
const char *const MENU_TEXT_CONTEXT = "MainWindow";

// The fields are filled by position, so these helpers depend on the field order of Entry. The
// flags are checkable, hidden and, after the role, submenu. UnknownKey makes shortcutOf() read the
// keys, written as portable text such as "Ctrl+Shift+N"; null keys mean no shortcut.
Entry menuBarItem(const char *menu, const char *name, const char *text, const char *keys = nullptr)
{
    return {menu, name, text, QKeySequence::UnknownKey, keys, false, false, QAction::NoRole, false};
}

// The shortcut comes from the platform's binding, so the keys stay null. That also keeps the entry
// out of the clash scan in shortcutOf(), which compares only entries with keys. The role matters
// on macOS, where it can move the entry to the application menu.
Entry menuBarStandardItem(const char *menu, const char *name, const char *text, QKeySequence::StandardKey key,
                          QAction::MenuRole role = QAction::NoRole)
{
    return {menu, name, text, key, nullptr, false, false, role, false};
}

// The first flag makes the action checkable, which the focus mode and keyboard sound entries need
// as members of exclusive groups.
Entry menuBarCheckItem(const char *menu, const char *name, const char *text, const char *keys = nullptr)
{
    return {menu, name, text, QKeySequence::UnknownKey, keys, true, false, QAction::NoRole, false};
}

// The second flag makes the action start invisible. It is still created, named and translated like
// the others, so it can be found by name and shown later.
Entry menuBarPlaceholder(const char *menu, const char *name, const char *text)
{
    return {menu, name, text, QKeySequence::UnknownKey, nullptr, false, true, QAction::NoRole, false};
}

// Here the name is that of a menu in menuTitles(), not of an action. The text is null because the
// label is the menu's own title; the entry only decides where the submenu stands among its
// neighbours.
Entry menuBarSubmenu(const char *menu, const char *name)
{
    return {menu, name, nullptr, QKeySequence::UnknownKey, nullptr, false, false, QAction::NoRole, true};
}

// The null name is what marks a separator, so a loop over entries() has to test for it before it
// uses the name or the text.
Entry menuBarSeparator(const char *menu)
{
    return {menu, nullptr, nullptr, QKeySequence::UnknownKey, nullptr, false, false, QAction::NoRole, false};
}

// Translates at the time of the call, with the translators installed then. The macro in the tables
// only marks the literals and leaves them in the source language.
QString menuBarTr(const char *text)
{
    return QCoreApplication::translate(MENU_TEXT_CONTEXT, text);
}

} // namespace

// The order has two meanings. Menus without a parent appear in the bar in this order, and a parent
// has to stand before its submenus, because buildMenus() looks it up while walking the list. If
// menuRecent_Files came before menuFile, it would be created without an owner.
const QVector<MainMenuBar::MenuTitle> &MainMenuBar::menuTitles()
{
    static const QVector<MenuTitle> titles = {
        {"menuFile", QT_TRANSLATE_NOOP("MainWindow", "File"), nullptr},
        {"menuRecent_Projects", QT_TRANSLATE_NOOP("MainWindow", "Recent Projects"), "menuFile"},
        {"menuRecent_Files", QT_TRANSLATE_NOOP("MainWindow", "Recent Files"), "menuFile"},
        {"menuEdit", QT_TRANSLATE_NOOP("MainWindow", "Edit"), nullptr},
        {"menuFormat", QT_TRANSLATE_NOOP("MainWindow", "Format"), nullptr},
        {"menuView", QT_TRANSLATE_NOOP("MainWindow", "View"), nullptr},
        {"menuFocus", QT_TRANSLATE_NOOP("MainWindow", "Focus"), nullptr},
        {"menuRun", QT_TRANSLATE_NOOP("MainWindow", "Run"), nullptr},
        {"menuWindow", QT_TRANSLATE_NOOP("MainWindow", "Window"), nullptr},
        {"menuHelp", QT_TRANSLATE_NOOP("MainWindow", "Help"), nullptr},
    };
    return titles;
}

// Entries appear in their menu in table order. Each menu named here has to exist in menuTitles(),
// and action names have to be unique: a second action of the same name would replace the first in
// the lookup, and the first would get neither text nor shortcut.
const QVector<MainMenuBar::Entry> &MainMenuBar::entries()
{
    // Built at the first call and kept, so the returned reference stays valid. The last two Help
    // entries are written out in full because they need a menu role without a standard key, and
    // menuBarItem() fixes the role to NoRole.
    static const QVector<Entry> table = {
        // File
        menuBarStandardItem("menuFile", "actionNew_Document", QT_TRANSLATE_NOOP("MainWindow", "New Document"),
                            QKeySequence::New),
        menuBarItem("menuFile", "actionNew_Folder", QT_TRANSLATE_NOOP("MainWindow", "New Folder"), "Ctrl+Shift+N"),
        menuBarItem("menuFile", "actionCreate_Empty_Project", QT_TRANSLATE_NOOP("MainWindow", "Create Empty Project"),
                    "Ctrl+Alt+Shift+N"),
        menuBarSeparator("menuFile"),
        menuBarItem("menuFile", "actionOpen_Project_List", QT_TRANSLATE_NOOP("MainWindow", "Open Project List")),
        menuBarItem("menuFile", "actionOpen_Folder_as_Project",
                    QT_TRANSLATE_NOOP("MainWindow", "Open Folder as Project..."), "Ctrl+Shift+O"),
        menuBarItem("menuFile", "actionClone_Project_from_Git",
                    QT_TRANSLATE_NOOP("MainWindow", "Clone Project from Git")),
        menuBarPlaceholder("menuFile", "actionOpen_File", QT_TRANSLATE_NOOP("MainWindow", "Open File...")),
        menuBarSeparator("menuFile"),
        menuBarItem("menuFile", "actionSave_as_PDF", QT_TRANSLATE_NOOP("MainWindow", "Save as PDF"), "Ctrl+Shift+S"),
        menuBarItem("menuFile", "actionSave_as_PDF_Settings",
                    QT_TRANSLATE_NOOP("MainWindow", "Save as PDF Settings..."), "Ctrl+Alt+Shift+S"),
        menuBarItem("menuFile", "actionSave_as_Picture", QT_TRANSLATE_NOOP("MainWindow", "Save as Picture"),
                    "Ctrl+Shift+P"),
        menuBarItem("menuFile", "actionSave_as_Picture_Settings",
                    QT_TRANSLATE_NOOP("MainWindow", "Save as Picture Settings..."), "Ctrl+Alt+Shift+P"),
        menuBarSeparator("menuFile"),
        menuBarSubmenu("menuFile", "menuRecent_Projects"),
        menuBarSubmenu("menuFile", "menuRecent_Files"),
        menuBarSeparator("menuFile"),
        menuBarPlaceholder("menuFile", "actionClose_Project_Placeholder",
                           QT_TRANSLATE_NOOP("MainWindow", "Close Project Placeholder")),
        menuBarItem("menuFile", "actionClose_All_Projects", QT_TRANSLATE_NOOP("MainWindow", "Close All Projects")),
        menuBarSeparator("menuFile"),
        menuBarStandardItem("menuFile", "actionPreferences", QT_TRANSLATE_NOOP("MainWindow", "Preferences..."),
                            QKeySequence::Preferences, QAction::PreferencesRole),
        menuBarStandardItem("menuFile", "actionQuit", QT_TRANSLATE_NOOP("MainWindow", "Quit Quillory"),
                            QKeySequence::Quit, QAction::QuitRole),

        // Edit
        menuBarStandardItem("menuEdit", "actionUndo", QT_TRANSLATE_NOOP("MainWindow", "Undo"), QKeySequence::Undo),
        menuBarStandardItem("menuEdit", "actionRedo", QT_TRANSLATE_NOOP("MainWindow", "Redo"), QKeySequence::Redo),
        menuBarSeparator("menuEdit"),
        menuBarStandardItem("menuEdit", "actionCut", QT_TRANSLATE_NOOP("MainWindow", "Cut"), QKeySequence::Cut),
        menuBarStandardItem("menuEdit", "actionCopy", QT_TRANSLATE_NOOP("MainWindow", "Copy"), QKeySequence::Copy),
        menuBarStandardItem("menuEdit", "actionPaste", QT_TRANSLATE_NOOP("MainWindow", "Paste"), QKeySequence::Paste),
        menuBarSeparator("menuEdit"),
        menuBarStandardItem("menuEdit", "actionFind", QT_TRANSLATE_NOOP("MainWindow", "Find"), QKeySequence::Find),
        menuBarItem("menuEdit", "actionReplace", QT_TRANSLATE_NOOP("MainWindow", "Replace"), "Ctrl+R"),
        menuBarSeparator("menuEdit"),
        menuBarItem("menuEdit", "actionInsert_Image", QT_TRANSLATE_NOOP("MainWindow", "Insert Image"), "Ctrl+Shift+I"),
        menuBarItem("menuEdit", "actionInsert_Table", QT_TRANSLATE_NOOP("MainWindow", "Insert Table"), "Ctrl+Shift+T"),
        menuBarItem("menuEdit", "actionInsert_Horizontal_Line",
                    QT_TRANSLATE_NOOP("MainWindow", "Insert Horizontal Line"), "Ctrl+Shift+H"),
        menuBarItem("menuEdit", "actionInsert_Code_Block", QT_TRANSLATE_NOOP("MainWindow", "Insert Code Block"),
                    "Ctrl+Shift+B"),

        // Format
        menuBarItem("menuFormat", "actionHeading_1", QT_TRANSLATE_NOOP("MainWindow", "Heading 1"), "Ctrl+1"),
        menuBarItem("menuFormat", "actionHeading_2", QT_TRANSLATE_NOOP("MainWindow", "Heading 2"), "Ctrl+2"),
        menuBarItem("menuFormat", "actionHeading_3", QT_TRANSLATE_NOOP("MainWindow", "Heading 3"), "Ctrl+3"),
        menuBarItem("menuFormat", "actionHeading_4", QT_TRANSLATE_NOOP("MainWindow", "Heading 4"), "Ctrl+4"),
        menuBarItem("menuFormat", "actionHeading_5", QT_TRANSLATE_NOOP("MainWindow", "Heading 5"), "Ctrl+5"),
        menuBarItem("menuFormat", "actionHeading_6", QT_TRANSLATE_NOOP("MainWindow", "Heading 6"), "Ctrl+6"),
        menuBarItem("menuFormat", "actionCancel_Heading", QT_TRANSLATE_NOOP("MainWindow", "Cancel Heading"), "Ctrl+0"),
        menuBarSeparator("menuFormat"),
        menuBarItem("menuFormat", "actionIncrease_Heading_Level",
                    QT_TRANSLATE_NOOP("MainWindow", "Increase Heading Level"), "Ctrl+="),
        menuBarItem("menuFormat", "actionDecrease_Heading_Level",
                    QT_TRANSLATE_NOOP("MainWindow", "Decrease Heading Level"), "Ctrl+-"),
        menuBarSeparator("menuFormat"),
        menuBarItem("menuFormat", "actionBold_Text", QT_TRANSLATE_NOOP("MainWindow", "Bold"), "Ctrl+B"),
        menuBarItem("menuFormat", "actionItalic_Text", QT_TRANSLATE_NOOP("MainWindow", "Italic"), "Ctrl+I"),
        menuBarItem("menuFormat", "actionStrikethrough_Text", QT_TRANSLATE_NOOP("MainWindow", "Strikethrough"),
                    "Ctrl+D"),
        menuBarSeparator("menuFormat"),
        menuBarItem("menuFormat", "actionHyperlink", QT_TRANSLATE_NOOP("MainWindow", "Hyperlink"), "Ctrl+K"),
        menuBarItem("menuFormat", "actionBlockquote", QT_TRANSLATE_NOOP("MainWindow", "Blockquote"), "Alt+Shift+Q"),
        menuBarSeparator("menuFormat"),
        menuBarItem("menuFormat", "actionInline_Code", QT_TRANSLATE_NOOP("MainWindow", "Inline Code"),
                    "Ctrl+Alt+Shift+C"),
        menuBarItem("menuFormat", "actionUnderline_Text", QT_TRANSLATE_NOOP("MainWindow", "Underline"), "Ctrl+U"),
        menuBarItem("menuFormat", "actionMark_Text", QT_TRANSLATE_NOOP("MainWindow", "Mark"), "Ctrl+M"),
        menuBarItem("menuFormat", "actionBig_Size_Text", QT_TRANSLATE_NOOP("MainWindow", "Big Size"), "Ctrl+]"),
        menuBarItem("menuFormat", "actionSmall_Size_Text", QT_TRANSLATE_NOOP("MainWindow", "Small Size"), "Ctrl+["),
        menuBarItem("menuFormat", "actionSuperscript_Text", QT_TRANSLATE_NOOP("MainWindow", "Superscript"),
                    "Ctrl+Shift+]"),
        menuBarItem("menuFormat", "actionSubscript_Text", QT_TRANSLATE_NOOP("MainWindow", "Subscript"),
                    "Ctrl+Shift+["),
        menuBarSeparator("menuFormat"),
        menuBarItem("menuFormat", "actionOrdered_List", QT_TRANSLATE_NOOP("MainWindow", "Ordered List"),
                    "Ctrl+Alt+Shift+O"),
        menuBarItem("menuFormat", "actionUnordered_List", QT_TRANSLATE_NOOP("MainWindow", "Unordered List"),
                    "Ctrl+Alt+U"),
        menuBarItem("menuFormat", "actionTask_List", QT_TRANSLATE_NOOP("MainWindow", "Task List"), "Ctrl+Alt+X"),

        // View
        menuBarCheckItem("menuView", "actionEditor_Only", QT_TRANSLATE_NOOP("MainWindow", "Editor Only"),
                         "Ctrl+Shift+E"),
        menuBarSeparator("menuView"),
        menuBarCheckItem("menuView", "actionShow_Tab_Bar", QT_TRANSLATE_NOOP("MainWindow", "Tab Bar")),
        menuBarSeparator("menuView"),
        menuBarCheckItem("menuView", "actionShow_Left_Panel", QT_TRANSLATE_NOOP("MainWindow", "Left Column"),
                         "Ctrl+Shift+L"),
        menuBarCheckItem("menuView", "actionShow_Central_Panel", QT_TRANSLATE_NOOP("MainWindow", "Central Column"),
                         "Ctrl+Shift+;"),
        menuBarCheckItem("menuView", "actionShow_Right_Panel", QT_TRANSLATE_NOOP("MainWindow", "Right Column"),
                         "Ctrl+Shift+'"),
        menuBarSeparator("menuView"),
        menuBarCheckItem("menuView", "actionShow_Status_Bar", QT_TRANSLATE_NOOP("MainWindow", "Status Bar")),
        menuBarSeparator("menuView"),
        menuBarItem("menuView", "actionGo_to_Mind_Map_View", QT_TRANSLATE_NOOP("MainWindow", "Go to Mind Map View"),
                    "Ctrl+Shift+M"),
        menuBarItem("menuView", "actionGo_to_Document_View", QT_TRANSLATE_NOOP("MainWindow", "Go to Document View"),
                    "Ctrl+Shift+Return"),
        menuBarSeparator("menuView"),
        menuBarStandardItem("menuView", "actionFull_Screen", QT_TRANSLATE_NOOP("MainWindow", "Enter Full Screen"),
                            QKeySequence::FullScreen),

        // Focus
        menuBarCheckItem("menuFocus", "actionFocus_Mode_Sentence",
                         QT_TRANSLATE_NOOP("MainWindow", "Focus Mode: Sentence"), "Ctrl+Shift+,"),
        menuBarCheckItem("menuFocus", "actionFocus_Mode_Paragraph",
                         QT_TRANSLATE_NOOP("MainWindow", "Focus Mode: Paragraph"), "Ctrl+Shift+."),
        menuBarCheckItem("menuFocus", "actionFocus_Mode_Typewriter",
                         QT_TRANSLATE_NOOP("MainWindow", "Focus Mode: Typewriter"), "Ctrl+Shift+\\"),
        menuBarCheckItem("menuFocus", "actionFocus_Mode_Off", QT_TRANSLATE_NOOP("MainWindow", "Focus Mode: Off")),
        menuBarSeparator("menuFocus"),
        menuBarCheckItem("menuFocus", "actionKeyboard_Sound_Normal_Key_Press",
                         QT_TRANSLATE_NOOP("MainWindow", "Keyboard Sound: Normal Key Press")),
        menuBarCheckItem("menuFocus", "actionKeyboard_Sound_1986_Mechanical_Typewriter",
                         QT_TRANSLATE_NOOP("MainWindow", "Keyboard Sound: 1986 Mechanical Typewriter")),
        menuBarCheckItem("menuFocus", "actionKeyboard_Sound_1991_Mechanical_Typewriter",
                         QT_TRANSLATE_NOOP("MainWindow", "Keyboard Sound: 1991 Mechanical Typewriter")),
        menuBarCheckItem("menuFocus", "actionKeyboard_Sound_Typewriter_Short_Key_Press",
                         QT_TRANSLATE_NOOP("MainWindow", "Keyboard Sound: Typewriter Short Key Press")),
        menuBarCheckItem("menuFocus", "actionKeyboard_Sound_Off", QT_TRANSLATE_NOOP("MainWindow", "Keyboard Sound: Off")),

        // Run
        menuBarItem("menuRun", "actionRun", QT_TRANSLATE_NOOP("MainWindow", "Run"), "Ctrl+Alt+R"),
        menuBarItem("menuRun", "actionStop", QT_TRANSLATE_NOOP("MainWindow", "Stop"), "Ctrl+Alt+T"),
        menuBarSeparator("menuRun"),
        menuBarPlaceholder("menuRun", "actionRun_Project_Placeholder",
                           QT_TRANSLATE_NOOP("MainWindow", "Run Project Placeholder")),
        menuBarSeparator("menuRun"),

        // Window
        menuBarStandardItem("menuWindow", "actionClose", QT_TRANSLATE_NOOP("MainWindow", "Close"),
                            QKeySequence::Close),
        menuBarItem("menuWindow", "actionClose_All_Windows", QT_TRANSLATE_NOOP("MainWindow", "Close All Windows"),
                    "Ctrl+Shift+W"),
        menuBarSeparator("menuWindow"),
        menuBarItem("menuWindow", "actionPrevious_Tab", QT_TRANSLATE_NOOP("MainWindow", "Previous Tab"),
                    "Ctrl+Alt+Left"),
        menuBarItem("menuWindow", "actionNext_Tab", QT_TRANSLATE_NOOP("MainWindow", "Next Tab"), "Ctrl+Alt+Right"),
        menuBarSeparator("menuWindow"),
        menuBarPlaceholder("menuWindow", "actionTab_Placeholder", QT_TRANSLATE_NOOP("MainWindow", "Tab Placeholder")),

        // Help
        menuBarItem("menuHelp", "actionWelcome", QT_TRANSLATE_NOOP("MainWindow", "Welcome")),
        menuBarItem("menuHelp", "actionQuickstart", QT_TRANSLATE_NOOP("MainWindow", "Quickstart...")),
        menuBarItem("menuHelp", "actionDocumentation", QT_TRANSLATE_NOOP("MainWindow", "Documentation...")),
        menuBarItem("menuHelp", "actionMarkdown_Quick_Reference",
                    QT_TRANSLATE_NOOP("MainWindow", "Markdown Quick Reference...")),
        menuBarItem("menuHelp", "actionRelease_Notes", QT_TRANSLATE_NOOP("MainWindow", "Release Notes...")),
        menuBarSeparator("menuHelp"),
        menuBarItem("menuHelp", "actionSubmit_Feedback", QT_TRANSLATE_NOOP("MainWindow", "Submit Feedback...")),
        menuBarItem("menuHelp", "actionAccount", QT_TRANSLATE_NOOP("MainWindow", "Account...")),
        {"menuHelp", "actionCheck_for_Updates", QT_TRANSLATE_NOOP("MainWindow", "Check for Updates..."),
         QKeySequence::UnknownKey, nullptr, false, false, QAction::ApplicationSpecificRole, false},
        {"menuHelp", "actionAbout_Quillory", QT_TRANSLATE_NOOP("MainWindow", "About Quillory"),
         QKeySequence::UnknownKey, nullptr, false, false, QAction::AboutRole, false},
    };
    return table;
}

// Resolves the standard key for the running platform and leaves the decision to the other
// overload. An entry without a standard key passes an empty sequence, which that overload does not
// read.
QKeySequence MainMenuBar::shortcutOf(const Entry &entry)
{
    return shortcutOf(entry, entry.standardKey == QKeySequence::UnknownKey ? QKeySequence()
                                                                           : QKeySequence(entry.standardKey));
}

// Uses the entry's fixed keys if it has no standard key, else the platform key unless that is
// empty or held by an entry with fixed keys. For Redo, Ctrl+Shift+Z is listed by no entry and is
// returned; Ctrl+R would clash with Replace, and as Redo has no fallback below, the result would
// be empty.
QKeySequence MainMenuBar::shortcutOf(const Entry &entry, const QKeySequence &platformKey)
{
    // Fixed keys are taken as written and not checked against each other, so two entries must not
    // list the same keys.
    if (entry.standardKey == QKeySequence::UnknownKey)
        return entry.keys ? QKeySequence::fromString(QLatin1String(entry.keys), QKeySequence::PortableText)
                          : QKeySequence();
    // Two enabled actions with one shortcut in the same window make it ambiguous, and Qt then
    // triggers neither. Parsed sequences are compared, not strings, so the order in which a key
    // text names its modifiers makes no difference.
    bool taken = false;
    for (const Entry &other : entries()) {
        if (other.keys && QKeySequence::fromString(QLatin1String(other.keys), QKeySequence::PortableText) == platformKey)
            taken = true;
    }
    // An empty key means the platform has no binding for this standard key. It does not count as
    // taken, since no entry lists an empty key text.
    if (!platformKey.isEmpty() && !taken)
        return platformKey;
    // Reached with an empty or a taken platform key. The fallbacks are returned without another
    // scan, so no entry may list Ctrl+Comma, F11 or Ctrl+Q as its fixed keys.
    switch (entry.standardKey) {
    case QKeySequence::Preferences:
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case QKeySequence::FullScreen:
        return QKeySequence(Qt::Key_F11);
    case QKeySequence::Quit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    default:
        // If the key is not taken at this point, it is empty, so an entry without a fallback ends
        // up with no shortcut either way.
        return taken ? QKeySequence() : platformKey;
    }
}

// The groups belong to the window, as the actions do, and are created before the body runs because
// buildMenus() fills them.
MainMenuBar::MainMenuBar(QWidget *window)
    : QMenuBar(window)
    , m_focusModeGroup(new QActionGroup(window))
    , m_keyboardSoundGroup(new QActionGroup(window))
{
    setObjectName(QStringLiteral("menuBar"));
    // The order matters: initShortcuts() and retranslate() use the actions they look up without a
    // null test, so these have to exist first. The first retranslate() also gives the menus and
    // actions their texts, which buildMenus() leaves blank.
    buildMenus(window);
    initShortcuts();
    retranslate();
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this, &MainMenuBar::retranslate);
}

// Works in two passes, menus first, so that an entry can refer to any menu or submenu. The object
// names become the keys of m_menus and m_actions.
void MainMenuBar::buildMenus(QWidget *window)
{
    for (const MenuTitle &title : menuTitles()) {
        // For menuRecent_Files the owner is the File menu made earlier in this loop; for menuFile,
        // which has no parent, it is the bar. Ownership alone does not display a menu: a top-level
        // one is added to the bar below, and a submenu waits for its entry in the second pass.
        QWidget *owner = title.parentMenu ? static_cast<QWidget *>(m_menus.value(QLatin1String(title.parentMenu)))
                                          : static_cast<QWidget *>(this);
        auto *menu = new QMenu(owner);
        menu->setObjectName(QLatin1String(title.objectName));
        m_menus.insert(menu->objectName(), menu);
        if (!title.parentMenu)
            addAction(menu->menuAction());
    }
    for (const Entry &entry : entries()) {
        // Gives null for a menu missing from menuTitles(), and the pointer is used without a test.
        QMenu *menu = m_menus.value(QLatin1String(entry.menu));
        // Separators are handled first, because the steps after this need a name.
        if (!entry.objectName) {
            menu->addSeparator();
            continue;
        }
        // The action inserted here is the submenu's own and is not recorded in m_actions, which is
        // why the later loops skip submenu entries.
        if (entry.submenu) {
            menu->addAction(m_menus.value(QLatin1String(entry.objectName))->menuAction());
            continue;
        }
        // As in a form, the actions belong to the window.
        auto *action = new QAction(window);
        action->setObjectName(QLatin1String(entry.objectName));
        action->setCheckable(entry.checkable);
        action->setMenuRole(entry.role);
        action->setVisible(!entry.hidden);
        menu->addAction(action);
        m_actions.insert(action->objectName(), action);
        // Keeps the table order, which the lookup by name does not.
        m_orderedActions.append(action);
    }
    // Has to follow the loop above, since the group members are fetched by name. Checking one
    // action of an exclusive group unchecks the others. No action is checked here, so the starting
    // choice has to be set from outside.
    m_focusModeGroup->setExclusive(true);
    for (QAction *action : focusModeActions())
        m_focusModeGroup->addAction(action);
    m_keyboardSoundGroup->setExclusive(true);
    for (QAction *action : keyboardSoundActions())
        m_keyboardSoundGroup->addAction(action);
}

void MainMenuBar::initShortcuts()
{
    for (const Entry &entry : entries()) {
        // A separator has no name and a submenu is not in m_actions, so looking either up would
        // give null. An empty sequence from shortcutOf() leaves the action without a shortcut.
        if (entry.objectName && !entry.submenu)
            m_actions.value(QLatin1String(entry.objectName))->setShortcut(shortcutOf(entry));
    }
}

// The names repeat those in entries(), so a rename has to be made in both places. Off is a member
// like the others, so choosing it unchecks the mode that was on.
QList<QAction *> MainMenuBar::focusModeActions() const
{
    return {action(QStringLiteral("actionFocus_Mode_Sentence")), action(QStringLiteral("actionFocus_Mode_Paragraph")),
            action(QStringLiteral("actionFocus_Mode_Typewriter")), action(QStringLiteral("actionFocus_Mode_Off"))};
}

// Forms a group of its own, so the keyboard sound is chosen independently of the focus mode. A new
// sound needs its table entry and its name here, or it would stay outside the exclusive choice.
QList<QAction *> MainMenuBar::keyboardSoundActions() const
{
    return {action(QStringLiteral("actionKeyboard_Sound_Normal_Key_Press")),
            action(QStringLiteral("actionKeyboard_Sound_1986_Mechanical_Typewriter")),
            action(QStringLiteral("actionKeyboard_Sound_1991_Mechanical_Typewriter")),
            action(QStringLiteral("actionKeyboard_Sound_Typewriter_Short_Key_Press")),
            action(QStringLiteral("actionKeyboard_Sound_Off"))};
}

// Starts from the source literals in the tables, not from the current labels, so it can run
// repeatedly and between any two languages. A text set on one of these actions elsewhere is
// overwritten at the next language change.
void MainMenuBar::retranslate()
{
    for (const MenuTitle &title : menuTitles())
        m_menus.value(QLatin1String(title.objectName))->setTitle(menuBarTr(title.title));
    for (const Entry &entry : entries()) {
        // Submenu entries carry no text; their label follows the menu title set in the loop above.
        if (entry.objectName && !entry.submenu)
            m_actions.value(QLatin1String(entry.objectName))->setText(menuBarTr(entry.text));
    }
}
