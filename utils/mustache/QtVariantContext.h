#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace Mustache {

class PartialResolver;

// An object whose keys are computed only when a template asks for them. Wrap
// it with QtVariantContext::lazy() and place it anywhere in the data (as the
// root, inside a hash or in a list): templates read it like a hash.
class ValueProvider
{
public:
    virtual ~ValueProvider();
    // True when the object has the key; *out then holds its value (which
    // may be empty). False makes the lookup go on in the enclosing contexts.
    virtual bool value(const QString &key, QVariant *out) const = 0;
};

using ValueProviderPtr = std::shared_ptr<const ValueProvider>;

} // namespace Mustache

Q_DECLARE_METATYPE(Mustache::ValueProviderPtr)

namespace Mustache {

// The data a template is rendered with: a stack of values, the root at the
// bottom and one more value for every section being rendered. Values are read
// from nested QVariantHash / QVariantMap / QVariantList / QStringList values,
// JSON values, QObject properties (static and dynamic) and ValueProvider
// objects.
//
// A subclass may supply keys its own way by overriding lookupKey (for example
// to build them on demand); the Mustache name rules stay in value().
class QtVariantContext
{
public:
    explicit QtVariantContext(const QVariant &root = QVariant(), PartialResolver *resolver = nullptr);
    virtual ~QtVariantContext();

    PartialResolver *partialResolver() const;
    void setPartialResolver(PartialResolver *resolver);

    // Resolves a name split at its dots; an empty path is the implicit
    // iterator "{{.}}", the innermost value. The first part is looked up from
    // the innermost value outwards; the other parts only inside what the
    // previous part found. *found tells whether the name resolved.
    QVariant value(const QStringList &path, bool *found = nullptr) const;

    void push(const QVariant &value);
    void pop();
    int depth() const;

    // How the renderer treats values.
    virtual bool isFalse(const QVariant &value) const;
    virtual QString stringValue(const QVariant &value) const;
    // True when the value is a list; its items go to *items.
    virtual bool listItems(const QVariant &value, QVariantList *items) const;

    static QVariant lazy(const ValueProviderPtr &provider);

protected:
    // Looks one key up in one value of the stack (or in a value found by the
    // previous part of a dotted name). True when that value has the key.
    virtual bool lookupKey(const QVariant &scope, const QString &key, QVariant *value) const;

private:
    QVector<QVariant> m_stack;
    PartialResolver *m_resolver;
};

} // namespace Mustache
