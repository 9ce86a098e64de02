/*
 * Checks what the export dialogs show, store, refuse and hand on. The save dialogs take a proposed
 * name and a pointer through which the chosen path comes back once they are accepted; the project
 * dialogs take a Project record and start an export or emit a request. Remembered choices go
 * through UserRecentChoice into QSettings, and init() removes them before each test, so every test
 * starts from the defaults. Questions asked by the dialogs are answered by ScriptedModalCalls in
 * the order the answers were queued.
 */
#include "WorkerTestSupport.h"
#include "app/export/ExportAsPdfFilesDialog.h"
#include "app/export/ExportAsWebsiteDialog.h"
#include "app/export/SaveAsPdfDialog.h"
#include "app/export/SaveAsPictureDialog.h"
#include "app/export/UserRecentChoice.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/controls/CustomRadioBox.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/Project.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// The remembered export choices, the save-as dialogs of the preview and the
// project export dialogs.
class TstExportDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void freshStoreGivesDefaults();
    void storedValuesReadBack();
    void pdfDialogFirstUse();
    void pictureDialogFirstUse();
    void fileNameCleaned_data();
    void fileNameCleaned();
    void blanksRefused_data();
    void blanksRefused();
    void existingFileAsksBeforeReplacing();
    void customisedMarginsStored();
    void mobileDefaultMarginsStoreMarker();
    void deviceClickResetsPreset();
    void cancelKeepsDeviceChoice();
    void marginFieldTakesDigitsOnly();
    void neverExportedProjectProposesOutput();
    void browsedFolder_data();
    void browsedFolder();
    void perDocumentExportAsks();
    void mergedRecordOpensMerged();
    void websiteQuestion_data();
    void websiteQuestion();
    void websiteRefusesUnsafeFolder();
    void blankFolderRefused();
    void screenshots();

private:
    static SvgButton *button(QWidget *dialog, const char *name);
    static Project projectAt(const QString &path);
};

// The light scheme is chosen before Appearance::current() is called, so the pictures taken at the
// end do not depend on a stored setting.
void TstExportDialogs::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    // Exports start on the desktop when there is one (else in the home folder).
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
}

// Removing the stored keys is enough to reset the choices, because UserRecentChoice reads the
// store at each call and keeps no values of its own. Other settings, such as the appearance chosen
// in initTestCase(), are left alone. allKeys() returns a separate list, so removing keys inside
// the loop does not disturb it.
void TstExportDialogs::init()
{
    QSettings settings;
    for (const QString &key : settings.allKeys()) {
        if (key.startsWith(QLatin1String("user.recent.")))
            settings.remove(key);
    }
}

// Searches the whole tree of children by object name and gives null when there is none.
// pictureDialogFirstUse() uses that null to show that a control is absent; elsewhere the name has
// to exist.
SvgButton *TstExportDialogs::button(QWidget *dialog, const char *name)
{
    return dialog->findChild<SvgButton *>(QLatin1String(name));
}

// The record gets its full path set explicitly, and everything else keeps the defaults of a
// project that was never exported.
Project TstExportDialogs::projectAt(const QString &path)
{
    Project project(path);
    project.setFullPath(path);
    return project;
}

// Runs on the emptied store. The margin index of -1 means that nothing was remembered, which
// differs from a stored 0. PDF and picture start from different devices, the desktop for one and
// mobile for the other.
void TstExportDialogs::freshStoreGivesDefaults()
{
    const UserRecentChoice *choice = UserRecentChoice::get();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QCOMPARE(int(choice->newDocumentType()), 3);
    QCOMPARE(int(choice->newLocationOnFolder()), 2);
    QCOMPARE(int(choice->newLocationOnFile()), 2);
    QCOMPARE(choice->pdfLocation(), desktop);
    QCOMPARE(choice->pdfUsePreviewStyle(), true);
    QCOMPARE(choice->pdfForDesktop(), true);
    QCOMPARE(choice->pdfForTablet(), false);
    QCOMPARE(choice->pdfForMobile(), false);
    QCOMPARE(choice->pdfLayoutPortrait(), true);
    QCOMPARE(choice->pdfMarginsIndex(), -1);
    QCOMPARE(choice->pdfMarginsPx(), QMargins(0, 0, 0, 0));
    QCOMPARE(choice->pictureLocation(), desktop);
    QCOMPARE(choice->pictureForDesktop(), false);
    QCOMPARE(choice->pictureForTablet(), false);
    QCOMPARE(choice->pictureForMobile(), true);
    QCOMPARE(choice->pictureMarginsIndex(), -1);
    QCOMPARE(choice->pictureMarginsPx(), QMargins(0, 0, 0, 0));
    QCOMPARE(choice->exportOpenPdfFile(), false);
    QCOMPARE(choice->exportOpenPdfFolder(), false);
    QCOMPARE(choice->exportOpenPicture(), false);
    QCOMPARE(choice->exportOpenHomePage(), false);
    QCOMPARE(choice->exportOpenSiteFolder(), false);
}

