#pragma once

#include <QString>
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
};

#define QUILLORY_TEST_MAIN_IMPL(TestObject, AppClass)                                  \
    int main(int argc, char *argv[])                                                   \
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

// A test that needs no widgets.
#define QUILLORY_TEST_MAIN_CORE(TestObject) QUILLORY_TEST_MAIN_IMPL(TestObject, QCoreApplication)
// A test that needs QGuiApplication / QApplication (fonts, pixmaps, widgets).
#define QUILLORY_TEST_MAIN_GUI(TestObject) QUILLORY_TEST_MAIN_IMPL(TestObject, QApplication)
