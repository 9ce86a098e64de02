#pragma once

#include "core/model/CustomListItem.h"

#include <QAbstractListModel>
#include <QList>

// The list model behind the application's simple choice lists. Views show the
// item text; code reacting to a choice reads the item value.
class CustomListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        ItemTextRole = Qt::UserRole + 1,
        ItemValueRole,
        ItemIconFileRole,
    };
    Q_ENUM(Roles)

    explicit CustomListModel(QObject *parent = nullptr);

    int count() const;

    // Appends the item, even when another item has the same value.
    int addItem(const CustomListItem &item);
    // Returns the row of an item with an equal value when there is one (and
    // changes nothing); otherwise appends a new item.
    int addItem(const QString &itemText, const QVariant &itemValue, const QString &itemIconFile);

    int indexOfItemValue(const QVariant &value) const;
    // Callers pass a valid row.
    CustomListItem getItemByIndex(int row) const;
    void removeByIndex(int row);
    void removeByItemValue(const QString &value);
    void clearItems();

    QString itemTextOfIndex(int row) const;
    QString itemIconFileOfIndex(int row) const;
    // An empty string variant for a row outside the list.
    QVariant itemValueOfIndex(int row) const;
    void setItemText(int row, const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    bool isValidRow(int row) const { return row >= 0 && row < m_items.size(); }

    QList<CustomListItem> m_items;
};
