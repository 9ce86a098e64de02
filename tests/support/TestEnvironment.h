#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Gives the test process a private home: a temporary HOME and XDG folders,
// QStandardPaths test mode and the offscreen platform. Must run before the
// application object exists, which is what QUILLORY_TEST_MAIN arranges.
class TestEnvironment
{
public:
    static void setUp();
    static QString homePath();
    // A fresh folder inside the private home, kept until the process ends.
    static QString makeTempDir(const QString &prefix = QStringLiteral("tmp"));
    // A setting of a generator's run: the integer in the environment variable
    // name where it is set, else fallback.
    static int intFromEnvironment(const char *name, int fallback);
    // Writes a fixture file whole, over any file there; whether it could.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // Creates the files in the given order (folders as needed), each with a
    // birth time later than the one before, so that newest-first lists have
    // one right order, however coarse the file system's clock. Where it
    // keeps no birth times, the files are simply created.
    static QStringList createFilesBornInOrder(const QString &dir, const QStringList &names);
    // Returns once a file made now beside `path` is born later than `path`:
    // what is made afterwards sorts as newer, however coarse the file
    // system's clock. Returns at once where no birth times are kept.
    static void waitUntilBornLaterThan(const QString &path);

    // The arguments that start this same test again in a child process, in
    // front of the child's own ones: the test's name where several tests
    // share one program, none otherwise.
    static QStringList selfArguments();

    using Entry = int (*)(int argc, char *argv[]);
    // Where several test files share one program: records the entry of the
    // file at `sourcePath` under the file's name.
    static bool registerEntry(const char *sourcePath, Entry entry);
    // Runs the test named by argv[1] with that argument removed; without a
    // known name, lists the tests and fails.
    static int runRegisteredEntry(int argc, char *argv[]);
};

#define QUILLORY_TEST_BODY_IMPL(TestObject, AppClass)                                  \
    {                                                                                  \
        TestEnvironment::setUp();                                                      \
        AppClass app(argc, argv);                                                      \
        app.setOrganizationName(QStringLiteral("Quillory"));                           \
        app.setApplicationName(QStringLiteral("Quillory"));                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                       \
        TestObject tc;                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&tc, argc, argv);                                          \
    }

#ifdef QUILLORY_MERGED_TESTS
// The test files of one folder share one program: each file registers its
// entry under its name ("tst_foo.cpp" is "foo"), and the program runs the one
// named by its first argument.
#define QUILLORY_TEST_ENTRY(function)                                                  \
    static const bool QUILLORY_TEST_CONCAT(function, Registered) = TestEnvironment::registerEntry(__FILE__, &function);
#else
#define QUILLORY_TEST_ENTRY(function)                                                  \
    int main(int argc, char *argv[]) { return function(argc, argv); }
#endif

// Several test files may be compiled as one unit: the entry's name is unique.
#define QUILLORY_TEST_CONCAT2(a, b) a##b
#define QUILLORY_TEST_CONCAT(a, b) QUILLORY_TEST_CONCAT2(a, b)
#define QUILLORY_TEST_MAIN_IMPL(TestObject, AppClass)                                  \
    QUILLORY_TEST_MAIN_NAMED(TestObject, AppClass, QUILLORY_TEST_CONCAT(qyTestMain, __COUNTER__))
#define QUILLORY_TEST_MAIN_NAMED(TestObject, AppClass, function)                       \
    static int function(int argc, char *argv[]) QUILLORY_TEST_BODY_IMPL(TestObject, AppClass) \
    QUILLORY_TEST_ENTRY(function)

// A test that needs no widgets.
#define QUILLORY_TEST_MAIN_CORE(TestObject) QUILLORY_TEST_MAIN_IMPL(TestObject, QCoreApplication)
// A test that needs QGuiApplication / QApplication (fonts, pixmaps, widgets).
#define QUILLORY_TEST_MAIN_GUI(TestObject) QUILLORY_TEST_MAIN_IMPL(TestObject, QApplication)
