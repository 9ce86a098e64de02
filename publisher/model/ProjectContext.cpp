/*
 * Holds a site's document tree and metadata and turns them into the key sets that templates read.
 * One way in is the model's own current page, set through its setters and read by toHash(); the
 * other is a PageView from makeView(), which carries its own state so that pages can render side
 * by side. Metadata can contain tags for the way up to the site root, so it is resolved once per
 * root and cached separately for each way. The first page and the page count come from the flat
 * list that refreshDocumentFlatList() builds from the tree.
 */
#include "publisher/model/ProjectContext.h"

#include "core/files/FileUtils.h"
#include "publisher/model/DocumentKeyProvider.h"
#include "utils/mustache/Mustache.h"
#include "utils/thread/ParallelFor.h"

#include <QDir>
#include <QFileInfo>

// Both toHash() overloads and documentFirstPage() cut the flat list at this many entries.
const int ProjectContext::PAGE_SIZE = 9;

ProjectContext::ProjectContext()
    : m_documents(std::make_shared<DocumentList>())
{
}

ProjectContext::~ProjectContext()
{
    // Each document holds its text, page, headings and lists: freeing those
    // of thousands of documents one by one takes a while at the end of an
    // export. Every document is held here once more, the model's own lists
    // let go, and the documents shared out among threads; whatever else
    // still holds one keeps it.
    std::vector<std::shared_ptr<DocumentContext>> all;
    // An explicit stack instead of recursion, so a deep tree does not use up the call stack. The
    // order of the walk does not matter here.
    std::vector<std::shared_ptr<DocumentContext>> stack;
    if (m_documents)
        stack.assign(m_documents->begin(), m_documents->end());
    while (!stack.empty()) {
        std::shared_ptr<DocumentContext> document = std::move(stack.back());
        stack.pop_back();
        if (!document)
            continue;
        if (const auto children = document->children())
            stack.insert(stack.end(), children->begin(), children->end());
        all.push_back(std::move(document));
    }
    // For a small model threads are not worth starting: the members free their documents in the
    // usual way.
    if (all.size() < size_t(2 * DOCUMENTS_FREED_PER_THREAD))
        return;
    // These references have to go before the threads start. Otherwise the resets below would only
    // lower counts, and the real freeing would still happen on this thread afterwards.
    m_documents.reset();
    m_documentFlatList.reset();
    m_currentDocument.reset();
    // The kept lazy values hold their documents too, so both lists are emptied.
    m_lazyDocuments = LazyDocumentList();
    m_lazyFirstPage = LazyDocumentList();
    // Each index is reset by one call, so the vector needs no lock. A child may also be held by
    // its parent's list; whichever thread drops the last reference frees it, since shared_ptr
    // counts are atomic.
    ParallelFor(0, DOCUMENTS_FREED_PER_THREAD).run(int(all.size()), [&all](int i) { all[size_t(i)].reset(); });
}

void ProjectContext::setMetadata(const QHash<QString, QVariant> &metadata)
{
    // The values as given are kept apart, because each new root is resolved from them and not from
    // an earlier result. m_metadata shows them with their tags until a root is set next.
    m_unresolvedMetadata = metadata;
    m_metadata = metadata;
    m_resolvedMetadataByRoot.clear();
    // The lock covers only the cache of the views. resolvedMetadata() reads m_unresolvedMetadata
    // without it, so metadata has to be set before pages start to render.
    std::lock_guard<std::mutex> lock(m_viewMetadataMutex);
    m_viewMetadataByRoot.clear();
}

