/*
 * Drives the appearance editor through its widgets and through saveAppearance(), and checks what a
 * save leaves behind. A successful save writes a JSON file into the user's appearance folder,
 * registers the scheme, makes it the preferred one and sends signals on SignalBus; a refused or
 * failed save shows a message and leaves these as they were. The folder, the registered schemes
 * and the preferences are shared by the tests, so init() returns the preference to Light and the
 * tests save under different names. The remaining tests cover undo, highlighting and pictures in
 * both built-in appearances.
 */
#include "app/appearanceedit/AppearanceEditDialog.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/PathUtils.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

class TestAppearanceEditDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savingACopyWritesItAndMakesItCurrent();
    void refusedNames_data();
    void refusedNames();
    void jsonErrorIsShown();
    void arrayIsAccepted();
    void failedWriteIsReportedAndChangesNothing();
    void savingAgainReparsesTheRegisteredScheme();
    void undoOnlyReachesTheFocusedEditor();
    void textIsHighlightedInTheThemeAtOnce();
    void grabLightAndDark();

private:
    // The child widgets the tests work with. The pointers belong to the dialog, so a Form must not
    // be used after its dialog is gone.
    struct Form
    {
        QLineEdit *name;
        QPlainTextEdit *editor;
        QPushButton *apply;
        QWidget *msgPanel;
        QLabel *message;
    };
    // Finds the widgets by object name, so the strings must match the dialog's names letter for
    // letter, "msgPanal" included. The button box is used without a null check to reach its Ok
    // button, which the dialog shows as "Apply".
    static Form formOf(AppearanceEditDialog &dialog)
    {
        return Form{dialog.findChild<QLineEdit *>(QStringLiteral("lineEditName")),
                    dialog.findChild<QPlainTextEdit *>(QStringLiteral("codeEditor")),
                    dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok),
                    dialog.findChild<QWidget *>(QStringLiteral("msgPanal")),
                    dialog.findChild<QLabel *>(QStringLiteral("labelMsg"))};
    }
    // Hidden entries are listed too; otherwise a file such as ".hidden.json" could be written
    // without the comparison in refusedNames() noticing. "." and ".." are left out.
    static QStringList userFiles()
    {
        return QDir(PathUtils::customAppearanceDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The text of the built-in Dark scheme, used as valid input whose effect can be seen, because
    // the result must report isDark().
    static QString darkJson() { return Appearance::get(QStringLiteral("Dark"))->jsonStr(); }
};

void TestAppearanceEditDialog::initTestCase()
{
    // What the main window does when the preferred appearance changes.
    connect(PreferencesData::get(), &PreferencesData::generalAppearanceChanged, this,
            [] { Appearance::loadFromPreferences(); });
}

// Runs before each test function and each data row. A successful save leaves its own scheme as the
// preferred one, while the tests on refused and failed saves expect to find "Light" unchanged.
void TestAppearanceEditDialog::init()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), true);
}

