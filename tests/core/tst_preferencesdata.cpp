/*
 * Checks how PreferencesData loads, changes, saves and resets its values, and how it exchanges
 * them as JSON. The tests work from two sides: they seed or inspect the store through
 * default-constructed QSettings objects, and they call setters and getters on a PreferencesData.
 * Loading happens while that object is constructed, so a test has to write its stored values
 * first. init() empties the shared store before each run, which keeps one test's saved values out
 * of the next. SignalRecorder counts from the moment it is attached, so its place among the calls
 * decides which signals a test sees.
 */
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Counts every signal an object emits, by signal name, so a test can state
// exactly which signals one call produced and how often.
class SignalRecorder
{
public:
    // Attaches one spy to each signal that the object's own class declares. Create the recorder
    // after any preparing setter calls whose signals should stay out of the result.
    explicit SignalRecorder(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        // Starting at methodOffset() skips inherited methods, so QObject's own signals, such as
        // destroyed, cannot upset an exact comparison.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // QSignalSpy expects the string that the SIGNAL() macro produces, which is the
            // signature with the digit 2 in front: "destroyed()" becomes "2destroyed()".
            const QByteArray signature = "2" + method.methodSignature();
            m_spies.emplace_back(QString::fromLatin1(method.name()),
                                 std::make_unique<QSignalSpy>(object, signature.constData()));
        }
    }

    // Gives the totals since construction; reading them resets nothing. Signals that did not fire
    // are left out, so a match with a Counts literal also proves that no other signal of the class
    // was emitted.
    QMap<QString, int> counts() const
    {
        QMap<QString, int> result;
        for (const auto &entry : m_spies) {
            if (entry.second->count() > 0)
                result.insert(entry.first, entry.second->count());
        }
        return result;
    }

private:
    // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers
    // and can still grow.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

using Counts = QMap<QString, int>;

// The folder PreferencesData has to choose when the store names none. init() deletes it with its
// content, so it must stay under the test environment's home path.
QString defaultBackupPath()
{
    return QDir(TestEnvironment::homePath()).absoluteFilePath(QStringLiteral("qy-backup"));
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table, and
// the test runs once per row. init() runs before each row too, so rows do not see each other's
// stored values.
class TstPreferencesData : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void freshStoreGivesDefaults();
    void storedValueIsReadUnderItsKey_data();
    void storedValueIsReadUnderItsKey();
    void jsonFormHasExactlyItsKeys();
    void getReturnsOneInstanceOwnedByTheApplication();

    void settingBackToStoredValueClearsDirty();
    void setterWithoutEventEmitsNothing();
    void saveWithNothingDirtyWritesNothing();
    void saveWritesOnlyDirtyValues();
    void resetRestoresStoredValues();

    void intervalSecondsKeepHourlyLabel();
    void intervalLabelSetsSeconds_data();
    void intervalLabelSetsSeconds();
    void intervalTables_data();
    void intervalTables();

    void fromJsonSavesWithOnlyDirtyChanged();
    void fromJsonWrongTypesGiveZeroValues();
    void storedMeasureNotOfferedGivesDefault_data();
    void storedMeasureNotOfferedGivesDefault();
    void jsonRoundTripKeepsBackupDir();

    void automaticLanguageFollowsSystem_data();
    void automaticLanguageFollowsSystem();
    void languageInstallsTranslatorBeforeAnnouncing();

    void previewStyleReadConcurrentlyWithWrites();
};

void TstPreferencesData::init()
{
    // A default-constructed QSettings takes its location from the organization and application
    // names of the running application. The tests and PreferencesData must agree on these, or
    // seeded values would not be found.
    QSettings settings;
    settings.clear();
    settings.sync();
    // Without this, a folder left by an earlier test would let freshStoreGivesDefaults pass even
    // if the constructor no longer created it.
    QDir(defaultBackupPath()).removeRecursively();
}

