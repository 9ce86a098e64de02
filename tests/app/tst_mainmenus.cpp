/*
 * Tests the main window's menus end to end: which entries exist with which text, shortcut and
 * place, what choosing them sets off, and how their state follows the preferences, the open
 * documents and the stored projects. In several of the data tables the row's tag doubles as the
 * object name that the test looks up. The other tests trigger actions on a freshly made window and
 * read the result from the hub's signals, the models, the database or the scripted modal calls.
 * Hub, preferences and database outlive a window, so init() puts the shared state back before each
 * test. Entries that depend on the moment are refreshed on a menu's aboutToShow, which showMenu()
 * emits without opening anything.
 */
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/editing/OpenFilesModel.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/toolbar/CustomMacToolbar.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/mainwindow/MainMenuCommands.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/richtext/RichTextPanels.h"
#include "app/preferences/PreferencesDialog.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/toolbar/TopRightToolbar.h"
#include "app/toolbar/TopLeftToolbar.h"
#include "app/shell/SystemTrayIcon.h"
#include "app/shell/PendingCommands.h"
#include "app/workspace/CentralWorkspace.h"
#include "appearance/qss/CustomQss.h"
#include "core/db/AppConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QActionGroup>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QDir>
#include <QMenu>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// A spy on every signal of the hub, to tell that an action emitted exactly
// one of them.
class BusSpies
{
public:
    // Walks the hub's meta-object and attaches one spy per signal that qualifies, so a signal
    // added to the hub later is covered without touching this class. Construct it right before the
    // action under test: emissions made earlier, for instance while a window is being built, are
    // not recorded.
    BusSpies()
    {
        const QMetaObject *meta = SignalBus::get()->metaObject();
        // methodOffset() is the index of the first method SignalBus itself declares, so the
        // inherited destroyed() and objectNameChanged() are left out. methodCount() includes
        // inherited methods, which makes it the matching upper bound for these indexes.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // Signals that carry outline trees are never emitted by a menu.
            bool known = true;
            // A signal qualifies if all its parameter types are known to the meta-type system,
            // because a spy copies each argument into a QVariant. A signal without parameters
            // skips the loop and stays qualified.
            for (int p = 0; p < method.parameterCount(); ++p)
                known = known && method.parameterType(p) != QMetaType::UnknownType;
            if (!known)
                continue;
            // The two containers grow together, so m_names.at(i) names the signal that m_spies[i]
            // records. Both skips come before the two appends; an append to one alone would shift
            // the names of the spies after it. The spies sit behind unique_ptr because a QObject
            // can be neither copied nor moved when the vector grows.
            m_spies.emplace_back(std::make_unique<QSignalSpy>(SignalBus::get(), method));
            m_names << QString::fromLatin1(method.name());
        }
    }
    // The names of the signals emitted, each as often as it was.
    QStringList emitted() const
    {
        // The names come out in the order the hub declares its signals, not in the order of
        // emission, and a signal emitted twice is listed twice. Comparing with a list of one name
        // therefore proves that this signal was emitted once and no other recorded one at all.
        QStringList names;
        for (size_t i = 0; i < m_spies.size(); ++i) {
            for (int n = 0; n < m_spies[i]->count(); ++n)
                names << m_names.at(int(i));
        }
        return names;
    }
    // Gives the arguments of the first emission and ignores later ones. An empty list means either
    // that the signal was not emitted or that it carries no parameters, so a caller checks the
    // count as well, as hubWiredActions() does. The name has to be one the constructor recorded.
    QList<QVariant> arguments(const QString &name) const
    {
        const int i = m_names.indexOf(name);
        return m_spies[size_t(i)]->isEmpty() ? QList<QVariant>() : m_spies[size_t(i)]->first();
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
    QStringList m_names;
};

// Lists what a user would read in the menu. Hidden actions are dropped while separators are listed
// whatever their visibility, so positions here differ from those in menu->actions(). A Run menu
// with its hidden placeholder and no project entries reads "Run", "Stop", "---", "---".
QStringList menuEntryTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("---");
        else if (action->isVisible())
            texts << action->text();
    }
    return texts;
}

// Unlike menuEntryTexts() this keeps hidden entries, so the placeholders take part in the layout
// comparison. A submenu is listed under the object name of its QMenu, not of the action that opens
// it, hence "menuRecent_Files" in the File row.
QStringList menuEntryNames(QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            names << QStringLiteral("---");
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Runs the menu's refreshers as Qt does just before a menu opens, but without a popup that would
// grab the mouse and keyboard. Directly connected slots have finished when this returns, so the
// entries can be read at once.
void showMenu(QMenu *menu)
{
    emit menu->aboutToShow();
}

// Writes a file of one Markdown heading and returns its path; the content is the same whatever the
// extension, which is enough where the name alone decides the editor. An existing file is
// truncated. The folder has to exist, since QFile creates none. The file is flushed and closed
// when the local QFile goes, before the caller uses the path.
QString makeDocument(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write("# Title\n");
    return file.fileName();
}


// QObject::receivers() is protected: the test only counts connections.
class ConnectionCount : public QObject
{
public:
    static int of(const QObject *sender, const QMetaMethod &signal)
    {
        // receivers() takes the form that the SIGNAL() macro yields: the code digit followed by
        // the signature. For QAction::triggered that is "2triggered(bool)".
        const QByteArray signature = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
        // Named through this class, the protected member is QObject's own:
        // called on the sender as it is, with no cast to a type it is not.
        int (QObject::*receivers)(const char *) const = &ConnectionCount::receivers;
        return (sender->*receivers)(signature.constData());
    }
    // Every signal a class adds after the base class.
    static int ofSignalsAfter(const QObject *sender, const QMetaObject &base)
    {
        int count = 0;
        const QMetaObject *meta = sender->metaObject();
        // base.methodCount() includes what base inherits, so it is the index of the first method
        // added below base. With QWidget as base, a button's own signals count while QWidget's
        // windowTitleChanged() and the like do not. The base has to be an ancestor of the sender's
        // class, or the index means nothing.
        for (int i = base.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                count += of(sender, meta->method(i));
        }
        return count;
    }
};

// How many receivers each signal of the hub has in the running application.
QHash<QString, int> hubReceivers()
{
    // This is a snapshot: connections made later are missing from it. Take it after the window and
    // the tray icon exist, so that their connections count, and while no BusSpies is alive,
    // because a spy is itself a receiver and would make an unheard signal look heard.
    QHash<QString, int> counts;
    const QMetaObject *meta = SignalBus::get()->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            counts.insert(QString::fromLatin1(meta->method(i).name()), ConnectionCount::of(SignalBus::get(), meta->method(i)));
    }
    return counts;
}

// Chooses one entry (a menu entry, a tray entry, a top-bar button) and tells
// whether that reached anything: a hub signal somebody listens to, a modal
// call, an address opened, or a receiver of its own that does not only pass
// it on to an unheard hub signal. An entry whose target says it is not part
// of this build is dead too.
class EntryProbe
{
public:
    // The hub's receivers are counted here, before deadReason() connects the first spy. The probe
    // therefore has to be made after all the objects whose connections should count.
    EntryProbe(MainWindow *window)
        : m_hubReceivers(hubReceivers())
    {
        // Replaces the opening of addresses with a counter, so no browser starts and the call can
        // be seen. The lambda holds this, so the probe has to stay alive as long as entries of
        // this window are chosen.
        window->menuCommands()->setUrlOpener([this](const QUrl &) { ++m_urlsOpened; });
    }

    // Returns an empty string for a live entry, otherwise the reason it counts as dead. The checks
    // run from the strongest evidence to the weakest, and the first one that applies decides. The
    // caller counts ownReceivers beforehand, as the connections of the entry itself; it matters
    // only when nothing else was observed.
    QString deadReason(const std::function<void()> &choose, int ownReceivers)
    {
        // The recorders are in place before choose() runs and are local to the call, so nothing
        // left over from the previous entry can make this one look live. With no answers queued, a
        // dialog that the entry opens is recorded and does not block the run.
        LogCapture log;
        ScriptedModalCalls modal;
        BusSpies hub;
        m_urlsOpened = 0;
        const QWidgetList shownBefore = visibleTopLevels();
        choose();
        // Delivers posted events, so an effect that travels through a queued connection has
        // happened before the recorders are read.
        QCoreApplication::sendPostedEvents();
        const QStringList warnings = log.texts(QtWarningMsg);
        // Comes before the other checks on purpose: an entry that logs such a warning is dead even
        // if it also showed a message or emitted a signal with listeners.
        const QStringList unavailable = warnings.filter(QRegularExpression(QStringLiteral("not part of this build|no \\w+ dialog available")));
        if (!unavailable.isEmpty())
            return unavailable.first();
        if (!modal.calls.isEmpty() || m_urlsOpened > 0)
            return QString();
        // A window of its own that it shows (the About window) is an effect.
        for (QWidget *widget : visibleTopLevels()) {
            if (!shownBefore.contains(widget)) {
                // Hidden again for the sake of later entries. Left open, the window would be in
                // their shownBefore list, and another entry that shows the same window would seem
                // to do nothing.
                widget->hide();
                return QString();
            }
        }
        const QStringList emitted = hub.emitted();
        // One heard signal is enough, even if others emitted along with it have no listener.
        for (const QString &signal : emitted) {
            if (m_hubReceivers.value(signal) > 0)
                return QString();
        }
        // Reached when signals were emitted and none of them has a listener. ownReceivers is left
        // out of account here: an action whose single connection just passes the click on to such
        // a signal has a receiver, yet nothing comes of it.
        if (!emitted.isEmpty())
            return QStringLiteral("nobody listens to ") + emitted.join(QStringLiteral(", "));
        // No trace at all, as with an entry that merely turns a preference over. Having a receiver
        // is then taken as sufficient, and without one the entry is reported as not connected.
        return ownReceivers > 0 ? QString() : QStringLiteral("not connected");
    }

private:
    static QWidgetList visibleTopLevels()
    {
        QWidgetList shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isWindow())
                shown << widget;
        }
        return shown;
    }

    QHash<QString, int> m_hubReceivers;
    int m_urlsOpened = 0;
};

// Appends the visible leaf entries of a menu and, depth first, of its submenus. The refreshers run
// first at each level, since they add entries and change visibility. Disabled entries are
// included, so a caller that wants to trigger them has to filter by isEnabled().
void collectMenuEntries(QMenu *menu, QList<QAction *> &entries)
{
    emit menu->aboutToShow();
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (action->menu())
            collectMenuEntries(action->menu(), entries);
        else
            entries << action;
    }
}

