#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// One named data value of a page-template block, or a default value shared by
// all templates (block id 0 once stored). The JSON text is never parsed here.
class PageTemplateData
{
public:
    using List = std::vector<std::shared_ptr<PageTemplateData>>;
    using ListPtr = std::shared_ptr<List>;

    PageTemplateData();

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int blockId() const { return m_blockId; }
    void setBlockId(int id) { m_blockId = id; }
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
    int m_blockId = -1;
    QString m_dataName = QStringLiteral("");
    QString m_dataJson = QStringLiteral("");
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};
