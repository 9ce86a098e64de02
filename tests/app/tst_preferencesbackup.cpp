/*
 * Builds PreferencesDialog over real folders on disk and drives its Backup page through child
 * widgets found by object name. init() makes a new backup root and stores it before each test,
 * because the dialog reads the stored folder when it is built; a test that needs another root from
 * the start stores it before building. Message boxes and folder pickers are answered from a queue
 * filled beforehand. Results are read from the SignalBus signals, the settings store, the widgets
 * and the folders themselves.
 */
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "app/preferences/PreferencesDialog.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/backup/BackupUtils.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

#include <memory>

// The Backup page of the preferences dialog over a temporary backup folder:
// the history of earlier runs, restoring and deleting a snapshot, the time of
// this run's backup, and a new backup folder, which is taken only when the
// dialog is hidden or closed.
class TstPreferencesBackup : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's file browser.
    void openedUrl(const QUrl &url) { m_openedUrls << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void historyNewestFirst();
    void emptyRootDisablesRestoreAndDelete();
    void restoreAndDeleteAsk_data();
    void restoreAndDeleteAsk();
    void openFolderShowsTheSnapshot();
    void lastBackupTimeFollowsBackups();

    void typedFolderIsTakenOnlyOnClose();
    void chosenEmptyFolderIsTakenWhenHidden_data();
    void chosenEmptyFolderIsTakenWhenHidden();
    void unusableFolderIsRefused_data();
    void unusableFolderIsRefused();

    void untouchedFieldNeverRevertsAnotherWindowsChoice();
    void restoreFinishedRefillsEveryPage();
    void deleteFinishedRefillsHistory();

private:
    // Searches the whole dialog by object name. Without a dialog or a match it warns and returns
    // null, and callers use the result unchecked, so the warning names the widget to look for.
    template<typename T> T *child(const char *name) const
    {
        T *widget = m_dialog ? m_dialog->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }
    // Reads the view's model directly, so the list has to stay backed by a QStringListModel.
    QStringList historyTexts() const
    {
        return qobject_cast<QStringListModel *>(child<QListView>("listViewBackupHistory")->model())->stringList();
    }
    // Rows run from newest to oldest: with the root from makeBackupRoot(), 0 is NEWEST, 1 MIDDLE
    // and 2 OLDEST.
    void selectHistoryRow(int row)
    {
        auto *view = child<QListView>("listViewBackupHistory");
        view->setCurrentIndex(view->model()->index(row, 0));
    }
    void showBackupPage()
    {
        m_dialog->show();
        // Row 5 is the sixth entry, Backup; adding a page before it shifts this number.
        child<QListWidget>("prefsListWidget")->setCurrentRow(5);
    }

    QString m_root;
    QList<QUrl> m_openedUrls;
    // A member rather than a local, so child() can reach it and cleanup() destroys it even when a
    // failed check ends the test early.
    std::unique_ptr<PreferencesDialog> m_dialog;
};

namespace {

// Remembers the default button of each message box before answering it.
class BoxRecorder : public ScriptedModalCalls
{
public:
    QStringList defaultButtons;
    int execMessageBox(QMessageBox &box) override
    {
        // A box without a default button still adds an empty entry, so the list keeps one entry
        // per box.
        defaultButtons << (box.defaultButton() ? box.defaultButton()->text() : QString());
        return ScriptedModalCalls::execMessageBox(box);
    }
};

// A snapshot's folder name is its time down to the millisecond in fixed-width fields, so
// 20250301_09_30_15_123 is listed as 3/1/25 9:30 AM. OLDEST is the last millisecond of 2024, which
// sorts right only if the year counts first.
const QString NEWEST = QStringLiteral("20250301_09_30_15_123");
const QString MIDDLE = QStringLiteral("20250101_10_00_00_000");
const QString OLDEST = QStringLiteral("20241231_23_59_59_999");

// Makes missing parent folders. The file is closed on return, so its content can be read at once;
// a failed open leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("{}"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A backup folder with three earlier snapshots, this run's (empty) one and
// folders or files that are no snapshots.
QString makeBackupRoot()
{
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("backups"));
    const QDir dir(root);
    writeFile(dir.filePath(MIDDLE + QStringLiteral("/user_config")));
    // A snapshot counts without a user_config, and the next one even when its folder is empty.
    writeFile(dir.filePath(NEWEST + QStringLiteral("/appearance/Mine.json")));
    dir.mkpath(OLDEST);
    // This run's own folder must stay out of the history, as must notes and the plain file below,
    // which would come first by its name if files counted.
    dir.mkpath(BackupUtils::currentBackupName());
    dir.mkpath(QStringLiteral("notes"));
    writeFile(dir.filePath(QStringLiteral("20250401_00_00_00_000")));
    return root;
}

