/*
 * Tests how ProjectsTreeModel handles drags: the payload it writes, the drops it takes and the
 * reordering of rows. Before each case init() builds a project on disk, stores a row order and
 * opens it, so the row numbers in the tables hold. A drop runs from the selection through
 * mimeData(), canDropMimeData() and dropMimeData() to one of three request signals, whose sources
 * are compared with the selection. The rows themselves are moved by reorderFilesBefore() and
 * reorderFilesAfter(), which later tests call directly. The two models refer to each other, so
 * they are set up and released in a fixed order.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/TestEnvironment.h"
#include "app/projects/CustomMimeData.h"
#include "app/worker/BackgroundTask.h"

#include <QApplication>
#include <QDataStream>
#include <QtEndian>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

// What a drop asks for; the projects page turns it into a dialog, a worker
// request or a reorder.
struct DropRequest
{
    QString kind; // "into", "before", "after", or "" for none
    // Relative to the project folder, as relative() gives it: "open/in1.md" for a row, "." for the
    // project itself.
    QString target;
};

class TstProjectsTreeDragDrop : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no case sees the selection
    // or the moves of another.
    void init();
    void cleanup();

    void payloadHoldsTheDraggedPaths();
    void drops_data();
    void drops();
    void foreignPayloadIsRefused();
    void reorders_data();
    void reorders();
    void reorderedFolderStartsCollapsed();

private:
    void select(const QStringList &relativePaths);
    QString relative(const QModelIndex &index) const;

    // Declared before m_selection, which points to it: members are destroyed in reverse order, so
    // the selection model would go first even without cleanup().
    std::unique_ptr<ProjectsTreeModel> m_model;
    std::unique_ptr<QItemSelectionModel> m_selection;
    // Has no slash at the end; the tests add "/" and a relative path.
    QString m_project;
};

void TstProjectsTreeDragDrop::init()
{
    clearAppDb();
    m_model = std::make_unique<ProjectsTreeModel>();
    m_selection = std::make_unique<QItemSelectionModel>(m_model.get());
    m_model->setSelectionModel(m_selection.get());
    // Rows in this order: folders open, shut, bare (expanded, empty), files a to d.
    m_project = makeProject({"open/in1.md", "open/in2.md", "shut/s.md", "bare/", "a.md", "b.md", "c.md", "d.md",
                             "other/x.md", "other/y.md"});
    // Must come before open(), which lists the first level in the stored order.
    storeOrder(m_project, {"open", "shut", "bare", "other", "a.md", "b.md", "c.md", "d.md"});
    storeOrder(m_project, {"open/in1.md", "open/in2.md"});
    open(*m_model, m_project);
    const QModelIndex openFolder = m_model->getIndexByFullPath(m_project + "/open");
    // Until it is loaded, "open" holds a single placeholder row. The drop into the gap under it
    // needs the real first child, in1.md.
    m_model->loadChildren(openFolder);
    m_model->setData(openFolder, true, ProjectsTreeModel::FolderExpandedRole);
    // There is nothing to load here, as an empty folder counts as loaded. With the flag set it is
    // the expanded folder that has no first child to drop before.
    m_model->setData(m_model->getIndexByFullPath(m_project + "/bare"), true, ProjectsTreeModel::FolderExpandedRole);
    // Called for its side effect: the look-up loads "other" on the way to the file.
    m_model->getIndexByFullPath(m_project + "/other/x.md");
}

void TstProjectsTreeDragDrop::cleanup()
{
    // The selection model points to the tree model, so it is released first.
    m_selection.reset();
    m_model.reset();
}

// Makes the given paths the whole selection, added in list order. An empty path stands for the
// project row, which has no path of its own below the project.
void TstProjectsTreeDragDrop::select(const QStringList &relativePaths)
{
    m_selection->clearSelection();
    for (const QString &path : relativePaths) {
        const QModelIndex index = path.isEmpty() ? m_model->index(0, 0)
                                                 : m_model->getIndexByFullPath(m_project + "/" + path);
        QVERIFY2(index.isValid(), qPrintable(path));
        // Select adds to what is there. ClearAndSelect would leave only the last path of the list.
        m_selection->select(index, QItemSelectionModel::Select);
    }
}

QString TstProjectsTreeDragDrop::relative(const QModelIndex &index) const
{
    if (!index.isValid())
        return QStringLiteral("<invalid>");
    return QDir(m_project).relativeFilePath(index.data(ProjectsTreeModel::FilePathRole).toString());
}

void TstProjectsTreeDragDrop::payloadHoldsTheDraggedPaths()
{
    const QModelIndex a = m_model->getIndexByFullPath(m_project + "/a.md");
    const QModelIndex in2 = m_model->getIndexByFullPath(m_project + "/open/in2.md");
    QCOMPARE(m_model->mimeTypes(), QStringList{"application/vnd.text.list"});
    // The caller owns the object mimeData() returns. The invalid index in the middle must leave no
    // gap or empty path in the payload.
    std::unique_ptr<QMimeData> data(m_model->mimeData({in2, QModelIndex(), a}));
    // The class matters as well as the format: foreignPayloadIsRefused() offers a plain QMimeData
    // with the same format and it is turned down.
    QVERIFY(qobject_cast<CustomMimeData *>(data.get()));
    QCOMPARE(data->formats(), QStringList{"application/vnd.text.list"});
    QVERIFY(!data->hasUrls() && !data->hasText());

    QDataStream stream(data->data("application/vnd.text.list"));
    QCOMPARE(stream.byteOrder(), QDataStream::BigEndian);
    QStringList paths;
    // The payload has no count in front, so the strings are read until the stream ends.
    while (!stream.atEnd()) {
        QString path;
        stream >> path;
        paths << path;
    }
    QCOMPARE(paths, QStringList({m_project + "/open/in2.md", m_project + "/a.md"}));
    // A 32-bit length in bytes, then UTF-16 big-endian code units.
    const QByteArray bytes = data->data("application/vnd.text.list");
    // UTF-8 bytes times two equals the UTF-16 length only for a plain ASCII path: "a.md" has 4
    // bytes and gives 8.
    const QByteArray first = (m_project + "/open/in2.md").toUtf8();
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), quint32(first.size() * 2));
    // Bytes 0 to 3 are the length. An ASCII character then takes a zero byte and its own byte, so
    // "/" is 00 2F. The explicit size 1 is needed, since "\0" alone would be read as an empty
    // string.
    QCOMPARE(bytes.mid(4, 2), QByteArray("\0", 1) + first.left(1));
}

// Row n names the gap above child n of the parent, and a row equal to the child count names the
// gap under the last child.
void TstProjectsTreeDragDrop::drops_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("parent"); // "" is the project
    QTest::addColumn<int>("row");         // -1: onto the parent
    // The result of dropMimeData(). canDropMimeData() returns true in every case of this table,
    // the refused ones included, and shows the refusal through the indicator.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("target");

    // Project rows: 0 open (expanded), 1 shut, 2 bare (expanded, empty), 3 other, 4 a, 5 b, 6 c, 7 d.
    QTest::newRow("onto a folder") << QStringList{"a.md", "b.md"} << "shut" << -1 << true << true << "into"
                                   << "shut";
    QTest::newRow("onto the project") << QStringList{"open/in1.md"} << "" << -1 << true << true << "into" << ".";
    QTest::newRow("onto a file") << QStringList{"a.md"} << "c.md" << -1 << false << false << "" << "";
    // Row 8 equals the row count, so there is no row to go before and the request is turned into
    // "after" row 7, d.md.
    QTest::newRow("after the last row") << QStringList{"a.md"} << "" << 8 << true << true << "after" << "d.md";
    QTest::newRow("between two files") << QStringList{"d.md"} << "" << 5 << true << true << "before" << "b.md";
    // Row 1 is the gap between "open" and "shut". As "open" is expanded, its first child is what
    // follows on screen, so the drop goes before in1.md and not before "shut".
    QTest::newRow("in the gap under an expanded folder")
        << QStringList{"c.md"} << "" << 1 << true << true << "before" << "open/in1.md";
    QTest::newRow("under a collapsed folder") << QStringList{"c.md"} << "" << 2 << true << true << "before"
                                              << "bare";
    // Row 3 lies under "bare", which is expanded but has no first child to go before, so the
    // request becomes "into". Under the collapsed "shut" the drop stays on the project level.
    QTest::newRow("under an expanded folder with nothing in it")
        << QStringList{"c.md"} << "" << 3 << true << true << "into" << "bare";
    QTest::newRow("two folders' files between files of a third")
        << QStringList{"open/in1.md", "other/x.md"} << "" << 6 << true << true << "before" << "c.md";
    QTest::newRow("last row of a folder") << QStringList{"a.md"} << "open" << 2 << true << true << "after"
                                          << "open/in2.md";
    // One project among the sources refuses the whole drop, wherever it stands in the selection
    // and whatever the target is.
    QTest::newRow("a selection holding a project, onto a folder")
        << QStringList{"", "a.md"} << "shut" << -1 << false << false << "" << "";
    QTest::newRow("a selection holding a project, between rows")
        << QStringList{"a.md", ""} << "" << 5 << false << false << "" << "";
    QTest::newRow("nothing selected, between rows") << QStringList{} << "" << 5 << false << false << "" << "";
}

void TstProjectsTreeDragDrop::drops()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, parent);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    QFETCH(bool, indicator);
    QFETCH(QString, kind);
    QFETCH(QString, target);

    select(selection);
    const QModelIndex parentIndex = parent.isEmpty() ? m_model->index(0, 0)
                                                     : m_model->getIndexByFullPath(m_project + "/" + parent);
    QVERIFY(parentIndex.isValid());
    // Built from the selected indexes, as an item view does when a drag starts.
    std::unique_ptr<QMimeData> data(m_model->mimeData(m_selection->selectedIndexes()));

    QSignalSpy shown(m_model.get(), &ProjectsTreeModel::updateDropIndicator);
    QList<DropRequest> requests;
    const QModelIndexList selected = m_selection->selectedIndexes();
    // Makes a slot that notes which signal came. The name is captured by value because the
    // argument is gone by the time the slot runs; the locals are captured by reference.
    auto record = [&](const QString &name) {
        return [&, name](const QModelIndexList &sources, const QModelIndex &to) {
            QCOMPARE(sources, selected);
            requests << DropRequest{name, relative(to)};
        };
    };
    connect(m_model.get(), &ProjectsTreeModel::moveIntoRequested, this, record("into"));
    connect(m_model.get(), &ProjectsTreeModel::moveBeforeRequested, this, record("before"));
    connect(m_model.get(), &ProjectsTreeModel::moveAfterRequested, this, record("after"));

    // Qt's item views pass -1 for both row and column when the drop is onto an item.
    const int column = row < 0 ? -1 : 0;
    QVERIFY(m_model->canDropMimeData(data.get(), Qt::MoveAction, row, column, parentIndex));
    // canDropMimeData() itself announces the indicator, exactly once per call.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toBool(), indicator);
    const int rowsBefore = m_model->rowCount(parentIndex);
    QCOMPARE(m_model->dropMimeData(data.get(), Qt::MoveAction, row, column, parentIndex), accepted);
    // The receiver outlives this function, but the locals the slots refer to do not, so the
    // connections end here.
    disconnect(m_model.get(), nullptr, this, nullptr);

    if (kind.isEmpty()) {
        QCOMPARE(requests.size(), 0);
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).kind, kind);
        QCOMPARE(requests.at(0).target, target);
    }
    // A drop only asks: no row has moved.
    QCOMPARE(m_model->rowCount(parentIndex), rowsBefore);
}

void TstProjectsTreeDragDrop::foreignPayloadIsRefused()
{
    select({"a.md"});
    const QModelIndex shut = m_model->getIndexByFullPath(m_project + "/shut");
    QSignalSpy into(m_model.get(), &ProjectsTreeModel::moveIntoRequested);
    QSignalSpy shown(m_model.get(), &ProjectsTreeModel::updateDropIndicator);

    // The outline view's headings travel under the same type.
    QMimeData headings;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << QStringLiteral("# A heading");
    headings.setData("application/vnd.text.list", payload);
    QVERIFY(!m_model->canDropMimeData(&headings, Qt::MoveAction, -1, -1, shut));
    QVERIFY(!m_model->dropMimeData(&headings, Qt::MoveAction, -1, -1, shut));
    // One announcement from each of the two calls, the last one hiding the indicator.
    QCOMPARE(shown.count(), 2);
    QVERIFY(!shown.last().at(0).toBool());

    // Another tree's drag, a drag of another type, a second column.
    ProjectsTreeModel other;
    // Here the payload comes from another model. A drop takes its sources from the selection, and
    // a.md is still selected here, so accepting it would move a file nobody dragged.
    std::unique_ptr<QMimeData> fromOther(other.mimeData({}));
    QVERIFY(!m_model->dropMimeData(fromOther.get(), Qt::MoveAction, -1, -1, shut));
    QMimeData text;
    text.setText(m_project + "/a.md");
    QVERIFY(!m_model->dropMimeData(&text, Qt::MoveAction, -1, -1, shut));
    std::unique_ptr<QMimeData> own(m_model->mimeData(m_selection->selectedIndexes()));
    // The same payload with column 1: the rows have one column, so only column 0 can take a drop
    // between rows.
    QVERIFY(!m_model->canDropMimeData(own.get(), Qt::MoveAction, 0, 1, shut));
    QCOMPARE(into.count(), 0);

    // The empty area: allowed without an indicator, and nothing requested.
    shown.clear();
    QVERIFY(m_model->canDropMimeData(own.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    QVERIFY(!shown.last().at(0).toBool());
    QVERIFY(!m_model->dropMimeData(own.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    // An ignored action is reported as handled, yet asks for nothing, as the unchanged count
    // shows.
    QVERIFY(m_model->dropMimeData(own.get(), Qt::IgnoreAction, -1, -1, shut));
    QCOMPARE(into.count(), 0);

    // Without the view's selection model nothing is dropped.
    m_model->setSelectionModel(nullptr);
    // Own payload and a proper folder are not enough, since the sources are read from the
    // selection model.
    QVERIFY(!m_model->dropMimeData(own.get(), Qt::MoveAction, -1, -1, shut));
}

// The expected lists leave out the folders that do not move, so they show the files and, in the
// last case, "shut".
void TstProjectsTreeDragDrop::reorders_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("after");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("D before B") << QStringList{"d.md"} << "b.md" << false
                                << QStringList{"a.md", "d.md", "b.md", "c.md"};
    QTest::newRow("A and B after D") << QStringList{"a.md", "b.md"} << "d.md" << true
                                     << QStringList{"c.md", "d.md", "a.md", "b.md"};
    // The sources land in the order they are passed in, not in tree order: b.md comes before a.md.
    QTest::newRow("B and A after D, in selection order") << QStringList{"b.md", "a.md"} << "d.md" << true
                                                         << QStringList{"c.md", "d.md", "b.md", "a.md"};
    QTest::newRow("D after itself") << QStringList{"d.md"} << "d.md" << true
                                    << QStringList{"a.md", "b.md", "c.md", "d.md"};
    // The target is itself one of the sources. All three are placed together in front of d.md, the
    // one file left, so the order stays the same.
    QTest::newRow("A, B and C before B") << QStringList{"a.md", "b.md", "c.md"} << "b.md" << false
                                         << QStringList{"a.md", "b.md", "c.md", "d.md"};
    QTest::newRow("C and D before D") << QStringList{"c.md", "d.md"} << "d.md" << false
                                      << QStringList{"a.md", "b.md", "c.md", "d.md"};
    QTest::newRow("a folder after D") << QStringList{"shut"} << "d.md" << true
                                      << QStringList{"a.md", "b.md", "c.md", "d.md", "shut"};
}

void TstProjectsTreeDragDrop::reorders()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, target);
    QFETCH(bool, after);
    QFETCH(QStringList, expected);

    const QModelIndex root = m_model->index(0, 0);
    QModelIndexList sourceIndexes;
    for (const QString &source : sources)
        sourceIndexes << m_model->getIndexByFullPath(m_project + "/" + source);
    const QModelIndex targetIndex = m_model->getIndexByFullPath(m_project + "/" + target);
    QSignalSpy reordered(m_model.get(), &ProjectsTreeModel::filesReordered);
    if (after)
        m_model->reorderFilesAfter(sourceIndexes, targetIndex);
    else
        m_model->reorderFilesBefore(sourceIndexes, targetIndex);

    // Holds for the cases that change nothing too: the signal comes once for each call.
    QCOMPARE(reordered.count(), 1);
    QCOMPARE(reordered.at(0).at(0).toModelIndex(), root);
    QStringList moved;
    // The indexes in the signal must be usable after the move; a stale one would not give its
    // source path here.
    for (const QModelIndex &index : reordered.at(0).at(1).value<QModelIndexList>())
        moved << relative(index);
    QCOMPARE(moved, sources);
    QStringList rows = childNames(*m_model, root);
    rows.removeAll("open");
    rows.removeAll("bare");
    rows.removeAll("other");
    if (!sources.contains("shut"))
        rows.removeAll("shut");
    QCOMPARE(rows, expected);
    // Four folders and four files: the move has neither lost nor doubled a row.
    QCOMPARE(m_model->rowCount(root), 8);

    // The page stores the order: the project, the folder and its children in
    // tree order. The next load shows the same order.
    const QStringList children = m_model->getChildrenPaths(root);
    // The spy is set up before the requests are sent, so the signal cannot be missed.
    QSignalSpy done(BackgroundTask::get(), &BackgroundTask::unmarkedAsDraft);
    BackgroundTask::get()->saveSortedPaths(m_model->getProjectPathOfFile(m_project), m_project, children);
    // An empty request sent after the save. Its signal is taken as the sign that the save ahead of
    // it is finished.
    BackgroundTask::get()->unmarkAsDraft(QString(), {});
    QVERIFY(done.wait(10000));
    // Lists the folder anew, so the order now comes from what was stored.
    m_model->loadChildren(root);
    QCOMPARE(m_model->getChildrenPaths(root), children);
}

// init() has loaded and expanded "open". Moving it drops its children and the flag, leaving one
// placeholder, so it has to be loaded again before its files have rows.
void TstProjectsTreeDragDrop::reorderedFolderStartsCollapsed()
{
    const QModelIndex openFolder = m_model->getIndexByFullPath(m_project + "/open");
    QCOMPARE(m_model->rowCount(openFolder), 2);
    m_model->reorderFilesAfter({openFolder}, m_model->getIndexByFullPath(m_project + "/a.md"));
    // Looked up again because the row has moved. The look-up loads the folders above its target,
    // not the target itself.
    const QModelIndex moved = m_model->getIndexByFullPath(m_project + "/open");
    QVERIFY(!m_model->childrenLoaded(moved));
    QVERIFY(!moved.data(ProjectsTreeModel::FolderExpandedRole).toBool());
    QCOMPARE(childNames(*m_model, moved), QStringList{"Loading..."});
    const QModelIndex bare = m_model->getIndexByFullPath(m_project + "/bare");
    m_model->reorderFilesBefore({bare}, m_model->getIndexByFullPath(m_project + "/a.md"));
    // An empty folder has nothing to list, so it still counts as loaded after the move.
    QVERIFY(m_model->childrenLoaded(m_model->getIndexByFullPath(m_project + "/bare")));
}

QUILLORY_TEST_MAIN_GUI(TstProjectsTreeDragDrop)
#include "tst_projectstreedragdrop.moc"
