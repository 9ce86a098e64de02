// Outline and mind-map edits of a document's structure, carried out by the
// program's own Markdown panel in the real workspace, beside the real outline
// page and mind map: the text after each edit, and one undo giving back the
// original to the byte.
#include "MindMapTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/mindmap/MindMapView.h"
#include "app/outline/OutlinePage.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/outline/OutlineTreeView.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/workspace/CentralWorkspace.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/db/Project.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QDir>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Underlined headings of both kinds.
const char *const kUnderlined = "Title\n=====\n\nintro\n\nPart one\n--------\n\none\n\nPart two\n--------\n\ntwo\n";
// Headings in list items and block quotes.
const char *const kContainers = "# Notes\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n";
// TABs in a Makefile and in code, and "#" lines in a fence.
const char *const kTabs = "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n\n"
                          "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n";
// Sections at the very start and the very end, the last without a line end.
const char *const kEdges = "# First\n\nf\n\n# Middle\n\nm\n\n# Last\n\nl";
// Headings whose text starts with inline markup, one with a closing run.
const char *const kMarkup = "# *Hello* world\n\nh\n\n# `code` tail\n\nc\n\n# [Guide](url) intro\n\ng\n\n"
                            "# <em>Big</em> news\n\nb\n\n## **Old** style ##\n\no\n\n_Under_ lined\n---\n\nu\n";
// An empty heading between two others.
const char *const kEmpty = "# Intro\n\ni\n\n#\n\ne\n\n# End\n";
// Runs of blank lines in a fence (some of blanks only), in indented code and
// in prose, far from the first heading.
const char *const kBlankRuns = "# First\n\nf\n\n# Code\n\n```python\ndef f():\n    x = 1\n\n\n\n    return x\n"
                               "    \n    \n    \n```\n\n    a = 1\n\n\n\n    b = 2\n\nprose\n\n\n\nmore\n\n"
                               "# Last\n\nl\n";
// The last section ends in a code fence that is never closed.
const char *const kOpenFence = "# First\n\nf\n\n# Last\n\n````sh\necho one\n\necho two";

// The headings of the outline, each as its path, in the order shown.
QStringList outlineRows(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex(),
                        const QString &prefix = QString())
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = prefix + index.data(Qt::DisplayRole).toString();
        rows << path << outlineRows(model, index, path + QLatin1Char('/'));
    }
    return rows;
}