void storeBackupDir(const QString &root)
{
    // Set in memory and saved at once, so both agree and a dialog built afterwards has no pending
    // change to write.
    PreferencesData::get()->setGeneralBackupDir(root, false);
    PreferencesData::get()->save();
}

QString storedBackupDir()
{
    // A fresh QSettings, synced, shows what reached the store rather than what PreferencesData
    // holds in memory.
    QSettings settings;
    settings.sync();
    return settings.value(QStringLiteral("general.backup.dir")).toString();
}

} // namespace

void TstPreferencesBackup::initTestCase()
{
    // From here on file URLs opened through QDesktopServices reach openedUrl(), which is called by
    // name and must stay a slot.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    PreferencesData *prefs = PreferencesData::get();
    prefs->setGeneralAppearance(QStringLiteral("Light"), false);
    // Times below are shown in this locale's short form.
    prefs->setGeneralLanguage(QStringLiteral("en_US"), false);
    prefs->save();
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
}

void TstPreferencesBackup::init()
{
    m_root = makeBackupRoot();
    storeBackupDir(m_root);
    m_openedUrls.clear();
}

void TstPreferencesBackup::cleanup()
{
    // The dialog goes first, so it is no longer there to react when the preferences are reset.
    m_dialog.reset();
    PreferencesData::get()->reset();
}

void TstPreferencesBackup::historyNewestFirst()
{
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();

    QCOMPARE(child<QLineEdit>("lineEditBackupDirectory")->text(), m_root);
    // The root holds five folders and one file, yet only the three snapshots of earlier runs are
    // listed.
    QCOMPARE(historyTexts(), (QStringList{"3/1/25 9:30 AM", "1/1/25 10:00 AM", "12/31/24 11:59 PM"}));
    // The newest is selected without a click, which lets Restore and Delete start out enabled.
    QCOMPARE(child<QListView>("listViewBackupHistory")->currentIndex().row(), 0);
    QVERIFY(child<QPushButton>("btnRestoreBackup")->isEnabled());
    QVERIFY(child<QPushButton>("btnDeleteBackup")->isEnabled());
    QVERIFY(child<QPushButton>("btnOpenFolderBackup")->isEnabled());

    const QString fault = WidgetGrab::grabAndCheck(m_dialog.get(), WidgetGrab::folder(QStringLiteral("preferences")),
                                                   QStringLiteral("Backup-history"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstPreferencesBackup::emptyRootDisablesRestoreAndDelete()
{
    storeBackupDir(TestEnvironment::makeTempDir(QStringLiteral("empty-backups")));
    ScriptedModalCalls modal;
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();

    QVERIFY(historyTexts().isEmpty());
    QVERIFY(!child<QPushButton>("btnRestoreBackup")->isEnabled());
    QVERIFY(!child<QPushButton>("btnDeleteBackup")->isEnabled());
    // This button stays enabled with nothing selected, but a click then opens nothing and shows no
    // message.
    QVERIFY(child<QPushButton>("btnOpenFolderBackup")->isEnabled());
    QTest::mouseClick(child<QPushButton>("btnOpenFolderBackup"), Qt::LeftButton);
    QVERIFY(m_openedUrls.isEmpty());
    QVERIFY(modal.calls.isEmpty());
}

void TstPreferencesBackup::restoreAndDeleteAsk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("requested");
    // The answer is the text of the button that the script presses; the time in the question is
    // that of MIDDLE, in row 1.
    QTest::newRow("restore") << "btnRestoreBackup" << "Restore"
                             << "Do you want to restore from the backup \"<em>1/1/25 10:00 AM</em>\" now?" << true;
    QTest::newRow("restore cancelled") << "btnRestoreBackup" << "Cancel"
                                       << "Do you want to restore from the backup \"<em>1/1/25 10:00 AM</em>\" now?"
                                       << false;
    QTest::newRow("delete") << "btnDeleteBackup" << "Delete"
                            << "Do you want to delete the backup \"<em>1/1/25 10:00 AM</em>\" now?" << true;
    QTest::newRow("delete cancelled") << "btnDeleteBackup" << "Cancel"
                                      << "Do you want to delete the backup \"<em>1/1/25 10:00 AM</em>\" now?" << false;
}

void TstPreferencesBackup::restoreAndDeleteAsk()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, requested);
    BoxRecorder modal;
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    // Both signals are watched, so a click on one button that also fired the other would be
    // caught.
    QSignalSpy restores(SignalBus::get(), &SignalBus::restoreBackupRequested);
    QSignalSpy deletions(SignalBus::get(), &SignalBus::deleteBackupRequested);

    selectHistoryRow(1);
    // Queued before the click, because the box opens and is answered inside it.
    modal.answers << answer;
    QTest::mouseClick(child<QPushButton>(qPrintable(button)), Qt::LeftButton);

    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, question);
    // Cancel is the default, so pressing Enter by reflex neither restores nor deletes.
    QCOMPARE(modal.defaultButtons, QStringList{QStringLiteral("Cancel")});
    QSignalSpy &spy = button == QLatin1String("btnRestoreBackup") ? restores : deletions;
    QSignalSpy &other = button == QLatin1String("btnRestoreBackup") ? deletions : restores;
    QCOMPARE(other.count(), 0);
    QCOMPARE(spy.count(), requested ? 1 : 0);
    // The signal carries the snapshot's full path, not the time shown in the list.
    if (requested)
        QCOMPARE(spy.first().first().toString(), QDir(m_root).filePath(MIDDLE));
}

