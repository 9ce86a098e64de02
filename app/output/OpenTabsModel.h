#pragma once

#include "app/output/OpenTabItem.h"

#include <QAbstractListModel>
#include <QList>

// The tabs of an output page, in the order they were opened. Items are only
// appended, so a tab's row changes only when rows before it are removed.
class OpenTabsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int clippedCount READ clippedCount NOTIFY clippedCountChanged)

public:
    enum OpenTabItemRole {
        ItemTextRole = Qt::UserRole + 1,
        ItemValueRole,
        ItemIconFileRole,
        ItemClippedRole,
    };

    explicit OpenTabsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return m_items.size(); }
    int clippedCount() const;
    QList<OpenTabItem> clippedItems() const;

    // The row of the item with this value when there is one; else appends.
    int addItem(const QString &itemText, const QString &itemValue, const QString &itemIconFile);
    // Appends unconditionally and returns the new row.
    int addItem(const OpenTabItem &item);
    int indexOfItemValue(const QString &itemValue) const;
    void setItemClipped(int row, bool clipped);
    void removeByIndex(int row);
    void removeOthersExceptIndex(int row);
    void clearItems();
    QString itemValueOfIndex(int row) const;
    OpenTabItem getItemByIndex(int row) const;
    void removeByItemValue(const QString &itemValue);
    void removeOthersExceptItemValue(const QString &itemValue);
    QString itemIconFileOfIndex(int row) const;

signals:
    void countChanged();
    void clippedCountChanged();

private:
    bool isRow(int row) const { return row >= 0 && row < m_items.size(); }
    void removeRange(int first, int last);
    void announceCounts();

    QList<OpenTabItem> m_items;
};
