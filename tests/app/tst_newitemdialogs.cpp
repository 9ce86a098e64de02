/*
 * Runs the two creation dialogs against a real project folder on disk, pressing their buttons and
 * then checking the error label, the files made, the signals sent and the stored settings. Before
 * each test init() empties the remembered choices and opens a freshly made project in a new model,
 * so defaults hold at the start and tests don't depend on each other. The dialogs are given a
 * model index: a valid one sets the target inside the open project, an invalid one makes them ask
 * for a project folder instead. Tests that check row positions also create a ProjectsPage, which
 * has to exist before OK is pressed.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "app/export/UserRecentChoice.h"
#include "app/projectdialogs/NewDocumentDialog.h"
#include "app/projectdialogs/NewFolderDialog.h"
#include "app/projects/ProjectsPage.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/controls/CustomRadioBox.h"
#include "appearance/qss/CustomQss.h"
#include "core/files/FileUtils.h"
#include "core/model/CustomListModel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

// The new document and new folder dialogs, their shared location choice, and
// the remembered choices behind them.
class TstNewItemDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function, and for data-driven ones around
    // each row, so rows start from a clean project too.
    void init();
    void cleanup();

    void rememberedChoicesDefaultAndKeep();

    // Qt Test pairs a test with its table by the _data suffix. The column names there must match
    // the QFETCH names, and the types must match as well.
    void documentNames_data();
    void documentNames();
    void documentChecks_data();
    void documentChecks();
    void documentTypeRememberedOnCancel();
    void locationEntriesByTarget_data();
    void locationEntriesByTarget();
    void documentNextToAFolder();
    void documentInFolderMode();

    void folderNameTrimmedAndCreated();
    void folderChecks();
    void folderLocationSharedWithDocuments();
    void relativeProjectFolderRefused_data();
    void relativeProjectFolderRefused();
    void nameTakesTheFirstKeys_data();
    void nameTakesTheFirstKeys();

    void dialogsAsTheyLook();

private:
    QString path(const QString &relative) const { return QDir(m_project).filePath(relative); }
    // Looks the path up anew on each call, so after a creation it gives the row an item has now.
    // Fetch indexes again rather than keeping one across a change to the model.
    QModelIndex indexOf(const QString &relative) const { return m_model->getIndexByFullPath(path(relative)); }

    // The dialogs and pages in the tests get this as a raw pointer. They are locals of the test
    // functions, so they are gone before cleanup() releases the model.
    std::unique_ptr<ProjectsTreeModel> m_model;
    QString m_project;
};

namespace {
// Finds the button by object name, so renaming "buttonBox" in a dialog breaks nearly every test
// here with a null pointer rather than a failed comparison.
QPushButton *okButton(QDialog &dialog)
{
    return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
}

// Returns the error a user would see after pressing OK, or an empty string when no error label is
// visible. A label in a closed dialog is not visible either, so an empty result alone doesn't
// prove that an item was made; callers also check the file, the result code or a signal.
QString pressOk(QDialog &dialog)
{
    // isVisible() is true only when the parents are shown as well, so without this the label would
    // count as hidden even with an error set.
    dialog.show();
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QLabel *error = dialog.findChild<QLabel *>("labelError");
    return error->isVisible() ? error->text() : QString();
}

// Texts of the location list in row order. Tests that call setCurrentIndex() with a number rely on
// this order.
QStringList entries(QDialog &dialog)
{
    CustomListModel *model = dialog.findChild<CustomComboBox *>("comboBoxLocation")->model();
    QStringList texts;
    for (int row = 0; row < model->count(); ++row)
        texts << model->itemTextOfIndex(row);
    return texts;
}

// Removes the remembered choices by key prefix and leaves other settings alone. allKeys() returns
// its own list, so removing entries inside the loop doesn't disturb the iteration.
void clearRecentChoices()
{
    QSettings settings;
    for (const QString &key : settings.allKeys()) {
        if (key.startsWith(QLatin1String("user.recent.")))
            settings.remove(key);
    }
}
} // namespace

void TstNewItemDialogs::init()
{
    // Stored state is cleared before any dialog or model exists, otherwise a choice kept by an
    // earlier test would replace the defaults expected here.
    clearAppDb();
    clearRecentChoices();
    useAppearance(QStringLiteral("Light"));
    m_project = makeProject({"a.md", "b.md", "notes/one.md", "notes/deep/", "archive/old.md"}, "Letters");
    // The order is stored before the model opens the project below, so that it is already there
    // when the rows are loaded. Placement tests compare row numbers, which depend on it.
    storeOrder(m_project, {"archive", "notes", "a.md", "b.md"});
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    m_model = std::make_unique<ProjectsTreeModel>();
    m_model->openProject(Project(m_project));
}

void TstNewItemDialogs::cleanup()
{
    m_model.reset();
}

void TstNewItemDialogs::rememberedChoicesDefaultAndKeep()
{
    UserRecentChoice *recent = UserRecentChoice::get();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Exports start on the desktop when there is one (else in the home folder).
    QVERIFY(QDir().mkpath(desktop));
    // 3 is the type for which the Markdown radio box starts checked; 4 is RichTextFile. Both
    // locations default to 2, yet the dialog shows that as "inside" for a folder and as "above"
    // for a file, whose list has no "inside" entry.
    QCOMPARE(int(recent->newDocumentType()), 3);
    QCOMPARE(int(recent->newLocationOnFolder()), 2);
    QCOMPARE(int(recent->newLocationOnFile()), 2);
    QCOMPARE(recent->pdfLocation(), desktop);
    QCOMPARE(recent->pictureLocation(), desktop);
    QCOMPARE(recent->pdfMarginsIndex(), -1);
    QCOMPARE(recent->pictureMarginsIndex(), -1);
    QVERIFY(recent->pdfUsePreviewStyle() && recent->pdfForDesktop() && recent->pdfLayoutPortrait());
    QVERIFY(!recent->pdfForTablet() && !recent->pdfForMobile());
    QVERIFY(recent->pictureForMobile() && !recent->pictureForDesktop() && !recent->pictureForTablet());
    QVERIFY(!recent->exportOpenPdfFile() && !recent->exportOpenPdfFolder() && !recent->exportOpenPicture()
            && !recent->exportOpenHomePage() && !recent->exportOpenSiteFolder());

    // A stored value that is not a number reads as 0, while a missing one reads as -1 as checked
    // above. The two cases must stay distinct.
    QSettings().setValue(UserRecentChoice::PDF_MARGIN_INDEX, QStringLiteral("wide"));
    QCOMPARE(recent->pdfMarginsIndex(), 0);

    // PDF and picture margins are kept apart: setting one leaves the other at the null margins
    // that stand for nothing stored.
    recent->setPdfMarginsPx(QMargins(5, 6, 7, 8));
    QCOMPARE(recent->pdfMarginsPx(), QMargins(5, 6, 7, 8));
    QCOMPARE(recent->pictureMarginsPx(), QMargins());
    // Another instance reads the same store at once.
    UserRecentChoice own(recent);
    // The second instance was made before these setters run, so a value cached at construction
    // would still give 3 and false below.
    recent->setNewDocumentType(ProjectNodeType::RichTextFile);
    recent->setExportOpenSiteFolder(true);
    QCOMPARE(int(own.newDocumentType()), 4);
    QVERIFY(own.exportOpenSiteFolder());
    // Reads the raw key to pin the stored form. Renaming the key or renumbering the node types
    // would make choices already saved by users unreadable or wrong.
    QCOMPARE(QSettings().value("user.recent.new.document.type").toInt(), 4);
}

void TstNewItemDialogs::documentNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("markdown");
    QTest::addColumn<QString>("fileName");

    // ':' and '/' each become '_', so "a:b / c" turns into "a_b _ c" before ".md" is added. An
    // existing suffix is matched without regard to case and not added twice, but only for the
    // chosen type: as rich text, "Report.MD" is a plain name and gets ".rtxt". A double dash
    // shrinks to a single one.
    QTest::newRow("replaced characters") << "a:b / c" << true << "a_b _ c.md";
    QTest::newRow("upper-case suffix") << "Report.MD" << true << "Report.MD";
    QTest::newRow("rich text") << "Report.MD" << false << "Report.MD.rtxt";
    QTest::newRow("leading blank kept") << " lead" << true << " lead.md";
    QTest::newRow("dashes") << "x -- y" << false << "x - y.rtxt";
}

void TstNewItemDialogs::documentNames()
{
    QFETCH(QString, typed);
    QFETCH(bool, markdown);
    QFETCH(QString, fileName);

    // Row 0 at the top level is the project itself, so the document goes straight into the project
    // folder.
    NewDocumentDialog dialog(m_model.get(), m_model->index(0, 0));
    dialog.show();
    QTest::mouseClick(dialog.findChild<CustomRadioBox *>(markdown ? "radioBoxMarkdown" : "radioBoxRichText"),
                      Qt::LeftButton);
    dialog.findChild<QLineEdit *>("lineEditFileName")->setText(typed);
    QCOMPARE(dialog.getInputFilename(), fileName);

    // The spy has to exist before OK is pressed, since it records only what is emitted after its
    // construction.
    QSignalSpy created(SignalBus::get(), &SignalBus::newDocumentCreated);
    QCOMPARE(pressOk(dialog), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo::exists(path(fileName)));
    QCOMPARE(created.count(), 1);
    // The signal carries the index of the new item, so the model must already hold the document
    // when it is emitted.
    QCOMPARE(created.at(0).at(0).toModelIndex(), indexOf(fileName));
}

void TstNewItemDialogs::documentChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << "" << "Please specify a file name";
    QTest::newRow("blanks") << "  " << "Please specify a file name";
    // "a" collides because the suffix of the default Markdown type is added before the check,
    // giving the existing "a.md". With rich text remembered, the same name would be free.
    QTest::newRow("taken") << "a" << "A file with name 'a.md' already exists";
    QTest::newRow("leading dot") << ".secret" << "A name cannot start with \".\"";
}

void TstNewItemDialogs::documentChecks()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);

    NewDocumentDialog dialog(m_model.get(), m_model->index(0, 0));
    dialog.findChild<QLineEdit *>("lineEditFileName")->setText(typed);
    QCOMPARE(pressOk(dialog), error);
    QVERIFY(dialog.isVisible());
}

// The type is stored although the dialog is cancelled. The inner scope destroys the first dialog,
// so the second can learn of the choice only from the settings.
void TstNewItemDialogs::documentTypeRememberedOnCancel()
{
    {
        NewDocumentDialog dialog(m_model.get(), m_model->index(0, 0));
        dialog.show();
        QVERIFY(dialog.findChild<CustomRadioBox *>("radioBoxMarkdown")->checked());
        QTest::mouseClick(dialog.findChild<CustomRadioBox *>("radioBoxRichText"), Qt::LeftButton);
        dialog.reject();
    }
    QCOMPARE(int(UserRecentChoice::get()->newDocumentType()), 4);
    NewDocumentDialog next(m_model.get(), m_model->index(0, 0));
    QVERIFY(next.findChild<CustomRadioBox *>("radioBoxRichText")->checked());
    QVERIFY(!next.findChild<CustomRadioBox *>("radioBoxMarkdown")->checked());
}

void TstNewItemDialogs::locationEntriesByTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("current");

    // An empty target stands for the project. It has no place above or below it, so the list is
    // empty and its panel stays hidden.
    QTest::newRow("project") << "" << QStringList() << "";
    QTest::newRow("folder") << "notes"
                            << QStringList{"above the selected folder", "inside the selected folder",
                                           "below the selected folder"}
                            << "inside the selected folder";
    QTest::newRow("file") << "a.md" << QStringList{"above the selected file", "below the selected file"}
                          << "above the selected file";
}

void TstNewItemDialogs::locationEntriesByTarget()
{
    QFETCH(QString, target);
    QFETCH(QStringList, entries);
    QFETCH(QString, current);

    const QModelIndex index = target.isEmpty() ? m_model->index(0, 0) : indexOf(target);
    NewDocumentDialog dialog(m_model.get(), index);
    dialog.show();
    // The leading :: is needed because the fetched local variable hides the helper function of the
    // same name.
    QCOMPARE(::entries(dialog), entries);
    QCOMPARE(dialog.findChild<QWidget *>("locationPanel")->isVisible(), !entries.isEmpty());
    QVERIFY(!dialog.findChild<QWidget *>("projectFolderPanel")->isVisible());
    QCOMPARE(dialog.findChild<CustomComboBox *>("comboBoxLocation")->currentItem().itemText(), current);
    // Nothing stored until the user changes the choice.
    QVERIFY(!QSettings().contains("user.recent.new.location.to.file"));
}

void TstNewItemDialogs::documentNextToAFolder()
{
    // "below the selected folder": a file of that name inside the folder does
    // not block, one beside the folder does.
    QVERIFY(FileUtils::writeStringToFile(path("notes/c.md"), "inside"));
    // The page places items made above or below another.
    ProjectsPage page(nullptr, m_model.get());
    NewDocumentDialog dialog(m_model.get(), indexOf("notes"));
    dialog.show();
    auto *combo = dialog.findChild<CustomComboBox *>("comboBoxLocation");
    // Row 2 is "below the selected folder". The choice is stored as soon as it changes, before OK
    // is pressed.
    combo->setCurrentIndex(2, true);
    QCOMPARE(int(UserRecentChoice::get()->newLocationOnFolder()), int(ProjectNodeItem::Below));
    // "a.md" lies beside "notes", where the new file would go, so it is refused. "c.md" exists
    // only inside "notes", so the same dialog accepts it next.
    dialog.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("a"));
    QCOMPARE(pressOk(dialog), QStringLiteral("A file with name 'a.md' already exists"));
    dialog.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("c"));
    QCOMPARE(pressOk(dialog), QString());
    QVERIFY(QFileInfo::exists(path("c.md")));
    // Placed right after the folder.
    QCOMPARE(indexOf("c.md").row(), indexOf("notes").row() + 1);
}

void TstNewItemDialogs::documentInFolderMode()
{
    // An invalid index means there is no target in an open project, so the dialog hides the
    // location list and offers a project folder field.
    NewDocumentDialog dialog(m_model.get(), QModelIndex());
    dialog.show();
    QVERIFY(!dialog.findChild<QWidget *>("locationPanel")->isVisible());
    auto *folder = dialog.findChild<QLineEdit *>("lineEditProjectFolder");
    QCOMPARE(folder->text(), QDir(QDir::homePath()).filePath("My Writings"));

    ScriptedModalCalls modal;
    const QString chosen = TestEnvironment::makeTempDir(QStringLiteral("Drafts"));
    // Answers the folder chooser that the browse button opens. Nothing in the test makes
    // "new/deeper", so pressing OK has to create both levels.
    modal.answers << QDir(chosen).filePath("new/deeper");
    dialog.findChild<QPushButton *>("btnBrowse")->click();
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Select a Project Folder"));
    QCOMPARE(folder->text(), QDir(chosen).filePath("new/deeper"));

    QSignalSpy openProject(SignalBus::get(), &SignalBus::openProjectOfNewDocumentOrFolder);
    QSignalSpy created(SignalBus::get(), &SignalBus::newDocumentCreated);
    // What the main window does: open the project that holds the folder.
    QMetaObject::Connection opener = connect(SignalBus::get(), &SignalBus::openProjectOfNewDocumentOrFolder,
                                             m_model.get(), [this](const QString &projectPath) {
                                                 m_model->openProject(Project(projectPath));
                                             });
    dialog.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("first"));
    QCOMPARE(pressOk(dialog), QString());
    QVERIFY(QFileInfo::exists(QDir(chosen).filePath("new/deeper/first.md")));
    QCOMPARE(openProject.count(), 1);
    QCOMPARE(openProject.at(0).at(0).toString(), QDir(chosen).filePath("new/deeper"));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toModelIndex().data(ProjectsTreeModel::FilePathRole).toString(),
             QDir(chosen).filePath("new/deeper/first.md"));
    // Without this the next dialog's folder would be opened too, and the case of a project that
    // stays closed would not be tested.
    disconnect(opener);

    // A folder whose project is not opened gets the document all the same,
    // and no other project does.
    NewDocumentDialog unopened(m_model.get(), QModelIndex());
    const QString elsewhere = TestEnvironment::makeTempDir(QStringLiteral("Elsewhere"));
    unopened.findChild<QLineEdit *>("lineEditProjectFolder")->setText(elsewhere);
    unopened.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("loose"));
    QCOMPARE(pressOk(unopened), QString());
    QVERIFY(QFileInfo::exists(QDir(elsewhere).filePath("loose.md")));
    QVERIFY(!QFileInfo::exists(path("loose.md")));
    // The spy still holds the earlier signal, so the newest one is taken. It is sent even though
    // no open project holds the file, with an invalid index that receivers must expect.
    QVERIFY(!created.last().at(0).toModelIndex().isValid());

    NewDocumentDialog empty(m_model.get(), QModelIndex());
    empty.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("x"));
    // A folder of blanks counts as missing. The file name is filled in so that a missing name
    // can't be the error reported.
    empty.findChild<QLineEdit *>("lineEditProjectFolder")->setText(QStringLiteral(" "));
    QCOMPARE(pressOk(empty), QStringLiteral("Please specify a project folder"));
}

void TstNewItemDialogs::folderNameTrimmedAndCreated()
{
    QSignalSpy created(SignalBus::get(), &SignalBus::newFolderCreated);
    NewFolderDialog dialog(m_model.get(), m_model->index(0, 0));
    dialog.show();
    QVERIFY(!dialog.findChild<QWidget *>("locationPanel")->isVisible());
    QVERIFY(!dialog.findChild<QLineEdit *>("lineEditProjectFolder")->isVisible());
    // Folder names lose blanks at both ends, unlike document names, where " lead" keeps its
    // leading one. The ':' becomes '_', which gives "Chapter_ One".
    dialog.findChild<QLineEdit *>("lineEditFolderName")->setText(QStringLiteral("  Chapter: One  "));
    QCOMPARE(dialog.getInputFolderName(), QStringLiteral("Chapter_ One"));
    QCOMPARE(pressOk(dialog), QString());
    QVERIFY(QFileInfo(path("Chapter_ One")).isDir());
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toModelIndex(), indexOf("Chapter_ One"));
}

void TstNewItemDialogs::folderChecks()
{
    // One dialog serves several refusals in a row, which works because a refused OK leaves it
    // open.
    NewFolderDialog dialog(m_model.get(), m_model->index(0, 0));
    auto *name = dialog.findChild<QLineEdit *>("lineEditFolderName");
    name->setText(QStringLiteral(" "));
    QCOMPARE(pressOk(dialog), QStringLiteral("Please specify a folder name"));
    // Also when the entry of that name is a file.
    name->setText(QStringLiteral("a.md"));
    QCOMPARE(pressOk(dialog), QStringLiteral("A folder with name 'a.md' already exists"));
    name->setText(QStringLiteral(".."));
    QCOMPARE(pressOk(dialog), QStringLiteral("A name cannot be \".\" or \"..\""));
    QVERIFY(dialog.isVisible());

    // With no target the name is checked against the typed project folder, where "notes" already
    // exists.
    NewFolderDialog folderMode(m_model.get(), QModelIndex());
    folderMode.findChild<QLineEdit *>("lineEditFolderName")->setText(QStringLiteral("notes"));
    folderMode.findChild<QLineEdit *>("lineEditProjectFolder")->setText(m_project);
    QCOMPARE(pressOk(folderMode), QStringLiteral("A folder with name 'notes' already exists"));
}

void TstNewItemDialogs::folderLocationSharedWithDocuments()
{
    {
        // Row 1 is "below the selected file". This dialog is never accepted, so the choice must be
        // stored on change.
        NewFolderDialog dialog(m_model.get(), indexOf("a.md"));
        dialog.findChild<CustomComboBox *>("comboBoxLocation")->setCurrentIndex(1, true);
    }
    QCOMPARE(int(UserRecentChoice::get()->newLocationOnFile()), int(ProjectNodeItem::Below));
    // Uses another file on purpose: the choice is remembered for files as a kind of target, not
    // for one item.
    NewDocumentDialog document(m_model.get(), indexOf("b.md"));
    QCOMPARE(document.findChild<CustomComboBox *>("comboBoxLocation")->currentItem().itemText(),
             QStringLiteral("below the selected file"));

    ProjectsPage page(nullptr, m_model.get());
    // The location is left untouched here, so the new folder lands after "a.md" only through the
    // remembered choice.
    NewFolderDialog dialog(m_model.get(), indexOf("a.md"));
    dialog.findChild<QLineEdit *>("lineEditFolderName")->setText(QStringLiteral("after a"));
    QCOMPARE(pressOk(dialog), QString());
    QCOMPARE(indexOf("after a").row(), indexOf("a.md").row() + 1);
}

void TstNewItemDialogs::relativeProjectFolderRefused_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("folder");
    for (bool document : {true, false}) {
        const char *kind = document ? "document" : "folder";
        // Five paths for each dialog, ten rows in all. "~" is not expanded to the home folder, and
        // the last path is not absolute because of its leading blank.
        for (const char *folder : {"My Writings", "./Notes", "../Notes", "~/Notes", " /tmp/Notes"})
            QTest::addRow("%s in \"%s\"", kind, folder) << document << QString::fromLatin1(folder);
    }
}

// A folder that is not a full path would be made under the working folder.
void TstNewItemDialogs::relativeProjectFolderRefused()
{
    QFETCH(bool, document);
    QFETCH(QString, folder);
    const QString working = TestEnvironment::makeTempDir(QStringLiteral("working"));
    const QString before = QDir::currentPath();
    // Points the working folder at an empty one, so that anything made from a relative path shows
    // up there. This applies to the whole process and must be undone below.
    QVERIFY(QDir::setCurrent(working));

    QSignalSpy documents(SignalBus::get(), &SignalBus::newDocumentCreated);
    QSignalSpy folders(SignalBus::get(), &SignalBus::newFolderCreated);
    std::unique_ptr<QDialog> dialog;
    if (document)
        dialog = std::make_unique<NewDocumentDialog>(m_model.get(), QModelIndex());
    else
        dialog = std::make_unique<NewFolderDialog>(m_model.get(), QModelIndex());
    dialog->findChild<QLineEdit *>(document ? "lineEditFileName" : "lineEditFolderName")->setText("first");
    dialog->findChild<QLineEdit *>("lineEditProjectFolder")->setText(folder);
    const QString error = pressOk(*dialog);
    // Results are gathered first and compared after the working folder is restored. A failing
    // QCOMPARE returns at once and would leave later tests in the wrong folder.
    const QStringList madeInWorking = QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // "../Notes" would end up next to the working folder, which the listing above can't show.
    const QStringList madeBeside = QDir(working + "/..").entryList({"Notes"}, QDir::AllEntries);
    QVERIFY(QDir::setCurrent(before));

    QCOMPARE(error, QStringLiteral("Please specify the project folder as a full path"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(madeInWorking, QStringList());
    QCOMPARE(madeBeside, QStringList());
    QCOMPARE(documents.count() + folders.count(), 0);
}

void TstNewItemDialogs::nameTakesTheFirstKeys_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("created");
    QTest::newRow("document inside a folder") << true << "notes" << "notes/Plan.md";
    // The default placement for a file is above it, so the document becomes its sibling in the
    // project folder.
    QTest::newRow("document beside a file") << true << "a.md" << "Plan.md";
    QTest::newRow("document in the project") << true << "" << "Plan.md";
    QTest::newRow("folder inside a folder") << false << "notes" << "notes/Plan";
}

// Typed as soon as the dialog shows, the name goes into its field, and
// Return creates the item: no key reaches the placement list.
void TstNewItemDialogs::nameTakesTheFirstKeys()
{
    QFETCH(bool, document);
    QFETCH(QString, target);
    QFETCH(QString, created);

    // A list opened by a key would be recorded here, and not shown.
    ScriptedModalCalls modal;
    ProjectsPage page(nullptr, m_model.get());
    const QModelIndex index = target.isEmpty() ? m_model->index(0, 0) : indexOf(target);
    std::unique_ptr<QDialog> dialog;
    if (document)
        dialog = std::make_unique<NewDocumentDialog>(m_model.get(), index);
    else
        dialog = std::make_unique<NewFolderDialog>(m_model.get(), index);
    dialog->show();
    // focusWidget() is null while no window of the application is active, so the keys must wait
    // for this.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));

    // Sends the keys to whatever holds the focus instead of to the name field, so a wrong initial
    // focus makes the comparison below fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plan"));
    auto *name = dialog->findChild<QLineEdit *>(document ? "lineEditFileName" : "lineEditFolderName");
    QCOMPARE(name->text(), QStringLiteral("Plan"));
    if (document && target == QLatin1String("notes"))
        QVERIFY(dialog->grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/newdocumentdialog-typed.png")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    QVERIFY(QFileInfo::exists(path(created)));
}

// Saves pictures of the dialogs for viewing. Only the saving is checked, not what the pictures
// show.
void TstNewItemDialogs::dialogsAsTheyLook()
{
    NewDocumentDialog document(m_model.get(), indexOf("notes"));
    document.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("a"));
    document.show();
    QVERIFY(QTest::qWaitForWindowExposed(&document));
    QVERIFY(document.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/newdocumentdialog.png")));

    NewFolderDialog folder(m_model.get(), QModelIndex());
    // Pressed with no name so that the error message is in the picture; the returned text isn't
    // needed.
    pressOk(folder);
    QVERIFY(QTest::qWaitForWindowExposed(&folder));
    QVERIFY(folder.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/newfolderdialog.png")));

    NewDocumentDialog relative(m_model.get(), QModelIndex());
    relative.findChild<QLineEdit *>("lineEditFileName")->setText(QStringLiteral("first"));
    // A relative folder is refused, so the picture shows that error and nothing is created under
    // the working folder.
    relative.findChild<QLineEdit *>("lineEditProjectFolder")->setText(QStringLiteral("My Writings"));
    pressOk(relative);
    QVERIFY(QTest::qWaitForWindowExposed(&relative));
    QVERIFY(relative.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/newdocumentdialog-relative.png")));

    NewFolderDialog relativeFolder(m_model.get(), QModelIndex());
    relativeFolder.findChild<QLineEdit *>("lineEditFolderName")->setText(QStringLiteral("first"));
    relativeFolder.findChild<QLineEdit *>("lineEditProjectFolder")->setText(QStringLiteral("~/Notes"));
    pressOk(relativeFolder);
    QVERIFY(QTest::qWaitForWindowExposed(&relativeFolder));
    QVERIFY(relativeFolder.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/newfolderdialog-relative.png")));
}

// The class is declared in a .cpp file, so the moc output has to be included below, after the
// declaration, for its meta-object code to be built.
QUILLORY_TEST_MAIN_GUI(TstNewItemDialogs)
#include "tst_newitemdialogs.moc"
