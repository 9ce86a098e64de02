/*
 * Stamps a new template with the current time for both creation and modification.
 */
#include "PageTemplate.h"

PageTemplate::PageTemplate(const QString &relativePath, const QString &displayName)
    : m_relativePath(relativePath)
    , m_displayName(displayName)
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(QDateTime::currentDateTime())
{
}
