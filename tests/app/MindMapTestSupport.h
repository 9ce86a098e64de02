#pragma once

#include "app/mindmap/MindMapView.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "core/db/Project.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/markdown/OutlineHeading.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariant>

namespace MindMapTest {

using tidytree::VisibleTree;

// A project folder opened in a projects model, with one document in it.
struct MindMapProject
{
    explicit MindMapProject(const QString &fileName = QStringLiteral("notes.final.md"))
    {
        folder = TestEnvironment::makeTempDir(QStringLiteral("mindmap")) + QStringLiteral("/Plans");
        QDir().mkpath(folder);
        file = folder + QLatin1Char('/') + fileName;
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        projects.openProject(Project(folder));
    }

    FileMetadata::Ptr row() const
    {
        return ProjectConfigDatabase::create(folder)->fileMetadataDao.findByFullPath(file);
    }

    ProjectsTreeModel projects;
    QString folder;
    QString file;
};

inline QStringList childTexts(const std::shared_ptr<VisibleTree> &node)
{
    QStringList texts;
    for (int i = 0; i < node->childrenCount; ++i)
        texts << node->children->at(i)->text;
    return texts;
}

inline QString pathText(const std::vector<int> &path)
{
    QStringList parts;
    for (int index : path)
        parts << QString::number(index);
    return parts.join(QLatin1Char(','));
}

// "0,1" as a path of child indexes.
inline std::vector<int> pathOf(const QString &text)
{
    std::vector<int> path;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        path.push_back(part.toInt());
    return path;
}

inline QRectF sceneRectOf(const tidytree::TreeGraphicsItem *item)
{
    return item->mapRectToScene(item->boundingRect());
}

// Selects the topic at `path` and moves it so that its centre is at `centre`.
inline tidytree::TreeGraphicsItem *dragTo(tidytree::TreeGraphicsScene *scene, const QString &path,
                                          const QPointF &centre)
{
    scene->setSelectedPath(pathOf(path));
    scene->restoreSelection();
    tidytree::TreeGraphicsItem *item = scene->selectedItem();
    if (item)
        item->setPos(item->pos() + centre - sceneRectOf(item).center());
    return item;
}

// Where a dragged topic's centre goes for a place around a target topic:
// "inside" its inner part, "top" on the strip above the inner part, "below"
// or "above" in its column, one topic height away.
inline QPointF dropPlace(const MindMapView &view, tidytree::TreeGraphicsItem *target, const QString &place)
{
    const QRectF t = sceneRectOf(target);
    if (place == QLatin1String("top"))
        return QPointF(t.center().x(), t.top() + t.height() * 2 / 24);
    if (place == QLatin1String("below"))
        return QPointF(t.center().x(), t.bottom() + t.height());
    if (place == QLatin1String("above"))
        return QPointF(t.center().x(), t.top() - t.height());
    return view.draggedOverRect(target).center();
}

inline QVariant keyOf(const QString &text, const QString &line)
{
    return line.isEmpty() ? QVariant() : QVariant(text.indexOf(line + QLatin1Char('\n')));
}

// The view over a project's document, shown, with requests leaving at once,
// after the document announced the headings of the text.
struct ShownMindMap
{
    explicit ShownMindMap(const QString &text, const QString &fileName = QStringLiteral("notes.final.md"))
        : project(fileName)
    {
        view.setRequestDelay(0);
        view.show();
        emit SignalBus::get()->outlineHeadingsBuilt(project.file, OutlineHeading::fromMarkdown(text), false);
    }
    tidytree::TreeGraphicsScene *scene() const { return view.treeScene(); }

    MindMapProject project;
    MindMapView view{&project.projects, nullptr};
};

} // namespace MindMapTest