QHash<QString, QVariant> ProjectContext::resolvedMetadata(const QString &root) const
{
    {
        std::lock_guard<std::mutex> lock(m_viewMetadataMutex);
        const auto it = m_viewMetadataByRoot.constFind(root);
        if (it != m_viewMetadataByRoot.constEnd())
            return it.value();
    }
    // Resolving runs outside the lock so that threads do not wait for each other's templates. Two
    // threads may resolve the same root at once; both get equal values and the later insert
    // replaces the earlier one.
    QHash<QString, QVariant> resolved;
    resolved.reserve(m_unresolvedMetadata.size());
    for (auto value = m_unresolvedMetadata.constBegin(); value != m_unresolvedMetadata.constEnd(); ++value)
        resolved.insert(value.key(),
                        value.value().isValid() ? resolveMustacheExpressions(value.value(), root) : value.value());
    std::lock_guard<std::mutex> lock(m_viewMetadataMutex);
    m_viewMetadataByRoot.insert(root, resolved);
    return resolved;
}

std::shared_ptr<PageView> ProjectContext::makeView(const std::shared_ptr<const DocumentContext> &document,
                                                   const QString &pagePath,
                                                   const QString &outputRootRelativeToCurrent) const
{
    auto view = std::make_shared<PageView>();
    // The page path counts only when there is no document.
    if (document)
        view->setCurrentDocument(document);
    else
        view->setCurrentPagePath(pagePath);
    view->setOutputRootRelativeToCurrent(outputRootRelativeToCurrent);
    // The root is read back from the view, which has dropped a trailing "/", so "../" and ".."
    // share one cache entry. It must therefore be set before this line.
    view->setMetadata(resolvedMetadata(view->outputRootRelativeToCurrent()));
    return view;
}

void ProjectContext::setCurrentDocument(const std::shared_ptr<DocumentContext> &document)
{
    m_currentDocument = document;
    m_page.setCurrentDocument(document);
    updateOutputPathRelativeToCurrent();
}

void ProjectContext::setCurrentPagePath(const QString &path)
{
    m_page.setCurrentPagePath(path);
    updateOutputPathRelativeToCurrent();
}

void ProjectContext::setOutputRootRelativeToCurrent(const QString &root)
{
    // This comes first because resolveMustacheExpressions() with one argument takes the root from
    // m_page.
    m_page.setOutputRootRelativeToCurrent(root);
    const QString resolvedRoot = m_page.outputRootRelativeToCurrent();

    // Pages share a handful of roots: each is resolved once.
    auto it = m_resolvedMetadataByRoot.constFind(resolvedRoot);
    // This cache has no lock: it serves the model's own current page, while views go through
    // resolvedMetadata().
    if (it == m_resolvedMetadataByRoot.constEnd()) {
        QHash<QString, QVariant> resolved;
        resolved.reserve(m_unresolvedMetadata.size());
        for (auto value = m_unresolvedMetadata.constBegin(); value != m_unresolvedMetadata.constEnd(); ++value)
            resolved.insert(value.key(),
                            value.value().isValid() ? resolveMustacheExpressions(value.value()) : value.value());
        it = m_resolvedMetadataByRoot.insert(resolvedRoot, resolved);
    }
    m_metadata = it.value();
}

void ProjectContext::updateOutputPathRelativeToCurrent()
{
    // PageView keeps its old folder in this case, so paths computed from it still hold and need no
    // new generation.
    if (!m_currentDocument && m_page.currentPagePath().isEmpty())
        return;
    // The documents read the page's folder when they are next asked for their paths.
    ++m_pageGeneration;
}

void ProjectContext::updateOutputPathRelativeToCurrent(const std::shared_ptr<DocumentContext> &document)
{
    if (!document)
        return;
    // Reading the paths brings them up to date with the current page.
    document->outputPathRelativeToCurrent();
    // Children are visited after their parent, down to the last level.
    if (const auto children = document->children()) {
        for (const auto &child : *children)
            updateOutputPathRelativeToCurrent(child);
    }
}

QVariant ProjectContext::resolveMustacheExpressions(const QVariant &value) const
{
    return resolveMustacheExpressions(value, m_page.outputRootRelativeToCurrent());
}

