/*
 * Tests the registry of mind map themes: which names it lists, where their files lie, how user
 * files join the built-in themes and how numbers out of range are bounded on reading. The tests of
 * user themes write files into the theme folder, call reload() on the one shared factory and read
 * the themes back, because a saved file alone does not change the registry. The static functions
 * for paths and texts look at the files themselves and need no reload. init() empties the folder
 * and reloads first, so that no test sees another's themes.
 */
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "core/files/FileUtils.h"
#include "tidytree/theme/ThemeRanges.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// names() is compared with this list as a whole, so the order counts as well as the spelling. Each
// name is also a file name: "Fresh" is read from ":/mindmap/themes/Fresh.json".
const QStringList BUILT_IN{"Business Blue", "Cherry Party", "Colorful Clear", "Colorful Fancy", "Deep Forest",
                           "Distinctive",   "Fresh",        "Green Ray",      "Monochrome",     "Navigator",
                           "Pragmatic",     "Robotic",      "Romantic",       "Simplified",     "Slient Night"};

// Makes the folders on the way, so that a theme may lie in a subfolder, as "nested/Deeper.JSON"
// does. The registry does not list the file before the next reload().
void writeUserTheme(const QString &relativePath, const QString &json)
{
    const QString path = QDir(PathUtils::mindMapThemeDir()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QVERIFY returns on failure, which is why this function is void; the return leaves this
    // helper, not the test that called it.
    QVERIFY(FileUtils::writeStringToFile(path, json));
}

// A number of a theme by its place in the file: "branchSpacing" or
// "centralTopic.paddingLeft".
double themeNumber(const TreeCanvasTheme &theme, const QString &field)
{
    const QStringList parts = field.split(QLatin1Char('.'));
    if (parts.size() == 1) {
        if (field == QLatin1String("taperStartWidth"))
            return theme.taperStartWidth;
        if (field == QLatin1String("branchSpacing"))
            return theme.branchSpacing;
        if (field == QLatin1String("selectionPadding"))
            return theme.selectionPadding;
        // NaN matches none of the finite numbers the tests expect, so a field this function does
        // not know fails the comparison instead of passing as 0.
        return qQNaN();
    }
    // Any first part other than the two named here reads the subtopic, so a further kind of topic
    // needs its own case.
    const TreeItemTheme &item = parts.first() == QLatin1String("centralTopic") ? theme.centralTopic
                                : parts.first() == QLatin1String("mainTopic")  ? theme.mainTopic
                                                                               : theme.subtopic;
    const QHash<QString, double> values{
        {"borderWidth", item.borderWidth},       {"borderRadius", item.borderRadius},
        {"underlineWidth", item.underlineWidth}, {"fontPixelSize", item.fontPixelSize},
        {"lineWidth", item.lineWidth},           {"paddingLeft", item.paddingLeft},
        {"paddingRight", item.paddingRight},     {"paddingTop", item.paddingTop},
        {"paddingBottom", item.paddingBottom},   {"marginParental", item.marginParental},
        {"marginSibling", item.marginSibling},   {"maxContentWidth", item.maxContentWidth},
    };
    return values.value(parts.last(), qQNaN());
}

// The text of a built-in theme with one number set to another value.
QString themeTextWith(const QString &field, double value)
{
    // Starts from a complete theme, so that a test can check that the other fields come through
    // unchanged. QJsonObject keeps its keys sorted: the same field and value give the same text on
    // each call, and numbersAreBoundedWhenRead() relies on this when it compares texts.
    QJsonObject theme =
        QJsonDocument::fromJson(MindMapThemeFactory::loadThemeContent(QStringLiteral("Fresh")).toUtf8()).object();
    const QStringList parts = field.split(QLatin1Char('.'));
    if (parts.size() == 1) {
        theme.insert(field, value);
    } else {
        // toObject() returns a copy, so the changed item has to be put back into the theme;
        // without that the new number would be lost.
        QJsonObject item = theme.value(parts.first()).toObject();
        item.insert(parts.last(), value);
        theme.insert(parts.first(), item);
    }
    return QString::fromUtf8(QJsonDocument(theme).toJson());
}

} // namespace

// QtTest finds the private slots by name. A _data slot runs once before its test, and init() then
// runs before each row, so the rows cannot rely on what init() sets up for them.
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
    void numbersAreBoundedWhenRead_data();
    void numbersAreBoundedWhenRead();
    void builtInThemesLieWithinTheRanges();
};

void TstMindMapThemeFactory::init()
{
    // The folder goes first, because reload() reads what is there: the other way round, the last
    // test's themes would stay in the registry.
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
        // The theme keeps the text of its file as it is, not a text written anew from the parsed
        // fields.
        QCOMPARE(theme.jsonStr(), FileUtils::readFileToString(MindMapThemeFactory::systemThemePath(name)));
        QVERIFY(theme.backgroundColor.isValid());
    }
}