// Values written through the object can be read from QSettings under their keys, and the other way
// round. QMargins takes left, top, right, bottom, so 5 is stored as the left and 8 as the bottom
// margin.
void TstExportDialogs::storedValuesReadBack()
{
    UserRecentChoice *choice = UserRecentChoice::get();
    choice->setPdfMarginsPx(QMargins(5, 6, 7, 8));
    QCOMPARE(choice->pdfMarginsPx(), QMargins(5, 6, 7, 8));
    // The picture margins are kept apart from the PDF margins.
    QCOMPARE(choice->pictureMarginsPx(), QMargins(0, 0, 0, 0));
    choice->setPictureMarginsPx(QMargins(1, 2, 3, 4));
    QCOMPARE(choice->pdfMarginsPx(), QMargins(5, 6, 7, 8));
    QCOMPARE(QSettings().value(UserRecentChoice::PDF_MARGIN_LEFT).toInt(), 5);
    QCOMPARE(QSettings().value(UserRecentChoice::PDF_MARGIN_BOTTOM).toInt(), 8);

    QSettings().setValue(UserRecentChoice::PDF_MARGIN_INDEX, QStringLiteral("text"));
    // The default of -1 applies only when the key is absent. A stored text that is not a number
    // converts to 0, and that 0 is what comes back.
    QCOMPARE(choice->pdfMarginsIndex(), 0);

    // The second object sees a value set later through the first one, so the state lies in the
    // settings and not in the instance.
    UserRecentChoice own(choice);
    choice->setPdfForTablet(true);
    QVERIFY(own.pdfForTablet());
}

