/*
 * Checks how colour schemes are parsed, listed, chosen by preference, replaced and read from a
 * second thread. Schemes come from three places: the built-in JSON files, files a test writes into
 * the custom appearance folder, and JSON strings parsed into schemes of the test's own. The list
 * of schemes, the current scheme and the preference are shared by the whole process, so init(),
 * which Qt Test runs before each test and each data row, has to put them back. Functions ending in
 * _data fill the table that the test of the same name reads with QFETCH.
 */
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/ColorContrast.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

namespace {

// The scheme name is used unchanged as the file name, spaces included: "Sidebar Dark" reads
// "Sidebar Dark.json". The result is the raw text, before any fallback is applied.
QString builtInText(const QString &name)
{
    return FileUtils::readFileToString(Appearance::SYSTEM_APPEARANCE_DIR + name + QStringLiteral(".json"));
}

// The flat keys whose value the file leaves as an empty string.
QStringList emptyKeys(const QJsonObject &object, const QString &prefix = QString())
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Joins nested keys in camel case: "closeIconColor" inside "tabBar" becomes
        // "tabBarCloseIconColor". A top-level key has no prefix and stays as written.
        const QString flat = prefix.isEmpty() ? it.key() : prefix + it.key().left(1).toUpper() + it.key().mid(1);
        // Objects are descended into and not listed themselves. toString() gives an empty string
        // for a value that isn't a string, so a number would be listed as well.
        if (it.value().isObject())
            keys += emptyKeys(it.value().toObject(), flat);
        else if (it.value().toString().isEmpty())
            keys.append(flat);
    }
    // Callers compare whole lists, so the order must not depend on how the keys are nested. The
    // outermost call sorts last and fixes the final order.
    keys.sort();
    return keys;
}

// The path is relative to the custom appearance folder and may name a subfolder. A failing QVERIFY
// marks the test as failed but returns only from this helper. The file has no effect on the
// schemes until Appearance::reload() runs.
void writeUserFile(const QString &relativePath, const QString &text)
{
    const QString path = QDir(PathUtils::customAppearanceDir()).filePath(relativePath);
    // Writing a file doesn't create its folder, so "nested/Paper.json" needs "nested" to exist
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(FileUtils::writeStringToFile(path, text));
}

} // namespace

class TstAppearance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInSchemes_data();
    void builtInSchemes();
    void fallbacks();
    void isDarkBoundary_data();
    void isDarkBoundary();
    void flatMapValues_data();
    void flatMapValues();
    void userFolder();
    void preferenceChoosesScheme();
    void addAndRemove();
    void pressedButtonColours();
    void snapshotIsConsistentAcrossThreads();
    void textContrast_data();
    void textContrast();
};

void TstAppearance::init()
{
    // Must come before reload(), or files left by userFolder(), such as Paper.json, would be
    // listed again in later tests.
    QDir(PathUtils::customAppearanceDir()).removeRecursively();
    PathUtils::customAppearanceDir();
    // Undoes the names set by preferenceChoosesScheme(), such as "Gone". Tests that need this
    // preference applied call loadFromPreferences() themselves.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    // Also brings back built-in schemes that a test removed or replaced: preferenceChoosesScheme()
    // drops Light and addAndRemove() drops Sidebar Dark, yet later tests read both.
    Appearance::reload();
}

void TstAppearance::builtInSchemes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("values"); // background, foreground, backgroundSelectedFocused, foregroundSelectedFocused,
                                             // buttonBackgroundPrimary, leftPanelBackground,
                                             // leftPanelBackgroundSelectedFocused, workspaceBackground,
                                             // workspaceTextCursorColorFocused
    QTest::addColumn<QStringList>("empty");

    // Shared by the Light row and the Sidebar Dark row, which adds two more keys. The order here
    // is free because the test sorts the list before comparing.
    const QStringList lightEmpty{"topToolbarButtonBorderColor", "tabBarCloseIconColor", "workspaceForeground",
                                 "workspaceForegroundSelected", "workspaceBackgroundSelected", "rightPanelForeground",
                                 "rightPanelForegroundSelected", "rightPanelBackgroundSelected", "statusBarForeground",
                                 "statusBarButtonBorderColor"};
    QTest::newRow("Light") << "Light" << false
                           << QStringList{"#ececec", "#333333", "#b9d7fa", "#231815", "#5678f7", "#e0e2e4", "#cbcbcb",
                                          "#fafafa", "#589df6"}
                           << lightEmpty;
    QTest::newRow("Dark") << "Dark" << true
                          << QStringList{"#3c3f41", "#c3c3c3", "#3670d0", "#ffffff", "#5678f7", "#2c2e30", "#505254",
                                         "#1e2022", "#589df6"}
                          << QStringList{"topToolbarForeground", "topToolbarButtonBackground",
                                         "topToolbarButtonBorderColor", "tabBarForeground", "tabBarBackground",
                                         "tabBarCloseIconColor", "leftPanelForeground", "workspaceForeground",
                                         "workspaceForegroundSelected", "rightPanelForeground",
                                         "rightPanelForegroundSelected", "rightPanelBackgroundSelected",
                                         "statusBarForeground", "statusBarBackground", "statusBarButtonBackground",
                                         "statusBarButtonBorderColor"};
    // Not dark in spite of its name: isDark() goes by the general background, here #dedede, while
    // the dark #313131 belongs to the left panel only.
    QTest::newRow("Sidebar Dark") << "Sidebar Dark" << false
                                  << QStringList{"#dedede", "#444444", "#b72909", "#ffffff", "#b72909", "#313131",
                                                 "#b72909", "#f7f7f7", "#b72909"}
                                  << lightEmpty + QStringList{"tabBarForeground", "statusBarBackground"};
}

