/*
 * Builds PreferencesDialog, works its controls as a user would and compares the outcome with the
 * settings store, the signals and the widgets. init() first writes known preferences and applies
 * the Light appearance, because the dialog reads its values when it is built; tests that need
 * other starting values set and save them before makeDialog(). Preferences, appearances and the
 * settings store are shared by the whole process, so a test that adds an appearance or a style
 * file takes it away again, and cleanup() destroys the dialog before it resets the preferences.
 */
#include "support/LogCapture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "app/preferences/PreferencesDialog.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/fontdialog/CustomFontDialog.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/platform/QtUpdater.h"
#include "utils/widgets/SvgWidget.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

// The preferences dialog and its General, Editor, View, Preview and Update
// pages: what building it writes (nothing), the list entries, and how a
// change reaches the settings store and asks for a backup.
class TstPreferencesDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buildingWritesNothing();
    void pagesInListOrder();
    void listSizes_data();
    void listSizes();

    void changeSavesAndRequestsOneBackup_data();
    void changeSavesAndRequestsOneBackup();

    void fontListOrder_data();
    void fontListOrder();
    void fontDialogChoiceRebuildsFontList();
    void unofferedValueLeavesListEmptyAndStored();

    void viewColumnsFollowChangesElsewhere();
    void previewStyleListFollowsDefaultStyle();

    void automaticUpdatesSwitchTheLists();
    void channelDescriptionFollowsChannel();
    void checkNowWithoutUpdaterOnlyLogs();
    void checkNowWithUpdaterClosesFirst();

    void automaticAppearanceProposesCopy();
    void builtInAppearanceIsNotRemoved();
    void removingCustomAppearanceMovesToPrevious();
    void appearanceFileRemovalStaysInItsFolder();
    void editedAppearanceIsAddedAndSelected();
    void languageInOtherCaseShowsReloadOnly();
    void languagesOfferedAreThoseThatShip_data();
    void languagesOfferedAreThoseThatShip();

    void pagesAsTheyLook_data();
    void pagesAsTheyLook();

private:
    // Only returns the dialog: tests assign it to m_dialog, which child() searches. By default
    // there is no updater.
    std::unique_ptr<PreferencesDialog> makeDialog(QtUpdater *updater = nullptr);
    // Null with a warning when the dialog or the widget is missing; a widget of another type under
    // that name counts as missing too.
    template<typename T> T *child(const char *name) const
    {
        T *widget = m_dialog ? m_dialog->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }
    static QStringList itemTexts(CustomComboBox *combo);

    // Outlives a test that stops at a failed check; cleanup() then destroys it.
    std::unique_ptr<PreferencesDialog> m_dialog;
};

namespace {

// Known values in memory and in the store, nothing dirty.
void resetPreferences()
{
    // The setters gather the changes and one save at the end writes them. The data rows of
    // changeSavesAndRequestsOneBackup() count on these values: each row there picks something
    // else, since choosing the current value would be no change.
    PreferencesData *prefs = PreferencesData::get();
    prefs->setGeneralAppearance(QStringLiteral("Light"), false);
    prefs->setGeneralLanguage(QStringLiteral("en_US"), false);
    prefs->setEditorFont(PreferencesData::EDITOR_FONT_IBM_PLEX_MONO, false);
    prefs->setEditorTextSize(14, false);
    prefs->setEditorLineLength(80, false);
    prefs->setEditorShowLineNumber(false, false);
    prefs->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, false);
    prefs->setEditorHighlightCurrentLine(false, false);
    prefs->setEditorKeyboardSound(PreferencesData::EDITOR_KBD_SOUND_OFF, false);
    prefs->setViewShowTabBar(true, false);
    prefs->setViewShowLeftPanel(true, false);
    prefs->setViewShowCentralPanel(true, false);
    prefs->setViewShowRightPanel(true, false);
    prefs->setViewShowStatusBar(true, false);
    prefs->setPreviewDefaultStyle(QStringLiteral("Github"), false);
    prefs->setUpdateEnabled(true, false);
    prefs->setUpdateChannel(QStringLiteral("stable"), false);
    prefs->setUpdateIntervalLabel(PreferencesData::UPDATE_INTERVAL_DAILY_LABEL, false);
    // A new temporary folder each time, so no test finds backups left by an earlier one.
    prefs->setGeneralBackupDir(TestEnvironment::makeTempDir(QStringLiteral("backup-root")), false);
    prefs->save();
}