// The dialog is never shown here, so visibility is asked with isVisibleTo(), which tells whether a
// child would be visible if the dialog were. Plain isVisible() would be false for everything.
void TstExportDialogs::pdfDialogFirstUse()
{
    QString path;
    SaveAsPdfDialog dialog(QStringLiteral("Notes"), &path);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Save as PDF"));
    QCOMPARE(dialog.fileNameEdit()->text(), QStringLiteral("Notes"));
    QCOMPARE(dialog.locationEdit()->text(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QVERIFY(button(&dialog, "btnDeviceDesktop")->checked());
    QVERIFY(!button(&dialog, "btnDeviceTablet")->checked());
    QVERIFY(!button(&dialog, "btnDeviceMobile")->checked());
    QVERIFY(button(&dialog, "btnLayoutPortrait")->checked());
    QVERIFY(!button(&dialog, "btnLayoutLandscape")->checked());
    QVERIFY(dialog.findChild<CustomCheckBox *>("checkboxFollowPreviewStyle")->checked());
    // Nothing is remembered yet, the stored index being -1, and the box shows its first entry
    // instead. The final check makes sure that this fallback is not written back as if the user
    // had chosen it.
    QCOMPARE(dialog.marginsComboBox()->currentIndex(), 0);
    QCOMPARE(dialog.marginsComboBox()->model()->itemTextOfIndex(0), QStringLiteral("None"));
    QCOMPARE(dialog.marginsComboBox()->model()->itemTextOfIndex(4), QStringLiteral("Customised"));
    QVERIFY(dialog.customMarginsPanel()->isVisibleTo(&dialog));
    for (const char *field : {"lineEditMarginLeft", "lineEditMarginTop", "lineEditMarginRight", "lineEditMarginBottom"})
        QCOMPARE(dialog.findChild<QLineEdit *>(field)->text(), QStringLiteral("0"));
    QVERIFY(!dialog.errorLabel()->isVisibleTo(&dialog));
    // Filling the controls wrote nothing.
    QCOMPARE(UserRecentChoice::get()->pdfMarginsIndex(), -1);
}

// The picture dialog shares its base with the PDF one but has no orientation buttons and no
// preview style box, which the null results confirm. With mobile selected, the entry at index 4 is
// called Default and not Customised.
void TstExportDialogs::pictureDialogFirstUse()
{
    QString path;
    SaveAsPictureDialog dialog(QStringLiteral("Notes"), &path);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Save as Picture"));
    QVERIFY(button(&dialog, "btnDeviceMobile")->checked());
    QVERIFY(!button(&dialog, "btnDeviceDesktop")->checked());
    QVERIFY(!button(&dialog, "btnLayoutPortrait"));
    QVERIFY(!dialog.findChild<CustomCheckBox *>("checkboxFollowPreviewStyle"));
    QCOMPARE(dialog.marginsComboBox()->model()->itemTextOfIndex(4), QStringLiteral("Default"));
    QCOMPARE(dialog.marginsComboBox()->currentIndex(), 0);
}

// Slashes and colons become underscores, so a typed name cannot lead into another folder: ../up
// turns into .._up.png. Runs of blanks shrink to one. An extension that is already there is
// recognised in any letter case and kept as typed, otherwise the dialog's own is added.
void TstExportDialogs::fileNameCleaned_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("slash and colon") << true << "a/b:c" << "a_b_c.pdf";
    QTest::newRow("capital extension kept") << true << "Report.PDF" << "Report.PDF";
    QTest::newRow("extension added") << true << "My  notes" << "My notes.pdf";
    QTest::newRow("picture") << false << "a/b:c" << "a_b_c.png";
    QTest::newRow("climbing up stays inside") << false << "../up" << ".._up.png";
}

void TstExportDialogs::fileNameCleaned()
{
    QFETCH(bool, pdf);
    QFETCH(QString, typed);
    QFETCH(QString, fileName);
    const QString folder = WorkerTest::makeProject({}, QStringLiteral("export"));
    // The path is declared before the dialog that holds a pointer to it, so it also outlives that
    // dialog when the test ends.
    QString path;
    std::unique_ptr<SaveAsFileDialog> dialog;
    if (pdf)
        dialog.reset(new SaveAsPdfDialog(typed, &path));
    else
        dialog.reset(new SaveAsPictureDialog(typed, &path));
    dialog->locationEdit()->setText(folder);
    dialog->okButton()->click();
    // The dialog works without having been shown, so the outcome is read from its result and not
    // from its visibility.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(path, QDir(folder).filePath(fileName));
    // Accepting also remembers the folder, each kind of dialog under its own setting.
    QCOMPARE(pdf ? UserRecentChoice::get()->pdfLocation() : UserRecentChoice::get()->pictureLocation(), folder);
}

// Only one of the two inputs is blank in each row, so the message can be traced to that input.
// Blanks alone count as nothing given.
void TstExportDialogs::blanksRefused_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("pdf name") << true << "   " << "/tmp" << "Please specify a PDF file name";
    QTest::newRow("pdf folder") << true << "a" << "  " << "Please specify a directory to save the PDF";
    QTest::newRow("picture name") << false << "" << "/tmp" << "Please specify a picture file name";
    QTest::newRow("picture folder") << false << "a" << "" << "Please specify a directory to save the picture";
}

// The name comes in through the constructor, while the folder overwrites the proposed one. A
// refusal leaves the dialog open with its message and the caller's path empty, which is how the
// caller can tell that nothing was chosen.
void TstExportDialogs::blanksRefused()
{
    QFETCH(bool, pdf);
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QString path;
    std::unique_ptr<SaveAsFileDialog> dialog;
    if (pdf)
        dialog.reset(new SaveAsPdfDialog(name, &path));
    else
        dialog.reset(new SaveAsPictureDialog(name, &path));
    dialog->show();
    dialog->locationEdit()->setText(folder);
    dialog->okButton()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->errorLabel()->text(), message);
    QVERIFY(dialog->errorLabel()->isVisible());
    QVERIFY(path.isEmpty());
}

