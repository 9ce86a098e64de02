/*
 * Drives a mind map view through signals and reads back its tree, selection, menu and stored
 * settings. Headings reach the view as outlineHeadingsBuilt on the shared SignalBus, and user
 * actions are played by emitting the signals of the view's scene. Insert, rename and delete
 * requests leave through the event loop, so the tests wait for the recorder with QTRY_COMPARE.
 * Theme, layout and main topic go to the project's settings database instead and are read back
 * when headings arrive again. The view has to be shown before headings are sent, because a hidden
 * one keeps the tree it has.
 */
#include "MindMapTestSupport.h"
#include "OutlineTestSupport.h"
#include "app/mindmap/MindMapView.h"
#include "app/projects/ProjectsTreeModel.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/Project.h"
#include "tidytree/layout/LayoutEngine.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using OutlineTest::RequestRecorder;
using MindMapTest::MindMapProject;
using MindMapTest::ShownMindMap;
using MindMapTest::childTexts;
using MindMapTest::keyOf;
using MindMapTest::pathText;
using tidytree::VisibleTree;

// Qt Test runs the private slots as tests and first calls the slot of the same name ending in
// _data, where there is one. The test then runs once per row of that table, so column names and
// types must match its QFETCH lines.
class TestMindMapView : public QObject
{
    Q_OBJECT

private slots:
    void treeFromHeadings_data();
    void treeFromHeadings();
    void hiddenViewKeepsItsTree();
    void themeAndLayoutStayWithTheDocument();
    void documentOutsideProjectsStoresNoSettings();
    void insertRequests_data();
    void insertRequests();
    void renameRequests();
    void renamingTheArtificialRootStoresTheMainTopic();
    void deleteRequests_data();
    void deleteRequests();
    void pressingATopicMovesTheEditor();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void undoAndRedoOnlyWhileShown();
};

// An empty mainTopic means that no topic is stored before the view is made. The column artificial
// tells whether the root stands for no heading of the document, in which case it has no key.
void TestMindMapView::treeFromHeadings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mainTopic");
    QTest::addColumn<QString>("rootText");
    QTest::addColumn<bool>("artificial");
    QTest::addColumn<QStringList>("children");

    QTest::newRow("no headings") << "plain\n" << "" << "notes.final" << true << QStringList();
    // A lone level-1 heading becomes the root itself, so its level-2 headings are the children.
    // With two level-1 headings neither can be the root, and both hang below an artificial one.
    QTest::newRow("one level-1 heading is the root") << "# Only\n## A\n## B\n" << "" << "Only" << false
                                                     << QStringList({"A", "B"});
    // Being the only heading is not enough to become the root: at level 2 it stays a child of the
    // artificial root.
    QTest::newRow("one level-2 heading") << "## Two\n" << "" << "notes.final" << true << QStringList({"Two"});
    QTest::newRow("several level-1 headings") << "# One\ntext\n# Two\n" << "" << "notes.final" << true
                                              << QStringList({"One", "Two"});
    QTest::newRow("stored main topic") << "# One\n# Two\n" << "Plan" << "Plan" << true
                                       << QStringList({"One", "Two"});
}