// Pins the built-in defaults. Other tests build on them, for example on a text size of 14 and an
// interval of 3600 seconds, so changing a default here means changing those tests as well.
void TstPreferencesData::freshStoreGivesDefaults()
{
    PreferencesData prefs;
    QCOMPARE(prefs.generalAppearance(), QStringLiteral("Automatic"));
    QCOMPARE(prefs.generalLanguage(), QStringLiteral("Automatic"));
    QCOMPARE(prefs.generalBackupDir(), defaultBackupPath());
    QVERIFY2(QDir(defaultBackupPath()).exists(), "the default backup folder is created at start");
    QCOMPARE(prefs.editorFont(), QStringLiteral("iA Writer Duospace"));
    QCOMPARE(prefs.editorTextSize(), 14);
    QCOMPARE(prefs.editorLineLength(), 64);
    QCOMPARE(prefs.editorShowLineNumber(), false);
    QCOMPARE(prefs.editorFocusMode(), QStringLiteral("focus.mode.off"));
    QCOMPARE(prefs.editorHighlightCurrentLine(), false);
    QCOMPARE(prefs.editorKeyboardSound(), QStringLiteral("keyboard.sound.off"));
    QCOMPARE(prefs.viewShowTabBar(), true);
    QCOMPARE(prefs.viewShowLeftPanel(), true);
    QCOMPARE(prefs.viewShowCentralPanel(), true);
    QCOMPARE(prefs.viewShowRightPanel(), true);
    QCOMPARE(prefs.viewShowStatusBar(), true);
    QCOMPARE(prefs.previewDefaultStyle(), QStringLiteral("Github"));
    QCOMPARE(prefs.updateEnabled(), true);
    QCOMPARE(prefs.updateChannel(), QStringLiteral("stable"));
    QCOMPARE(prefs.updateIntervalSecs(), 3600);
    QCOMPARE(prefs.updateIntervalLabel(), QStringLiteral("Hourly"));
    QVERIFY(!prefs.dirty());
    // The defaults live in memory until a value differs and is saved. This must hold for the tests
    // that compare the complete list of stored keys after a save.
    QVERIFY2(QSettings().allKeys().isEmpty(), "loading writes nothing to the store");
}

// Each stored value differs from its default, so a value looked up under a wrong key would come
// back as the default and fail the row. When a setting is added, its row needs a non-default value
// too.
void TstPreferencesData::storedValueIsReadUnderItsKey_data()
{
    QTest::addColumn<QString>("settingsKey");
    QTest::addColumn<QString>("jsonKey");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("appearance") << "general.appearance" << "general_appearance" << QVariant("Dark");
    QTest::newRow("language") << "general.language" << "general_language" << QVariant("de_DE");
    QTest::newRow("font") << "editor.font" << "editor_font" << QVariant("IBM Plex Mono");
    QTest::newRow("text size") << "editor.text.size" << "editor_text_size" << QVariant(22);
    QTest::newRow("line length") << "editor.line.length" << "editor_line_length" << QVariant(90);
    QTest::newRow("line number") << "editor.show.line.number" << "editor_show_line_number" << QVariant(true);
    QTest::newRow("focus mode") << "editor.focus.mode" << "editor_focus_mode" << QVariant("Sentence");
    QTest::newRow("current line") << "editor.highlight.current.line" << "editor_highlight_current_line"
                                  << QVariant(true);
    QTest::newRow("keyboard sound") << "editor.keyboard.sound" << "editor_keyboard_sound"
                                    << QVariant("qrc:/sound_effects/normal_key_press.wav");
    // The store and the JSON form name the five view switches differently: editor.show.* in the
    // store, view_show_* in JSON. Renaming either side to match the other would lose values
    // already written.
    QTest::newRow("tab bar") << "editor.show.tab.bar" << "view_show_tab_bar" << QVariant(false);
    QTest::newRow("left panel") << "editor.show.left.panel" << "view_show_left_panel" << QVariant(false);
    QTest::newRow("central panel") << "editor.show.central.panel" << "view_show_central_panel" << QVariant(false);
    QTest::newRow("right panel") << "editor.show.right.panel" << "view_show_right_panel" << QVariant(false);
    QTest::newRow("status bar") << "editor.show.status.bar" << "view_show_status_bar" << QVariant(false);
    QTest::newRow("preview style") << "preview.default.style" << "preview_default_style" << QVariant("Dracula");
    QTest::newRow("update enabled") << "update.enabled" << "update_enabled" << QVariant(false);
    QTest::newRow("update channel") << "update.channel" << "update_channel" << QVariant("beta");
    QTest::newRow("update interval") << "update.interval.secs" << "update_interval_secs" << QVariant(86400);
}