void TestAppearanceEditDialog::savingACopyWritesItAndMakesItCurrent()
{
    AppearanceEditDialog dialog(QStringLiteral("Dark (Copy)"), darkJson());
    dialog.show();
    const Form form = formOf(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Appearance"));
    QCOMPARE(form.apply->text(), QStringLiteral("Apply"));
    QVERIFY(form.apply->isEnabled());
    QVERIFY(form.msgPanel->isHidden());

    // The spies are created after the dialog is set up and just before the click, so the counts of
    // one below belong to this save alone.
    QSignalSpy modified(SignalBus::get(), &SignalBus::appearanceModified);
    QSignalSpy backup(SignalBus::get(), &SignalBus::backupRequested);
    QTest::mouseClick(form.apply, Qt::LeftButton);

    const QString path = QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("Dark (Copy).json"));
    QVERIFY(QFileInfo(path).isFile());
    // The text is stored exactly as given, without being parsed and written out again in another
    // layout.
    QCOMPARE(FileUtils::readFileToString(path), darkJson());
    QVERIFY(Appearance::names().contains(QStringLiteral("Dark (Copy)")));
    QVERIFY(!Appearance::get(QStringLiteral("Dark (Copy)"))->isBuiltIn());
    QCOMPARE(PreferencesData::get()->generalAppearance(), QStringLiteral("Dark (Copy)"));
    // The current appearance is the very object registered under the new name, not a second one
    // with the same content.
    QCOMPARE(Appearance::current(), Appearance::get(QStringLiteral("Dark (Copy)")));
    QVERIFY(Appearance::current()->isDark());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.first().first().toString(), QStringLiteral("Dark (Copy)"));
    QCOMPARE(backup.count(), 1);
    // Applying does not close the dialog, so the user can go on editing.
    QVERIFY(dialog.isVisible());

    // Disabled after saving; a new name alone does not enable it, a text change does.
    QVERIFY(!form.apply->isEnabled());
    form.name->setText(QStringLiteral("Dark (Copy 2)"));
    QVERIFY(!form.apply->isEnabled());
    form.editor->setFocus();
    // Ctrl+End moves to the end of the text, so the space lands behind the JSON and leaves it
    // valid while still counting as a change.
    QTest::keyClick(form.editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(form.editor, Qt::Key_Space);
    QVERIFY(form.apply->isEnabled());
}

void TestAppearanceEditDialog::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // The message quotes the refused name in place of %1; the rows below fill it in with their own
    // name.
    const QString badName = QStringLiteral("'%1' cannot be used as an appearance name: it must not begin with a dot "
                                           "nor contain a slash or a backslash");
    QTest::newRow("built-in") << QStringLiteral("Light")
                              << QStringLiteral("'Light' is a system appearance, please choose a new appearance name");
    QTest::newRow("empty") << QString() << QStringLiteral("Please enter an appearance name");
    // A name made of blanks counts as empty and gets the same message as no name.
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("Please enter an appearance name");
    // Breaks both parts of the rule, with a leading dot and a slash. The rows after it break one
    // part each: ".." and ".hidden" the dot, "a/b" the slash, "a\b" the backslash.
    QTest::newRow("parent folder") << QStringLiteral("../outside") << badName.arg(QStringLiteral("../outside"));
    QTest::newRow("dot dot") << QStringLiteral("..") << badName.arg(QStringLiteral(".."));
    QTest::newRow("hidden") << QStringLiteral(".hidden") << badName.arg(QStringLiteral(".hidden"));
    QTest::newRow("slash") << QStringLiteral("a/b") << badName.arg(QStringLiteral("a/b"));
    QTest::newRow("backslash") << QStringLiteral("a\\b") << badName.arg(QStringLiteral("a\\b"));
}

void TestAppearanceEditDialog::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QStringList before = userFiles();
    // A name such as "../outside" would put its file beside the appearance folder, where
    // userFiles() does not look, so the parent folder is listed before and after as well.
    const QStringList outsideBefore = QDir(PathUtils::customAppearanceDir() + QStringLiteral("/..")).entryList();
    AppearanceEditDialog dialog(name, darkJson());
    dialog.show();
    const Form form = formOf(dialog);
    QSignalSpy backup(SignalBus::get(), &SignalBus::backupRequested);
    QSignalSpy modified(SignalBus::get(), &SignalBus::appearanceModified);

    // Called directly and not through the button, so that the returned value can be checked along
    // with the message.
    QVERIFY(!dialog.saveAppearance());
    QVERIFY(form.msgPanel->isVisible());
    QVERIFY(form.message->isVisible());
    QCOMPARE(form.message->text(), message);
    QCOMPARE(userFiles(), before);
    QCOMPARE(QDir(PathUtils::customAppearanceDir() + QStringLiteral("/..")).entryList(), outsideBefore);
    // A refusal must not touch the preference or send either signal: no backup is asked for when
    // nothing was saved.
    QCOMPARE(PreferencesData::get()->generalAppearance(), QStringLiteral("Light"));
    QCOMPARE(backup.count(), 0);
    QCOMPARE(modified.count(), 0);
    // The button stays enabled, so the user can correct the name and apply again.
    QVERIFY(form.apply->isEnabled());
}