void TestMindMapView::treeFromHeadings()
{
    QFETCH(QString, text);
    QFETCH(QString, mainTopic);
    QFETCH(QString, rootText);
    QFETCH(bool, artificial);
    QFETCH(QStringList, children);

    MindMapProject project;
    if (!mainTopic.isEmpty()) {
        // The row the project made when it met the document, if any.
        const auto database = ProjectConfigDatabase::create(project.folder);
        const FileMetadata::Ptr met = database->fileMetadataDao.findByFullPath(project.file);
        // Starting from the row already there keeps its other settings when it is written back; a
        // fresh row is made just when none was found.
        FileMetadata row = met ? *met : FileMetadata(project.file);
        row.setMindMapMainTopic(mainTopic);
        database->fileMetadataDao.addOrUpdate(row);
    }
    // The main topic has to be in the database by now, since the tree that shows it is built when
    // the headings arrive below.
    MindMapView view(&project.projects, nullptr);
    view.show();
    QSignalSpy hidden(&view, &MindMapView::hideProgressLayer);
    emit SignalBus::get()->outlineHeadingsBuilt(project.file, OutlineHeading::fromMarkdown(text), false);
    QCOMPARE(hidden.count(), 1);
    const std::shared_ptr<VisibleTree> root = view.treeScene()->visibleTree();
    QVERIFY(root);
    QCOMPARE(root->text, rootText);
    // The key tells the two kinds of root apart: a heading root carries one, an artificial root
    // carries an invalid QVariant.
    QCOMPARE(root->data.isValid(), !artificial);
    QCOMPARE(childTexts(root), children);
    QCOMPARE(view.rootChildCount(), children.size());
    for (int i = 0; i < root->childrenCount; ++i) {
        const QVariant key = root->children->at(i)->data;
        // A topic's key is the offset at which its heading line starts. In "# One\ntext\n# Two\n"
        // the search for " Two\n" hits 12, the line break before it is at 10, so the key is 11.
        // For "One" there is no earlier line break: lastIndexOf gives -1 and the key is 0.
        const int textPosition = text.indexOf(QStringLiteral(" %1\n").arg(children.at(i)));
        QCOMPARE(key.toInt(), text.lastIndexOf(QLatin1Char('\n'), textPosition) + 1);
        QCOMPARE(root->children->at(i)->depth, 1);
    }
    QVERIFY(view.treeScene()->centralItem());
    // No theme stored: the default theme, under its name or (a row the
    // project made when it met the document) under the empty name.
    QVERIFY2(view.themeName().isEmpty() || view.themeName() == MindMapThemeFactory::defaultThemeName(),
             qPrintable(view.themeName()));
    QCOMPARE(view.theme().backgroundColor,
             MindMapThemeFactory::get()->getTheme(MindMapThemeFactory::defaultThemeName()).backgroundColor);
    QCOMPARE(view.layoutType(), tidytree::Standard);
}

// Two kinds of headings signal must leave the tree alone: one for another document while the view
// is hidden, and one without headings for the view's own document while it is shown.
void TestMindMapView::hiddenViewKeepsItsTree()
{
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    MindMapProject &project = map.project;
    MindMapView &view = map.view;
    view.hide();
    emit SignalBus::get()->outlineHeadingsBuilt(QStringLiteral("/else.md"),
                                                OutlineHeading::fromMarkdown(QStringLiteral("# X\n")), false);
    QCOMPARE(view.filePath(), project.file);
    QCOMPARE(childTexts(view.treeScene()->visibleTree()), QStringList({"A", "B"}));
    view.show();
    emit SignalBus::get()->outlineHeadingsBuilt(project.file, nullptr, false);
    QCOMPARE(childTexts(view.treeScene()->visibleTree()), QStringList({"A", "B"}));
}