// The path of the map topic that stands for the heading with this section
// start, written as the scene writes paths ("0,1,").
QString topicPath(const std::shared_ptr<tidytree::VisibleTree> &node, int key, const QString &prefix)
{
    if (!node)
        return QString();
    if (node->data.isValid() && node->data.toInt() == key)
        return prefix;
    for (int i = 0; i < node->childrenCount; ++i) {
        const QString found = topicPath(node->children->at(i), key, prefix + QString::number(i) + QLatin1Char(','));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// A project with one document, open in the real workspace with the
// program's Markdown panel, beside the outline page, in a shown window.
struct StructureWindow
{
    explicit StructureWindow(const QString &text, const QString &name = QStringLiteral("chapter.md"))
    {
        registerMarkdownPanels();
        project = TestEnvironment::makeTempDir(QStringLiteral("structure")) + QStringLiteral("/Book");
        QDir().mkpath(project);
        file = project + QLatin1Char('/') + name;
        TestEnvironment::writeFile(file, text.toUtf8());
        projects.openProject(Project(project));

        auto *leftColumn = new QWidget(&window);
        toolbar = new LeftColumnToolbar(leftColumn);
        outlinePage = new OutlinePage(toolbar, &outlineModel, leftColumn);
        leftColumn->setFixedWidth(260);
        auto *leftLayout = new QVBoxLayout(leftColumn);
        leftLayout->addWidget(toolbar);
        leftLayout->addWidget(outlinePage, 1);
        workspace = new CentralWorkspace(tabBar, nullptr, &projects, &outlineModel, &openFiles, &window);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(leftColumn);
        layout->addWidget(workspace, 1);
        toolbar->showOutlineView();
        window.resize(1100, 700);
        window.show();
        openFiles.addItem(name, file, QString());
        mindMap = workspace->mindMapPanel()->findChild<MindMapView *>();
        if (mindMap)
            mindMap->setRequestDelay(0);
    }
    ~StructureWindow() { DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, nullptr); }

    DocumentEditPanel *panel() const
    {
        return dynamic_cast<DocumentEditPanel *>(workspace->pageAt(workspace->currentIndex()));
    }
    QString text() const { return panel() ? panel()->documentFileText() : QString(); }
    QModelIndex index(const QString &path) { return outlineModel.toModelIndex(path.split(QLatin1Char('/'))); }
    int sectionStart(const QString &path) { return outlineModel.getSectionStart(index(path)); }

    QString project;
    QString file;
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

class TestStructureEdits : public QObject
{
    Q_OBJECT

private slots:
    void editKeepsTheText_data();
    void editKeepsTheText();
    void editAfterAQuickUndo();
    void editOnAnOutdatedOutlineIsRefused();
    void quickEditsAreUndoneOneByOne();
    void pastedLinesInATopicBecomeOneLine();
    void mapOfAnotherDocumentSelectsItsRoot();
};

void TestStructureEdits::editKeepsTheText_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    // Outline: "before", "after", "into" (drops) and "copy" (copy and paste
    // in the outline page); map: "rename" and "delete".
    const QString underlined = QString::fromLatin1(kUnderlined);
    QTest::newRow("underlined: rename keeps the underline")
        << underlined << "rename" << "Title/Part one" << "First"
        << "Title\n=====\n\nintro\n\nFirst\n--------\n\none\n\nPart two\n--------\n\ntwo\n";
    QTest::newRow("underlined: rename of the level-1 heading")
        << underlined << "rename" << "Title" << "Book"
        << "Book\n=====\n\nintro\n\nPart one\n--------\n\none\n\nPart two\n--------\n\ntwo\n";
    QTest::newRow("underlined: moved up, apart from the heading below")
        << underlined << "before" << "Title/Part two" << "Title/Part one"
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n\nPart one\n--------\n\none\n";
    QTest::newRow("underlined: moved down")
        << underlined << "after" << "Title/Part one" << "Title/Part two"
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n\nPart one\n--------\n\none\n";
    QTest::newRow("underlined: moved into keeps its form")
        << underlined << "into" << "Title/Part one" << "Title/Part two"
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n\nPart one\n--------\n\none\n";
    QTest::newRow("underlined: deleted")
        << underlined << "delete" << "Title/Part one" << QString()
        << "Title\n=====\n\nintro\n\nPart two\n--------\n\ntwo\n";
    QTest::newRow("underlined: copied into")
        << underlined << "copy" << "Title/Part two" << "Title/Part one"
        << "Title\n=====\n\nintro\n\nPart one\n--------\n\none\n\nPart two\n--------\n\ntwo\n\n"
           "Part two\n--------\n\ntwo\n";

    const QString containers = QString::fromLatin1(kContainers);
    QTest::newRow("list item: deleted with its marker")
        << containers << "delete" << "Notes/Beta" << QString()
        << "# Notes\n\n- ## Alpha\n  a\n> ## Quote\n> q\n\n# End\n\ne\n";
    QTest::newRow("quote: deleted with its markers")
        << containers << "delete" << "Notes/Quote" << QString()
        << "# Notes\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n# End\n\ne\n";
    QTest::newRow("quote: moved up with its markers")
        << containers << "before" << "Notes/Quote" << "Notes/Alpha"
        << "# Notes\n\n> ## Quote\n> q\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n# End\n\ne\n";
    QTest::newRow("list item: moved down, re-levelled, marker kept")
        << containers << "after" << "Notes/Alpha" << "End"
        << "# Notes\n\n- ## Beta\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n- # Alpha\n  a\n";
    QTest::newRow("quote: moved into, re-levelled, markers kept")
        << containers << "into" << "Notes/Quote" << "End"
        << "# Notes\n\n- ## Alpha\n  a\n- ## Beta\n  b\n\n# End\n\ne\n\n> ## Quote\n> q\n";
    QTest::newRow("list item: renamed")
        << containers << "rename" << "Notes/Beta" << "Gamma"
        << "# Notes\n\n- ## Alpha\n  a\n- ## Gamma\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n";
    QTest::newRow("list item: copied into another level")
        << containers << "copy" << "Notes/Beta" << "Notes/Alpha"
        << "# Notes\n\n- ## Alpha\n  a\n- ### Beta\n  b\n\n- ## Beta\n  b\n\n> ## Quote\n> q\n\n# End\n\ne\n";

    const QString tabs = QString::fromLatin1(kTabs);
    QTest::newRow("tabs: code moved up")
        << tabs << "before" << "Code" << "Build"
        << "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n\n"
           "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n";
    QTest::newRow("tabs: Makefile moved down")
        << tabs << "after" << "Build" << "Code"
        << "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n\n"
           "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n";
    QTest::newRow("tabs: Makefile copied into the code")
        << tabs << "copy" << "Build" << "Code"
        << "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n\n"
           "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n\n"
           "## Build\n\n```make\nall:\n\tcc -o app main.c\n```\n";
    QTest::newRow("tabs: code moved into the Makefile")
        << tabs << "into" << "Code" << "Build"
        << "# Build\n\n```make\nall:\n\tcc -o app main.c\n```\n\n"
           "## Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n";
    QTest::newRow("tabs: deleted")
        << tabs << "delete" << "Build" << QString()
        << "# Code\n\n```c\nint main() {\n\treturn 0;\n}\n```\n\n```sh\n# not a heading\n```\n";

    const QString edges = QString::fromLatin1(kEdges);
    QTest::newRow("edges: last moved to the start")
        << edges << "before" << "Last" << "First" << "# Last\n\nl\n\n# First\n\nf\n\n# Middle\n\nm";
    QTest::newRow("edges: first moved to the end")
        << edges << "after" << "First" << "Last" << "# Middle\n\nm\n\n# Last\n\nl\n\n# First\n\nf";
    QTest::newRow("edges: first deleted") << edges << "delete" << "First" << QString() << "# Middle\n\nm\n\n# Last\n\nl";
    QTest::newRow("edges: last deleted") << edges << "delete" << "Last" << QString() << "# First\n\nf\n\n# Middle\n\nm\n\n";
    QTest::newRow("edges: last renamed") << edges << "rename" << "Last" << "Omega"
                                         << "# First\n\nf\n\n# Middle\n\nm\n\n# Omega\n\nl";
    QTest::newRow("edges: last copied into the first")
        << edges << "copy" << "Last" << "First" << "# First\n\nf\n\n## Last\n\nl\n\n# Middle\n\nm\n\n# Last\n\nl";

    // A rename replaces the heading's whole content, inline markup at its
    // start included; a closing run and an underline stay.
    const QString markup = QString::fromLatin1(kMarkup);
    const QString markupTail = QStringLiteral("# `code` tail\n\nc\n\n# [Guide](url) intro\n\ng\n\n"
                                              "# <em>Big</em> news\n\nb\n\n## **Old** style ##\n\no\n\n"
                                              "_Under_ lined\n---\n\nu\n");
    QTest::newRow("markup: emphasis at the start renamed")
        << markup << "rename" << "Hello world" << "Greetings" << QStringLiteral("# Greetings\n\nh\n\n") + markupTail;
    QTest::newRow("markup: code span at the start renamed")
        << markup << "rename" << " tail" << "New"
        << QString(markup).replace(QStringLiteral("# `code` tail\n"), QStringLiteral("# New\n"));
    QTest::newRow("markup: link at the start renamed")
        << markup << "rename" << "Guide intro" << "New"
        << QString(markup).replace(QStringLiteral("# [Guide](url) intro\n"), QStringLiteral("# New\n"));
    QTest::newRow("markup: HTML at the start renamed")
        << markup << "rename" << "Big news" << "New"
        << QString(markup).replace(QStringLiteral("# <em>Big</em> news\n"), QStringLiteral("# New\n"));
    QTest::newRow("markup: closing run kept")
        << markup << "rename" << "Big news/Old style" << "New"
        << QString(markup).replace(QStringLiteral("## **Old** style ##\n"), QStringLiteral("## New ##\n"));
    QTest::newRow("markup: underlined heading renamed")
        << markup << "rename" << "Big news/Under lined" << "New"
        << QString(markup).replace(QStringLiteral("_Under_ lined\n---\n"), QStringLiteral("New\n---\n"));

    const QString empty = QString::fromLatin1(kEmpty);
    QTest::newRow("empty heading: named")
        << empty << "rename" << "" << "Named" << "# Intro\n\ni\n\n# Named\n\ne\n\n# End\n";

    // The clean-up after an edit keeps to the gap the edit opened or closed:
    // blank lines in code and in prose elsewhere stay as they are.
    const QString blankRuns = QString::fromLatin1(kBlankRuns);
    QTest::newRow("blank runs: first heading renamed")
        << blankRuns << "rename" << "First" << "Start" << QString(blankRuns).replace(0, 7, QStringLiteral("# Start"));
    QTest::newRow("blank runs: section with code moved up")
        << blankRuns << "before" << "Last" << "Code"
        << "# First\n\nf\n\n# Last\n\nl\n\n# Code\n\n```python\ndef f():\n    x = 1\n\n\n\n    return x\n"
           "    \n    \n    \n```\n\n    a = 1\n\n\n\n    b = 2\n\nprose\n\n\n\nmore\n";
    QTest::newRow("blank runs: first section deleted")
        << blankRuns << "delete" << "First" << QString() << blankRuns.mid(blankRuns.indexOf(QLatin1String("# Code")));

    // A typed name keeps its reading: a closing run it ends with is escaped.
    QTest::newRow("typed name: trailing hash")
        << edges << "rename" << "Middle" << "Trailing #" << "# First\n\nf\n\n# Trailing \\#\n\nm\n\n# Last\n\nl";
    QTest::newRow("typed name: hashes only")
        << edges << "rename" << "Middle" << "##" << "# First\n\nf\n\n# \\##\n\nm\n\n# Last\n\nl";
    QTest::newRow("typed name: underlined, starting as a list item")
        << underlined << "rename" << "Title/Part one" << "- item"
        << "Title\n=====\n\nintro\n\n\\- item\n--------\n\none\n\nPart two\n--------\n\ntwo\n";

    // A section whose code fence is never closed gets its fence closed where
    // text follows it, so that it swallows nothing.
    const QString openFence = QString::fromLatin1(kOpenFence);
    QTest::newRow("open fence: moved before another")
        << openFence << "before" << "Last" << "First"
        << "# Last\n\n````sh\necho one\n\necho two\n````\n\n# First\n\nf";
    QTest::newRow("open fence: copied into another")
        << openFence << "copy" << "Last" << "First"
        << "# First\n\nf\n\n## Last\n\n````sh\necho one\n\necho two\n````\n\n"
           "# Last\n\n````sh\necho one\n\necho two";
    QTest::newRow("open fence: another moved after it")
        << openFence << "after" << "First" << "Last"
        << "# Last\n\n````sh\necho one\n\necho two\n````\n\n# First\n\nf";
}

void TestStructureEdits::editKeepsTheText()
{
    QFETCH(QString, document);
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    StructureWindow fixture(document);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), document);
    fixture.workspace->refreshOutline();
    QVERIFY(fixture.index(source).isValid());
    const QStringList outlineBefore = outlineRows(fixture.outlineModel);

    const bool onTheMap = operation == QLatin1String("rename") || operation == QLatin1String("delete");
    if (onTheMap) {
        emit SignalBus::get()->mindMapViewToggled(true);
        QTRY_VERIFY(fixture.mindMap->isVisible());
        tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
        QTRY_VERIFY(scene->visibleTree());
        const int key = fixture.sectionStart(source);
        const QString path = topicPath(scene->visibleTree(), key, QStringLiteral("0,"));
        QVERIFY2(!path.isEmpty(), qPrintable(source));
        if (operation == QLatin1String("rename"))
            emit scene->nodeTextEdited(QVariant(key), target);
        else
            emit scene->nodeDeletingRequested(path, QVariant(key));
    } else if (operation == QLatin1String("copy")) {
        QApplication::setActiveWindow(&fixture.window);
        OutlineTreeView *view = fixture.outlinePage->treeView();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->selectionModel()->setCurrentIndex(fixture.index(source), QItemSelectionModel::ClearAndSelect);
        emit SignalBus::get()->copyMenuSelected();
        view->selectionModel()->setCurrentIndex(fixture.index(target), QItemSelectionModel::ClearAndSelect);
        emit SignalBus::get()->pasteMenuSelected();
    } else if (operation == QLatin1String("before")) {
        fixture.outlineModel.moveSectionBefore(fixture.index(source), fixture.index(target));
    } else if (operation == QLatin1String("after")) {
        fixture.outlineModel.moveSectionAfter(fixture.index(source), fixture.index(target));
    } else if (operation == QLatin1String("into")) {
        fixture.outlineModel.moveSectionInto(fixture.index(source), fixture.index(target));
    }
    QTRY_COMPARE(fixture.text(), expected);
    // The outline shows a renamed heading with the very name typed.
    if (operation == QLatin1String("rename")) {
        const QStringList outlineAfter = outlineRows(fixture.outlineModel);
        const QString parent = source.contains(QLatin1Char('/')) ? source.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/')
                                                                 : QString();
        QVERIFY2(outlineAfter.contains(parent + target), qPrintable(outlineAfter.join(QLatin1String(" | "))));
        const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
        if (!pictures.isEmpty()) {
            fixture.outlinePage->treeView()->expandAll();
            const QString name = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                                                     QStringLiteral("-"));
            QVERIFY(fixture.window.grab().save(pictures + QStringLiteral("/renamed-") + name + QStringLiteral(".png")));
        }
    }

    // One undo gives the original back, to the byte, and the outline shows
    // its headings again.
    if (onTheMap) {
        emit SignalBus::get()->undoMenuSelected();
    } else {
        DocumentEdit *editor = fixture.panel()->documentEdit();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    }
    QTRY_COMPARE(fixture.text().toUtf8(), document.toUtf8());
    QTRY_COMPARE(outlineRows(fixture.outlineModel), outlineBefore);
}

