/*
 * Checks how JSON theme text becomes a canvas theme with three topic styles, and what results when
 * keys are missing, misspelt or of the wrong type. Hand-written snippets pin the reading rules;
 * the theme files under :/mindmap/themes then go through the same entry point, fromJsonStr, and
 * are compared with expected values. Tests with a table run once per row, the others build their
 * JSON inline. They share just the constant list of theme names, so they don't depend on the order
 * they run in.
 */
#include "support/TestEnvironment.h"

#include "tidytree/theme/TreeCanvasTheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// QTest stores table columns by meta-type, so an enum used in addColumn and QFETCH is declared
// here, ahead of the tests that use it.
Q_DECLARE_METATYPE(TreeItemTheme::BackgroundShape)
Q_DECLARE_METATYPE(TreeItemTheme::LineStyle)

namespace {

// Holds the values of a topic style that no JSON has set. An invalid colour means that none was
// given, which differs from black. A failed check returns from this helper alone, so the calling
// test goes on to its next statement although it is already marked as failed.
void verifyDefaultItem(const TreeItemTheme &item)
{
    QVERIFY(!item.backgroundColor.isValid());
    QCOMPARE(item.backgroundShape, TreeItemTheme::Rectangle);
    QVERIFY(!item.textColor.isValid());
    QVERIFY(!item.textColorEditing.isValid());
    QCOMPARE(item.borderWidth, 0.0);
    QVERIFY(!item.borderColor.isValid());
    QCOMPARE(item.borderUsingBranchColor, false);
    QCOMPARE(item.borderRadius, 0.0);
    QCOMPARE(item.underlineWidth, 0.0);
    QCOMPARE(item.fontPixelSize, 0);
    QCOMPARE(item.lineStyle, TreeItemTheme::CurveLine);
    QCOMPARE(item.lineWidth, 0.0);
    QCOMPARE(item.paddingLeft, 0.0);
    QCOMPARE(item.paddingRight, 0.0);
    QCOMPARE(item.paddingTop, 0.0);
    QCOMPARE(item.paddingBottom, 0.0);
    QCOMPARE(item.marginParental, 0.0);
    QCOMPARE(item.marginSibling, 0.0);
    QCOMPARE(item.maxContentWidth, 0.0);
}

// Extends the item check to the whole canvas. The list of branch colours must be empty, not filled
// with invalid entries.
void verifyDefaultCanvas(const TreeCanvasTheme &theme)
{
    QVERIFY(!theme.backgroundColor.isValid());
    QCOMPARE(theme.taperedLine, false);
    QCOMPARE(theme.taperStartWidth, 0.0);
    QVERIFY(theme.branchLineColors.isEmpty());
    QCOMPARE(theme.branchSpacing, 0.0);
    QCOMPARE(theme.selectionPadding, 0.0);
    QVERIFY(!theme.selectionBorderColor.isValid());
    QVERIFY(!theme.hoveredBorderColor.isValid());
    QVERIFY(!theme.dragAndDropHighlightColor.isValid());
    QCOMPARE(theme.isBuiltIn(), false);
    verifyDefaultItem(theme.centralTopic);
    verifyDefaultItem(theme.mainTopic);
    verifyDefaultItem(theme.subtopic);
}

// Gives an empty string both for a file that can't be opened and for one without content, so
// callers need a single isEmpty() check to notice either.
QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The order matters, as the list is compared with a directory listing sorted by name. Each entry
// is also the file name without its .json ending, so the spelling, as in "Slient Night", has to
// match the resource exactly.
const QStringList kThemeNames = {
    QStringLiteral("Business Blue"), QStringLiteral("Cherry Party"), QStringLiteral("Colorful Clear"),
    QStringLiteral("Colorful Fancy"), QStringLiteral("Deep Forest"), QStringLiteral("Distinctive"),
    QStringLiteral("Fresh"), QStringLiteral("Green Ray"), QStringLiteral("Monochrome"),
    QStringLiteral("Navigator"), QStringLiteral("Pragmatic"), QStringLiteral("Robotic"),
    QStringLiteral("Romantic"), QStringLiteral("Simplified"), QStringLiteral("Slient Night"),
};

} // namespace

