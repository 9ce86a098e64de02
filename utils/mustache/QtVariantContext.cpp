/*
 * Answers questions about QVariant data: what a path of names stands for, whether a value is a
 * list, whether it counts as false and what its text is. The scopes form a stack with the root at
 * the bottom; push and pop change it, and value searches it from the top through lookupKey. The
 * answers depend on the type a variant holds, with JSON values treated as the plain variants they
 * convert to.
 */
#include "utils/mustache/QtVariantContext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

namespace Mustache {

namespace {

// Null for a value of another type as well as for a null object pointer; isObject tells the two
// apart.
QObject *objectOf(const QVariant &value)
{
    const int type = value.userType();
    if (type == QMetaType::QObjectStar || (QMetaType::typeFlags(type) & QMetaType::PointerToQObject))
        return value.value<QObject *>();
    return nullptr;
}

bool isObject(const QVariant &value)
{
    const int type = value.userType();
    return type == QMetaType::QObjectStar || (QMetaType::typeFlags(type) & QMetaType::PointerToQObject);
}

// JSON values behave like the variants they convert to.
QVariant unwrapJson(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QJsonValue:
        return value.value<QJsonValue>().toVariant();
    case QMetaType::QJsonObject:
        return value.value<QJsonObject>().toVariantMap();
    case QMetaType::QJsonArray:
        return value.value<QJsonArray>().toVariantList();
    default:
        return value;
    }
}

} // namespace

ValueProvider::~ValueProvider() = default;

QtVariantContext::QtVariantContext(const QVariant &root, PartialResolver *resolver)
    : m_resolver(resolver)
{
    m_stack.reserve(16);
    // With the root put in here and kept by pop, the stack is never empty, which value counts on
    // when it takes the last scope.
    m_stack.append(root);
}

QtVariantContext::~QtVariantContext() = default;

PartialResolver *QtVariantContext::partialResolver() const
{
    return m_resolver;
}

void QtVariantContext::setPartialResolver(PartialResolver *resolver)
{
    m_resolver = resolver;
}

QVariant QtVariantContext::lazy(const ValueProviderPtr &provider)
{
    return QVariant::fromValue(provider);
}

void QtVariantContext::push(const QVariant &value)
{
    m_stack.append(value);
}

void QtVariantContext::pop()
{
    // The root stays.
    if (m_stack.size() > 1)
        m_stack.removeLast();
}

int QtVariantContext::depth() const
{
    return m_stack.size();
}

// Searches the scopes for the first name only, innermost first; later names are looked up inside
// what that gave, with no way back to outer scopes. For the path a, b, an inner a without b ends
// the search, even if an outer a has one. An empty path means the current scope. found tells a
// missing name from one whose value is an invalid variant.
QVariant QtVariantContext::value(const QStringList &path, bool *found) const
{
    if (found)
        *found = false;
    if (path.isEmpty()) {
        if (found)
            *found = true;
        return m_stack.last();
    }

    QVariant current;
    bool hit = false;
    for (int i = m_stack.size() - 1; i >= 0 && !hit; --i)
        hit = lookupKey(m_stack.at(i), path.first(), &current);
    if (!hit)
        return QVariant();

    for (int i = 1; i < path.size(); ++i) {
        QVariant next;
        if (!lookupKey(current, path.at(i), &next))
            return QVariant();
        current = next;
    }
    if (found)
        *found = true;
    return current;
}

