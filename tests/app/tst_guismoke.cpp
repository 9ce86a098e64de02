// Starts the real program in its graphical mode on a virtual X display
// (Xvfb), photographs the screen and stops it: with SIGTERM, or after a
// walk through the preferences dialog's pages, through the File menu's quit
// entry. The pictures are kept in the build folder as guismoke-*.png. Counted
// among the widget tests: the program it drives is the whole window.

#include "ProgramLogCheck.h"
#include "VirtualDisplayRun.h"
#include "app/mainwindow/MainWindow.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

const char *SAMPLE_NAME = "Garden Journal";

// Gives the program a home of its own: a copy of the sample project and, when
// asked, the application database that lists it (and one of its documents)
// as open.
QString prepareSmokeHome(bool withSampleProject)
{
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("guihome"));
    if (!withSampleProject)
        return home;
    const QString project = home + QStringLiteral("/projects/") + QLatin1String(SAMPLE_NAME);
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(SAMPLE_NAME);
    if (!FileUtils::copyDirRecursively(sample, project, true))
        return QString();

    // The database where the program will look for it: its own home.
    VirtualDisplayRun::inProgramHome(home, [&project] {
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        Project record(project);
        record.setName(QLatin1String(SAMPLE_NAME));
        record.setOpened(true);
        record.setRecent(true);
        database.projectDao.insert(record);
        ProjectFile document(project + QStringLiteral("/Welcome.md"));
        document.setName(QStringLiteral("Welcome.md"));
        document.setOpened(true);
        document.setRecent(true);
        document.setEditing(true);
        database.projectFileDao.insert(document);
    });
    return home;
}

} // namespace

class TestGuiSmoke : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsShowsAndStops_data();
    void startsShowsAndStops();
    void logCheckTellsTheProgramFromTheDesktop_data();
    void logCheckTellsTheProgramFromTheDesktop();
};

void TestGuiSmoke::initTestCase()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
}

void TestGuiSmoke::startsShowsAndStops_data()
{
    QTest::addColumn<bool>("withSampleProject");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("mode");
    QTest::newRow("first start: the welcome page") << false << "^Welcome$" << "guismoke-welcome" << "signal";
    QTest::newRow("the sample project open, quit from the File menu")
        << true << "^Welcome\\.md$" << "guismoke-sample-project" << "menus";
}