void TstMindMapThemeFactory::unknownNamesGiveTheDefault_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    // Names are matched with regard to case, so this one counts as unknown.
    QTest::newRow("other case") << "colorful clear";
    QTest::newRow("unknown") << "No Such Theme";
}

void TstMindMapThemeFactory::unknownNamesGiveTheDefault()
{
    QFETCH(QString, name);
    const MindMapThemeFactory *factory = MindMapThemeFactory::get();
    QVERIFY(!factory->contains(name));
    QCOMPARE(factory->getTheme(name).jsonStr(), factory->getTheme("Colorful Clear").jsonStr());
    // Shows that the comparison above means something: it would also hold if every name gave the
    // same theme.
    QVERIFY(factory->getTheme("Fresh").jsonStr() != factory->getTheme(name).jsonStr());
}

void TstMindMapThemeFactory::paths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("bare name") << "Fresh" << "Fresh.json";
    QTest::newRow("with suffix") << "Fresh.json" << "Fresh.json";
    // The suffix is recognised in any case and kept as written, so no second ".json" is added.
    QTest::newRow("upper-case suffix") << "Fresh.JSON" << "Fresh.JSON";
}

void TstMindMapThemeFactory::paths()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(MindMapThemeFactory::systemThemePath(name), ":/mindmap/themes/" + file);
    QCOMPARE(MindMapThemeFactory::customThemePath(name), QDir(PathUtils::mindMapThemeDir()).filePath(file));
    // The two functions above build a path from the name alone, while themePath() gives an empty
    // one for a theme without a file. init() has emptied the folder, so "Mine" has none here.
    QCOMPARE(MindMapThemeFactory::themePath("Mine"), QString());
    QCOMPARE(MindMapThemeFactory::loadThemeContent("Mine"), QString());
}

