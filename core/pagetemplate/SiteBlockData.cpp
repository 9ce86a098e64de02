/*
 * Turns a typed value into JSON text and back. The two name tables link enumerators to their texts
 * by position: writing goes from index to name, reading searches for the name and takes its index.
 * Values pass through toJsonValue, which calls itself for nested containers. Reading is lenient: a
 * part that is missing, null or unrecognised leaves the default in place, so a caller gets a
 * usable object but no sign that something was wrong.
 */
#include "SiteBlockData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QString SiteBlockData::TYPE_STRING = QStringLiteral("string");
const QString SiteBlockData::TYPE_STRING_LIST = QStringLiteral("stringList");
const QString SiteBlockData::TYPE_IMAGE = QStringLiteral("image");
const QString SiteBlockData::TYPE_VIDEO = QStringLiteral("video");
const QString SiteBlockData::TYPE_GALLERY_IMAGES = QStringLiteral("galleryImages");
const QString SiteBlockData::TYPE_TEXT_LINK = QStringLiteral("textLink");
const QString SiteBlockData::TYPE_TEXT_LINKS = QStringLiteral("textLinks");
const QString SiteBlockData::TYPE_TEXT_LINK_GROUP = QStringLiteral("textLinkGroup");
const QString SiteBlockData::TYPE_TEXT_LINK_GROUPS = QStringLiteral("textLinkGroups");
const QString SiteBlockData::TYPE_ICON_LINK = QStringLiteral("iconLink");
const QString SiteBlockData::TYPE_ICON_LINKS = QStringLiteral("iconLinks");
const QString SiteBlockData::TYPE_DOWNLOAD_GROUPS = QStringLiteral("downloadGroups");
const QString SiteBlockData::TYPE_QUOTATION_GROUPS = QStringLiteral("quotationGroups");
const QString SiteBlockData::TYPE_FEATURE_ITEMS = QStringLiteral("featureItems");
const QString SiteBlockData::TYPE_PRICING_PLANS = QStringLiteral("pricingPlans");
const QString SiteBlockData::TYPE_TEAM_MEMBERS = QStringLiteral("teamMembers");
const QString SiteBlockData::TYPE_ROADMAP_MILESTONES = QStringLiteral("roadmapMilestones");
const QString SiteBlockData::SCOPE_TEMPLATE_GLOBAL = QStringLiteral("templateGlobal");
const QString SiteBlockData::SCOPE_TEMPLATE_BLOCK = QStringLiteral("templateBlock");
const QString SiteBlockData::SCOPE_PROJECT_METADATA = QStringLiteral("projectMetadata");
const QString SiteBlockData::SCOPE_FILE_METADATA = QStringLiteral("fileMetadata");

namespace {
// The position of an entry must equal the value of its DataType enumerator, since typeName and
// fromJson cast between the two. For example, GalleryImagesType is 4 and entry 4 is
// "galleryImages". A new type has to be added at the same place in both lists. The entries are
// addresses, so the table does not depend on the strings being constructed first.
const QString *const TYPE_NAMES[] = {
    &SiteBlockData::TYPE_STRING,           &SiteBlockData::TYPE_STRING_LIST,      &SiteBlockData::TYPE_IMAGE,
    &SiteBlockData::TYPE_VIDEO,            &SiteBlockData::TYPE_GALLERY_IMAGES,   &SiteBlockData::TYPE_TEXT_LINK,
    &SiteBlockData::TYPE_TEXT_LINKS,       &SiteBlockData::TYPE_TEXT_LINK_GROUP,  &SiteBlockData::TYPE_TEXT_LINK_GROUPS,
    &SiteBlockData::TYPE_ICON_LINK,        &SiteBlockData::TYPE_ICON_LINKS,       &SiteBlockData::TYPE_DOWNLOAD_GROUPS,
    &SiteBlockData::TYPE_QUOTATION_GROUPS, &SiteBlockData::TYPE_FEATURE_ITEMS,    &SiteBlockData::TYPE_PRICING_PLANS,
    &SiteBlockData::TYPE_TEAM_MEMBERS,     &SiteBlockData::TYPE_ROADMAP_MILESTONES,
};
// Follows the same rule as TYPE_NAMES, here with the order of DataScope: ProjectMetadataScope is 2
// and entry 2 is "projectMetadata".
const QString *const SCOPE_NAMES[] = {
    &SiteBlockData::SCOPE_TEMPLATE_GLOBAL,
    &SiteBlockData::SCOPE_TEMPLATE_BLOCK,
    &SiteBlockData::SCOPE_PROJECT_METADATA,
    &SiteBlockData::SCOPE_FILE_METADATA,
};
constexpr int TYPE_COUNT = sizeof(TYPE_NAMES) / sizeof(TYPE_NAMES[0]);
constexpr int SCOPE_COUNT = sizeof(SCOPE_NAMES) / sizeof(SCOPE_NAMES[0]);
} // namespace