// Reports whether the key exists, not whether its value is of use: a key present with an empty
// value gives true and so hides the same key in outer scopes.
bool QtVariantContext::lookupKey(const QVariant &scope, const QString &key, QVariant *value) const
{
    switch (scope.userType()) {
    case QMetaType::QVariantHash: {
        // Read in place through constData, without a copy; the case label makes sure that the type
        // fits the cast.
        const auto &hash = *static_cast<const QVariantHash *>(scope.constData());
        const auto it = hash.constFind(key);
        if (it == hash.constEnd())
            return false;
        *value = it.value();
        return true;
    }
    case QMetaType::QVariantMap: {
        const auto &map = *static_cast<const QVariantMap *>(scope.constData());
        const auto it = map.constFind(key);
        if (it == map.constEnd())
            return false;
        *value = it.value();
        return true;
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
        // The conversion gives no JSON type, so the second call does not come back here.
        return lookupKey(unwrapJson(scope), key, value);
    default:
        break;
    }

    // This type's id is assigned at run time, so it cannot be a case label above.
    if (scope.userType() == qMetaTypeId<ValueProviderPtr>()) {
        const auto provider = scope.value<ValueProviderPtr>();
        return provider && provider->value(key, value);
    }

    if (QObject *object = objectOf(scope)) {
        const QByteArray name = key.toUtf8();
        // property gives an invalid variant for an unknown name, which looks like an empty value,
        // so existence is asked first. Dynamic properties are not in the meta-object and need a
        // search of their own.
        if (object->metaObject()->indexOfProperty(name.constData()) < 0
            && !object->dynamicPropertyNames().contains(name))
            return false;
        *value = object->property(name.constData());
        return true;
    }
    return false;
}

// Fills items only when it returns true; otherwise they are left as they were.
bool QtVariantContext::listItems(const QVariant &value, QVariantList *items) const
{
    switch (value.userType()) {
    case QMetaType::QVariantList:
        *items = *static_cast<const QVariantList *>(value.constData());
        return true;
    case QMetaType::QStringList: {
        const auto &strings = *static_cast<const QStringList *>(value.constData());
        items->clear();
        items->reserve(strings.size());
        for (const QString &s : strings)
            items->append(s);
        return true;
    }
    case QMetaType::QJsonArray:
        *items = value.value<QJsonArray>().toVariantList();
        return true;
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.value<QJsonValue>();
        if (!json.isArray())
            return false;
        *items = json.toArray().toVariantList();
        return true;
    }
    // Settled before the general conversion test below: a text or a hash is one value, not a
    // sequence.
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantMap:
        return false;
    default:
        break;
    }
    // Other registered sequences, such as QList<QObject *>.
    if (value.canConvert<QVariantList>()) {
        *items = value.value<QVariantList>();
        return true;
    }
    return false;
}

bool QtVariantContext::isFalse(const QVariant &value) const
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Void:
        return true;
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Any number but zero is true, negative ones included.
        return value.toLongLong() == 0 && value.toULongLong() == 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() == 0.0;
    // Only the empty text is false; "0" and "false" count as true.
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isEmpty();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isEmpty();
    case QMetaType::QVariantHash:
        return static_cast<const QVariantHash *>(value.constData())->isEmpty();
    case QMetaType::QVariantMap:
        return static_cast<const QVariantMap *>(value.constData())->isEmpty();
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.value<QJsonValue>();
        // Other JSON values are judged by what they hold: 0, an empty text and an empty array are
        // false.
        return json.isNull() || json.isUndefined() || isFalse(json.toVariant());
    }
    case QMetaType::QJsonObject:
        return value.value<QJsonObject>().isEmpty();
    default:
        break;
    }
    // A provider is true without being asked for a key; only a null pointer is false.
    if (value.userType() == qMetaTypeId<ValueProviderPtr>())
        return !value.value<ValueProviderPtr>();
    // The type is checked first, since objectOf alone would give null for plain values too.
    if (isObject(value))
        return objectOf(value) == nullptr;
    // Lists have no case above; QVariantList, QStringList and JSON arrays are judged here, false
    // when empty.
    QVariantList items;
    if (listItems(value, &items))
        return items.isEmpty();
    return value.isNull();
}

// Gives an empty text for values that have no text of their own, such as containers, objects and
// providers.
QString QtVariantContext::stringValue(const QVariant &value) const
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Void:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    // Named here because QVariant would turn a list of one string into that string.
    case QMetaType::QStringList:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return QString();
    case QMetaType::QString:
        return *static_cast<const QString *>(value.constData());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QByteArray:
        return QString::fromUtf8(*static_cast<const QByteArray *>(value.constData()));
    case QMetaType::QJsonValue:
        return stringValue(value.value<QJsonValue>().toVariant());
    default:
        break;
    }
    // Caught before the general conversion, so that a pointer is not printed in any form.
    if (value.userType() == qMetaTypeId<ValueProviderPtr>() || isObject(value))
        return QString();
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

} // namespace Mustache
