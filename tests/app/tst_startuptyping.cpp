// The real program on a virtual X display, started with a document left
// open last time: a writer who types the moment the window shows loses no
// letter. The keys are sent with xdotool as soon as the window is mapped,
// before the restored editor has taken the focus.

#include "VirtualDisplayRun.h"
#include "app/mainwindow/MainWindow.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

// A file that cannot be opened gives the same empty result as an empty one. The polling below can
// therefore ask for the document at any moment and just try again.
QByteArray stReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStartupTyping : public QObject
{
    Q_OBJECT

private slots:
    // A skip in this function makes Qt Test skip the rest of the class, so a machine without the
    // tools reports a skip and not a failure.
    void initTestCase();
    void firstKeysReachTheRestoredEditor();

private:
    QString xdotool(const QStringList &arguments);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000);

    QProcess m_run;
    // Empty until the handshake file has been read; xdotool() sends its keys to this display, so
    // it is of use only after that.
    QString m_display;
    QString m_xauthority;
};

void TestStartupTyping::initTestCase()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
}

// Prepares a home with settings, database and document, starts the program in it, types as soon as
// its window is found, and judges by the file on disk.
void TestStartupTyping::firstKeysReachTheRestoredEditor()
{
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("startuptyping"));
    const QString project = home + QStringLiteral("/projects/Notebook");
    const QString document = project + QStringLiteral("/Today.md");
    const QByteArray original = "# Today\n\nA line already there.\n";
    QVERIFY(QDir().mkpath(project));
    QVERIFY(TestEnvironment::writeFile(document, original));
    // The project open and its document left open (and edited) last time,
    // the caret at the start.
    VirtualDisplayRun::inProgramHome(home, [&] {
        // Made inside the callback so that the settings and the database land in the home the
        // program will be started with.
        QSettings ini(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                      QStringLiteral("Quillory"));
        ini.setValue(QStringLiteral("debugEnabled"), true);
        ini.setValue(QStringLiteral("updateDisabled"), true);
        ini.sync();
        // Closed when the callback returns, so the program does not find its own database still
        // open here.
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        Project record(project);
        record.setName(QStringLiteral("Notebook"));
        record.setOpened(true);
        record.setRecent(true);
        database.projectDao.insert(record);
        ProjectFile file(document);
        file.setName(QStringLiteral("Today.md"));
        file.setOpened(true);
        file.setEditing(true);
        database.projectFileDao.insert(file);
    });

    // The session script writes the display's name and its authority file here, parted by a space.
    // Its appearance is the sign that the display can be used.
    const QString handshake = home + QStringLiteral("/display");
    const QString logPath = home + QStringLiteral("/quillory.out");
    VirtualDisplayRun::start(m_run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/writer-session.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), logPath, handshake});
    QVERIFY(waitFor([&] { return QFile::exists(handshake); }));
    const QStringList display = QString::fromUtf8(stReadFile(handshake)).trimmed().split(QLatin1Char(' '));
    m_display = display.value(0);
    // value() gives an empty string when there is no second part, and xdotool() then leaves
    // XAUTHORITY as it was inherited.
    m_xauthority = display.value(1);

    // The moment the main window is mapped, the writer types.
    const QString size = QStringLiteral("Geometry: %1x").arg(MainWindow::centeredGeometry(QRect(0, 0, 1440, 900)).width());
    QString window;
    QVERIFY2(waitFor(
                 [&] {
                     const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--class"), QStringLiteral("quillory")})
                                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                     // Other visible windows of the program may be found first; those of another
                     // width are passed over and the search is repeated.
                     for (const QString &id : ids) {
                         if (xdotool({QStringLiteral("getwindowgeometry"), id}).contains(size))
                             window = id;
                     }
                     return !window.isEmpty();
                 },
                 60000),
             qPrintable(QString::fromUtf8(stReadFile(logPath)).right(3000)));
    // The typing below names no window, so its keys go to whichever has the focus.
    xdotool({QStringLiteral("windowfocus"), window});
    const QString typed = QStringLiteral("Early words ");
    // 15 ms between keys: the 12 characters, the last space included, take about 180 ms, so they
    // can spread over the time in which the editor is being restored.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), typed});

    // Every letter reached the document, where its caret stood.
    const QByteArray expected = typed.toUtf8() + original;
    // The file changes only when the program saves, hence the polling. The whole content is
    // compared, so a lost, doubled or misplaced letter fails: it must begin "Early words # Today".
    const bool reached = waitFor([&] { return stReadFile(document) == expected; });
    QVERIFY2(reached, qPrintable(QStringLiteral("the document holds:\n%1\n--- the program's log, its end ---\n%2")
                                     .arg(QString::fromUtf8(stReadFile(document)),
                                          QString::fromUtf8(stReadFile(logPath)).right(3000))));
    // Ends the program by its own shortcut, so that a quit that hangs fails the test too.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    QVERIFY(m_run.waitForFinished(60000));
}

// Runs one xdotool command on the virtual display and returns its trimmed output. Errors are not
// reported apart: a search that finds nothing gives an empty string, which callers polling for a
// window take as "not yet".
QString TestStartupTyping::xdotool(const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_xauthority.isEmpty())
        environment.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Asks the condition every 50 ms until it holds or the time is up. It needs m_run started, since a
// process that is not running ends the wait.
bool TestStartupTyping::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is asked once more before giving up, as it may have come true since the
        // last look.
        if (timer.elapsed() > timeoutMs || m_run.state() == QProcess::NotRunning)
            return condition();
        QThread::msleep(50);
    }
    return true;
}

QUILLORY_TEST_MAIN_GUI(TestStartupTyping)
#include "tst_startuptyping.moc"