// QTest runs a slot ending in _data before its partner to fill the table, then runs the partner
// once per row. The two names of a pair have to be changed together.
class TstTreeCanvasTheme : public QObject
{
    Q_OBJECT

private slots:
    void emptyObjectGivesDefaults_data();
    void emptyObjectGivesDefaults();
    void shapeNames_data();
    void shapeNames();
    void lineStyleNames_data();
    void lineStyleNames();
    void namesOfValues();
    void wrongTypes_data();
    void wrongTypes();
    void branchColors();
    void readingAgainReplacesColors();
    void itemThemeOfDepth();
    void builtInThemeFiles_data();
    void builtInThemeFiles();
    void builtInThemesShareTheirCommonValues();
};

// None of these texts sets a value, but for different reasons: two are not JSON at all, one has an
// array at the top, one lacks its closing brace, and the last is an object whose topics have the
// wrong type.
void TstTreeCanvasTheme::emptyObjectGivesDefaults_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("empty object") << "{}";
    QTest::newRow("empty text") << "";
    QTest::newRow("not JSON") << "backgroundColor: #fff";
    QTest::newRow("array") << "[{\"backgroundColor\": \"#ffffff\"}]";
    QTest::newRow("truncated") << "{\"backgroundColor\": \"#ffffff\"";
    QTest::newRow("topics of another type") << "{\"centralTopic\": 1, \"mainTopic\": [], \"subtopic\": \"x\"}";
}

void TstTreeCanvasTheme::emptyObjectGivesDefaults()
{
    QFETCH(QString, json);
    const TreeCanvasTheme theme = TreeCanvasTheme::fromJsonStr(json);
    verifyDefaultCanvas(theme);
    // The text is kept as given even when it can't be parsed, so jsonStr() returns
    // "backgroundColor: #fff" for the row that is not JSON.
    QCOMPARE(theme.jsonStr(), json);
    verifyDefaultCanvas(TreeCanvasTheme());
    QCOMPARE(TreeCanvasTheme().jsonStr(), QString());
}

// Names match without regard to case but otherwise as a whole: "SEMICIRCLERECTANGLE" is found,
// while the blank in "Rounded Rectangle" makes it an unknown name that falls back to Rectangle.
void TstTreeCanvasTheme::shapeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TreeItemTheme::BackgroundShape>("shape");
    QTest::newRow("exact") << "HexagonVertical" << TreeItemTheme::HexagonVertical;
    QTest::newRow("lower case") << "roundedrectangle" << TreeItemTheme::RoundedRectangle;
    QTest::newRow("upper case") << "SEMICIRCLERECTANGLE" << TreeItemTheme::SemiCircleRectangle;
    QTest::newRow("blank between words") << "Rounded Rectangle" << TreeItemTheme::Rectangle;
    QTest::newRow("empty") << "" << TreeItemTheme::Rectangle;
    QTest::newRow("unknown") << "Circle" << TreeItemTheme::Rectangle;
}

void TstTreeCanvasTheme::shapeNames()
{
    QFETCH(QString, name);
    QFETCH(TreeItemTheme::BackgroundShape, shape);
    QCOMPARE(TreeItemTheme::toShape(name), shape);
    // The same through a theme file.
    const QJsonObject topic{{QStringLiteral("backgroundShape"), name}};
    QCOMPARE(TreeItemTheme::fromJson(topic).backgroundShape, shape);
}

