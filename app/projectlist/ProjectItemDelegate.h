#pragma once

#include <QStyledItemDelegate>

class CustomListModel;

// Paints one project per row on two lines: the name, and below it the folder
// path in a fainter colour, each elided at the right. Rows cannot be edited.
class ProjectItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ProjectItemDelegate(CustomListModel *model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    CustomListModel *m_model;
    const int m_marginLeft = 10;
    const int m_marginTop = 5;
    const int m_marginRight = 10;
    const int m_marginBottom = 5;
};
