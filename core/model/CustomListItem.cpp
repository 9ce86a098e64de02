/*
 * Builds list entries; a default-built entry holds a valid empty string value but no text, so it
 * counts as invalid.
 */
#include "CustomListItem.h"

CustomListItem::CustomListItem()
    : m_itemValue(QString())
{
}

CustomListItem::CustomListItem(const QString &itemText, const QVariant &itemValue, const QString &itemIconFile)
    : m_itemText(itemText)
    , m_itemValue(itemValue)
    , m_itemIconFile(itemIconFile)
{
}

bool CustomListItem::isValid() const
{
    return !m_itemText.isEmpty() && m_itemValue.isValid();
}