void TstTreeCanvasTheme::lineStyleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TreeItemTheme::LineStyle>("style");
    QTest::newRow("exact") << "RoundedRightAngle" << TreeItemTheme::RoundedRightAngle;
    QTest::newRow("mixed case") << "straightLINE" << TreeItemTheme::StraightLine;
    QTest::newRow("empty") << "" << TreeItemTheme::CurveLine;
    QTest::newRow("unknown") << "Zigzag" << TreeItemTheme::CurveLine;
}

void TstTreeCanvasTheme::lineStyleNames()
{
    QFETCH(QString, name);
    QFETCH(TreeItemTheme::LineStyle, style);
    QCOMPARE(TreeItemTheme::toLineStyle(name), style);
}

// Converts values to names and back. As toShape() answers unknown names with Rectangle, any other
// shape whose name is missing or misspelt comes back changed and fails. Line styles work the same
// way with CurveLine.
void TstTreeCanvasTheme::namesOfValues()
{
    // The loop bounds are the last named value of each enum, 6 for shapes and 5 for line styles,
    // and the checks with 7 and 6 below need the next number to be unused. Adding an enum value
    // means moving both.
    for (int i = 0; i <= 6; ++i) {
        const auto shape = TreeItemTheme::BackgroundShape(i);
        QCOMPARE(TreeItemTheme::toShape(TreeItemTheme::toShapeName(shape)), shape);
    }
    for (int i = 0; i <= 5; ++i) {
        const auto style = TreeItemTheme::LineStyle(i);
        QCOMPARE(TreeItemTheme::toLineStyle(TreeItemTheme::toLineStyleName(style)), style);
    }
    QCOMPARE(TreeItemTheme::toShapeName(TreeItemTheme::Ellipse), QStringLiteral("Ellipse"));
    QCOMPARE(TreeItemTheme::toShapeName(TreeItemTheme::BackgroundShape(7)), QStringLiteral("Rectangle"));
    QCOMPARE(TreeItemTheme::toShapeName(TreeItemTheme::BackgroundShape(-1)), QStringLiteral("Rectangle"));
    QCOMPARE(TreeItemTheme::toLineStyleName(TreeItemTheme::Polyline), QStringLiteral("Polyline"));
    QCOMPARE(TreeItemTheme::toLineStyleName(TreeItemTheme::LineStyle(6)), QStringLiteral("CurveLine"));
}

// One subtopic value written in a theme file, and what it reads as.
void TstTreeCanvasTheme::wrongTypes_data()
{
    QTest::addColumn<QString>("topicJson");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("whole font size") << "{\"fontPixelSize\": 16}" << "fontPixelSize" << QVariant(16);
    // 15.5 is not rounded to 15 or 16: a number with a fraction reads as the default 0.
    QTest::newRow("fractional font size") << "{\"fontPixelSize\": 15.5}" << "fontPixelSize" << QVariant(0);
    // 1e20 is a whole number but far above the int range, which ends near 2.1e9. It gives 0
    // instead of a wrapped or clamped size.
    QTest::newRow("font size beyond int") << "{\"fontPixelSize\": 1e20}" << "fontPixelSize" << QVariant(0);
    QTest::newRow("font size as text") << "{\"fontPixelSize\": \"16\"}" << "fontPixelSize" << QVariant(0);
    QTest::newRow("fractional border") << "{\"borderWidth\": 2.5}" << "borderWidth" << QVariant(2.5);
    QTest::newRow("border as text") << "{\"borderWidth\": \"2\"}" << "borderWidth" << QVariant(0.0);
    QTest::newRow("padding") << "{\"paddingLeft\": 12}" << "paddingLeft" << QVariant(12.0);
    QTest::newRow("boolean") << "{\"borderUsingBranchColor\": true}" << "borderUsingBranchColor" << QVariant(true);
    QTest::newRow("boolean as text") << "{\"borderUsingBranchColor\": \"true\"}" << "borderUsingBranchColor" << QVariant(false);
    QTest::newRow("boolean as number") << "{\"borderUsingBranchColor\": 1}" << "borderUsingBranchColor" << QVariant(false);
    QTest::newRow("colour") << "{\"textColor\": \"#0D1b32\"}" << "textColor" << QVariant(QColor(0x0d, 0x1b, 0x32));
    QTest::newRow("empty colour") << "{\"textColor\": \"\"}" << "textColor" << QVariant(QColor());
    // Five hex digits fit none of the forms QColor accepts, such as #RGB and #RRGGBB, so the
    // colour is invalid, the same as for an empty string.
    QTest::newRow("unparsable colour") << "{\"textColor\": \"#12345\"}" << "textColor" << QVariant(QColor());
    QTest::newRow("colour as number") << "{\"textColor\": 255}" << "textColor" << QVariant(QColor());
}