// An entry can be wired in three ways: by triggered(), by toggled(), or through the triggered()
// signal of the group it belongs to. The third has to be added, because a group's handler is
// connected to the group and does not show on the action.
int actionReceivers(QAction *action)
{
    int count = ConnectionCount::of(action, QMetaMethod::fromSignal(&QAction::triggered))
                + ConnectionCount::of(action, QMetaMethod::fromSignal(&QAction::toggled));
    if (action->actionGroup())
        count += ConnectionCount::of(action->actionGroup(), QMetaMethod::fromSignal(&QActionGroup::triggered));
    return count;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, feeds each test from the slot of the
// same name ending in _data where there is one, and calls init() before every test function and
// data row. cleanupTestCase() runs once, after the last test.
class TestMainMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void entries_data();
    void entries();
    void menuLayout_data();
    void menuLayout();
    void groupsAndPlaceholders();
    void platformKeys_data();
    void platformKeys();
    void hubWiredActions_data();
    void hubWiredActions();
    void dialogEntries_data();
    void dialogEntries();
    void openFolderAsProject();
    void preferencesKeptAndShortcut();
    void quitEntry();
    void welcomeTabRefreshers();
    void richTextDocumentRefreshers();
    void twelveDocumentsInWindowMenu();
    void viewMenu();
    void focusModeToggles();
    void keyboardSound();
    void closeAndRunProjectEntries();
    void closeProjectOfSelection();
    void recentProjects();
    void recentProjectsAllOpenOrCleared();
    void recentFiles();
    void helpEntries();
    void closeShortcutActsOnTheActiveDialog();
    void helpBackgroundShowsTheMenusShortcuts();
    void everyEnabledEntryIsLive_data();
    void everyEnabledEntryIsLive();
    void pendingEntriesAreDisabled();
    void grabMenus();

private:
    // These two ask the menu bar by name, while entries() and menuLayout() use findChild(), which
    // also proves that the object names are really set on the objects.
    QAction *action(MainWindow *window, const char *name) { return window->mainMenuBar()->action(QLatin1String(name)); }
    QMenu *menu(MainWindow *window, const char *name) { return window->mainMenuBar()->menu(QLatin1String(name)); }
};

// Gives each test the same start: Light appearance, all columns and the status bar shown, focus
// mode and keyboard sound off, no stored projects or files. A test that needs another state sets
// it after this, and before it makes its window if the construction is what it checks.
void TestMainMenus::init()
{
    // Stand-ins for the editors and scripted dialogs: their entries are live
    // here, except in the tests of the production window.
    PendingCommands::setEntryNames({});
    WorkspaceTest::useTestPanels();
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    WorkspaceTest::showAllColumns();
    PreferencesData *preferences = PreferencesData::get();
    preferences->setViewShowStatusBar(true, false);
    preferences->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, false);
    preferences->setEditorKeyboardSound(PreferencesData::EDITOR_KBD_SOUND_OFF, false);
    // The recent menus are filled from these tables, so rows left by an earlier test would turn up
    // as entries in a later one.
    AppConfigDatabase::instance()->projectDao.removeAll();
    AppConfigDatabase::instance()->projectFileDao.removeAll();
}

// Turns off the test panels that init() turns on before each test.
void TestMainMenus::cleanupTestCase()
{
    WorkspaceTest::useTestPanels(false);
}

// ---- The fixed entries ----

void TestMainMenus::entries_data()
{
    // One row per fixed entry. The tag is the action's object name, and entries() uses it for the
    // look-up, so a row needs no column for it.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("checkable");

    // Keeps the order of the columns in one place. Most entries are not checkable, so that flag
    // defaults to false and is spelled out just for the View and Focus entries that carry a check
    // mark.
    const auto row = [](const char *name, const char *menu, const char *text, const QKeySequence &keys,
                        bool checkable = false) {
        QTest::newRow(name) << QString::fromLatin1(menu) << QString::fromLatin1(text) << keys << checkable;
    };
    // Portable text reads the same on each platform and in each language, so "Ctrl+R" yields one
    // key sequence wherever the test runs.
    const auto keys = [](const char *text) { return QKeySequence(QLatin1String(text), QKeySequence::PortableText); };
    // Takes the platform's primary key for a standard command, which can be empty where the
    // platform defines none. The expected value then differs between machines, and the three cases
    // below supply a key of their own instead.
    const auto standard = [](QKeySequence::StandardKey key) { return QKeySequence(key); };
    const QKeySequence none;
    // The platform's keys where it has them, else the usual ones.
    const QKeySequence preferences =
        standard(QKeySequence::Preferences).isEmpty() ? keys("Ctrl+,") : standard(QKeySequence::Preferences);
    const QKeySequence quit =
        standard(QKeySequence::Quit).isEmpty() ? keys("Ctrl+Q") : standard(QKeySequence::Quit);
    const QKeySequence fullScreen =
        standard(QKeySequence::FullScreen).isEmpty() ? QKeySequence(Qt::Key_F11) : standard(QKeySequence::FullScreen);

    row("actionNew_Document", "menuFile", "New Document", standard(QKeySequence::New));
    row("actionNew_Folder", "menuFile", "New Folder", keys("Ctrl+Shift+N"));
    row("actionCreate_Empty_Project", "menuFile", "Create Empty Project", keys("Ctrl+Alt+Shift+N"));
    row("actionOpen_Project_List", "menuFile", "Open Project List", none);
    row("actionOpen_Folder_as_Project", "menuFile", "Open Folder as Project...", keys("Ctrl+Shift+O"));
    row("actionClone_Project_from_Git", "menuFile", "Clone Project from Git", none);
    row("actionOpen_File", "menuFile", "Open File...", none);
    row("actionSave_as_PDF", "menuFile", "Save as PDF", keys("Ctrl+Shift+S"));
    row("actionSave_as_PDF_Settings", "menuFile", "Save as PDF Settings...", keys("Ctrl+Alt+Shift+S"));
    row("actionSave_as_Picture", "menuFile", "Save as Picture", keys("Ctrl+Shift+P"));
    row("actionSave_as_Picture_Settings", "menuFile", "Save as Picture Settings...", keys("Ctrl+Alt+Shift+P"));
    row("actionClose_Project_Placeholder", "menuFile", "Close Project Placeholder", none);
    row("actionClose_All_Projects", "menuFile", "Close All Projects", none);
    row("actionPreferences", "menuFile", "Preferences...", preferences);
    row("actionQuit", "menuFile", "Quit Quillory", quit);

    row("actionUndo", "menuEdit", "Undo", standard(QKeySequence::Undo));
    row("actionRedo", "menuEdit", "Redo", standard(QKeySequence::Redo));
    row("actionCut", "menuEdit", "Cut", standard(QKeySequence::Cut));
    row("actionCopy", "menuEdit", "Copy", standard(QKeySequence::Copy));
    row("actionPaste", "menuEdit", "Paste", standard(QKeySequence::Paste));
    row("actionFind", "menuEdit", "Find", standard(QKeySequence::Find));
    row("actionReplace", "menuEdit", "Replace", keys("Ctrl+R"));
    row("actionInsert_Image", "menuEdit", "Insert Image", keys("Ctrl+Shift+I"));
    row("actionInsert_Table", "menuEdit", "Insert Table", keys("Ctrl+Shift+T"));
    row("actionInsert_Horizontal_Line", "menuEdit", "Insert Horizontal Line", keys("Ctrl+Shift+H"));
    row("actionInsert_Code_Block", "menuEdit", "Insert Code Block", keys("Ctrl+Shift+B"));

    row("actionHeading_1", "menuFormat", "Heading 1", keys("Ctrl+1"));
    row("actionHeading_2", "menuFormat", "Heading 2", keys("Ctrl+2"));
    row("actionHeading_3", "menuFormat", "Heading 3", keys("Ctrl+3"));
    row("actionHeading_4", "menuFormat", "Heading 4", keys("Ctrl+4"));
    row("actionHeading_5", "menuFormat", "Heading 5", keys("Ctrl+5"));
    row("actionHeading_6", "menuFormat", "Heading 6", keys("Ctrl+6"));
    row("actionCancel_Heading", "menuFormat", "Cancel Heading", keys("Ctrl+0"));
    row("actionIncrease_Heading_Level", "menuFormat", "Increase Heading Level", QKeySequence(Qt::CTRL | Qt::Key_Equal));
    row("actionDecrease_Heading_Level", "menuFormat", "Decrease Heading Level", QKeySequence(Qt::CTRL | Qt::Key_Minus));
    row("actionBold_Text", "menuFormat", "Bold", keys("Ctrl+B"));
    row("actionItalic_Text", "menuFormat", "Italic", keys("Ctrl+I"));
    row("actionStrikethrough_Text", "menuFormat", "Strikethrough", keys("Ctrl+D"));
    row("actionHyperlink", "menuFormat", "Hyperlink", keys("Ctrl+K"));
    row("actionBlockquote", "menuFormat", "Blockquote", keys("Alt+Shift+Q"));
    row("actionInline_Code", "menuFormat", "Inline Code", keys("Ctrl+Alt+Shift+C"));
    row("actionUnderline_Text", "menuFormat", "Underline", keys("Ctrl+U"));
    row("actionMark_Text", "menuFormat", "Mark", keys("Ctrl+M"));
    row("actionBig_Size_Text", "menuFormat", "Big Size", QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    row("actionSmall_Size_Text", "menuFormat", "Small Size", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    row("actionSuperscript_Text", "menuFormat", "Superscript",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight));
    row("actionSubscript_Text", "menuFormat", "Subscript", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
    row("actionOrdered_List", "menuFormat", "Ordered List", keys("Ctrl+Alt+Shift+O"));
    row("actionUnordered_List", "menuFormat", "Unordered List", keys("Ctrl+Alt+U"));
    row("actionTask_List", "menuFormat", "Task List", keys("Ctrl+Alt+X"));

    row("actionEditor_Only", "menuView", "Editor Only", keys("Ctrl+Shift+E"), true);
    row("actionShow_Tab_Bar", "menuView", "Tab Bar", none, true);
    row("actionShow_Left_Panel", "menuView", "Left Column", keys("Ctrl+Shift+L"), true);
    row("actionShow_Central_Panel", "menuView", "Central Column",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Semicolon), true);
    row("actionShow_Right_Panel", "menuView", "Right Column",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Apostrophe), true);
    row("actionShow_Status_Bar", "menuView", "Status Bar", none, true);
    row("actionGo_to_Mind_Map_View", "menuView", "Go to Mind Map View", keys("Ctrl+Shift+M"));
    row("actionGo_to_Document_View", "menuView", "Go to Document View",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    row("actionFull_Screen", "menuView", "Enter Full Screen", fullScreen);

    row("actionFocus_Mode_Sentence", "menuFocus", "Focus Mode: Sentence",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma), true);
    row("actionFocus_Mode_Paragraph", "menuFocus", "Focus Mode: Paragraph",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), true);
    row("actionFocus_Mode_Typewriter", "menuFocus", "Focus Mode: Typewriter",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backslash), true);
    row("actionFocus_Mode_Off", "menuFocus", "Focus Mode: Off", none, true);
    row("actionKeyboard_Sound_Normal_Key_Press", "menuFocus", "Keyboard Sound: Normal Key Press", none, true);
    row("actionKeyboard_Sound_1986_Mechanical_Typewriter", "menuFocus", "Keyboard Sound: 1986 Mechanical Typewriter",
        none, true);
    row("actionKeyboard_Sound_1991_Mechanical_Typewriter", "menuFocus", "Keyboard Sound: 1991 Mechanical Typewriter",
        none, true);
    row("actionKeyboard_Sound_Typewriter_Short_Key_Press", "menuFocus", "Keyboard Sound: Typewriter Short Key Press",
        none, true);
    row("actionKeyboard_Sound_Off", "menuFocus", "Keyboard Sound: Off", none, true);

    row("actionRun", "menuRun", "Run", keys("Ctrl+Alt+R"));
    row("actionStop", "menuRun", "Stop", keys("Ctrl+Alt+T"));
    row("actionRun_Project_Placeholder", "menuRun", "Run Project Placeholder", none);

    row("actionClose", "menuWindow", "Close", standard(QKeySequence::Close));
    row("actionClose_All_Windows", "menuWindow", "Close All Windows", keys("Ctrl+Shift+W"));
    row("actionPrevious_Tab", "menuWindow", "Previous Tab", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left));
    row("actionNext_Tab", "menuWindow", "Next Tab", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right));
    row("actionTab_Placeholder", "menuWindow", "Tab Placeholder", none);

    row("actionWelcome", "menuHelp", "Welcome", none);
    row("actionQuickstart", "menuHelp", "Quickstart...", none);
    row("actionDocumentation", "menuHelp", "Documentation...", none);
    row("actionMarkdown_Quick_Reference", "menuHelp", "Markdown Quick Reference...", none);
    row("actionRelease_Notes", "menuHelp", "Release Notes...", none);
    row("actionSubmit_Feedback", "menuHelp", "Submit Feedback...", none);
    row("actionAccount", "menuHelp", "Account...", none);
    row("actionCheck_for_Updates", "menuHelp", "Check for Updates...", none);
    row("actionAbout_Quillory", "menuHelp", "About Quillory", none);
}