void TestMindMapView::themeAndLayoutStayWithTheDocument()
{
    MindMapProject project;
    const QStringList names = MindMapThemeFactory::get()->names();
    QString other;
    for (const QString &name : names) {
        // Any theme but the default will do, and the last one listed is taken. The check after the
        // loop stops the test if there is no second theme, as a stored default could not be told
        // from no stored theme.
        if (name != MindMapThemeFactory::defaultThemeName())
            other = name;
    }
    QVERIFY(!other.isEmpty());
    const auto headings = OutlineHeading::fromMarkdown(QStringLiteral("# A\n# B\n"));
    {
        // The block ends this view's life before the next one is made, so the theme and layout
        // found later can have come from the database alone.
        MindMapView view(&project.projects, nullptr);
        view.show();
        emit SignalBus::get()->outlineHeadingsBuilt(project.file, headings, false);
        // Met by the tree, the document has no theme stored yet.
        QVERIFY(!project.row() || project.row()->mindMapTheme().isEmpty());
        view.setThemeName(other);
        view.setLayoutType(tidytree::Rightward);
        QVERIFY(project.row());
        QCOMPARE(project.row()->mindMapTheme(), other);
        QCOMPARE(project.row()->mindMapLayout(), tidytree::LayoutEngine::layoutToName(tidytree::Rightward));
    }
    MindMapView reopened(&project.projects, nullptr);
    reopened.show();
    emit SignalBus::get()->outlineHeadingsBuilt(project.file, headings, false);
    QCOMPARE(reopened.themeName(), other);
    QCOMPARE(reopened.layoutType(), tidytree::Rightward);
    QCOMPARE(reopened.theme().backgroundColor, MindMapThemeFactory::get()->getTheme(other).backgroundColor);

    // Another document of the project keeps the defaults.
    const QString second = project.folder + QStringLiteral("/second.md");
    // The same view is used on purpose: it still shows the other theme and the Rightward layout,
    // and must drop both for a document that has no settings of its own.
    emit SignalBus::get()->outlineHeadingsBuilt(second, headings, false);
    QCOMPARE(reopened.themeName(), MindMapThemeFactory::defaultThemeName());
    QCOMPARE(reopened.layoutType(), tidytree::Standard);

    // A stored empty theme name gives the default theme under an empty name.
    FileMetadata row(second);
    row.setMindMapTheme(QString());
    // The row is written past the view, so the same headings are sent again to make it read the
    // settings. A layout name that is unknown falls back to Standard.
    row.setMindMapLayout(QStringLiteral("no such layout"));
    ProjectConfigDatabase::create(project.folder)->fileMetadataDao.addOrUpdate(row);
    emit SignalBus::get()->outlineHeadingsBuilt(second, headings, false);
    QCOMPARE(reopened.themeName(), QString());
    QCOMPARE(reopened.layoutType(), tidytree::Standard);
    QCOMPARE(reopened.theme().backgroundColor,
             MindMapThemeFactory::get()->getTheme(MindMapThemeFactory::defaultThemeName()).backgroundColor);
}

void TestMindMapView::documentOutsideProjectsStoresNoSettings()
{
    // A document of no open project: its map takes the defaults, and theme,
    // layout and main topic changes write no settings file anywhere.
    MindMapProject project;
    const QString loose = TestEnvironment::makeTempDir(QStringLiteral("loose")) + QStringLiteral("/loose.md");
    // The working directory becomes an empty folder for the length of the test, so that a settings
    // file written to a relative path would turn up in a place the test can look at.
    const QString workDir = TestEnvironment::makeTempDir(QStringLiteral("cwd"));
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir));
    QString other;
    for (const QString &name : MindMapThemeFactory::get()->names()) {
        if (name != MindMapThemeFactory::defaultThemeName())
            other = name;
    }
    const auto headings = OutlineHeading::fromMarkdown(QStringLiteral("# A\n# B\n"));
    MindMapView view(&project.projects, nullptr);
    view.show();
    emit SignalBus::get()->outlineHeadingsBuilt(loose, headings, false);
    QCOMPARE(view.treeScene()->visibleTree()->text, QStringLiteral("loose"));
    view.setThemeName(other);
    view.setLayoutType(tidytree::Rightward);
    // An invalid key addresses the artificial root, so this edit is a change of the main topic.
    // With no project to store it in, the root goes on showing the document's name.
    emit view.treeScene()->nodeTextEdited(QVariant(), QStringLiteral("Main"));
    QTRY_COMPARE(view.treeScene()->visibleTree()->text, QStringLiteral("loose"));
    const QString settingsFile = ProjectConfigDatabase::DB_FILE_NAME;
    // The outcome is kept in a variable and checked after the old directory is back, because a
    // failing QVERIFY returns from the test at once.
    const bool written = QFile::exists(QDir(workDir).filePath(settingsFile))
                         || QFile::exists(QFileInfo(loose).dir().filePath(settingsFile));
    QDir::setCurrent(previousDir);
    QVERIFY(!written);
    // Nothing was stored: the next tree shows the defaults again.
    emit SignalBus::get()->outlineHeadingsBuilt(loose, headings, false);
    QCOMPARE(view.themeName(), MindMapThemeFactory::defaultThemeName());
    QCOMPARE(view.layoutType(), tidytree::Standard);
}

