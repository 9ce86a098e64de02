/*
 * Checks the project list dialog against a real project database: each test stores the projects it
 * needs, then builds and shows a dialog and reads the result back from its widgets and list model.
 * Projects have to be stored before the dialog is made, since the tests wait for just the one fill
 * that follows its construction. The database, the current appearance and the application style
 * sheet are shared by all tests in the process, so they are reset before each one. The last test
 * grabs pictures of the dialog in both appearances.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "app/projectlist/ProjectItemListView.h"
#include "app/projectlist/ProjectListDialog.h"
#include "app/projectlist/ProjectListEntries.h"
#include "app/shell/SignalBus.h"
#include "app/welcome/WelcomePage.h"
#include "appearance/qss/CustomQss.h"
#include "core/model/CustomListModel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace TreeTest;
using namespace WorkerTest;

// The project list dialog and its list view: the newest known projects,
// hover selection, and a click that opens one.
class TstProjectListDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void noProjectsFound();
    void newestFiftyByModification();
    void missingFolderHiddenAndKeptLikeTheWelcomePage();
    void clickOpensTheProjectAndCloses();
    void hoverSelectsTheRowUnderThePointer();
    void appearanceAndLanguageFollowed();

    void dialogAsItLooks();

private:
    // A shown dialog whose list has been filled.
    static std::unique_ptr<ProjectListDialog> makeDialog();
    // Expects a widget that has just been constructed: the wait is measured from this call, not
    // from the moment the fill ends.
    static void waitForFill(QWidget *widget);
    static QStackedWidget *stack(QWidget &dialog) { return dialog.findChild<QStackedWidget *>("stackedWidget"); }
    static ProjectItemListView *list(QWidget &dialog) { return dialog.findChild<ProjectItemListView *>(); }
    static CustomListModel *listModel(QWidget &dialog)
    {
        return qobject_cast<CustomListModel *>(list(dialog)->model());
    }
    // Takes a plain QWidget, and the lookups go by child type, so the same helper reads the
    // welcome page's list as well.
    static QStringList values(QWidget &dialog);
    // Stores projects with folders made in the home folder; n = 0 oldest.
    static QStringList storeProjects(int count, bool recent);
};

// Qt Test runs this before every test function. It also undoes the Dark appearance that some tests
// leave behind.
void TstProjectListDialog::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
}

void TstProjectListDialog::waitForFill(QWidget *widget)
{
    widget->show();
    // The list is filled a moment after it is made; a timer of the same length
    // started after the widget's own fires after it.
    bool filled = false;
    QTimer::singleShot(80, [&filled]() { filled = true; });
    // A timeout only warns here; the comparisons in the calling test then decide whether it fails.
    if (!QTest::qWaitFor([&filled]() { return filled; }))
        qWarning("the list was not filled in time");
}

std::unique_ptr<ProjectListDialog> TstProjectListDialog::makeDialog()
{
    auto dialog = std::make_unique<ProjectListDialog>(nullptr);
    waitForFill(dialog.get());
    return dialog;
}

QStringList TstProjectListDialog::values(QWidget &dialog)
{
    QStringList shown;
    CustomListModel *model = listModel(dialog);
    for (int row = 0; row < model->count(); ++row)
        shown << model->itemValueOfIndex(row).toString();
    return shown;
}

QStringList TstProjectListDialog::storeProjects(int count, bool recent)
{
    QStringList paths;
    // Starting a day back keeps the times in the past: with 60 projects the newest is base plus 59
    // minutes. The one-minute steps give each project its own time, so the expected order has no
    // ties.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int n = 0; n < count; ++n) {
        // The number is padded to two digits, so n = 7 gives Known07.
        const QString path = TestEnvironment::makeTempDir(QStringLiteral("Known%1").arg(n, 2, 10, QChar('0')));
        storeProject(path, false, recent, base.addSecs(n * 60));
        paths << path;
    }
    return paths;
}

void TstProjectListDialog::noProjectsFound()
{
    const auto dialog = makeDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Project List"));
    QCOMPARE(stack(*dialog)->currentWidget()->objectName(), QStringLiteral("pageMessage"));
    QCOMPARE(dialog->findChild<QLabel *>("labelMessage")->text(), QStringLiteral("No projects found"));
}

void TstProjectListDialog::newestFiftyByModification()
{
    // Recent or not, every known project counts.
    const QStringList paths = storeProjects(60, false);
    const auto dialog = makeDialog();
    QCOMPARE(stack(*dialog)->currentWidget()->objectName(), QStringLiteral("pageListView"));
    const QStringList shown = values(*dialog);
    // QCOMPARE leaves the test on a mismatch, so the loop below can't index past the end of a
    // shorter list.
    QCOMPARE(shown.size(), 50);
    for (int row = 0; row < 50; ++row) {
        // Row 0 must be Known59 and row 49 Known10; Known00 to Known09 are the ten oldest and fall
        // off the list.
        QCOMPARE(shown.at(row), "~/" + QFileInfo(paths.at(59 - row)).fileName());
        QCOMPARE(listModel(*dialog)->itemTextOfIndex(row), QFileInfo(paths.at(59 - row)).fileName());
    }
}

void TstProjectListDialog::missingFolderHiddenAndKeptLikeTheWelcomePage()
{
    const QStringList paths = storeProjects(3, true);
    // The middle project loses its folder, so the expected rows are 2 and then 0: this shows both
    // the gap and the newest-first order.
    QVERIFY(QDir(paths.at(1)).removeRecursively());

    const auto dialog = makeDialog();
    WelcomePage welcome(nullptr, nullptr);
    waitForFill(&welcome);
    const QStringList expected{ProjectListEntries::displayPath(paths.at(2)),
                               ProjectListEntries::displayPath(paths.at(0))};
    QCOMPARE(values(*dialog), expected);
    QCOMPARE(values(welcome), expected);
    // The stored row stays for the day the folder is back.
    QVERIFY(appDb()->projectDao.findByFullPath(paths.at(1)).isValid());
}

void TstProjectListDialog::clickOpensTheProjectAndCloses()
{
    const QString notes = QDir::homePath() + QStringLiteral("/Notes");
    QVERIFY(QDir().mkpath(notes));
    storeProject(notes, false, false, QDateTime::currentDateTime());
    const auto dialog = makeDialog();
    QCOMPARE(values(*dialog), QStringList{QStringLiteral("~/Notes")});

    // The spy has to exist before the click, as it records only signals emitted after it is
    // connected.
    QSignalSpy opened(SignalBus::get(), &SignalBus::projectOpenedFromListView);
    ProjectItemListView *view = list(*dialog);
    // An item view takes mouse events on its viewport, and visualRect() is in viewport
    // coordinates, so the click must go there and not to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(0, 0)).center());
    QCOMPARE(opened.count(), 1);
    // The row's value is the short form ~/Notes, but the signal must carry the full path.
    QCOMPARE(opened.at(0).at(0).toString(), notes);
    QVERIFY(!dialog->isVisible());
    QVERIFY(QDir(notes).removeRecursively());
}

void TstProjectListDialog::hoverSelectsTheRowUnderThePointer()
{
    storeProjects(3, false);
    const auto dialog = makeDialog();
    ProjectItemListView *view = list(*dialog);
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // Two lines a row, with the margins.
    QVERIFY(second.height() >= 2 * view->fontMetrics().height());

    QTest::mouseMove(view->viewport(), second.center());
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(view->selectionModel()->selectedIndexes().at(0).row(), 1);

    const QRect last = view->visualRect(view->model()->index(2, 0));
    // This point is 20 pixels under the bottom of the last of the three rows, so no item is there
    // and the earlier selection must be dropped.
    QTest::mouseMove(view->viewport(), QPoint(last.center().x(), last.bottom() + 20));
    QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
}

void TstProjectListDialog::appearanceAndLanguageFollowed()
{
    storeProjects(1, false);
    const auto dialog = makeDialog();
    QCOMPARE(dialog->palette().color(QPalette::Window), Appearance::current()->workspaceBackground);
    // The dialog stays open through the switch, so the new colour has to reach an existing widget.
    useAppearance(QStringLiteral("Dark"));
    QCOMPARE(dialog->palette().color(QPalette::Window), Appearance::get(QStringLiteral("Dark"))->workspaceBackground);

    // The signal is emitted by hand without a change of language, so the texts must come out the
    // same and the filled list must stay on show.
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Project List"));
    QCOMPARE(stack(*dialog)->currentWidget()->objectName(), QStringLiteral("pageListView"));
}

void TstProjectListDialog::dialogAsItLooks()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("projectdialogs"));
    {
        // The inner scope destroys the empty dialog before any project is stored.
        const auto dialog = makeDialog();
        const QString fault = WidgetGrab::grabAndCheck(dialog.get(), folder, QStringLiteral("projectlist-empty"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    storeProjects(12, false);
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        // The style is set before the dialog is made, so each picture shows a dialog built under
        // that appearance.
        useAppearance(name);
        CustomQss::get()->applyTheme();
        qApp->setStyleSheet(CustomQss::get()->mainQss());
        const auto dialog = makeDialog();
        ProjectItemListView *view = list(*dialog);
        QTest::mouseMove(view->viewport(), QPoint(5, 5));
        // Ending on the third row puts the hover selection into the picture.
        QTest::mouseMove(view->viewport(), view->visualRect(view->model()->index(2, 0)).center());
        const QString fault =
            WidgetGrab::grabAndCheck(dialog.get(), folder, QStringLiteral("projectlist-%1").arg(name));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp and not
// in a header.
QUILLORY_TEST_MAIN_GUI(TstProjectListDialog)
#include "tst_projectlistdialog.moc"