// Applies the appearance the preferences name, as the main window does.
void useCurrentAppearance()
{
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    // Sent last, so whoever listens finds the appearance and the style sheet already in place.
    emit PreferencesData::get()->currentAppearanceChanged();
}

// Pending writes are synced into the file before it is read. A file that can't be opened gives an
// empty array, which buildingWritesNothing() rules out before it compares two reads.
QByteArray settingsFileBytes()
{
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads through a fresh, synced QSettings, past the values PreferencesData holds in memory.
QVariant storedValue(const QString &key)
{
    QSettings settings;
    settings.sync();
    return settings.value(key);
}

// Opens the list like a click does and picks the entry with that text.
void pick(ScriptedModalCalls &modal, CustomComboBox *combo, const QString &text)
{
    // Queued first: the click opens the list as a modal call, which takes the answer before
    // mouseClick() returns.
    modal.answers << text;
    QTest::mouseClick(combo, Qt::LeftButton);
}

} // namespace

void TstPreferencesDialog::init()
{
    // Preferences come before the appearance, which is looked up by the name stored there.
    resetPreferences();
    useCurrentAppearance();
}

void TstPreferencesDialog::cleanup()
{
    m_dialog.reset();
    PreferencesData::get()->reset();
}

std::unique_ptr<PreferencesDialog> TstPreferencesDialog::makeDialog(QtUpdater *updater)
{
    return std::make_unique<PreferencesDialog>(updater);
}

QStringList TstPreferencesDialog::itemTexts(CustomComboBox *combo)
{
    QStringList texts;
    for (int row = 0; row < combo->model()->count(); ++row)
        texts << combo->model()->itemTextOfIndex(row);
    return texts;
}

void TstPreferencesDialog::buildingWritesNothing()
{
    const QByteArray before = settingsFileBytes();
    // Two unreadable files would compare equal, so the first read has to hold something.
    QVERIFY(!before.isEmpty());
    // The spies stand before the dialog is built, or signals sent from its constructor would go
    // unseen.
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    QSignalSpy dirty(PreferencesData::get(), &PreferencesData::dirtyChanged);

    m_dialog = makeDialog();

    QCOMPARE(settingsFileBytes(), before);
    QCOMPARE(backups.count(), 0);
    QCOMPARE(dirty.count(), 0);
    QVERIFY(!PreferencesData::get()->dirty());
}

void TstPreferencesDialog::pagesInListOrder()
{
    m_dialog = makeDialog();
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Preferences"));
    auto *list = child<QListWidget>("prefsListWidget");
    auto *stack = child<QStackedWidget>("stackedWidget");
    const QStringList names = {"General", "Editor", "View", "Preview", "Update", "Backup"};
    const QStringList pages = {"pageGeneral", "pageEditor", "pageView", "pagePreview", "pageUpdate", "pageBackup"};
    QCOMPARE(list->count(), names.size());
    QCOMPARE(stack->count(), pages.size());
    QCOMPARE(stack->currentIndex(), 0);
    m_dialog->show();
    // Row n of the list has to open page n of the stack, so a page added or moved in one needs the
    // same change in the other.
    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(list->item(row)->text(), names.at(row));
        QCOMPARE(stack->widget(row)->objectName(), pages.at(row));
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        QCOMPARE(stack->currentIndex(), row);
    }
}

void TstPreferencesDialog::listSizes_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Two only while no translation is found; languagesOfferedAreThoseThatShip() covers the other
    // cases.
    QTest::newRow("languages") << "comboLanguage" << 2 << "Automatic" << "English";
    QTest::newRow("text sizes") << "comboTextSize" << 14 << "9" << "36";
    QTest::newRow("line lengths") << "comboLineLength" << 6 << "64" << "120";
    QTest::newRow("focus modes") << "comboFocusMode" << 4 << "Sentence" << "Off";
    QTest::newRow("keyboard sounds") << "comboKeyboardSound" << 5 << "Normal Key Press" << "Off";
    // Eight with the built-in font that resetPreferences() sets; a current font outside the list
    // would make nine, as in fontListOrder().
    QTest::newRow("fonts") << "comboFont" << 8 << "Monospaced" << "Courier";
    QTest::newRow("channels") << "comboChannel" << 3 << "Alpha Releases" << "Stable Releases";
    QTest::newRow("check intervals") << "comboCheckFrequency" << 4 << "Hourly" << "Monthly";
}

