/*
 * Gives a new text record equal creation and modification times.
 */
#include "core/db/ProjectFileFTS.h"

ProjectFileFTS::ProjectFileFTS(const QString &relativePath)
    : m_relativePath(relativePath)
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(m_creationTime)
{
}