void TstPreferencesBackup::openFolderShowsTheSnapshot()
{
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    selectHistoryRow(2);
    QTest::mouseClick(child<QPushButton>("btnOpenFolderBackup"), Qt::LeftButton);
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl::fromLocalFile(QDir(m_root).filePath(OLDEST))});

    // A snapshot removed meanwhile is not opened.
    QVERIFY(QDir(QDir(m_root).filePath(OLDEST)).removeRecursively());
    QTest::mouseClick(child<QPushButton>("btnOpenFolderBackup"), Qt::LeftButton);
    // The earlier URL is still the only one: the row stays listed, so the page has to check the
    // folder at the click.
    QCOMPARE(m_openedUrls.size(), 1);
}

void TstPreferencesBackup::lastBackupTimeFollowsBackups()
{
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    auto *label = child<QLabel>("labelLastBackupTime");
    // This run's folder exists but is empty, so there is no backup to date yet.
    QCOMPARE(label->text(), QStringLiteral("Last backup time: N/A"));

    const QString userConfig = QDir(m_root).filePath(BackupUtils::currentBackupName() + QStringLiteral("/user_config"));
    writeFile(userConfig);
    // A fixed modification time makes the label predictable; 16:05 is shown as 4:05 PM.
    const QDateTime written(QDate(2025, 2, 3), QTime(16, 5));
    {
        QFile file(userConfig);
        // ReadWrite keeps the content, where WriteOnly would truncate it. The block closes the
        // file before the signal makes the page read its time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    emit SignalBus::get()->backupFinished();
    QCOMPARE(label->text(), QStringLiteral("Last backup time: 2/3/25 4:05 PM"));
}

void TstPreferencesBackup::typedFolderIsTakenOnlyOnClose()
{
    // Another folder with backups, already at the number of snapshots kept.
    const QString other = TestEnvironment::makeTempDir(QStringLiteral("other-backups"));
    // The bound is inclusive, so there is one folder more than MAX_HISTORY_COUNT; i = 7 gives
    // 20200101_00_00_00_007.
    for (int i = 0; i <= BackupUtils::MAX_HISTORY_COUNT; ++i)
        QDir(other).mkpath(QStringLiteral("20200101_00_00_00_%1").arg(i, 3, 10, QLatin1Char('0')));
    writeFile(QDir(other).filePath(QStringLiteral("20200101_00_00_00_000/user_config")));
    const int snapshots = BackupUtils::backupHistoryNames(other).size();

    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    auto *edit = child<QLineEdit>("lineEditBackupDirectory");
    // Entered key by key, so each unfinished path along the way passes through the field as when a
    // user types it.
    edit->clear();
    QTest::keyClicks(edit, other);

    // Typing proposes; nothing is stored, made or trimmed there yet.
    QCOMPARE(PreferencesData::get()->generalBackupDir(), m_root);
    QCOMPARE(storedBackupDir(), m_root);
    QVERIFY(!QFileInfo::exists(QDir(other).filePath(BackupUtils::currentBackupName())));
    QCOMPARE(BackupUtils::backupHistoryNames(other).size(), snapshots);
    QCOMPARE(backups.count(), 0);
    QCOMPARE(historyTexts().size(), 3);

    // Closing is what takes the folder: it is stored, backups are requested and the history is
    // read again from the new place.
    m_dialog->close();

    QCOMPARE(PreferencesData::get()->generalBackupDir(), other);
    QCOMPARE(storedBackupDir(), other);
    QVERIFY(!PreferencesData::get()->dirty());
    // One from the save, one more for the new folder.
    QCOMPARE(backups.count(), 2);
    QCOMPARE(historyTexts().size(), snapshots);

    // Showing and closing again changes nothing more.
    m_dialog->show();
    m_dialog->close();
    // The field now equals the stored folder, so a second close finds nothing to take.
    QCOMPARE(backups.count(), 2);
}

void TstPreferencesBackup::chosenEmptyFolderIsTakenWhenHidden_data()
{
    QTest::addColumn<bool>("closeIt");
    QTest::newRow("hidden") << false;
    QTest::newRow("closed") << true;
}

void TstPreferencesBackup::chosenEmptyFolderIsTakenWhenHidden()
{
    QFETCH(bool, closeIt);
    const QString chosen = TestEnvironment::makeTempDir(QStringLiteral("chosen"));
    ScriptedModalCalls modal;
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);

    modal.answers << chosen;
    QTest::mouseClick(child<QPushButton>("btnBrowseBackupDirectory"), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("Select Data Backup Directory"));
    // The picker starts in the folder in use, and its result only fills the field until the dialog
    // goes away.
    QCOMPARE(modal.calls.first().dir, m_root);
    QCOMPARE(child<QLineEdit>("lineEditBackupDirectory")->text(), chosen);
    QCOMPARE(storedBackupDir(), m_root);

    if (closeIt)
        m_dialog->close();
    else
        m_dialog->hide();

    QCOMPARE(storedBackupDir(), chosen);
    // One request from saving the preference and one for the new folder, whichever way the dialog
    // went away.
    QCOMPARE(backups.count(), 2);
    QVERIFY(historyTexts().isEmpty());
}

