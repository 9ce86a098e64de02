#include "ProjectsTreeTestSupport.h"
#include "support/GitFixture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "app/projectdialogs/CheckoutFromGitDialog.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/qss/CustomQss.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextEdit>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

// The check-out-from-git dialog with the real git, against a bare repository
// made by the test.
class TstCheckoutFromGitDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void checksBeforeAnyRun_data();
    void checksBeforeAnyRun();
    void testSucceeds();
    void testFails();
    void userInformationIsMasked();
    void cloneIntoANonEmptyFolderOpensTheProject_data();
    void cloneIntoANonEmptyFolderOpensTheProject();
    void cloneThatFailsKeepsTheDialogOpen();
    void browsePicksTheDirectory();

    void dialogAsItLooks();

private:
    static QLineEdit *edit(QDialog &dialog, const char *name) { return dialog.findChild<QLineEdit *>(name); }
    static QPushButton *okButton(QDialog &dialog)
    {
        return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    static QPushButton *testButton(QDialog &dialog) { return dialog.findChild<QPushButton *>("btnTest"); }
    static QLabel *message(QDialog &dialog) { return dialog.findChild<QLabel *>("labelMessage"); }
    static QTextEdit *output(QDialog &dialog) { return dialog.findChild<QTextEdit *>("outputArea"); }
    // Fills the address and the directory in and presses Test; returns the result.
    static bool runTest(CheckoutFromGitDialog &dialog, const QString &url, const QString &directory);

    QString m_origin; // a bare repository holding one pushed commit
};

void TstCheckoutFromGitDialog::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        QSKIP("git is not installed");
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());

    const QString root = TestEnvironment::makeTempDir(QStringLiteral("repos"));
    m_origin = root + QStringLiteral("/origin.git");
    QVERIFY(GitFixture::runGit(root, {"init", "-q", "--bare", "-b", "main", m_origin}));
    const QString work = root + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    QFile readme(work + QStringLiteral("/README.md"));
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.write("# Field notes\n");
    readme.close();
    QVERIFY(GitFixture::runGit(work, {"init", "-q", "-b", "main"}));
    QVERIFY(GitFixture::runGit(work, {"add", "README.md"}));
    QVERIFY(GitFixture::runGit(work, {"-c", "user.name=Tester", "-c", "user.email=tester@localhost", "commit", "-q", "-m",
                          "first"}));
    QVERIFY(GitFixture::runGit(work, {"push", "-q", m_origin, "main"}));
}

bool TstCheckoutFromGitDialog::runTest(CheckoutFromGitDialog &dialog, const QString &url, const QString &directory)
{
    edit(dialog, "lineEditGitUrl")->setText(url);
    edit(dialog, "lineEditDirectory")->setText(directory);
    QSignalSpy tested(BackgroundTask::get(), &BackgroundTask::gitUrlTested);
    QTest::mouseClick(testButton(dialog), Qt::LeftButton);
    if (!tested.wait(30000))
        return false;
    return tested.at(0).at(0).toBool();
}

void TstCheckoutFromGitDialog::checksBeforeAnyRun_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("viaOk");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    for (const bool viaOk : {false, true}) {
        const char *how = viaOk ? "OK" : "Test";
        QTest::addRow("%s: no address", how) << "" << home << viaOk << "Please specify a Git URL";
        QTest::addRow("%s: blank address", how) << "   " << home << viaOk << "Please specify a Git URL";
        QTest::addRow("%s: no directory", how) << "https://127.0.0.1/a.git" << "" << viaOk
                                               << "Please specify a directory";
        QTest::addRow("%s: option as address", how)
            << "--upload-pack=touch /tmp/x" << home << viaOk
            << "Not a Git URL: it must not start with \"-\" or hold line breaks";
        QTest::addRow("%s: option after blanks", how)
            << "  -c core.sshCommand=x" << home << viaOk
            << "Not a Git URL: it must not start with \"-\" or hold line breaks";
    }
}