void TstAppearance::builtInSchemes()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    QFETCH(QStringList, values);
    QFETCH(QStringList, empty);

    QVERIFY(Appearance::contains(name));
    const Appearance *appearance = Appearance::get(name);
    QVERIFY(appearance->isBuiltIn());
    QCOMPARE(appearance->isDark(), dark);

    const QVariantHash hash = appearance->toHash();
    // Pins the number of colours. Adding or removing one means changing this figure as well as the
    // scheme files.
    QCOMPARE(hash.size(), 126);
    const QStringList colorKeys = Appearance::colorKeys();
    // Compared as sets because a hash has no fixed order. A key missing from either side fails, so
    // colorKeys() and toHash() must be changed together.
    QCOMPARE(QSet<QString>(hash.keyBegin(), hash.keyEnd()), QSet<QString>(colorKeys.begin(), colorKeys.end()));
    // The order must match the "values" column, since the loop below pairs the two lists by index.
    const QStringList keys{"background", "foreground", "backgroundSelectedFocused", "foregroundSelectedFocused",
                           "buttonBackgroundPrimary", "leftPanelBackground", "leftPanelBackgroundSelectedFocused",
                           "workspaceBackground", "workspaceTextCursorColorFocused"};
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(hash.value(keys.at(i)).toString(), values.at(i));

    // Every colour resolves, the empty ones through their fallbacks (no built-in
    // scheme uses pure black, the flat map's value for an invalid colour).
    for (const QString &key : colorKeys)
        QVERIFY2(hash.value(key) != QStringLiteral("#000000"), qPrintable(key));
    // Reads the file again because the flat map can't show which keys were left empty: toHash()
    // already holds the fallback colours.
    const QJsonObject object = QJsonDocument::fromJson(builtInText(name).toUtf8()).object();
    empty.sort();
    QCOMPARE(emptyKeys(object), empty);
    // Looked up in the nested object of the file, not in the flat map. This value and the two
    // below are expected to be the same in all three schemes.
    QCOMPARE(object.value("checkBox").toObject().value("borderColorError").toString(), QStringLiteral("#bb5a2c"));
    QCOMPARE(hash.value("colorBlue").toString(), QStringLiteral("#589df6"));
    QCOMPARE(hash.value("workspaceTextCursorColorNoFocus").toString(), QStringLiteral("#666666"));
}

