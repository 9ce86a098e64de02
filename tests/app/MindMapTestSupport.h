#pragma once

#include "app/mindmap/MindMapView.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "core/db/Project.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/markdown/OutlineHeading.h"
#include "support/TestEnvironment.h"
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

inline QVariant keyOf(const QString &text, const QString &line)
{
    return line.isEmpty() ? QVariant() : QVariant(text.indexOf(line + QLatin1Char('\n')));
}

// The view over a project's document, shown, with requests leaving at once,
// after the document announced the headings of the text.
struct ShownMindMap
{
    explicit ShownMindMap(const QString &text)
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