void TstPreferencesDialog::listSizes()
{
    QFETCH(QString, combo);
    QFETCH(int, size);
    QFETCH(QString, first);
    QFETCH(QString, last);
    m_dialog = makeDialog();
    const QStringList texts = itemTexts(child<CustomComboBox>(qPrintable(combo)));
    QCOMPARE(texts.size(), size);
    QCOMPARE(texts.first(), first);
    QCOMPARE(texts.last(), last);
}

void TstPreferencesDialog::changeSavesAndRequestsOneBackup_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("entry"); // empty: a check box
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text size") << "comboTextSize" << "18" << "editor.text.size" << QVariant(18);
    QTest::newRow("line length") << "comboLineLength" << "100" << "editor.line.length" << QVariant(100);
    QTest::newRow("focus mode") << "comboFocusMode" << "Typewriter" << "editor.focus.mode" << QVariant("Typewriter");
    // The list shows a display text; the store gets the constant behind it.
    QTest::newRow("keyboard sound") << "comboKeyboardSound" << "1986 Mechanical Typewriter" << "editor.keyboard.sound"
                                    << QVariant(PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER);
    QTest::newRow("font") << "comboFont" << "Courier New" << "editor.font" << QVariant("Courier New");
    // Check boxes expect the opposite of what resetPreferences() set, as one click toggles them.
    QTest::newRow("line numbers") << "checkboxShowLineNumber" << "" << "editor.show.line.number" << QVariant(true);
    QTest::newRow("left column") << "checkBoxShowLeftPanel" << "" << "editor.show.left.panel" << QVariant(false);
    QTest::newRow("status bar") << "checkBoxShowStatusBar" << "" << "editor.show.status.bar" << QVariant(false);
    QTest::newRow("appearance") << "comboAppearance" << "Dark" << "general.appearance" << QVariant("Dark");
    QTest::newRow("language") << "comboLanguage" << "Automatic" << "general.language"
                              << QVariant(PreferencesData::AUTOMATIC);
    QTest::newRow("channel") << "comboChannel" << "Beta Releases" << "update.channel" << QVariant("beta");
    // The label stands for seconds: a week is 7 * 86400 = 604800.
    QTest::newRow("interval") << "comboCheckFrequency" << "Weekly" << "update.interval.secs" << QVariant(604800);
    QTest::newRow("automatic updates") << "checkBoxAutoUpdate" << "" << "update.enabled" << QVariant(false);
}

void TstPreferencesDialog::changeSavesAndRequestsOneBackup()
{
    QFETCH(QString, control);
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    // Watched only from here, so that building and showing the dialog can't add to the count.
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);

    if (entry.isEmpty()) {
        QTest::mouseClick(child<CustomCheckBox>(qPrintable(control)), Qt::LeftButton);
    } else {
        pick(modal, child<CustomComboBox>(qPrintable(control)), entry);
        QCOMPARE(modal.calls.size(), 1);
    }

    // Compared as text, since a stored number or boolean may be read back from the settings as a
    // string.
    QCOMPARE(storedValue(key).toString(), stored.toString());
    QVERIFY(!PreferencesData::get()->dirty());
    QCOMPARE(backups.count(), 1);
}

void TstPreferencesDialog::fontListOrder_data()
{
    // The current font leads. The two built-in families follow, iA Writer Duospace before IBM Plex
    // Mono, and then the rest, each family once.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("families");
    QTest::newRow("IBM Plex Mono")
        << PreferencesData::EDITOR_FONT_IBM_PLEX_MONO
        << QStringList{"Monospaced", "Duospaced", "Menlo", "Mono", "Courier New", "Helvetica Neue", "Monaco", "Courier"}
        << QStringList{"IBM Plex Mono", "iA Writer Duospace", "Menlo", "Mono", "Courier New", "Helvetica Neue",
                       "Monaco", "Courier"};
    QTest::newRow("iA Writer Duospace")
        << PreferencesData::EDITOR_FONT_IA_WRITER_DUOSPACE
        << QStringList{"Duospaced", "Monospaced", "Menlo", "Mono", "Courier New", "Helvetica Neue", "Monaco", "Courier"}
        << QStringList{"iA Writer Duospace", "IBM Plex Mono", "Menlo", "Mono", "Courier New", "Helvetica Neue",
                       "Monaco", "Courier"};
    // Menlo moves up from the third place and is not repeated there, so the count stays at eight.
    QTest::newRow("Menlo")
        << "Menlo"
        << QStringList{"Menlo", "Duospaced", "Monospaced", "Mono", "Courier New", "Helvetica Neue", "Monaco", "Courier"}
        << QStringList{"Menlo", "iA Writer Duospace", "IBM Plex Mono", "Mono", "Courier New", "Helvetica Neue",
                       "Monaco", "Courier"};
    // A family outside the standard list is put in front, which makes nine entries.
    QTest::newRow("not installed")
        << "No Such Family"
        << QStringList{"No Such Family", "Duospaced", "Monospaced", "Menlo", "Mono", "Courier New", "Helvetica Neue",
                       "Monaco", "Courier"}
        << QStringList{"No Such Family", "iA Writer Duospace", "IBM Plex Mono", "Menlo", "Mono", "Courier New",
                       "Helvetica Neue", "Monaco", "Courier"};
}

