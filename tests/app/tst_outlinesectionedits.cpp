/*
 * Checks that section edits made in the outline or in the mind map end up in the open document's
 * editor text, in its file on disk and in its undo history. A test builds a real window around one
 * Markdown file, triggers a move, rename, insert, delete or drop, and compares the results with
 * literal Markdown. Editor changes from the outline are expected at once, while saving and history
 * steps run on timers and are waited for with QTRY_COMPARE. Undo goes through the application-wide
 * SignalBus with the file's path. Two further tests cover files with CR LF line ends, which must
 * keep them, and files that are not UTF-8, which must stay untouched.
 */
#include "DocumentEditTestSupport.h"
#include "MindMapTestSupport.h"
#include "OutlineTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/view/MindMapEditingPopup.h"
#include "app/outline/OutlinePage.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/outline/OutlineTreeView.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/workspace/CentralWorkspace.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/db/Project.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMimeData>
#include <QScreen>
#include <QtTest>

namespace {

// The Markdown side of the document panel on a plain editor.
class SectionEditPanel : public DocumentEditPanel
{
public:
    SectionEditPanel(FileTask *fileTask, QWidget *parent)
        : DocumentEditPanel(false, fileTask, new RecordingEdit, parent)
    {
        // Pasted or dropped content enters as plain text, so the editor holds nothing but Markdown
        // source.
        documentEdit()->setAcceptRichText(false);
        // The intervals are cut to 1 so that automatic saving, change notices and history steps
        // fall well inside the default five-second wait of the QTRY macros. With long intervals
        // the waits for the file or for historySteps() would time out.
        setSaveInterval(1);
        setChangeNotifyInterval(1);
        documentEdit()->changeHistory()->setPauseInterval(1);
    }
    void requestHtmlPreview() override {}

protected:
    int calculateEditorMaxWidth() override { return 800; }
};

// Opened without QIODevice::Text, so CR LF arrives unconverted and can be compared byte for byte.
// A file that cannot be opened gives an empty array, which fails against the non-empty contents
// expected here.
QByteArray readSectionBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text with its line feeds as CR LF, as a file written on Windows.
QByteArray withCrlf(const QString &text)
{
    // The text must have bare line feeds: one already written as CR LF would come out as CR CR LF.
    // For kOriginal, 46 characters with 11 line feeds, the result is 57 bytes.
    return text.toUtf8().replace("\n", "\r\n");
}

QString readSectionFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a failed open apart from an empty file and shows up in the failure message
    // of the comparison.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

// Heading offsets in this text: "# Intro" 0, "## Alpha" 11, "#### Deep" 23, "# Outro" 36. Deep
// skips level 3 on purpose of the expectations below: when Alpha moves from level 2 to 1, Deep
// becomes level 2, one below its parent, and not 3 as a plain shift by one would give. The last
// section ends without a blank line, which matters when it is moved.
const char *const kOriginal = "# Intro\ni\n\n## Alpha\na\n\n#### Deep\nd\n\n# Outro\no\n";

// The headings of the outline, each as its path, in the order shown.
QStringList outlineRows(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex(),
                        const QString &prefix = QString())
{
    // Walks depth first, a heading before its children, and passes the path so far down as the
    // prefix. kOriginal gives "Intro", "Intro/Alpha", "Intro/Alpha/Deep", "Outro". A heading
    // without children adds an empty list, which ends the recursion.
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = prefix + index.data(Qt::DisplayRole).toString();
        rows << path << outlineRows(model, index, path + QLatin1Char('/'));
    }
    return rows;
}

// A project with one document, open in the real workspace beside the
// outline page, in a shown window.
struct SectionEditsWindow
{
    explicit SectionEditsWindow(const QByteArray &content = kOriginal)
    {
        // The creator must be in place before addItem() below opens the document, so that the
        // panel made for it is a SectionEditPanel with the short intervals.
        DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, [](FileTask *task, QWidget *parent) {
            return new SectionEditPanel(task, parent);
        });
        project = TestEnvironment::makeTempDir(QStringLiteral("sections")) + QStringLiteral("/Book");
        // QFile does not create directories, so the project directory has to exist before the
        // chapter is written.
        QDir().mkpath(project);
        file = project + QStringLiteral("/chapter.md");
        QFile out(file);
        // Binary mode writes the content unchanged, which the CR LF and Latin-1 tests depend on.
        out.open(QIODevice::WriteOnly);
        out.write(content);
        // Closing flushes the content to disk before the project and the document are opened from
        // it.
        out.close();
        projects.openProject(Project(project));

