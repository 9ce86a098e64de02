/*
 * Finds the data type that belongs to a data name and tells whether a JSON value has the form of
 * that type. typeOfName asks the document fields, then the block library's data file, then the
 * database. problem takes a type found that way, weighs it against the one the JSON declares, and
 * hands the value to fits, which joins a check of the outer form with a walk through the nested
 * members. Types travel as int so that -1 can stand for "none known".
 */
#include "publisher/server/DesignerDataType.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/site/SiteBlocks.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {
bool sameDataWord(const QString &text, const QString &word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// The type of that name; -1 for an unknown name or one that is no text.
int dataTypeNamed(const QJsonValue &name)
{
    if (!name.isString())
        return -1;
    // The loop covers the enum from StringType to RoadmapMilestonesType, so a type added outside
    // that range would count as unknown. Names must match in case too.
    for (int i = SiteBlockData::StringType; i <= SiteBlockData::RoadmapMilestonesType; ++i) {
        if (SiteBlockData::typeName(static_cast<SiteBlockData::DataType>(i)) == name.toString())
            return i;
    }
    return -1;
}

// The type declared by block data JSON text; -1 when it declares none known.
int declaredDataType(const QString &json)
{
    // Text that does not parse as a JSON object gives an empty object here, so it ends in -1 just
    // like a missing dataType.
    return dataTypeNamed(QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("dataType")));
}

QString dataTypeName(int type)
{
    return SiteBlockData::typeName(static_cast<SiteBlockData::DataType>(type));
}

// A file that cannot be opened reads as an empty text, which declares no type, so typeOfName then
// goes on to the database.
QString readDataFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool textMembersAreTexts(const QJsonValue &value)
{
    static const QStringList textMembers{QStringLiteral("imageUrl"), QStringLiteral("imageAltText"),
                                         QStringLiteral("videoUrl"), QStringLiteral("linkText"),
                                         QStringLiteral("linkUrl"),  QStringLiteral("groupTitle")};
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue &item) { return textMembersAreTexts(item); });
    }
    if (!value.isObject())
        return true;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The walk goes down before it looks at the member itself, so one wrong member at any
        // depth refuses the whole value: a "links" list with an object whose "linkUrl" is 5 fails.
        // A null is no text either, while an absent member is accepted.
        if (textMembersAreTexts(it.value()) && (!textMembers.contains(it.key()) || it.value().isString()))
            continue;
        return false;
    }
    return true;
}

// An absent member reads as undefined, which is no string, so the member is required; an empty
// text is enough.
bool isObjectWithTextMember(const QJsonValue &value, const char *member)
{
    return value.isObject() && value.toObject().value(QLatin1String(member)).isString();
}

// An empty list passes, since no item fails the check.
template <typename Check>
bool isListOfValues(const QJsonValue &value, Check check)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), check);
}

bool isJsonObject(const QJsonValue &value)
{
    return value.isObject();
}

bool isLinkGroupValue(const QJsonValue &value)
{
    return value.isObject() && isListOfValues(value.toObject().value(QStringLiteral("links")), isJsonObject);
}

bool hasDataForm(int type, const QJsonValue &value)
{
    switch (type) {
    case SiteBlockData::StringType: return value.isString();
    case SiteBlockData::StringListType: return isListOfValues(value, [](const QJsonValue &item) { return item.isString(); });
    case SiteBlockData::ImageType: return isObjectWithTextMember(value, "imageUrl");
    case SiteBlockData::VideoType: return isObjectWithTextMember(value, "videoUrl");
    case SiteBlockData::GalleryImagesType:
        return isListOfValues(value, [](const QJsonValue &item) { return isObjectWithTextMember(item, "imageUrl"); });
    case SiteBlockData::TextLinkType:
    case SiteBlockData::IconLinkType: return value.isObject();
    case SiteBlockData::TextLinkGroupType: return isLinkGroupValue(value);
    case SiteBlockData::TextLinkGroupsType: return isListOfValues(value, isLinkGroupValue);
    // Whatever has no case above must be a list of objects, so a new type with a single value
    // needs a case of its own.
    default: return isListOfValues(value, isJsonObject);
    }
}
} // namespace

int DesignerDataType::typeOfName(const ProjectConfigDatabase &database, const QString &dataName,
                                 const QString &dataScope, int blockId)
{
    // In this scope the answer comes from the field name alone; neither the block library nor the
    // database is asked, and any other name gives -1.
    if (sameDataWord(dataScope, SiteBlockData::SCOPE_FILE_METADATA)) {
        if (sameDataWord(dataName, QStringLiteral("authorName")))
            return SiteBlockData::StringType;
        if (sameDataWord(dataName, QStringLiteral("authorAvatar")) || sameDataWord(dataName, QStringLiteral("coverImage")))
            return SiteBlockData::ImageType;
        return -1;
    }
    // The library's default value comes before stored rows in both remaining scopes. Only when its
    // file is missing or declares no known type does the search go on.
    const QFileInfo library = SiteBlocks::getDataFileInfo(dataName);
    if (library.isFile()) {
        const int type = declaredDataType(readDataFile(library.filePath()));
        if (type >= 0)
            return type;
    }
    if (sameDataWord(dataScope, SiteBlockData::SCOPE_PROJECT_METADATA)) {
        const ProjectMetadata::Ptr row = database.projectMetadataDao.findByDataName(dataName);
        return row ? declaredDataType(row->dataJson()) : -1;
    }
    // The block's own row wins. The default is asked only when the block has no row, not when its
    // row declares an unknown type.
    auto row = database.pageTemplateDao.findTemplateData(blockId, dataName);
    if (!row)
        row = database.pageTemplateDao.findDefaultTemplateData(dataName);
    return row ? declaredDataType(row->dataJson()) : -1;
}

bool DesignerDataType::fits(int type, const QJsonValue &value)
{
    // Both checks are needed: a picture with a text "imageUrl" but a number as "linkText" has the
    // right outer form and is refused only by the second.
    return hasDataForm(type, value) && textMembersAreTexts(value);
}

QString DesignerDataType::problem(const QString &dataName, int nameType, const QJsonObject &blockData)
{
    int type = nameType;
    const QJsonValue declared = blockData.value(QStringLiteral("dataType"));
    // A null dataType counts as undeclared, so the name's type stays in force.
    if (!declared.isUndefined() && !declared.isNull()) {
        const int given = dataTypeNamed(declared);
        if (given < 0)
            return QStringLiteral("unknown dataType");
        // For a name that holds pictures, a block declaring "string" stops here, before its value
        // is looked at. With nameType -1 there is nothing to contradict, and the declared type is
        // taken.
        if (nameType >= 0 && given != nameType)
            return QStringLiteral("%1 holds values of type %2, not %3").arg(dataName, dataTypeName(nameType), dataTypeName(given));
        type = given;
    }
    if (type < 0)
        type = SiteBlockData::StringType;
    if (!fits(type, blockData.value(QStringLiteral("dataValue"))))
        return QStringLiteral("the value does not fit the type of %1 (%2)").arg(dataName, dataTypeName(type));
    return QString();
}
