#include "appearance/mindmap/MindMapThemeFactory.h"
#include "core/files/FileUtils.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QtTest>

namespace {

const QStringList BUILT_IN{"Business Blue", "Cherry Party", "Colorful Clear", "Colorful Fancy", "Deep Forest",
                           "Distinctive",   "Fresh",        "Green Ray",      "Monochrome",     "Navigator",
                           "Pragmatic",     "Robotic",      "Romantic",       "Simplified",     "Slient Night"};

void writeUserTheme(const QString &relativePath, const QString &json)
{
    const QString path = QDir(PathUtils::mindMapThemeDir()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(FileUtils::writeStringToFile(path, json));
}

} // namespace

class TstMindMapThemeFactory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInThemes();
    void unknownNamesGiveTheDefault_data();
    void unknownNamesGiveTheDefault();
    void paths_data();
    void paths();
    void userThemes();
    void savedThemeShowsAfterReload();
};

void TstMindMapThemeFactory::init()
{
    QDir(PathUtils::mindMapThemeDir()).removeRecursively();
    MindMapThemeFactory::get()->reload();
}

void TstMindMapThemeFactory::builtInThemes()
{
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    QCOMPARE(MindMapThemeFactory::get(), factory);
    QCOMPARE(factory->names(), BUILT_IN);
    QCOMPARE(MindMapThemeFactory::defaultThemeName(), QStringLiteral("Colorful Clear"));
    for (const QString &name : BUILT_IN) {
        QVERIFY(factory->contains(name));
        QVERIFY(MindMapThemeFactory::isBuiltIn(name));
        const TreeCanvasTheme theme = factory->getTheme(name);
        QVERIFY2(theme.isBuiltIn(), qPrintable(name));
        QCOMPARE(theme.jsonStr(), FileUtils::readFileToString(MindMapThemeFactory::systemThemePath(name)));
        QVERIFY(theme.backgroundColor.isValid());
    }
}

void TstMindMapThemeFactory::unknownNamesGiveTheDefault_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("other case") << "colorful clear";
    QTest::newRow("unknown") << "No Such Theme";
}

void TstMindMapThemeFactory::unknownNamesGiveTheDefault()
{
    QFETCH(QString, name);
    const MindMapThemeFactory *factory = MindMapThemeFactory::get();
    QVERIFY(!factory->contains(name));
    QCOMPARE(factory->getTheme(name).jsonStr(), factory->getTheme("Colorful Clear").jsonStr());
    QVERIFY(factory->getTheme("Fresh").jsonStr() != factory->getTheme(name).jsonStr());
}

void TstMindMapThemeFactory::paths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("bare name") << "Fresh" << "Fresh.json";
    QTest::newRow("with suffix") << "Fresh.json" << "Fresh.json";
    QTest::newRow("upper-case suffix") << "Fresh.JSON" << "Fresh.JSON";
}

void TstMindMapThemeFactory::paths()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(MindMapThemeFactory::systemThemePath(name), ":/mindmap/themes/" + file);
    QCOMPARE(MindMapThemeFactory::customThemePath(name), QDir(PathUtils::mindMapThemeDir()).filePath(file));
    QCOMPARE(MindMapThemeFactory::themePath("Mine"), QString());
    QCOMPARE(MindMapThemeFactory::loadThemeContent("Mine"), QString());
}

void TstMindMapThemeFactory::userThemes()
{
    const QString fresh = R"({"backgroundColor": "#101010"})";
    writeUserTheme("Fresh.json", fresh);
    writeUserTheme("Mine.json", R"({"backgroundColor": "#fdf6e3", "taperedLine": true})");
    writeUserTheme("nested/Deeper.JSON", R"({"backgroundColor": "#123456"})");
    writeUserTheme("Broken.json", R"({"backgroundColor": )");
    writeUserTheme("notes.txt", "not a theme");

    LogCapture log;
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    factory->reload();

    // A user file named like a built-in theme does not replace it.
    QCOMPARE(factory->names(), BUILT_IN + QStringList({"Broken", "Deeper", "Mine"}));
    QVERIFY(factory->getTheme("Fresh").isBuiltIn());
    QVERIFY(factory->getTheme("Fresh").backgroundColor != QColor("#101010"));
    QCOMPARE(MindMapThemeFactory::themePath("Fresh"), MindMapThemeFactory::systemThemePath("Fresh"));

    const TreeCanvasTheme mine = factory->getTheme("Mine");
    QVERIFY(!mine.isBuiltIn());
    QCOMPARE(mine.backgroundColor, QColor("#fdf6e3"));
    QVERIFY(mine.taperedLine);
    QCOMPARE(factory->getTheme("Deeper").backgroundColor, QColor("#123456"));
    QVERIFY(!MindMapThemeFactory::isBuiltIn("Mine"));
    QCOMPARE(MindMapThemeFactory::themePath("Mine"), MindMapThemeFactory::customThemePath("Mine"));

    // A broken file is drawn in the default theme, and its text can still be read to mend it.
    const TreeCanvasTheme broken = factory->getTheme("Broken");
    QVERIFY(!broken.isBuiltIn());
    QCOMPARE(broken.backgroundColor, factory->getTheme("Colorful Clear").backgroundColor);
    QCOMPARE(broken.branchLineColors, factory->getTheme("Colorful Clear").branchLineColors);
    QCOMPARE(MindMapThemeFactory::loadThemeContent("Broken"), QStringLiteral(R"({"backgroundColor": )"));

    const QStringList warnings = log.texts(QtWarningMsg);
    QCOMPARE(warnings.filter("Broken.json").size(), 1);
    QCOMPARE(warnings.filter("Fresh.json").size(), 1);
}

void TstMindMapThemeFactory::savedThemeShowsAfterReload()
{
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    const QString json = R"({"backgroundColor": "#abcdef"})";
    MindMapThemeFactory::saveCustomThemeContent("Saved", json);
    QVERIFY(!factory->contains("Saved"));
    QCOMPARE(MindMapThemeFactory::loadThemeContent("Saved"), json);
    factory->reload();
    QVERIFY(factory->contains("Saved"));
    QCOMPARE(factory->getTheme("Saved").backgroundColor, QColor("#abcdef"));

    TreeCanvasTheme added = TreeCanvasTheme::fromJsonStr(R"({"backgroundColor": "#010101"})");
    factory->add("Saved", added, true);
    QCOMPARE(factory->names().count("Saved"), 1);
    QCOMPARE(factory->getTheme("Saved").backgroundColor, QColor("#010101"));
}

QUILLORY_TEST_MAIN_GUI(TstMindMapThemeFactory)
#include "tst_mindmapthemefactory.moc"