void TestStructureEdits::editAfterAQuickUndo()
{
    // An edit, an undo once the outline has followed the edit but before the
    // text is saved, then a second edit: the text is what the second edit
    // alone makes of the original.
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    fixture.workspace->refreshOutline();
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Middle", "Last"}));
    // The undo comes before the edit is saved, however slow the machine: it
    // gives back the very text last loaded.
    fixture.panel()->setSaveInterval(10 * 60 * 1000);

    QSignalSpy built(SignalBus::get(), &SignalBus::outlineHeadingsBuilt);
    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Last")), fixture.index(QStringLiteral("First")));
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"Last", "First", "Middle"}));
    // The rebuild right after the edit, then the one after the pause that
    // follows any change of the text.
    QTRY_COMPARE(built.count(), 2);
    QVERIFY(fixture.panel()->hasUnsavedChanges());

    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text(), original);
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Middle", "Last"}));

    fixture.outlineModel.moveSectionAfter(fixture.index(QStringLiteral("First")), fixture.index(QStringLiteral("Middle")));
    const QString expected = QStringLiteral("# Middle\n\nm\n\n# First\n\nf\n\n# Last\n\nl");
    QCOMPARE(fixture.text(), expected);
}

void TestStructureEdits::editOnAnOutdatedOutlineIsRefused()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    fixture.workspace->refreshOutline();
    QCOMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Middle", "Last"}));

    // Typing moves every heading; the outline shows the old places until
    // its pause is over.
    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("Lead"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    const QString typed = QStringLiteral("Lead\n\n") + original;
    QCOMPARE(fixture.text(), typed);

    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Last")), fixture.index(QStringLiteral("Middle")));
    QCOMPARE(fixture.text(), typed);
    // The refused request brought the outline up to the text: the same
    // request now acts on the sections it names.
    fixture.outlineModel.moveSectionBefore(fixture.index(QStringLiteral("Last")), fixture.index(QStringLiteral("Middle")));
    QCOMPARE(fixture.text(), QStringLiteral("Lead\n\n# First\n\nf\n\n# Last\n\nl\n\n# Middle\n\nm"));
}