// Paths are child indexes from the root down: "0,1" is the root's second child. The row is where
// the new topic goes among its parent's children. An expected request reads
// insertInto:parent>title@row or insertAfter:sibling>title, and an empty one means that nothing
// may be sent.
void TestMindMapView::insertRequests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parentPath");
    QTest::addColumn<QString>("parentLine");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expectedPath");

    const QString single = QStringLiteral("# Root\n## A\n## B\n###### S1\n###### S2\n###### S3\n");
    const QString several = QStringLiteral("# One\n# Two\n");
    QTest::newRow("tab on an empty document") << "" << "0," << "" << 0 << "insertInto:->Subtopic@0" << "0,0";
    // Below an artificial root there is no parent heading to insert into, so the request names the
    // sibling before the new row: row 2 gives "Two", and row 1 in the next case gives "One".
    QTest::newRow("return on the last main topic") << several << "0," << "" << 2 << "insertAfter:Two>Subtopic"
                                                   << "0,2";
    QTest::newRow("return between main topics") << several << "0," << "" << 1 << "insertAfter:One>Subtopic"
                                                 << "0,1";
    // Row 0 has no sibling before it and the root has no heading, so no request can be formed. The
    // selection still moves to the place asked for.
    QTest::newRow("before the first main topic") << several << "0," << "" << 0 << "" << "0,0";
    QTest::newRow("under a heading") << single << "0,1," << "## B" << 1 << "insertInto:B>Subtopic@1" << "0,1,1";
    QTest::newRow("under the heading root") << single << "0," << "# Root" << 2 << "insertInto:Root>Subtopic@2"
                                            << "0,2";
    // Markdown has no heading level below 6, so the new topic becomes the sibling after S1, at
    // 0,1,1 instead of 0,1,0,0. B already has S1 to S3, and the title expected is "Subtopic 4".
    QTest::newRow("under level 6") << single << "0,1,0," << "###### S1" << 0 << "insertInto:S1>Subtopic 4@0"
                                   << "0,1,1";
    QTest::newRow("unknown key") << single << "0,1," << "no such line" << 0 << "" << "";
}

void TestMindMapView::insertRequests()
{
    QFETCH(QString, text);
    QFETCH(QString, parentPath);
    QFETCH(QString, parentLine);
    QFETCH(int, row);
    QFETCH(QString, request);
    QFETCH(QString, expectedPath);

    ShownMindMap map(text);
    MindMapView &view = map.view;
    // Clearing the selection first makes sure that the path compared below was set by the insert,
    // or left empty by an unknown key.
    view.treeScene()->setSelectedPath({});
    RequestRecorder recorder;
    QSignalSpy progress(&view, &MindMapView::showProgressLayer);
    emit view.treeScene()->nodeInsertingRequested(parentPath, keyOf(text, parentLine), row,
                                                  QStringLiteral("Subtopic"));
    QCOMPARE(pathText(view.treeScene()->selectedPath()), expectedPath);
    QVERIFY(recorder.requests.isEmpty()); // the request waits for the event loop
    // The progress layer is asked for at once, ahead of the queued request, and stays away when no
    // request will follow.
    QCOMPARE(progress.count(), request.isEmpty() ? 0 : 1);
    if (request.isEmpty()) {
        // Running the event loop gives a wrongly queued request the chance to show itself; without
        // it the recorder would be empty in any case.
        QCoreApplication::processEvents();
        QVERIFY(recorder.requests.isEmpty());
    } else {
        QTRY_COMPARE(recorder.requests, QStringList({request}));
    }
}