        auto *leftColumn = new QWidget(&window);
        toolbar = new LeftColumnToolbar(leftColumn);
        outlinePage = new OutlinePage(toolbar, &outlineModel, leftColumn);
        leftColumn->setFixedWidth(260);
        auto *leftLayout = new QVBoxLayout(leftColumn);
        leftLayout->addWidget(toolbar);
        leftLayout->addWidget(outlinePage, 1);
        // The workspace gets pointers to the fixture's own models, the same outline model that the
        // outline page shows. An edit in the map can therefore be checked through outlineModel.
        workspace = new CentralWorkspace(tabBar, nullptr, &projects, &outlineModel, &openFiles, &window);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(leftColumn);
        layout->addWidget(workspace, 1);
        toolbar->showOutlineView();
        window.resize(1100, 700);
        // A child widget counts as visible only while its window is shown, and the map test checks
        // isVisible().
        window.show();
        // Opening the document comes last because the workspace must already exist to show a page
        // for it.
        openFiles.addItem(QStringLiteral("chapter.md"), file, QString());
        // findChild() returns null when the panel holds no map view. The tests that use the map
        // check the pointer with QVERIFY first, since a failure here could not stop the test
        // function.
        mindMap = workspace->mindMapPanel()->findChild<MindMapView *>();
        if (mindMap)
            mindMap->setRequestDelay(0);
    }
    // The creator is static state shared by the whole process, so it is reset here to keep one
    // fixture's setting from outliving it.
    ~SectionEditsWindow() { DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, nullptr); }

    // The history has recorded that many steps after the loaded text.
    int historySteps() const { return panel() ? panel()->documentEdit()->changeHistory()->currentIndex() : -1; }
    // Looked up anew on each call, so it follows the current tab. A page of another type, or no
    // page, gives null; historySteps() then returns -1 and editorText() an empty string, neither
    // of which matches an expected value.
    DocumentEditPanel *panel() const { return dynamic_cast<DocumentEditPanel *>(workspace->pageAt(workspace->currentIndex())); }
    // toPlainText() separates lines with a bare line feed whatever the file uses, so a CR LF
    // document is compared with the same literals.
    QString editorText() const { return panel() ? panel()->documentEdit()->toPlainText() : QString(); }

    QString project;
    QString file;
    // The order of these members matters. openFiles is built from projects and tabBar from window,
    // so those come first. Destruction runs backwards: window goes before the models and takes its
    // child widgets, which still point to the models, with it.
    ProjectsTreeModel projects;
    OpenFilesModel openFiles{&projects};
    OutlineTreeModel outlineModel;
    QWidget window;
    CustomTabBarFlat *tabBar = new CustomTabBarFlat(&window);
    LeftColumnToolbar *toolbar = nullptr;
    OutlinePage *outlinePage = nullptr;
    CentralWorkspace *workspace = nullptr;
    MindMapView *mindMap = nullptr;
};

} // namespace

// Qt Test runs the private slots as test functions, and the one ending in _data supplies the rows
// for its namesake. A test builds its own SectionEditsWindow, so edits and undo steps do not carry
// over from one to the next.
class TestOutlineSectionEdits : public QObject
{
    Q_OBJECT

private slots:
    void outlineMovesRewriteTheFileAndUndo();
    void mindMapEditsRewriteTheFileAndUndo();
    void mindMapDropsRewriteTheText_data();
    void mindMapDropsRewriteTheText();
    void crlfDocumentKeepsItsLineEndings();
    void notUtf8DocumentIsNotEdited();
};

