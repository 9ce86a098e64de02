/*
 * Keeps one style setting as plain data: each setter stores what it is given without checking it
 * against the other fields. A List holds its entries through shared_ptr, so copying a List copies
 * the pointers and not the styles. A change made through one copy therefore shows in the others
 * too.
 */
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

// One designer style setting: which block, which element inside it, which
// style field and its value. Lists of styles become the stylesheet that page
// templates embed.
class PageTemplateStyle
{
public:
    // The values count up from Unknown = 0 (Width is 1, Height 2), so an enumerator added in the
    // middle renumbers those after it and changes the meaning of any plain int kept from before.
    enum StyleField : int {
        Unknown = 0,
        Width,
        Height,
        MinWidth,
        MinHeight,
        MaxWidth,
        MaxHeight,
        TextColor,
        TextSize,
        TextWeight,
        BackgroundColor,
        BackgroundLinearGradient,
        BackgroundImage,
        OverlayColor,
        OverlayOpacity,
        BorderWidth,
        BorderColor,
        BorderTopWidth,
        BorderTopColor,
        BorderRightWidth,
        BorderRightColor,
        BorderBottomWidth,
        BorderBottomColor,
        BorderLeftWidth,
        BorderLeftColor,
    };

    using List = std::vector<std::shared_ptr<PageTemplateStyle>>;
    using ListPtr = std::shared_ptr<List>;

    PageTemplateStyle();

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int blockId() const { return m_blockId; }
    void setBlockId(int blockId) { m_blockId = blockId; }
    QString cssSelector() const { return m_cssSelector; }
    void setCssSelector(const QString &selector) { m_cssSelector = selector; }
    StyleField styleField() const { return m_styleField; }
    void setStyleField(StyleField field) { m_styleField = field; }
    // The value stays text whichever field it belongs to, a width as much as a colour, so nothing
    // here rejects text that does not suit styleField().
    QString fieldValue() const { return m_fieldValue; }
    void setFieldValue(const QString &value) { m_fieldValue = value; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

    QHash<QString, QString> toStyleProperties() const;
    QString toFullCssSelector(StyleField field) const;

    static QString toStyleFieldName(StyleField field);
    static StyleField toStyleField(const QString &name);
    static QString buildLinearGradient(const QString &fieldValue);
    static QHash<QString, QHash<QString, QString>> toCssProperties(const List &styles);
    static QString toStylesheet(const List &styles);
    static std::shared_ptr<PageTemplateStyle> fromJsonObject(const QJsonObject &json);
    static ListPtr fromJson(const QString &json);

private:
    // The in-class default is -1, which keeps a style without an id distinct from one whose id is
    // 0.
    int m_id = -1;
    int m_blockId = -1;
    QString m_cssSelector;
    StyleField m_styleField = Unknown;
    QString m_fieldValue;
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};