// Takes the root as an argument and touches no member, so views with different roots can resolve
// values at the same time.
QVariant ProjectContext::resolveMustacheExpressions(const QVariant &value, const QString &root)
{
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // Text without a tag renders as itself.
        if (!text.contains(QLatin1String("{{")))
            return text;
        // With the root "..", the text "{{outputRootRelativeToCurrent}}/logo.png" becomes
        // "../logo.png".
        return Mustache::renderTemplate(text, {{QStringLiteral("outputRootRelativeToCurrent"), root}});
    }
    case QMetaType::QVariantHash: {
        // A copy: writing to it detaches it from the value passed in, which keeps its tags for the
        // next root.
        QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = resolveMustacheExpressions(it.value(), root);
        return hash;
    }
    case QMetaType::QVariantMap: {
        // A map comes back as a hash, so the order of its keys is lost and callers must not test
        // the result for a map.
        const QVariantMap map = value.toMap();
        QVariantHash hash;
        hash.reserve(map.size());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            hash.insert(it.key(), resolveMustacheExpressions(it.value(), root));
        return hash;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = resolveMustacheExpressions(item, root);
        return list;
    }
    default:
        return value;
    }
}

void ProjectContext::refreshDocumentFlatList()
{
    if (!m_documents || m_documents->empty()) {
        // No documents means no flat list at all, and toHash() then leaves out "pageNum".
        m_documentFlatList.reset();
        return;
    }
    auto list = std::make_shared<DocumentList>();
    for (const auto &document : *m_documents) {
        if (!document)
            continue;
        // A folder contributes its descendants but is not an entry itself. The unlisted test here
        // concerns only documents at the root that are not folders.
        if (document->isFolder()) {
            if (const auto descendants = document->descendantFlatList())
                list->insert(list->end(), descendants->begin(), descendants->end());
        } else if (!document->isUnlisted()) {
            list->push_back(document);
        }
    }
    // Entries were gathered folder by folder; sorting puts the whole site into one order, on which
    // the first page depends.
    if (!list->empty())
        DocumentFlatListSorter::sort(list.get());
    // The list can be empty here, for instance when every root document is unlisted. It is stored
    // all the same, so "pageNum" is still given.
    m_documentFlatList = list;
}

std::shared_ptr<ProjectContext::DocumentList> ProjectContext::documentFirstPage() const
{
    if (!m_documentFlatList || m_documentFlatList->empty())
        return nullptr;
    // A short list is returned itself, not copied, so a caller that edits the result would change
    // the model. With 20 entries the caller gets a new list of the first 9.
    if (m_documentFlatList->size() <= size_t(PAGE_SIZE))
        return m_documentFlatList;
    return std::make_shared<DocumentList>(m_documentFlatList->begin(), m_documentFlatList->begin() + PAGE_SIZE);
}

// The keys for the model's own current page. Although const, it refreshes the two kept lazy lists,
// so it must not run on several threads at once; the overload with a view is the one for that.
QHash<QString, QVariant> ProjectContext::toHash() const
{
    QHash<QString, QVariant> hash;
    hash.insert(QStringLiteral("timestamp"), m_timestamp);
    if (!m_metadata.isEmpty())
        hash.insert(QStringLiteral("metadata"), m_metadata);
    if (m_documents && !m_documents->empty()) {
        // These values carry no view and so follow the current page, which lets them be reused
        // from page to page.
        hash.insert(QStringLiteral("documents"), m_lazyDocuments.values(m_documents));
        hash.insert(QStringLiteral("hasDocuments"), true);
    }
    if (m_documentFlatList && !m_documentFlatList->empty()) {
        hash.insert(QStringLiteral("documentFirstPage"), m_lazyFirstPage.values(m_documentFlatList, size_t(PAGE_SIZE)));
        hash.insert(QStringLiteral("hasDocumentFirstPage"), true);
    }
    if (m_documentFlatList)
        hash.insert(QStringLiteral("pageNum"), DocumentContext::pageCount(int(m_documentFlatList->size())));
    // The current document is given as a complete hash here, while the overload with a view gives
    // it as a lazy value.
    if (m_currentDocument && !m_currentDocument->fullDocumentPath().isEmpty())
        hash.insert(QStringLiteral("currentDocument"), m_currentDocument->toHash());
    if (!m_page.pageDescription().isEmpty())
        hash.insert(QStringLiteral("pageDescription"), m_page.pageDescription());
    if (!m_page.canonicalUrl().isEmpty())
        hash.insert(QStringLiteral("canonicalUrl"), m_page.canonicalUrl());
    if (!m_page.outputRootRelativeToCurrent().isEmpty())
        hash.insert(QStringLiteral("outputRootRelativeToCurrent"), m_page.outputRootRelativeToCurrent());
    return hash;
}