void TstCheckoutFromGitDialog::checksBeforeAnyRun()
{
    QFETCH(QString, url);
    QFETCH(QString, directory);
    QFETCH(bool, viaOk);
    QFETCH(QString, expected);
    CheckoutFromGitDialog dialog;
    dialog.show();
    QVERIFY(!message(dialog)->isVisible());
    edit(dialog, "lineEditGitUrl")->setText(url);
    edit(dialog, "lineEditDirectory")->setText(directory);
    QSignalSpy testProgress(BackgroundTask::get(), &BackgroundTask::testGitUrlProgress);
    QSignalSpy cloneProgress(BackgroundTask::get(), &BackgroundTask::cloneGitRepoProgress);
    QTest::mouseClick(viaOk ? okButton(dialog) : testButton(dialog), Qt::LeftButton);
    QVERIFY(message(dialog)->isVisible());
    QCOMPARE(message(dialog)->text(), expected);
    QVERIFY(dialog.isVisible());
    QVERIFY(okButton(dialog)->isEnabled());
    QVERIFY(testButton(dialog)->isEnabled());
    QVERIFY(!output(dialog)->isVisible());
    // Nothing ran: a request sent behind it answers first.
    QSignalSpy marker(BackgroundTask::get(), &BackgroundTask::markedAsDraft);
    BackgroundTask::get()->markAsDraft(QString(), {});
    QVERIFY(marker.wait(10000));
    QCOMPARE(testProgress.count() + cloneProgress.count(), 0);
}

void TstCheckoutFromGitDialog::testSucceeds()
{
    CheckoutFromGitDialog dialog;
    dialog.show();
    const QString url = QStringLiteral("file://") + m_origin;
    edit(dialog, "lineEditGitUrl")->setText(url);
    edit(dialog, "lineEditProjectName")->setText(QStringLiteral("Notes"));
    QSignalSpy tested(BackgroundTask::get(), &BackgroundTask::gitUrlTested);
    QTest::mouseClick(testButton(dialog), Qt::LeftButton);
    // While it runs, only the project name and Cancel can be used.
    QVERIFY(!edit(dialog, "lineEditGitUrl")->isEnabled());
    QVERIFY(!edit(dialog, "lineEditDirectory")->isEnabled());
    QVERIFY(!testButton(dialog)->isEnabled());
    QVERIFY(!dialog.findChild<QPushButton *>("btnBrowse")->isEnabled());
    QVERIFY(!okButton(dialog)->isEnabled());
    QVERIFY(edit(dialog, "lineEditProjectName")->isEnabled());
    QVERIFY(dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel)->isEnabled());

    QVERIFY(tested.wait(30000));
    QCOMPARE(message(dialog)->text(), QStringLiteral("Test successful"));
    QVERIFY(message(dialog)->isVisible());
    QVERIFY(output(dialog)->isVisible());
    QVERIFY(output(dialog)->toPlainText().contains(QStringLiteral("$ git ls-remote -h -- ") + url));
    QVERIFY(edit(dialog, "lineEditGitUrl")->isEnabled());
    QVERIFY(okButton(dialog)->isEnabled());
    QVERIFY(testButton(dialog)->isEnabled());
    QVERIFY(dialog.isVisible());
}

void TstCheckoutFromGitDialog::testFails()
{
    CheckoutFromGitDialog dialog;
    dialog.show();
    const QString missing = QStringLiteral("file://") + QDir::homePath() + QStringLiteral("/no-such-repo.git");
    QVERIFY(!runTest(dialog, missing, QDir::homePath()));
    QCOMPARE(message(dialog)->text(), QStringLiteral("Test failed"));
    QVERIFY(output(dialog)->isVisible());
    const QString firstRun = output(dialog)->toPlainText();
    QVERIFY(!firstRun.isEmpty());

    // The output area is emptied at the start of each run.
    QVERIFY(runTest(dialog, QStringLiteral("file://") + m_origin, QDir::homePath()));
    QCOMPARE(message(dialog)->text(), QStringLiteral("Test successful"));
    QVERIFY(!output(dialog)->toPlainText().contains(missing));
}

void TstCheckoutFromGitDialog::userInformationIsMasked()
{
    CheckoutFromGitDialog dialog;
    dialog.show();
    // Nothing listens on port 1: git fails at once, quoting the address.
    const QString url = QStringLiteral("http://writer:s3cr3t-pass@127.0.0.1:1/notes.git");
    QVERIFY(!runTest(dialog, url, QDir::homePath()));
    QCOMPARE(message(dialog)->text(), QStringLiteral("Test failed"));
    const QString shown = output(dialog)->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("http://***@127.0.0.1:1/notes.git")));
    QVERIFY2(!shown.contains(QStringLiteral("s3cr3t")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("writer:")));
}