void TstTreeCanvasTheme::wrongTypes()
{
    QFETCH(QString, topicJson);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // The row's object becomes the subtopic of a whole theme. The tapered flag written as text
    // goes along in each run, which covers the type rule for a canvas value as well.
    const TreeCanvasTheme theme = TreeCanvasTheme::fromJsonStr(
        QStringLiteral("{\"taperedLine\": \"true\", \"subtopic\": %1}").arg(topicJson));
    QCOMPARE(theme.taperedLine, false);
    const TreeItemTheme &item = theme.subtopic;
    // A field name used in the table needs a branch here; without one, actual stays an invalid
    // variant that holds nothing that was read.
    QVariant actual;
    if (field == QLatin1String("fontPixelSize"))
        actual = item.fontPixelSize;
    else if (field == QLatin1String("borderWidth"))
        actual = item.borderWidth;
    else if (field == QLatin1String("paddingLeft"))
        actual = item.paddingLeft;
    else if (field == QLatin1String("borderUsingBranchColor"))
        actual = item.borderUsingBranchColor;
    else if (field == QLatin1String("textColor"))
        actual = item.textColor;
    QCOMPARE(actual, expected);
    verifyDefaultItem(theme.mainTopic);
}

void TstTreeCanvasTheme::branchColors()
{
    // The list repeats for branches past its end: with six colours, branch 6 takes entry 0 and
    // branch 7 takes entry 1. The blue parts differ by one, so a shifted index shows at once.
    const TreeCanvasTheme six = TreeCanvasTheme::fromJsonStr(QStringLiteral(
        "{\"branchLineColors\": [\"#000001\", \"#000002\", \"#000003\", \"#000004\", \"#000005\", \"#000006\"]}"));
    QCOMPARE(six.branchLineColors.size(), 6);
    QCOMPARE(six.branchColor(0), QColor(0, 0, 1));
    QCOMPARE(six.branchColor(5), QColor(0, 0, 6));
    QCOMPARE(six.branchColor(6), QColor(0, 0, 1));
    QCOMPARE(six.branchColor(7), QColor(0, 0, 2));
    QVERIFY(!six.branchColor(-1).isValid()); // the central topic

    // An entry that is no colour keeps its place.
    const TreeCanvasTheme gap = TreeCanvasTheme::fromJsonStr(
        QStringLiteral("{\"branchLineColors\": [\"#000001\", 7, \"nonsense\", \"#000004\"]}"));
    // Dropping the two bad entries would make the fourth colour the second and change the colours
    // of later branches. They stay as invalid colours, so index 3 still finds #000004.
    QCOMPARE(gap.branchLineColors.size(), 4);
    QVERIFY(!gap.branchColor(1).isValid());
    QVERIFY(!gap.branchColor(2).isValid());
    QCOMPARE(gap.branchColor(3), QColor(0, 0, 4));

    // A single string is not read as a list of one. With an empty list there is nothing to wrap
    // around to, so branch 0 gives an invalid colour.
    const TreeCanvasTheme none = TreeCanvasTheme::fromJsonStr(QStringLiteral("{\"branchLineColors\": \"#000001\"}"));
    QVERIFY(none.branchLineColors.isEmpty());
    QVERIFY(!none.branchColor(0).isValid());
}

