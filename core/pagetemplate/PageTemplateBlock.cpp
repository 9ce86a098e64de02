#include "PageTemplateBlock.h"

#include <QJsonDocument>
#include <QRegularExpression>

PageTemplateBlock::PageTemplateBlock()
    : m_blockStyleList(std::make_shared<PageTemplateStyle::List>())
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(QDateTime::currentDateTime())
{
}

bool PageTemplateBlock::isDynamic() const
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^_block_[\\d]+_content")),
        QRegularExpression(QStringLiteral("^_block_[\\d]+_directory")),
        QRegularExpression(QStringLiteral("^_block_[\\d]+_listing")),
    };
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(m_blockName).hasMatch())
            return true;
    }
    return false;
}

QJsonObject PageTemplateBlock::toJsonObject() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), m_id);
    json.insert(QStringLiteral("pageTemplateId"), m_pageTemplateId);
    json.insert(QStringLiteral("blockName"), m_blockName);
    json.insert(QStringLiteral("blockHtml"), m_blockHtml);
    json.insert(QStringLiteral("previewHtml"), m_previewHtml);
    json.insert(QStringLiteral("isDynamic"), isDynamic());
    json.insert(QStringLiteral("positionId"), m_positionId);
    return json;
}

std::shared_ptr<PageTemplateBlock> PageTemplateBlock::fromJsonObject(const QJsonObject &json)
{
    auto block = std::make_shared<PageTemplateBlock>();
    if (json.contains(QStringLiteral("id")))
        block->setId(json.value(QStringLiteral("id")).toInt());
    if (json.contains(QStringLiteral("pageTemplateId")))
        block->setPageTemplateId(json.value(QStringLiteral("pageTemplateId")).toInt());
    if (json.contains(QStringLiteral("blockName")))
        block->setBlockName(json.value(QStringLiteral("blockName")).toString());
    if (json.contains(QStringLiteral("blockHtml")))
        block->setBlockHtml(json.value(QStringLiteral("blockHtml")).toString());
    if (json.contains(QStringLiteral("previewHtml")))
        block->setPreviewHtml(json.value(QStringLiteral("previewHtml")).toString());
    if (json.contains(QStringLiteral("positionId")))
        block->setPositionId(json.value(QStringLiteral("positionId")).toInt());
    return block;
}

std::shared_ptr<PageTemplateBlock> PageTemplateBlock::fromJson(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (doc.isObject())
        return fromJsonObject(doc.object());
    return std::make_shared<PageTemplateBlock>();
}
