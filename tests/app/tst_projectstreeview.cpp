/*
 * Shows a small project tree in a real view and checks the icons drawn, the icon paths chosen, the
 * drag label and the click signal. Each test starts from a freshly built project folder, model and
 * view, and finds its rows by full path below m_project. Expanding a folder loads its children
 * through a connection made in init(), so a test must expand a folder before it relies on the rows
 * inside.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/TestEnvironment.h"
#include "app/projects/ProjectsTreeView.h"
#include "appearance/qss/CustomQss.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

class TstProjectsTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheFixtureWithItsIcons();
    void iconPathAndDragLabel();
    void singleClickOnAnItem();

private:
    std::unique_ptr<ProjectsTreeModel> m_model;
    std::unique_ptr<QWidget> m_panel;
    // Owned by m_panel as its child widget, so it dangles once cleanup() has reset the panel.
    ProjectsTreeView *m_view = nullptr;
    QString m_project;
};

void TstProjectsTreeView::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_project = makeProject(fixtureEntries(), "Garden Notes");
    storeOrder(m_project, {"notes", "empty", "dotsonly", "a.md", "b.rtxt", "pic.png", "data.bin"});
    storeMarks(m_project, m_project + "/b.rtxt", true, false);
    m_model = std::make_unique<ProjectsTreeModel>();
    // In the window the tree lies in the left column, under the
    // application's style sheet.
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    m_panel = std::make_unique<QWidget>();
    m_panel->setObjectName(QStringLiteral("leftColumnPanel"));
    m_view = new ProjectsTreeView(m_panel.get());
    m_view->setHeaderHidden(true);
    m_view->setModel(m_model.get());
    // Must follow setModel(), because that call gives the view a new selection model.
    m_model->setSelectionModel(m_view->selectionModel());
    // What the projects page does when a folder is expanded.
    connect(m_view, &QTreeView::expanded, m_model.get(), [this](const QModelIndex &index) {
        // A folder that is collapsed and expanded again keeps its rows instead of loading them a
        // second time.
        if (!m_model->childrenLoaded(index))
            m_model->loadChildren(index);
        m_model->setData(index, true, ProjectsTreeModel::FolderExpandedRole);
    });
    Project record(m_project);
    // Makes "empty" the output folder, for which iconPathAndDragLabel() expects the output icon in
    // its light variant.
    record.setSiteOutputPath(m_project + "/empty");
    m_model->openProject(record);
    m_panel->resize(260, 300);
    m_view->resize(260, 300);
}

void TstProjectsTreeView::cleanup()
{
    // The panel goes first and takes the view with it, so the view never outlives the model it
    // shows.
    m_panel.reset();
    m_model.reset();
}

void TstProjectsTreeView::showsTheFixtureWithItsIcons()
{
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    const QModelIndex root = m_model->index(0, 0);
    m_view->expand(root);
    const QModelIndex notes = m_model->getIndexByFullPath(m_project + "/notes");
    QCOMPARE(notes.row(), 0);
    m_view->expand(notes);
    QVERIFY(m_model->childrenLoaded(notes));
    QCOMPARE(m_model->rowCount(notes), 3);
    // a.md is not among the rows measured below, so its highlight shows in the saved picture
    // without entering the pixel counts.
    m_view->selectionModel()->select(m_model->getIndexByFullPath(m_project + "/a.md"),
                                     QItemSelectionModel::Select);

    const QImage shot = m_panel->grab().toImage();
    QVERIFY(!shot.isNull());
    const QString file = QStringLiteral(QUILLORY_BINARY_DIR "/projectstreeview.png");
    QVERIFY(shot.save(file));

    // Each row's icon is drawn six pixels into its cell, 16 pixels wide.
    for (const char *name : {"data.bin", "notes/one.md", "b.rtxt"}) {
        const QRect row = m_view->visualRect(m_model->getIndexByFullPath(m_project + "/" + name));
        QVERIFY(row.isValid());
        const QPoint origin = m_view->viewport()->mapTo(m_panel.get(), row.topLeft());
        // The background is sampled three pixels from the right edge at the row's mid-height,
        // where neither icon nor text is expected. Widget coordinates are used as picture pixels,
        // which holds at a device pixel ratio of 1.
        const QColor background = shot.pixelColor(shot.width() - 3, origin.y() + row.height() / 2);
        int drawn = 0;
        for (int x = origin.x() + 6; x < origin.x() + 22; ++x) {
            for (int y = origin.y(); y < origin.y() + row.height(); ++y)
                drawn += shot.pixelColor(x, y) != background;
        }
        QVERIFY2(drawn > 10, name);
    }
}

void TstProjectsTreeView::iconPathAndDragLabel()
{
    const QModelIndex b = m_model->getIndexByFullPath(m_project + "/b.rtxt");
    QCOMPARE(m_view->getIconPath(m_model->itemFromIndex(b)), QStringLiteral(":/icons/file_rtxt_draft.svg"));
    QCOMPARE(m_view->getIconPath(m_model->itemFromIndex(m_model->getIndexByFullPath(m_project + "/empty"))),
             QStringLiteral(":/icons/folder_output_light.svg"));
    const QModelIndexList dragged{m_model->getIndexByFullPath(m_project + "/a.md"), b,
                                  m_model->getIndexByFullPath(m_project + "/notes")};
    QCOMPARE(m_view->getDraggableText(dragged), QStringLiteral("2 Files and 1 Folder"));

    QStandardItemModel plain;
    // The indexes are still valid ones from the real model; the error text comes from this view
    // having a plain model of its own.
    ProjectsTreeView other;
    other.setModel(&plain);
    QCOMPARE(other.getDraggableText(dragged), QStringLiteral("ERROR: no ProjectsTreeModel found"));
}

void TstProjectsTreeView::singleClickOnAnItem()
{
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    m_view->expand(m_model->index(0, 0));
    const QModelIndex a = m_model->getIndexByFullPath(m_project + "/a.md");
    QSignalSpy clicked(m_view, &CustomTreeView::singleClicked);
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the view itself.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(a).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toModelIndex(), a);
}

QUILLORY_TEST_MAIN_GUI(TstProjectsTreeView)
#include "tst_projectstreeview.moc"