// Writing under the store key and reading through the JSON form checks that
// each value has the right key, the right JSON key and the right type.
void TstPreferencesData::storedValueIsReadUnderItsKey()
{
    QFETCH(QString, settingsKey);
    QFETCH(QString, jsonKey);
    QFETCH(QVariant, stored);

    {
        // The block ends the QSettings object before PreferencesData is built, so the value is in
        // place when the constructor loads.
        QSettings settings;
        settings.setValue(settingsKey, stored);
    }
    PreferencesData prefs;
    const QJsonObject json = prefs.toJsonObject();
    // The comparison covers the type as well: QVariant(22) becomes a JSON number, which would not
    // equal the string "22".
    QCOMPARE(json.value(jsonKey), QJsonValue::fromVariant(stored));
    QVERIFY(!prefs.dirty());
    // The store holds seconds but no label, so the label has to be worked out on loading: 86400
    // gives "Daily".
    if (settingsKey == QLatin1String("update.interval.secs"))
        QCOMPARE(prefs.updateIntervalLabel(), QStringLiteral("Daily"));
}

// Fails when a key is added to the JSON form, removed from it or renamed, so the list has to be
// changed together with toJsonObject(). The backup folder is not among the keys;
// jsonRoundTripKeepsBackupDir covers that case.
void TstPreferencesData::jsonFormHasExactlyItsKeys()
{
    PreferencesData prefs;
    QStringList keys = prefs.toJsonObject().keys();
    keys.sort();
    QStringList expected{
        "general_appearance", "general_language", "editor_font", "editor_text_size",
        "editor_line_length", "editor_show_line_number", "editor_focus_mode",
        "editor_highlight_current_line", "editor_keyboard_sound", "view_show_tab_bar",
        "view_show_left_panel", "view_show_central_panel", "view_show_right_panel",
        "view_show_status_bar", "preview_default_style", "update_enabled", "update_channel",
        "update_interval_secs",
    };
    expected.sort();
    QCOMPARE(keys, expected);

    const QJsonObject json = prefs.toJsonObject();
    QVERIFY(json.value("editor_text_size").isDouble());
    QVERIFY(json.value("view_show_tab_bar").isBool());
    QVERIFY(json.value("editor_font").isString());
}

// The application object is the parent and deletes the instance, so callers of get() must not
// delete it.
void TstPreferencesData::getReturnsOneInstanceOwnedByTheApplication()
{
    PreferencesData *first = PreferencesData::get();
    QVERIFY(first);
    QCOMPARE(first, PreferencesData::get());
    QCOMPARE(first->parent(), QCoreApplication::instance());
}

// Dirty is the result of a comparison with the stored value, not a mark left by calling a setter.
// The store is empty here, so the default font counts as the stored value.
void TstPreferencesData::settingBackToStoredValueClearsDirty()
{
    PreferencesData prefs;
    SignalRecorder recorder(&prefs);

    prefs.setEditorFont(QStringLiteral("IBM Plex Mono"), true);
    QVERIFY(prefs.dirty());
    QCOMPARE(prefs.editorFont(), QStringLiteral("IBM Plex Mono"));

    prefs.setEditorFont(QStringLiteral("iA Writer Duospace"), true);
    QVERIFY(!prefs.dirty());
    // Each of the two calls changed the font and the dirty state, which gives two signals of each
    // kind.
    QCOMPARE(recorder.counts(), (Counts{{"editorFontChanged", 2}, {"dirtyChanged", 2}}));

    // The comparison is case-sensitive.
    prefs.setEditorFont(QStringLiteral("ia writer duospace"), false);
    QVERIFY(prefs.dirty());
    QVERIFY2(!QSettings().contains("editor.font"), "setters never write to the store");
}

// The second argument of a setter controls only the signals. With false the value and the dirty
// state still change, but neither the value's own signal nor dirtyChanged is emitted.
void TstPreferencesData::setterWithoutEventEmitsNothing()
{
    PreferencesData prefs;
    SignalRecorder recorder(&prefs);
    prefs.setEditorTextSize(20, false);
    prefs.setViewShowStatusBar(false, false);
    prefs.setPreviewDefaultStyle(QStringLiteral("Dracula"), false);
    prefs.setGeneralAppearance(QStringLiteral("Dark"), false);
    QVERIFY(prefs.dirty());
    QCOMPARE(recorder.counts(), Counts());
}

