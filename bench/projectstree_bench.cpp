// Projects tree benchmark: a project of 20,000 files in 2,000 folders (20
// folders at the top, 99 folders in each, 10 documents in every folder) is
// opened in the tree, and folders are expanded one by one. Prints the time
// to open (the first level) and to expand a folder, and how many folders the
// tree had read, which shows that it lists only the folders it shows.
//
//   build/bin/projectstree_bench [folder]   (default: a temporary folder)

#include "app/projects/ProjectsTreeModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {
constexpr int TOP_FOLDERS = 20;
constexpr int SUB_FOLDERS = 99;
constexpr int FILES_PER_FOLDER = 10;

void writeFiles(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < FILES_PER_FOLDER; ++i) {
        QFile file(QStringLiteral("%1/document-%2.md").arg(folder).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write("# A document\n\nSome text.\n");
    }
}

int makeProject(const QString &root)
{
    int files = 0;
    for (int top = 0; top < TOP_FOLDERS; ++top) {
        const QString topFolder = QStringLiteral("%1/part-%2").arg(root).arg(top);
        writeFiles(topFolder);
        files += FILES_PER_FOLDER;
        for (int sub = 0; sub < SUB_FOLDERS; ++sub) {
            writeFiles(QStringLiteral("%1/chapter-%2").arg(topFolder).arg(sub));
            files += FILES_PER_FOLDER;
        }
    }
    return files;
}

// Folders whose entries the tree has read.
int loadedFolders(const ProjectsTreeModel &model, const QModelIndex &parent)
{
    int count = 0;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (model.isFolderNode(child) && model.childrenLoaded(child) && model.rowCount(child) > 0)
            count += 1 + loadedFolders(model, child);
    }
    return count;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir temporary;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path() + QStringLiteral("/Big Book");
    int files = 0;
    if (!QFileInfo::exists(root + QStringLiteral("/part-0")))
        files = makeProject(root);
    out << "project: " << root << " (" << files << " files written, " << TOP_FOLDERS * (1 + SUB_FOLDERS)
        << " folders)\n";

    ProjectsTreeModel model;
    QElapsedTimer timer;
    timer.start();
    QModelIndex project = model.openProject(Project(root));
    const double openMs = timer.nsecsElapsed() / 1e6;
    out << "open, first level, making its project database: " << openMs << " ms (" << model.rowCount(project) << " rows, "
        << loadedFolders(model, project) << " folders read beyond the project)\n";

    // Again, as at the next start: the project database exists by now.
    model.closeProject(root);
    timer.restart();
    const QModelIndex reopened = model.openProject(Project(root));
    out << "open again, with its project database: " << timer.nsecsElapsed() / 1e6 << " ms ("
        << model.rowCount(reopened) << " rows)\n";
    project = reopened;

    std::vector<double> topTimes;
    std::vector<double> subTimes;
    for (int top = 0; top < model.rowCount(project); ++top) {
        const QModelIndex folder = model.index(top, 0, project);
        if (!model.isFolderNode(folder))
            continue;
        timer.restart();
        model.loadChildren(folder);
        topTimes.push_back(timer.nsecsElapsed() / 1e6);
        // Every tenth chapter of each part.
        for (int sub = 0; sub < model.rowCount(folder); sub += 10) {
            const QModelIndex chapter = model.index(sub, 0, folder);
            if (!model.isFolderNode(chapter))
                continue;
            timer.restart();
            model.loadChildren(chapter);
            subTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    out << "expand a part (" << SUB_FOLDERS << " folders, " << FILES_PER_FOLDER << " files): median "
        << median(topTimes) << " ms, max " << *std::max_element(topTimes.begin(), topTimes.end()) << " ms over "
        << topTimes.size() << "\n";
    out << "expand a chapter (" << FILES_PER_FOLDER << " files): median " << median(subTimes) << " ms, max "
        << *std::max_element(subTimes.begin(), subTimes.end()) << " ms over " << subTimes.size() << "\n";

    timer.restart();
    const QModelIndex deep = model.getIndexByFullPath(root + QStringLiteral("/part-7/chapter-55/document-3.md"));
    out << "look-up of a file two unread folders deep: " << timer.nsecsElapsed() / 1e6 << " ms ("
        << (deep.isValid() ? "found" : "NOT FOUND") << ")\n";
    out << "folders read in all: " << loadedFolders(model, project) << ", watched: " << model.watchedFolderCount()
        << "\n";
    out << "goals: open under 100 ms, expanding any folder under 50 ms\n";
    return deep.isValid() ? 0 : 1;
}
