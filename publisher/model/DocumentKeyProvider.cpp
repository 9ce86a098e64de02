/*
 * Hands documents to templates as values that are asked key by key, so keys a template leaves
 * unread cost nothing. lazyValue() wraps a document and an optional view in a provider, and
 * value() passes each key to the document together with that view. materialize() goes the other
 * way and swaps providers for complete key sets. LazyDocumentList builds lists of such values,
 * either kept between calls without a view or made afresh for one.
 */
#include "publisher/model/DocumentKeyProvider.h"

#include "publisher/model/DocumentContext.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

DocumentKeyProvider::DocumentKeyProvider(std::shared_ptr<const DocumentContext> document,
                                         std::shared_ptr<const PageView> view)
    : m_document(std::move(document))
    , m_view(std::move(view))
{
}

bool DocumentKeyProvider::value(const QString &key, QVariant *out) const
{
    return m_document && m_document->keyValue(key, out, m_view);
}

QVariant DocumentKeyProvider::lazyValue(const std::shared_ptr<const DocumentContext> &document,
                                        const std::shared_ptr<const PageView> &view)
{
    return Mustache::QtVariantContext::lazy(std::make_shared<const DocumentKeyProvider>(document, view));
}

QVariant DocumentKeyProvider::materialize(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QVariantHash: {
        QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = materialize(it.value());
        return hash;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = materialize(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = materialize(item);
        return list;
    }
    default:
        break;
    }
    // The provider's type id is known only at run time, so it cannot be a case label of the switch
    // above.
    if (value.userType() == qMetaTypeId<Mustache::ValueProviderPtr>()) {
        const auto provider = std::dynamic_pointer_cast<const DocumentKeyProvider>(value.value<Mustache::ValueProviderPtr>());
        // A key set can hold lazy documents in turn, so it goes through materialize() again, with
        // the provider's own view so that it describes the same page.
        if (provider && provider->document())
            return materialize(provider->document()->toHash(provider->m_view));
    }
    return value;
}

QVariantList LazyDocumentList::values(const std::shared_ptr<DocumentList> &list, size_t limit)
{
    if (!list) {
        m_list.reset();
        m_values.clear();
        return m_values;
    }
    // An expired m_list locks to null and cannot equal the list, so a new vector at a reused
    // address is not mistaken for the old one.
    if (m_list.lock() == list && m_size == list->size() && m_limit == limit)
        return m_values;
    m_list = list;
    m_size = list->size();
    m_limit = limit;
    m_values.clear();
    // With 20 documents, a limit of 9 gives 9 values and the default limit gives all 20.
    const size_t count = std::min(limit, list->size());
    m_values.reserve(int(count));
    for (size_t i = 0; i < count; ++i)
        m_values.append(DocumentKeyProvider::lazyValue(list->at(i)));
    return m_values;
}

QVariantList LazyDocumentList::make(const std::shared_ptr<DocumentList> &list, const std::shared_ptr<const PageView> &view,
                                    size_t limit)
{
    QVariantList values;
    if (!list)
        return values;
    const size_t count = std::min(limit, list->size());
    values.reserve(int(count));
    for (size_t i = 0; i < count; ++i)
        values.append(DocumentKeyProvider::lazyValue(list->at(i), view));
    return values;
}
