/*
 * Chooses icon resources for tree nodes and turns tree positions into text and back. The node type
 * decides the icon, and the marks add suffixes for plain folders and the two document kinds.
 * toFullIndexPath() and toModelIndex() share one row-path form, so a path written by the first
 * leads the second to the same row as long as the rows have not shifted.
 */
#include "app/projects/ProjectNodeItem.h"

#include "appearance/scheme/Appearance.h"
#include "core/files/ProjectNodeType.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>

namespace {
// One of the four variants of a document or folder icon, e.g. "file_text"
// gives ":/icons/file_text_draft_unlisted.svg" for both marks.
QString markedVariant(const QString &base, bool isDraft, bool isUnlisted)
{
    QString name = QStringLiteral(":/icons/") + base;
    if (isDraft)
        name += QStringLiteral("_draft");
    if (isUnlisted)
        name += QStringLiteral("_unlisted");
    return name + QStringLiteral(".svg");
}
} // namespace

QString ProjectNodeItem::getIconPathByNodeType(int nodeType, bool isOutputFolder, bool isDraft, bool isUnlisted)
{
    switch (nodeType) {
    case ProjectNodeType::ProjectRoot:
        return QStringLiteral(":/icons/project.svg");
    case ProjectNodeType::Folder:
        // Returning here keeps the draft and unlisted marks out of the icon name; without a
        // current appearance the light icon is used.
        if (isOutputFolder) {
            const Appearance *appearance = Appearance::current();
            return appearance && appearance->isDark() ? QStringLiteral(":/icons/folder_output_dark.svg")
                                                      : QStringLiteral(":/icons/folder_output_light.svg");
        }
        return markedVariant(QStringLiteral("folder"), isDraft, isUnlisted);
    case ProjectNodeType::MarkdownFile:
        return markedVariant(QStringLiteral("file_text"), isDraft, isUnlisted);
    case ProjectNodeType::RichTextFile:
        return markedVariant(QStringLiteral("file_rtxt"), isDraft, isUnlisted);
    case ProjectNodeType::ImageFile:
        return QStringLiteral(":/icons/file_image.svg");
    case ProjectNodeType::PdfFile:
        return QStringLiteral(":/icons/file_pdf.svg");
    case ProjectNodeType::AudioFile:
        return QStringLiteral(":/icons/file_audio.svg");
    case ProjectNodeType::VideoFile:
        return QStringLiteral(":/icons/file_video.svg");
    case ProjectNodeType::Loading:
        return QStringLiteral(":/icons/loading.svg");
    case ProjectNodeType::UnreadableName:
        return QStringLiteral(":/icons/file_other.svg");
    default:
        return QStringLiteral(":/icons/file_other.svg");
    }
}

QString ProjectNodeItem::toFullIndexPath(const QModelIndex &index)
{
    if (!index.isValid())
        return QString();
    QString path = QString::number(index.row());
    // Climbs to the top and puts each parent's row in front: "2", then "3-2", then "0-3-2".
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        path = QStringLiteral("%1-%2").arg(parent.row()).arg(path);
    return path;
}

QModelIndex ProjectNodeItem::toModelIndex(QStandardItemModel *model, const QString &indexPath)
{
    if (!model || indexPath.isEmpty())
        return QModelIndex();
    // The invisible root holds the projects, so the first part picks a project; found stays
    // invalid until a row is reached.
    QStandardItem *current = model->invisibleRootItem();
    QModelIndex found;
    const QStringList parts = indexPath.split(QLatin1Char('-'));
    for (const QString &part : parts) {
        const int row = part.toInt(); // not a number: 0
        // With 5 rows under the first project, "0-9-2" skips the 9 and ends at row 2 of that
        // project.
        if (row >= 0 && row < current->rowCount()) {
            current = current->child(row, 0);
            found = current->index();
        }
    }
    return found;
}