void TstPreferencesBackup::unusableFolderIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("warned");
    QTest::newRow("relative") << "backups/here" << true;
    // A marker, not a path: the test replaces it with the path of a real file, which exists only
    // once the test runs.
    QTest::newRow("a file") << "FILE" << true;
    // An emptied field is refused without a warning, and the old folder comes back.
    QTest::newRow("empty") << "" << false;
}

void TstPreferencesBackup::unusableFolderIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, warned);
    if (typed == QLatin1String("FILE")) {
        typed = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("plain.txt"));
        writeFile(typed);
    }
    ScriptedModalCalls modal;
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    auto *edit = child<QLineEdit>("lineEditBackupDirectory");
    edit->setText(typed);

    m_dialog->close();

    QCOMPARE(storedBackupDir(), m_root);
    QCOMPARE(PreferencesData::get()->generalBackupDir(), m_root);
    QCOMPARE(backups.count(), 0);
    QCOMPARE(modal.calls.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(modal.calls.first().kind, QStringLiteral("warning"));
        QVERIFY(modal.calls.first().text.contains(typed));
    }
    // After a refusal the field shows the folder still in use, so the next close has nothing to
    // refuse.
    QCOMPARE(edit->text(), m_root);
    // The relative path must not have been made under the working directory either.
    QVERIFY(!QFileInfo::exists(QStringLiteral("backups/here")));
}

