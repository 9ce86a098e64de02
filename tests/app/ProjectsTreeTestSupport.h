#pragma once

#include "WorkerTestSupport.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QStandardItem>
#include <QTest>
#include <QStringList>

// Fixtures for the projects tree tests: a project folder on disk opened in a
// model, and short ways to read the rows back.
namespace TreeTest {

// The fixture project: hidden entries, a nested folder, an empty folder, a
// folder with only hidden entries, an image, documents and another file.
inline QStringList fixtureEntries()
{
    return {".hidden.md",   ".git/config",     "a.md",          "b.rtxt",      "pic.png", "data.bin",
            "notes/one.md", "notes/deep/c.md", "notes/two.md",  "empty/",      "dotsonly/.keep"};
}

// Opens the project and waits for the first judgement of its rows (which
// runs on a thread of its own), as the tests read the rows it made.
inline QModelIndex open(ProjectsTreeModel &model, const QString &path)
{
    const QModelIndex index = model.openProject(Project(path));
    if (!QTest::qWaitFor([&model]() { return !model.hasUnsettledChanges(); }, 30000))
        qWarning() << "TreeTest::open - the first judgement did not come:" << path;
    return index;
}

// Opens each project the worker reports made (an empty project, a clone) in
// the model, under the name it was given, as the main window does.
inline void openCreatedProjects(ProjectsTreeModel &model)
{
    QObject::connect(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated, &model,
                     [&model](const QString &name, const QString &path, bool success) {
                         if (!success)
                             return;
                         Project project(path);
                         project.setName(name);
                         model.openProject(project);
                     });
}

inline QString nameOf(const QModelIndex &index)
{
    return index.data(ProjectsTreeModel::FileNameRole).toString();
}

inline int typeOf(const QModelIndex &index)
{
    return index.data(ProjectsTreeModel::NodeTypeRole).toInt();
}

inline QString iconOf(const QModelIndex &index)
{
    return index.data(ProjectsTreeModel::IconPathRole).toString();
}

// The names of the rows below the index, in row order.
inline QStringList childNames(const ProjectsTreeModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << nameOf(model.index(row, 0, parent));
    return names;
}

// Gives files a fixed manual order, so that row positions do not depend on
// creation times within the same second.
inline void storeOrder(const QString &projectPath, const QStringList &relativePaths)
{
    qint64 position = 1;
    for (const QString &path : relativePaths)
        WorkerTest::storeMetadata(projectPath, QDir(projectPath).filePath(path), position++);
}

// Sets the draft and unlisted marks of a path, keeping its other values.
inline void storeMarks(const QString &projectPath, const QString &path, bool draft, bool unlisted)
{
    const auto database = ProjectConfigDatabase::create(projectPath);
    const FileMetadata::Ptr stored = database->fileMetadataDao.findByFullPath(path);
    FileMetadata row = stored ? *stored : FileMetadata(path);
    row.setIsDraft(draft);
    row.setIsUnlisted(unlisted);
    database->fileMetadataDao.addOrUpdate(row);
}

inline void useAppearance(const QString &name)
{
    PreferencesData::get()->setGeneralAppearance(name, false);
    Appearance::loadFromPreferences();
    emit PreferencesData::get()->currentAppearanceChanged();
}

} // namespace TreeTest
