#pragma once

#include "core/db/Project.h"
#include "core/db/ProjectFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// What a backup snapshot keeps of the user's configuration: the preferences
// (JSON form), every known project and every opened or recent document. Its
// file form is Qt's binary JSON, which snapshots of earlier runs use too.
class UserConfig
{
public:
    UserConfig() = default;

    QJsonObject preferences() const { return m_preferences; }
    void setPreferences(const QJsonObject &preferences) { m_preferences = preferences; }
    QList<Project> projects() const { return m_projects; }
    void setProjects(const QList<Project> &projects) { m_projects = projects; }
    QList<ProjectFile> projectFiles() const { return m_projectFiles; }
    void setProjectFiles(const QList<ProjectFile> &projectFiles) { m_projectFiles = projectFiles; }

    QByteArray toBinaryData() const;
    // Bytes that are no valid document holding an object give an empty record;
    // a missing member stays empty.
    void fromBinaryData(const QByteArray &data);

private:
    QJsonObject m_preferences;
    QList<Project> m_projects;
    QList<ProjectFile> m_projectFiles;
};
