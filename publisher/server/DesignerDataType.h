#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class ProjectConfigDatabase;

// The form a designer data value must have for its data type, and the type
// the values of a data name have. The designer stores only values that fit,
// so that a page never meets, say, an object where it shows a text (the
// text would vanish from every page).
class DesignerDataType
{
public:
    // The type of the name's values (a SiteBlockData::DataType), or -1 when
    // nothing tells it: the document fields have theirs ("authorName" a text,
    // "authorAvatar" and "coverImage" pictures), a name of the block library
    // the type of its default value, any other name the type of the value
    // stored under it in that scope (for the block, else the default).
    static int typeOfName(const ProjectConfigDatabase &database, const QString &dataName, const QString &dataScope,
                          int blockId);

    // Whether the value has the type's form: a text for "string", a list of
    // texts for "stringList", an object with a text "imageUrl" for "image"
    // and with a text "videoUrl" for "video", a list of such pictures for
    // "galleryImages", an object for "textLink" and "iconLink", an object
    // whose "links" is a list of objects for "textLinkGroup",
    // and a list of the single form for every other plural type. Wherever
    // they occur, "imageUrl", "imageAltText", "videoUrl", "linkText",
    // "linkUrl" and "groupTitle" hold texts.
    static bool fits(int type, const QJsonValue &value);

    // What keeps block data JSON from being stored under the name whose
    // values have the type nameType (-1: the type the JSON itself declares,
    // a text when it declares none): a declared type that is unknown or not
    // the name's, or a value that does not fit. Empty when nothing does.
    static QString problem(const QString &dataName, int nameType, const QJsonObject &blockData);
};
