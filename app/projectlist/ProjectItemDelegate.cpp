/*
 * Draws a row in two passes: the style paints the background and selection with the text removed,
 * then paint() writes the name and the path over it. Both strings come from m_model by row number,
 * so the view must show that same model directly, without a sorting or filtering proxy. sizeHint()
 * reserves the height for the two lines that paint() divides up.
 */
#include "app/projectlist/ProjectItemDelegate.h"

#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"

#include <QApplication>
#include <QPainter>

ProjectItemDelegate::ProjectItemDelegate(CustomListModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

void ProjectItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // The view uses the same painter for other rows, so the pen, font and render hint changed here
    // are restored at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);

    const QString name = m_model->itemTextOfIndex(index.row());
    const QString path = m_model->itemValueOfIndex(index.row()).toString();

    // Background and selection from the style; the text is drawn below.
    opt.text.clear();
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const Appearance *appearance = Appearance::current();
    QColor color = appearance->foreground;
    // A selected row has one text colour while its window is active and another when it is not.
    if (opt.state & QStyle::State_Selected) {
        color = (opt.state & QStyle::State_Active) ? appearance->foregroundSelectedFocused
                                                   : appearance->foregroundSelectedNoFocus;
    }

    const QRect rect = opt.rect;
    // With a row 46 pixels high and its top at 0, half is 23: the name's rectangle covers 5 to 27
    // and the path's 23 to 45. An odd height leaves the last pixel row unused.
    const int half = (rect.bottom() - rect.top() + 1) / 2;
    const QFontMetrics metrics(opt.font);
    painter->setFont(opt.font);

    const QRect nameRect(QPoint(rect.left() + m_marginLeft, rect.top() + m_marginTop),
                         QPoint(rect.right() - m_marginRight, rect.top() + m_marginTop + half - 1));
    painter->setPen(color);
    painter->drawText(nameRect, int(opt.displayAlignment),
                      metrics.elidedText(name, Qt::ElideRight, nameRect.width(), Qt::TextShowMnemonic));

    const QRect pathRect(QPoint(rect.left() + m_marginLeft, rect.top() + half),
                         QPoint(rect.right() - m_marginRight, rect.top() + 2 * half - 1));
    // Derived from the colour chosen above, so the path is fainter than the name in selected rows
    // too.
    QColor faint = color;
    faint.setAlphaF(0.5);
    painter->setPen(faint);
    painter->drawText(pathRect, int(opt.displayAlignment),
                      metrics.elidedText(path, Qt::ElideRight, pathRect.width(), Qt::TextShowMnemonic));
    painter->restore();
}

QSize ProjectItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base height is that of a single line: 18 pixels become 2 * 18 + 5 + 5 = 46.
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {base.width(), 2 * base.height() + m_marginTop + m_marginBottom};
}

QWidget *ProjectItemDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Without an editor widget the view cannot start editing.
    return nullptr;
}

bool ProjectItemDelegate::editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &,
                                      const QModelIndex &)
{
    // False leaves the event to the view's own handling.
    return false;
}
