#pragma once

// The real workspace with the program's Markdown panel, beside the real
// outline page and mind map, on a project of one document: the fixture of
// the tests of structure edits.
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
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
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace {

QByteArray structureFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    // Shows the document's map, as the top bar's switch does; its scene once
    // the map shows the headings, else null.
    tidytree::TreeGraphicsScene *showMap()
    {
        emit SignalBus::get()->mindMapViewToggled(true);
        const auto shown = [this] { return mindMap->isVisible() && mindMap->treeScene()->visibleTree(); };
        if (!mindMap || !QTest::qWaitFor(shown))
            return nullptr;
        return mindMap->treeScene();
    }
    // The outline row of a path of heading texts ("Top/Child"); a top-level
    // heading whose text holds a "/" (an address) by its whole text.
    QModelIndex index(const QString &path)
    {
        const QModelIndex found = outlineModel.toModelIndex(path.split(QLatin1Char('/')));
        return found.isValid() ? found : outlineModel.toModelIndex({path});
    }
    int sectionStart(const QString &path) { return outlineModel.getSectionStart(index(path)); }
    // Selects the row of the path in the outline page, which has the focus.
    void selectInOutline(const QString &path)
    {
        QApplication::setActiveWindow(&window);
        OutlineTreeView *view = outlinePage->treeView();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->selectionModel()->setCurrentIndex(index(path), QItemSelectionModel::ClearAndSelect);
    }
    // An edit by the outline: "before", "after", "into" and "remove" (its
    // requests), "copy" and "cut" (copy or cut, then paste, in the outline
    // page).
    void requestOutlineEdit(const QString &operation, const QString &source, const QString &target)
    {
        if (operation == QLatin1String("copy") || operation == QLatin1String("cut")) {
            selectInOutline(source);
            if (operation == QLatin1String("cut"))
                emit SignalBus::get()->cutMenuSelected();
            else
                emit SignalBus::get()->copyMenuSelected();
            outlinePage->treeView()->selectionModel()->setCurrentIndex(index(target), QItemSelectionModel::ClearAndSelect);
            emit SignalBus::get()->pasteMenuSelected();
        } else if (operation == QLatin1String("before")) {
            outlineModel.moveSectionBefore(index(source), index(target));
        } else if (operation == QLatin1String("after")) {
            outlineModel.moveSectionAfter(index(source), index(target));
        } else if (operation == QLatin1String("into")) {
            outlineModel.moveSectionInto(index(source), index(target));
        } else if (operation == QLatin1String("remove")) {
            outlineModel.deleteSection(index(source));
        }
    }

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