void TstPreferencesDialog::fontListOrder()
{
    QFETCH(QString, current);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, families);
    PreferencesData::get()->setEditorFont(current, false);
    PreferencesData::get()->save();

    m_dialog = makeDialog();
    auto *combo = child<CustomComboBox>("comboFont");
    QCOMPARE(itemTexts(combo), texts);
    QStringList values;
    // The values are the real family names, where the texts show Monospaced and Duospaced for the
    // built-in two.
    for (int row = 0; row < combo->model()->count(); ++row)
        values << combo->model()->itemValueOfIndex(row).toString();
    QCOMPARE(values, families);
    QCOMPARE(combo->currentIndex(), 0);

    // A new language keeps the two built-in display names.
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(itemTexts(combo), texts);
}

void TstPreferencesDialog::fontDialogChoiceRebuildsFontList()
{
    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    // The callback stands in for running the font dialog: it emits the signal a chosen family
    // would send and returns the dialog's result code.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        // Holds only because this button opens no other kind of dialog; the cast itself is
        // unchecked.
        auto &fontDialog = static_cast<CustomFontDialog &>(dialog);
        emit fontDialog.fontFamilySelected(QStringLiteral("DejaVu Sans Mono"));
        return int(QDialog::Accepted);
    }));

    QTest::mouseClick(child<QPushButton>("btnBrowseFont"), Qt::LeftButton);

    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("dialog"));
    auto *combo = child<CustomComboBox>("comboFont");
    // The same order as for a font outside the list in fontListOrder(): the new one first, then
    // the two built-in ones.
    QCOMPARE(itemTexts(combo).mid(0, 3), (QStringList{"DejaVu Sans Mono", "Duospaced", "Monospaced"}));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(storedValue("editor.font").toString(), QStringLiteral("DejaVu Sans Mono"));
    // Choosing a font and rebuilding the list must count as one change.
    QCOMPARE(backups.count(), 1);
}

void TstPreferencesDialog::unofferedValueLeavesListEmptyAndStored()
{
    // Neither 17 nor 75 is an entry of its list. Rounding to a neighbour would change the user's
    // setting just by opening the dialog.
    PreferencesData::get()->setEditorTextSize(17, false);
    PreferencesData::get()->setEditorLineLength(75, false);
    PreferencesData::get()->save();
    const QByteArray before = settingsFileBytes();

    m_dialog = makeDialog();

    // No row is selected, and that must not be written back as a value.
    QCOMPARE(child<CustomComboBox>("comboTextSize")->currentIndex(), -1);
    QCOMPARE(child<CustomComboBox>("comboLineLength")->currentIndex(), -1);
    QCOMPARE(PreferencesData::get()->editorTextSize(), 17);
    QCOMPARE(settingsFileBytes(), before);
}

void TstPreferencesDialog::viewColumnsFollowChangesElsewhere()
{
    m_dialog = makeDialog();
    PreferencesData *prefs = PreferencesData::get();
    // Passing true here, unlike in resetPreferences(), stands for a change made elsewhere in the
    // program that the open dialog hears of.
    prefs->setViewShowLeftPanel(false, true);
    prefs->setViewShowRightPanel(false, true);
    prefs->setViewShowTabBar(false, true);
    prefs->setViewShowStatusBar(false, true);

    QVERIFY(!child<CustomCheckBox>("checkBoxShowLeftPanel")->checked());
    QVERIFY(child<CustomCheckBox>("checkBoxShowCentralPanel")->checked());
    QVERIFY(!child<CustomCheckBox>("checkBoxShowRightPanel")->checked());
    // Only the columns follow; the other boxes keep what they showed.
    QVERIFY(child<CustomCheckBox>("checkBoxShowTabBar")->checked());
    QVERIFY(child<CustomCheckBox>("checkBoxShowStatusBar")->checked());
}

