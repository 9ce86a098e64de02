/*
 * Converts a configuration record to and from one binary JSON object with three members: the
 * preferences object and two arrays, one element per project or document. Both directions use the
 * same key constants and leave the elements to Project and ProjectFile.
 */
#include "UserConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// These keys are part of the stored form: after renaming one, that member of existing snapshots
// would read as empty.
const QString KEY_PREFERENCES = QStringLiteral("preferences");
const QString KEY_PROJECTS = QStringLiteral("projects");
const QString KEY_PROJECT_FILES = QStringLiteral("project_files");
} // namespace

QByteArray UserConfig::toBinaryData() const
{
    QJsonArray projects;
    for (const Project &project : m_projects)
        projects.append(project.toJsonObject());
    QJsonArray projectFiles;
    for (const ProjectFile &file : m_projectFiles)
        projectFiles.append(file.toJsonObject());

    QJsonObject object;
    object.insert(KEY_PREFERENCES, m_preferences);
    object.insert(KEY_PROJECTS, projects);
    object.insert(KEY_PROJECT_FILES, projectFiles);

    // The stored form of every snapshot written so far; kept so that old and
    // new snapshots read the same way.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument(object).toBinaryData();
    QT_WARNING_POP
}

void UserConfig::fromBinaryData(const QByteArray &data)
{
    // Emptied before parsing, so rejected bytes cannot leave values of an earlier load behind.
    m_preferences = QJsonObject();
    m_projects.clear();
    m_projectFiles.clear();

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument document = QJsonDocument::fromBinaryData(data, QJsonDocument::Validate);
    QT_WARNING_POP
    if (document.isNull() || !document.isObject())
        return;

    const QJsonObject object = document.object();
    m_preferences = object.value(KEY_PREFERENCES).toObject();
    // An array element that is no object still adds an entry, converted from an empty object.
    for (const QJsonValue &value : object.value(KEY_PROJECTS).toArray())
        m_projects.append(Project::fromJsonObject(value.toObject()));
    for (const QJsonValue &value : object.value(KEY_PROJECT_FILES).toArray())
        m_projectFiles.append(ProjectFile::fromJsonObject(value.toObject()));
}