// Looks one entry up in a new window and compares it with its row. The number at the end is the
// size of the table: 15 in File, 11 in Edit, 24 in Format, 9 in View, 9 in Focus, 3 in Run, 5 in
// Window and 9 in Help make 85. A new fixed entry needs a row as well as a higher number here,
// else it would go unchecked.
void TestMainMenus::entries()
{
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, checkable);
    auto window = WorkspaceTest::makeMainWindow();
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QAction *found = window->findChild<QAction *>(name);
    QVERIFY2(found, qPrintable(name));
    QCOMPARE(found->text(), text);
    QCOMPARE(found->shortcut(), shortcut);
    QCOMPARE(found->isCheckable(), checkable);
    // An action can be a child of the window without being in any menu, so finding it by name is
    // not enough; it has to be in the menu its row names.
    QVERIFY(window->mainMenuBar()->menu(menu)->actions().contains(found));
    // Exactly the entries of the table: no other fixed action.
    QCOMPARE(window->mainMenuBar()->fixedActions().size(), 85);
}

// One row per top-level menu, tagged with the menu's object name. The lists hold the fixed layout
// as menuEntryNames() reads it, including entries that are hidden, such as actionOpen_File and the
// placeholders that mark where projects and tabs are inserted.
void TestMainMenus::menuLayout_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("menuFile") << "File"
                              << QStringList{"actionNew_Document", "actionNew_Folder", "actionCreate_Empty_Project",
                                             "---", "actionOpen_Project_List", "actionOpen_Folder_as_Project",
                                             "actionClone_Project_from_Git", "actionOpen_File", "---",
                                             "actionSave_as_PDF", "actionSave_as_PDF_Settings",
                                             "actionSave_as_Picture", "actionSave_as_Picture_Settings", "---",
                                             "menuRecent_Projects", "menuRecent_Files", "---",
                                             "actionClose_Project_Placeholder", "actionClose_All_Projects", "---",
                                             "actionPreferences", "actionQuit"};
    QTest::newRow("menuEdit") << "Edit"
                              << QStringList{"actionUndo", "actionRedo", "---", "actionCut", "actionCopy",
                                             "actionPaste", "---", "actionFind", "actionReplace", "---",
                                             "actionInsert_Image", "actionInsert_Table",
                                             "actionInsert_Horizontal_Line", "actionInsert_Code_Block"};
    QTest::newRow("menuFormat") << "Format"
                                << QStringList{"actionHeading_1", "actionHeading_2", "actionHeading_3",
                                               "actionHeading_4", "actionHeading_5", "actionHeading_6",
                                               "actionCancel_Heading", "---", "actionIncrease_Heading_Level",
                                               "actionDecrease_Heading_Level", "---", "actionBold_Text",
                                               "actionItalic_Text", "actionStrikethrough_Text", "---",
                                               "actionHyperlink", "actionBlockquote", "---", "actionInline_Code",
                                               "actionUnderline_Text", "actionMark_Text", "actionBig_Size_Text",
                                               "actionSmall_Size_Text", "actionSuperscript_Text",
                                               "actionSubscript_Text", "---", "actionOrdered_List",
                                               "actionUnordered_List", "actionTask_List"};
    QTest::newRow("menuView") << "View"
                              << QStringList{"actionEditor_Only", "---", "actionShow_Tab_Bar", "---",
                                             "actionShow_Left_Panel", "actionShow_Central_Panel",
                                             "actionShow_Right_Panel", "---", "actionShow_Status_Bar", "---",
                                             "actionGo_to_Mind_Map_View", "actionGo_to_Document_View", "---",
                                             "actionFull_Screen"};
    QTest::newRow("menuFocus") << "Focus"
                               << QStringList{"actionFocus_Mode_Sentence", "actionFocus_Mode_Paragraph",
                                              "actionFocus_Mode_Typewriter", "actionFocus_Mode_Off", "---",
                                              "actionKeyboard_Sound_Normal_Key_Press",
                                              "actionKeyboard_Sound_1986_Mechanical_Typewriter",
                                              "actionKeyboard_Sound_1991_Mechanical_Typewriter",
                                              "actionKeyboard_Sound_Typewriter_Short_Key_Press",
                                              "actionKeyboard_Sound_Off"};
    // The list ends with a separator because the project entries go between the two separators, in
    // front of the hidden placeholder. closeAndRunProjectEntries() checks the filled state.
    QTest::newRow("menuRun") << "Run"
                             << QStringList{"actionRun", "actionStop", "---", "actionRun_Project_Placeholder", "---"};
    QTest::newRow("menuWindow") << "Window"
                                << QStringList{"actionClose", "actionClose_All_Windows", "---", "actionPrevious_Tab",
                                               "actionNext_Tab", "---", "actionTab_Placeholder"};
    QTest::newRow("menuHelp") << "Help"
                              << QStringList{"actionWelcome", "actionQuickstart", "actionDocumentation",
                                             "actionMarkdown_Quick_Reference", "actionRelease_Notes", "---",
                                             "actionSubmit_Feedback", "actionAccount", "actionCheck_for_Updates",
                                             "actionAbout_Quillory"};
}

// Compares the menu as it stands after construction. No aboutToShow is emitted, so the lists of
// the rows hold no entries for projects or tabs.
void TestMainMenus::menuLayout()
{
    QFETCH(QString, title);
    QFETCH(QStringList, names);
    auto window = WorkspaceTest::makeMainWindow();
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QMenu *found = window->findChild<QMenu *>(name);
    QVERIFY(found);
    QCOMPARE(found->title(), title);
    QCOMPARE(menuEntryNames(found), names);

    // The menus in menu-bar order.
    QStringList bar;
    // The actions of a menu bar stand for its menus, so the names are read through menu().
    for (QAction *entry : window->menuBar()->actions())
        bar << entry->menu()->objectName();
    QCOMPARE(bar, (QStringList{"menuFile", "menuEdit", "menuFormat", "menuView", "menuFocus", "menuRun",
                               "menuWindow", "menuHelp"}));
    QCOMPARE(menu(window.get(), "menuRecent_Projects")->title(), QStringLiteral("Recent Projects"));
    QCOMPARE(menu(window.get(), "menuRecent_Files")->title(), QStringLiteral("Recent Files"));
}

// Covers what the entry table has no column for: the exclusive groups, the hidden placeholders,
// the menu roles and the renewal of texts. The two preferences are set before the window is made,
// because the first check marks come from the construction and no refresher runs in this test.
void TestMainMenus::groupsAndPlaceholders()
{
    PreferencesData::get()->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER, false);
    PreferencesData::get()->setEditorKeyboardSound(PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER, false);
    auto window = WorkspaceTest::makeMainWindow();
    MainMenuBar *bar = window->mainMenuBar();
    QVERIFY(bar->focusModeGroup()->isExclusive());
    // Compares the order as well as the content. keyboardSound() relies on that order when it
    // pairs entries with values by index.
    QCOMPARE(bar->focusModeGroup()->actions(), bar->focusModeActions());
    QCOMPARE(bar->keyboardSoundGroup()->actions(), bar->keyboardSoundActions());
    // Set from the preferences at construction.
    QCOMPARE(bar->focusModeGroup()->checkedAction(), action(window.get(), "actionFocus_Mode_Typewriter"));
    QCOMPARE(bar->keyboardSoundGroup()->checkedAction(),
             action(window.get(), "actionKeyboard_Sound_1991_Mechanical_Typewriter"));

    // These entries exist but are hidden; the three placeholders are anchors for entries added
    // later, so they must be in the menu without being shown.
    for (const char *name : {"actionClose_Project_Placeholder", "actionRun_Project_Placeholder",
                             "actionTab_Placeholder", "actionOpen_File"})
        QVERIFY2(!action(window.get(), name)->isVisible(), name);
    // On macOS Qt moves actions with these roles into the application menu. Undo has NoRole
    // instead of Qt's default, TextHeuristicRole, under which Qt may move an entry because of its
    // wording.
    QCOMPARE(action(window.get(), "actionPreferences")->menuRole(), QAction::PreferencesRole);
    QCOMPARE(action(window.get(), "actionQuit")->menuRole(), QAction::QuitRole);
    QCOMPARE(action(window.get(), "actionCheck_for_Updates")->menuRole(), QAction::ApplicationSpecificRole);
    QCOMPARE(action(window.get(), "actionAbout_Quillory")->menuRole(), QAction::AboutRole);
    QCOMPARE(action(window.get(), "actionUndo")->menuRole(), QAction::NoRole);

    // A change of language sets every text again.
    action(window.get(), "actionBold_Text")->setText(QStringLiteral("Fett"));
    menu(window.get(), "menuFormat")->setTitle(QStringLiteral("Format?"));
    // The language itself stays as it is. The two texts were spoiled on purpose, so finding the
    // English ones again shows that the signal alone sets them anew.
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(action(window.get(), "actionBold_Text")->text(), QStringLiteral("Bold"));
    QCOMPARE(menu(window.get(), "menuFormat")->title(), QStringLiteral("Format"));
}

