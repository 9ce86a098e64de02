#include "app/startup/GuiModule.h"
#include "app/startup/NetworkProgram.h"
#include "core/account/KeychainJobRunner.h"
#include "core/text/CodeHighlightingEngine.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <dlfcn.h>
#include <link.h>

#include <utility>

// The executable holds the publisher mode and loads the graphical mode from a
// module beside it.
class TstProgramModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void publisherLoadsNoDesktopLibraries_data();
    void publisherLoadsNoDesktopLibraries();
    void unusableGraphicalModuleIsReported_data();
    void unusableGraphicalModuleIsReported();
    void siteTasksNeedTheNetworkProgram_data();
    void siteTasksNeedTheNetworkProgram();
    void handedOverTaskIsLoggedOnce();
    void moduleShowsOnlyItsEntry();
    void keychainModuleRunsJobs();

private:
    struct Outcome
    {
        int exitCode = -2;
        QString out;
        QString err;
    };
    static Outcome start(const QString &program, const QStringList &args, const QProcessEnvironment &environment);
    static QString binDir() { return QStringLiteral(QUILLORY_BINARY_DIR "/bin"); }
    static QString mathLibraryPath();
};

// The C library's math part as this process loaded it, wherever the machine
// keeps it (the folder differs from one processor family to another).
QString TstProgramModules::mathLibraryPath()
{
    void *library = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libm.so.6", RTLD_NOW);
    if (!library)
        return QString();
    struct link_map *map = nullptr;
    const QString path = dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name
        ? QFile::decodeName(map->l_name)
        : QString();
    dlclose(library);
    return path;
}

TstProgramModules::Outcome TstProgramModules::start(const QString &program, const QStringList &args,
                                                    const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    Outcome outcome;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

void TstProgramModules::initTestCase()
{
    QVERIFY(QFileInfo::exists(binDir() + QStringLiteral("/quillory")));
    QVERIFY(QFileInfo::exists(binDir() + QStringLiteral("/" QUILLORY_GUI_MODULE_FILE)));
}

void TstProgramModules::publisherLoadsNoDesktopLibraries_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<bool>("highlights");
    QTest::newRow("pictures, no code") << QByteArray("# Hello\n\n![a picture](picture.png)\n\n![gone](missing.png)\n")
                                       << false;
    QTest::newRow("code") << QByteArray("# Hello\n\n![a picture](picture.png)\n\n```cpp\nint main() {}\n```\n")
                          << true;
}

void TstProgramModules::publisherLoadsNoDesktopLibraries()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers register every global from a constructor, so the linker
    // cannot drop the code the publisher never reaches, nor its libraries.
    QSKIP("The sanitizer builds keep the whole code in the executable");