void TestAppearanceEditDialog::jsonErrorIsShown()
{
    // The comma before the closing brace makes this invalid JSON.
    const QString text = QStringLiteral("{\"foreground\": \"#101010\",}");
    QJsonParseError expected;
    // The expected message is taken from Qt's own parser and not written out here, so the test
    // does not depend on the wording of the Qt version in use.
    QJsonDocument::fromJson(text.toUtf8(), &expected);
    QVERIFY(expected.error != QJsonParseError::NoError);

    AppearanceEditDialog dialog(QStringLiteral("Broken"), text);
    dialog.show();
    const Form form = formOf(dialog);
    QTest::mouseClick(form.apply, Qt::LeftButton);
    QVERIFY(form.msgPanel->isVisible());
    QCOMPARE(form.message->text(), expected.errorString());
    // The syntax is checked before anything is stored: neither a file nor a registered name is
    // left from the failed attempt.
    QVERIFY(!QFileInfo::exists(QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("Broken.json"))));
    QVERIFY(!Appearance::names().contains(QStringLiteral("Broken")));

    // Mending the text and saving again clears the message.
    form.editor->setPlainText(darkJson());
    // The same dialog and the same name are used again, so a failed attempt must not block a later
    // one.
    QTest::mouseClick(form.apply, Qt::LeftButton);
    QVERIFY(form.msgPanel->isHidden());
    QVERIFY(QFileInfo::exists(QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("Broken.json"))));
}

// An array is a valid JSON document, though it has no named colours. A save asks for JSON that
// parses, not for an object at the top level.
void TestAppearanceEditDialog::arrayIsAccepted()
{
    AppearanceEditDialog dialog(QStringLiteral("Just An Array"), QStringLiteral("[1, 2]"));
    QVERIFY(dialog.saveAppearance());
    QVERIFY(Appearance::names().contains(QStringLiteral("Just An Array")));
}

void TestAppearanceEditDialog::failedWriteIsReportedAndChangesNothing()
{
    // A folder where the file would go: the write cannot replace it.
    const QString blocked = QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("Blocked.json"));
    QVERIFY(QDir().mkpath(blocked));
    AppearanceEditDialog dialog(QStringLiteral("Blocked"), darkJson());
    dialog.show();
    const Form form = formOf(dialog);
    QSignalSpy backup(SignalBus::get(), &SignalBus::backupRequested);

    QVERIFY(!dialog.saveAppearance());
    QVERIFY(form.message->isVisible());
    // The path is shown with the platform's own separators, so on Windows the message holds
    // backslashes.
    QCOMPARE(form.message->text(),
             QStringLiteral("The appearance could not be saved to \"%1\".").arg(QDir::toNativeSeparators(blocked)));
    // The scheme is not registered either, so a name never appears in the list without its file
    // having been written.
    QVERIFY(!Appearance::names().contains(QStringLiteral("Blocked")));
    QCOMPARE(PreferencesData::get()->generalAppearance(), QStringLiteral("Light"));
    QCOMPARE(backup.count(), 0);
    // Still possible to try again.
    QVERIFY(form.apply->isEnabled());
}

void TestAppearanceEditDialog::savingAgainReparsesTheRegisteredScheme()
{
    AppearanceEditDialog first(QStringLiteral("Mine"), darkJson());
    QVERIFY(first.saveAppearance());
    // Kept to compare addresses after the second save. Code that holds a pointer to a registered
    // scheme relies on it staying valid when the scheme is edited.
    Appearance *registered = Appearance::get(QStringLiteral("Mine"));
    QVERIFY(registered->isDark());

    const QString light = Appearance::get(QStringLiteral("Light"))->jsonStr();
    // A new dialog with a name that is already in use: a user's own scheme may be overwritten,
    // unlike a built-in one, which refusedNames() shows being refused.
    AppearanceEditDialog second(QStringLiteral("Mine"), light);
    QVERIFY(second.saveAppearance());
    // The object is the same but its content has changed from dark to light, so the scheme was
    // parsed again in place and not replaced.
    QCOMPARE(Appearance::get(QStringLiteral("Mine")), registered);
    QVERIFY(!registered->isDark());
    QCOMPARE(FileUtils::readFileToString(QDir(PathUtils::customAppearanceDir()).filePath(QStringLiteral("Mine.json"))),
             light);
}

