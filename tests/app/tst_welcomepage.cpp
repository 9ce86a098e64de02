/*
 * Drives a real welcome page with mouse clicks and signals, then checks what it lists, opens and
 * shows. Projects go into the application database through storeProject, and the page reads them
 * when makePage builds it or when it reloads. Results come back through the list model, a signal
 * on SignalBus, or helper objects that record dialogs and browser addresses. Order matters:
 * projects are stored before the page is made or reloaded, and spies and recorders have to exist
 * before the click they observe.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "app/projectlist/ProjectItemListView.h"
#include "app/projectlist/ProjectListEntries.h"
#include "app/shell/SignalBus.h"
#include "app/welcome/WelcomePage.h"
#include "appearance/qss/CustomQss.h"
#include "core/account/HostingSettings.h"
#include "core/model/CustomListModel.h"
#include "utils/widgets/IconButton.h"

#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TreeTest;
using namespace WorkerTest;

namespace {
// The appearance with the application's style sheet rendered in its colours.
void useStyledAppearance(const QString &name)
{
    // The steps build on one another: the appearance is chosen, the theme is applied for it, and
    // only then is the sheet read and set. The sheet goes on the whole application, so it stays in
    // force for later pages until the next call.
    useAppearance(name);
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
}
} // namespace

// Receives the addresses that QDesktopServices would hand to the browser.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    OpenedUrls()
    {
        // The handler is found by its name as text, so "open" must match a slot taking a QUrl;
        // renaming the slot would still compile. Both web schemes are caught, so the tests hold
        // whichever of them the website address uses.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~OpenedUrls() override
    {
        // Handlers are registered for the whole process, not for this object's scope, so they are
        // taken out here to give later tests the normal handling back.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// The welcome page: its links, and the recent projects listed from the
// application database and reopened with a click.
class TstWelcomePage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function, and around every data row of one,
    // so rows do not inherit each other's projects.
    void init();
    void cleanup();

    // The "_data" suffix ties this table to displayPaths; the two names have to change together.
    void displayPaths_data();
    void displayPaths();

    void noRecentProjects();
    void newestFiftyListedWithHomeAsTilde();
    void missingFoldersHiddenButKept();
    void clickOpensTheFullPath();
    void pathHoldingATildeOpensAsItIs();
    void projectCountChangeReloads();
    void languageChangeKeepsTheRightPage();

    void startLinksOpenTheirDialogs_data();
    void startLinksOpenTheirDialogs();
    void openFolderAsProject();
    void helpLinksOpenTheWebsite_data();
    void helpLinksOpenTheWebsite();

    void pageAsItLooks();

private:
    // A shown page whose list has been filled.
    std::unique_ptr<WelcomePage> makePage();
    // Widgets are found by object name, here and in the helpers below. A widget renamed in the
    // page still compiles but yields a null pointer when the test runs.
    static QStackedWidget *stack(WelcomePage &page) { return page.findChild<QStackedWidget *>("stackedWidget"); }
    static QString message(WelcomePage &page)
    {
        return page.findChild<QLabel *>("labelRecentMessage")->text();
    }
    static ProjectItemListView *list(WelcomePage &page)
    {
        return page.findChild<ProjectItemListView *>("listViewRecent");
    }
    static CustomListModel *listModel(WelcomePage &page)
    {
        return qobject_cast<CustomListModel *>(list(page)->model());
    }
    static void clickRow(WelcomePage &page, int row);
    // Stores recent projects with folders "<prefix>-<n>", n = 0 oldest.
    QStringList storeRecentProjects(int count);

    // Owned here and lent to each page as a raw pointer. Pages are locals of the tests, so they
    // are gone before cleanup drops the model.
    std::unique_ptr<ProjectsTreeModel> m_model;
};

void TstWelcomePage::init()
{
    clearAppDb();
    // Also undoes the dark appearance that pageAsItLooks leaves set on the application.
    useStyledAppearance(QStringLiteral("Light"));
    m_model = std::make_unique<ProjectsTreeModel>();
}

void TstWelcomePage::cleanup()
{
    m_model.reset();
}

std::unique_ptr<WelcomePage> TstWelcomePage::makePage()
{
    auto page = std::make_unique<WelcomePage>(nullptr, m_model.get());
    page->resize(900, 640);
    page->show();
    // The page fills its list a moment after it is made; a timer of the same
    // length started after the page's own fires after it.
    bool filled = false;
    QTimer::singleShot(80, [&filled]() { filled = true; });
    // Only a warning, because QVERIFY contains a bare return and cannot be used in a function that
    // returns a value.
    if (!QTest::qWaitFor([&filled]() { return filled; }))
        qWarning("the welcome page was not filled in time");
    return page;
}

void TstWelcomePage::clickRow(WelcomePage &page, int row)
{
    ProjectItemListView *view = list(page);
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the view itself. A row that does not exist gives an invalid rectangle.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QStringList TstWelcomePage::storeRecentProjects(int count)
{
    QStringList paths;
    // Starting a day back keeps the times in the past, and one minute between projects makes the
    // order definite: with 60 projects the last is 59 minutes after the first. A higher index in
    // the returned list therefore means a newer project, which the tests rely on to work out rows.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int n = 0; n < count; ++n) {
        const QString path = TestEnvironment::makeTempDir(QStringLiteral("Recent%1").arg(n, 2, 10, QChar('0')));
        storeProject(path, false, true, base.addSecs(n * 60));
        paths << path;
    }
    return paths;
}

void TstWelcomePage::displayPaths_data()
{
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("shown");
    const QString home = QDir::homePath();
    QTest::newRow("inside home") << home + "/Notes" << "~/Notes";
    QTest::newRow("home itself") << home << "~";
    QTest::newRow("deeper") << home + "/a/b c" << "~/a/b c";
    // With home "/home/u" this is "/home/u2/Notes". Comparing bare text would shorten it to
    // "~2/Notes", so the match has to end at a folder boundary.
    QTest::newRow("sibling sharing the home's text") << home + "2/Notes" << home + "2/Notes";
    // Only a leading home counts: replacing the text anywhere would turn "/mnt/home/u/Notes" into
    // "/mnt~/Notes".
    QTest::newRow("home text inside another path") << "/mnt" + home + "/Notes" << "/mnt" + home + "/Notes";
    // This row and the next guard the way back: fullPath may expand "~" only at the start, not one
    // found later in the path.
    QTest::newRow("tilde elsewhere") << "/data/~backup/Notes" << "/data/~backup/Notes";
    QTest::newRow("tilde inside home") << home + "/a~b" << "~/a~b";
}

void TstWelcomePage::displayPaths()
{
    QFETCH(QString, fullPath);
    QFETCH(QString, shown);
    // Each row is checked in both directions, since the list stores the short form and a click has
    // to recover the exact folder from it.
    QCOMPARE(ProjectListEntries::displayPath(fullPath), shown);
    QCOMPARE(ProjectListEntries::fullPath(shown), fullPath);
}

void TstWelcomePage::noRecentProjects()
{
    // A project that is known but not recent is not listed either.
    storeProject(TestEnvironment::makeTempDir(QStringLiteral("NotRecent")), false, false,
                 QDateTime::currentDateTime());
    const auto page = makePage();
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageMessage"));
    QCOMPARE(message(*page), QStringLiteral("No recent projects"));
    // Checked apart from the visible page, because the message page would hide a list that was
    // wrongly filled.
    QCOMPARE(listModel(*page)->count(), 0);
}

void TstWelcomePage::newestFiftyListedWithHomeAsTilde()
{
    const QStringList paths = storeRecentProjects(60);
    const auto page = makePage();
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageListView"));
    CustomListModel *model = listModel(*page);
    QCOMPARE(model->count(), 50);
    // Newest first: 59 down to 10.
    for (int row = 0; row < 50; ++row) {
        const QString path = paths.at(59 - row);
        QCOMPARE(model->itemTextOfIndex(row), QFileInfo(path).fileName());
        // Expecting "~/" directly before the folder name relies on makeTempDir creating its
        // folders straight inside the home folder of the test run.
        QCOMPARE(model->itemValueOfIndex(row).toString(), "~/" + QFileInfo(path).fileName());
    }
}

void TstWelcomePage::missingFoldersHiddenButKept()
{
    const QStringList paths = storeRecentProjects(55);
    // Two of the newest fifty, as on a disk that is not mounted.
    QVERIFY(QDir(paths.at(54)).removeRecursively());
    // The newest fifty of 55 are indexes 54 down to 5. Removing 54 and 20 leaves 48, and index 4,
    // the 51st newest, must stay out. That shows the limit of fifty is applied before missing
    // folders are dropped.
    QVERIFY(QDir(paths.at(20)).removeRecursively());
    const auto page = makePage();
    CustomListModel *model = listModel(*page);
    QCOMPARE(model->count(), 48);
    QCOMPARE(model->indexOfItemValue(ProjectListEntries::displayPath(paths.at(54))), -1);
    QCOMPARE(model->indexOfItemValue(ProjectListEntries::displayPath(paths.at(20))), -1);
    // Older projects do not move up in their place.
    QCOMPARE(model->indexOfItemValue(ProjectListEntries::displayPath(paths.at(4))), -1);
    QVERIFY(appDb()->projectDao.findByFullPath(paths.at(54)).isValid());
    QVERIFY(appDb()->projectDao.findByFullPath(paths.at(20)).isValid());

    // Back again (the disk mounted), the project is listed again.
    QVERIFY(QDir().mkpath(paths.at(54)));
    // The model pointer was fetched before this call, so the check below also relies on the reload
    // refilling the same model. Index 54 is the newest project and so returns to row 0.
    page->loadRecentProjects();
    QCOMPARE(model->itemValueOfIndex(0).toString(), ProjectListEntries::displayPath(paths.at(54)));
}

void TstWelcomePage::clickOpensTheFullPath()
{
    const QStringList paths = storeRecentProjects(2);
    const auto page = makePage();
    QSignalSpy opened(SignalBus::get(), &SignalBus::projectOpenedFromListView);

    clickRow(*page, 0);
    QCOMPARE(opened.count(), 1);
    // takeFirst also empties the spy, so the takeFirst after the second click reads that click's
    // signal. The opened project leaves the list, which moves paths.at(0) up to row 0.
    QCOMPARE(opened.takeFirst().at(0).toString(), paths.at(1));
    QCOMPARE(listModel(*page)->count(), 1);
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageListView"));

    clickRow(*page, 0);
    QCOMPARE(opened.takeFirst().at(0).toString(), paths.at(0));
    QCOMPARE(listModel(*page)->count(), 0);
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageMessage"));
    QCOMPARE(message(*page), QStringLiteral("No recent projects"));
}

void TstWelcomePage::pathHoldingATildeOpensAsItIs()
{
    // Outside the home folder, with "~" in the path.
    QTemporaryDir outside(QDir::tempPath() + QStringLiteral("/quillory~outside-XXXXXX"));
    QVERIFY(outside.isValid());
    const QString path = outside.path() + QStringLiteral("/Notes~2");
    QVERIFY(QDir().mkpath(path));
    storeProject(path, false, true, QDateTime::currentDateTime());

    const auto page = makePage();
    // The value is the unshortened path, as the folder is not under home. Both the parent folder
    // and the last part hold a "~", and neither may be expanded on opening.
    QCOMPARE(listModel(*page)->itemValueOfIndex(0).toString(), path);
    QSignalSpy opened(SignalBus::get(), &SignalBus::projectOpenedFromListView);
    clickRow(*page, 0);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), path);
}

void TstWelcomePage::projectCountChangeReloads()
{
    const auto page = makePage();
    QCOMPARE(listModel(*page)->count(), 0);
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("Later"));
    storeProject(path, true, true, QDateTime::currentDateTime());
    // No event loop runs between this signal and the checks, so the reload has to finish inside
    // the emit, unlike the delayed first fill.
    emit SignalBus::get()->projectCountChanged();
    QCOMPARE(listModel(*page)->count(), 1);
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageListView"));
}

void TstWelcomePage::languageChangeKeepsTheRightPage()
{
    const auto page = makePage();
    // The signal comes once with the message showing and once with the list showing, so a handler
    // that always switched to one page would fail one half.
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageMessage"));
    QCOMPARE(message(*page), QStringLiteral("No recent projects"));

    storeRecentProjects(1);
    page->loadRecentProjects();
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(stack(*page)->currentWidget()->objectName(), QStringLiteral("pageListView"));
    QCOMPARE(page->findChild<IconButton *>("btnCheckout")->labelText()->text(),
             QStringLiteral("Check out from Git repository..."));
}

void TstWelcomePage::startLinksOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("title");
    QTest::newRow("new document") << "btnNewDocument" << "Create a New Document";
    QTest::newRow("empty project") << "btnCreateEmptyProject" << "Create Empty Project";
    // The second column is the title of the dialog, not the link's label, which reads "Check out
    // from Git repository..." with a small "r".
    QTest::newRow("git") << "btnCheckout" << "Check out from Git Repository";
    QTest::newRow("preferences") << "btnPreferences" << "Preferences";
}

void TstWelcomePage::startLinksOpenTheirDialogs()
{
    QFETCH(QString, link);
    QFETCH(QString, title);
    const auto page = makePage();
    // Has to be alive before the click, since it records the dialog the click opens.
    ScriptedModalCalls modal;
    QTest::mouseClick(page->findChild<IconButton *>(link), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("dialog"));
    QCOMPARE(modal.calls.at(0).title, title);
}

void TstWelcomePage::openFolderAsProject()
{
    const auto page = makePage();
    ScriptedModalCalls modal;
    QSignalSpy opened(SignalBus::get(), &SignalBus::projectOpenedFromListView);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("Picked"));
    // Answers are used up in order: the first click gets the folder, the second an empty string,
    // which is what a cancelled folder dialog returns.
    modal.answers << folder << QString();

    IconButton *link = page->findChild<IconButton *>("btnOpenFolderAsProject");
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Open a Folder as Project"));
    QCOMPARE(modal.calls.at(0).dir, QDir::homePath());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), folder);

    // Cancelled: nothing happens.
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(opened.count(), 1);
}

void TstWelcomePage::helpLinksOpenTheWebsite_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("path");
    QTest::newRow("quickstart") << "btnQuickstart" << "/quickstart";
    QTest::newRow("documentation") << "btnDocumentation" << "/overview";
    QTest::newRow("release notes") << "btnReleaseNotes" << "/release-notes";
}

void TstWelcomePage::helpLinksOpenTheWebsite()
{
    QFETCH(QString, link);
    QFETCH(QString, path);
    const auto page = makePage();
    OpenedUrls browser;
    QTest::mouseClick(page->findChild<IconButton *>(link), Qt::LeftButton);
    QCOMPARE(browser.urls.size(), 1);
    // The table holds only the part after the base address, so a changed website address needs no
    // edit here.
    QCOMPARE(browser.urls.at(0), QUrl(HostingSettings::websiteBaseUrl() + path));
}

void TstWelcomePage::pageAsItLooks()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("welcome"));
    {
        // The inner block destroys the empty page before any project is stored. grabAndCheck
        // returns a description of what is wrong, or an empty string when nothing is.
        const auto page = makePage();
        const QString fault = WidgetGrab::grabAndCheck(page.get(), folder, QStringLiteral("welcome-empty"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    storeRecentProjects(8);
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        useStyledAppearance(name);
        const auto page = makePage();
        clickRow(*page, 2); // leaves the list with seven
        // The row under the pointer is the selected one.
        QTest::mouseMove(list(*page)->viewport(), QPoint(5, 5));
        // The pointer goes to a corner first so that reaching row 1 is a real change of position,
        // wherever the earlier click left it.
        QTest::mouseMove(list(*page)->viewport(), list(*page)->visualRect(listModel(*page)->index(1, 0)).center());
        QCOMPARE(list(*page)->currentIndex().row(), 1);
        const QString fault =
            WidgetGrab::grabAndCheck(page.get(), folder, QStringLiteral("welcome-recent-%1").arg(name));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

// The .moc include below is needed because classes with Q_OBJECT are defined in this source file
// and not in a header.
QUILLORY_TEST_MAIN_GUI(TstWelcomePage)
#include "tst_welcomepage.moc"