// Feeds in the key the platform would report, so the rules for all desktops can be tested on one
// machine. A platform key is taken as it is; an empty one gives way to the usual key, such as F11
// for full screen.
void TestMainMenus::platformKeys_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QKeySequence>("platformKey");
    QTest::addColumn<QKeySequence>("shortcut");
    const QKeySequence none;
    QTest::newRow("preferences, the platform's key") << "actionPreferences" << QKeySequence(Qt::CTRL | Qt::Key_Comma)
                                                     << QKeySequence(Qt::CTRL | Qt::Key_Comma);
    QTest::newRow("preferences, no key on this desktop") << "actionPreferences" << none
                                                          << QKeySequence(Qt::CTRL | Qt::Key_Comma);
    // Here the platform's key is Ctrl+Shift+Comma, which actionFocus_Mode_Sentence already has.
    // Two actions with one key would be ambiguous and Qt would trigger neither, so the entry takes
    // Ctrl+Comma.
    QTest::newRow("preferences, the sentence focus mode's key")
        << "actionPreferences" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma)
        << QKeySequence(Qt::CTRL | Qt::Key_Comma);
    QTest::newRow("full screen, the desktop's key") << "actionFull_Screen"
                                                    << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)
                                                    << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    QTest::newRow("full screen, no key") << "actionFull_Screen" << none << QKeySequence(Qt::Key_F11);
    QTest::newRow("quit, no key") << "actionQuit" << none << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("undo, the platform's key") << "actionUndo" << QKeySequence(Qt::CTRL | Qt::Key_Z)
                                              << QKeySequence(Qt::CTRL | Qt::Key_Z);
    QTest::newRow("close, the platform's key") << "actionClose" << QKeySequence(Qt::CTRL | Qt::Key_W)
                                               << QKeySequence(Qt::CTRL | Qt::Key_W);
}

// Works on the static table and shortcutOf() alone, without a window. The return after the match
// keeps the failure at the end for an entry name that is not in the table.
void TestMainMenus::platformKeys()
{
    QFETCH(QString, entry);
    QFETCH(QKeySequence, platformKey);
    QFETCH(QKeySequence, shortcut);
    for (const MainMenuBar::Entry &candidate : MainMenuBar::entries()) {
        // The table can hold rows without an object name, so the pointer is tested before it is
        // compared.
        if (candidate.objectName && entry == QLatin1String(candidate.objectName)) {
            QCOMPARE(MainMenuBar::shortcutOf(candidate, platformKey), shortcut);
            return;
        }
    }
    QFAIL("no such entry");
}

// ---- What the entries reach ----

void TestMainMenus::hubWiredActions_data()
{
    // The tag is the action, the columns say what the hub should emit. "alone" asks that no other
    // recorded signal be emitted along with it.
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<bool>("alone");
    // These entries do nothing but pass the click on to the hub, so each needs just a pair of
    // names. The loop below adds an empty argument list and demands that the signal come alone.
    const struct
    {
        const char *action;
        const char *signal;
    } wires[] = {
        {"actionUndo", "undoMenuSelected"},
        {"actionRedo", "redoMenuSelected"},
        {"actionCut", "cutMenuSelected"},
        {"actionCopy", "copyMenuSelected"},
        {"actionPaste", "pasteMenuSelected"},
        {"actionFind", "findMenuSelected"},
        {"actionReplace", "replaceMenuSelected"},
        {"actionInsert_Image", "insertImageMenuSelected"},
        {"actionInsert_Table", "insertTableMenuSelected"},
        {"actionInsert_Horizontal_Line", "insertHorizontalLineMenuSelected"},
        {"actionInsert_Code_Block", "insertCodeBlockMenuSelected"},
        {"actionHeading_1", "heading1MenuSelected"},
        {"actionHeading_2", "heading2MenuSelected"},
        {"actionHeading_3", "heading3MenuSelected"},
        {"actionHeading_4", "heading4MenuSelected"},
        {"actionHeading_5", "heading5MenuSelected"},
        {"actionHeading_6", "heading6MenuSelected"},
        {"actionCancel_Heading", "cancelHeadingMenuSelected"},
        {"actionIncrease_Heading_Level", "increaseHeadingLevelMenuSelected"},
        {"actionDecrease_Heading_Level", "decreaseHeadingLevelMenuSelected"},
        {"actionBold_Text", "boldTextMenuSelected"},
        {"actionItalic_Text", "italicTextMenuSelected"},
        {"actionStrikethrough_Text", "strikethroughTextMenuSelected"},
        {"actionHyperlink", "hyperlinkMenuSelected"},
        {"actionBlockquote", "blockquoteMenuSelected"},
        {"actionInline_Code", "inlineCodeMenuSelected"},
        {"actionUnderline_Text", "underlineTextMenuSelected"},
        {"actionMark_Text", "markTextMenuSelected"},
        {"actionBig_Size_Text", "bigSizeTextMenuSelected"},
        {"actionSmall_Size_Text", "smallSizeTextMenuSelected"},
        {"actionSuperscript_Text", "superscriptTextMenuSelected"},
        {"actionSubscript_Text", "subscriptTextMenuSelected"},
        {"actionOrdered_List", "orderedListMenuSelected"},
        {"actionUnordered_List", "unorderedListMenuSelected"},
        {"actionTask_List", "taskListMenuSelected"},
        {"actionRun", "runMenuSelected"},
        {"actionStop", "stopMenuSelected"},
        {"actionClose", "windowCloseMenuSelected"},
        {"actionClose_All_Windows", "windowCloseAllMenuSelected"},
        {"actionPrevious_Tab", "previousWindowTabMenuSelected"},
        {"actionNext_Tab", "nextWindowTabMenuSelected"},
        {"actionSave_as_PDF", "previewSaveAsPdf"},
        {"actionSave_as_PDF_Settings", "previewSaveAsPdfSettings"},
        {"actionSave_as_Picture", "previewSaveAsPicture"},
        {"actionSave_as_Picture_Settings", "previewSaveAsPictureSettings"},
    };
    for (const auto &wire : wires)
        QTest::newRow(wire.action) << QString::fromLatin1(wire.signal) << QVariantList() << true;
    // The workspace answers the switch with the column signals of its own.
    QTest::newRow("actionGo_to_Mind_Map_View") << "mindMapViewToggled" << QVariantList{true} << false;
    // Both views share one signal and differ in its argument: true for the mind map, false for the
    // document. Checking the name alone would not notice if the two were swapped.
    QTest::newRow("actionGo_to_Document_View") << "mindMapViewToggled" << QVariantList{false} << false;
}

// Triggers one entry and checks which hub signals came of it. The spies are made after the window,
// so that signals emitted during its construction do not count.
void TestMainMenus::hubWiredActions()
{
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);
    QFETCH(bool, alone);
    auto window = WorkspaceTest::makeMainWindow();
    QAction *entry = window->findChild<QAction *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(entry);
    BusSpies spies;
    // An entry whose receiver asks something (a file to save to) is cancelled.
    ScriptedModalCalls modal;
    entry->trigger();
    if (alone)
        QCOMPARE(spies.emitted(), QStringList{signal});
    // Checked for the rows that are not alone too: other signals may come along, but the expected
    // one exactly once. It also gives the next comparison its meaning, because without an emission
    // arguments() returns an empty list, which would equal the one most rows expect.
    QCOMPARE(spies.emitted().count(signal), 1);
    QCOMPARE(QVariantList(spies.arguments(signal)), arguments);
}

// The tag is the action and the column the class name of the dialog it should open, compared as
// text so that the test needs none of the dialogs' headers.
void TestMainMenus::dialogEntries_data()
{
    QTest::addColumn<QString>("dialogClass");
    QTest::newRow("actionNew_Document") << "NewDocumentDialog";
    QTest::newRow("actionNew_Folder") << "NewFolderDialog";
    QTest::newRow("actionCreate_Empty_Project") << "CreateEmptyProjectDialog";
    QTest::newRow("actionOpen_Project_List") << "ProjectListDialog";
    QTest::newRow("actionClone_Project_from_Git") << "CheckoutFromGitDialog";
}

// Opens each dialog by its entry and cancels it. A project is open beforehand, and after the
// cancelling it has to be the one open project still.
void TestMainMenus::dialogEntries()
{
    QFETCH(QString, dialogClass);
    auto window = WorkspaceTest::makeMainWindow();
    const QString project = ToolbarTest::makeProject(QStringLiteral("Dialogs"));
    window->openProjectFolder(project);
    ScriptedModalCalls modal;
    QString shown;
    QWidget *parent = nullptr;
    // The queued answer is a function that gets the dialog itself, so class and parent can be read
    // while it exists. Returning Rejected stands for the user's Cancel. The function writes to
    // locals by reference, which live until the test ends.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        shown = QString::fromLatin1(dialog.metaObject()->className());
        parent = dialog.parentWidget();
        return int(QDialog::Rejected);
    }));
    action(window.get(), QTest::currentDataTag())->trigger();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(shown, dialogClass);
    // The window has to be the parent, so that the dialog belongs to it and stays in front of it.
    QCOMPARE(parent, window.get());
    // Cancelled: nothing changed.
    QCOMPARE(window->projectsTreeModel()->getOpenedProjectPaths(), QStringList{project});

    // The projects page's context menu asks for the same dialogs.
    if (dialogClass == QLatin1String("NewFolderDialog")) {
        // No second answer is queued; the test just needs to see that the hub's signal led to one
        // more modal call, which makes two with the one from the menu entry.
        emit SignalBus::get()->newFolderMenuSelected();
        QCOMPARE(modal.calls.size(), 2);
    }
}

// Chooses the entry twice: first without an answer, which counts as cancelled and has to leave no
// project open, then with a folder that the database already knows under another name.
void TestMainMenus::openFolderAsProject()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->openWelcomePage();
    ScriptedModalCalls modal;
    // With the answers empty the directory chooser returns nothing. The recorded call still tells
    // its kind, title and starting folder.
    action(window.get(), "actionOpen_Folder_as_Project")->trigger();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("Open a Folder as Project"));
    QCOMPARE(modal.calls.first().dir, QDir::homePath());
    QCOMPARE(window->projectsTreeModel()->projectCount(), 0);

    // A folder already stored opens under its stored name.
    const QString project = ToolbarTest::makeProject(QStringLiteral("Stored"));
    Project stored(project);
    // A name that differs from the folder's, "Stored". If opening wrote the row anew from the
    // path, the look-up below would find the folder's name.
    stored.setName(QStringLiteral("My Stored Name"));
    AppConfigDatabase::instance()->projectDao.insert(stored);
    modal.answers << project;
    action(window.get(), "actionOpen_Folder_as_Project")->trigger();
    QCOMPARE(window->projectsTreeModel()->getOpenedProjectPaths(), QStringList{project});
    QCOMPARE(AppConfigDatabase::instance()->projectDao.findByFullPath(project).name(), QStringLiteral("My Stored Name"));
    // indexOfItemValue() gives -1 for a value that is not listed: opening a project closes the
    // welcome tab, while the cancelled attempt before it left the projects as they were.
    QCOMPARE(window->openFilesModel()->indexOfItemValue(OpenFileItem::WELCOME_PAGE), -1);
}

