#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// One entry of a simple choice list: the text shown, the value that identifies
// the entry and an optional icon file.
class CustomListItem
{
public:
    CustomListItem();
    CustomListItem(const QString &itemText, const QVariant &itemValue, const QString &itemIconFile);

    QString itemText() const { return m_itemText; }
    void setItemText(const QString &itemText) { m_itemText = itemText; }
    QVariant itemValue() const { return m_itemValue; }
    QString itemIconFile() const { return m_itemIconFile; }

    // A text to show and a value of any valid type.
    bool isValid() const;

private:
    QString m_itemText;
    QVariant m_itemValue;
    QString m_itemIconFile;
};

Q_DECLARE_METATYPE(CustomListItem)