#endif
    QFETCH(QByteArray, markdown);
    QFETCH(bool, highlights);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QVERIFY(TestEnvironment::writeFile(project + QStringLiteral("/Hello.md"), markdown));
    // A real picture: its size is read for the page.
    QVERIFY(TestEnvironment::writeFile(project + QStringLiteral("/picture.png"),
                      QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x20\0\0\0\x10\x08\x02\0\0\0", 29)));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));

    // The dynamic loader names every library it maps, at start and later.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Outcome outcome = start(binDir() + QStringLiteral("/quillory"),
                                  {QStringLiteral("--publisher-cli"), QStringLiteral("export"), QStringLiteral("-p"),
                                   project, QStringLiteral("-o"), output, QStringLiteral("-f"), QStringLiteral("site")},
                                  environment);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/index.html")));
    QString html;
    QDirIterator pages(output, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        QFile file(pages.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        html += QString::fromUtf8(file.readAll());
    }
    QVERIFY(!highlights || html.contains(QStringLiteral("main")));
    // Highlighted code is coloured inline.
    QCOMPARE(html.contains(QStringLiteral("<span style=\"color:")), highlights);

    QSet<QString> loaded;
    static const QRegularExpression fileLine(QStringLiteral("file=([^ \\[]+)"));
    auto it = fileLine.globalMatch(outcome.err);
    while (it.hasNext())
        loaded.insert(QFileInfo(it.next().captured(1)).fileName());
    // What the publisher does need is seen, so the list is the real one.
    QVERIFY2(loaded.contains(QStringLiteral("libQt5Core.so.5")), qPrintable(outcome.err.left(2000)));
    QVERIFY2(loaded.contains(QStringLiteral("libQt5Sql.so.5")), qPrintable(outcome.err.left(2000)));
    // The highlighting module, and the graphics libraries it brings, only
    // for a site with code.
    QCOMPARE(loaded.contains(QStringLiteral(QUILLORY_HIGHLIGHTER_MODULE_FILE)), highlights);
    QCOMPARE(loaded.contains(QStringLiteral("libQt5Gui.so.5")), highlights);
    // Neither the desktop's libraries (the web engine with its scripting and
    // media libraries among them) nor those of the login (the token checker
    // libjwt, the credential store and D-Bus), opened when needed.
    for (const QString &library : std::as_const(loaded)) {
        for (const char *unwanted : {"libQt5Widgets.so", "libQt5Multimedia.so", "libQt5Svg.so", "libQt5PrintSupport.so",
                                     "libQt5WebKit.so", "libQt5WebKitWidgets.so", "libQt5Quick.so", "libQt5Qml.so",
                                     "libgstreamer-1.0.so", "libQt5DBus.so", "libqt5keychain.so", "libjwt.so",
                                     "libKF5SyntaxHighlighting.so", "libqsvg.so", "libqjpeg.so",
                                     // The server and the upload are the network program's;
                                     // only the highlighting library brings the first.
                                     "libQt5Network.so", "libQt5WebSockets.so", "libgssapi_krb5.so",
                                     QUILLORY_GUI_MODULE_FILE, QUILLORY_KEYCHAIN_MODULE_FILE}) {
            if (highlights
                && (QLatin1String(unwanted) == QLatin1String("libKF5SyntaxHighlighting.so")
                    || QLatin1String(unwanted) == QLatin1String("libQt5Network.so")
                    || QLatin1String(unwanted) == QLatin1String("libgssapi_krb5.so")))
                continue;
            QVERIFY2(!library.startsWith(QLatin1String(unwanted)), qPrintable(library));
        }
    }
}

void TstProgramModules::unusableGraphicalModuleIsReported_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("moduleDir"); // relative to the program's folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QString() << QString() << QStringLiteral("the graphical application is not installed");
    QTest::newRow("damaged") << QStringLiteral("damaged") << QString()
                             << QStringLiteral("the graphical application cannot be loaded");
    QTest::newRow("without the entry") << QStringLiteral("foreign") << QString()
                                       << QStringLiteral("is not the graphical application");
    // An installed tree: the program in "bin", its modules in "lib/quillory".
    QTest::newRow("installed, without the entry") << QStringLiteral("foreign") << QStringLiteral("../lib/quillory")
                                                  << QStringLiteral("is not the graphical application");
}

void TstProgramModules::unusableGraphicalModuleIsReported()
{
    QFETCH(QString, module);
    QFETCH(QString, moduleDir);
    QFETCH(QString, expected);
    // A copy of the program in a folder of its own finds its module there only,
    // whatever the current folder holds.
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("install")) + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(dir + QLatin1Char('/') + moduleDir));
    const QString program = dir + QStringLiteral("/quillory");
    QVERIFY(QFile::copy(binDir() + QStringLiteral("/quillory"), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString modulePath = QDir::cleanPath(dir + QLatin1Char('/') + moduleDir + QStringLiteral("/" QUILLORY_GUI_MODULE_FILE));
    if (module == QLatin1String("damaged")) {
        QFile file(modulePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    } else if (module == QLatin1String("foreign")) {
        // A sound shared library that is not ours: the C library's math part.
        const QString mathLibrary = mathLibraryPath();
        QVERIFY(!mathLibrary.isEmpty());
        QVERIFY2(QFile::copy(mathLibrary, modulePath), qPrintable(mathLibrary));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString cwd = TestEnvironment::makeTempDir(QStringLiteral("cwd"));
    QVERIFY(QFile::copy(binDir() + QStringLiteral("/" QUILLORY_GUI_MODULE_FILE),
                        cwd + QStringLiteral("/" QUILLORY_GUI_MODULE_FILE)));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(cwd);
    process.start(program, QStringList());
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(expected), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("no display")), qPrintable(err));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());

    // The publisher mode of the same copy works without the module.
    const Outcome help = start(program, {QStringLiteral("--publisher-cli"), QStringLiteral("-h")}, environment);
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QStringLiteral("Publish the project website")), qPrintable(help.out));
}

void TstProgramModules::siteTasksNeedTheNetworkProgram_data()
{
    QTest::addColumn<QStringList>("tasks"); // with the options they need
    QTest::addColumn<bool>("exports"); // whether the tasks alone write the site
    QTest::newRow("export") << QStringList{QStringLiteral("export")} << true;
    QTest::newRow("clean, run") << QStringList{QStringLiteral("clean"), QStringLiteral("run")} << false;
    QTest::newRow("export, publish") << QStringList{QStringLiteral("export"), QStringLiteral("publish"),
                                                    QStringLiteral("-b"), QStringLiteral("blog.example.site")}
                                     << false;
}