void TstAppearance::fallbacks()
{
    const Appearance *dark = Appearance::get("Dark");
    // Dark leaves this key empty, so the colour comes from its general foreground, #c3c3c3. The
    // close icon below is empty too, and so is tabBarForeground.
    QCOMPARE(dark->topToolbarForeground.name(), QStringLiteral("#c3c3c3"));
    QCOMPARE(dark->tabBarCloseIconColor.name(), QStringLiteral("#c3c3c3"));
    // Light leaves the close icon empty but not tabBarForeground. The result differs from Light's
    // general foreground, #333333, so the fallback must not go straight there.
    QCOMPARE(Appearance::get("Light")->tabBarCloseIconColor.name(), QStringLiteral("#444444"));

    // A fallback sees its target already resolved, through a chain of fallbacks;
    // a fallback to an invalid colour stays invalid; no value survives a re-parse.
    std::unique_ptr<Appearance> appearance(Appearance::fromJsonStr(
        R"({"background": "#102030", "foreground": 12, "tabBar": {"background": "nonsense", "closeIconColor": ""}})"));
    // "nonsense" isn't a colour, so it is treated like a missing value and replaced by background.
    // The selected border isn't in the JSON at all and ends at the same #102030.
    QCOMPARE(appearance->tabBarBackground.name(), QStringLiteral("#102030"));
    QCOMPARE(appearance->tabBarBorderColorSelected.name(), QStringLiteral("#102030"));
    // The JSON number 12 must not be turned into a colour. With foreground invalid, the empty
    // close icon has nothing to fall back on.
    QVERIFY(!appearance->foreground.isValid());
    QVERIFY(!appearance->tabBarCloseIconColor.isValid());
    QCOMPARE(appearance->toHash().value("tabBarCloseIconColor").toString(), QStringLiteral("#000000"));
    QVERIFY(!appearance->isBuiltIn());
    // Parses into the same object, which held #102030 a moment ago, so any field the parser failed
    // to reset would still be valid here.
    appearance->setJsonStr(QStringLiteral("{}"));
    QVERIFY(!appearance->background.isValid());
    QVERIFY(!appearance->tabBarBorderColorSelected.isValid());
    QCOMPARE(appearance->jsonStr(), QStringLiteral("{}"));
}

void TstAppearance::isDarkBoundary_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("dark");
    // Hex 7f is 127 and 7e is 126. Together the rows fit a rule where a background is dark only
    // while its red, green and blue are all below 127; a single channel at 127, as in #7e7f7e, is
    // enough to make it light.
    QTest::newRow("127 grey") << R"({"background": "#7f7f7f"})" << false;
    QTest::newRow("126 grey") << R"({"background": "#7e7e7e"})" << true;
    QTest::newRow("one channel 127") << R"({"background": "#7e7f7e"})" << false;
    QTest::newRow("black") << R"({"background": "black"})" << true;
    // Text parsed directly with fromJsonStr() counts as dark when it isn't JSON. A broken file
    // found by reload() behaves differently and shows Light's colours, as userFolder() checks.
    QTest::newRow("not JSON") << "this is { not json" << true;
}

void TstAppearance::isDarkBoundary()
{
    QFETCH(QString, json);
    QFETCH(bool, dark);
    // This scheme is never handed to Appearance::add(), so the test owns it and the unique_ptr
    // deletes it after each row.
    std::unique_ptr<Appearance> appearance(Appearance::fromJsonStr(json));
    QCOMPARE(appearance->isDark(), dark);
}

void TstAppearance::flatMapValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // Eight digits are read as alpha, red, green, blue. The flat map keeps no alpha, so 80 is
    // dropped and ff0000 remains.
    QTest::newRow("half-transparent red") << "#80ff0000" << "#ff0000";
    QTest::newRow("keyword") << "red" << "#ff0000";
    QTest::newRow("upper case") << "#ABCDEF" << "#abcdef";
    // With three digits each one is doubled: a, b, c become aa, bb, cc.
    QTest::newRow("short") << "#abc" << "#aabbcc";
    // Twelve digits give four to each channel, and ffff is reduced to ff.
    QTest::newRow("12 digits") << "#ffff00000000" << "#ff0000";
    QTest::newRow("empty") << "" << "#000000";
    QTest::newRow("garbage") << "#12" << "#000000";
}

void TstAppearance::flatMapValues()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Two levels of nesting lead to one flat key: workspace, popup and iconColorDisabled become
    // workspacePopupIconColorDisabled. The JSON holds no other colour, so a fallback can't hide an
    // empty or invalid value.
    std::unique_ptr<Appearance> appearance(Appearance::fromJsonStr(
        QStringLiteral(R"({"workspace": {"popup": {"iconColorDisabled": "%1"}}})").arg(value)));
    QCOMPARE(appearance->toHash().value("workspacePopupIconColorDisabled").toString(), expected);
}