void TestOutlineSectionEdits::outlineMovesRewriteTheFileAndUndo()
{
    SectionEditsWindow fixture;
    QVERIFY(fixture.panel());
    // Waits for the document to be loaded; the outline refreshed before that would have no
    // headings to show.
    QTRY_COMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    fixture.workspace->refreshOutline();
    OutlineTreeModel &model = fixture.outlineModel;
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.toHeadingPath(model.index(0, 0, model.index(0, 0))), QStringList({"Intro", "Alpha"}));

    // The level-2 section with its level-4 child goes before the level-1
    // heading that follows it.
    const QModelIndex alpha = model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha")});
    // Alpha takes the level of the target, Outro, and so goes from 2 to 1. Deep moves along as its
    // child and goes from 4 to 2.
    model.moveSectionBefore(alpha, model.toModelIndex({QStringLiteral("Outro")}));
    const QString moved = QStringLiteral("# Intro\ni\n\n# Alpha\na\n\n## Deep\nd\n\n# Outro\no\n");
    // Compared without waiting, because the move must change the editor before the call returns.
    // The file follows later through the automatic save, hence the QTRY macros after it.
    QCOMPARE(fixture.editorText(), moved);
    QTRY_COMPARE(readSectionFile(fixture.file), moved);
    QTRY_COMPARE(fixture.panel()->loadedContent(), moved);
    // The outline follows the document at once.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.toHeadingPath(model.index(0, 0, model.index(1, 0))), QStringList({"Alpha", "Deep"}));

    // One undo brings the whole text back.
    QTRY_COMPARE(fixture.historySteps(), 1);
    // The wait above matters: the history records a step after a pause, and an undo sent earlier
    // would find no step for the move.
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QCOMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    // The undone text is saved like typing, with no save asked for.
    QTRY_COMPARE(readSectionFile(fixture.file), QString::fromLatin1(kOriginal));
    QCOMPARE(model.rowCount(), 2);

    // A drag cannot put a section between top-level headings: such a drop
    // is refused and leaves the text alone.
    OutlineTreeView *view = fixture.outlinePage->treeView();
    // Indexes are fetched again after an edit, since a QModelIndex is not meant to be kept once
    // the model has changed.
    view->selectionModel()->setCurrentIndex(model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha")}),
                                            QItemSelectionModel::ClearAndSelect);
    {
        // mimeData() hands over a new object that the caller owns, hence the unique_ptr.
        std::unique_ptr<QMimeData> between(model.mimeData({view->selectionModel()->currentIndex()}));
        // Row 1 under the invalid parent is the gap between Intro and Outro. The refusal must show
        // both in the return value and in the unchanged text.
        QVERIFY(!model.dropMimeData(between.get(), Qt::MoveAction, 1, 0, QModelIndex()));
        QCOMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    }

    // A drag of the level-4 heading dropped between the children of the
    // first heading, before "Alpha".
    const QModelIndex deep = model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha"), QStringLiteral("Deep")});
    view->selectionModel()->setCurrentIndex(deep, QItemSelectionModel::ClearAndSelect);
    std::unique_ptr<QMimeData> data(model.mimeData({deep}));
    // Row 0 under Intro is the gap before Alpha. As a child of a level-1 heading, Deep goes from
    // level 4 to 2 and leaves Alpha, whose own level stays.
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, model.index(0, 0)));
    const QString dropped = QStringLiteral("# Intro\ni\n\n## Deep\nd\n\n## Alpha\na\n\n# Outro\no\n");
    QCOMPARE(fixture.editorText(), dropped);
    QTRY_COMPARE(readSectionFile(fixture.file), dropped);
    QTRY_COMPARE(fixture.panel()->loadedContent(), dropped);
    // The undo above took the index back to 0, so the drop counts as step 1 again.
    QTRY_COMPARE(fixture.historySteps(), 1);
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QCOMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    QTRY_COMPARE(readSectionFile(fixture.file), QString::fromLatin1(kOriginal));
}