// A copy of the program without the network program beside it still exports;
// asked to run or publish, it says why it cannot and does none of the tasks,
// rather than export or clean and then fail.
void TstProgramModules::siteTasksNeedTheNetworkProgram()
{
    QFETCH(QStringList, tasks);
    QFETCH(bool, exports);
    QVERIFY(QFileInfo::exists(binDir() + QStringLiteral("/" QUILLORY_NETWORK_PROGRAM_FILE)));
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("alone"));
    const QString program = dir + QStringLiteral("/quillory");
    QVERIFY(QFile::copy(binDir() + QStringLiteral("/quillory"), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QVERIFY(TestEnvironment::writeFile(project + QStringLiteral("/Hello.md"), "# Hello\n"));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("site"));
    QVERIFY(TestEnvironment::writeFile(output + QStringLiteral("/kept.txt"), "kept"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLORY_RESOURCES_DIR"), binDir() + QStringLiteral("/Resources"));
    const Outcome outcome = start(program,
                                  QStringList{QStringLiteral("--publisher-cli")} + tasks
                                      + QStringList{QStringLiteral("-p"), project, QStringLiteral("-o"), output,
                                                    QStringLiteral("-f"), QStringLiteral("site")},
                                  environment);
    QCOMPARE(outcome.exitCode, exports ? 0 : 1);
    QCOMPARE(QFileInfo::exists(output + QStringLiteral("/index.html")), exports);
    QVERIFY(QFileInfo::exists(output + QStringLiteral("/kept.txt")));
    QCOMPARE(outcome.out.contains(QStringLiteral("cannot be run or published")), !exports);
    QCOMPARE(outcome.out.contains(QStringLiteral(QUILLORY_NETWORK_PROGRAM_FILE)), !exports);
}

// Publish is handed over to the network program, which describes the system
// in the log; the program handing over adds no description of its own.
void TstProgramModules::handedOverTaskIsLoggedOnce()
{
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("home"));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QVERIFY(TestEnvironment::writeFile(project + QStringLiteral("/Hello.md"), "# Hello\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // No account and no secret store: publishing asks for a login, which
    // gets the end of the input and is cancelled.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(binDir() + QStringLiteral("/quillory"),
                  {QStringLiteral("--publisher-cli"), QStringLiteral("publish"), QStringLiteral("-p"), project,
                   QStringLiteral("-b"), QStringLiteral("blog.example.site")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);

    QFile log(home + QStringLiteral("/.local/share/Quillory/Quillory/logs/QuilloryCli.log"));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString lines = QString::fromUtf8(log.readAll());
    QCOMPARE(lines.count(QStringLiteral("INI - file:")), 1);
    QVERIFY2(lines.contains(QStringLiteral("Application file path: ") + binDir() + QStringLiteral("/" QUILLORY_NETWORK_PROGRAM_FILE)),
             qPrintable(lines));
}

void TstProgramModules::moduleShowsOnlyItsEntry()
{
    // The module carries its own copy of the libraries' code; were any of it
    // visible, the executable's copy could stand in for it or the reverse.
    void *module = dlopen(QFile::encodeName(binDir() + QStringLiteral("/" QUILLORY_GUI_MODULE_FILE)).constData(),
                          RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, dlerror());
    QVERIFY(dlsym(module, QUILLORY_GUI_MODULE_ENTRY));
    for (const char *hidden : {"_Z7guiMainiPPc", "_ZN9SignalBus3getEv", "_ZN15PreferencesData3getEv",
                               "_ZN5QtLog4initERK7QStringb", "_Z13configNetworkv"}) {
        QVERIFY2(!dlsym(module, hidden), hidden);
    }
    // Left loaded, as the program leaves it.
}

void TstProgramModules::keychainModuleRunsJobs()
{
    void *module = dlopen(QFile::encodeName(binDir() + QStringLiteral("/" QUILLORY_KEYCHAIN_MODULE_FILE)).constData(),
                          RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, dlerror());
    auto run = reinterpret_cast<KeychainJobRunner>(dlsym(module, QUILLORY_KEYCHAIN_MODULE_ENTRY));
    QVERIFY(run);
    // No session bus at this address: the job ends with the store's error.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + TestEnvironment::homePath().toUtf8() + "/no-bus");
    KeychainJobOutcome outcome;
    outcome.text = QStringLiteral("left over");
    run(static_cast<int>(KeychainJobKind::Read), QStringLiteral("QuilloryTest"), QStringLiteral("entry"), QString(), 3000,
        &outcome);
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.failed);
    QVERIFY(!outcome.entryNotFound);
    QVERIFY(!outcome.errorString.isEmpty());
    QCOMPARE(outcome.text, QString());
}

QUILLORY_TEST_MAIN_CORE(TstProgramModules)
#include "tst_programmodules.moc"