// The preferences dialog is made at its first use and then kept. The first opening goes through
// the keyboard, the second through the entry.
void TestMainMenus::preferencesKeptAndShortcut()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    // A shortcut of a window reaches its action while that window is active, so being shown is not
    // enough here.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    MainMenuCommands *commands = window->menuCommands();
    QVERIFY(!commands->preferencesDialog());
    // The entry's shortcut reaches it from the window.
    QTest::keySequence(window.get(), action(window.get(), "actionPreferences")->shortcut());
    QVERIFY(commands->preferencesDialog());
    // A QPointer turns null when its object is deleted. If closing destroyed the dialog and the
    // next opening made a new one, the comparison below would fail, even if the new dialog
    // happened to get the old address.
    QPointer<PreferencesDialog> first = commands->preferencesDialog();
    QTRY_VERIFY(first->isVisible());
    first->close();
    action(window.get(), "actionPreferences")->trigger();
    QCOMPARE(commands->preferencesDialog(), first.data());
    QVERIFY(first->isVisible());
    first->close();
}

void TestMainMenus::quitEntry()
{
    // Shown first, so that the hiding checked at the end is a real change of state.
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy closing(SignalBus::get(), &SignalBus::beforeAppClosing);
    action(window.get(), "actionQuit")->trigger();
    // Once by the entry, once more by the window's closing, which hides it.
    QCOMPARE(closing.count(), 2);
    QVERIFY(!window->isVisible());
}

// ---- Refreshers ----

void TestMainMenus::welcomeTabRefreshers()
{
    // The Format, Edit and Window menus are checked first with the welcome page in front, then the
    // first two again with a Markdown document. The refreshers run when a menu is about to show,
    // so each check needs its showMenu() first.
    auto window = WorkspaceTest::makeMainWindow();
    window->openWelcomePage();
    QCOMPARE(window->centralWorkspace()->currentFilePath(), OpenFileItem::WELCOME_PAGE);
    showMenu(menu(window.get(), "menuFormat"));
    for (const char *name : {"actionHeading_1", "actionHeading_6", "actionCancel_Heading", "actionBold_Text",
                             "actionItalic_Text", "actionStrikethrough_Text", "actionHyperlink", "actionBlockquote"})
        QVERIFY2(!action(window.get(), name)->isEnabled(), name);
    // The refresher disables a chosen set, not the whole menu: these entries stay enabled on the
    // welcome tab.
    for (const char *name : {"actionIncrease_Heading_Level", "actionInline_Code", "actionUnderline_Text",
                             "actionTask_List"})
        QVERIFY2(action(window.get(), name)->isEnabled(), name);
    showMenu(menu(window.get(), "menuEdit"));
    // In the Edit menu the entries that do not apply are hidden, where the Format menu disables
    // them, hence isVisible() here and isEnabled() above.
    for (const char *name : {"actionInsert_Table", "actionInsert_Horizontal_Line", "actionInsert_Code_Block"})
        QVERIFY2(!action(window.get(), name)->isVisible(), name);
    QVERIFY(action(window.get(), "actionInsert_Image")->isVisible());
    showMenu(menu(window.get(), "menuWindow"));
    // The first six texts are fixed: "Close", "Close All Windows", "---", "Previous Tab", "Next
    // Tab", "---". The hidden placeholder is not listed, so from index 6 on there are just the
    // open tabs, here the welcome page.
    QCOMPARE(menuEntryTexts(menu(window.get(), "menuWindow")).mid(6), QStringList{"Welcome"});

    // A Markdown document enables them all again.
    const QString project = ToolbarTest::makeProject(QStringLiteral("Refresh"));
    window->openProjectFolder(project);
    window->openFileTab(project + QStringLiteral("/notes.md"));
    QVERIFY(window->centralWorkspace()->isCurrentMarkdownEditor());
    showMenu(menu(window.get(), "menuFormat"));
    showMenu(menu(window.get(), "menuEdit"));
    for (const char *name : {"actionHeading_1", "actionBold_Text", "actionBlockquote"})
        QVERIFY2(action(window.get(), name)->isEnabled(), name);
    QVERIFY(action(window.get(), "actionInsert_Table")->isVisible());
}

// A rich text document lies between the other two cases: headings and the basic text styles are
// enabled as for Markdown, while Blockquote is disabled and three of the Insert entries are hidden
// as on the welcome tab. The extension of the file is what makes the workspace open the rich text
// editor.
void TestMainMenus::richTextDocumentRefreshers()
{
    auto window = WorkspaceTest::makeMainWindow();
    const QString project = ToolbarTest::makeProject(QStringLiteral("Rich"));
    const QString letter = makeDocument(project, QStringLiteral("Letter.rtxt"));
    window->openProjectFolder(project);
    window->openFileTab(letter);
    QVERIFY(window->centralWorkspace()->isCurrentRichTextEditor());
    showMenu(menu(window.get(), "menuFormat"));
    for (const char *name : {"actionHeading_1", "actionHeading_6", "actionCancel_Heading", "actionBold_Text",
                             "actionItalic_Text", "actionStrikethrough_Text", "actionHyperlink"})
        QVERIFY2(action(window.get(), name)->isEnabled(), name);
    QVERIFY(!action(window.get(), "actionBlockquote")->isEnabled());
    showMenu(menu(window.get(), "menuEdit"));
    for (const char *name : {"actionInsert_Table", "actionInsert_Horizontal_Line", "actionInsert_Code_Block"})
        QVERIFY2(!action(window.get(), name)->isVisible(), name);
    for (const char *name : {"actionUndo", "actionFind", "actionInsert_Image"})
        QVERIFY2(action(window.get(), name)->isVisible(), name);
}

// Opens more documents than the Window menu lists, to check the limit of ten, the place, text,
// data and shortcut of the entries, and that choosing one by click or by key reaches the right
// tab.
void TestMainMenus::twelveDocumentsInWindowMenu()
{
    auto window = WorkspaceTest::makeMainWindow();
    const QString project = ToolbarTest::makeProject(QStringLiteral("Twelve"));
    window->openProjectFolder(project);
    // The first with "&" in its name, shown as it is rather than as a mnemonic.
    window->openFileTab(makeDocument(project, QStringLiteral("Q&A.md")));
    // The number is padded to two digits, so the names run from doc02.md to doc12.md. Tabs keep
    // the order of opening: Q&A.md has index 0 and doc05.md index 4.
    for (int i = 2; i <= 12; ++i)
        window->openFileTab(makeDocument(project, QStringLiteral("doc%1.md").arg(i, 2, 10, QLatin1Char('0'))));
    QCOMPARE(window->openFilesModel()->count(), 12);
    QMenu *windowMenu = menu(window.get(), "menuWindow");
    showMenu(windowMenu);
    showMenu(windowMenu); // rebuilt, not added twice

    QList<QAction *> listed;
    const QList<QAction *> all = windowMenu->actions();
    // Fixed entries have object names that begin with "action", so what is left in front of the
    // placeholder once separators are skipped are the document entries.
    const int placeholder = all.indexOf(action(window.get(), "actionTab_Placeholder"));
    for (int i = 0; i < placeholder; ++i) {
        if (!all.at(i)->objectName().startsWith(QLatin1String("action")) && !all.at(i)->isSeparator())
            listed << all.at(i);
    }
    QCOMPARE(listed.size(), 10);
    // The list ends directly in front of the placeholder, which shows that the entries are
    // inserted there and not appended to the menu.
    QCOMPARE(all.indexOf(listed.last()), placeholder - 1);
    for (int i = 0; i < 10; ++i) {
        const QString fileName = QFileInfo(window->openFilesModel()->itemValueOfIndex(i)).fileName();
        QCOMPARE(listed.at(i)->text(), MainMenuCommands::menuEntryText(fileName));
        QCOMPARE(listed.at(i)->data().toInt(), i);
        // The digit is (i + 1) % 10: index 0 gets Alt+1, index 8 gets Alt+9, and index 9, where i
        // + 1 is 10, gets Alt+0.
        QCOMPARE(listed.at(i)->shortcut(), QKeySequence(Qt::ALT | (Qt::Key_0 + (i + 1) % 10)));
    }
    QSignalSpy tab(SignalBus::get(), &SignalBus::windowTabMenuSelected);
    listed.at(2)->trigger();
    QCOMPARE(tab.count(), 1);
    // The signal carries the tab's index from zero, not the digit of the shortcut: the third entry
    // sends 2.
    QCOMPARE(tab.first().at(0).toInt(), 2);
    QCOMPARE(window->centralWorkspace()->currentIndex(), 2);

    QCOMPARE(listed.at(0)->text(), QStringLiteral("Q&&A.md"));

    // Alt and the digit from the keyboard.
    window->show();
    // The trigger above worked without a visible window; a typed shortcut needs an active one.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_5, Qt::AltModifier);
    QCOMPARE(tab.count(), 2);
    // Alt+5 belongs to the fifth document, so index 4 arrives.
    QCOMPARE(tab.last().at(0).toInt(), 4);
    QCOMPARE(window->centralWorkspace()->currentIndex(), 4);
}

