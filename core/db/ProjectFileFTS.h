/*
 * Carries the text of one document between callers and the full-text table; the setters store what
 * they get, without checks.
 */
#pragma once

#include <QDateTime>
#include <QString>

// One row of the full-text table project_files_fts: the text of one document
// of a project, found by (projectId, relativePath).
class ProjectFileFTS
{
public:
    explicit ProjectFileFTS(const QString &relativePath);

    int rowId() const { return m_rowId; }
    void setRowId(int rowId) { m_rowId = rowId; }
    int projectId() const { return m_projectId; }
    void setProjectId(int projectId) { m_projectId = projectId; }
    QString relativePath() const { return m_relativePath; }
    void setRelativePath(const QString &relativePath) { m_relativePath = relativePath; }
    QString fileContent() const { return m_fileContent; }
    void setFileContent(const QString &fileContent) { m_fileContent = fileContent; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

private:
    // 0 until a read or an insert through the DAO sets it.
    int m_rowId = 0;
    int m_projectId = -1;
    QString m_relativePath;
    QString m_fileContent;
    // Must stay declared before m_lastModified: the constructor copies this value into it, and
    // members are initialised in declaration order.
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};