// The dialog adds the extension before it looks for the file, so the name Notes meets the existing
// Notes.pdf. The question names the full path.
void TstExportDialogs::existingFileAsksBeforeReplacing()
{
    const QString folder = WorkerTest::makeProject({"Notes.pdf"}, QStringLiteral("export"));
    const QString existing = QDir(folder).filePath("Notes.pdf");
    QString path;
    SaveAsPdfDialog dialog(QStringLiteral("Notes"), &path);
    dialog.show();
    dialog.locationEdit()->setText(folder);
    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("Cancel");
    dialog.okButton()->click();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text,
             QStringLiteral("The file \"<em>%1</em>\" already exists. Do you want to replace it?").arg(existing));
    // Cancelling the question goes back to the dialog with its entries intact. It is not an error,
    // so no message appears, and the path is not written until the user agrees to replace the
    // file.
    QVERIFY(dialog.isVisible());
    QVERIFY(path.isEmpty());
    QVERIFY(!dialog.errorLabel()->isVisible());

    // The first answer has been used up, so this one serves the second click.
    modal.answers << QStringLiteral("Replace");
    dialog.okButton()->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(path, existing);
    // OK is disabled once the dialog has been accepted, so a second click cannot start the same
    // save again.
    QVERIFY(!dialog.okButton()->isEnabled());
}

void TstExportDialogs::customisedMarginsStored()
{
    QString path;
    SaveAsPdfDialog dialog(QStringLiteral("Notes"), &path);
    dialog.show();
    dialog.locationEdit()->setText(WorkerTest::makeProject({}, QStringLiteral("export")));
    dialog.marginsComboBox()->setCurrentIndex(4, true);
    QVERIFY(dialog.customMarginsPanel()->isVisible());
    QLineEdit *left = dialog.findChild<QLineEdit *>("lineEditMarginLeft");
    // The field opens with a 0 in it; without clearing, the typed digits would be added to that.
    left->clear();
    QTest::keyClicks(left, "15");
    dialog.okButton()->click();
    QVERIFY(!path.isEmpty());
    // The index and the four values are stored separately. The three fields that were not touched
    // keep their 0, which gives margins of 15, 0, 0, 0.
    QCOMPARE(UserRecentChoice::get()->pdfMarginsIndex(), 4);
    QCOMPARE(UserRecentChoice::get()->pdfMarginsPx(), QMargins(15, 0, 0, 0));
    // The picture margins are untouched.
    QCOMPARE(UserRecentChoice::get()->pictureMarginsIndex(), -1);
}

// OK is never pressed in this test: the device, the preset and the margins are stored as soon as
// they are chosen.
void TstExportDialogs::mobileDefaultMarginsStoreMarker()
{
    QString path;
    SaveAsPdfDialog dialog(QStringLiteral("Notes"), &path);
    dialog.show();
    QTest::mouseClick(button(&dialog, "btnDeviceMobile"), Qt::LeftButton);
    QVERIFY(UserRecentChoice::get()->pdfForMobile());
    QVERIFY(!UserRecentChoice::get()->pdfForDesktop());
    // The device's preset is current and stored.
    QCOMPARE(dialog.marginsComboBox()->currentIndex(), 1);
    // Choosing the mobile device selects the entry at index 1 and stores its 10 pixels for each
    // side.
    QCOMPARE(UserRecentChoice::get()->pdfMarginsPx(), QMargins(10, 10, 10, 10));
    QCOMPARE(dialog.marginsComboBox()->model()->itemTextOfIndex(4), QStringLiteral("Default"));
    dialog.marginsComboBox()->setCurrentIndex(4, true);
    QCOMPARE(UserRecentChoice::get()->pdfMarginsIndex(), 4);
    // For this device the last entry is Default, which has no widths to type in. It stores 1000 on
    // every side in place of real margins, and the panel with the four fields stays hidden. Code
    // that reads the stored margins has to tell this value from a width.
    QCOMPARE(UserRecentChoice::get()->pdfMarginsPx(), QMargins(1000, 1000, 1000, 1000));
    QVERIFY(!dialog.customMarginsPanel()->isVisible());
}

