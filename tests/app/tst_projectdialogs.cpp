/*
 * Tests dialogs from the outside: a test fills in fields, clicks OK and compares the error text,
 * the widgets' state, the files on disk and the page's selection. Input checks answer during the
 * click, while the work itself is answered later through the event loop. A test therefore calls
 * projectdialogsPressOk() first and, where the input is valid, goes on to waitsThenCloses() or
 * showsFailure(). init() builds project folder, model and page anew for every test function and
 * data row, and cleanup() drops model and page. The dialogs are locals of the test and are given
 * the page, so they are gone before cleanup() runs.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "app/projectdialogs/ProjectCopyDialog.h"
#include "app/projectdialogs/ProjectDeleteDialog.h"
#include "app/projectdialogs/ProjectMoveDialog.h"
#include "app/projectdialogs/ProjectRenameDialog.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeView.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "core/files/FileUtils.h"
#include "appearance/qss/CustomQss.h"
#include "utils/widgets/QtBusyIndicator.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

// The rename, delete, copy and move dialogs of the projects tree, over a
// fixture project on disk, with the real worker behind them.
class TstProjectDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void renameProposals_data();
    void renameProposals();
    void renameChecks_data();
    void renameChecks();
    void renameWaitsForTheWorker();
    void renameFailureKeepsTheDialogOpen();
    void renameProjectDisplayNameOnly();

    void deleteNeedsConfirmation();
    void deleteWaitsForTheWorker();
    void deleteFailureKeepsTheDialogOpen_data();
    void deleteFailureKeepsTheDialogOpen();

    void copyChecks_data();
    void copyChecks();
    void copyProposesTheNameWithoutItsSuffix();
    void copyWaitsForTheWorker();
    void copyFailureKeepsTheDialogOpen();
    void copyToAnotherProjectAsksOnce();

    void moveChecks_data();
    void moveChecks();
    void moveWaitsForTheWorker();
    void moveFailureKeepsTheDialogOpen();

    void dialogsAsTheyLook();

private:
    // Joins the names without looking at the disk, so it also serves for files that should appear
    // later or should be gone.
    QString path(const QString &relative) const { return QDir(m_project).filePath(relative); }
    // Looked up at the moment of the call. A plain QModelIndex is not kept valid when the model
    // changes, so the tests ask again after the worker has renamed, copied or moved something.
    QModelIndex indexOf(const QString &relative) const { return m_model->getIndexByFullPath(path(relative)); }
    void select(const QStringList &relativePaths);

    // Declared before m_page, which is given a raw pointer to it: members are destroyed in reverse
    // order, so the model outlives the page here as it does in cleanup().
    std::unique_ptr<ProjectsTreeModel> m_model;
    std::unique_ptr<ProjectsPage> m_page;
    QString m_project;
};

namespace {
// The widgets are found by object name and type, and the result is used unchecked. Renaming
// "buttonBox" in a dialog's form means changing it here too; the same goes for the names used in
// the helpers below.
QPushButton *projectdialogsOkButton(QDialog &dialog)
{
    return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
}

// The label is there whether or not something went wrong. Callers judge by its visibility.
QLabel *errorLabel(QDialog &dialog)
{
    return dialog.findChild<QLabel *>("labelError");
}

QtBusyIndicator *busy(QDialog &dialog)
{
    return dialog.findChild<QtBusyIndicator *>("busyIndicator");
}

QLineEdit *lineEdit(QDialog &dialog, const char *name)
{
    return dialog.findChild<QLineEdit *>(name);
}

// Shows the dialog and presses OK; the error shown, or "" when none is.
QString projectdialogsPressOk(QDialog &dialog)
{
    // Has to come before the click and the check below: a child widget reports isVisible() as
    // false for as long as its window is hidden, so an error would go unnoticed.
    dialog.show();
    QTest::mouseClick(projectdialogsOkButton(dialog), Qt::LeftButton);
    QLabel *error = errorLabel(dialog);
    // Visibility decides, not the text, so a hidden label counts as no error whatever it holds. An
    // empty result means that the input was accepted, not that the work is done.
    return error->isVisible() ? error->text() : QString();
}

// After a valid OK: waiting for the worker until the dialog is accepted.
bool waitsThenCloses(QDialog &dialog)
{
    // Created after the click, so it would miss a dialog that was accepted straight away. Such a
    // dialog is no longer visible, which makes `waiting` false and ends the function without a
    // wait.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Read before wait() runs the event loop, while the work is still pending. OK has to be
    // disabled by then, so that a second click cannot start the same work twice.
    const bool waiting = !projectdialogsOkButton(dialog)->isEnabled() && busy(dialog)->isAnimated() && dialog.isVisible()
        && accepted.isEmpty();
    // The operands run from left to right: the wait of at most ten seconds comes first, and just
    // after it succeeds are the closed dialog and the stopped indicator checked.
    return waiting && accepted.wait(10000) && !dialog.isVisible() && !busy(dialog)->isAnimated();
}

// After a valid OK whose work fails: the error shown, OK back, still open.
bool showsFailure(QDialog &dialog, const QString &text)
{
    QLabel *error = errorLabel(dialog);
    // Processes events while it polls, which lets the worker's answer arrive. The callers have
    // already seen projectdialogsPressOk() return an empty string, so an error that appears here
    // came after the click.
    if (!QTest::qWaitFor([&]() { return error->isVisible(); }, 10000))
        return false;
    // The callers wrap the result in QVERIFY, which reports just a false value. This warning puts
    // the differing text into the log.
    if (error->text() != text)
        qWarning() << "shown:" << error->text();
    return error->text() == text && dialog.isVisible() && projectdialogsOkButton(dialog)->isEnabled()
        && !busy(dialog)->isAnimated();
}
} // namespace

void TstProjectDialogs::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_project = makeProject({"a.md", "b.md", "c.rtxt", "pic.png", "archive.tar.gz", "notes/one.md",
                             "notes/deep/inner/x.md", "archive/old.md"},
                            "Trips");
    QVERIFY(FileUtils::writeStringToFile(path("a.md"), "# My Trip\n\nWe went north."));
    // Stored before openProject() below, so that the order is in place when the model opens the
    // project.
    storeOrder(m_project, {"archive", "notes", "a.md", "b.md", "c.rtxt", "pic.png", "archive.tar.gz"});
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    m_model = std::make_unique<ProjectsTreeModel>();
    m_page = std::make_unique<ProjectsPage>(nullptr, m_model.get());
    m_page->resize(280, 360);
    m_model->openProject(Project(m_project));
    // Row 0 at the top level is the project itself. Expanding it opens its direct children; tests
    // that work on something deeper expand "notes" themselves.
    m_page->treeView()->expand(m_model->index(0, 0));
}

void TstProjectDialogs::cleanup()
{
    // The page goes first because it works on the model through a raw pointer.
    m_page.reset();
    m_model.reset();
}

// Replaces the page's selection. An empty path stands for the project itself, which has no path
// relative to its own folder.
void TstProjectDialogs::select(const QStringList &relativePaths)
{
    QItemSelectionModel *selection = m_page->treeView()->selectionModel();
    // The loop uses the Select flag alone, which adds to what is selected. Without this call the
    // items of an earlier select() would stay in the selection.
    selection->clearSelection();
    for (const QString &relative : relativePaths)
        selection->select(relative.isEmpty() ? m_model->index(0, 0) : indexOf(relative),
                          QItemSelectionModel::Select);
}

// ---- Rename -----------------------------------------------------------------

void TstProjectDialogs::renameProposals_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("proposal");

    QTest::newRow("first heading") << "# My Trip\n\nWe went north." << "My Trip.md";
    // The text is cut after 25 characters, even inside a word: "Hello world this is a lon" is
    // exactly 25 long, and the suffix comes on top of that.
    QTest::newRow("first words") << "Hello world this is a long first paragraph" << "Hello world this is a lon.md";
    // No text gives no proposal, not a bare ".md". The dialog then falls back to the present name,
    // as renameProposals() expects.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank lines") << "\n\n   \n" << "";
    // A heading counts when it is on the first line. Here the text is taken as ordinary words: the
    // line break becomes a space and the hash stays.
    QTest::newRow("heading later") << "intro\n# Heading" << "intro # Heading.md";
    // The slash and the colon each become an underscore, while the question mark at the end leaves
    // nothing behind: "a/b: c?" turns into "a_b_ c".
    QTest::newRow("characters replaced") << "## a/b: c?" << "a_b_ c.md";
}

void TstProjectDialogs::renameProposals()
{
    QFETCH(QString, content);
    QFETCH(QString, proposal);

    // The proposal is made from the file's content, so the file has to be written before the
    // static function is called and before the dialog is built.
    QVERIFY(FileUtils::writeStringToFile(path("b.md"), content));
    QCOMPARE(ProjectRenameDialog::suggestNewFileName(path("b.md")), proposal);

    QModelIndex index = indexOf("b.md");
    ProjectRenameDialog dialog(m_page.get(), index);
    QLineEdit *edit = lineEdit(dialog, "lineEdit");
    const QString shown = proposal.isEmpty() ? QStringLiteral("b.md") : proposal;
    QCOMPARE(edit->text(), shown);
    // The cursor stands just before the three characters of ".md", ready for typing at the end of
    // the name. "My Trip.md" has 10 characters, so the position is 7.
    QCOMPARE(edit->cursorPosition(), shown.size() - 3);
    QCOMPARE(dialog.findChild<QLabel *>("labelDesc")->text(), QStringLiteral("Rename file 'b.md' to:"));
}

void TstProjectDialogs::renameChecks_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << "a.md" << "" << "Please specify a name";
    QTest::newRow("blanks") << "a.md" << "   " << "Please specify a name";
    // Typing "b" collides with "b.md": the suffix of a document is added before the siblings are
    // compared, and the message gives the completed name.
    QTest::newRow("sibling file") << "a.md" << "b" << "A file with name 'b.md' already exists";
    QTest::newRow("sibling folder") << "notes" << "archive" << "A folder with name 'archive' already exists";
    QTest::newRow("leading dot") << "a.md" << ".hidden" << "A name cannot start with \".\"";
    // ".." begins with a dot as well, yet it gets its own message, so this check has to run before
    // the one for a leading dot.
    QTest::newRow("parent") << "pic.png" << ".." << "A name cannot be \".\" or \"..\"";
    // A slash alone is no error in a rename, it is replaced. This input is refused for its leading
    // dot.
    QTest::newRow("up and out") << "pic.png" << "../x" << "A name cannot start with \".\"";
}

void TstProjectDialogs::renameChecks()
{
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QString, error);

    QModelIndex index = indexOf(item);
    ProjectRenameDialog dialog(m_page.get(), index);
    lineEdit(dialog, "lineEdit")->setText(typed);
    QCOMPARE(projectdialogsPressOk(dialog), error);
    QVERIFY(dialog.isVisible());
    QVERIFY(projectdialogsOkButton(dialog)->isEnabled());
    // A refused name must not start any work: the indicator stands still and OK can be pressed
    // again at once.
    QVERIFY(!busy(dialog)->isAnimated());
}

void TstProjectDialogs::renameWaitsForTheWorker()
{
    QModelIndex index = indexOf("a.md");
    ProjectRenameDialog dialog(m_page.get(), index);
    lineEdit(dialog, "lineEdit")->setText(QStringLiteral("summary"));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(waitsThenCloses(dialog));
    QVERIFY(QFileInfo::exists(path("summary.md")));
    QVERIFY(!QFileInfo::exists(path("a.md")));
    // The index of the new name is looked up after the work, so this shows both that the tree
    // knows the renamed file and that the page has selected it.
    QCOMPARE(m_page->firstSelectedIndex(), indexOf("summary.md"));

    // Folders and images get no suffix; a slash is replaced.
    QModelIndex image = indexOf("pic.png");
    ProjectRenameDialog second(m_page.get(), image);
    lineEdit(second, "lineEdit")->setText(QStringLiteral("a/b"));
    QCOMPARE(projectdialogsPressOk(second), QString());
    QVERIFY(waitsThenCloses(second));
    QVERIFY(QFileInfo::exists(path("a_b")));
}

void TstProjectDialogs::renameFailureKeepsTheDialogOpen()
{
    QModelIndex index = indexOf("b.md");
    ProjectRenameDialog dialog(m_page.get(), index);
    lineEdit(dialog, "lineEdit")->setText(QStringLiteral("kept"));
    // Gone from disk meanwhile: the file system refuses the rename.
    QVERIFY(QFile::remove(path("b.md")));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    // OK is disabled, so the input passed the checks and the work has begun. The error awaited
    // next is therefore the worker's answer and not a check made on the click.
    QVERIFY(!projectdialogsOkButton(dialog)->isEnabled());
    QVERIFY(showsFailure(dialog, QStringLiteral("Could not rename 'b.md' to 'kept.md'")));
}

void TstProjectDialogs::renameProjectDisplayNameOnly()
{
    QModelIndex project = m_model->index(0, 0);
    // Taken before the rename, because a project has two names: that of its folder and the one
    // displayed. The test changes the second and expects the folder to stay where it is.
    const QString folderName = QFileInfo(m_project).fileName();
    ProjectRenameDialog dialog(m_page.get(), project);
    dialog.show();
    QVERIFY(!lineEdit(dialog, "lineEdit")->isVisible());
    QCOMPARE(lineEdit(dialog, "lineEditProjectFolderName")->text(), folderName);
    lineEdit(dialog, "lineEditProjectDisplayName")->setText(QStringLiteral("Northern Trips"));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(waitsThenCloses(dialog));
    // Read from a fresh index, since the rename may have changed the model. The displayed name
    // comes from the model's role, not from the folder.
    QCOMPARE(m_model->index(0, 0).data(ProjectsTreeModel::ProjectNameRole).toString(),
             QStringLiteral("Northern Trips"));
    QVERIFY(QFileInfo::exists(m_project));
}

// ---- Delete -----------------------------------------------------------------

void TstProjectDialogs::deleteNeedsConfirmation()
{
    // The delete dialog is given no paths. It describes what is selected in the page, so select()
    // has to run before the dialog is constructed.
    select({"a.md"});
    {
        ProjectDeleteDialog dialog(m_page.get());
        QCOMPARE(dialog.findChild<QLabel *>("labelDesc")->text(),
                 QStringLiteral("Delete \"<em>%1</em>\"?").arg(path("a.md")));
        QCOMPARE(dialog.findChild<QLabel *>("labelWarning")->text(),
                 QStringLiteral("You will not be able to undo this operation!"));
    }
    select({"a.md", "b.md", "notes"});
    ProjectDeleteDialog dialog(m_page.get());
    // Counts the selected items, not what lies inside them: "notes" holds files and folders of its
    // own but counts as one folder.
    QCOMPARE(dialog.findChild<QLabel *>("labelDesc")->text(),
             QStringLiteral("Delete \"<em>2 Files and 1 Folder</em>\"?"));
    QVERIFY(dialog.findChild<QLabel *>("labelWarning")->text().startsWith("All files and subdirectories"));

    dialog.show();
    CustomCheckBox *confirm = dialog.findChild<CustomCheckBox *>("checkboxConfirm");
    QVERIFY(!projectdialogsOkButton(dialog)->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY(projectdialogsOkButton(dialog)->isEnabled());
    // Unticking the box withdraws the consent, so OK has to be disabled again and not just enabled
    // once for good.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY(!projectdialogsOkButton(dialog)->isEnabled());
    // A disabled button ignores the click. The file that is still there proves that no deletion
    // was started this way.
    QTest::mouseClick(projectdialogsOkButton(dialog), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(path("a.md")));
}

void TstProjectDialogs::deleteWaitsForTheWorker()
{
    m_page->treeView()->expand(indexOf("notes"));
    select({"notes/one.md"});
    ProjectDeleteDialog dialog(m_page.get());
    dialog.show();
    // OK stays disabled until the box is ticked, so without this click projectdialogsPressOk()
    // would have no effect and the wait would fail.
    QTest::mouseClick(dialog.findChild<CustomCheckBox *>("checkboxConfirm"), Qt::LeftButton);
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(waitsThenCloses(dialog));
    QVERIFY(!QFileInfo::exists(path("notes/one.md")));
    // The item the model proposes: the folder that held the file.
    QCOMPARE(m_page->firstSelectedIndex(), indexOf("notes"));
}

void TstProjectDialogs::deleteFailureKeepsTheDialogOpen_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("kept"); // the entry named as keeping a folder, or none
    QTest::newRow("a file in a read-only folder") << "notes/one.md"
                                                  << "notes" << QString();
    // A folder goes whole or not at all: the entries that keep it are named,
    // and nothing else of it is deleted.
    QTest::newRow("a folder holding a read-only folder") << "notes"
                                                         << "notes/deep/inner"
                                                         << "notes/deep/inner/x.md";
}

void TstProjectDialogs::deleteFailureKeepsTheDialogOpen()
{
    QFETCH(QString, selected);
    QFETCH(QString, readOnly);
    QFETCH(QString, kept);
    m_page->treeView()->expand(indexOf("notes"));
    select({selected});
    // Locked before OK is pressed and held by a local object, so that the folder is still
    // read-only while the worker tries to delete.
    ReadOnlyFolder locked(path(readOnly));
    // Not every system lets a test make a folder read-only. The row is then skipped with the
    // reason instead of failing.
    if (!locked.isActive())
        QSKIP(qPrintable(locked.error()));
    ProjectDeleteDialog dialog(m_page.get());
    dialog.show();
    QTest::mouseClick(dialog.findChild<CustomCheckBox *>("checkboxConfirm"), Qt::LeftButton);
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    // For the second row this becomes "Could not delete: " with the path of notes, then a second
    // line "These entries stay: " with the path of notes/deep/inner/x.md. The first row has one
    // line, as a single file has no entries to name.
    QString message = QStringLiteral("Could not delete: %1").arg(path(selected));
    if (!kept.isEmpty())
        message += QStringLiteral("\nThese entries stay: %1").arg(path(kept));
    QVERIFY(showsFailure(dialog, message));
    // Every wrapped line of it is shown.
    QLabel *error = errorLabel(dialog);
    // heightForWidth() is the height that the wrapped text needs at the label's present width. A
    // smaller label would cut off the last lines of a long path.
    QVERIFY(error->height() >= error->heightForWidth(error->width()));
    QVERIFY(indexOf(selected).isValid());
    // In the second row this file could have been deleted by itself. That it stays shows that the
    // folder was not emptied halfway.
    QVERIFY(QFileInfo::exists(path("notes/one.md")));
}

// ---- Copy -------------------------------------------------------------------

void TstProjectDialogs::copyChecks_data()
{
    // Qt Test runs the data function before init(), when m_project is not yet set for the row. The
    // rows therefore write {} where the project's path belongs, and copyChecks() puts it in.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("error");

    // Marks rows that leave the proposed name alone. The target column uses an empty string for
    // the same purpose, so a blank field is written there as a single space.
    const QString keep = QStringLiteral("<keep>");
    QTest::newRow("own name, own folder") << QStringList{"a.md"} << "" << keep << "File \"{}/a.md\" already exists";
    QTest::newRow("no name") << QStringList{"a.md"} << "" << " " << "Please specify a new name";
    QTest::newRow("no folder") << QStringList{"a.md"} << " " << "x.md" << "Please specify a target folder";
    QTest::newRow("missing folder") << QStringList{"a.md"} << "{}/nowhere" << "x.md"
                                    << "The target folder specified doesn't exist";
    QTest::newRow("name with a slash") << QStringList{"a.md"} << "" << "a/b.md" << "A name cannot contain \"/\" or \"\\\"";
    QTest::newRow("folder into itself") << QStringList{"notes"} << "{}/notes" << keep
                                        << "Cannot copy to itself or its subfolders";
    QTest::newRow("folder into its subfolder") << QStringList{"notes"} << "{}/notes/deep" << keep
                                               << "Cannot copy to itself or its subfolders";
    // Both files exist in the target, and b.md is reported because it comes first in the list of
    // sources. The message for several sources puts the path in single quotes, the one for a
    // single source in double quotes.
    QTest::newRow("several, own folder") << QStringList{"b.md", "a.md"} << "" << keep
                                         << "File '{}/b.md' already exists";
    QTest::newRow("several, a folder first") << QStringList{"notes", "a.md"} << "" << keep
                                             << "Folder '{}/notes' already exists";
    // The target lies below both sources, so neither of them could be copied there.
    QTest::newRow("several, all ancestors") << QStringList{"notes", "notes/deep"} << "{}/notes/deep/inner" << keep
                                            << "Cannot copy to itself or its subfolders";
}

void TstProjectDialogs::copyChecks()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QString, error);

    QStringList paths;
    for (const QString &source : sources)
        paths << path(source);
    // The proposed folder is the first source's; "" keeps it.
    ProjectCopyDialog dialog(paths, indexOf(sources.first()).parent(), m_page.get());
    if (!target.isEmpty())
        lineEdit(dialog, "lineEditDirectory")->setText(QString(target).replace("{}", m_project));
    if (newName != QLatin1String("<keep>"))
        lineEdit(dialog, "lineEditNewName")->setText(newName);
    // The dialog is not shown yet, so isVisible() would be false in each row. isVisibleTo() tells
    // whether the field would appear with the dialog: one new name makes sense for one source, not
    // for several.
    QCOMPARE(lineEdit(dialog, "lineEditNewName")->isVisibleTo(&dialog), sources.size() == 1);
    QCOMPARE(projectdialogsPressOk(dialog), QString(error).replace("{}", m_project));
    QVERIFY(dialog.isVisible());
    QVERIFY(projectdialogsOkButton(dialog)->isEnabled());
}

void TstProjectDialogs::copyProposesTheNameWithoutItsSuffix()
{
    ProjectCopyDialog dialog({path("archive.tar.gz")}, m_model->index(0, 0), m_page.get());
    QCOMPARE(dialog.findChild<QLabel *>("labelDesc")->text(), QStringLiteral("Copy \"archive.tar.gz\""));
    // Just the last suffix is left out of the selection, so typing replaces "archive.tar" and
    // keeps ".gz".
    QCOMPARE(lineEdit(dialog, "lineEditNewName")->selectedText(), QStringLiteral("archive.tar"));
    QCOMPARE(lineEdit(dialog, "lineEditDirectory")->text(), m_project);

    ScriptedModalCalls modal;
    // The answer is queued before the click, because the folder question is asked and answered
    // while click() is still running.
    modal.answers << path("notes");
    dialog.findChild<QPushButton *>("btnBrowse")->click();
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Select a Folder"));
    QCOMPARE(modal.calls.at(0).dir, m_project);
    QCOMPARE(lineEdit(dialog, "lineEditDirectory")->text(), path("notes"));
}

void TstProjectDialogs::copyWaitsForTheWorker()
{
    ScriptedModalCalls modal;
    // Connected before OK is pressed. Copying a single file is expected to ask for the opening of
    // a tab exactly once.
    QSignalSpy opening(SignalBus::get(), &SignalBus::openingFileTab);
    ProjectCopyDialog dialog({path("a.md")}, m_model->index(0, 0), m_page.get());
    lineEdit(dialog, "lineEditNewName")->setText(QStringLiteral("a copy.md"));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(waitsThenCloses(dialog));
    QCOMPARE(FileUtils::readFileToString(path("a copy.md")), FileUtils::readFileToString(path("a.md")));
    QCOMPARE(m_page->firstSelectedIndex(), indexOf("a copy.md"));
    QCOMPARE(opening.count(), 1);
    QVERIFY(modal.calls.isEmpty());

    // Several items: the folder that received them is selected.
    m_page->treeView()->collapse(indexOf("archive"));
    ProjectCopyDialog several({path("b.md"), path("notes")}, indexOf("archive"), m_page.get());
    QCOMPARE(projectdialogsPressOk(several), QString());
    QVERIFY(waitsThenCloses(several));
    QVERIFY(QFileInfo::exists(path("archive/b.md")) && QFileInfo::exists(path("archive/notes/one.md")));
    QCOMPARE(m_page->firstSelectedIndex(), indexOf("archive"));
    QVERIFY(m_page->treeView()->isExpanded(indexOf("archive")));
}

void TstProjectDialogs::copyFailureKeepsTheDialogOpen()
{
    ProjectCopyDialog dialog({path("b.md")}, m_model->index(0, 0), m_page.get());
    lineEdit(dialog, "lineEditNewName")->setText(QStringLiteral("b2.md"));
    // The source disappears after the dialog was built but before OK, so the input checks still
    // pass and the copying itself fails.
    QVERIFY(QFile::remove(path("b.md")));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(showsFailure(dialog, QStringLiteral("Could not copy \"%1\" to \"%2\"").arg(path("b.md"), path("b2.md"))));
}

void TstProjectDialogs::copyToAnotherProjectAsksOnce()
{
    const QString other = makeProject({"x.md"}, "Other");
    // Opens a second project in the same model. Its index, as the target folder, is what makes
    // this a copy between projects.
    m_model->openProject(Project(other));
    ScriptedModalCalls modal;
    modal.answers << QStringLiteral("Copy");
    ProjectCopyDialog dialog({path("a.md"), path("b.md")}, m_model->getIndexByFullPath(other), m_page.get());
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    // The question is asked during the click, so it is already recorded here. Two documents are
    // copied, yet one answer has to do for both.
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).text,
             QStringLiteral("Do you want to copy images and files associated to this document?"));
    QVERIFY(waitsThenCloses(dialog));
    QVERIFY(QFileInfo::exists(other + "/a.md") && QFileInfo::exists(other + "/b.md"));
}

// ---- Move -------------------------------------------------------------------

void TstProjectDialogs::moveChecks_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");

    QTest::newRow("into its own folder") << QStringList{"a.md"} << "{}" << "File '{}/a.md' already exists";
    QTest::newRow("folder into its parent") << QStringList{"notes"} << "{}" << "Folder '{}/notes' already exists";
    QTest::newRow("folder into itself") << QStringList{"notes"} << "{}/notes"
                                        << "Cannot move to itself or its subfolders";
    QTest::newRow("folder into its subfolder") << QStringList{"notes"} << "{}/notes/deep"
                                               << "Cannot move to itself or its subfolders";
    // Here an empty target really is an empty field: moveChecks() writes the column into the field
    // in every row, unlike copyChecks(), where empty keeps the proposal.
    QTest::newRow("no folder") << QStringList{"a.md"} << "" << "Please specify a target folder";
    QTest::newRow("missing folder") << QStringList{"a.md", "b.md"} << "{}/nowhere"
                                    << "The target folder specified doesn't exist";
}

void TstProjectDialogs::moveChecks()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, target);
    QFETCH(QString, error);

    QModelIndexList indexes;
    for (const QString &source : sources)
        indexes << indexOf(source);
    ProjectMoveDialog dialog(indexes, m_model->index(0, 0), m_page.get());
    lineEdit(dialog, "lineEditDirectory")->setText(QString(target).replace("{}", m_project));
    QCOMPARE(projectdialogsPressOk(dialog), QString(error).replace("{}", m_project));
    QVERIFY(dialog.isVisible());
}

void TstProjectDialogs::moveWaitsForTheWorker()
{
    ScriptedModalCalls modal;
    m_page->treeView()->expand(indexOf("notes"));
    ProjectMoveDialog dialog({indexOf("a.md"), indexOf("b.md")}, indexOf("notes"), m_page.get());
    QCOMPARE(dialog.findChild<QLabel *>("labelDesc")->text(), QStringLiteral("Move \"2 Files\" to directory:"));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(waitsThenCloses(dialog));
    QVERIFY(QFileInfo::exists(path("notes/a.md")) && !QFileInfo::exists(path("a.md")));
    // Within one project: no question; the page selects the moved items.
    QVERIFY(modal.calls.isEmpty());
    // Moving selects the items themselves, while copying several items selects the folder that
    // received them.
    QCOMPARE(m_page->selectedIndexes().size(), 2);
    QVERIFY(m_page->selectedIndexes().contains(indexOf("notes/b.md")));
}

void TstProjectDialogs::moveFailureKeepsTheDialogOpen()
{
    ProjectMoveDialog dialog({indexOf("a.md"), indexOf("b.md")}, indexOf("archive"), m_page.get());
    QCOMPARE(dialog.findChild<QLabel *>("labelDesc")->text(), QStringLiteral("Move \"2 Files\" to directory:"));
    QVERIFY(QFile::remove(path("b.md")));
    QCOMPARE(projectdialogsPressOk(dialog), QString());
    QVERIFY(showsFailure(dialog, QStringLiteral("Could not move: %1").arg(path("b.md"))));
    // One source that fails does not hold back the others: a.md has been moved although the dialog
    // reports b.md.
    QVERIFY(QFileInfo::exists(path("archive/a.md")));
}

// ---- Looks ------------------------------------------------------------------

void TstProjectDialogs::dialogsAsTheyLook()
{
    // QVERIFY returns from the function it stands in, which is this lambda. After a failure the
    // test is marked as failed but goes on to the next dialog.
    const auto save = [](QDialog &dialog, const QString &name) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/%1.png").arg(name)));
    };
    QModelIndex item = indexOf("a.md");
    ProjectRenameDialog rename(m_page.get(), item);
    rename.show();
    // "b" collides with b.md, so the picture shows the dialog with its error line. The copy and
    // move dialogs below get theirs the same way, from a target that already holds the file and
    // from a folder moved into itself.
    lineEdit(rename, "lineEdit")->setText(QStringLiteral("b"));
    projectdialogsPressOk(rename);
    save(rename, QStringLiteral("renamedialog"));

    QModelIndex project = m_model->index(0, 0);
    ProjectRenameDialog renameProject(m_page.get(), project);
    save(renameProject, QStringLiteral("renameprojectdialog"));

    select({"a.md", "notes"});
    ProjectDeleteDialog remove(m_page.get());
    remove.show();
    QTest::mouseClick(remove.findChild<CustomCheckBox *>("checkboxConfirm"), Qt::LeftButton);
    save(remove, QStringLiteral("deletedialog"));

    ProjectCopyDialog copy({path("a.md")}, m_model->index(0, 0), m_page.get());
    projectdialogsPressOk(copy);
    save(copy, QStringLiteral("copydialog"));

    ProjectMoveDialog move({indexOf("notes")}, indexOf("notes"), m_page.get());
    projectdialogsPressOk(move);
    save(move, QStringLiteral("movedialog"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QUILLORY_TEST_MAIN_GUI(TstProjectDialogs)
#include "tst_projectdialogs.moc"
