/*
 * Creates blocks, tells from the block name whether a block is dynamic, and converts blocks to and
 * from JSON. Reading starts from a default block and overwrites only the keys present, so absent
 * keys keep their defaults. Style values and the two times are not part of the JSON.
 */
#include "PageTemplateBlock.h"

#include "core/html/HtmlScan.h"

#include <QJsonDocument>

// The style list starts empty rather than null, so a new block can be filled through
// blockStyleList() at once.
PageTemplateBlock::PageTemplateBlock()
    : m_blockStyleList(std::make_shared<PageTemplateStyle::List>())
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(QDateTime::currentDateTime())
{
}

bool PageTemplateBlock::isDynamic() const
{
    // "_block_", digits, "_", then "content", "directory" or "listing".
    static const QLatin1String prefix("_block_");
    if (!m_blockName.startsWith(prefix))
        return false;
    // For "_block_12_content_a" the scan starts at 7, stops at 9 on the underscore, and leaves
    // "content_a" as the kind.
    int at = prefix.size();
    while (at < m_blockName.size() && HtmlScan::isAsciiDigit(m_blockName.at(at)))
        ++at;
    // Rejects a name with no digits, one that ends after the digits, and one where something other
    // than an underscore follows them.
    if (at == prefix.size() || at >= m_blockName.size() || m_blockName.at(at) != QLatin1Char('_'))
        return false;
    const QStringView kind = QStringView(m_blockName).mid(at + 1);
    return kind.startsWith(QLatin1String("content")) || kind.startsWith(QLatin1String("directory"))
        || kind.startsWith(QLatin1String("listing"));
}

QJsonObject PageTemplateBlock::toJsonObject() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), m_id);
    json.insert(QStringLiteral("pageTemplateId"), m_pageTemplateId);
    json.insert(QStringLiteral("blockName"), m_blockName);
    json.insert(QStringLiteral("blockHtml"), m_blockHtml);
    json.insert(QStringLiteral("previewHtml"), m_previewHtml);
    // Derived from the name, so fromJsonObject does not read it back.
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
    // Text that is not a JSON object yields a default block with id -1, never null.
    return std::make_shared<PageTemplateBlock>();
}