// Goes through the View menu from top to bottom: first the check marks against the preferences,
// then each switch with its effect on the preference and on the window. The order matters, as each
// step starts from the state the previous one left.
void TestMainMenus::viewMenu()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    PreferencesData *preferences = PreferencesData::get();
    // Two parts are turned off behind the menu's back. init() left the others on, so the refresher
    // has to produce a mixture of check marks, which a default state could not pass by accident.
    preferences->setViewShowTabBar(false, false);
    preferences->setViewShowCentralPanel(false, false);
    QMenu *view = menu(window.get(), "menuView");
    showMenu(view);
    QVERIFY(!action(window.get(), "actionShow_Tab_Bar")->isChecked());
    QVERIFY(action(window.get(), "actionShow_Left_Panel")->isChecked());
    QVERIFY(!action(window.get(), "actionShow_Central_Panel")->isChecked());
    QVERIFY(action(window.get(), "actionShow_Right_Panel")->isChecked());
    QVERIFY(action(window.get(), "actionShow_Status_Bar")->isChecked());
    QVERIFY(action(window.get(), "actionGo_to_Mind_Map_View")->isEnabled());
    QVERIFY(!action(window.get(), "actionGo_to_Document_View")->isEnabled());
    QCOMPARE(action(window.get(), "actionFull_Screen")->text(), QStringLiteral("Enter Full Screen"));

    // The column entries turn the stored preference over, whatever their check mark.
    QSignalSpy title(SignalBus::get(), &SignalBus::updatingWindowTitle);
    // The central column is stored as off, so this turns it on; the left column is on, so its
    // entry turns it off and the next one on again.
    action(window.get(), "actionShow_Central_Panel")->trigger();
    QVERIFY(preferences->viewShowCentralPanel());
    action(window.get(), "actionShow_Left_Panel")->trigger();
    QVERIFY(!preferences->viewShowLeftPanel());
    // Polled, because the panel need not be hidden yet when trigger() returns. The preference is
    // compared without waiting.
    QTRY_VERIFY(window->leftColumnPanel()->isHidden());
    action(window.get(), "actionShow_Left_Panel")->trigger();
    QVERIFY(preferences->viewShowLeftPanel());
    action(window.get(), "actionShow_Tab_Bar")->trigger();
    QVERIFY(preferences->viewShowTabBar());
    // One emission in total for the four triggers since the spy was made: central column, left
    // column twice, tab bar.
    QCOMPARE(title.count(), 1);
    action(window.get(), "actionShow_Status_Bar")->trigger();
    QVERIFY(!preferences->viewShowStatusBar());
    // isHidden() tells that the bar itself was hidden. isVisible() would also be false if merely a
    // parent were hidden.
    QVERIFY(window->bottomBar()->isHidden());
    action(window.get(), "actionShow_Status_Bar")->trigger();
    QVERIFY(preferences->viewShowStatusBar());

    // Editor only: no top bar, no bottom bar; and back.
    QSignalSpy editorOnly(SignalBus::get(), &SignalBus::editorOnlyMenuSelected);
    action(window.get(), "actionEditor_Only")->trigger();
    QCOMPARE(editorOnly.count(), 1);
    // The argument tells whether the mode is being entered, so the same entry sends true now and
    // false the second time.
    QCOMPARE(editorOnly.last().at(0).toBool(), true);
    QVERIFY(!window->macToolbar()->isVisible());
    QVERIFY(window->bottomBar()->isHidden());
    action(window.get(), "actionEditor_Only")->trigger();
    QCOMPARE(editorOnly.last().at(0).toBool(), false);
    QVERIFY(window->macToolbar()->isVisible());
    QVERIFY(!window->bottomBar()->isHidden());

    // Full screen and back.
    action(window.get(), "actionFull_Screen")->trigger();
    // The window system changes the state in its own time, so both directions are polled. The
    // entry's text is renewed by the refresher, hence the showMenu() before the text is compared.
    QTRY_VERIFY(window->isFullScreen());
    showMenu(view);
    QCOMPARE(action(window.get(), "actionFull_Screen")->text(), QStringLiteral("Exit Full Screen"));
    action(window.get(), "actionFull_Screen")->trigger();
    QTRY_VERIFY(!window->isFullScreen());
}

// Follows the stored mode through four triggers: off, sentence, off, paragraph, off. What an entry
// does depends on whether any mode is on, not on whether that mode is its own.
void TestMainMenus::focusModeToggles()
{
    auto window = WorkspaceTest::makeMainWindow();
    PreferencesData *preferences = PreferencesData::get();
    QSignalSpy changed(preferences, &PreferencesData::editorFocusModeChanged);
    QAction *sentence = action(window.get(), "actionFocus_Mode_Sentence");
    QAction *paragraph = action(window.get(), "actionFocus_Mode_Paragraph");
    sentence->trigger();
    QCOMPARE(preferences->editorFocusMode(), PreferencesData::EDITOR_FOCUS_MODE_SENTENCE);
    QCOMPARE(changed.count(), 1);
    // With a focus mode on, any entry turns it off; the next one sets it.
    paragraph->trigger();
    QCOMPARE(preferences->editorFocusMode(), PreferencesData::EDITOR_FOCUS_MODE_OFF);
    // The same entry as just before, now with the mode off, so this time its own mode is stored.
    paragraph->trigger();
    QCOMPARE(preferences->editorFocusMode(), PreferencesData::EDITOR_FOCUS_MODE_PARAGRAPH);
    // The same entry's shortcut twice toggles it.
    sentence->trigger();
    QCOMPARE(preferences->editorFocusMode(), PreferencesData::EDITOR_FOCUS_MODE_OFF);

    QMenu *focus = menu(window.get(), "menuFocus");
    // Triggering a checkable action checks it, though the mode stored after the last trigger is
    // off. The check mark is therefore compared after the refresher has set it from the
    // preference.
    showMenu(focus);
    QCOMPARE(window->mainMenuBar()->focusModeGroup()->checkedAction(), action(window.get(), "actionFocus_Mode_Off"));
    // A stored value that matches no entry checks none.
    preferences->setEditorFocusMode(QStringLiteral("Spotlight"), false);
    showMenu(focus);
    QCOMPARE(window->mainMenuBar()->focusModeGroup()->checkedAction(), nullptr);
}

// Chooses each sound once and compares the stored value and the check mark. Unlike the focus
// entries these do not toggle: each one stores its own value whatever was set before.
void TestMainMenus::keyboardSound()
{
    auto window = WorkspaceTest::makeMainWindow();
    PreferencesData *preferences = PreferencesData::get();
    const QList<QAction *> entries = window->mainMenuBar()->keyboardSoundActions();
    // Paired by index with keyboardSoundActions(), so the order here has to be the order of the
    // entries in the menu.
    const QStringList values = {PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS,
                                PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER,
                                PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER,
                                PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS,
                                PreferencesData::EDITOR_KBD_SOUND_OFF};
    QSignalSpy changed(preferences, &PreferencesData::editorKeyboardSoundChanged);
    for (int i = 0; i < entries.size(); ++i) {
        entries.at(i)->trigger();
        QCOMPARE(preferences->editorKeyboardSound(), values.at(i));
        QCOMPARE(window->mainMenuBar()->keyboardSoundGroup()->checkedAction(), entries.at(i));
    }
    // init() starts from Off and each step stores a value other than the one before, Off coming
    // last, so all five triggers are real changes.
    QCOMPARE(changed.count(), 5);
    // The last trigger left Off checked. Storing another value directly and refreshing shows that
    // the check mark follows the preference; index 1 is the 1986 typewriter.
    preferences->setEditorKeyboardSound(PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER, false);
    showMenu(menu(window.get(), "menuFocus"));
    QCOMPARE(window->mainMenuBar()->keyboardSoundGroup()->checkedAction(), entries.at(1));
}

// With two projects open, checks the entries made for them in the File and Run menus, then runs
// one project, closes one, and at last closes all.
void TestMainMenus::closeAndRunProjectEntries()
{
    auto window = WorkspaceTest::makeMainWindow();
    const QString first = ToolbarTest::makeProject(QStringLiteral("First"));
    const QString second = ToolbarTest::makeProject(QStringLiteral("Second"));
    window->openProjectFolder(first);
    window->openProjectFolder(second);
    window->openFileTab(first + QStringLiteral("/notes.md"));
    // The menus shorten the home folder to "~": with the home folder /home/u, a project at
    // /home/u/First is shown as ~/First. The expected text is built by cutting off the length of
    // the home path.
    const QString shownFirst = QStringLiteral("~") + first.mid(QDir::homePath().size());
    const QString shownSecond = QStringLiteral("~") + second.mid(QDir::homePath().size());

    QMenu *file = menu(window.get(), "menuFile");
    showMenu(file);
    showMenu(file);
    QStringList texts = menuEntryTexts(file);
    // The placeholder in front of "Close All Projects" is hidden and so not in the texts; the two
    // entries made for the projects come directly before it.
    const int closeAll = texts.indexOf(QStringLiteral("Close All Projects"));
    QCOMPARE(texts.mid(closeAll - 2, 2), (QStringList{QStringLiteral("Close Project \"%1\"").arg(shownFirst),
                                                      QStringLiteral("Close Project \"%1\"").arg(shownSecond)}));

    QMenu *run = menu(window.get(), "menuRun");
    showMenu(run);
    QCOMPARE(menuEntryTexts(run), (QStringList{"Run", "Stop", "---", QStringLiteral("Run Project \"%1\"").arg(shownFirst),
                                               QStringLiteral("Run Project \"%1\"").arg(shownSecond), "---"}));
    QSignalSpy runRequested(SignalBus::get(), &SignalBus::projectRunRequested);
    // The loop runs over the list that actions() returned by value, so a menu that changes while
    // an entry is triggered does not alter what is iterated.
    for (QAction *entry : run->actions()) {
        if (entry->text().contains(QLatin1String("Second")))
            entry->trigger();
    }
    QCOMPARE(runRequested.count(), 1);
    // The entry shows the shortened path, but the signal carries the full one.
    QCOMPARE(runRequested.first().at(0).toString(), second);

    // Closing the first project takes its documents along.
    QSignalSpy stopRequested(SignalBus::get(), &SignalBus::projectStopRequested);
    for (QAction *entry : file->actions()) {
        if (entry->text() == QStringLiteral("Close Project \"%1\"").arg(shownFirst))
            entry->trigger();
    }
    QCOMPARE(stopRequested.count(), 1);
    QCOMPARE(stopRequested.first().at(0).toString(), first);
    QCOMPARE(window->projectsTreeModel()->getOpenedProjectPaths(), QStringList{second});
    // The one open tab belonged to the first project, so none is left, although the second project
    // stays open.
    QCOMPARE(window->openFilesModel()->count(), 0);

    // Close All Projects.
    action(window.get(), "actionClose_All_Projects")->trigger();
    QCOMPARE(window->projectsTreeModel()->projectCount(), 0);
}

// Covers the way that has no path to go by: the hub's signal carries none, so the project comes
// from the selection in the projects page.
void TestMainMenus::closeProjectOfSelection()
{
    auto window = WorkspaceTest::makeMainWindow();
    const QString first = ToolbarTest::makeProject(QStringLiteral("Kept"));
    const QString second = ToolbarTest::makeProject(QStringLiteral("Closed"));
    window->openProjectFolder(first);
    window->openProjectFolder(second);
    QSignalSpy stopRequested(SignalBus::get(), &SignalBus::projectStopRequested);

    // From the projects page's menu, nothing selected: nothing closes.
    emit SignalBus::get()->closeProjectMenuSelected();
    // Without a selection the command must do nothing, rather than fall back on a project of its
    // own choice.
    QCOMPARE(window->projectsTreeModel()->projectCount(), 2);
    QCOMPARE(stopRequested.count(), 0);

    // A document selected: its project closes.
    ProjectsTreeModel *model = window->projectsTreeModel();
    // The selected row is a document inside the project, so the command has to find the project
    // that contains it. The other project is opened first and has to be left alone.
    const QModelIndex document = model->getIndexByFullPath(second + QStringLiteral("/notes.md"));
    QVERIFY(document.isValid());
    window->projectsPage()->selectIndex(document);
    emit SignalBus::get()->closeProjectMenuSelected();
    QCOMPARE(model->getOpenedProjectPaths(), QStringList{first});
    QCOMPARE(stopRequested.count(), 1);
    QCOMPARE(stopRequested.first().at(0).toString(), second);

    emit SignalBus::get()->closeAllProjectsMenuSelected();
    QCOMPARE(model->projectCount(), 0);
}

