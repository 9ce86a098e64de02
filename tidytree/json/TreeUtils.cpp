/*
 * Turns JSON text into a linked tree of VisibleTree nodes and back, without recursion in either
 * direction. Loading goes from file to text to document to toVisualTree, which works off an
 * explicit stack and gives up on the whole tree at the first node it must refuse. Writing takes
 * the breadth-first order from TreeWalk and builds the objects from the last node back to the
 * root. Text, position, size, bounding box and nesting are written; margins, depth and data are
 * not, so a tree read back gets its margins from the constants here and its depth from the
 * nesting.
 */
#include "tidytree/json/TreeUtils.h"

#include "tidytree/tree/TreeWalk.h"
#include "utils/QtLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cmath>

namespace tidytree {

namespace {

const double kRootMargin = 40;
const double kNodeMargin = 20;

// A node path in its text form: every index followed by a comma.
QString pathText(const NodePath &path)
{
    // The path {0, 2, 1} becomes "0,2,1,", which means the second child of the third child of the
    // top node.
    QString text;
    for (int index : path)
        text += QString::number(index) + QLatin1Char(',');
    return text;
}

// The number under key, or 0 when missing; false, with the reason, when the
// value is present and no usable number.
bool readNumber(const QJsonObject &object, const QString &key, bool isSize, const NodePath &path, double *result,
                QString *error)
{
    *result = 0;
    // An absent key and a present but unusable value part ways here: without "width" a node is 0
    // wide, while a "width" of null or "12" refuses the tree.
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return true;
    const QJsonValue value = it.value();
    QString problem;
    if (!value.isDouble()) {
        if (!isSize)
            return true; // positions of another type read as 0
        problem = QStringLiteral("is not a number");
    } else if (!std::isfinite(value.toDouble())) {
        problem = QStringLiteral("is not a finite number");
    } else if (isSize && value.toDouble() < 0) {
        problem = QStringLiteral("is negative");
    } else {
        *result = value.toDouble();
        return true;
    }
    // The caller may pass no error string; the false result alone then carries the refusal.
    if (error)
        *error = QStringLiteral("The tree node at %1 has a \"%2\" that %3.").arg(pathText(path), key, problem);
    return false;
}

// A node still to be made, with what it needs from its parent. The raw parent pointer relies on
// the tree under root holding every node made so far.
struct Pending
{
    QJsonObject object;
    VisibleTree *parent = nullptr; // the node it is appended to; null for the top node
    int parentDepth = -1;
    NodePath path;
};

VisibleTreePtr fallbackTree()
{
    auto node = std::make_shared<VisibleTree>(QString(), 0, 0, kRootMargin, kRootMargin, kRootMargin, kRootMargin);
    node->boundingBox = std::make_shared<BoundingBox>();
    return node;
}

} // namespace

QString TreeUtils::loadJsonStringFromResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QtLog::critical() << "Could not open the file for reading: " << path;
        return QString();
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    return text;
}

QJsonObject TreeUtils::loadJsonObjectFromResource(const QString &path)
{
    return QJsonDocument::fromJson(loadJsonStringFromResource(path).toUtf8()).object();
}

VisibleTreePtr TreeUtils::loadVisualTreeFromResource(const QString &path)
{
    const QString text = loadJsonStringFromResource(path);
    // Covers a file that could not be opened as well as one without any text.
    if (text.isEmpty())
        return fallbackTree();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Text such as [1, 2] parses without an error and still is no object, so the reason below
    // depends on the error code and not on this test alone.
    if (!document.isObject()) {
        const QString reason = parseError.error != QJsonParseError::NoError
                                   ? parseError.errorString() + QStringLiteral(" at offset ")
                                         + QString::number(parseError.offset)
                                   : QStringLiteral("the document is no JSON object");
        QtLog::warning() << "TreeUtils::loadVisualTreeFromResource - cannot read the tree in " << path << ": "
                         << reason;
        return fallbackTree();
    }
    QString error;
    const VisibleTreePtr root = toVisualTree(document.object(), VisibleTreePtr(), &error);
    if (!root) {
        QtLog::warning() << "TreeUtils::loadVisualTreeFromResource - refused the tree in " << path << ": " << error;
        return fallbackTree();
    }
    // toVisualTree gives its top node the same margins as all others, so the root's are replaced
    // afterwards.
    root->leftMargin = kRootMargin;
    root->rightMargin = kRootMargin;
    root->topMargin = kRootMargin;
    root->bottomMargin = kRootMargin;
    return root;
}

