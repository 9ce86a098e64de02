/*
 * Draws a row in two passes: the widget's style paints the item with its text emptied, then the
 * text is drawn over it with this class's own indent and colours. The row height is fixed in
 * sizeHint(), while the width stays the one the base class works out. The list widget passed to
 * the constructor may be null.
 */
#include "app/widgets/controls/CustomListItemDelegate.h"

#include "appearance/scheme/Appearance.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>

CustomListItemDelegate::CustomListItemDelegate(QListWidget *listWidget, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_listWidget(listWidget)
{
}

void CustomListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle::State state = opt.state;

    // Without a list widget, or with no item at that row, the text is read from the model index
    // instead.
    const QListWidgetItem *item = m_listWidget ? m_listWidget->item(index.row()) : nullptr;
    const QString text = item ? item->data(Qt::DisplayRole).toString() : index.data(Qt::DisplayRole).toString();
    // With its text left in, the item would show it twice: once from the style and once from
    // drawText() below.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // An unselected row keeps the pen the painter came with.
    if (state & QStyle::State_Selected) {
        const Appearance *appearance = Appearance::current();
        const bool prefsList = m_listWidget && m_listWidget->objectName() == QLatin1String("prefsListWidget");
        if (state & QStyle::State_Active) {
            painter->setPen(prefsList ? appearance->leftPanelForegroundSelectedFocused
                                      : appearance->foregroundSelectedFocused);
        } else {
            painter->setPen(prefsList ? appearance->leftPanelForegroundSelectedNoFocus
                                      : appearance->foregroundSelectedNoFocus);
        }
    }

    // The text is elided to the width of this rectangle: a row 200 pixels wide leaves 200 - 15 =
    // 185 for it.
    const QRect textRect = opt.rect.adjusted(TEXT_INDENT, 0, 0, 0);
    const QString elided = opt.fontMetrics.elidedText(text, Qt::ElideRight, opt.rect.width() - TEXT_INDENT,
                                                      Qt::TextShowMnemonic);
    painter->drawText(textRect, int(opt.displayAlignment), elided);
    painter->restore();
}

QSize CustomListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ROW_HEIGHT);
}
