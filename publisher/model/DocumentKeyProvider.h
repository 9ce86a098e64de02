#pragma once

#include "utils/mustache/QtVariantContext.h"

#include <QVariant>

#include <QVariantList>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

class DocumentContext;
class PageView;

// The template value of one document inside a page's key set: its keys are
// computed when a template reads them, for the page being rendered at that
// moment. Lists of documents in the key sets hold these values, so rendering
// a page costs only what its template reads.
class DocumentKeyProvider : public Mustache::ValueProvider
{
public:
    explicit DocumentKeyProvider(std::shared_ptr<const DocumentContext> document,
                                 std::shared_ptr<const PageView> view = nullptr);

    bool value(const QString &key, QVariant *out) const override;
    std::shared_ptr<const DocumentContext> document() const { return m_document; }

    // The value to put in a key set for a document.
    // Without a view the keys follow the project's own current page.
    static QVariant lazyValue(const std::shared_ptr<const DocumentContext> &document,
                              const std::shared_ptr<const PageView> &view = nullptr);

    // The value with every lazy document replaced by its complete key set, at
    // any depth (for JSON output, comparisons and tests). Costs the whole
    // subtree: not for rendering.
    static QVariant materialize(const QVariant &value);

private:
    std::shared_ptr<const DocumentContext> m_document;
    std::shared_ptr<const PageView> m_view;
};

// The lazy template values of one list of documents, kept while the list is
// the same vector of the same length (lists of the page model are replaced,
// not edited in place, when they change).
class LazyDocumentList
{
public:
    using DocumentList = std::vector<std::shared_ptr<DocumentContext>>;

    // At most `limit` leading entries of the list, as lazy values.
    QVariantList values(const std::shared_ptr<DocumentList> &list,
                        size_t limit = std::numeric_limits<size_t>::max());

    // Lazy values of at most `limit` leading entries for the page of a
    // view; nothing is kept.
    static QVariantList make(const std::shared_ptr<DocumentList> &list, const std::shared_ptr<const PageView> &view,
                             size_t limit = std::numeric_limits<size_t>::max());

private:
    std::weak_ptr<DocumentList> m_list;
    size_t m_size = 0;
    size_t m_limit = 0;
    QVariantList m_values;
};