// Stores four projects that all carry the recent mark but differ in what the menu should make of
// them: one is open, one is closed, one has lost its folder, and one lies outside the home folder.
// The process id in the last path keeps parallel runs apart.
void TestMainMenus::recentProjects()
{
    auto window = WorkspaceTest::makeMainWindow();
    const ProjectDao &dao = AppConfigDatabase::instance()->projectDao;
    const QString open = ToolbarTest::makeProject(QStringLiteral("Open"));
    const QString closed = ToolbarTest::makeProject(QStringLiteral("Closed"));
    const QString deleted = ToolbarTest::makeProject(QStringLiteral("Deleted"));
    // Outside the home folder, with "~" in its name.
    const QString tilde = QDir::tempPath() + QStringLiteral("/qy-recent-%1/a~b").arg(QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(tilde));
    for (const QString &path : {open, closed, deleted, tilde}) {
        Project project(path);
        project.setName(QFileInfo(path).fileName());
        project.setRecent(true);
        dao.insert(project);
    }
    window->openProjectFolder(open);
    // Removed on disk after its row was stored, so the menu has to notice that the folder is
    // missing.
    QVERIFY(QDir(deleted).removeRecursively());

    QMenu *recent = menu(window.get(), "menuRecent_Projects");
    showMenu(menu(window.get(), "menuFile"));
    QStringList texts = menuEntryTexts(recent);
    // Two projects, a separator and "Clear Menu". The open project and the deleted one are left
    // out. The order of the two projects is not checked, just that both are there.
    QCOMPARE(texts.size(), 4);
    QVERIFY(texts.contains(QStringLiteral("~") + closed.mid(QDir::homePath().size())));
    QVERIFY(texts.contains(tilde));
    QCOMPARE(texts.mid(2), (QStringList{"---", "Clear Menu"}));
    // The project whose folder is gone is not listed but keeps its row.
    QVERIFY(dao.findByFullPath(deleted).isValid());

    // The entry's value is the full path: the one with "~" opens as it is.
    window->openWelcomePage();
    // Matches by the text, which for a path outside the home folder is the full path. Turning "~"
    // back into the home folder would spoil "a~b", so the entry must not work from its text that
    // way.
    for (QAction *entry : recent->actions()) {
        if (entry->text() == tilde)
            entry->trigger();
    }
    QVERIFY(window->projectsTreeModel()->getOpenedProjectPaths().contains(tilde));
    QCOMPARE(window->openFilesModel()->indexOfItemValue(OpenFileItem::WELCOME_PAGE), -1);
    // No showMenu() in between: opening the project has already taken it off the menu.
    QVERIFY(!menuEntryTexts(recent).contains(tilde));
    QVERIFY(dao.findByFullPath(tilde).opened());
    QDir(tilde).removeRecursively();
}

// Checks the two ways to an empty menu: all recent projects are open, or the user cleared the
// list.
void TestMainMenus::recentProjectsAllOpenOrCleared()
{
    auto window = WorkspaceTest::makeMainWindow();
    const ProjectDao &dao = AppConfigDatabase::instance()->projectDao;
    const QString one = ToolbarTest::makeProject(QStringLiteral("One"));
    const QString two = ToolbarTest::makeProject(QStringLiteral("Two"));
    window->openProjectFolder(one);
    window->openProjectFolder(two);
    QMenu *recent = menu(window.get(), "menuRecent_Projects");
    showMenu(menu(window.get(), "menuFile"));
    // With nothing to offer, the separator and "Clear Menu" are left out too, unlike in the menu
    // of recent files.
    QCOMPARE(menuEntryTexts(recent), QStringList());

    // Closed again, both are listed; "Clear Menu" forgets them.
    action(window.get(), "actionClose_All_Projects")->trigger();
    showMenu(menu(window.get(), "menuFile"));
    QCOMPARE(menuEntryTexts(recent).size(), 4);
    // "Clear Menu" is the last of the four entries: two projects, the separator, and itself.
    QAction *clear = recent->actions().last();
    QCOMPARE(clear->text(), QStringLiteral("Clear Menu"));
    clear->trigger();
    QVERIFY(recent->actions().isEmpty());
    QVERIFY(!recent->isEnabled());
    // Clearing takes the recent mark away and keeps the rows, so the project below can still be
    // found by its path.
    QVERIFY(dao.loadListOfRecent(50).isEmpty());
    QVERIFY(dao.findByFullPath(one).isValid());
    // Carries out deletions postponed by deleteLater() now, while the window still exists. Outside
    // an event loop they have to be asked for by this event type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Recent files are offered only for open projects, and the two kinds of missing entry are treated
// differently: a file of a closed project keeps its row, while the row of a file gone from an open
// project is removed.
void TestMainMenus::recentFiles()
{
    auto window = WorkspaceTest::makeMainWindow();
    const ProjectFileDao &files = AppConfigDatabase::instance()->projectFileDao;
    const QString open = ToolbarTest::makeProject(QStringLiteral("Open"));
    const QString closed = ToolbarTest::makeProject(QStringLiteral("Closed"));
    const QString gone = makeDocument(open, QStringLiteral("gone.md"));
    const QString kept = makeDocument(open, QStringLiteral("kept.md"));
    const QString elsewhere = closed + QStringLiteral("/notes.md");
    for (const QString &path : {elsewhere}) {
        ProjectFile file(path);
        file.setName(QFileInfo(path).fileName());
        file.setRecent(true);
        files.insert(file);
    }
    window->openProjectFolder(open);
    QMenu *recent = menu(window.get(), "menuRecent_Files");

    // Only documents of closed projects: a separator and "Clear Menu".
    showMenu(menu(window.get(), "menuFile"));
    QCOMPARE(menuEntryTexts(recent), (QStringList{"---", "Clear Menu"}));

    // Stored after the project was opened and the menu was read once, so the next showMenu() has
    // to pick them up from the database. The first of them is then deleted on disk.
    for (const QString &path : {gone, kept}) {
        ProjectFile file(path);
        file.setName(QFileInfo(path).fileName());
        file.setRecent(true);
        files.insert(file);
    }
    QFile::remove(gone);
    showMenu(menu(window.get(), "menuFile"));
    const QString shownKept = QStringLiteral("~") + kept.mid(QDir::homePath().size());
    QCOMPARE(menuEntryTexts(recent), (QStringList{shownKept, "---", "Clear Menu"}));
    // A document gone from an open project is forgotten.
    QVERIFY(!files.findByFullPath(gone).isValid());
    // The file of the closed project is not listed either, but its row has to survive, so that it
    // can be offered again.
    QVERIFY(files.findByFullPath(elsewhere).isValid());

    QSignalSpy opening(SignalBus::get(), &SignalBus::openingFileTab);
    recent->actions().first()->trigger();
    QCOMPARE(opening.count(), 1);
    QCOMPARE(opening.first().at(0).toString(), kept);
    QCOMPARE(opening.first().at(1).toBool(), true);
    QCOMPARE(window->openFilesModel()->indexOfItemValue(kept), 0);
    // Read without another showMenu(): a document that is now open has left the menu at once.
    QCOMPARE(menuEntryTexts(recent), (QStringList{"---", "Clear Menu"}));
    // The editor keeps the focus while the tab and the window settle.
    auto *panel = static_cast<WorkspaceTest::TestPanel *>(window->centralWorkspace()->pageAt(0));
    QTRY_COMPARE(panel->calls.count(QStringLiteral("focus")), 6);

    // Its row gone meanwhile: choosing it opens nothing.
    window->openFilesModel()->removeByIndex(0);
    // With the tab closed, the document is listed again and comes first.
    showMenu(menu(window.get(), "menuFile"));
    QAction *entry = recent->actions().first();
    QCOMPARE(entry->data().toString(), kept);
    // The row disappears while the entry is still in the menu. The handler has to look the path up
    // again when the entry is chosen, instead of relying on what was true when the menu was built.
    files.removeByFullPath(kept);
    opening.clear();
    entry->trigger();
    QCOMPARE(opening.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMainMenus::helpEntries()
{
    // About, Account and Submit Feedback are scripted below.
    PendingCommands::setEntryNames({});
    auto window = WorkspaceTest::makeMainWindow();
    QList<QUrl> opened;
    // Collects the addresses in place of opening them. Their order follows the four names below,
    // which is what the indexes in the comparisons refer to.
    window->menuCommands()->setUrlOpener([&](const QUrl &url) { opened << url; });
    for (const char *name : {"actionQuickstart", "actionDocumentation", "actionMarkdown_Quick_Reference",
                             "actionRelease_Notes"})
        action(window.get(), name)->trigger();
    QCOMPARE(opened.size(), 4);
    QCOMPARE(opened.at(0).path(), QStringLiteral("/quickstart"));
    QCOMPARE(opened.at(1).path(), QStringLiteral("/overview"));
    QCOMPARE(opened.at(2).scheme(), QStringLiteral("https"));
    QCOMPARE(opened.at(3).path(), QStringLiteral("/release-notes"));
    // Quickstart and release notes are pages of one site. For the Markdown reference just the
    // scheme is compared.
    QCOMPARE(opened.at(0).host(), opened.at(3).host());

    // Made before the update entry is chosen, since the log line it writes is compared afterwards.
    LogCapture log;
    {
        // The user is told where updates come from, not only the log.
        ScriptedModalCalls modal;
        action(window.get(), "actionCheck_for_Updates")->trigger();
        QCOMPARE(modal.calls.size(), 1);
        QCOMPARE(modal.calls.first().kind, QStringLiteral("information"));
        QVERIFY(modal.calls.first().text.contains(QLatin1String("package manager")));
    }
    QVERIFY(log.texts(QtInfoMsg).join(QLatin1Char('\n')).contains(QLatin1String("No updater initialised.")));

    // The welcome entry opens the welcome tab.
    action(window.get(), "actionWelcome")->trigger();
    // Index 0, because this window had no tab open before.
    QCOMPARE(window->openFilesModel()->indexOfItemValue(OpenFileItem::WELCOME_PAGE), 0);
    // About, Account and Submit Feedback: the dialogs of the top bar's set.
    ToolbarTest::ScriptedDialogs dialogs;
    action(window.get(), "actionAbout_Quillory")->trigger();
    action(window.get(), "actionAccount")->trigger();
    QVERIFY(action(window.get(), "actionSubmit_Feedback")->isEnabled());
    action(window.get(), "actionSubmit_Feedback")->trigger();
    // One list records all three dialogs, so it proves their order and that none was opened twice.
    QCOMPARE(dialogs.calls, (QStringList{"about", "account", "feedback"}));
    PendingCommands::restoreEntryNames();
}

// The shortcut of the Window menu's Close has to act on the window that has the keyboard. With the
// dialog in front, the dialog closes, and the main window and its tabs stay.
void TestMainMenus::closeShortcutActsOnTheActiveDialog()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    action(window.get(), "actionPreferences")->trigger();
    QPointer<PreferencesDialog> dialog = window->menuCommands()->preferencesDialog();
    QVERIFY(dialog);
    // Asks for the activation explicitly and then waits for it, because showing the dialog does
    // not guarantee that it becomes the active window, and the shortcut depends on that.
    QApplication::setActiveWindow(dialog);
    QTRY_VERIFY(dialog->isActiveWindow());
    const int tabs = window->openFilesModel()->count();
    // The Window menu's Close, by its shortcut, typed in the dialog.
    QTest::keySequence(dialog.data(), action(window.get(), "actionClose")->shortcut());
    QVERIFY(!dialog->isVisible());
    QVERIFY(window->isVisible());
    QCOMPARE(window->openFilesModel()->count(), tabs);
}

// The background with the key hints has labels of its own, so they could drift away from the menu.
// Each label is compared with the shortcut of the action it stands for.
void TestMainMenus::helpBackgroundShowsTheMenusShortcuts()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QList<QPair<const char *, const char *>> pairs = {
        {"shortcutCreateProject", "actionCreate_Empty_Project"},
        {"shortcutOpenProject", "actionOpen_Folder_as_Project"},
        {"shortcutNewDocument", "actionNew_Document"},
    };
    int shown = 0;
    for (const auto &pair : pairs) {
        for (QLabel *label : window->findChildren<QLabel *>(QLatin1String(pair.first))) {
            // Native text is how the platform writes keys for the user, so the label has to show
            // that form and not the portable one.
            const QString expected = action(window.get(), pair.second)->shortcut().toString(QKeySequence::NativeText);
            QVERIFY(!expected.isEmpty());
            QCOMPARE(label->text(), expected);
            ++shown;
        }
    }
    // Without this count the test would pass if no label were found, since the inner loop would
    // simply not run.
    QVERIFY(shown >= 3);
}

// Two situations, because what is enabled depends on them: the welcome page alone, and a project
// with a Markdown document in front.
void TestMainMenus::everyEnabledEntryIsLive_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("first start") << false;
    QTest::newRow("a project and a document open") << true;
}