VisibleTreePtr TreeUtils::toVisualTree(const QJsonObject &object, const VisibleTreePtr &parent, QString *error)
{
    VisibleTreePtr root;
    // Depth first, each node appended to its parent as it is made, so children
    // keep their order; no recursion, whatever the nesting.
    std::vector<Pending> pending;
    // The given parent only supplies a depth: with a parent at depth 2 the top node gets 3,
    // without one it gets 0. The new tree is not appended to it here.
    pending.push_back(Pending{object, nullptr, parent ? parent->depth : -1, NodePath{0}});
    while (!pending.empty()) {
        // Moved out before the pop, because the pushes below may reallocate the stack while the
        // object is still being read.
        Pending current = std::move(pending.back());
        pending.pop_back();
        const QJsonObject &o = current.object;

        double width, height, x, y, minX, minY, maxX, maxY;
        // The checks stop at the first failure, so the error names one key, and the numbers left
        // unset are not used.
        if (!readNumber(o, QStringLiteral("width"), true, current.path, &width, error)
            || !readNumber(o, QStringLiteral("height"), true, current.path, &height, error)
            || !readNumber(o, QStringLiteral("x"), false, current.path, &x, error)
            || !readNumber(o, QStringLiteral("y"), false, current.path, &y, error))
            return VisibleTreePtr();
        // A missing "bbox", or one that is no object, becomes an empty object here and so gives
        // four zeros.
        const QJsonObject bbox = o.value(QStringLiteral("bbox")).toObject();
        if (!readNumber(bbox, QStringLiteral("minX"), false, current.path, &minX, error)
            || !readNumber(bbox, QStringLiteral("minY"), false, current.path, &minY, error)
            || !readNumber(bbox, QStringLiteral("maxX"), false, current.path, &maxX, error)
            || !readNumber(bbox, QStringLiteral("maxY"), false, current.path, &maxY, error))
            return VisibleTreePtr();

        auto node = std::make_shared<VisibleTree>(getString(o, QStringLiteral("text")), width, height, kNodeMargin,
                                                  kNodeMargin, kNodeMargin, kNodeMargin);
        node->x = x;
        node->y = y;
        node->depth = current.parentDepth + 1;
        node->boundingBox = std::make_shared<BoundingBox>(minX, minY, maxX, maxY);

        // Anything but an array under "children" counts as no children.
        const QJsonArray children = o.value(QStringLiteral("children")).toArray();
        // Pushed in reverse, so the first child is made (and appended) first.
        for (int k = children.size(); k-- > 0;) {
            NodePath path = current.path;
            path.push_back(k);
            // Siblings are checked from the last to the first before any of them is made: if
            // children 1 and 3 are both no objects, the error names 3.
            if (!children.at(k).isObject()) {
                if (error)
                    *error = QStringLiteral("The tree node at %1 is no JSON object.").arg(pathText(path));
                return VisibleTreePtr();
            }
            pending.push_back(Pending{children.at(k).toObject(), node.get(), node->depth, std::move(path)});
        }
        // The children pushed above are popped only in later rounds, so a node is linked to its
        // parent before its own children are linked to it.
        if (current.parent)
            current.parent->addChild(node);
        else
            root = node;
    }
    return root;
}

// A missing key and a value of another type both give a null string; numbers are not converted to
// text.
QString TreeUtils::getString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Unlike readNumber this reports nothing: a missing key, another type and a stored 0 look the same
// to the caller, and negative numbers pass.
double TreeUtils::getRealNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : 0;
}

QJsonObject TreeUtils::toJsonObject(const VisibleTreePtr &node)
{
    if (!node)
        return QJsonObject();
    const std::vector<TreeWalk::Entry> order = TreeWalk::breadthFirst(*node);
    // Breadth-first order puts a node of the deepest level last.
    std::vector<int> level(order.size(), 1);
    // Parents come before their children in the order, so level[i] is final when it is handed on.
    // A root with a child and a grandchild gets 1, 2, 3.
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (int k = 0; k < order[i].childCount; ++k)
            level[std::size_t(order[i].firstChild + k)] = level[i] + 1;
    }
    const int levels = level.back();
    if (levels > MaxJsonLevels) {
        QtLog::warning() << "TreeUtils::toJsonObject - the tree has " << levels << " levels, more than the "
                         << MaxJsonLevels << " a JSON tree may have; nothing written";
        return QJsonObject();
    }
    std::vector<QJsonObject> built(order.size());
    // Backwards, so that the objects of all children are finished when their parent collects them.
    // Each belongs to one parent and can be moved out of its slot.
    for (std::size_t i = order.size(); i-- > 0;) {
        const VisibleTree &n = *order[i].node;
        QJsonObject object;
        object.insert(QStringLiteral("text"), n.text);
        object.insert(QStringLiteral("x"), n.x);
        object.insert(QStringLiteral("y"), n.y);
        object.insert(QStringLiteral("width"), n.width);
        object.insert(QStringLiteral("height"), n.height);
        if (n.boundingBox)
            object.insert(QStringLiteral("bbox"), toJsonObject(*n.boundingBox));
        // A leaf gets no "children" key at all, which toVisualTree reads as no children.
        if (order[i].childCount > 0) {
            QJsonArray children;
            for (int k = 0; k < order[i].childCount; ++k)
                children.append(std::move(built[std::size_t(order[i].firstChild + k)]));
            object.insert(QStringLiteral("children"), children);
        }
        built[i] = std::move(object);
    }
    return built.front();
}

QJsonObject TreeUtils::toJsonObject(const BoundingBox &box)
{
    return QJsonObject{
        {QStringLiteral("minX"), box.minX},
        {QStringLiteral("minY"), box.minY},
        {QStringLiteral("maxX"), box.maxX},
        {QStringLiteral("maxY"), box.maxY},
    };
}

// A null node or a tree with too many levels gives the text of an empty object, not an empty
// string.
QString TreeUtils::toJsonString(const VisibleTreePtr &node)
{
    return QString::fromUtf8(QJsonDocument(toJsonObject(node)).toJson(QJsonDocument::Indented));
}

} // namespace tidytree