void TstAppearance::userFolder()
{
    // White differs from the built-in #3c3f41, so the background shows which of the two Dark
    // schemes was kept.
    writeUserFile("Dark.json", R"({"background": "#ffffff"})");
    // Lies in a subfolder, yet must be listed under its plain name, "Paper".
    writeUserFile("nested/Paper.json", R"({"background": "#fdf6e3", "foreground": "#333333"})");
    // Only the lower-case suffix is accepted, so this one must not appear in the list.
    writeUserFile("Shouty.JSON", R"({"background": "#000000"})");
    // The text stops after a comma and has no closing brace. Its #000000 is what the test later
    // looks for to see that the text was kept.
    writeUserFile("Broken.json", R"({"background": "#000000", )");

    // Has to exist before reload(), which is where the warnings are raised.
    LogCapture log;
    Appearance::reload();

    // The built-in Dark stays, listed once; the user's Dark is left aside with a warning.
    QCOMPARE(Appearance::names().count("Dark"), 1);
    QVERIFY(Appearance::get("Dark")->isBuiltIn());
    QCOMPARE(Appearance::get("Dark")->background.name(), QStringLiteral("#3c3f41"));
    // Built-in schemes come before the user's in the list.
    QVERIFY(Appearance::names().indexOf("Sidebar Dark") < Appearance::names().indexOf("Paper"));

    QVERIFY(Appearance::contains("Paper"));
    QVERIFY(!Appearance::get("Paper")->isBuiltIn());
    QCOMPARE(Appearance::get("Paper")->background.name(), QStringLiteral("#fdf6e3"));
    QVERIFY(!Appearance::contains("Shouty"));

    // A broken file shows the default colours, not black on black, and keeps its text.
    QVERIFY(Appearance::contains("Broken"));
    const Appearance *broken = Appearance::get("Broken");
    QCOMPARE(broken->toHash(), Appearance::get("Light")->toHash());
    QVERIFY(!broken->isDark());
    QVERIFY(broken->jsonStr().contains("#000000"));

    const QStringList warnings = log.texts(QtWarningMsg);
    // Each problem is reported exactly once per reload. filter() matches part of a message, so a
    // warning that named "Sidebar Dark.json" would be counted on the next line too.
    QCOMPARE(warnings.filter("Broken.json").size(), 1);
    QCOMPARE(warnings.filter("Dark.json").size(), 1);
}

void TstAppearance::preferenceChoosesScheme()
{
    // "Automatic" is a preference value and not a scheme. It is resolved to Dark or Light from the
    // window colour of the application palette.
    QVERIFY(!Appearance::contains("Automatic"));
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Automatic"), false);

    // The palette belongs to the whole application, so it is kept here and put back before the
    // rest of the test.
    const QPalette original = QApplication::palette();
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor("#202020"));
    QApplication::setPalette(darkPalette);
    Appearance::loadFromPreferences();
    QCOMPARE(Appearance::current(), Appearance::get("Dark"));
    QCOMPARE(Appearance::get("Automatic"), Appearance::get("Dark"));

    QPalette lightPalette = original;
    lightPalette.setColor(QPalette::Window, QColor("#f0f0f0"));
    QApplication::setPalette(lightPalette);
    // A palette change alone isn't relied on to switch the scheme; the preferences are loaded
    // again after each change.
    Appearance::loadFromPreferences();
    QCOMPARE(Appearance::current(), Appearance::get("Light"));
    QApplication::setPalette(original);

    // An unknown name is reported and leaves the current scheme as it is.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Gone"), false);
    LogCapture log;
    Appearance::loadFromPreferences();
    QCOMPARE(Appearance::current(), Appearance::get("Light"));
    QCOMPARE(log.texts(QtCriticalMsg),
             QStringList{"Appearance::loadFromPreferences - no appearance found: Gone"});
    // An unknown name gives a usable scheme and not null. Here it is Light, which is also the
    // current one.
    QCOMPARE(Appearance::get("Gone"), Appearance::get("Light"));

    // With no scheme current yet, an unknown preference still yields one.
    Appearance::remove("Light");
    // Light was current and has just been removed, and the preference still says "Gone", so
    // neither can supply the result. The test requires some scheme but doesn't say which.
    QVERIFY(Appearance::current());
}

void TstAppearance::addAndRemove()
{
    const QStringList before = Appearance::names();
    Appearance::remove("No Such");
    QCOMPARE(Appearance::names(), before);

    Appearance *replacement = Appearance::fromJsonStr(R"({"background": "#010203"})");
    // A QPointer turns null when its object is destroyed, which lets the test tell a scheme that
    // was only dropped from the list from one that was deleted.
    const QPointer<Appearance> old = Appearance::get("Sidebar Dark");
    // Ownership passes to Appearance here, so the test never deletes the replacement. The name
    // keeps its position: the next line compares the list with its order.
    Appearance::add("Sidebar Dark", replacement);
    QCOMPARE(Appearance::names(), before);
    QCOMPARE(Appearance::get("Sidebar Dark"), replacement);
    QVERIFY(old); // forgotten, not destroyed

    const QPointer<Appearance> removed = replacement;
    Appearance::remove("Sidebar Dark");
    QVERIFY(!Appearance::contains("Sidebar Dark"));
    // No event loop runs inside the test, so a pending deleteLater() would stay pending. Sending
    // the DeferredDelete events by hand carries it out before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);
}

void TstAppearance::pressedButtonColours()
{
    Appearance::loadFromPreferences();
    const Appearance *light = Appearance::current();
    QPushButton button(QStringLiteral("OK"));
    // An earlier style sheet shows what becomes of it: the press replaces it, and the release
    // leaves the sheet empty and doesn't bring the red back.
    button.setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    Appearance::fixPushButton(&button);

    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    // Checked while the mouse button is still down. The text is compared exactly, so spacing and
    // the order of the properties count.
    QCOMPARE(button.styleSheet(),
             QStringLiteral("QPushButton { color: %1; border-color: %2; background-color: %3; }")
                 .arg(light->buttonForegroundPressed.name(), light->buttonBorderColorPressed.name(),
                      light->buttonBackgroundPressed.name()));
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(button.styleSheet(), QString());
}

void TstAppearance::snapshotIsConsistentAcrossThreads()
{
    Appearance::loadFromPreferences();
    // The preference is Light, so this is the registered Light object itself. The loop below
    // rewrites it in place, switching its text between two schemes while the other thread takes
    // snapshots.
    Appearance *current = Appearance::current();
    const QString lightText = builtInText("Light");
    const QString darkText = builtInText("Dark");
    // Both maps must be taken before the writing starts, because Light's own object will hold
    // Dark's colours half of the time.
    const QVariantHash light = Appearance::get("Light")->toHash();
    const QVariantHash dark = Appearance::get("Dark")->toHash();

    std::atomic<bool> stop{false};
    QFuture<int> reader = QtConcurrent::run([&]() {
        int mixed = 0;
        for (int i = 0; i < 2000 && !stop; ++i) {
            const Appearance::Snapshot snapshot = Appearance::currentSnapshot();
            // The colours and the dark flag must come from the same parse. Light's colours with
            // dark set count as mixed, just like a map with colours from both schemes.
            const bool isLight = snapshot.colors == light && !snapshot.dark;
            const bool isDark = snapshot.colors == dark && snapshot.dark;
            if (!isLight && !isDark)
                ++mixed;
        }
        return mixed;
    });
    // Starts with Dark at i = 0 and then alternates. Either side may finish first: the reader
    // after 2000 snapshots, or this loop after 400 writes, when the flag stops the reader.
    for (int i = 0; i < 400 && !reader.isFinished(); ++i)
        current->setJsonStr(i % 2 ? lightText : darkText);
    stop = true;
    // result() waits for the reader to finish. That must happen before the function returns, since
    // the lambda uses local variables by reference.
    QCOMPARE(reader.result(), 0);
    // The loop can end on either text, so Light gets its own back.
    current->setJsonStr(lightText);
}

void TstAppearance::textContrast_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    // Each pair is text first, then what lies behind it. The 15 pairs and three schemes give 45
    // rows.
    const QList<QPair<QString, QString>> pairs{
        {"foreground", "background"},
        {"workspaceForeground", "workspaceBackground"},
        {"leftPanelForeground", "leftPanelBackground"},
        {"leftPanelForegroundSelectedFocused", "leftPanelBackgroundSelectedFocused"},
        {"rightPanelForeground", "rightPanelBackground"},
        {"tabBarForeground", "tabBarBackground"},
        {"tabBarForegroundSelected", "tabBarBackgroundSelected"},
        {"statusBarForeground", "statusBarBackground"},
        {"foregroundSelectedFocused", "backgroundSelectedFocused"},
        {"workspaceForegroundSelected", "workspaceBackgroundSelected"},
        {"buttonForeground", "buttonBackground"},
        {"buttonForegroundHovered", "buttonBackgroundHovered"},
        {"buttonForegroundPressed", "buttonBackgroundPressed"},
        {"foreground", "textBoxBackground"},
        {"workspacePopupIconColor", "workspacePopupBackground"},
    };
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Sidebar Dark")})
        for (const auto &pair : pairs)
            QTest::addRow("%s: %s", qPrintable(name), qPrintable(pair.first)) << name << pair.first << pair.second;
}

void TstAppearance::textContrast()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, background);
    // Uses the resolved colours, so a pair is checked even where the file leaves a key empty, as
    // Dark does with workspaceForeground.
    const QVariantHash hash = Appearance::get(name)->toHash();
    const double ratio = ColorContrast::ratio(QColor(hash.value(text).toString()), QColor(hash.value(background).toString()));
    // The limit itself passes. On failure the message gives the ratio that was reached.
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
}

// The .moc file is included below because a class with Q_OBJECT is defined in this .cpp file and
// not in a header.
QUILLORY_TEST_MAIN_GUI(TstAppearance)
#include "tst_appearance.moc"