void TstTreeCanvasTheme::readingAgainReplacesColors()
{
    // Starts with two colours and then reads a text with one. Appending would leave three entries
    // and overwriting by position two, so the comparison with a list of exactly one catches both.
    TreeCanvasTheme theme = TreeCanvasTheme::fromJsonStr(QStringLiteral("{\"branchLineColors\": [\"#000001\", \"#000002\"]}"));
    // Set before the second read, because the flag is not part of the JSON and setJsonStr must
    // leave it alone.
    theme.setBuiltIn(true);
    theme.setJsonStr(QStringLiteral("{\"branchLineColors\": [\"#000009\"], \"branchSpacing\": 4}"));
    QCOMPARE(theme.branchLineColors, QList<QColor>{QColor(0, 0, 9)});
    QCOMPARE(theme.branchSpacing, 4.0);
    QCOMPARE(theme.isBuiltIn(), true);

    const TreeCanvasTheme copy = theme;
    QCOMPARE(copy.isBuiltIn(), true);
    QCOMPARE(copy.jsonStr(), theme.jsonStr());
    QCOMPARE(copy.branchLineColors, theme.branchLineColors);
}

// Each topic has a font size of its own, so the number shows which style was chosen: the central
// topic for depth 0 and for -1, the main topic for 1, and the subtopic from 2 on.
void TstTreeCanvasTheme::itemThemeOfDepth()
{
    const TreeCanvasTheme theme = TreeCanvasTheme::fromJsonStr(QStringLiteral(
        "{\"centralTopic\": {\"fontPixelSize\": 24}, \"mainTopic\": {\"fontPixelSize\": 16},"
        " \"subtopic\": {\"fontPixelSize\": 14}}"));
    QCOMPARE(theme.itemTheme(-1).fontPixelSize, 24);
    QCOMPARE(theme.itemTheme(0).fontPixelSize, 24);
    QCOMPARE(theme.itemTheme(1).fontPixelSize, 16);
    QCOMPARE(theme.itemTheme(2).fontPixelSize, 14);
    QCOMPARE(theme.itemTheme(9).fontPixelSize, 14);
}

