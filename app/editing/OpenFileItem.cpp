/*
 * Defines the welcome tab's reserved key and the constructor filling text, key and icon.
 */
#include "app/editing/OpenFileItem.h"

const QString OpenFileItem::WELCOME_PAGE = QStringLiteral(":welcome_page:");

OpenFileItem::OpenFileItem(const QString &text, const QString &value, const QString &iconFile)
    : m_itemText(text)
    , m_itemValue(value)
    , m_itemIconFile(iconFile)
{
}
