/*
 * Holds one element's style settings and converts them to a list of PageTemplateStyle objects, or
 * to JSON and back. The conversions work on m_styleFields, a hash with one value per field, so the
 * order of the styles in the list carries no meaning.
 */
#include "ElementStyle.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Shared by toJson() and fromJson(), so that what one writes the other finds.
const QString KEY_BLOCK_ID = QStringLiteral("blockId");
const QString KEY_CSS_SELECTOR = QStringLiteral("cssSelector");
const QString KEY_STYLE_FIELDS = QStringLiteral("styleFields");
} // namespace

void ElementStyle::addStyleField(PageTemplateStyle::StyleField field, const QString &value)
{
    m_styleFields.insert(field, value);
}

PageTemplateStyle::ListPtr ElementStyle::toStyleList() const
{
    // Without fields the result is an empty list, not a null pointer.
    auto list = std::make_shared<PageTemplateStyle::List>();
    // Read once, so that the styles of one call carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = m_styleFields.cbegin(); it != m_styleFields.cend(); ++it) {
        auto style = std::make_shared<PageTemplateStyle>();
        style->setBlockId(m_blockId);
        style->setCssSelector(m_cssSelector);
        style->setStyleField(it.key());
        style->setFieldValue(it.value());
        style->setCreationTime(now);
        style->setLastModified(now);
        list->push_back(style);
    }
    return list;
}

QString ElementStyle::toJson() const
{
    QJsonObject json;
    json.insert(KEY_BLOCK_ID, m_blockId);
    json.insert(KEY_CSS_SELECTOR, m_cssSelector);
    if (!m_styleFields.isEmpty()) {
        QJsonObject fields;
        for (auto it = m_styleFields.cbegin(); it != m_styleFields.cend(); ++it)
            fields.insert(PageTemplateStyle::toStyleFieldName(it.key()), it.value());
        json.insert(KEY_STYLE_FIELDS, fields);
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

ElementStyle ElementStyle::fromJson(const QString &json)
{
    ElementStyle style;
    // The block id stays -1 here. Text that is not a JSON object goes on instead: it reads as an
    // empty object and ends with block id 0 and no fields.
    if (json.isEmpty())
        return style;

    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // toInt() gives 0 for a missing value or one that is not a whole number.
    style.m_blockId = object.value(KEY_BLOCK_ID).toInt();
    style.m_cssSelector = object.value(KEY_CSS_SELECTOR).toString();
    const QJsonValue fields = object.value(KEY_STYLE_FIELDS);
    if (fields.isObject()) {
        // Members come in sorted order, so of several unknown names the one
        // that sorts last wins the unknown field.
        const QJsonObject fieldObject = fields.toObject();
        // A value that is not a string becomes an empty one, and its field is still set.
        for (auto it = fieldObject.constBegin(); it != fieldObject.constEnd(); ++it)
            style.addStyleField(PageTemplateStyle::toStyleField(it.key()), it.value().toString());
    }
    return style;
}
