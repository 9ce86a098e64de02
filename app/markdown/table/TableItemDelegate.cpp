/*
 * Moves a cell's text between the model and a one-line editor: it is read under the edit role when
 * editing begins and written back under that role when it is committed. An editor that is not a
 * line edit goes to the base class both ways.
 */
#include "app/markdown/table/TableItemDelegate.h"

#include <QLineEdit>

QWidget *TableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QWidget *editor = QItemDelegate::createEditor(parent, option, index);
    // The attribute matters on macOS only, where it removes the native focus ring. The cast gives
    // null for another kind of editor and for none.
    if (auto *lineEdit = qobject_cast<QLineEdit *>(editor))
        lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    return editor;
}

void TableItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    lineEdit->setText(index.model()->data(index, Qt::EditRole).toString());
}

void TableItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, lineEdit->text(), Qt::EditRole);
}

void TableItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QItemDelegate::updateEditorGeometry(editor, option, index);
}