void TstPreferencesDialog::previewStyleListFollowsDefaultStyle()
{
    const QString styleDir = PathUtils::previewStyleDir();
    // Has to be on disk before the dialog is built, which is when the list is filled. The name
    // starts with Z to come last.
    QFile css(QDir(styleDir).filePath(QStringLiteral("Zeta Mine.css")));
    QVERIFY(css.open(QIODevice::WriteOnly));
    css.write("body { color: #333; }\n");
    css.close();

    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    auto *combo = child<CustomComboBox>("comboPreviewStyle");
    const int lastRow = combo->model()->count() - 1;
    QCOMPARE(combo->model()->itemTextOfIndex(lastRow), QStringLiteral("Zeta Mine"));
    // edit.svg marks a style of the user's own, lock.svg a built-in one.
    QCOMPARE(combo->model()->itemIconFileOfIndex(lastRow), QStringLiteral(":/icons/edit.svg"));
    QCOMPARE(combo->currentItem().itemValue().toString(), QStringLiteral("Github"));
    QCOMPARE(combo->model()->itemIconFileOfIndex(combo->currentIndex()), QStringLiteral(":/icons/lock.svg"));

    pick(modal, combo, QStringLiteral("Zeta Mine"));
    QCOMPARE(storedValue("preview.default.style").toString(), QStringLiteral("Zeta Mine"));
    QCOMPARE(combo->currentItem().itemValue().toString(), QStringLiteral("Zeta Mine"));

    // A style that exists nowhere shows the default one, and nothing is written.
    PreferencesData::get()->setPreviewDefaultStyle(QStringLiteral("Gone"), false);
    // Sent by hand, as the setter above was called with false.
    emit PreferencesData::get()->previewDefaultStyleChanged();
    QCOMPARE(combo->currentItem().itemValue().toString(), QStringLiteral("Github"));
    // The fallback is for display only: the preference keeps the name that was not found.
    QCOMPARE(PreferencesData::get()->previewDefaultStyle(), QStringLiteral("Gone"));

    QSignalSpy customise(SignalBus::get(), &SignalBus::showPreviewCustomiseStyle);
    QTest::mouseClick(child<QPushButton>("btnCustomisePreviewStyle"), Qt::LeftButton);
    QCOMPARE(customise.count(), 1);
    QCOMPARE(customise.first().first().toBool(), true);
    // Left in place, the file would show up in the style lists of later tests.
    QFile::remove(css.fileName());
}

void TstPreferencesDialog::automaticUpdatesSwitchTheLists()
{
    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    auto *box = child<CustomCheckBox>("checkBoxAutoUpdate");
    auto *channel = child<CustomComboBox>("comboChannel");
    auto *interval = child<CustomComboBox>("comboCheckFrequency");
    QCOMPARE(box->text(), QStringLiteral("Automatically check updates:"));
    QVERIFY(box->checked());
    QVERIFY(channel->isEnabled() && interval->isEnabled());

    QTest::mouseClick(box, Qt::LeftButton);
    // Switching off only disables the lists; channel and interval stay stored, so switching on
    // again finds them.
    QVERIFY(!channel->isEnabled() && !interval->isEnabled());
    QCOMPARE(storedValue("update.channel").toString(), QStringLiteral("stable"));
    // Daily is stored as seconds, 24 * 3600 = 86400.
    QCOMPARE(storedValue("update.interval.secs").toInt(), 86400);

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(channel->isEnabled() && interval->isEnabled());
    QCOMPARE(channel->currentItem().itemValue().toString(), QStringLiteral("stable"));
    QCOMPARE(interval->currentItem().itemValue().toString(), QStringLiteral("Daily"));
    QCOMPARE(storedValue("update.enabled").toBool(), true);
}

void TstPreferencesDialog::channelDescriptionFollowsChannel()
{
    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    auto *description = child<QLabel>("labelChannelDesc");
    // Only the opening words are compared, which leaves the rest of the text free to change.
    QVERIFY(description->text().startsWith(QStringLiteral("Stable releases have gone through")));
    QVERIFY(description->font().italic());
    QColor expected = Appearance::current()->foreground;
    // An alpha of 0.6 is 153 of 255, hex 99, and HexArgb puts it in front: a black foreground
    // gives #99000000.
    expected.setAlphaF(0.6);
    QCOMPARE(description->styleSheet(), QStringLiteral("color: %1;").arg(expected.name(QColor::HexArgb)));

    pick(modal, child<CustomComboBox>("comboChannel"), QStringLiteral("Beta Releases"));
    QVERIFY(description->text().startsWith(QStringLiteral("Beta releases have had all")));
    pick(modal, child<CustomComboBox>("comboChannel"), QStringLiteral("Alpha Releases"));
    QVERIFY(description->text().startsWith(QStringLiteral("Alpha releases can work")));
}