void TestOutlineSectionEdits::mindMapEditsRewriteTheFileAndUndo()
{
    SectionEditsWindow fixture;
    QVERIFY(fixture.mindMap);
    QTRY_COMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    emit SignalBus::get()->mindMapViewToggled(true);
    QVERIFY(fixture.mindMap->isVisible());
    tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
    // The map receives its tree some time after it is shown, so the scene is polled until it has
    // one.
    QTRY_VERIFY(scene->visibleTree());
    // With two level-1 headings the map needs a common root, named after the file without its
    // suffix. Intro is then at path {0, 0} and Alpha at {0, 0, 0}.
    QCOMPARE(scene->visibleTree()->text, QStringLiteral("chapter"));
    QCOMPARE(fixture.outlineModel.rowCount(), 2);
    // A picture of the window for a look by eye, when asked for.
    fixture.outlinePage->treeView()->expandAll();
    const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
    if (!pictures.isEmpty())
        QVERIFY(fixture.window.grab().save(pictures + QStringLiteral("/outline-and-map.png")));
    if (!pictures.isEmpty()) {
        // The edit button beside a hovered topic, and the dialog it opens.
        tidytree::TreeGraphicsItem *alpha = scene->itemOfPath({0, 0, 0});
        QVERIFY(alpha);
        // Emitting the scene's signal stands for a real mouse hover. It takes the topic's
        // rectangle in scene coordinates and its path as text with a trailing comma.
        emit scene->mouseHoveredOnItem(alpha->mapRectToScene(alpha->boundingRect()), QStringLiteral("0,0,0,"));
        QVERIFY(fixture.mindMap->editingPopup()->isVisible());
        QVERIFY(fixture.window.grab().save(pictures + QStringLiteral("/map-hover-popup.png")));
        emit fixture.mindMap->editingPopup()->btnEditingClicked();
        DocumentEditDialog *dialog = fixture.mindMap->documentEditDialog();
        QTRY_VERIFY(dialog->isVisible());
        // Leaves the dialog time to be painted before the pictures are taken.
        QTest::qWait(300);
        QVERIFY(dialog->grab().save(pictures + QStringLiteral("/map-document-dialog.png")));
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(pictures + QStringLiteral("/map-document-dialog-screen.png"));
        // The edits below go through the map alone, so the dialog is put away first.
        dialog->hide();
    }
    const QString original = QString::fromLatin1(kOriginal);
    // A topic is identified by the offset of its heading line in the current text: "## Alpha" is
    // 11 in the original. The key must come from the text as it stands after the last edit, as
    // "#### Deep" moves from 23 to 22 once Alpha is renamed to Beta. The pattern needs its full
    // run of hash signs, because "## Deep" would match inside "#### Deep" at 25.
    auto keyOf = [](const QString &text, const char *line) { return QVariant(text.indexOf(QLatin1String(line))); };

    // Rename "Alpha".
    emit scene->nodeTextEdited(keyOf(original, "## Alpha"), QStringLiteral("Beta"));
    const QString renamed = QStringLiteral("# Intro\ni\n\n## Beta\na\n\n#### Deep\nd\n\n# Outro\no\n");
    QTRY_COMPARE(fixture.editorText(), renamed);
    QTRY_COMPARE(readSectionFile(fixture.file), renamed);
    QTRY_COMPARE(scene->visibleTree()->children->at(0)->children->at(0)->text, QStringLiteral("Beta"));
    // The outline follows the map's edits.
    QTRY_COMPARE(outlineRows(fixture.outlineModel), QStringList({"Intro", "Intro/Beta", "Intro/Beta/Deep", "Outro"}));

    // A child topic after "Beta" under "Intro".
    emit scene->nodeInsertingRequested(QStringLiteral("0,0,"), keyOf(renamed, "# Intro"), 1, QStringLiteral("New"));
    const QString inserted = QStringLiteral("# Intro\ni\n\n## Beta\na\n\n#### Deep\nd\n\n## New\n\n# Outro\no\n");
    QTRY_COMPARE(fixture.editorText(), inserted);
    QTRY_COMPARE(readSectionFile(fixture.file), inserted);
    QCOMPARE(scene->visibleTree()->children->at(0)->childrenCount, 2);
    // The inserted topic becomes the selected one, the second child of Intro.
    QCOMPARE(scene->selectedPath(), std::vector<int>({0, 0, 1}));
    QTRY_COMPARE(outlineRows(fixture.outlineModel),
                 QStringList({"Intro", "Intro/Beta", "Intro/Beta/Deep", "Intro/New", "Outro"}));

    // Delete "Deep".
    emit scene->nodeDeletingRequested(QStringLiteral("0,0,0,0,"), keyOf(inserted, "#### Deep"));
    const QString deleted = QStringLiteral("# Intro\ni\n\n## Beta\na\n\n## New\n\n# Outro\no\n");
    QTRY_COMPARE(fixture.editorText(), deleted);
    QTRY_COMPARE(readSectionFile(fixture.file), deleted);
    QTRY_COMPARE(fixture.panel()->loadedContent(), deleted);
    QTRY_COMPARE(outlineRows(fixture.outlineModel), QStringList({"Intro", "Intro/Beta", "Intro/New", "Outro"}));

    // Undo from the map, one edit at a time.
    QTRY_COMPARE(fixture.historySteps(), 3);
    // The history stands at 3, one step for the rename, one for the insertion and one for the
    // deletion, so three undos pass through the same texts in reverse.
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QTRY_COMPARE(fixture.editorText(), inserted);
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QTRY_COMPARE(fixture.editorText(), renamed);
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QTRY_COMPARE(fixture.editorText(), original);
    QTRY_COMPARE(readSectionFile(fixture.file), original);
    QCOMPARE(scene->visibleTree()->children->at(0)->children->at(0)->text, QStringLiteral("Alpha"));
    QTRY_COMPARE(outlineRows(fixture.outlineModel), QStringList({"Intro", "Intro/Alpha", "Intro/Alpha/Deep", "Outro"}));

    // "Outro" dropped onto "Intro" becomes its last child.
    QTRY_VERIFY(scene->itemOfPath({0, 1}));
    // Sets up by hand what a mouse drag would leave behind: the selected path is the dragged topic
    // and the dragged-over item its target. Both must be set before mouseDroppedItem() is emitted,
    // which acts on them.
    scene->setSelectedPath({0, 1});
    scene->restoreSelection();
    scene->setDraggedOverItem(scene->itemOfPath({0, 0}));
    emit scene->mouseDroppedItem();
    // Checked at once: Outro is now the second child of Intro, after Alpha, still counted in the
    // map with the artificial root.
    QCOMPARE(scene->selectedPath(), std::vector<int>({0, 0, 1}));
    // The section keeps its lines; the blank line that parted it from the
    // text above goes along with it.
    const QString movedInto = QStringLiteral("# Intro\ni\n\n## Alpha\na\n\n#### Deep\nd\n\n## Outro\no\n");
    QTRY_COMPARE(fixture.editorText(), movedInto);
    QTRY_COMPARE(readSectionFile(fixture.file), movedInto);
    QTRY_COMPARE(fixture.panel()->loadedContent(), movedInto);
    // With one level-1 heading left, that heading is the map's root.
    QTRY_COMPARE(scene->visibleTree()->text, QStringLiteral("Intro"));
    QCOMPARE(scene->visibleTree()->childrenCount, 2);
    QTRY_COMPARE(outlineRows(fixture.outlineModel),
                 QStringList({"Intro", "Intro/Alpha", "Intro/Alpha/Deep", "Intro/Outro"}));
    QTRY_COMPARE(fixture.historySteps(), 1);
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QTRY_COMPARE(fixture.editorText(), original);
    QTRY_COMPARE(readSectionFile(fixture.file), original);
    QTRY_COMPARE(outlineRows(fixture.outlineModel), QStringList({"Intro", "Intro/Alpha", "Intro/Alpha/Deep", "Outro"}));
    // The undo restores the second level-1 heading, so the artificial root returns.
    QTRY_COMPARE(scene->visibleTree()->text, QStringLiteral("chapter"));
}