// One row per theme file, with values in which the themes differ; shared ones are checked in
// builtInThemesShareTheirCommonValues. Values must follow the order of the columns. The last two
// are both doubles, so swapping them would not be caught as a type mismatch.
void TstTreeCanvasTheme::builtInThemeFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("taperStartWidth");
    QTest::addColumn<int>("branchColors");
    QTest::addColumn<TreeItemTheme::BackgroundShape>("centralShape");
    QTest::addColumn<TreeItemTheme::LineStyle>("mainLineStyle");
    QTest::addColumn<double>("mainBorderWidth");
    QTest::addColumn<double>("subMarginParental");

    QTest::newRow("Business Blue") << "Business Blue" << QColor(0xF5, 0xFA, 0xFE) << 3.0 << 1 << TreeItemTheme::RoundedRectangle << TreeItemTheme::RoundedRightAngle << 0.0 << 10.0;
    QTest::newRow("Cherry Party") << "Cherry Party" << QColor(0xFA, 0xD8, 0xDF) << 0.0 << 1 << TreeItemTheme::HexagonHorizontal << TreeItemTheme::RoundedRightAngle << 0.0 << 10.0;
    QTest::newRow("Colorful Clear") << "Colorful Clear" << QColor(0xf1, 0xf1, 0xf8) << 8.0 << 6 << TreeItemTheme::RoundedRectangle << TreeItemTheme::CurveLine << 0.0 << 15.0;
    QTest::newRow("Colorful Fancy") << "Colorful Fancy" << QColor(0xf8, 0xf8, 0xf8) << 8.0 << 6 << TreeItemTheme::SemiCircleRectangle << TreeItemTheme::HalfCurveLine << 2.0 << 20.0;
    QTest::newRow("Deep Forest") << "Deep Forest" << QColor(0x03, 0x37, 0x42) << 0.0 << 1 << TreeItemTheme::RoundedRectangle << TreeItemTheme::RoundedRightAngle << 2.0 << 15.0;
    QTest::newRow("Distinctive") << "Distinctive" << QColor(0x2D, 0x25, 0x35) << 0.0 << 1 << TreeItemTheme::Rectangle << TreeItemTheme::RoundedRightAngle << 2.0 << 15.0;
    QTest::newRow("Fresh") << "Fresh" << QColor(0xEE, 0xF8, 0xFB) << 0.0 << 1 << TreeItemTheme::CurvedRectangle << TreeItemTheme::StraightLine << 0.0 << 20.0;
    QTest::newRow("Green Ray") << "Green Ray" << QColor(0x34, 0x36, 0x43) << 3.0 << 1 << TreeItemTheme::Rectangle << TreeItemTheme::RightAngle << 2.0 << 10.0;
    QTest::newRow("Monochrome") << "Monochrome" << QColor(0xFF, 0xFF, 0xFF) << 0.0 << 1 << TreeItemTheme::RoundedRectangle << TreeItemTheme::HalfCurveLine << 2.0 << 20.0;
    QTest::newRow("Navigator") << "Navigator" << QColor(0xFF, 0xFF, 0xFF) << 0.0 << 1 << TreeItemTheme::Ellipse << TreeItemTheme::RoundedRightAngle << 0.0 << 15.0;
    QTest::newRow("Pragmatic") << "Pragmatic" << QColor(0x20, 0x26, 0x3D) << 0.0 << 1 << TreeItemTheme::SemiCircleRectangle << TreeItemTheme::RoundedRightAngle << 0.0 << 15.0;
    QTest::newRow("Robotic") << "Robotic" << QColor(0x24, 0x2D, 0x52) << 5.0 << 1 << TreeItemTheme::HexagonHorizontal << TreeItemTheme::StraightLine << 2.5 << 20.0;
    QTest::newRow("Romantic") << "Romantic" << QColor(0xFF, 0xFF, 0xFF) << 0.0 << 1 << TreeItemTheme::RoundedRectangle << TreeItemTheme::RoundedRightAngle << 0.0 << 20.0;
    QTest::newRow("Simplified") << "Simplified" << QColor(0xEE, 0xF8, 0xFB) << 0.0 << 1 << TreeItemTheme::CurvedRectangle << TreeItemTheme::RightAngle << 0.0 << 15.0;
    QTest::newRow("Slient Night") << "Slient Night" << QColor(0x04, 0x20, 0x29) << 0.0 << 1 << TreeItemTheme::Rectangle << TreeItemTheme::CurveLine << 2.0 << 15.0;
}