QString SiteBlockData::typeName(DataType type)
{
    const int index = static_cast<int>(type);
    // The range test guards the table against an int cast to the enum; such a value gives an empty
    // name, which toJson takes as a reason to leave the key out.
    return index >= 0 && index < TYPE_COUNT ? *TYPE_NAMES[index] : QString();
}

QString SiteBlockData::scopeName(DataScope scope)
{
    const int index = static_cast<int>(scope);
    return index >= 0 && index < SCOPE_COUNT ? *SCOPE_NAMES[index] : QString();
}

SiteBlockData::DataScope SiteBlockData::scopeFromName(const QString &name)
{
    for (int i = 0; i < SCOPE_COUNT; ++i) {
        if (name == *SCOPE_NAMES[i])
            return static_cast<DataScope>(i);
    }
    return TemplateGlobalScope;
}

// Chooses the JSON form by the variant's exact stored type and does not try conversions. Lists
// have to arrive as QVariantList and objects as QVariantHash or QVariantMap to keep their content.
QJsonValue SiteBlockData::toJsonValue(const QVariant &value)
{
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QVariantHash: {
        QJsonObject object;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            object.insert(it.key(), toJsonValue(it.value()));
        return object;
    }
    // Maps need their own case beside hashes because QJsonValue::toVariant, used by fromJson,
    // gives a QVariantMap for an object. A value written from a hash thus comes back as a map and
    // can still be written again.
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJsonValue(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            array.append(toJsonValue(item));
        return array;
    }
    default:
        // Other types, such as a 64-bit integer or an invalid variant, end up as JSON null, also
        // when they sit inside a list or object, so list positions are kept.
        return QJsonValue(QJsonValue::Null);
    }
}

QString SiteBlockData::toJson() const
{
    QJsonObject object;
    const QString type = typeName(m_dataType);
    if (!type.isEmpty())
        object.insert(QStringLiteral("dataType"), type);
    const QString scope = scopeName(m_dataScope);
    if (!scope.isEmpty())
        object.insert(QStringLiteral("dataScope"), scope);
    // The value key is written even when no value was set. It is then null, which fromJson skips,
    // so an unset value is still unset after a round trip.
    object.insert(QStringLiteral("dataValue"), toJsonValue(m_dataValue));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

SiteBlockData SiteBlockData::fromJson(const QString &json)
{
    SiteBlockData data;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // Text that cannot be parsed gives a null document, and "{}" or "[]" an empty one; both return
    // the defaults. A filled array passes this test, but object() is then empty and the defaults
    // remain as well.
    if (doc.isNull() || doc.isEmpty())
        return data;
    const QJsonObject object = doc.object();
    const QJsonValue type = object.value(QStringLiteral("dataType"));
    if (!type.isNull() && !type.isUndefined()) {
        const QString name = type.toString();
        // The search is case-sensitive. An unknown name, or a dataType that is not a string and so
        // reads as empty text, matches no entry and leaves StringType.
        for (int i = 0; i < TYPE_COUNT; ++i) {
            if (name == *TYPE_NAMES[i]) {
                data.m_dataType = static_cast<DataType>(i);
                break;
            }
        }
    }
    const QJsonValue scope = object.value(QStringLiteral("dataScope"));
    if (!scope.isNull() && !scope.isUndefined())
        data.m_dataScope = scopeFromName(scope.toString());
    const QJsonValue value = object.value(QStringLiteral("dataValue"));
    if (!value.isUndefined() && !value.isNull())
        data.m_dataValue = value.toVariant();
    return data;
}