void TestStructureEdits::quickEditsAreUndoneOneByOne()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    fixture.workspace->refreshOutline();
    TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
    QCOMPARE(history->currentIndex(), 0);

    // Two edits in a row, well within the history's pause.
    fixture.outlineModel.moveSectionAfter(fixture.index(QStringLiteral("First")), fixture.index(QStringLiteral("Last")));
    const QString once = fixture.text();
    QCOMPARE(once, QStringLiteral("# Middle\n\nm\n\n# Last\n\nl\n\n# First\n\nf"));
    fixture.outlineModel.moveSectionInto(fixture.index(QStringLiteral("First")), fixture.index(QStringLiteral("Middle")));
    QCOMPARE(fixture.text(), QStringLiteral("# Middle\n\nm\n\n## First\n\nf\n\n# Last\n\nl"));

    DocumentEdit *editor = fixture.panel()->documentEdit();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text(), once);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.text().toUtf8(), original.toUtf8());
}

void TestStructureEdits::pastedLinesInATopicBecomeOneLine()
{
    const QString original = QString::fromLatin1(kEdges);
    StructureWindow fixture(original);
    QVERIFY(fixture.mindMap);
    QTRY_VERIFY(fixture.panel());
    QTRY_COMPARE(fixture.text(), original);
    emit SignalBus::get()->mindMapViewToggled(true);
    QTRY_VERIFY(fixture.mindMap->isVisible());
    tidytree::TreeGraphicsScene *scene = fixture.mindMap->treeScene();
    QTRY_VERIFY(scene->visibleTree());

    QApplication::setActiveWindow(&fixture.window);
    fixture.mindMap->setFocus();
    QTRY_VERIFY(fixture.mindMap->hasFocus());
    tidytree::TreeGraphicsItem *middle = scene->itemOfPath({0, 1});
    QVERIFY(middle);
    QCOMPARE(middle->node()->text, QStringLiteral("Middle"));
    scene->setSelectedPath({0, 1});
    scene->restoreSelection();
    QCOMPARE(scene->selectedItem(), middle);
    middle->startEditing();
    QTRY_VERIFY(middle->hasFocus());
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_A, Qt::ControlModifier);
    ClipboardProxy::get()->setText(QStringLiteral("Centre\nof it all\r\nnow"));
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(fixture.mindMap->viewport(), Qt::Key_Return);

    const QString expected = QStringLiteral("# First\n\nf\n\n# Centre of it all now\n\nm\n\n# Last\n\nl");
    QTRY_COMPARE(fixture.text(), expected);
    QTRY_COMPARE(outlineRows(fixture.outlineModel), QStringList({"First", "Centre of it all now", "Last"}));
    const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
    if (!pictures.isEmpty())
        QVERIFY(fixture.window.grab().save(pictures + QStringLiteral("/topic-pasted-lines.png")));
}