void TstPreferencesBackup::untouchedFieldNeverRevertsAnotherWindowsChoice()
{
    // The main window's dialog, shown once and closed, and one from the welcome page.
    PreferencesDialog kept(nullptr);
    kept.show();
    kept.close();
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    const QString chosen = TestEnvironment::makeTempDir(QStringLiteral("chosen"));
    child<QLineEdit>("lineEditBackupDirectory")->setText(chosen);
    m_dialog->close();
    QCOMPARE(storedBackupDir(), chosen);

    auto *keptEdit = kept.findChild<QLineEdit *>(QStringLiteral("lineEditBackupDirectory"));
    // The closed dialog's field must follow the change. If it still held m_root, showing and
    // closing it would take that as a new choice and write it back.
    QCOMPARE(keptEdit->text(), chosen);
    kept.show();
    kept.close();
    QCOMPARE(storedBackupDir(), chosen);
    QCOMPARE(PreferencesData::get()->generalBackupDir(), chosen);
}

void TstPreferencesBackup::restoreFinishedRefillsEveryPage()
{
    const QString restoredRoot = TestEnvironment::makeTempDir(QStringLiteral("restored"));
    writeFile(QDir(restoredRoot).filePath(NEWEST + QStringLiteral("/user_config")));
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    QSignalSpy textSizeAnnounced(PreferencesData::get(), &PreferencesData::editorTextSizeChanged);
    QSignalSpy lineNumbersAnnounced(PreferencesData::get(), &PreferencesData::editorShowLineNumberChanged);
    // The opposite of the current value, so the check box has to change whatever the default is.
    const bool lineNumbers = !PreferencesData::get()->editorShowLineNumber();

    // What a restore does: preferences applied without signals, then saved.
    PreferencesData *prefs = PreferencesData::get();
    // JSON names use underscores where the settings keys use dots, as in editor_text_size and
    // editor.text.size.
    QJsonObject restored = prefs->toJsonObject();
    restored.insert(QStringLiteral("editor_text_size"), 20);
    restored.insert(QStringLiteral("editor_show_line_number"), lineNumbers);
    prefs->fromJsonObject(restored);
    prefs->save();
    // The new root travels only in this signal, not in the JSON above, so handling the signal has
    // to store it.
    emit SignalBus::get()->restoreBackupFinished(restoredRoot);

    QCOMPARE(storedBackupDir(), restoredRoot);
    QCOMPARE(child<QLineEdit>("lineEditBackupDirectory")->text(), restoredRoot);
    QCOMPARE(historyTexts(), QStringList{QStringLiteral("3/1/25 9:30 AM")});
    QCOMPARE(child<CustomComboBox>("comboTextSize")->currentItem().itemText(), QStringLiteral("20"));
    QCOMPARE(prefs->editorTextSize(), 20);
    QCOMPARE(child<CustomCheckBox>("checkboxShowLineNumber")->checked(), lineNumbers);
    // The refilled lists announce their restored values; check boxes are only shown.
    QCOMPARE(textSizeAnnounced.count(), 1);
    QCOMPARE(lineNumbersAnnounced.count(), 0);
    QVERIFY(!prefs->dirty());
    // The restore had saved the preferences: only the new folder asks for a backup.
    QCOMPARE(backups.count(), 1);
}

void TstPreferencesBackup::deleteFinishedRefillsHistory()
{
    m_dialog = std::make_unique<PreferencesDialog>(nullptr);
    showBackupPage();
    QVERIFY(QDir(QDir(m_root).filePath(NEWEST)).removeRecursively());
    // The page does not watch the folder: the deleted snapshot stays listed until the signal
    // arrives.
    QCOMPARE(historyTexts().size(), 3);

    emit SignalBus::get()->deleteBackupFinished();

    QCOMPARE(historyTexts(), (QStringList{"1/1/25 10:00 AM", "12/31/24 11:59 PM"}));
    // The selected snapshot is gone, so the selection moves to the newest one left.
    QCOMPARE(child<QListView>("listViewBackupHistory")->currentIndex().row(), 0);
}

QUILLORY_TEST_MAIN_GUI(TstPreferencesBackup)
#include "tst_preferencesbackup.moc"