void TstCheckoutFromGitDialog::cloneIntoANonEmptyFolderOpensTheProject_data()
{
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("named after the folder") << "" << "origin";
    QTest::newRow("named by the user") << "Field Notes" << "Field Notes";
}

void TstCheckoutFromGitDialog::cloneIntoANonEmptyFolderOpensTheProject()
{
    QFETCH(QString, projectName);
    QFETCH(QString, expectedName);
    const QString directory = makeProject({"already-here.md"}, QStringLiteral("checkout"));

    ProjectsTreeModel model;
    TreeTest::openCreatedProjects(model);

    CheckoutFromGitDialog dialog;
    dialog.show();
    edit(dialog, "lineEditGitUrl")->setText(m_origin);
    edit(dialog, "lineEditProjectName")->setText(projectName);
    edit(dialog, "lineEditDirectory")->setText(directory);
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QVERIFY(!okButton(dialog)->isEnabled());
    QVERIFY(!message(dialog)->isVisible());
    QVERIFY(created.wait(30000));

    const QString projectPath = directory + QStringLiteral("/origin");
    QCOMPARE(created.at(0).at(0).toString(), expectedName);
    QCOMPARE(created.at(0).at(1).toString(), projectPath);
    QCOMPARE(created.at(0).at(2).toBool(), true);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(projectPath + QStringLiteral("/README.md")).isFile());
    QVERIFY(QFileInfo(directory + QStringLiteral("/already-here.md")).isFile());

    const QModelIndex opened = model.getIndexByFullPath(projectPath);
    QVERIFY(opened.isValid());
    QCOMPARE(opened.data(ProjectsTreeModel::ProjectNameRole).toString(), expectedName);
    disconnect(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated, &model, nullptr);
}

void TstCheckoutFromGitDialog::cloneThatFailsKeepsTheDialogOpen()
{
    CheckoutFromGitDialog dialog;
    dialog.show();
    edit(dialog, "lineEditGitUrl")->setText(QDir::homePath() + QStringLiteral("/no-such-repo.git"));
    edit(dialog, "lineEditDirectory")->setText(TestEnvironment::makeTempDir(QStringLiteral("failed")));
    QSignalSpy cloned(BackgroundTask::get(), &BackgroundTask::gitRepoCloned);
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QVERIFY(cloned.wait(30000));
    QCOMPARE(cloned.at(0).at(0).toBool(), false);
    QVERIFY(dialog.isVisible());
    QCOMPARE(message(dialog)->text(), QStringLiteral("Failed to clone Git repo"));
    QVERIFY(message(dialog)->isVisible());
    QVERIFY(okButton(dialog)->isEnabled());
    QVERIFY(testButton(dialog)->isEnabled());
    QVERIFY(output(dialog)->toPlainText().contains(QStringLiteral("$ git clone -v -- ")));
    QCOMPARE(created.count(), 0);
}

void TstCheckoutFromGitDialog::browsePicksTheDirectory()
{
    ScriptedModalCalls modal;
    CheckoutFromGitDialog dialog;
    const QString picked = TestEnvironment::makeTempDir(QStringLiteral("picked"));
    modal.answers << picked;
    QTest::mouseClick(dialog.findChild<QPushButton *>("btnBrowse"), Qt::LeftButton);
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Select a Directory"));
    QCOMPARE(modal.calls.at(0).dir, QDir::homePath());
    QCOMPARE(edit(dialog, "lineEditDirectory")->text(), picked);
}

void TstCheckoutFromGitDialog::dialogAsItLooks()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("projectdialogs"));
    CheckoutFromGitDialog dialog;
    dialog.show();
    QString fault = WidgetGrab::grabAndCheck(&dialog, folder, QStringLiteral("checkoutfromgit"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(runTest(dialog, QStringLiteral("file://") + m_origin, QDir::homePath()));
    fault = WidgetGrab::grabAndCheck(&dialog, folder, QStringLiteral("checkoutfromgit-tested"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TstCheckoutFromGitDialog)
#include "tst_checkoutfromgitdialog.moc"
