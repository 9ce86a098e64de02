/*
 * Drives a CreateEmptyProjectDialog through its own widgets and checks both what the user sees and
 * what the BackgroundTask worker answers. The tests fill the name and folder fields, press OK, and
 * then read either the error label or the arguments of emptyProjectCreated, which are the name,
 * the folder and a success flag. The worker is reached through BackgroundTask::get(), so a test
 * can also send it requests that bypass the dialog. Changing the name rewrites the folder, so a
 * test that needs an unrelated folder sets the name first and the folder last. Folders made on
 * disk lie under m_base, which init() sets.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "app/projectdialogs/CreateEmptyProjectDialog.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/qss/CustomQss.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

// The create-empty-project dialog: the folder that follows the typed name,
// the checks before the request, and the project the worker makes.
class TstCreateEmptyProjectDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row,
    // so the two names must change together.
    void folderFollowsTheName_data();
    void folderFollowsTheName();
    void browsePicksTheParentFolder();
    void checksBeforeTheRequest_data();
    void checksBeforeTheRequest();
    void existingProjectIsNotOverwritten();
    void projectIsMadeAndOpens();
    void typedFolderIsUsedUnchanged();
    void folderThatCannotBeMadeKeepsTheDialogOpen();
    void answersToOtherRequestsAreIgnored();

    void dialogAsItLooks();

private:
    // The lookups here go by object name, and findChild returns null when nothing matches. A
    // widget renamed in the dialog must be renamed here too.
    static QLineEdit *nameEdit(QDialog &dialog) { return dialog.findChild<QLineEdit *>("lineEditProjectName"); }
    static QLineEdit *folderEdit(QDialog &dialog)
    {
        return dialog.findChild<QLineEdit *>("lineEditProjectFolder");
    }
    static QPushButton *okButton(QDialog &dialog)
    {
        // Asks the button box for its standard OK button, so the lookup does not depend on the
        // button's label or object name.
        return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    static QLabel *errorLabel(QDialog &dialog) { return dialog.findChild<QLabel *>("labelError"); }
    // Presses OK and waits for the worker's answer.
    static QVariantList createAndWait(CreateEmptyProjectDialog &dialog);

    // Parent folder for what a test makes on disk. Qt Test calls init() before each test function
    // and before each data row, so the value does not carry over from one row to the next.
    QString m_base;
};

void TstCreateEmptyProjectDialog::initTestCase()
{
    // Runs once before the tests. The style sheet is read from CustomQss after applyTheme() and
    // set on qApp, so it covers every dialog the tests create, including those grabbed in
    // dialogAsItLooks().
    useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
}

void TstCreateEmptyProjectDialog::init()
{
    m_base = TestEnvironment::makeTempDir(QStringLiteral("parent"));
}

// Returns the arguments of the first answer, or an empty list when none comes within ten seconds.
// Callers read the list with value(), which gives an invalid QVariant for a missing index, so a
// timeout shows up as a failed comparison and not as an out-of-range access.
QVariantList TstCreateEmptyProjectDialog::createAndWait(CreateEmptyProjectDialog &dialog)
{
    // The spy has to exist before the click, because it records only signals emitted after its
    // construction.
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    // wait() returns true only for a signal that arrives while it is waiting. An answer already
    // recorded during the click would otherwise be followed by a full ten-second wait and reported
    // as missing.
    if (created.isEmpty() && !created.wait(10000))
        return {};
    return created.takeFirst();
}

void TstCreateEmptyProjectDialog::folderFollowsTheName_data()
{
    QTest::addColumn<QString>("startFolder"); // relative to the test's parent folder; "~" the home folder
    QTest::addColumn<QStringList>("existing"); // folders made first, relative to the parent folder
    QTest::addColumn<QStringList>("typing");   // the name field after each change
    QTest::addColumn<QString>("expected");     // relative to the start folder's base

    // Each entry in the typing list is the whole content of the field after one change, so the row
    // passes through four states and the folder must end as home plus "/Blog", with no leftovers
    // from "B" or "Blo".
    QTest::newRow("typed from the home folder") << "~" << QStringList() << QStringList{"B", "Bl", "Blo", "Blog"}
                                                << "~/Blog";
    QTest::newRow("cleared again") << "~" << QStringList() << QStringList{"B", "Bl", "B", ""} << "~";
    // Once the name reaches "Bl", the folder field names a folder that exists, and it becomes the
    // parent for what follows. The next change gives Bl/Blo and the last one Bl/Blog, not Blog
    // beside Bl.
    QTest::newRow("name so far is an existing folder")
        << "." << QStringList{"Bl"} << QStringList{"B", "Bl", "Blo", "Blog"} << "./Bl/Blog";
    QTest::newRow("slash kept out of the folder path")
        << "." << QStringList() << QStringList{"a", "a/", "a/b"} << "./a-b";
    // "." and ".." are names typed so far, not folders to step into or out of.
    QTest::newRow("name starting with two dots")
        << "." << QStringList() << QStringList{".", "..", "...", "...x"} << "./...x";
    QTest::newRow("name starting with a dot")
        << "." << QStringList() << QStringList{".", ".g", ".gi", ".git"} << "./.git";
    QTest::newRow("two dots typed, then cleared")
        << "." << QStringList() << QStringList{".", "..", ".", ""} << ".";
}

void TstCreateEmptyProjectDialog::folderFollowsTheName()
{
    QFETCH(QString, startFolder);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, typing);
    QFETCH(QString, expected);
    for (const QString &folder : existing)
        QVERIFY(QDir(m_base).mkpath(folder));
    // Turns a table path into a full one: "~/Blog" becomes the home path plus "/Blog", "." becomes
    // m_base itself, and "./Bl/Blog" becomes m_base plus "/Bl/Blog". cleanPath drops the "."
    // segment but leaves names such as "...x" and ".git" as they are.
    auto resolve = [this](QString path) {
        if (path.startsWith(QLatin1Char('~')))
            return QDir::homePath() + path.mid(1);
        return QDir::cleanPath(m_base + QLatin1Char('/') + path);
    };

    CreateEmptyProjectDialog dialog;
    QCOMPARE(folderEdit(dialog)->text(), QDir::homePath());
    // The dialog already starts in the home folder, so the "~" rows leave the field untouched and
    // test that initial state as the base.
    if (startFolder != QLatin1String("~"))
        folderEdit(dialog)->setText(resolve(startFolder));
    // setText emits textChanged but not textEdited, so these rows also require the folder to
    // follow changes made by code.
    for (const QString &text : typing)
        nameEdit(dialog)->setText(text);
    QCOMPARE(folderEdit(dialog)->text(), resolve(expected));
}

void TstCreateEmptyProjectDialog::browsePicksTheParentFolder()
{
    ScriptedModalCalls modal;
    CreateEmptyProjectDialog dialog;
    QTest::keyClicks(nameEdit(dialog), QStringLiteral("Blog"));
    // The answers are queued before the clicks and used in order: the first click gets m_base, the
    // second an empty string, which stands for a cancelled picker.
    modal.answers << m_base << QString();
    QTest::mouseClick(dialog.findChild<QPushButton *>("btnBrowse"), Qt::LeftButton);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Select Parent Folder for the New Project"));
    // The picker opens at the folder field's current value, here home plus "/Blog". The chosen
    // folder then replaces only the parent part, and the typed name is appended to it again.
    QCOMPARE(modal.calls.at(0).dir, QDir::homePath() + QStringLiteral("/Blog"));
    QCOMPARE(folderEdit(dialog)->text(), m_base + QStringLiteral("/Blog"));

    // Cancelled: the folder stays.
    QTest::mouseClick(dialog.findChild<QPushButton *>("btnBrowse"), Qt::LeftButton);
    QCOMPARE(folderEdit(dialog)->text(), m_base + QStringLiteral("/Blog"));
}

void TstCreateEmptyProjectDialog::checksBeforeTheRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "" << "/somewhere" << "Please specify a project name";
    QTest::newRow("blank name") << "   " << "/somewhere" << "Please specify a project name";
    QTest::newRow("no folder") << "Blog" << "" << "Please specify a project folder";
    QTest::newRow("blank folder") << "Blog" << "  " << "Please specify a project folder";
    // This row and the ones below fix which message wins when several checks could apply, so
    // reordering the dialog's checks can break them.
    QTest::newRow("relative folder") << "Blog" << "Blog" << "Please specify the project folder as a full path";
    const QString dots = "Please specify a project folder without \".\" or \"..\" in it";
    // The name ".." is invalid as well, but the folder message is expected, so the folder is
    // checked for dot segments before the name is checked.
    QTest::newRow("name \"..\" after the home folder") << ".." << QDir::homePath() + "/.." << dots;
    QTest::newRow("\".\" inside") << "Blog" << QDir::homePath() + "/./Blog" << dots;
    const QString home = QDir::homePath();
    // ".hidden" and "..." are ordinary path segments, unlike "." and "..", so the folder passes
    // and the name check gives the message.
    QTest::newRow("name starting with a dot") << ".hidden" << home + "/.hidden" << "A name cannot start with \".\"";
    QTest::newRow("name of three dots") << "..." << home + "/..." << "A name cannot start with \".\"";
    // With a folder free of dot segments, the name ".." reaches the name check and gets its own
    // message instead of the one about a leading dot.
    QTest::newRow("name \"..\" in another folder") << ".." << home + "/Blog" << "A name cannot be \".\" or \"..\"";
}

void TstCreateEmptyProjectDialog::checksBeforeTheRequest()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    CreateEmptyProjectDialog dialog;
    // isVisible() is true for a child widget only while its window is shown, so the label checks
    // need the dialog to be visible.
    dialog.show();
    // The order matters: setting the name last would rewrite the folder and lose the row's value.
    nameEdit(dialog)->setText(name);
    folderEdit(dialog)->setText(folder);
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QVERIFY(errorLabel(dialog)->isVisible());
    QCOMPARE(errorLabel(dialog)->text(), message);
    QVERIFY(dialog.isVisible());
    QVERIFY(okButton(dialog)->isEnabled());
    // Nothing was sent: a request sent behind it is the first answer.
    BackgroundTask::get()->createEmptyProject(QStringLiteral("marker"), QString());
    // This relies on the worker answering in the order of sending. Had the click sent a request
    // for "Blog", the first recorded answer would carry "Blog" instead of "marker".
    QVERIFY(created.wait(10000));
    QCOMPARE(created.at(0).at(0).toString(), QStringLiteral("marker"));
}

void TstCreateEmptyProjectDialog::existingProjectIsNotOverwritten()
{
    const QString folder = m_base + QStringLiteral("/Diary");
    QVERIFY(QDir().mkpath(folder));
    ProjectsTreeModel model;
    {
        // The inner block ends this test's hold on the database before the model opens the project
        // and the file's bytes are read.
        const auto database = ProjectConfigDatabase::create(folder);
        QVERIFY(database);
        database->projectMetadataDao.setProjectDisplayName(QStringLiteral("My Diary"));
    }
    model.openProject(Project(folder));
    QFile file(ProjectConfigDatabase::getDatabaseFile(folder));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed here because the same QFile is opened again after the click, and open() fails on a
    // file that is already open.
    file.close();

    CreateEmptyProjectDialog dialog;
    dialog.show();
    folderEdit(dialog)->setText(m_base);
    QTest::keyClicks(nameEdit(dialog), QStringLiteral("Diary"));
    QCOMPARE(folderEdit(dialog)->text(), folder);
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QVERIFY(errorLabel(dialog)->isVisible());
    QCOMPARE(errorLabel(dialog)->text(), QStringLiteral("The folder '%1' already holds a project").arg(folder));
    QVERIFY(dialog.isVisible());
    QVERIFY(okButton(dialog)->isEnabled());

    // Nothing was sent: a request sent behind it is the first answer.
    BackgroundTask::get()->createEmptyProject(QStringLiteral("marker"), QString());
    QVERIFY(created.wait(10000));
    QCOMPARE(created.at(0).at(0).toString(), QStringLiteral("marker"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are compared before create() is called on the folder again, so nothing that call
    // does can affect the comparison.
    QCOMPARE(file.readAll(), before);
    // For a folder that already holds a project, create() gives access to the stored data, so it
    // is used here to read the name back.
    QCOMPARE(ProjectConfigDatabase::create(folder)->projectMetadataDao.getProjectDisplayName(),
             QStringLiteral("My Diary"));
    QCOMPARE(model.getIndexByFullPath(folder).data(ProjectsTreeModel::ProjectNameRole).toString(),
             QStringLiteral("My Diary"));
}

void TstCreateEmptyProjectDialog::projectIsMadeAndOpens()
{
    ProjectsTreeModel model;
    // Has to come before OK is pressed, so that the model is already listening when the answer
    // arrives.
    TreeTest::openCreatedProjects(model);

    CreateEmptyProjectDialog dialog;
    dialog.show();
    folderEdit(dialog)->setText(m_base);
    QTest::keyClicks(nameEdit(dialog), QStringLiteral("Travel Notes"));
    const QString folder = m_base + QStringLiteral("/Travel Notes");
    QCOMPARE(folderEdit(dialog)->text(), folder);

    const QVariantList answer = createAndWait(dialog);
    QCOMPARE(answer.value(0).toString(), QStringLiteral("Travel Notes"));
    QCOMPARE(answer.value(1).toString(), folder);
    QCOMPARE(answer.value(2).toBool(), true);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QVERIFY(QFileInfo(folder + QStringLiteral("/.qyconfig")).isFile());
    const auto database = ProjectConfigDatabase::create(folder);
    QCOMPARE(database->projectMetadataDao.getProjectDisplayName(), QStringLiteral("Travel Notes"));
    const QModelIndex opened = model.getIndexByFullPath(folder);
    QVERIFY(opened.isValid());
    QCOMPARE(opened.data(ProjectsTreeModel::ProjectNameRole).toString(), QStringLiteral("Travel Notes"));
    // A null method with a given receiver removes each connection from this signal to the model,
    // and leaves other receivers connected.
    disconnect(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated, &model, nullptr);
}

void TstCreateEmptyProjectDialog::typedFolderIsUsedUnchanged()
{
    CreateEmptyProjectDialog dialog;
    dialog.show();
    QTest::keyClicks(nameEdit(dialog), QStringLiteral("Blog"));
    // Neither "elsewhere" nor "site" has been made by the test, so the request must create both
    // levels. The name "Blog" must not be appended to a folder that was entered after it.
    const QString typed = m_base + QStringLiteral("/elsewhere/site");
    folderEdit(dialog)->setText(typed);
    const QVariantList answer = createAndWait(dialog);
    QCOMPARE(answer.value(1).toString(), typed);
    QVERIFY(QFileInfo(typed).isDir());
    QVERIFY(!QFileInfo::exists(typed + QStringLiteral("/Blog")));
}

void TstCreateEmptyProjectDialog::folderThatCannotBeMadeKeepsTheDialogOpen()
{
    // A file stands where a parent folder would have to be.
    QFile blocker(m_base + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CreateEmptyProjectDialog dialog;
    dialog.show();
    nameEdit(dialog)->setText(QStringLiteral("Blog"));
    // A full path without dot segments, so it passes the dialog's own checks and the failure comes
    // back from the worker as a false flag.
    const QString folder = m_base + QStringLiteral("/file/Blog");
    folderEdit(dialog)->setText(folder);
    const QVariantList answer = createAndWait(dialog);
    QCOMPARE(answer.value(2).toBool(), false);
    QVERIFY(dialog.isVisible());
    QVERIFY(okButton(dialog)->isEnabled());
    QVERIFY(errorLabel(dialog)->isVisible());
    QCOMPARE(errorLabel(dialog)->text(), QStringLiteral("Could not create the project in '%1'").arg(folder));
}

void TstCreateEmptyProjectDialog::answersToOtherRequestsAreIgnored()
{
    CreateEmptyProjectDialog dialog;
    dialog.show();
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated);
    // Sent straight to the worker, with a name and folder the dialog never asked for. The open
    // dialog must neither close nor show an error because of the answer.
    BackgroundTask::get()->createEmptyProject(QStringLiteral("Other"), m_base + QStringLiteral("/Other"));
    QVERIFY(created.wait(10000));
    QVERIFY(dialog.isVisible());
    QVERIFY(!errorLabel(dialog)->isVisible());
}

void TstCreateEmptyProjectDialog::dialogAsItLooks()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("projectdialogs"));
    CreateEmptyProjectDialog dialog;
    dialog.show();
    QTest::keyClicks(nameEdit(dialog), QStringLiteral("Blog"));
    // grabAndCheck returns a description of what is wrong, or an empty string when the picture
    // passes. QVERIFY2 prints that text on failure.
    QString fault = WidgetGrab::grabAndCheck(&dialog, folder, QStringLiteral("createemptyproject"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The same dialog goes through three error states in turn: no name, a folder that already
    // holds a project, and a name with a leading dot. Each grab has its own file name.
    nameEdit(dialog)->clear();
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    fault = WidgetGrab::grabAndCheck(&dialog, folder, QStringLiteral("createemptyproject-error"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const QString existing = m_base + QStringLiteral("/Diary");
    QVERIFY(QDir().mkpath(existing));
    QVERIFY(ProjectConfigDatabase::create(existing));
    nameEdit(dialog)->setText(QStringLiteral("Diary"));
    folderEdit(dialog)->setText(existing);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    fault = WidgetGrab::grabAndCheck(&dialog, folder, QStringLiteral("createemptyproject-existing"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    nameEdit(dialog)->setText(QStringLiteral(".hidden"));
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    fault = WidgetGrab::grabAndCheck(&dialog, folder, QStringLiteral("createemptyproject-dotname"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The class is declared in this .cpp and uses Q_OBJECT, so its moc output has to be included here,
// after the class definition.
QUILLORY_TEST_MAIN_GUI(TstCreateEmptyProjectDialog)
#include "tst_createemptyprojectdialog.moc"