void TstTreeCanvasTheme::builtInThemeFiles()
{
    QFETCH(QString, name);
    QFETCH(QColor, background);
    QFETCH(double, taperStartWidth);
    QFETCH(int, branchColors);
    QFETCH(TreeItemTheme::BackgroundShape, centralShape);
    QFETCH(TreeItemTheme::LineStyle, mainLineStyle);
    QFETCH(double, mainBorderWidth);
    QFETCH(double, subMarginParental);

    const QString text = readResource(QStringLiteral(":/mindmap/themes/%1.json").arg(name));
    QVERIFY2(!text.isEmpty(), qPrintable(name));
    QJsonParseError error;
    // Parsed separately because fromJsonStr gives defaults for bad text without returning an
    // error. This way a broken file is told apart from a wrong value.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    // Indented by two blanks.
    QVERIFY(text.startsWith(QLatin1String("{\n  \"backgroundColor\": ")));

    const TreeCanvasTheme theme = TreeCanvasTheme::fromJsonStr(text);
    QCOMPARE(theme.jsonStr(), text);
    QCOMPARE(theme.backgroundColor, background);
    // The flag has no column of its own, as it follows from the width: Business Blue with 3.0 is
    // tapered, Cherry Party with 0.0 is not.
    QCOMPARE(theme.taperedLine, taperStartWidth > 0);
    QCOMPARE(theme.taperStartWidth, taperStartWidth);
    QCOMPARE(theme.branchLineColors.size(), branchColors);
    for (const QColor &color : theme.branchLineColors)
        QVERIFY(color.isValid());
    QCOMPARE(theme.centralTopic.backgroundShape, centralShape);
    QCOMPARE(theme.mainTopic.lineStyle, mainLineStyle);
    QCOMPARE(theme.mainTopic.borderWidth, mainBorderWidth);
    QCOMPARE(theme.subtopic.marginParental, subMarginParental);
    QCOMPARE(theme.mainTopic.borderUsingBranchColor, name == QLatin1String("Colorful Fancy"));
    // A start width of 0.0 can be written out or come from a missing key, and the theme alone
    // can't tell which. The parsed document can: the key is absent in Slient Night and present in
    // the other files.
    QCOMPARE(document.object().contains(QStringLiteral("taperStartWidth")), name != QLatin1String("Slient Night"));
}

void TstTreeCanvasTheme::builtInThemesShareTheirCommonValues()
{
    const QStringList files = QDir(QStringLiteral(":/mindmap/themes")).entryList(QDir::Files, QDir::Name);
    QStringList expectedFiles;
    for (const QString &name : kThemeNames)
        expectedFiles << name + QStringLiteral(".json");
    // Works in both directions: a file without an entry in kThemeNames fails just as an entry
    // without a file does. The loop below follows the list, so it would not notice an extra file.
    QCOMPARE(files, expectedFiles);

    const QColor editing(0xd0, 0x66, 0x00);
    for (const QString &name : kThemeNames) {
        const TreeCanvasTheme theme = TreeCanvasTheme::fromJsonStr(readResource(QStringLiteral(":/mindmap/themes/%1.json").arg(name)));
        QCOMPARE(theme.branchSpacing, 20.0);
        QCOMPARE(theme.selectionPadding, 3.0);
        QCOMPARE(theme.selectionBorderColor, QColor(0x36, 0x70, 0xd0));
        QCOMPARE(theme.hoveredBorderColor, QColor(0x7f, 0x9c, 0xcc));
        QCOMPARE(theme.dragAndDropHighlightColor, QColor(0xff, 0x64, 0x64));
        QCOMPARE(theme.centralTopic.fontPixelSize, 24);
        QCOMPARE(theme.centralTopic.maxContentWidth, 300.0);
        QCOMPARE(theme.centralTopic.marginParental, 30.0);
        QCOMPARE(theme.mainTopic.fontPixelSize, 16);
        QCOMPARE(theme.mainTopic.paddingLeft, 20.0);
        QCOMPARE(theme.mainTopic.marginSibling, 10.0);
        QCOMPARE(theme.subtopic.fontPixelSize, 14);
        QVERIFY(!theme.subtopic.backgroundColor.isValid());
        QCOMPARE(theme.subtopic.backgroundShape, TreeItemTheme::Rectangle);
        // Pointers avoid copying the three styles. Padding is checked for symmetry, not size, so a
        // topic may change its amounts as long as opposite sides stay equal.
        for (const TreeItemTheme *item : {&theme.centralTopic, &theme.mainTopic, &theme.subtopic}) {
            QCOMPARE(item->textColorEditing, editing);
            QVERIFY(item->textColor.isValid());
            QCOMPARE(item->paddingRight, item->paddingLeft);
            QCOMPARE(item->paddingBottom, item->paddingTop);
        }
    }
}

QUILLORY_TEST_MAIN_CORE(TstTreeCanvasTheme)
#include "tst_treecanvastheme.moc"
