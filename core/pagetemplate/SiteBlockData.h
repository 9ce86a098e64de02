/*
 * Pairs a free-form QVariant with a type tag and a scope tag. The three are set independently, and
 * no setter compares the value with the tag, so keeping them consistent is up to the caller. The
 * tags have text names for JSON; toJson and fromJson convert a whole object, while the static
 * helpers convert single parts.
 */
#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

// One typed value that fills a block's Mustache fields, with its JSON text
// {"dataType", "dataScope", "dataValue"}.
class SiteBlockData
{
public:
    // These values index the table of type names in the source file, so the order here and there
    // must stay the same. JSON stores the name and not the number, which lets entries be reordered
    // as long as both places change together.
    enum DataType : int {
        StringType = 0,
        StringListType,
        ImageType,
        VideoType,
        GalleryImagesType,
        TextLinkType,
        TextLinksType,
        TextLinkGroupType,
        TextLinkGroupsType,
        IconLinkType,
        IconLinksType,
        DownloadGroupsType,
        QuotationGroupsType,
        FeatureItemsType,
        PricingPlansType,
        TeamMembersType,
        RoadmapMilestonesType,
    };
    // Bound by position to the table of scope names. The value 0 is also what scopeFromName falls
    // back to.
    enum DataScope : int {
        TemplateGlobalScope = 0,
        TemplateBlockScope,
        ProjectMetadataScope,
        FileMetadataScope,
    };

    static const QString TYPE_STRING;
    static const QString TYPE_STRING_LIST;
    static const QString TYPE_IMAGE;
    static const QString TYPE_VIDEO;
    static const QString TYPE_GALLERY_IMAGES;
    static const QString TYPE_TEXT_LINK;
    static const QString TYPE_TEXT_LINKS;
    static const QString TYPE_TEXT_LINK_GROUP;
    static const QString TYPE_TEXT_LINK_GROUPS;
    static const QString TYPE_ICON_LINK;
    static const QString TYPE_ICON_LINKS;
    static const QString TYPE_DOWNLOAD_GROUPS;
    static const QString TYPE_QUOTATION_GROUPS;
    static const QString TYPE_FEATURE_ITEMS;
    static const QString TYPE_PRICING_PLANS;
    static const QString TYPE_TEAM_MEMBERS;
    static const QString TYPE_ROADMAP_MILESTONES;
    static const QString SCOPE_TEMPLATE_GLOBAL;
    static const QString SCOPE_TEMPLATE_BLOCK;
    static const QString SCOPE_PROJECT_METADATA;
    static const QString SCOPE_FILE_METADATA;

    DataType dataType() const { return m_dataType; }
    void setDataType(DataType type) { m_dataType = type; }
    DataScope dataScope() const { return m_dataScope; }
    void setDataScope(DataScope scope) { m_dataScope = scope; }
    QVariant dataValue() const { return m_dataValue; }
    void setDataValue(const QVariant &value) { m_dataValue = value; }

    // Names of the enumerators; empty for a value outside the lists.
    static QString typeName(DataType type);
    static QString scopeName(DataScope scope);
    // The scope whose name equals the text (case-sensitive); templateGlobal otherwise.
    static DataScope scopeFromName(const QString &name);

    // Writes indented text. A tag outside its enum is left out, and fromJson then restores the
    // default for it.
    QString toJson() const;
    static QJsonValue toJsonValue(const QVariant &value);
    static SiteBlockData fromJson(const QString &json);

private:
    DataType m_dataType = StringType;
    DataScope m_dataScope = TemplateGlobalScope;
    // Starts as an invalid QVariant, which stands for "no value" and is written as null.
    QVariant m_dataValue;
};