// A device brings its own margins: 40 on each side for the desktop and 20 for the tablet, against
// the 10 of mobile. The preset is applied on every device click, even on the device that is
// already selected, so the box goes from index 0 to 3 although the device stays the same.
void TstExportDialogs::deviceClickResetsPreset()
{
    QString path;
    SaveAsPdfDialog dialog(QStringLiteral("Notes"), &path);
    dialog.show();
    SvgButton *desktop = button(&dialog, "btnDeviceDesktop");
    QTest::mouseClick(desktop, Qt::LeftButton);
    // A click on the selected device leaves it selected.
    QVERIFY(desktop->checked());
    QCOMPARE(dialog.marginsComboBox()->currentIndex(), 3);
    QCOMPARE(UserRecentChoice::get()->pdfMarginsIndex(), 3);
    QCOMPARE(UserRecentChoice::get()->pdfMarginsPx(), QMargins(40, 40, 40, 40));
    QTest::mouseClick(button(&dialog, "btnDeviceTablet"), Qt::LeftButton);
    QVERIFY(!desktop->checked());
    QCOMPARE(UserRecentChoice::get()->pdfMarginsPx(), QMargins(20, 20, 20, 20));
    // A click on the checked orientation flips it too.
    QTest::mouseClick(button(&dialog, "btnLayoutPortrait"), Qt::LeftButton);
    // The two orientation buttons act as one switch: a click on either turns to the other
    // orientation, including a click on the one already checked.
    QVERIFY(!UserRecentChoice::get()->pdfLayoutPortrait());
    QVERIFY(button(&dialog, "btnLayoutLandscape")->checked());
}

// Rejecting gives no path back, but the device stays stored because it was written at the click.
// Selecting the tablet also unsets mobile, and the PDF choice is not affected by what happens in
// the picture dialog.
void TstExportDialogs::cancelKeepsDeviceChoice()
{
    QString path;
    SaveAsPictureDialog dialog(QStringLiteral("Notes"), &path);
    dialog.show();
    QTest::mouseClick(button(&dialog, "btnDeviceTablet"), Qt::LeftButton);
    dialog.reject();
    QVERIFY(path.isEmpty());
    QVERIFY(UserRecentChoice::get()->pictureForTablet());
    QVERIFY(!UserRecentChoice::get()->pictureForMobile());
    QVERIFY(UserRecentChoice::get()->pdfForDesktop());
}

void TstExportDialogs::marginFieldTakesDigitsOnly()
{
    QString path;
    SaveAsPdfDialog dialog(QStringLiteral("Notes"), &path);
    QLineEdit *top = dialog.findChild<QLineEdit *>("lineEditMarginTop");
    top->clear();
    // The minus sign and the letter are rejected key by key, so only the 5 arrives. Margins can
    // therefore not become negative through typing.
    QTest::keyClicks(top, "-a5");
    QCOMPARE(top->text(), QStringLiteral("5"));
}

// With no output path in the record both dialogs propose the folder __output__ inside the project.
// Nothing is exported here, only the fields are read.
void TstExportDialogs::neverExportedProjectProposesOutput()
{
    const QString project = WorkerTest::makeProject({"a.md"}, QStringLiteral("export"));
    ExportAsPdfFilesDialog pdf(projectAt(project));
    QCOMPARE(pdf.folderEdit()->text(), QDir(project).filePath("__output__"));
    // The path is shown whole in the tip, and shortened in the middle to fit.
    QCOMPARE(pdf.projectPathLabel()->toolTip(), project);
    const QString shown = pdf.projectPathLabel()->text();
    // A path short enough is shown as it is, a longer one contains an ellipsis. Which of the two
    // happens depends on the temporary folder and the font, so both are accepted as long as the
    // width limit holds.
    QVERIFY(shown == project || shown.contains(QChar(0x2026)));
    QVERIFY(pdf.projectPathLabel()->fontMetrics().horizontalAdvance(shown)
            <= ProjectExportDialog::PROJECT_PATH_WIDTH);
    // Shortening in the middle keeps the end of the path, so the last characters of the project
    // folder stay readable.
    QVERIFY(shown.endsWith(QFileInfo(project).fileName().right(4)));
    QCOMPARE(pdf.exportButton()->text(), QStringLiteral("Export"));
    ExportAsWebsiteDialog site(projectAt(project));
    QCOMPARE(site.folderEdit()->text(), QDir(project).filePath("__output__"));
    QCOMPARE(site.windowTitle(), QStringLiteral("Export as a Website"));
}