void TstMindMapThemeFactory::userThemes()
{
    const QString fresh = R"({"backgroundColor": "#101010"})";
    // Each file stands for one case: a name already taken by a built-in theme, a plain user theme,
    // one in a subfolder with an upper-case suffix, one whose JSON stops before the value, and one
    // that is no theme by its suffix.
    writeUserTheme("Fresh.json", fresh);
    writeUserTheme("Mine.json", R"({"backgroundColor": "#fdf6e3", "taperedLine": true})");
    writeUserTheme("nested/Deeper.JSON", R"({"backgroundColor": "#123456"})");
    writeUserTheme("Broken.json", R"({"backgroundColor": )");
    writeUserTheme("notes.txt", "not a theme");

    // Has to exist before reload(), or warnings given while the files are read would be missed.
    LogCapture log;
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    factory->reload();

    // A user file named like a built-in theme does not replace it.
    QCOMPARE(factory->names(), BUILT_IN + QStringList({"Broken", "Deeper", "Mine"}));
    QVERIFY(factory->getTheme("Fresh").isBuiltIn());
    QVERIFY(factory->getTheme("Fresh").backgroundColor != QColor("#101010"));
    // The user's Fresh.json lies on disk, yet the path leads to the built-in file, in line with
    // the theme that getTheme() gives.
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
    // One warning for each file, although the themes are asked for several times after the reload.
    QCOMPARE(warnings.filter("Broken.json").size(), 1);
    QCOMPARE(warnings.filter("Fresh.json").size(), 1);
}

void TstMindMapThemeFactory::savedThemeShowsAfterReload()
{
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    const QString json = R"({"backgroundColor": "#abcdef"})";
    MindMapThemeFactory::saveCustomThemeContent("Saved", json);
    // Saving writes the file only. The text can be read back at once, but the name is listed after
    // reload().
    QVERIFY(!factory->contains("Saved"));
    QCOMPARE(MindMapThemeFactory::loadThemeContent("Saved"), json);
    factory->reload();
    QVERIFY(factory->contains("Saved"));
    QCOMPARE(factory->getTheme("Saved").backgroundColor, QColor("#abcdef"));

    TreeCanvasTheme added = TreeCanvasTheme::fromJsonStr(R"({"backgroundColor": "#010101"})");
    // Adding under a name already listed replaces the theme: the name still counts once, and the
    // colour changes from #abcdef to #010101.
    factory->add("Saved", added, true);
    QCOMPARE(factory->names().count("Saved"), 1);
    QCOMPARE(factory->getTheme("Saved").backgroundColor, QColor("#010101"));
}

void TstMindMapThemeFactory::numbersAreBoundedWhenRead_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("read");

    QTest::newRow("huge central padding left") << "centralTopic.paddingLeft" << 40000.0 << 100.0;
    QTest::newRow("huge central padding right") << "centralTopic.paddingRight" << 40000.0 << 100.0;
    // A number within its range comes back as written, fraction included, so bounding does not
    // round.
    QTest::newRow("padding within range") << "centralTopic.paddingTop" << 55.5 << 55.5;
    QTest::newRow("negative padding") << "subtopic.paddingBottom" << -10.0 << 0.0;
    QTest::newRow("huge font") << "mainTopic.fontPixelSize" << 5000.0 << 96.0;
    QTest::newRow("font within range") << "mainTopic.fontPixelSize" << 40.0 << 40.0;
    QTest::newRow("negative font") << "subtopic.fontPixelSize" << -12.0 << 0.0;
    // Far beyond what an integer can hold, so the number has to be bounded while it is still a
    // double.
    QTest::newRow("huge border") << "subtopic.borderWidth" << 1e300 << 20.0;
    QTest::newRow("negative border") << "mainTopic.borderWidth" << -3.0 << 0.0;
    QTest::newRow("huge radius") << "centralTopic.borderRadius" << 1e6 << 100.0;
    QTest::newRow("huge underline") << "mainTopic.underlineWidth" << 50.0 << 20.0;
    QTest::newRow("huge line width") << "subtopic.lineWidth" << 999.0 << 20.0;
    QTest::newRow("huge parental margin") << "mainTopic.marginParental" << 4000.0 << 200.0;
    QTest::newRow("huge sibling margin") << "subtopic.marginSibling" << 4000.0 << 200.0;
    QTest::newRow("huge text width") << "mainTopic.maxContentWidth" << 100000.0 << 1600.0;
    QTest::newRow("huge branch spacing") << "branchSpacing" << 1e9 << 200.0;
    QTest::newRow("negative taper") << "taperStartWidth" << -1.0 << 0.0;
    QTest::newRow("huge taper") << "taperStartWidth" << 400.0 << 40.0;
    QTest::newRow("huge selection padding") << "selectionPadding" << 99.0 << 30.0;
}

void TstMindMapThemeFactory::numbersAreBoundedWhenRead()
{
    QFETCH(QString, field);
    QFETCH(double, written);
    QFETCH(double, read);
    // In the first row, Fresh's text is written with centralTopic.paddingLeft set to 40000; after
    // the reload the theme reads 100, while the file still says 40000.
    writeUserTheme("Wild.json", themeTextWith(field, written));
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    factory->reload();
    // A number out of range does not cost the user the theme.
    QVERIFY(factory->contains("Wild"));
    const TreeCanvasTheme theme = factory->getTheme("Wild");
    QCOMPARE(themeNumber(theme, field), read);
    // Everything else reads as the file has it.
    const TreeCanvasTheme fresh = factory->getTheme("Fresh");
    QCOMPARE(theme.backgroundColor, fresh.backgroundColor);
    // The one row that changes this padding is left out, since there it is expected to differ from
    // Fresh's.
    if (field != QLatin1String("centralTopic.paddingLeft"))
        QCOMPARE(theme.centralTopic.paddingLeft, fresh.centralTopic.paddingLeft);
    // The file itself is left as the user wrote it.
    QCOMPARE(MindMapThemeFactory::loadThemeContent("Wild"), themeTextWith(field, written));
}

void TstMindMapThemeFactory::builtInThemesLieWithinTheRanges()
{
    MindMapThemeFactory *factory = MindMapThemeFactory::get();
    for (const QString &name : BUILT_IN) {
        const QString text = MindMapThemeFactory::loadThemeContent(name);
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        // Text that does not parse gives an empty object, in which nothing could be found out of
        // range.
        QVERIFY2(!object.isEmpty(), qPrintable(name));
        // Looks at the numbers in the file, because the theme's own are already bounded and would
        // hide one that is too large.
        const auto outside = ThemeRanges::outOfRange(object);
        // The message may be built even when the check passes, so first() is called only on a list
        // that has an entry.
        QVERIFY2(outside.isEmpty(), qPrintable(name + QStringLiteral(": ") + (outside.isEmpty() ? QString() : outside.first().field)));
        // Read through the registry, every number is the file's.
        const TreeCanvasTheme theme = factory->getTheme(name);
        for (const ThemeRanges::Range &range : ThemeRanges::canvasRanges()) {
            const QString field = QLatin1String(range.key);
            // A key the file leaves out counts as 0 and must read as 0 in the theme too. A range
            // whose key themeNumber() does not know gives NaN and fails here, so a new range needs
            // an entry there.
            QCOMPARE(themeNumber(theme, field), object.value(field).toDouble(0));
        }
        for (const QString &topic : ThemeRanges::topicKeys()) {
            for (const ThemeRanges::Range &range : ThemeRanges::topicRanges()) {
                const QString field = topic + QLatin1Char('.') + QLatin1String(range.key);
                QCOMPARE(themeNumber(theme, field), object.value(topic).toObject().value(QLatin1String(range.key)).toDouble(0));
            }
        }
    }
}

// The class with Q_OBJECT is declared in this .cpp file, so its generated .moc has to be included
// after it for the program to link.
QUILLORY_TEST_MAIN_GUI(TstMindMapThemeFactory)
#include "tst_mindmapthemefactory.moc"
