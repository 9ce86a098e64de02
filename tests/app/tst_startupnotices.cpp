// What the program cannot use as it is at start-up: an application database
// held by another program or damaged, a stored text size that is not offered,
// an appearance file whose colours cannot be read. Each falls back to the
// defaults, is told once, and the window works on.

#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/mainwindow/MainWindow.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/startup/StartupNotices.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/PathUtils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Another program: a Python process that holds the database's write lock
// until its input closes.
class StartupLockHolder
{
public:
    // Returns true only once the lock is really held: the script prints "held" after BEGIN
    // EXCLUSIVE has succeeded. If the lock is refused, the script ends without that line and this
    // returns false.
    bool start(const QString &path)
    {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sqlite3, sys\n"
                                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                        "c.execute('BEGIN EXCLUSIVE')\n"
                                        "print('held', flush=True)\n"
                                        "sys.stdin.read()\n"),
                         path});
        if (!m_process.waitForStarted(10000))
            return false;
        // Output may arrive in pieces, so it waits until a whole line is there. Each wait has its
        // own 30 seconds.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return false;
        }
        return m_process.readLine().trimmed() == "held";
    }
    // Closing the input ends the script's read, the process exits and its lock goes with it. A
    // process still running after 10 seconds is killed, so that no lock outlives the test.
    ~StartupLockHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

// The file's base name is the name the appearance is later chosen and looked up by: "Unreadable"
// is written as Unreadable.json in the custom appearance folder.
bool startupWriteAppearance(const QString &name, const QByteArray &json)
{
    return TestEnvironment::writeFile(PathUtils::customAppearanceDir() + QLatin1Char('/') + name
                                          + QStringLiteral(".json"),
                                      json);
}

} // namespace

class TestStartupNotices : public QObject
{
    Q_OBJECT

private slots:
    void heldDatabaseIsToldAndWaitsNoLonger();
    void damagedDatabaseIsSetAsideAndMadeAnew();
    void databaseInTheFormerOnesPlaceIsToldToo();
    void textSizeNotOfferedTakesTheDefault_data();
    void textSizeNotOfferedTakesTheDefault();
    void appearanceOfUnreadableColoursShowsTheDefault_data();
    void appearanceOfUnreadableColoursShowsTheDefault();
    void windowWorksOnAfterTheNotices();
};

// Opens the same database twice, first free and then locked by another process, and compares file
// state, busy timeout, reading and writing.
void TestStartupNotices::heldDatabaseIsToldAndWaitsNoLonger()
{
    const QString name = QStringLiteral("appconfig-held");
    {
        // The inner scope closes this connection before the other program asks for its lock. The
        // stored project is what the held database must still be able to read.
        AppConfigDatabase sound(name);
        QCOMPARE(sound.fileState(), AppConfigDatabase::FileState::Sound);
        QCOMPARE(sound.connection().busyTimeout(), DbConnection::BUSY_TIMEOUT_MS);
        Project project(TestEnvironment::makeTempDir(QStringLiteral("stored")));
        sound.projectDao.insert(project);
    }
    StartupLockHolder other;
    // In SQLite an exclusive transaction lets other connections go on reading only in WAL mode, so
    // the read further down depends on that mode.
    QVERIFY(other.start(PathUtils::appConfigDbPath(name)));

    AppConfigDatabase held(name);
    QCOMPARE(held.fileState(), AppConfigDatabase::FileState::HeldByAnotherProgram);
    // Every statement gives up at once instead of waiting out the lock.
    QCOMPARE(held.connection().busyTimeout(), AppConfigDatabase::HELD_BUSY_TIMEOUT_MS);
    // Bounds on the waiting itself: at most 100 ms for a statement on a held database and at most
    // one second for the probe, so a later change of the constants cannot make start-up slow
    // unnoticed.
    QVERIFY(AppConfigDatabase::HELD_BUSY_TIMEOUT_MS <= 100);
    QVERIFY(AppConfigDatabase::PROBE_BUSY_TIMEOUT_MS <= 1000);
    // What another program's write lock leaves: reading, and no writing.
    QCOMPARE(held.projectDao.loadList(0).size(), 1);
    Project added(TestEnvironment::makeTempDir(QStringLiteral("added")));
    // The insert's own result is not looked at; that the project cannot be found afterwards shows
    // that nothing was written.
    held.projectDao.insert(added);
    QVERIFY(!held.projectDao.findByFullPath(added.fullPath()).isValid());

    // Either argument of collect() may be null: here there are no preferences to report on,
    // elsewhere no database.
    const QStringList notices = StartupNotices::collect(&held, nullptr);
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().startsWith(QStringLiteral("Another program holds the application's database")),
             qPrintable(notices.first()));
    QVERIFY(notices.first().contains(QDir::toNativeSeparators(PathUtils::appConfigDbPath(name))));
    // Told once.
    QVERIFY(StartupNotices::collect(&held, nullptr).isEmpty());
}