void TestStructureEdits::mapOfAnotherDocumentSelectsItsRoot()
{
    MindMapTest::ShownMindMap map(QStringLiteral("# A\n\n# B\n\n## B1\n"));
    tidytree::TreeGraphicsScene *scene = map.scene();
    QTRY_VERIFY(scene->itemOfPath({0, 1, 0}));
    scene->setSelectedPath({0, 1, 0});
    scene->restoreSelection();
    QCOMPARE(scene->selectedItem(), scene->itemOfPath({0, 1, 0}));

    // The same document rebuilt keeps the topic chosen in it.
    emit SignalBus::get()->outlineHeadingsBuilt(map.project.file,
                                                OutlineHeading::fromMarkdown(QStringLiteral("# A\n\n# B\n\n## B1\n")),
                                                false);
    QCOMPARE(scene->selectedPath(), std::vector<int>({0, 1, 0}));

    // Another document's map starts at its root, though it has a topic at
    // the same place.
    const QString other = map.project.folder + QStringLiteral("/other.md");
    emit SignalBus::get()->outlineHeadingsBuilt(other, OutlineHeading::fromMarkdown(QStringLiteral("# X\n\n# Y\n\n## Y1\n")),
                                                false);
    QTRY_COMPARE(scene->visibleTree()->text, QStringLiteral("other"));
    QCOMPARE(scene->selectedPath(), std::vector<int>({0}));
    QCOMPARE(scene->selectedItem(), scene->centralItem());
    const QString pictures = qEnvironmentVariable("QUILLORY_TEST_PICTURES");
    if (!pictures.isEmpty())
        QVERIFY(map.view.grab().save(pictures + QStringLiteral("/map-of-another-document.png")));
}

QUILLORY_TEST_MAIN_GUI(TestStructureEdits)
#include "tst_structureedits.moc"