// A folder with visible entries gets __output__ added, which keeps the export apart from files
// already there. Hidden entries such as .git do not count. A folder whose own name contains
// __output__ is used directly even when it is filled; the comparison is case-sensitive, so
// x__OUTPUT__ still gets the subfolder.
void TstExportDialogs::browsedFolder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("outputAdded");
    QTest::newRow("empty") << QStringList() << QString() << false;
    QTest::newRow("hidden only") << QStringList{".git/", ".keep"} << QString() << false;
    QTest::newRow("visible file") << QStringList{"index.html"} << QString() << true;
    QTest::newRow("visible folder") << QStringList{"assets/"} << QString() << true;
    QTest::newRow("own name has it") << QStringList{"my__output__/", "my__output__/a.html"} << "my__output__"
                                     << false;
    QTest::newRow("letter case counts") << QStringList{"x__OUTPUT__/", "x__OUTPUT__/a.html"} << "x__OUTPUT__"
                                        << true;
}

void TstExportDialogs::browsedFolder()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, subfolder);
    QFETCH(bool, outputAdded);
    const QString root = WorkerTest::makeProject(entries, QStringLiteral("export"));
    // The rows about the folder's own name choose a subfolder of the generated root, since the
    // root's name is not under the test's control.
    const QString chosen = subfolder.isEmpty() ? root : QDir(root).filePath(subfolder);
    ExportAsWebsiteDialog dialog(projectAt(WorkerTest::makeProject({"a.md"}, QStringLiteral("export"))));
    ScriptedModalCalls modal;
    // For a folder question the scripted answer is the chosen path, and it is queued before the
    // click that opens the question.
    modal.answers << chosen;
    QTest::mouseClick(dialog.findChild<QPushButton *>("btnBrowse"), Qt::LeftButton);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("Choose a Website Folder"));
    QCOMPARE(dialog.folderEdit()->text(), outputAdded ? QDir(chosen).filePath("__output__") : chosen);
}

// The output folder holds an old file, which makes the export of single documents ask first.
// Merging into one file goes ahead without a question, although the folder is the same.
void TstExportDialogs::perDocumentExportAsks()
{
    const QString project = WorkerTest::makeProject({"One.md"});
    const QString out = WorkerTest::makeProject({"old.pdf"}, QStringLiteral("export"));
    Project record = projectAt(project);
    record.setPdfOutputPath(out);
    ExportAsPdfFilesDialog dialog(record);
    dialog.show();
    // The spy is connected before the export can start, so the signal cannot be missed.
    QSignalSpy exported(BackgroundTask::get(), &BackgroundTask::projectPdfFilesExported);
    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("Cancel");
    dialog.exportButton()->click();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text,
             QStringLiteral("The output folder \"<em>%1</em>\" is not empty. Old files will be replaced by new "
                            "files.<br><br>Do you want to continue?")
                 .arg(out));
    QVERIFY(dialog.isVisible());

    // Merged into one file: no question.
    QTest::mouseClick(dialog.singlePdfFileRadio(), Qt::LeftButton);
    QCOMPARE(dialog.openAfterExportCheckBox()->text(), QStringLiteral("Open the PDF file after exporting"));
    dialog.exportButton()->click();
    // The count is still 1, so the second click asked nothing.
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY(!dialog.isVisible());
    // The export runs in the background and reports by signal, so the test waits in the event
    // loop, for at most 20 seconds.
    QVERIFY(exported.wait(20000));
    QCOMPARE(exported.first().at(0).toString(), out);
    QCOMPARE(exported.first().at(1).toBool(), true);
}