// A file that is no database must be moved aside with its bytes unchanged, and a usable database
// must stand at the old path after the same constructor call.
void TestStartupNotices::damagedDatabaseIsSetAsideAndMadeAnew()
{
    const QString name = QStringLiteral("appconfig-damaged");
    const QString path = PathUtils::appConfigDbPath(name);
    const QByteArray damaged("This is no database, only text where the file should be.\n");
    // Has to be there before the database object is made, since the constructor is what finds the
    // damage.
    QVERIFY(TestEnvironment::writeFile(path, damaged));

    AppConfigDatabase database(name);
    QCOMPARE(database.fileState(), AppConfigDatabase::FileState::Damaged);
    // The damaged file is kept, as it was, beside the new one.
    const QString aside = database.damagedFileSetAside();
    // Only the start of the name is compared, as what follows ".damaged-" is not fixed by this
    // test.
    QVERIFY(aside.startsWith(path + QStringLiteral(".damaged-")));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damaged);
    // The new one works.
    Project project(TestEnvironment::makeTempDir(QStringLiteral("anew")));
    database.projectDao.insert(project);
    QVERIFY(database.projectDao.findByFullPath(project.fullPath()).isValid());

    const QStringList notices = StartupNotices::collect(&database, nullptr);
    QCOMPARE(notices.size(), 1);
    // The notice has to name the file set aside, in the platform's own path style, so that the
    // user can find it.
    QVERIFY2(notices.first().contains(QDir::toNativeSeparators(aside)), qPrintable(notices.first()));
}

void TestStartupNotices::databaseInTheFormerOnesPlaceIsToldToo()
{
    // Two databases made one after the other in the same storage: the second
    // is at the first one's address, and is told all the same.
    std::optional<AppConfigDatabase> slot;
    // Set in the first round only, and compared with the address of the object made in each round.
    const AppConfigDatabase *first = nullptr;
    for (const QString &name : {QStringLiteral("appconfig-first"), QStringLiteral("appconfig-second")}) {
        QVERIFY(TestEnvironment::writeFile(PathUtils::appConfigDbPath(name), QByteArrayLiteral("no database\n")));
        // An optional keeps its value inside itself, so the second database is built in the
        // storage the first one has just left.
        slot.reset();
        slot.emplace(name);
        if (!first)
            first = &*slot;
        // Makes sure the case is really the one meant: with different addresses the rest would
        // pass without testing anything.
        QCOMPARE(&*slot, first);
        QCOMPARE(slot->fileState(), AppConfigDatabase::FileState::Damaged);
        // If what has been told were remembered by address alone, the second round would get an
        // empty list here instead of one notice.
        const QStringList notices = StartupNotices::collect(&*slot, nullptr);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(QDir::toNativeSeparators(PathUtils::appConfigDbPath(name))),
                 qPrintable(notices.first()));
        // Asking again about the same object gives nothing, so a new object is told apart from a
        // repeated question.
        QVERIFY(StartupNotices::collect(&*slot, nullptr).isEmpty());
    }
}