// Of three edits just one may become a request: the first leaves the text as it was, and the third
// uses a key, 999, at which no heading starts.
void TestMindMapView::renameRequests()
{
    MindMapProject project;
    MindMapView view(&project.projects, nullptr);
    view.setRequestDelay(0);
    view.show();
    const QString text = QStringLiteral("# Root\n## A\n## B\n");
    emit SignalBus::get()->outlineHeadingsBuilt(project.file, OutlineHeading::fromMarkdown(text), false);
    RequestRecorder recorder;
    emit view.treeScene()->nodeTextEdited(keyOf(text, QStringLiteral("## B")), QStringLiteral("B"));
    emit view.treeScene()->nodeTextEdited(keyOf(text, QStringLiteral("## B")), QStringLiteral("Bee"));
    emit view.treeScene()->nodeTextEdited(QVariant(999), QStringLiteral("Lost"));
    QVERIFY(recorder.requests.isEmpty()); // queued
    QTRY_COMPARE(recorder.requests, QStringList({QStringLiteral("rename:B>Bee")}));
    // The request has to point at the right section as well as carry the right names: "## B"
    // starts at 12, after the 7 characters of "# Root\n" and the 5 of "## A\n".
    QCOMPARE(recorder.lastSource->sectionStart(), text.indexOf(QStringLiteral("## B")));
}

// An artificial root has no heading to rename, so its new text goes to the document's row and the
// tree follows without new headings being sent. The outline must get no request for it.
void TestMindMapView::renamingTheArtificialRootStoresTheMainTopic()
{
    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    MindMapProject &project = map.project;
    MindMapView &view = map.view;
    QCOMPARE(view.treeScene()->visibleTree()->text, QStringLiteral("notes.final"));
    RequestRecorder recorder;
    emit view.treeScene()->nodeTextEdited(QVariant(), QStringLiteral("Summer plans"));
    QTRY_COMPARE(view.treeScene()->visibleTree()->text, QStringLiteral("Summer plans"));
    QCoreApplication::processEvents();
    QVERIFY(recorder.requests.isEmpty());
    QCOMPARE(project.row()->mindMapMainTopic(), QStringLiteral("Summer plans"));
    QCOMPARE(childTexts(view.treeScene()->visibleTree()), QStringList({"A", "B"}));
}

// After a delete the selection keeps its index if a later sibling moves up into it, else goes to
// the sibling before, else to the parent. So 0,1,1 stays for S2 of three, 0,1,2 becomes 0,1,1 for
// S3, and an only child at 0,0 gives way to "0".
void TestMindMapView::deleteRequests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expectedPath");

    const QString single = QStringLiteral("# Root\n## A\n## B\n###### S1\n###### S2\n###### S3\n");
    QTest::newRow("last of three") << single << "0,1,2," << "###### S3" << "delete:S3" << "0,1,1";
    QTest::newRow("middle of three") << single << "0,1,1," << "###### S2" << "delete:S2" << "0,1,1";
    QTest::newRow("first of two") << single << "0,0," << "## A" << "delete:A" << "0,0";
    QTest::newRow("only child") << QStringLiteral("# R\n## Only\n") << "0,0," << "## Only" << "delete:Only"
                                << "0";
    QTest::newRow("artificial root's topic") << QStringLiteral("# One\n# Two\n") << "0,1," << "# Two"
                                             << "delete:Two" << "0,0";
}

void TestMindMapView::deleteRequests()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(QString, line);
    QFETCH(QString, request);
    QFETCH(QString, expectedPath);

    ShownMindMap map(text);
    MindMapView &view = map.view;
    RequestRecorder recorder;
    // The path alone must not be enough to delete: without a valid key no request may go out, even
    // though a topic lies at that path.
    emit view.treeScene()->nodeDeletingRequested(path, QVariant());
    QCoreApplication::processEvents();
    QVERIFY(recorder.requests.isEmpty());
    emit view.treeScene()->nodeDeletingRequested(path, keyOf(text, line));
    QCOMPARE(pathText(view.treeScene()->selectedPath()), expectedPath);
    QTRY_COMPARE(recorder.requests, QStringList({request}));
}

void TestMindMapView::pressingATopicMovesTheEditor()
{
    MindMapProject project;
    MindMapView view(&project.projects, nullptr);
    view.show();
    const QString text = QStringLiteral("# Root\n## A\n## Bee\n");
    emit SignalBus::get()->outlineHeadingsBuilt(project.file, OutlineHeading::fromMarkdown(text), false);
    QSignalSpy moved(SignalBus::get(), &SignalBus::mindMapSelectionChanged);
    QVERIFY(view.treeScene()->selectByNewPath({0, 1}));
    emit view.treeScene()->mousePressed();
    QCOMPARE(moved.count(), 1);
    // The position sent is that of the heading's text, past its marks: "## Bee" starts at 12 and
    // the signal carries 15.
    QCOMPARE(moved.first().first().toInt(), text.indexOf(QStringLiteral("Bee")));
}