// dirtyChanged reports that a save took place and is emitted even though the state was clean
// before and after. Receivers should therefore read dirty() and not assume that it flipped.
void TstPreferencesData::saveWithNothingDirtyWritesNothing()
{
    PreferencesData prefs;
    SignalRecorder recorder(&prefs);
    prefs.save();
    QCOMPARE(recorder.counts(), (Counts{{"dirtyChanged", 1}}));
    QCOMPARE(QSettings().allKeys(), QStringList());
}

void TstPreferencesData::saveWritesOnlyDirtyValues()
{
    PreferencesData prefs;
    prefs.setEditorLineLength(100, true);
    prefs.setViewShowLeftPanel(false, true);
    prefs.setUpdateChannel(QStringLiteral("alpha"), true);
    // The channel moved away and back, so it equals its stored value again. Its key must be
    // missing from the list below although its setter ran twice.
    prefs.setUpdateChannel(QStringLiteral("stable"), true); // back to the stored default

    // Attached after the setters, so the count below belongs to save() alone. Saving announces
    // dirtyChanged once, however many values it writes, and no value signals, since the values
    // themselves stay the same.
    SignalRecorder recorder(&prefs);
    prefs.save();
    QVERIFY(!prefs.dirty());
    QCOMPARE(recorder.counts(), (Counts{{"dirtyChanged", 1}}));

    QStringList keys = QSettings().allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"editor.line.length", "editor.show.left.panel"}));

    // A second object loads from the store, which proves that the values were written and not just
    // kept in memory by the first.
    PreferencesData reloaded;
    QCOMPARE(reloaded.editorLineLength(), 100);
    QCOMPARE(reloaded.viewShowLeftPanel(), false);
    QVERIFY(!reloaded.dirty());
}

// Reset goes back to what is stored and falls back to the default only where nothing is. The font
// therefore returns to "IBM Plex Mono" from the store, and the interval to 3600, which was never
// stored.
void TstPreferencesData::resetRestoresStoredValues()
{
    {
        QSettings settings;
        settings.setValue("editor.font", "IBM Plex Mono");
    }
    PreferencesData prefs;
    prefs.setEditorFont(QStringLiteral("Courier"), true);
    prefs.setUpdateIntervalSecs(604800, true);
    prefs.setEditorTextSize(14, true); // equal to the default: not dirty

    SignalRecorder recorder(&prefs);
    prefs.reset();
    QVERIFY(!prefs.dirty());
    QCOMPARE(prefs.editorFont(), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(prefs.updateIntervalSecs(), 3600);
    QCOMPARE(prefs.updateIntervalLabel(), QStringLiteral("Hourly"));
    // Only values that differed from the store are announced. The text size was set to its default
    // of 14, so it has no entry. The interval brings a second signal for its label, and
    // dirtyChanged comes once for the whole reset.
    QCOMPARE(recorder.counts(), (Counts{{"editorFontChanged", 1},
                                       {"updateIntervalSecsChanged", 1},
                                       {"updateIntervalLabelChanged", 1},
                                       {"dirtyChanged", 1}}));
}

// 7200 seconds matches no known label, so the label falls back to "Hourly". The label must not act
// back on the seconds: they stay 7200 and are not pulled to the 3600 that "Hourly" stands for.
void TstPreferencesData::intervalSecondsKeepHourlyLabel()
{
    {
        PreferencesData prefs;
        SignalRecorder recorder(&prefs);
        prefs.setUpdateIntervalSecs(7200, true);
        QCOMPARE(prefs.updateIntervalSecs(), 7200);
        QCOMPARE(prefs.updateIntervalLabel(), QStringLiteral("Hourly"));
        // The label was "Hourly" before and after, so updateIntervalLabelChanged is missing here.
        QCOMPARE(recorder.counts(), (Counts{{"updateIntervalSecsChanged", 1}, {"dirtyChanged", 1}}));
        prefs.save();
    }
    QCOMPARE(QSettings().value("update.interval.secs").toInt(), 7200);
    QVERIFY2(QSettings().allKeys() == QStringList{"update.interval.secs"}, "the label is never stored");
    // The next start finds only 7200 in the store and arrives at the same pair of seconds and
    // label.
    PreferencesData next;
    QCOMPARE(next.updateIntervalSecs(), 7200);
    QCOMPARE(next.updateIntervalLabel(), QStringLiteral("Hourly"));
}

// Dirty follows the seconds, since the label is not stored. An unknown label such as "Fortnightly"
// means 3600 seconds, which equals the stored default, so the object stays clean although the
// label text changed.
void TstPreferencesData::intervalLabelSetsSeconds_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("secs");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("weekly") << "Weekly" << 604800 << true;
    QTest::newRow("monthly") << "Monthly" << 2629800 << true;
    QTest::newRow("hourly is the stored default") << "Hourly" << 3600 << false;
    QTest::newRow("unknown label keeps its text") << "Fortnightly" << 3600 << false;
    QTest::newRow("labels are case-sensitive") << "weekly" << 3600 << false;
}

