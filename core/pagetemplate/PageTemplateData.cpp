/*
 * Starts a data value with both timestamps at the current time.
 */
#include "PageTemplateData.h"

PageTemplateData::PageTemplateData()
    : m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(QDateTime::currentDateTime())
{
}