void TestStartupNotices::textSizeNotOfferedTakesTheDefault_data()
{
    // "source" says which way the size comes in: "settings" is read when the preferences are made,
    // "backup" is taken over afterwards from JSON. "told" is true where the size is refused.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("told");
    QTest::newRow("stored 0") << "settings" << QVariant(0) << true;
    QTest::newRow("stored negative") << "settings" << QVariant(-3) << true;
    QTest::newRow("stored huge") << "settings" << QVariant(500) << true;
    // Text where a number belongs is treated like a number that is not offered: the default, and
    // one notice.
    QTest::newRow("stored no number") << "settings" << QVariant(QStringLiteral("large")) << true;
    QTest::newRow("stored one offered") << "settings" << QVariant(18) << false;
    QTest::newRow("restored 7") << "backup" << QVariant(7) << true;
    QTest::newRow("restored one offered") << "backup" << QVariant(24) << false;
}

// Runs each size through its source and checks the size in use, the number of notices, and that
// they are handed out once.
void TestStartupNotices::textSizeNotOfferedTakesTheDefault()
{
    QFETCH(QString, source);
    QFETCH(QVariant, stored);
    QFETCH(bool, told);
    // Written before the preferences are made, because they read it then. Backup rows store 16
    // here, an offered size, so that any notice can only come from the restore.
    QSettings().setValue(QStringLiteral("editor.text.size"), source == QLatin1String("settings") ? stored : 16);
    PreferencesData preferences;
    if (source == QLatin1String("backup")) {
        // Read sound at start; the size comes with a restored backup.
        QVERIFY(preferences.takeLoadNotices().isEmpty());
        QJsonObject object;
        object.insert(QStringLiteral("editor_text_size"), stored.toInt());
        preferences.fromJsonObject(object);
    }
    // Row "stored 0" is told, so 14 is expected; row "stored one offered" is not, so its own 18 is
    // expected.
    const int expected = told ? PreferencesData::EDITOR_TEXT_SIZE_14 : stored.toInt();
    QCOMPARE(preferences.editorTextSize(), expected);
    QVERIFY(PreferencesData::editorTextSizes().contains(preferences.editorTextSize()));
    const QStringList notices = StartupNotices::collect(nullptr, &preferences);
    QCOMPARE(notices.size(), told ? 1 : 0);
    if (told)
        QVERIFY2(notices.first().contains(QStringLiteral("is not one of the sizes offered")), qPrintable(notices.first()));
    // collect() has taken the notices out of the preferences, so nothing is left to be told a
    // second time.
    QVERIFY(preferences.takeLoadNotices().isEmpty());
    // The setting outlasts the preferences object, so it is removed for the rows and tests that
    // follow.
    QSettings().remove(QStringLiteral("editor.text.size"));
}

void TestStartupNotices::appearanceOfUnreadableColoursShowsTheDefault_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("told");
    // Each row gives the file's text and whether a notice is due. Broken JSON, an empty object and
    // unreadable values all count as unreadable, and one bad colour among good ones is enough for
    // a notice.
    QTest::newRow("every colour unreadable")
        << QByteArray("{\"foreground\": \"not a colour\", \"background\": \"#zzzzzz\"}") << true;
    QTest::newRow("no JSON") << QByteArray("{ this is not json") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("one colour readable")
        << QByteArray("{\"background\": \"#fdf6e3\", \"foreground\": \"not a colour\"}") << true;
    // The real Light scheme from the source tree serves as the sound file, so this row also fails
    // if a shipped scheme would cause a notice.
    QFile light(QStringLiteral(QUILLORY_SOURCE_DIR "/resources/appearance/appearances/Light.json"));
    QVERIFY(light.open(QIODevice::ReadOnly));
    QTest::newRow("a whole scheme, as the default's") << light.readAll() << false;
}