void TestOutlineSectionEdits::mindMapDropsRewriteTheText_data()
{
    // "dragged", "target" and "selected" are map paths as text, the last one compared after the
    // drop. "place" says where around the target the drag ends. "mark" is what the scene must have
    // chosen before the drop: "over:" or "sibling:" with the topic's text. In the first row Outro
    // lands after Deep in Alpha at level 3, one below Alpha's 2, while Deep keeps its level 4.
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("markdown");

    // The map of the document: the artificial root "chapter" holds [0,0] Intro
    // (with [0,0,0] Alpha and its [0,0,0,0] Deep) and [0,1] Outro. The dragged
    // topic's centre goes to a place around the target topic. A section moves
    // with its own trailing blank line (the last one with the blank line in
    // front of it), and no other line is added.
    QTest::newRow("onto a topic: its last child, one level below it")
        << "0,1" << "0,0,0" << "inside" << "over:Alpha" << "0,0,0,1"
        << "# Intro\ni\n\n## Alpha\na\n\n#### Deep\nd\n\n### Outro\no\n";
    // Deep rises from level 4 to 1, the level of Outro, and becomes the third topic under the
    // root, path 0,2.
    QTest::newRow("below a topic: after it, at its level")
        << "0,0,0,0" << "0,1" << "below" << "sibling:Outro" << "0,2"
        << "# Intro\ni\n\n## Alpha\na\n\n# Outro\no\n\n# Deep\nd\n";
    QTest::newRow("above a topic: before it")
        << "0,1" << "0,0" << "above" << "sibling:Intro" << "0,0"
        << "# Outro\no\n\n# Intro\ni\n\n## Alpha\na\n\n#### Deep\nd\n";
    QTest::newRow("onto the artificial root: after the last top-level section")
        << "0,0,0" << "0" << "inside" << "over:chapter" << "0,0,0"
        << "# Intro\ni\n\n# Outro\no\n\n# Alpha\na\n\n## Deep\nd\n";
}