// The list holds the entries in menu order, so mid(6) leaves out the first six and keeps the three
// exports and the theme entry. The last column covers just entries with "Topic" in their text.
void TestMindMapView::contextMenuEntries_data()
{
    QTest::addColumn<bool>("share");
    QTest::addColumn<QString>("selectedPath");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("enabledTopicEntries");

    const QStringList all = {"Undo", "Redo", "Add Sibling Topic", "Add Child Topic", "Delete Topic",
                             "Go to Document", "Save as PNG...", "Save as PDF...", "Save as SVG...",
                             "Customise Mind Map Theme..."};
    QTest::newRow("from the share button") << true << "" << QStringList(all.mid(6)) << QStringList();
    QTest::newRow("no selection") << false << "" << all << QStringList();
    // The root can take children but has no siblings and cannot be deleted.
    QTest::newRow("root selected") << false << "0" << all << QStringList({"Add Child Topic"});
    QTest::newRow("topic selected") << false << "0,1" << all
                                    << QStringList({"Add Sibling Topic", "Add Child Topic", "Delete Topic"});
}

void TestMindMapView::contextMenuEntries()
{
    QFETCH(bool, share);
    QFETCH(QString, selectedPath);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, enabledTopicEntries);

    ShownMindMap map(QStringLiteral("# A\n# B\n"));
    MindMapView &view = map.view;
    if (!selectedPath.isEmpty()) {
        std::vector<int> path;
        for (const QString &part : selectedPath.split(QLatin1Char(',')))
            path.push_back(part.toInt());
        QVERIFY(view.treeScene()->selectByNewPath(path));
    }
    if (share)
        view.setShowingMenuOnShare();
    QStringList shown, enabled;
    ScriptedModalCalls modal;
    // The scripted answer gets the menu in place of a user. It emits aboutToShow itself, so that
    // whatever the view updates at that moment is done before the entries are read, and returns
    // null for a menu closed without a choice.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::MenuAnswer([&](QMenu &menu) -> QAction * {
        emit menu.aboutToShow();
        for (QAction *action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            shown << action->text();
            if (action->text().contains(QStringLiteral("Topic")) && action->isEnabled())
                enabled << action->text();
        }
        emit menu.aboutToHide();
        return nullptr;
    }));
    emit view.customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(shown, visible);
    QCOMPARE(enabled, enabledTopicEntries);
}

// One undo and one redo are sent while the view is shown, and a second undo after it is hidden. A
// count of 1 for undo therefore means that the hidden view let the second one pass.
void TestMindMapView::undoAndRedoOnlyWhileShown()
{
    ShownMindMap map(QStringLiteral("# A\n"));
    MindMapProject &project = map.project;
    MindMapView &view = map.view;
    QSignalSpy undo(SignalBus::get(), &SignalBus::mindMapUndoTriggered);
    QSignalSpy redo(SignalBus::get(), &SignalBus::mindMapRedoTriggered);
    emit SignalBus::get()->undoMenuSelected();
    emit SignalBus::get()->redoMenuSelected();
    view.hide();
    emit SignalBus::get()->undoMenuSelected();
    QCOMPARE(undo.count(), 1);
    QCOMPARE(undo.first().first().toString(), project.file);
    QCOMPARE(redo.count(), 1);
    QSignalSpy toggled(SignalBus::get(), &SignalBus::mindMapViewToggled);
    // The view is still hidden here: unlike undo, this shortcut is passed on in that state too, as
    // a request to switch the mind map off.
    emit view.treeScene()->ctrlShiftReturnTriggered();
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), false);
}

// The class is defined in a .cpp file, so the code moc generates for Q_OBJECT has to be included
// here, after the class.
QUILLORY_TEST_MAIN_GUI(TestMindMapView)
#include "tst_mindmapview.moc"
