#pragma once

#include "PageTemplateStyle.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

// One block of a page template: the library block it was made from, its
// Mustache HTML, its place in the template and its style values.
class PageTemplateBlock
{
public:
    using List = std::vector<std::shared_ptr<PageTemplateBlock>>;
    using ListPtr = std::shared_ptr<List>;

    PageTemplateBlock();

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int pageTemplateId() const { return m_pageTemplateId; }
    void setPageTemplateId(int id) { m_pageTemplateId = id; }
    QString blockName() const { return m_blockName; }
    void setBlockName(const QString &name) { m_blockName = name; }
    QString blockHtml() const { return m_blockHtml; }
    void setBlockHtml(const QString &html) { m_blockHtml = html; }
    QString previewHtml() const { return m_previewHtml; }
    void setPreviewHtml(const QString &html) { m_previewHtml = html; }
    // Shared, not copied: a change through either holder is seen by both.
    PageTemplateStyle::ListPtr blockStyleList() const { return m_blockStyleList; }
    void setBlockStyleList(const PageTemplateStyle::ListPtr &list) { m_blockStyleList = list; }
    int positionId() const { return m_positionId; }
    void setPositionId(int position) { m_positionId = position; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

    // Content, directory and listing blocks are filled per page.
    bool isDynamic() const;

    QJsonObject toJsonObject() const;
    static std::shared_ptr<PageTemplateBlock> fromJsonObject(const QJsonObject &json);
    static std::shared_ptr<PageTemplateBlock> fromJson(const QString &json);

private:
    int m_id = -1;
    int m_pageTemplateId = -1;
    QString m_blockName;
    QString m_blockHtml = QStringLiteral("");
    QString m_previewHtml;
    PageTemplateStyle::ListPtr m_blockStyleList;
    int m_positionId = 0;
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};
