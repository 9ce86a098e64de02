#pragma once

#include "core/pagetemplate/PageTemplateStyle.h"

#include <QHash>
#include <QString>

// The style settings of one element of one block as the site designer shows
// and edits them: one value per style field. Converts to the stored block
// styles.
class ElementStyle
{
public:
    using StyleFields = QHash<PageTemplateStyle::StyleField, QString>;

    int blockId() const { return m_blockId; }
    void setBlockId(int blockId) { m_blockId = blockId; }
    QString cssSelector() const { return m_cssSelector; }
    void setCssSelector(const QString &cssSelector) { m_cssSelector = cssSelector; }
    StyleFields styleFields() const { return m_styleFields; }
    // Sets the value of one field, replacing an earlier one.
    void addStyleField(PageTemplateStyle::StyleField field, const QString &value);

    // One new (not stored) style per field, sharing block id and selector.
    PageTemplateStyle::ListPtr toStyleList() const;

    // Compact JSON {"blockId", "cssSelector", "styleFields"}; "styleFields"
    // only when at least one field is set.
    QString toJson() const;
    // An empty text gives the defaults; otherwise a missing "blockId" reads
    // as 0 and unknown field names as the unknown field.
    static ElementStyle fromJson(const QString &json);

private:
    int m_blockId = -1;
    QString m_cssSelector;
    StyleFields m_styleFields;
};