void TstPreferencesData::intervalLabelSetsSeconds()
{
    QFETCH(QString, label);
    QFETCH(int, secs);
    QFETCH(bool, dirty);

    PreferencesData prefs;
    SignalRecorder recorder(&prefs);
    prefs.setUpdateIntervalLabel(label, true);
    QCOMPARE(prefs.updateIntervalLabel(), label);
    QCOMPARE(prefs.updateIntervalSecs(), secs);
    QCOMPARE(prefs.dirty(), dirty);
    // The seconds may change with the label, as from 3600 to 604800 for "Weekly", yet
    // updateIntervalSecsChanged is not emitted. dirtyChanged comes even in the rows where the
    // object stays clean.
    QCOMPARE(recorder.counts(), (Counts{{"updateIntervalLabelChanged", 1}, {"dirtyChanged", 1}}));
}

void TstPreferencesData::intervalTables_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("secs");
    QTest::newRow("hourly") << "Hourly" << 3600;
    QTest::newRow("daily") << "Daily" << 86400;
    QTest::newRow("weekly") << "Weekly" << 604800;
    QTest::newRow("monthly") << "Monthly" << 2629800;
}

// Checks both conversions, which must stay the inverse of each other for the four known pairs.
void TstPreferencesData::intervalTables()
{
    QFETCH(QString, label);
    QFETCH(int, secs);
    QCOMPARE(PreferencesData::toIntervalSecs(label), secs);
    QCOMPARE(PreferencesData::toIntervalLabel(secs), label);
    // The lookup needs an exact match, not the nearest interval: 86401 gives "Hourly", not
    // "Daily". In the other direction "DAILY" is an unknown label and gives 3600.
    QCOMPARE(PreferencesData::toIntervalLabel(secs + 1), QStringLiteral("Hourly"));
    QCOMPARE(PreferencesData::toIntervalSecs(label.toUpper()), 3600);
}

// fromJsonObject() applies the keys it finds, ignores unknown ones and then saves at once. Keys
// missing from the object leave their values as they are, so the text size of 18 set before is
// written along with the new font.
void TstPreferencesData::fromJsonSavesWithOnlyDirtyChanged()
{
    PreferencesData prefs;
    prefs.setEditorTextSize(18, false); // dirty before the restore: saved with it
    SignalRecorder recorder(&prefs);

    prefs.fromJsonObject(QJsonObject{{"editor_font", "IBM Plex Mono"}, {"unknown_key", 1}});
    QCOMPARE(prefs.editorFont(), QStringLiteral("IBM Plex Mono"));
    QVERIFY(!prefs.dirty());
    // The font changed, yet editorFontChanged is not emitted. Code that shows the values has to
    // read them again after a restore.
    QCOMPARE(recorder.counts(), (Counts{{"dirtyChanged", 1}}));

    QSettings settings;
    QStringList keys = settings.allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"editor.font", "editor.text.size"}));
    QCOMPARE(settings.value("editor.font").toString(), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(settings.value("editor.text.size").toInt(), 18);
}

void TstPreferencesData::fromJsonWrongTypesGiveZeroValues()
{
    PreferencesData prefs;
    // A member of the wrong type is not skipped but read as the zero value of the expected type:
    // false for the number 1, an empty string for the number 12, and 0 for the array.
    prefs.fromJsonObject(QJsonObject{{"editor_text_size", "large"},
                                     {"view_show_tab_bar", 1},
                                     {"editor_font", 12},
                                     {"update_interval_secs", QJsonArray{86400}}});
    // A text size of 0 would draw no text: the default one is taken, and
    // the writer is told.
    QCOMPARE(prefs.editorTextSize(), 14);
    // Only the text size produces a notice. The other three members are taken over silently.
    QCOMPARE(prefs.takeLoadNotices().size(), 1);
    QCOMPARE(prefs.viewShowTabBar(), false);
    QCOMPARE(prefs.editorFont(), QString());
    // The interval has no fallback like the text size: 0 is kept, and only its label becomes
    // "Hourly".
    QCOMPARE(prefs.updateIntervalSecs(), 0);
    QCOMPARE(prefs.updateIntervalLabel(), QStringLiteral("Hourly"));
    // The default is not stored as a change: no size of 0 is.
    QCOMPARE(QSettings().value("editor.text.size", 14).toInt(), 14);
}