// The merge and open settings come from the project's record and not from UserRecentChoice. The
// text of the check box follows the radio buttons: one merged file can be opened itself, several
// files only as their folder.
void TstExportDialogs::mergedRecordOpensMerged()
{
    Project record = projectAt(WorkerTest::makeProject({"a.md"}, QStringLiteral("export")));
    record.setMergeToSinglePdf(true);
    record.setOpenAfterExportPdf(false);
    ExportAsPdfFilesDialog dialog(record);
    QVERIFY(dialog.singlePdfFileRadio()->checked());
    QVERIFY(!dialog.multiplePdfFilesRadio()->checked());
    QCOMPARE(dialog.openAfterExportCheckBox()->text(), QStringLiteral("Open the PDF file after exporting"));
    QVERIFY(!dialog.openAfterExportCheckBox()->checked());
    QTest::mouseClick(dialog.multiplePdfFilesRadio(), Qt::LeftButton);
    QVERIFY(!dialog.singlePdfFileRadio()->checked());
    QCOMPARE(dialog.openAfterExportCheckBox()->text(), QStringLiteral("Open the PDF folder after exporting"));
}

// The question depends on what is about to happen to the folder. Without cleaning, the patterns to
// keep are not mentioned, because nothing is deleted. With cleaning, the text names them when
// there are some and warns that the deletion cannot be undone.
void TstExportDialogs::websiteQuestion_data()
{
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QString>("text");
    QTest::newRow("no clean") << false << ".git*"
                              << "The output folder \"<em>%1</em>\" is not empty. Old files will be replaced by new "
                                 "files.<br><br>Do you want to continue?";
    QTest::newRow("clean with keep")
        << true << ".git*, *.sh"
        << "All files and subfolders in \"<em>%1</em>\" except \"<em>.git*, *.sh</em>\" will be deleted.<br><br>You "
           "will not be able to undo this operation!<br><br>Do you want to continue?";
    QTest::newRow("clean") << true << ""
                           << "All files and subfolders in \"<em>%1</em>\" will be deleted.<br><br>You will not be "
                              "able to undo this operation!<br><br>Do you want to continue?";
}

// Exporting a website only emits a request on the signal bus, which is what this test observes; no
// site is built. The output folder holds two files so that there is something to ask about.
void TstExportDialogs::websiteQuestion()
{
    QFETCH(bool, clean);
    QFETCH(QString, keep);
    QFETCH(QString, text);
    const QString project = WorkerTest::makeProject({"a.md"}, QStringLiteral("export"));
    const QString out = WorkerTest::makeProject({"index.html", "robots.txt"}, QStringLiteral("export"));
    Project record = projectAt(project);
    record.setSiteOutputPath(out);
    record.setCleanOutputOnExportSite(clean);
    record.setFilesToKeepOnExportSite(keep);
    record.setOpenAfterExportSite(false);
    ExportAsWebsiteDialog dialog(record);
    dialog.show();
    QCOMPARE(dialog.filesToKeepEdit()->text(), keep);
    QSignalSpy requested(SignalBus::get(), &SignalBus::projectBuildRequested);
    ScriptedModalCalls modal;
    // One answer for each click: the first keeps the dialog open and sends nothing, the second
    // closes it and sends exactly one request.
    modal.answers << QStringLiteral("Cancel") << QStringLiteral("OK");
    dialog.exportButton()->click();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, text.arg(out));
    QVERIFY(dialog.isVisible());
    QCOMPARE(requested.size(), 0);
    dialog.exportButton()->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(requested.size(), 1);
    const QList<QVariant> arguments = requested.first();
    // The request carries the values the dialog was filled with, in this order: the project, the
    // output folder, whether to clean it and which patterns to keep.
    QCOMPARE(arguments.at(0).toString(), project);
    QCOMPARE(arguments.at(1).toString(), out);
    QCOMPARE(arguments.at(2).toBool(), clean);
    QCOMPARE(arguments.at(3).toString(), keep);
    QCOMPARE(arguments.at(4).toBool(), false);
}