void TestOutlineSectionEdits::mindMapDropsRewriteTheText()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QString, place);
    QFETCH(QString, mark);
    QFETCH(QString, selected);
    QFETCH(QString, markdown);

    SectionEditsWindow fixture;
    QVERIFY(fixture.mindMap);
    QTRY_COMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    emit SignalBus::get()->mindMapViewToggled(true);
    tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
    QTRY_VERIFY(scene->visibleTree());
    tidytree::TreeGraphicsItem *targetItem = scene->itemOfPath(MindMapTest::pathOf(target));
    QVERIFY(targetItem);
    // The drop point is worked out from the laid-out target item, so the tree must have arrived
    // before this.
    const QPointF centre = MindMapTest::dropPlace(*fixture.mindMap, targetItem, place);
    QVERIFY(MindMapTest::dragTo(scene, dragged, centre));

    // The drag step chooses the target and the kind of move.
    emit scene->mouseDraggingItem();
    // A missing item or node gives an empty string, so a wrong choice ends in a readable mismatch
    // instead of a crash.
    const auto textOf = [](tidytree::TreeGraphicsItem *item) {
        return item && item->node() ? item->node()->text : QString();
    };
    // A topic under the dragged one counts first, then the closest sibling, and the closest parent
    // is reported when neither is set.
    const QString chosen = scene->draggedOverItem()
                               ? QStringLiteral("over:") + textOf(scene->draggedOverItem())
                               : scene->draggedClosestSiblingItem()
                                     ? QStringLiteral("sibling:") + textOf(scene->draggedClosestSiblingItem())
                                     : QStringLiteral("parent:") + textOf(scene->draggedClosestParentItem());
    QCOMPARE(chosen, mark);

    // The drop selects the topic's new place and rewrites the text and file.
    emit scene->mouseDroppedItem();
    QCOMPARE(MindMapTest::pathText(scene->selectedPath()), selected);
    QTRY_COMPARE(fixture.editorText(), markdown);
    QTRY_COMPARE(readSectionFile(fixture.file), markdown);
}