// The last column holds the start of the expected notice; an empty one means that none may be
// given. Each row stores one measure, so the other must keep its default.
void TstPreferencesData::storedMeasureNotOfferedGivesDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expectedSize");
    QTest::addColumn<int>("expectedLength");
    QTest::addColumn<QString>("notice");
    QTest::newRow("line length -1000") << "editor.line.length" << QVariant(-1000) << 14 << 64
                                       << "The stored line length -1000 is not one of the lengths offered";
    QTest::newRow("line length 0") << "editor.line.length" << QVariant(0) << 14 << 64
                                   << "The stored line length 0 is not one of the lengths offered";
    QTest::newRow("line length 1000000") << "editor.line.length" << QVariant(1000000) << 14 << 64
                                         << "The stored line length 1000000 is not one of the lengths offered";
    // Text that is no number reads as 0, so the notice speaks of 0 and not of the stored word
    // "wide".
    QTest::newRow("line length not a number") << "editor.line.length" << QVariant("wide") << 14 << 64
                                              << "The stored line length 0 is not one of the lengths offered";
    QTest::newRow("line length offered") << "editor.line.length" << QVariant(100) << 14 << 100 << QString();
    QTest::newRow("text size -3") << "editor.text.size" << QVariant(-3) << 14 << 64
                                  << "The stored text size -3 is not one of the sizes offered";
}

// A stored measure that is not offered (edited by hand, left by another
// version) would draw the editor blank: the default is used, the writer is
// told once, and the stored value is left for the writer to change.
void TstPreferencesData::storedMeasureNotOfferedGivesDefault()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, expectedSize);
    QFETCH(int, expectedLength);
    QFETCH(QString, notice);
    QSettings().setValue(key, stored);
    PreferencesData prefs;
    QCOMPARE(prefs.editorTextSize(), expectedSize);
    QCOMPARE(prefs.editorLineLength(), expectedLength);
    const QStringList notices = prefs.takeLoadNotices();
    if (notice.isEmpty()) {
        QVERIFY(notices.isEmpty());
    } else {
        QCOMPARE(notices.size(), 1);
        // Only the beginning is compared, so the rest of the notice can be reworded without
        // touching the table.
        QVERIFY2(notices.first().startsWith(notice), qPrintable(notices.first()));
    }
    // Said once.
    QVERIFY(prefs.takeLoadNotices().isEmpty());
}

// The backup folder stays out of the JSON form, so applying another object's JSON must leave the
// target's folder alone.
void TstPreferencesData::jsonRoundTripKeepsBackupDir()
{
    const QString otherRoot = TestEnvironment::makeTempDir(QStringLiteral("other-root"));
    PreferencesData source;
    source.setEditorFocusMode(QStringLiteral("Typewriter"), false);
    source.setEditorShowLineNumber(true, false);
    source.setGeneralBackupDir(otherRoot, false);
    // The setters above were not followed by a save, so this also shows that the JSON form is
    // built from the current values and not from the stored ones.
    const QJsonObject json = source.toJsonObject();
    QVERIFY(!json.contains("general.backup.dir"));
    QVERIFY(!json.contains("general_backup_dir"));

    // Empties the store in the middle of the test, so that target starts from the defaults and can
    // get its values only from the JSON object.
    init();
    PreferencesData target;
    target.fromJsonObject(json);
    QCOMPARE(target.toJsonObject(), json);
    QCOMPARE(target.generalBackupDir(), defaultBackupPath());
    QVERIFY(!QSettings().contains("general.backup.dir"));
}

void TstPreferencesData::automaticLanguageFollowsSystem_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("as stored") << "Automatic";
    QTest::newRow("lower case") << "automatic";
    QTest::newRow("mixed case") << "AUTOmatic";
}

