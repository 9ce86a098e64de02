/*
 * Plain record of a template, handed around through shared pointers. The setters store their
 * argument unchecked, and changing a field leaves the modification time alone; PageTemplateDao
 * sets that time when it writes the record.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// One stored page template of a website, keyed by its path relative to the
// site root ("index.html", "content_template_1_blog.html").
class PageTemplate
{
public:
    using List = std::vector<std::shared_ptr<PageTemplate>>;
    using ListPtr = std::shared_ptr<List>;

    PageTemplate(const QString &relativePath, const QString &displayName);

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString relativePath() const { return m_relativePath; }
    void setRelativePath(const QString &path) { m_relativePath = path; }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

private:
    // An id of 0 or less marks a template without a row; PageTemplateDao::insertTemplate then
    // takes the id the database assigns.
    int m_id = -1;
    QString m_relativePath;
    QString m_displayName;
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};
