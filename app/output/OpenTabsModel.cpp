/*
 * Keeps the tab items in a list and announces changes to attached views through the Qt model
 * signals. Rows come in at the end through addItem() and go out through removeRange(), and
 * announceCounts() follows when the list has settled. Lookups by value scan from the front and
 * return -1 when nothing matches, a row that the index-based methods turn away through isRow().
 */
#include "app/output/OpenTabsModel.h"

OpenTabsModel::OpenTabsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int OpenTabsModel::rowCount(const QModelIndex &) const
{
    return m_items.size();
}

QVariant OpenTabsModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, so it ends here too.
    if (!isRow(index.row()))
        return QVariant();
    const OpenTabItem &item = m_items.at(index.row());
    switch (role) {
    case ItemValueRole: return item.itemValue();
    case ItemIconFileRole: return item.itemIconFile();
    case ItemClippedRole: return item.itemClipped();
    // Any other role gets the label, Qt::DisplayRole included, so a plain Qt view can show the
    // tabs.
    default: return item.itemText();
    }
}

QHash<int, QByteArray> OpenTabsModel::roleNames() const
{
    return {{ItemTextRole, "itemText"},
            {ItemValueRole, "itemValue"},
            {ItemIconFileRole, "itemIconFile"},
            {ItemClippedRole, "itemClipped"}};
}

int OpenTabsModel::clippedCount() const
{
    int clipped = 0;
    for (const OpenTabItem &item : m_items)
        clipped += item.itemClipped() ? 1 : 0;
    return clipped;
}

QList<OpenTabItem> OpenTabsModel::clippedItems() const
{
    QList<OpenTabItem> clipped;
    for (const OpenTabItem &item : m_items) {
        if (item.itemClipped())
            clipped.append(item);
    }
    return clipped;
}

int OpenTabsModel::addItem(const QString &itemText, const QString &itemValue, const QString &itemIconFile)
{
    // An existing item keeps its label and icon; the ones passed in are dropped.
    const int existing = indexOfItemValue(itemValue);
    if (existing >= 0)
        return existing;
    return addItem(OpenTabItem(itemText, itemValue, itemIconFile));
}

int OpenTabsModel::addItem(const OpenTabItem &item)
{
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
    announceCounts();
    return m_items.size() - 1;
}

int OpenTabsModel::indexOfItemValue(const QString &itemValue) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).itemValue() == itemValue)
            return row;
    }
    return -1;
}

void OpenTabsModel::setItemClipped(int row, bool clipped)
{
    // Setting the state an item already has emits nothing.
    if (!isRow(row) || m_items.at(row).itemClipped() == clipped)
        return;
    m_items[row].setItemClipped(clipped);
    emit dataChanged(index(row), index(row));
    emit clippedCountChanged();
}

void OpenTabsModel::removeRange(int first, int last)
{
    // An empty range is a normal case: keeping row 0 asks for rows 0 to -1. beginRemoveRows() must
    // not see such a range.
    if (first > last)
        return;
    beginRemoveRows(QModelIndex(), first, last);
    // The end given to erase() is exclusive, hence the + 1.
    m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
    endRemoveRows();
}

void OpenTabsModel::announceCounts()
{
    emit countChanged();
    emit clippedCountChanged();
}

void OpenTabsModel::removeByIndex(int row)
{
    if (!isRow(row))
        return;
    removeRange(row, row);
    announceCounts();
}

void OpenTabsModel::removeOthersExceptIndex(int row)
{
    if (!isRow(row))
        return;
    // Taken before anything is removed. With five items and row 2 kept, last is 4: the first call
    // removes rows 0 to 1, and the second removes rows 1 to 2, the two that followed the kept one.
    const int last = m_items.size() - 1;
    removeRange(0, row - 1);
    // The kept item is row 0 now.
    removeRange(1, last - row);
    announceCounts();
}

void OpenTabsModel::clearItems()
{
    if (m_items.isEmpty())
        return;
    removeRange(0, m_items.size() - 1);
    announceCounts();
}

QString OpenTabsModel::itemValueOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).itemValue() : QString();
}

OpenTabItem OpenTabsModel::getItemByIndex(int row) const
{
    return isRow(row) ? m_items.at(row) : OpenTabItem();
}

void OpenTabsModel::removeByItemValue(const QString &itemValue)
{
    // Searches again after each removal, because rows shift and the addItem() that takes an
    // OpenTabItem does not check for duplicate values.
    for (int row = indexOfItemValue(itemValue); row >= 0; row = indexOfItemValue(itemValue))
        removeByIndex(row);
}

void OpenTabsModel::removeOthersExceptItemValue(const QString &itemValue)
{
    // An unknown value becomes row -1, which removes nothing rather than everything.
    removeOthersExceptIndex(indexOfItemValue(itemValue));
}

QString OpenTabsModel::itemIconFileOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).itemIconFile() : QString();
}