void TstPreferencesDialog::checkNowWithoutUpdaterOnlyLogs()
{
    m_dialog = makeDialog();
    m_dialog->show();
    QCOMPARE(child<QLabel>("labelLastChecked")->text(), QStringLiteral("N/A"));
    QVERIFY(child<QLabel>("labelCurrentVersion")->text().contains(QSysInfo::buildCpuArchitecture()));

    LogCapture log;
    QTest::mouseClick(child<QPushButton>("btnCheckNow"), Qt::LeftButton);
    QVERIFY(log.texts(QtInfoMsg).contains(QStringLiteral("No updater initialised.")));
    // Without an updater the dialog stays open; with one it closes, as the next test shows.
    QVERIFY(m_dialog->isVisible());
}

void TstPreferencesDialog::checkNowWithUpdaterClosesFirst()
{
    QtUpdater updater(nullptr, QStringLiteral("1.0"), QString());
    m_dialog = makeDialog(&updater);
    m_dialog->show();
    QCOMPARE(child<QLabel>("labelLastChecked")->text(), QStringLiteral("N/A"));

    LogCapture log;
    // A starting value that can't come from the log: if finished() were never sent, the comparison
    // with an empty list would fail instead of passing.
    QStringList loggedWhenClosed{QStringLiteral("not closed")};
    // Copies the log at the moment the dialog closes, which fixes the order: nothing is logged
    // yet, so the check starts afterwards.
    connect(m_dialog.get(), &QDialog::finished, this, [&] { loggedWhenClosed = log.texts(QtInfoMsg); });
    QTest::mouseClick(child<QPushButton>("btnCheckNow"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(loggedWhenClosed, QStringList());
    const QStringList infos = log.texts(QtInfoMsg);
    QVERIFY(infos.contains(QStringLiteral("Check for updates with UI...")));
    QVERIFY(!infos.contains(QStringLiteral("No updater initialised.")));
}

void TstPreferencesDialog::automaticAppearanceProposesCopy()
{
    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    auto *combo = child<CustomComboBox>("comboAppearance");
    QCOMPARE(combo->model()->itemTextOfIndex(0), QStringLiteral("Automatic"));
    QCOMPARE(combo->model()->itemIconFileOfIndex(0), QStringLiteral(":/icons/lock.svg"));
    pick(modal, combo, QStringLiteral("Automatic"));
    QCOMPARE(storedValue("general.appearance").toString(), QStringLiteral("Automatic"));
    // isHidden() asks about the button itself; isVisible() would be false too for a button on a
    // page that isn't showing.
    QVERIFY(child<SvgWidget>("btnRemoveAppearance")->isHidden());

    QSignalSpy edit(SignalBus::get(), &SignalBus::showAppearanceEditDialog);
    QTest::mouseClick(child<SvgWidget>("btnEditAppearance"), Qt::LeftButton);
    QCOMPARE(edit.count(), 1);
    // A built-in entry is not edited in place, so the editor is given a new name and the JSON to
    // start from, here that of Light.
    QCOMPARE(edit.first().at(0).toString(), QStringLiteral("Automatic (Copy)"));
    QCOMPARE(edit.first().at(1).toString(), Appearance::get(QStringLiteral("Light"))->jsonStr());
}

void TstPreferencesDialog::builtInAppearanceIsNotRemoved()
{
    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    auto *remove = child<SvgWidget>("btnRemoveAppearance");
    QVERIFY(remove->isHidden());
    const QStringList before = Appearance::names();

    // The button is hidden for a built-in appearance; its slot still refuses.
    QMetaObject::invokeMethod(m_dialog->findChild<QWidget *>("pageGeneral"), "onBtnRemoveAppearanceClicked");
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, QStringLiteral("The system theme \"<em>Light</em>\" cannot be removed."));
    QCOMPARE(Appearance::names(), before);
    QCOMPARE(storedValue("general.appearance").toString(), QStringLiteral("Light"));
}

void TstPreferencesDialog::removingCustomAppearanceMovesToPrevious()
{
    const QString path = QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("Mine.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Appearance::get(QStringLiteral("Dark"))->jsonStr().toUtf8());
    file.close();
    // The registry learns of the new file only through this reload, and the preference set next
    // should name a known appearance.
    Appearance::reload();
    QVERIFY(Appearance::contains(QStringLiteral("Mine")));
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Mine"), false);
    PreferencesData::get()->save();

    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    auto *combo = child<CustomComboBox>("comboAppearance");
    QCOMPARE(combo->currentItem().itemValue().toString(), QStringLiteral("Mine"));
    QCOMPARE(combo->model()->itemIconFileOfIndex(combo->currentIndex()), QStringLiteral(":/icons/edit.svg"));
    auto *remove = child<SvgWidget>("btnRemoveAppearance");
    QVERIFY(!remove->isHidden());
    // Read before the removal, while the row above Mine can still be found from it; that entry has
    // to become the current one.
    const QString lastBuiltIn = combo->model()->itemValueOfIndex(combo->currentIndex() - 1).toString();

    // Cancel keeps everything.
    modal.answers << QStringLiteral("Cancel");
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(QFile::exists(path));
    QVERIFY(Appearance::contains(QStringLiteral("Mine")));

    // Starts after the cancelled attempt, so only the real removal is counted.
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    modal.answers << QStringLiteral("Remove");
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(modal.calls.last().text,
             QStringLiteral("Are you sure you want to remove the custom theme \"<em>Mine</em>\"?"));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!Appearance::contains(QStringLiteral("Mine")));
    QCOMPARE(combo->model()->indexOfItemValue(QStringLiteral("Mine")), -1);
    // The preference must not go on naming an appearance that is gone.
    QCOMPARE(storedValue("general.appearance").toString(), lastBuiltIn);
    // One for the changed preference, one for the removed file.
    QCOMPARE(backups.count(), 2);
    Appearance::loadFromPreferences();
}

void TstPreferencesDialog::appearanceFileRemovalStaysInItsFolder()
{
    // A registered name that would lead out of the appearance folder.
    const QString outside = QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("../Outside.json"));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    // Joined to the appearance folder with .json added, this name leads to Outside.json one level
    // up.
    const QString name = QStringLiteral("../Outside");
    // Registered by hand, so the list offers it although no file of that name lies in the folder.
    Appearance::add(name, Appearance::fromJsonStr(Appearance::get(QStringLiteral("Dark"))->jsonStr()));
    PreferencesData::get()->setGeneralAppearance(name, false);
    PreferencesData::get()->save();

    ScriptedModalCalls modal;
    m_dialog = makeDialog();
    m_dialog->show();
    modal.answers << QStringLiteral("Remove");
    QTest::mouseClick(child<SvgWidget>("btnRemoveAppearance"), Qt::LeftButton);

    QVERIFY(!Appearance::contains(name));
    // The entry goes and the preference moves on, but a file outside the folder must survive.
    QVERIFY(QFile::exists(outside));
    QVERIFY(storedValue("general.appearance").toString() != name);
    QFile::remove(outside);
}

