// What the dialogs and the drag label ask of a selection of tree items.

#include "app/projects/ProjectsTreeModel.h"

#include "core/files/ProjectNodeType.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QUrl>

// Answers questions about a set of items, given either as tree indexes or as paths: how to label
// it, where it would go, which name is already taken there and how to link to it. The other two
// selectionLabel overloads only count and leave the wording to this one, where 2 files and 1
// folder give "2 Files and 1 Folder" and two zeros give an empty text.
QString ProjectsTreeModel::selectionLabel(int fileCount, int folderCount) const
{
    QString label;
    if (fileCount == 1)
        label = tr("1 File");
    else if (fileCount > 1)
        label = tr("%1 Files").arg(fileCount);
    if (folderCount >= 1) {
        if (!label.isEmpty())
            label += tr(" and ");
        label += folderCount == 1 ? tr("1 Folder") : tr("%1 Folders").arg(folderCount);
    }
    return label;
}

// Project roots count as folders; an item that is neither counts as a file.
QString ProjectsTreeModel::selectionLabel(const QModelIndexList &indexes) const
{
    int files = 0;
    int folders = 0;
    for (const QModelIndex &index : indexes) {
        if (isProjectNode(index) || isFolderNode(index))
            ++folders;
        else
            ++files;
    }
    return selectionLabel(files, folders);
}

// The disk decides here, not the tree: paths that no longer exist are left out of the counts.
QString ProjectsTreeModel::selectionLabel(const QStringList &paths) const
{
    int files = 0;
    int folders = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (info.isDir())
            ++folders;
        else
            ++files;
    }
    return selectionLabel(files, folders);
}

bool ProjectsTreeModel::selectionContainFolder(const QModelIndexList &indexes)
{
    for (const QModelIndex &index : indexes) {
        if (isProjectNode(index) || isFolderNode(index))
            return true;
    }
    return false;
}

// Returns the first item whose name is taken in targetFolder, by a file or a folder alike; an
// invalid index means no clash.
QModelIndex ProjectsTreeModel::foundSameInTargetFolder(const QModelIndexList &indexes,
                                                       const QString &targetFolder) const
{
    const QDir folder(targetFolder);
    for (const QModelIndex &index : indexes) {
        const QString name = index.data(FileNameRole).toString();
        // An empty name would join to the folder's own path, which would pass for a clash.
        if (!name.isEmpty() && QFileInfo::exists(folder.filePath(name)))
            return index;
    }
    return QModelIndex();
}

QString ProjectsTreeModel::foundSameInTargetFolder(const QStringList &paths, const QString &targetFolder) const
{
    const QDir folder(targetFolder);
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (!name.isEmpty() && QFileInfo::exists(folder.filePath(name)))
            return path;
    }
    return QString();
}

// Only the first item decides: a project or folder is its own target, anything else gives its
// parent.
QModelIndex ProjectsTreeModel::guessTargetFolderIndex(const QModelIndexList &indexes)
{
    if (indexes.isEmpty())
        return QModelIndex();
    const QModelIndex first = indexes.first();
    if (isProjectNode(first) || isFolderNode(first))
        return first;
    return first.parent();
}

QString ProjectsTreeModel::guessTargetFolderPath(const QModelIndexList &indexes)
{
    const QModelIndex folder = guessTargetFolderIndex(indexes);
    return folder.isValid() ? folder.data(FilePathRole).toString() : QString();
}

// For a document in /p/docs, the image /p/img/my pic.png becomes ![../img/my
// pic.png](../img/my%20pic.png): the text stays readable, the target is percent-encoded.
QString ProjectsTreeModel::buildMarkdownLinks(const QModelIndexList &indexes, const QString &documentPath)
{
    const QDir documentFolder = QFileInfo(documentPath).dir();
    QStringList links;
    for (const QModelIndex &index : indexes) {
        const QString relative = documentFolder.relativeFilePath(index.data(FilePathRole).toString());
        QUrl url;
        url.setPath(relative);
        const QString encoded = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
        const QString pattern = index.data(NodeTypeRole).toInt() == ProjectNodeType::ImageFile
            ? QStringLiteral("![%1](%2)")
            : QStringLiteral("[%1](%2)");
        // Both values go into one arg call, so a "%2" inside a file name is not taken for a
        // placeholder.
        links << pattern.arg(relative, encoded);
    }
    return links.join(QLatin1Char('\n'));
}

QItemSelectionModel *ProjectsTreeModel::selectionModel() const
{
    return m_selectionModel.data();
}

// Until a selection model is set, canDropMimeData refuses this model's own drags too.
void ProjectsTreeModel::setSelectionModel(QItemSelectionModel *selectionModel)
{
    m_selectionModel = selectionModel;
}