void TestOutlineSectionEdits::crlfDocumentKeepsItsLineEndings()
{
    const QByteArray original = withCrlf(QString::fromLatin1(kOriginal));
    SectionEditsWindow fixture(original);
    QVERIFY(fixture.panel());
    QVERIFY(fixture.mindMap);
    // The editor holds the text with bare line feeds although the file has CR LF.
    QTRY_COMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    fixture.workspace->refreshOutline();
    OutlineTreeModel &model = fixture.outlineModel;
    QCOMPARE(model.rowCount(), 2);

    // A section moved in the outline: the file keeps its CR LF.
    model.moveSectionBefore(model.toModelIndex({QStringLiteral("Intro"), QStringLiteral("Alpha")}),
                            model.toModelIndex({QStringLiteral("Outro")}));
    const QString moved = QStringLiteral("# Intro\ni\n\n# Alpha\na\n\n## Deep\nd\n\n# Outro\no\n");
    QCOMPARE(fixture.editorText(), moved);
    // Compared as bytes, so a lost or doubled carriage return makes the test fail.
    QTRY_COMPARE(readSectionBytes(fixture.file), withCrlf(moved));
    // Undone, the file holds its bytes as they were.
    QTRY_COMPARE(fixture.historySteps(), 1);
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QCOMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    QTRY_COMPARE(readSectionBytes(fixture.file), original);

    // A topic renamed in the map, and undone.
    emit SignalBus::get()->mindMapViewToggled(true);
    tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
    QTRY_VERIFY(scene->visibleTree());
    // The key counts in the editor's text, not in the file. "## Alpha" is at 11 here but at byte
    // 14 on disk, after three carriage returns.
    emit scene->nodeTextEdited(QVariant(QString::fromLatin1(kOriginal).indexOf(QLatin1String("## Alpha"))),
                               QStringLiteral("Beta"));
    const QString renamed = QStringLiteral("# Intro\ni\n\n## Beta\na\n\n#### Deep\nd\n\n# Outro\no\n");
    QTRY_COMPARE(fixture.editorText(), renamed);
    QTRY_COMPARE(readSectionBytes(fixture.file), withCrlf(renamed));
    emit SignalBus::get()->mindMapUndoTriggered(fixture.file);
    QTRY_COMPARE(fixture.editorText(), QString::fromLatin1(kOriginal));
    QTRY_COMPARE(readSectionBytes(fixture.file), original);
}

void TestOutlineSectionEdits::notUtf8DocumentIsNotEdited()
{
    // The original in Latin-1: "Alpha" spelt with an accent, one byte.
    QByteArray original(kOriginal);
    // A lone 0xE4 byte begins a three-byte sequence in UTF-8, and the line feed after it cannot
    // continue one, so the file is not valid UTF-8.
    original.replace("## Alpha", "## Alph\xe4");
    SectionEditsWindow fixture(original);
    QVERIFY(fixture.panel());
    QVERIFY(fixture.mindMap);
    // Waits for the loaded flag, as the shown text differs from kOriginal and depends on how the
    // odd byte is decoded. That text is then kept as the baseline.
    QTRY_VERIFY(fixture.panel()->contentLoaded());
    const QString shown = fixture.editorText();
    fixture.workspace->refreshOutline();
    OutlineTreeModel &model = fixture.outlineModel;
    QCOMPARE(model.rowCount(), 2);

    // Neither the outline nor the map changes the text or the file.
    model.moveSectionBefore(model.index(0, 0, model.index(0, 0)), model.toModelIndex({QStringLiteral("Outro")}));
    emit SignalBus::get()->mindMapViewToggled(true);
    tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
    QTRY_VERIFY(scene->visibleTree());
    // The search stops before the accented letter, so it matches whatever character the editor
    // shows there.
    emit scene->nodeTextEdited(QVariant(shown.indexOf(QLatin1String("## Alph"))), QStringLiteral("Beta"));
    emit scene->nodeDeletingRequested(QStringLiteral("0,0,0,"), QVariant(shown.indexOf(QLatin1String("# Outro"))));
    QCOMPARE(fixture.editorText(), shown);
    QVERIFY(!fixture.panel()->hasUnsavedChanges());
    // An explicit save and the write before closing must succeed and still leave the file alone.
    // Writing the shown text back as UTF-8 would replace the single byte with a longer sequence.
    fixture.panel()->save();
    QVERIFY(fixture.panel()->writeBeforeClosing());
    QCOMPARE(readSectionBytes(fixture.file), original);
}

// The moc include after it is needed because the Q_OBJECT class is defined in a .cpp file; without
// it the class's meta-object code would be missing at link time.
QUILLORY_TEST_MAIN_GUI(TestOutlineSectionEdits)
#include "tst_outlinesectionedits.moc"