void TestGuiSmoke::startsShowsAndStops()
{
    QFETCH(bool, withSampleProject);
    QFETCH(QString, title);
    QFETCH(QString, picture);
    QFETCH(QString, mode);
    const bool throughMenus = mode == QLatin1String("menus");
    const QString home = prepareSmokeHome(withSampleProject);
    QVERIFY(!home.isEmpty());
    const QString screenshot = WidgetGrab::folder(QStringLiteral(".")) + QLatin1Char('/') + picture + QStringLiteral(".png");
    const QString logPath = home + QStringLiteral("/quillory.out");
    const QString fileMenuShot = WidgetGrab::folder(QStringLiteral(".")) + QLatin1Char('/') + picture
                                 + QStringLiteral("-file-menu.png");
    QStringList preferencesShots;
    for (int page = 1; page <= 6; ++page)
        preferencesShots << WidgetGrab::folder(QStringLiteral(".")) + QLatin1Char('/') + picture
                                + QStringLiteral("-preferences-%1.png").arg(page);
    const QStringList pictures = QStringList(preferencesShots) << screenshot << fileMenuShot;
    for (const QString &path : pictures)
        QFile::remove(path);

    // With a project open the left column (its own background, below the
    // tree) is there; on the first start it is not. The photograph waits for
    // it where it is to come: a busy machine draws the loaded project late.
    const QRect window = MainWindow::centeredGeometry(QRect(0, 0, 1440, 900));
    const QPoint leftColumnAt(window.left() + 130, window.bottom() - 5);
    QStringList arguments{QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/gui-smoke.sh"),
                          QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), title, screenshot, logPath, mode};
    if (withSampleProject)
        arguments << QStringLiteral("%1,%2,%3")
                         .arg(leftColumnAt.x())
                         .arg(leftColumnAt.y())
                         .arg(Appearance::current()->leftPanelBackground.name());
    QProcess run;
    VirtualDisplayRun::start(run, home, arguments);
    // The script's own waits end at what they wait for; this only bounds them.
    const bool finished = run.waitForFinished(280000);
    const QString report = QString::fromUtf8(run.readAll());
    QVERIFY2(finished, qPrintable(report));
    QFile logFile(logPath);
    logFile.open(QIODevice::ReadOnly);
    const QString log = QString::fromUtf8(logFile.readAll());
    QVERIFY2(run.exitCode() == 0, qPrintable(report + log.right(2000)));

    // Stopped by SIGTERM, or quit through the File menu (no tray on this
    // display), it ends cleanly with status 0.
    QVERIFY2(report.contains(QStringLiteral("exit=0")), qPrintable(report + log.right(2000)));
    QCOMPARE(log.contains(QStringLiteral("guiMain - quitting on signal 15")), !throughMenus);
    // Centred at 85 % of the 1440-pixel screen width, 16:9 less 38 pixels;
    // taller only by what its contents need at the least (the bottom bar).
    const QRegularExpressionMatch geometry =
        QRegularExpression(QStringLiteral("geometry=1224x(\\d+)")).match(report);
    QVERIFY2(geometry.hasMatch(), qPrintable(report));
    QVERIFY2(geometry.captured(1).toInt() >= 650 && geometry.captured(1).toInt() <= 700, qPrintable(report));

    // No resource, icon or file of the program was missing.
    const QStringList missing = ProgramLogCheck::missingResources(
        log, {QStringLiteral(QUILLORY_BINARY_DIR), QStringLiteral(QUILLORY_SOURCE_DIR), home});
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));

    const QImage image(screenshot);
    QVERIFY2(!image.isNull(), qPrintable(screenshot));
    QCOMPARE(image.size(), QSize(1440, 900));
    QVERIFY(WidgetGrab::distinctColors(image, 20) >= 20);

    const QColor leftColumn = image.pixelColor(leftColumnAt);
    QCOMPARE(leftColumn == Appearance::current()->leftPanelBackground, withSampleProject);
    if (!throughMenus)
        return;

    // The six pages of the preferences, one picture each, each page another.
    QVERIFY2(report.contains(QStringLiteral("preferences-pages=6")), qPrintable(report));
    QVERIFY2(!report.contains(QStringLiteral("preferences still shown")), qPrintable(report));
    QImage previous;
    for (const QString &path : preferencesShots) {
        const QImage page(path);
        QVERIFY2(!page.isNull(), qPrintable(path));
        QVERIFY2(page != image && page != previous, qPrintable(path));
        previous = page;
    }
    // The File menu drops down below the menu bar's first title.
    const QImage fileMenu(fileMenuShot);
    QVERIFY2(!fileMenu.isNull(), qPrintable(fileMenuShot));
    const QRect below(window.left() + 10, window.top() + 40, 300, 300);
    QVERIFY(fileMenu.copy(below) != image.copy(below));
}

// The check on the program's log: a missing resource, icon or file of the
// program fails the run; the same words about the desktop the program runs
// on (no session bus, no helper program) do not.
void TestGuiSmoke::logCheckTellsTheProgramFromTheDesktop_data()
{
    const QString bin = QStringLiteral("/opt/build/bin");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("missing");
    QTest::newRow("keychain without a bus or dbus-launch")
        << QStringLiteral("2026-12-17 02:00:00.000 [W] KeychainTokenStore::readToken - no secret service answered, "
                          "the login token is kept in memory only for this run: error=Failed to execute child "
                          "process \"dbus-launch\" (No such file or directory)")
        << false;
    QTest::newRow("keychain, bus address where nothing listens")
        << QStringLiteral("[W] KeychainTokenStore::readToken - no secret service answered, the login token is kept "
                          "in memory only for this run: error=Could not connect: No such file or directory")
        << false;
    QTest::newRow("icon of the collection") << QStringLiteral("[W] SvgUtils - cannot load :/icons/folder.svg") << true;
    QTest::newRow("icon by name") << QStringLiteral("[W] No icon named \"save\"") << true;
    QTest::newRow("file of the program")
        << QStringLiteral("[C] SiteFiles - cannot open %1/Resources/__site__/page.html").arg(bin) << true;
    QTest::newRow("file of the program, by the system's words")
        << QStringLiteral("[W] %1/Resources/sound_effects/done.wav: No such file or directory").arg(bin) << true;
    QTest::newRow("file of the program, told as information")
        << QStringLiteral("[I] %1/Resources/sound_effects/done.wav: No such file or directory").arg(bin) << false;
}

void TestGuiSmoke::logCheckTellsTheProgramFromTheDesktop()
{
    QFETCH(QString, line);
    QFETCH(bool, missing);
    const QString log = QStringLiteral("[I] guiMain - started\n") + line + QStringLiteral("\n[I] guiMain - quitting\n");
    const QStringList found = ProgramLogCheck::missingResources(log, {QStringLiteral("/opt/build"),
                                                                      QStringLiteral("/home/writer")});
    QCOMPARE(found, missing ? QStringList{line} : QStringList());
}

QUILLORY_TEST_MAIN_GUI(TestGuiSmoke)
#include "tst_guismoke.moc"
