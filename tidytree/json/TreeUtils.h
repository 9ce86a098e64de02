#pragma once

#include "tidytree/tree/VisibleTree.h"

#include <QJsonObject>
#include <QString>

namespace tidytree {

// Reads a tree of visible nodes from a JSON text file (one object per node,
// nested through "children") and writes a tree back as JSON. Stateless.
class TreeUtils
{
public:
    // The deepest tree, in node levels, that is written as JSON: deeper
    // documents are refused by JSON readers, this one's included.
    static constexpr int MaxJsonLevels = 500;

    // The whole file as text; empty, with a critical log line, when it cannot be opened.
    static QString loadJsonStringFromResource(const QString &path);
    // The file's JSON object; empty when the text is not a JSON object.
    static QJsonObject loadJsonObjectFromResource(const QString &path);
    // The tree of the file, its root with margins of 40 and every other node
    // with margins of 20. A file that cannot be read, is no JSON object or
    // holds a node it must refuse (see toVisualTree) gives one empty node with
    // margins of 40, and a log line saying why.
    static VisibleTreePtr loadVisualTreeFromResource(const QString &path);

    // The tree of a node object, below parent (null for a root). Missing keys
    // take their defaults; null, with the reason in *error, when a child is
    // no object, a width or height is no number or is negative, or a number
    // is not finite.
    static VisibleTreePtr toVisualTree(const QJsonObject &object, const VisibleTreePtr &parent,
                                       QString *error = nullptr);

    static QString getString(const QJsonObject &object, const QString &key);
    static double getRealNumber(const QJsonObject &object, const QString &key);

    // An empty object, with a warning, for a tree deeper than MaxJsonLevels.
    static QJsonObject toJsonObject(const VisibleTreePtr &node);
    static QJsonObject toJsonObject(const BoundingBox &box);
    static QString toJsonString(const VisibleTreePtr &node);
};

} // namespace tidytree
