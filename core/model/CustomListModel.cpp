/*
 * Keeps a flat list of items and reports every change to attached views. Methods that add or
 * remove rows put the list change between the begin and end calls of the base class and then emit
 * countChanged, so the count property stays in step. Lookups by value return the first match, and
 * readers given a row outside the list answer with an empty result.
 */
#include "CustomListModel.h"

#include <QSize>

CustomListModel::CustomListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int CustomListModel::count() const
{
    return m_items.size();
}

int CustomListModel::addItem(const CustomListItem &item)
{
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
    emit countChanged();
    return row;
}

int CustomListModel::addItem(const QString &itemText, const QVariant &itemValue, const QString &itemIconFile)
{
    const int existing = indexOfItemValue(itemValue);
    if (existing >= 0)
        return existing;
    return addItem(CustomListItem(itemText, itemValue, itemIconFile));
}

int CustomListModel::indexOfItemValue(const QVariant &value) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).itemValue() == value)
            return row;
    }
    return -1;
}

CustomListItem CustomListModel::getItemByIndex(int row) const
{
    // QList::value returns a default-built item for a row outside the list, where at() would
    // require a valid one.
    return m_items.value(row);
}

void CustomListModel::removeByIndex(int row)
{
    if (!isValidRow(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void CustomListModel::removeByItemValue(const QString &value)
{
    const QVariant wanted(value);
    // The single-item addItem allows equal values, so several rows can match. The search restarts
    // after each removal because later rows have moved up, and ends at -1.
    for (int row = indexOfItemValue(wanted); row >= 0; row = indexOfItemValue(wanted))
        removeByIndex(row);
}

void CustomListModel::clearItems()
{
    if (m_items.isEmpty())
        return;
    // The last row is inclusive: an empty list would announce rows 0 to -1, hence the early return
    // above.
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    m_items.clear();
    endRemoveRows();
    emit countChanged();
}

QString CustomListModel::itemTextOfIndex(int row) const
{
    return isValidRow(row) ? m_items.at(row).itemText() : QString();
}

QString CustomListModel::itemIconFileOfIndex(int row) const
{
    return isValidRow(row) ? m_items.at(row).itemIconFile() : QString();
}

QVariant CustomListModel::itemValueOfIndex(int row) const
{
    return isValidRow(row) ? m_items.at(row).itemValue() : QVariant(QString());
}

void CustomListModel::setItemText(int row, const QString &text)
{
    if (!isValidRow(row))
        return;
    m_items[row].setItemText(text);
    const QModelIndex changed = index(row, 0);
    // An empty role list tells views that all roles may have changed.
    emit dataChanged(changed, changed, {});
}

int CustomListModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return m_items.size();
}

QVariant CustomListModel::data(const QModelIndex &index, int role) const
{
    // An invalid variant for the check state keeps views from drawing a check box.
    if (!isValidRow(index.row()) || role == Qt::CheckStateRole)
        return {};
    if (role == Qt::SizeHintRole)
        return QSize(10, 20);
    const CustomListItem &item = m_items.at(index.row());
    switch (role) {
    case ItemIconFileRole: return item.itemIconFile();
    case ItemValueRole: return item.itemValue();
    default: return item.itemText();
    }
}

Qt::ItemFlags CustomListModel::flags(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> CustomListModel::roleNames() const
{
    return {
        {ItemTextRole, QByteArrayLiteral("itemText")},
        {ItemValueRole, QByteArrayLiteral("itemValue")},
        {ItemIconFileRole, QByteArrayLiteral("itemIconFile")},
    };
}