QHash<QString, QVariant> ProjectContext::toHash(const std::shared_ptr<const PageView> &view) const
{
    // Without a view the model's own current page is used, with the limits on threads that brings.
    if (!view)
        return toHash();
    QHash<QString, QVariant> hash;
    hash.insert(QStringLiteral("timestamp"), m_timestamp);
    // makeView() has already resolved these values for the view's root, so no template runs here.
    const QHash<QString, QVariant> metadata = view->metadata();
    if (!metadata.isEmpty())
        hash.insert(QStringLiteral("metadata"), metadata);
    if (m_documents && !m_documents->empty()) {
        // make() keeps nothing in the model, and each value carries the view, so pages rendered at
        // the same time do not mix up their relative paths.
        hash.insert(QStringLiteral("documents"), LazyDocumentList::make(m_documents, view));
        hash.insert(QStringLiteral("hasDocuments"), true);
    }
    if (m_documentFlatList && !m_documentFlatList->empty()) {
        hash.insert(QStringLiteral("documentFirstPage"), LazyDocumentList::make(m_documentFlatList, view, size_t(PAGE_SIZE)));
        hash.insert(QStringLiteral("hasDocumentFirstPage"), true);
    }
    if (m_documentFlatList)
        hash.insert(QStringLiteral("pageNum"), DocumentContext::pageCount(int(m_documentFlatList->size())));
    // A page's template reads a few keys of its document: each is computed
    // when it is read.
    const auto current = view->currentDocument();
    if (current && !current->fullDocumentPath().isEmpty())
        hash.insert(QStringLiteral("currentDocument"), DocumentKeyProvider::lazyValue(current, view));
    if (!view->pageDescription().isEmpty())
        hash.insert(QStringLiteral("pageDescription"), view->pageDescription());
    if (!view->canonicalUrl().isEmpty())
        hash.insert(QStringLiteral("canonicalUrl"), view->canonicalUrl());
    if (!view->outputRootRelativeToCurrent().isEmpty())
        hash.insert(QStringLiteral("outputRootRelativeToCurrent"), view->outputRootRelativeToCurrent());
    return hash;
}

QString ProjectContext::findSourceFile(const QString &outputPath) const
{
    if (!m_documents)
        return QString();
    // Root documents are asked in order and the first non-empty answer wins; an empty string means
    // that none knows the output path.
    for (const auto &document : *m_documents) {
        if (!document)
            continue;
        const QString found = document->findSourceFile(outputPath);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

std::shared_ptr<DocumentContext> ProjectContext::findDocumentByPath(const QString &path) const
{
    if (!m_documents)
        return nullptr;
    for (const auto &document : *m_documents) {
        if (!document)
            continue;
        // An exact match ends the search before any folder is entered.
        if (document->fullDocumentPath() == path)
            return document;
        // The plain text test first: the component test is costly, and a
        // path found below a folder always begins with the folder's path.
        if (path.startsWith(document->fullDocumentPath()) && FileUtils::isParent(document->fullDocumentPath(), path)) {
            // The component test has ruled out mere text matches, such as "/notes-old/a.md" for
            // the folder "/notes". If the folder does not know the path, the search goes on with
            // the next root document.
            if (auto found = document->findChildByPath(path))
                return found;
        }
    }
    return nullptr;
}

QStringList ProjectContext::documentFilePaths() const
{
    QStringList paths;
    if (m_documents) {
        // The paths keep the order of the root documents, and null entries add nothing.
        for (const auto &document : *m_documents) {
            if (document)
                paths << document->documentFilePaths();
        }
    }
    return paths;
}