// Chooses each enabled entry of the menus, the tray and the two top bars and lets an EntryProbe
// judge whether anything came of it. The editors are registered before the window is made. The
// window and the tray have to exist before the probe, which counts the hub's receivers when it is
// constructed.
void TestMainMenus::everyEnabledEntryIsLive()
{
    QFETCH(bool, withDocument);
    // The production window: the editors it registers, the real dialog set
    // of the top bar, a real tray icon.
    PendingCommands::restoreEntryNames();
    registerMarkdownPanels();
    registerRichTextPanels();
    auto window = WorkspaceTest::makeMainWindow();
    SystemTrayIcon tray(window.get(), nullptr);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (withDocument) {
        const QString project = ToolbarTest::makeProject(QStringLiteral("Live"));
        window->openProjectFolder(project);
        window->openFileTab(makeDocument(project, QStringLiteral("notes.md")));
    } else {
        window->openWelcomePage();
    }
    QApplication::processEvents();

    QList<QAction *> menuEntries;
    for (const MainMenuBar::MenuTitle &title : MainMenuBar::menuTitles()) {
        // Submenus are in the table of titles as well, but collectMenuEntries() reaches them
        // through their parents. Without this test their entries would be collected twice.
        if (!title.parentMenu)
            collectMenuEntries(menu(window.get(), title.objectName), menuEntries);
    }
    QList<QAction *> trayEntries;
    for (QAction *entry : tray.trayMenu()->actions()) {
        if (!entry->isSeparator())
            trayEntries << entry;
    }
    QList<SvgButton *> buttons;
    // The bars are recognised by their type, so the test does not depend on their object names or
    // on where they sit in the window.
    for (QWidget *bar : window->findChildren<QWidget *>()) {
        if (qobject_cast<TopLeftToolbar *>(bar) || qobject_cast<TopRightToolbar *>(bar))
            buttons << bar->findChildren<SvgButton *>();
    }
    // These lower bounds guard against a search that finds nothing: an empty list has no dead
    // entries and would let the test pass.
    QVERIFY(menuEntries.size() > 40);
    QVERIFY(trayEntries.size() >= 7);
    QVERIFY(buttons.size() >= 5);

    EntryProbe probe(window.get());
    QStringList dead;
    QStringList checked;
    // Collects the reasons in place of stopping at the first, so that one run names all the dead
    // entries.
    const auto check = [&](const QString &name, const std::function<void()> &choose, int receivers) {
        checked << name;
        const QString reason = probe.deadReason(choose, receivers);
        if (!reason.isEmpty())
            dead << name + QStringLiteral(": ") + reason;
    };
    // Quitting last: it hides the window.
    std::stable_partition(menuEntries.begin(), menuEntries.end(),
                          [](QAction *entry) { return entry->objectName() != QLatin1String("actionQuit"); });
    for (QAction *entry : qAsConst(menuEntries)) {
        if (entry->isEnabled())
            check(QStringLiteral("menu ") + entry->text(), [entry] { entry->trigger(); }, actionReceivers(entry));
    }
    for (QAction *entry : qAsConst(trayEntries)) {
        if (entry->isEnabled())
            check(QStringLiteral("tray ") + entry->text(), [entry] { entry->trigger(); }, actionReceivers(entry));
    }
    for (SvgButton *button : qAsConst(buttons)) {
        // isVisibleTo() asks whether the button would be seen if the window were shown. By now the
        // Quit entry has hidden the window, so isVisible() would be false for all the buttons and
        // they would be passed over.
        if (button->isVisibleTo(window.get()) && button->isEnabled())
            check(QStringLiteral("top bar ") + button->objectName(),
                  [button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); },
                  ConnectionCount::ofSignalsAfter(button, QWidget::staticMetaObject));
    }
    for (const QString &entry : qAsConst(dead))
        qWarning("dead entry: %s", qPrintable(entry));
    QVERIFY2(dead.isEmpty(), qPrintable(QStringLiteral("%1 dead entries (listed above)").arg(dead.size())));
    QVERIFY(checked.size() > 20);
    WorkspaceTest::useTestPanels();
}

void TestMainMenus::pendingEntriesAreDisabled()
{
    // The entries whose target is not built yet are there, and disabled,
    // also after their menu's refresher ran.
    PendingCommands::restoreEntryNames();
    // Without the test panels the entries have to show the state they have in the application
    // itself; the last line of the test turns the panels on again.
    WorkspaceTest::useTestPanels(false);
    auto window = WorkspaceTest::makeMainWindow();
    SystemTrayIcon tray(window.get(), nullptr);
    const QString project = ToolbarTest::makeProject(QStringLiteral("Pending"));
    window->openProjectFolder(project);
    // All menus here, submenus included, since a refresher that enables entries could sit on any
    // of them.
    for (const MainMenuBar::MenuTitle &title : MainMenuBar::menuTitles())
        emit menu(window.get(), title.objectName)->aboutToShow();
    int found = 0;
    for (const QString &name : PendingCommands::entryNames()) {
        // A name can belong to a menu or tray action or to a button, and to several objects at
        // once, so window and tray are both searched and action and widget are told apart by type.
        for (QObject *entry : window->findChildren<QObject *>(name) + tray.findChildren<QObject *>(name)) {
            ++found;
            if (auto *action = qobject_cast<QAction *>(entry))
                QVERIFY2(!action->isEnabled(), qPrintable(name));
            else if (auto *widget = qobject_cast<QWidget *>(entry))
                QVERIFY2(!widget->isEnabled(), qPrintable(name));
        }
    }
    // Guards against names that match nothing, for which the inner loop would check nothing. A
    // name found in several places counts more than once.
    QVERIFY(found >= PendingCommands::entryNames().size());
    WorkspaceTest::useTestPanels();
}

// Takes pictures of three menus and of the whole window in both appearances and has WidgetGrab
// check them. An empty text from grabAndCheck() means that nothing was found wrong.
void TestMainMenus::grabMenus()
{
    // Right under the home folder, so the paths read as a user's would.
    const QString project = QDir::homePath() + QStringLiteral("/Garden Journal");
    const QString closed = QDir::homePath() + QStringLiteral("/Old Letters");
    QVERIFY(QDir().mkpath(project) && QDir().mkpath(closed));
    const QString folder = WidgetGrab::folder(QStringLiteral("mainmenus"));
    for (const QString &appearance : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        ToolbarTest::useAppearance(appearance);
        CustomQss::get()->applyTheme();
        ToolbarTest::storeRecord(closed);
        // Marks the closed project as recent, so that the Recent Projects menu has something to
        // offer. Done before the window is made, and again for the second appearance.
        Project record = AppConfigDatabase::instance()->projectDao.findByFullPath(closed);
        record.setRecent(true);
        AppConfigDatabase::instance()->projectDao.update(record);
        auto window = WorkspaceTest::makeMainWindow();
        window->openProjectFolder(project);
        for (int i = 1; i <= 3; ++i)
            window->openFileTab(makeDocument(project, QStringLiteral("Chapter %1.md").arg(i)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->adjustHorizontalSplitterSizes();
        for (const char *name : {"menuFile", "menuWindow", "menuFocus"}) {
            QMenu *shown = menu(window.get(), name);
            // popup() returns at once, where exec() would block until the menu closes. It emits
            // aboutToShow itself, so no showMenu() is needed here.
            shown->popup(window->mapToGlobal(QPoint(10, 30)));
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            // The closed project, a separator and "Clear Menu". The other project is open and
            // therefore not listed.
            if (std::strcmp(name, "menuFile") == 0)
                QCOMPARE(menuEntryTexts(menu(window.get(), "menuRecent_Projects")).size(), 3);
            // Joins appearance and menu, for instance "light-menuFile", so that the pictures of
            // the two rounds do not overwrite each other.
            const QString picture = appearance.toLower() + QLatin1Char('-') + QLatin1String(name);
            const QString fault = WidgetGrab::grabAndCheck(shown, folder, picture);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            shown->hide();
        }
        QImage image;
        const QString fault = WidgetGrab::grabAndCheck(window.get(), folder, appearance.toLower() + "-window", &image);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // The theme is applied to the whole application, so it is put back for whatever runs after
    // this test.
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
}

// The test class is declared in a source file and not in a header, so the moc output has to be
// included below it; without that the code behind Q_OBJECT would be missing when linking.
QUILLORY_TEST_MAIN_GUI(TestMainMenus)
#include "tst_mainmenus.moc"
