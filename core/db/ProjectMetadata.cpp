/*
 * Defines the fixed data names and gives a new record the same creation and modification time.
 */
#include "core/db/ProjectMetadata.h"

// These strings are matched against data_name in stored rows, so a changed string no longer finds
// the rows saved under the old one.
const QString ProjectMetadata::PROJECT_DISPLAY_NAME = QStringLiteral("__projectDisplayName__");
const QString ProjectMetadata::GLOBAL_CONTENT_TEMPLATE = QStringLiteral("__globalContentTemplate__");
const QString ProjectMetadata::GLOBAL_DIRECTORY_TEMPLATE = QStringLiteral("__globalDirectoryTemplate__");
const QString ProjectMetadata::DEFAULT_AUTHOR_AVATAR = QStringLiteral("defaultAuthorAvatar");
const QString ProjectMetadata::CODE_AFTER_HEAD_START = QStringLiteral("codeAfterHeadStart");
const QString ProjectMetadata::CODE_BEFORE_HEAD_END = QStringLiteral("codeBeforeHeadEnd");
const QString ProjectMetadata::CODE_AFTER_BODY_START = QStringLiteral("codeAfterBodyStart");
const QString ProjectMetadata::CODE_BEFORE_BODY_END = QStringLiteral("codeBeforeBodyEnd");

ProjectMetadata::ProjectMetadata()
    : m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(m_creationTime)
{
}