void TestAppearanceEditDialog::undoOnlyReachesTheFocusedEditor()
{
    AppearanceEditDialog dialog(QStringLiteral("Undo"), QStringLiteral("{}"));
    dialog.show();
    // A widget has the keyboard focus only while its window is active, and the focus decides below
    // who reacts to undo.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const Form form = formOf(dialog);
    form.editor->setFocus();
    QTest::keyClick(form.editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form.editor, QStringLiteral(" "));
    QCOMPARE(form.editor->toPlainText(), QStringLiteral("{} "));

    form.name->setFocus();
    // The signal goes out on the shared bus and names no target, so the dialog has to look at the
    // focus itself. With the cursor in the name field, the typed space must stay in the editor.
    emit SignalBus::get()->undoMenuSelected();
    QCOMPARE(form.editor->toPlainText(), QStringLiteral("{} "));

    form.editor->setFocus();
    // Now the editor has the focus, and the same signal takes back the space: "{} " becomes "{}".
    emit SignalBus::get()->undoMenuSelected();
    QCOMPARE(form.editor->toPlainText(), QStringLiteral("{}"));
}

void TestAppearanceEditDialog::textIsHighlightedInTheThemeAtOnce()
{
    // Before the delayed re-highlight: every character already has a visible
    // colour of the appearance's theme.
    AppearanceEditDialog dialog(QStringLiteral("Light (Copy)"), QStringLiteral("{\n}\n"));
    const QTextBlock first = formOf(dialog).editor->document()->firstBlock();
    // These are the formats laid over the text for display, which are kept in the block's layout
    // and apart from the document's own character formats. The first block holds just "{", so a
    // single range is enough to cover it.
    const QVector<QTextLayout::FormatRange> ranges = first.layout()->formats();
    QVERIFY(!ranges.isEmpty());
    for (const QTextLayout::FormatRange &range : ranges) {
        const QColor colour = range.format.foreground().color();
        // Alpha 255 is fully opaque. A colour with alpha 0 would leave the text there but unseen
        // until the later re-highlight.
        QVERIFY2(colour.alpha() == 255, qPrintable(colour.name(QColor::HexArgb)));
    }
}

void TestAppearanceEditDialog::grabLightAndDark()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("appearanceedit"));
    // The delay is shared by the dialogs and is set before they are built. The short wait in the
    // loop relies on it.
    AppearanceEditDialog::setRehighlightDelay(5);
    for (const QString &scheme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        PreferencesData::get()->setGeneralAppearance(scheme, true);
        emit PreferencesData::get()->currentAppearanceChanged();
        AppearanceEditDialog dialog(scheme + QStringLiteral(" (Copy)"), Appearance::get(scheme)->jsonStr());
        dialog.show();
        // The highlighting in the appearance's theme is applied after a moment.
        QTest::qWait(30);
        QString fault = WidgetGrab::grabAndCheck(&dialog, folder, scheme + QStringLiteral("_fresh"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // "Light" is a built-in name, so the save is refused and the second picture shows the
        // dialog with its message panel open.
        formOf(dialog).name->setText(QStringLiteral("Light"));
        dialog.saveAppearance();
        fault = WidgetGrab::grabAndCheck(&dialog, folder, scheme + QStringLiteral("_refused"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

QUILLORY_TEST_MAIN_GUI(TestAppearanceEditDialog)
#include "tst_appearanceeditdialog.moc"
