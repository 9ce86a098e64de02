/*
 * Paints a project row in two passes: the style draws the row without its text, then the name is
 * drawn over it in a heavier, larger font. Other rows go straight to the base class.
 */
#include "app/projects/ProjectNodeDelegate.h"

#include "app/projects/ProjectsTreeModel.h"
#include "core/files/ProjectNodeType.h"

#include <QApplication>
#include <QPainter>

ProjectNodeDelegate::ProjectNodeDelegate(ProjectsTreeModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

void ProjectNodeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (m_model->data(index, ProjectsTreeModel::NodeTypeRole).toInt() != ProjectNodeType::ProjectRoot) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString name = m_model->data(index, ProjectsTreeModel::ProjectNameRole).toString();
    // With the text emptied, the style draws background, selection and icon but no name, which
    // would otherwise show twice.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    QPalette::ColorGroup group = QPalette::Disabled;
    if (opt.state & QStyle::State_Enabled)
        group = (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const bool selectedActive = (opt.state & QStyle::State_Selected) && (opt.state & QStyle::State_Active);
    painter->setPen(opt.palette.color(group, selectedActive ? QPalette::HighlightedText : QPalette::Text));

    QFont font = painter->font();
    font.setWeight(75);
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size really used.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() + 1);
    else
        font.setPixelSize(QFontInfo(font).pixelSize() + 1);
    painter->setFont(font);

    const QFontMetrics metrics(font);
    // The name starts 26 pixels in. In a row 200 wide, a 300-pixel name gets 174 and is elided; a
    // row narrower than 26 gets width 0, not a negative one.
    const int width = qMin(opt.rect.width() - 26, metrics.horizontalAdvance(name) + 2);
    const QRect textRect(opt.rect.left() + 26, opt.rect.top(), qMax(0, width), opt.rect.height());
    const QString elided = metrics.elidedText(name, Qt::ElideRight, textRect.width(), Qt::TextShowMnemonic);
    painter->drawText(textRect, int(opt.displayAlignment), elided);
    painter->restore();
}