void TstPreferencesDialog::editedAppearanceIsAddedAndSelected()
{
    m_dialog = makeDialog();
    auto *combo = child<CustomComboBox>("comboAppearance");
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    // Registered before the signal, which carries only the name.
    Appearance::add(QStringLiteral("Paper"), Appearance::fromJsonStr(Appearance::get("Light")->jsonStr()));

    emit SignalBus::get()->appearanceModified(QStringLiteral("Paper"));

    const int row = combo->model()->indexOfItemValue(QStringLiteral("Paper"));
    // Row 0 is Automatic and -1 would mean not found, so an added appearance has to be above 0.
    QVERIFY(row > 0);
    QCOMPARE(combo->currentIndex(), row);
    QCOMPARE(combo->model()->itemIconFileOfIndex(row), QStringLiteral(":/icons/edit.svg"));
    // Selected silently: the preference is the editor's to write.
    QCOMPARE(PreferencesData::get()->generalAppearance(), QStringLiteral("Light"));
    QCOMPARE(backups.count(), 0);
    // Taken out again, or later tests would find Paper in their lists.
    Appearance::remove(QStringLiteral("Paper"));
}

void TstPreferencesDialog::languagesOfferedAreThoseThatShip_data()
{
    QTest::addColumn<QStringList>("translationFiles");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("none ships") << QStringList() << QStringList{"Automatic", "English"};
    // A file name with the language alone is enough; the entry shows the language's own name for
    // itself.
    QTest::newRow("French by its language") << QStringList{"quillory_fr.qm"}
                                            << QStringList{"Automatic", "English", "français"};
    // quillory_es.ts is a translation source, not a compiled .qm, and other_it.qm has a foreign
    // prefix, so neither Spanish nor Italian is offered.
    QTest::newRow("German by its locale, others not translations")
        << QStringList{"quillory_de_DE.qm", "quillory_es.ts", "other_it.qm"}
        << QStringList{"Automatic", "English", "Deutsch"};
}

