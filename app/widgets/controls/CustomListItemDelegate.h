#pragma once

#include <QStyledItemDelegate>

class QListWidget;

// Paints the rows of a list widget: 25 pixels high whatever the font, the
// text indented by 15 pixels and elided on the right, and the text of a
// selected row in the appearance's selection colours (the left panel's for
// the preferences list, "prefsListWidget").
class CustomListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CustomListItemDelegate(QListWidget *listWidget, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int ROW_HEIGHT = 25;
    static constexpr int TEXT_INDENT = 15;

private:
    QListWidget *m_listWidget;
};
