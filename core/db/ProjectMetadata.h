#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// A named value of one project: one row of the project database's table
// project_metadata. The three reserved names hold plain text (display name,
// project-wide content and directory templates); every other name holds the
// JSON text of one site block data value.
class ProjectMetadata
{
public:
    using Ptr = std::shared_ptr<ProjectMetadata>;
    using List = std::vector<Ptr>;
    using ListPtr = std::shared_ptr<List>;

    static const QString PROJECT_DISPLAY_NAME;
    static const QString GLOBAL_CONTENT_TEMPLATE;
    static const QString GLOBAL_DIRECTORY_TEMPLATE;
    static const QString DEFAULT_AUTHOR_AVATAR;
    static const QString CODE_AFTER_HEAD_START;
    static const QString CODE_BEFORE_HEAD_END;
    static const QString CODE_AFTER_BODY_START;
    static const QString CODE_BEFORE_BODY_END;

    ProjectMetadata();

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString dataName() const { return m_dataName; }
    void setDataName(const QString &name) { m_dataName = name; }
    QString dataJson() const { return m_dataJson; }
    void setDataJson(const QString &json) { m_dataJson = json; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

private:
    int m_id = -1;
    QString m_dataName = QStringLiteral("");
    QString m_dataJson = QStringLiteral("");
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};
