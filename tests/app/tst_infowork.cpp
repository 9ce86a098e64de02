/*
 * Exercises one BackgroundTask shared by the whole run: word counting, font lists, and showing a
 * file in the desktop's file manager. Results come back as signals, so the tests place a spy
 * first, make the request, then run the event loop until the answer arrives. What the task does on
 * the desktop is caught by two substitutes: an xdg-open script that appends to a log file, and an
 * object on a private D-Bus session bus. Both the search path and the bus address are changed
 * before the task is created.
 */
#include "app/worker/BackgroundTask.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // URIs of all calls in one flat list, so a size of 1 means one call with one URI.
    QStringList shown;

public slots:
    // Found by callers through its name and argument types, which have to stay as the FileManager1
    // interface defines them.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown << uris;
    }
};

class TstInfoWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void countWords_data();
    void countWords();
    void fontLists();

    void revealFallsBackToTheFolder_data();
    void revealFallsBackToTheFolder();
    void revealThroughTheFileManager();

private:
    QStringList openedFolders() const;

    BackgroundTask *m_task = nullptr;
    PrivateSessionBus m_bus;
    QString m_openLog;
    QString m_dir;
};

void TstInfoWork::initTestCase()
{
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("info"));

    // A stand-in for xdg-open that notes what it was asked to open.
    const QString bin = QDir(m_dir).filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    m_openLog = QDir(m_dir).filePath(QStringLiteral("opened.txt"));
    QFile script(QDir(bin).filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, so the log gets one line per argument; >>
    // creates the log at the first call.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + m_openLog.toUtf8() + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Put in front, so the script wins over an installed xdg-open while other programs are still
    // found.
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));

    // A private session bus without service activation, so no real file
    // manager is ever asked or started.
    m_bus.start();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    m_task = new BackgroundTask(this);
}

void TstInfoWork::cleanupTestCase()
{
    // Deleted here because the parent would do so only in ~QObject, after the member m_bus is
    // already destroyed.
    delete m_task;
    m_task = nullptr;
}

void TstInfoWork::countWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("chars");
    // Characters are UTF-16 units: the emoji is a surrogate pair, so 1 + 2 = 3.
    QTest::newRow("letter and emoji") << QStringLiteral("a\U0001F600") << 1 << 3;
    QTest::newRow("empty") << QString() << 0 << 0;
    QTest::newRow("latin") << QStringLiteral("Two words.") << 2 << 10;
    // Each ideograph counts as a word: 2 + 1 = 3 words, and 2 + 1 + 4 = 7 characters.
    QTest::newRow("mixed with ideographs") << QStringLiteral("中文 text") << 3 << 7;
}

void TstInfoWork::countWords()
{
    QFETCH(QString, text);
    QFETCH(int, words);
    QFETCH(int, chars);
    QSignalSpy counted(m_task, &BackgroundTask::wordsCounted);
    m_task->countWords(text, 42);
    // The number 42 passed with the request has to come back as the signal's third argument.
    QVERIFY(counted.wait(10000));
    QCOMPARE(counted.at(0), QVariantList({words, chars, 42}));
}

void TstInfoWork::fontLists()
{
    QSignalSpy systems(m_task, &BackgroundTask::fontWritingSystemsLoad);
    QSignalSpy families(m_task, &BackgroundTask::fontFamiliesLoaded);
    m_task->loadFontWritingSystems();
    m_task->loadFontFamilies(QFontDatabase::Latin);
    QTRY_COMPARE_WITH_TIMEOUT(families.size(), 1, 10000);
    // Only the second request was waited for; this holds because the first one's result is
    // delivered before it.
    QCOMPARE(systems.size(), 1);

    const QFontDatabase here;
    const auto loaded = systems.at(0).at(0).value<QList<QFontDatabase::WritingSystem>>();
    QVERIFY(!loaded.isEmpty());
    QVERIFY(loaded.contains(QFontDatabase::Latin));
    QCOMPARE(loaded, here.writingSystems());
    QCOMPARE(families.at(0).at(0).value<QFontDatabase::WritingSystem>(), QFontDatabase::Latin);
    const QStringList latin = families.at(0).at(1).toStringList();
    QVERIFY(!latin.isEmpty());
    QCOMPARE(latin, here.families(QFontDatabase::Latin));
}

QStringList TstInfoWork::openedFolders() const
{
    QFile log(m_openLog);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Without a log file nothing was opened, which gives the same empty list as an empty log.
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TstInfoWork::revealFallsBackToTheFolder_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("opened");
    QTest::newRow("a file opens its folder") << "notes/a \"quoted\" $(name).md" << "notes";
    QTest::newRow("a folder opens itself") << "notes" << "notes";
    // The folder "gone" is never created; its path is expected all the same.
    QTest::newRow("a missing file opens its folder") << "gone/file.md" << "gone";
}

void TstInfoWork::revealFallsBackToTheFolder()
{
    QFETCH(QString, asked);
    QFETCH(QString, opened);
    // No file manager on the bus (or no bus at all): the folder is opened.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("reveal"));
    QDir(project).mkpath(QStringLiteral("notes"));
    QFile(QDir(project).filePath(QStringLiteral("notes/a \"quoted\" $(name).md"))).open(QIODevice::WriteOnly);
    // Drops what earlier rows logged, since the comparison is with the whole log.
    QFile::remove(m_openLog);
    m_task->showInGraphicalShell(QDir(project).filePath(asked));
    QTRY_COMPARE_WITH_TIMEOUT(openedFolders(), QStringList({QDir(project).filePath(opened)}), 10000);
}

void TstInfoWork::revealThroughTheFileManager()
{
    if (!m_bus.isRunning())
        QSKIP("dbus-daemon is not installed");
    QDBusConnection service = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("fake-file-manager"));
    QVERIFY(service.isConnected());
    FakeFileManager fileManager;
    // The object is registered before the name, so a caller that sees the name also finds the
    // object.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("shown"));
    // An unescaped # would start a URL fragment, and toLocalFile() would lose "#1.md".
    const QString file = QDir(project).filePath(QStringLiteral("say \"hello\" #1.md"));
    QFile(file).open(QIODevice::WriteOnly);
    QFile::remove(m_openLog);
    m_task->showInGraphicalShell(file);
    QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown.size(), 1, 10000);
    QCOMPARE(QUrl(fileManager.shown.first()).toLocalFile(), file);
    // Answered: nothing else is opened.
    QSignalSpy counted(m_task, &BackgroundTask::wordsCounted);
    // Serves as a marker: once this later request is answered, the reveal before it is taken as
    // finished, so an empty log means no fallback ran.
    m_task->countWords(QString(), 0);
    QVERIFY(counted.wait(10000));
    QVERIFY(openedFolders().isEmpty());

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

QUILLORY_TEST_MAIN_GUI(TstInfoWork)
#include "tst_infowork.moc"