// Chooses an appearance with the row's text and checks that unreadable colours are filled in from
// the default, while the appearance and its text stay the user's.
void TestStartupNotices::appearanceOfUnreadableColoursShowsTheDefault()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, told);
    // The row's tag makes the name, and so the file, different for each row. Commas become spaces:
    // "no JSON" gives "Mine no JSON", and "a whole scheme, as the default's" loses its comma.
    const QString name = QStringLiteral("Mine %1").arg(QTest::currentDataTag()).replace(QLatin1Char(','), QLatin1Char(' '));
    QVERIFY(startupWriteAppearance(name, json));
    // Drops notices left by earlier loads, so that those collected below belong to this row.
    Appearance::takeLoadNotices();
    PreferencesData::get()->setGeneralAppearance(name, false);
    Appearance::reload();
    const Appearance *current = Appearance::current();
    const Appearance *fallback = Appearance::get(Appearance::DEFAULT_APPEARANCE);
    QVERIFY(current && fallback);
    // Compares pointers: the current appearance is the chosen one with colours filled in, and not
    // the default put in its place.
    QCOMPARE(current, Appearance::get(name));
    QCOMPARE(current->foreground, fallback->foreground);
    if (json.contains("#fdf6e3")) {
        // A colour the file sets readably stays its own, and so do those
        // that follow it.
        QCOMPARE(current->background.name(), QStringLiteral("#fdf6e3"));
    } else {
        QCOMPARE(current->leftPanelBackground, fallback->leftPanelBackground);
    }
    // Text in the panel's own colour could not be seen, which is what colours left unset on both
    // sides would lead to.
    QVERIFY(current->foreground != current->leftPanelBackground);
    // The file keeps its text, to be mended.
    QCOMPARE(current->jsonStr().toUtf8(), json);
    const QStringList notices = StartupNotices::collect(nullptr, nullptr);
    // Filtered by name, so a notice about something else does not count for this row.
    QCOMPARE(notices.filter(name).size(), told ? 1 : 0);
    // Undoes the row: the file goes first, then Light is chosen and the appearances are reloaded
    // without it, and notices from that reload are dropped.
    QFile::remove(PathUtils::customAppearanceDir() + QLatin1Char('/') + name + QStringLiteral(".json"));
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    Appearance::reload();
    Appearance::takeLoadNotices();
}

// Goes the whole way with a real window: one warning at start, then an ordinary project opened and
// the picture checked for the default's colours.
void TestStartupNotices::windowWorksOnAfterTheNotices()
{
    // An appearance whose colours cannot be read is the one chosen.
    const QString name = QStringLiteral("Unreadable");
    QVERIFY(startupWriteAppearance(name, "{\"foreground\": \"bad\", \"leftPanelBackground\": \"bad\"}"));
    PreferencesData::get()->setGeneralAppearance(name, false);
    // The order matters: the new file has to be loaded before the theme is applied, and the theme
    // applied before the window is made.
    Appearance::reload();
    CustomQss::get()->applyTheme();
    auto window = WorkspaceTest::makeMainWindow();
    // Has to exist before the notices are shown, as the warning is read back from its list of
    // calls.
    ScriptedModalCalls modal;
    StartupNotices::show(window.get());
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("warning"));
    QVERIFY(modal.calls.first().text.contains(name));

    // The window shows the default's colours, not black, and opens projects.
    const QString project = ToolbarTest::makeProject(QStringLiteral("Usable"));
    QVERIFY(window->openProjectFolder(project));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Lays the columns out at the window's shown size before the picture is taken, since the point
    // checked below is worked out from the left column.
    window->adjustHorizontalSplitterSizes();
    QImage image;
    const QString fault = WidgetGrab::grabAndCheck(window.get(), WidgetGrab::folder(QStringLiteral("startupnotices")),
                                                   QStringLiteral("unreadable-appearance"), &image);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // A point 130 pixels in and 5 above the panel's lower edge, where bare background is expected.
    // In a panel 600 high it is (130, 595), then moved into the window's coordinates, as the
    // picture is of the whole window.
    const QPoint inLeft = window->leftColumnPanel()->mapTo(
        window.get(), QPoint(130, window->leftColumnPanel()->height() - 5));
    QCOMPARE(image.pixelColor(inLeft), Appearance::get(Appearance::DEFAULT_APPEARANCE)->leftPanelBackground);
    QCOMPARE(window->projectsTreeModel()->getOpenedProjectPaths(), QStringList{project});
    // Still the one warning from the start: opening the project and showing the window has added
    // no other.
    QCOMPARE(modal.calls.size(), 1);
    // Appearance and theme are shared by the whole process, so both are set back.
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
}

QUILLORY_TEST_MAIN_GUI(TestStartupNotices)
#include "tst_startupnotices.moc"
