/*
 * Builds a tab item from its three texts; it starts unclipped.
 */
#include "app/output/OpenTabItem.h"

OpenTabItem::OpenTabItem(const QString &itemText, const QString &itemValue, const QString &itemIconFile)
    : m_itemText(itemText)
    , m_itemValue(itemValue)
    , m_itemIconFile(itemIconFile)
{
}