// Refuses folders where an export could overwrite or delete the user's own files: the project, its
// parent, the home folder, the root and a folder of pictures inside the project. The dialog stays
// open for another choice, with a message that quotes the folder.
void TstExportDialogs::websiteRefusesUnsafeFolder()
{
    const QString project = WorkerTest::makeProject({"a.md", "pictures/", "pictures/p.png"}, QStringLiteral("export"));
    ExportAsWebsiteDialog dialog(projectAt(project));
    dialog.show();
    QSignalSpy requested(SignalBus::get(), &SignalBus::projectBuildRequested);
    ScriptedModalCalls modal;
    const QStringList refused = {project, QFileInfo(project).absolutePath(), QDir::homePath(), "/",
                                 QDir(project).filePath("pictures")};
    for (const QString &folder : refused) {
        dialog.folderEdit()->setText(folder);
        dialog.exportButton()->click();
        QVERIFY2(dialog.isVisible(), qPrintable(folder));
        QVERIFY(dialog.errorLabel()->isVisible());
        QVERIFY2(dialog.errorLabel()->text().contains(QStringLiteral("\"%1\"").arg(folder)),
                 qPrintable(dialog.errorLabel()->text()));
    }
    // Refused before any question.
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(requested.size(), 0);
    // The project folder is tried once more because the loop ended with another folder, and this
    // time the complete message with its reason is compared.
    dialog.folderEdit()->setText(project);
    dialog.exportButton()->click();
    QCOMPARE(dialog.errorLabel()->text(),
             QStringLiteral("The website folder \"%1\" cannot be used: the output directory is or contains the "
                            "project directory.")
                 .arg(project));
}

// Both project dialogs treat blanks as no folder at all and stay open, each with a message that
// names its own kind of folder. The proposed folder has to be overwritten first, as the field is
// never empty on opening.
void TstExportDialogs::blankFolderRefused()
{
    const QString project = WorkerTest::makeProject({"a.md"}, QStringLiteral("export"));
    ExportAsPdfFilesDialog pdf(projectAt(project));
    pdf.show();
    pdf.folderEdit()->setText("   ");
    pdf.exportButton()->click();
    QCOMPARE(pdf.errorLabel()->text(), QStringLiteral("Please specify a PDF folder"));
    QVERIFY(pdf.isVisible());
    ExportAsWebsiteDialog site(projectAt(project));
    site.show();
    site.folderEdit()->setText("");
    site.exportButton()->click();
    QCOMPARE(site.errorLabel()->text(), QStringLiteral("Please specify a website folder"));
    QVERIFY(site.isVisible());
}

// Both save dialogs can share one path because neither is accepted here. The record has a pattern
// set so that the field for files to keep is not empty in the picture.
void TstExportDialogs::screenshots()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("export-dialogs"));
    const QString project = WorkerTest::makeProject({"a.md"}, QStringLiteral("export"));
    QString path;
    SaveAsPdfDialog pdf(QStringLiteral("Quarterly report"), &path);
    SaveAsPictureDialog picture(QStringLiteral("Quarterly report"), &path);
    Project record = projectAt(project);
    record.setFilesToKeepOnExportSite(QStringLiteral(".git*"));
    ExportAsPdfFilesDialog pdfFiles(record);
    ExportAsWebsiteDialog website(record);
    website.folderEdit()->setText(project);
    // The project folder is refused, so the website dialog is pictured with its error message. The
    // refusal comes before any question, which matters here since no scripted answers are set up.
    website.exportButton()->click();
    const QList<QPair<QWidget *, QString>> shots = {
        {&pdf, "save-as-pdf"}, {&picture, "save-as-picture"}, {&pdfFiles, "export-pdf-files"}, {&website, "export-website"}};
    for (const auto &shot : shots) {
        shot.first->show();
        // Each dialog is grabbed only after its window is exposed, and the loop stops at the first
        // picture with a fault.
        QVERIFY(QTest::qWaitForWindowExposed(shot.first));
        const QString fault = WidgetGrab::grabAndCheck(shot.first, folder, shot.second);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

QUILLORY_TEST_MAIN_GUI(TstExportDialogs)
#include "tst_exportdialogs.moc"