void TstPreferencesDialog::languagesOfferedAreThoseThatShip()
{
    QFETCH(QStringList, translationFiles);
    QFETCH(QStringList, offered);
    const QString resources = TestEnvironment::makeTempDir(QStringLiteral("resources"));
    QVERIFY(QDir().mkpath(resources + QStringLiteral("/translations")));
    for (const QString &name : translationFiles) {
        QFile file(resources + QStringLiteral("/translations/") + name);
        // Opening creates an empty file, which is enough because only the names decide what is
        // offered.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // An unset variable also reads as empty here; the code below treats both as unset.
    const QByteArray saved = qgetenv("QUILLORY_RESOURCES_DIR");
    qputenv("QUILLORY_RESOURCES_DIR", QFile::encodeName(resources));
    // The folder is looked up while the dialog is built, so the variable has to point there only
    // for this line.
    m_dialog = makeDialog();
    // Restored before the comparison, because a failed QCOMPARE leaves the function and the
    // variable would stay changed for later tests.
    qputenv("QUILLORY_RESOURCES_DIR", saved);
    if (saved.isEmpty())
        qunsetenv("QUILLORY_RESOURCES_DIR");
    QCOMPARE(itemTexts(child<CustomComboBox>("comboLanguage")), offered);
}

void TstPreferencesDialog::languageInOtherCaseShowsReloadOnly()
{
    PreferencesData::get()->setGeneralLanguage(QStringLiteral("automatic"), false);
    PreferencesData::get()->save();
    m_dialog = makeDialog();
    // The entry's value differs in case, so no row matches, yet the button below shows: the two
    // comparisons treat case differently.
    QCOMPARE(child<CustomComboBox>("comboLanguage")->currentIndex(), -1);
    QVERIFY(!child<QPushButton>("btnReloadLanguage")->isHidden());
    QCOMPARE(child<QPushButton>("btnReloadLanguage")->toolTip(),
             QStringLiteral("When you change your system language, click this button to reload."));

    // Items carry the locale's full name.
    PreferencesData::get()->setGeneralLanguage(QStringLiteral("en_US"), false);
    PreferencesData::get()->save();
    // The new dialog is built while the old one still exists, as the assignment destroys the old
    // one last.
    m_dialog = makeDialog();
    QVERIFY(child<QPushButton>("btnReloadLanguage")->isHidden());
    QCOMPARE(child<CustomComboBox>("comboLanguage")->currentItem().itemText(), QStringLiteral("English"));
}

void TstPreferencesDialog::pagesAsTheyLook_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::newRow("Light") << "Light";
    QTest::newRow("Dark") << "Dark";
}

void TstPreferencesDialog::pagesAsTheyLook()
{
    QFETCH(QString, appearance);
    // The automatic language shows the reload button too.
    PreferencesData::get()->setGeneralLanguage(PreferencesData::AUTOMATIC, false);
    PreferencesData::get()->setGeneralAppearance(appearance, false);
    PreferencesData::get()->save();
    // init() applied Light, so the chosen appearance has to be applied again before the dialog is
    // built.
    useCurrentAppearance();

    m_dialog = makeDialog();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    auto *list = child<QListWidget>("prefsListWidget");
    // One folder per appearance, since the page images have the same names in both.
    const QString folder = WidgetGrab::folder(QStringLiteral("preferences/") + appearance);
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        // The image name starts with the row, as in 0-General, so the images sort in page order.
        // An empty result means no fault.
        const QString fault = WidgetGrab::grabAndCheck(m_dialog.get(), folder,
                                                       QStringLiteral("%1-%2").arg(row).arg(list->item(row)->text()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // Runs after the loop, when the folder holds the page images, and puts the sheet one level up
    // so that it isn't among them.
    QVERIFY(WidgetGrab::contactSheet(folder, WidgetGrab::folder(QStringLiteral("preferences")) + QLatin1Char('/')
                                                 + appearance + QStringLiteral("-sheet.png")));
}

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp and not in
// a header.
QUILLORY_TEST_MAIN_GUI(TstPreferencesDialog)
#include "tst_preferencesdialog.moc"