// "Automatic" is recognised in any letter case and stands for the system's language. The log
// messages are the evidence: Qt Test fails a test when a message announced with ignoreMessage()
// does not arrive.
void TstPreferencesData::automaticLanguageFollowsSystem()
{
    QFETCH(QString, language);
    const QString system = PreferencesData::systemPreferredLanguage();
    // Language names use an underscore, as in de_DE, and not the hyphen of de-DE.
    QVERIFY(!system.contains(QLatin1Char('-')));

    PreferencesData prefs;
    // Registered after prefs was built, so the messages have to come from the setter and not from
    // loading. The language name is escaped because it becomes part of a pattern.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^PreferencesData::initTranslator - loading: language=")
                                            + QRegularExpression::escape(system) + QStringLiteral(", locale=")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PreferencesData::initTranslator - No translations"));
    SignalRecorder recorder(&prefs);
    prefs.setGeneralLanguage(language, false);
    // Passing false silences the signals, but the translator is still loaded, as the messages
    // above show.
    QCOMPARE(recorder.counts(), Counts());
}

// A receiver of generalLanguageChanged translates its texts again at once, so the new translator
// has to be installed before the signal goes out.
void TstPreferencesData::languageInstallsTranslatorBeforeAnnouncing()
{
    const QString resources = TestEnvironment::makeTempDir(QStringLiteral("resources"));
    QVERIFY(QDir(resources).mkpath(QStringLiteral("translations")));
    // The file is named for "fr" while the test asks for "fr_FR", so the search has to fall back
    // from the full name to the language alone.
    QVERIFY(QFile::copy(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/translations/quillory_fr.qm"),
                        resources + QStringLiteral("/translations/quillory_fr.qm")));
    const QByteArray previous = qgetenv("QUILLORY_RESOURCES_DIR");
    // Must be set before the language is chosen, because the translation file is looked up in this
    // folder.
    qputenv("QUILLORY_RESOURCES_DIR", resources.toUtf8());

    PreferencesData prefs;
    QString textWhenAnnounced;
    connect(&prefs, &PreferencesData::generalLanguageChanged, this, [&textWhenAnnounced]() {
        // Translates while the signal is being delivered. Had the signal come before the
        // installation, the text would still be the English "Preferences".
        textWhenAnnounced = QCoreApplication::translate("PreferencesTest", "Preferences");
    });

    prefs.setGeneralLanguage(QStringLiteral("fr_FR"), true);
    QCOMPARE(textWhenAnnounced, QStringLiteral("Préférences"));

    // Without a file for the language the translator is replaced by an empty one.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PreferencesData::initTranslator - No translations"));
    prefs.setGeneralLanguage(QStringLiteral("ja_JP"), false);
    // The French text must not remain when the next language has no file; the source text shows
    // instead.
    QCOMPARE(QCoreApplication::translate("PreferencesTest", "Preferences"), QStringLiteral("Preferences"));
    QVERIFY(prefs.dirty());

    qputenv("QUILLORY_RESOURCES_DIR", previous);
}

// The preview style may be read on one thread while another sets it. The reader must get one of
// the two complete names each time, never a mixture or a half-written string.
void TstPreferencesData::previewStyleReadConcurrentlyWithWrites()
{
    PreferencesData prefs;
    const QString first = QStringLiteral("Github");
    // The names differ in length and content, so a value mixed from both would equal neither and
    // be counted.
    const QString second = QStringLiteral("A rather longer preview style name");
    QAtomicInt stop(0);
    // The lambda captures locals by reference, so it must end before this function returns.
    // reader.result() below waits for that.
    QFuture<int> reader = QtConcurrent::run([&]() {
        int unexpected = 0;
        while (!stop.loadAcquire()) {
            const QString value = prefs.previewDefaultStyle();
            if (value != first && value != second)
                ++unexpected;
        }
        return unexpected;
    });
    // Even steps write the long name and odd ones "Github", which is also the default, so the
    // reader meets an expected value even before the first write.
    for (int i = 0; i < 500; ++i)
        prefs.setPreviewDefaultStyle(i % 2 ? first : second, false);
    // Has to come before result(): the reader loops until it sees the flag, and waiting first
    // would block forever.
    stop.storeRelease(1);
    QCOMPARE(reader.result(), 0);
}

QUILLORY_TEST_MAIN_CORE(TstPreferencesData)
#include "tst_preferencesdata.moc"
