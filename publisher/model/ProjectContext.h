#pragma once

#include "publisher/model/DocumentContext.h"
#include "publisher/model/PageView.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <vector>

// The root of the page model of one project: the site-wide data values, the
// tree of documents and folders, the project-wide list of documents (newest
// first) and the page being rendered.
//
// Making a document or a page path current is cheap: the documents bring
// their paths relative to the current page up to date when they are read
// (see DocumentContext). The site-wide values are resolved once per root
// ("." / ".." / ...) and kept until the values change.
class ProjectContext
{
public:
    using DocumentList = DocumentContext::DocumentList;

    static const int PAGE_SIZE;
    // Documents a thread frees at least when the model goes.
    static constexpr int DOCUMENTS_FREED_PER_THREAD = 256;

    ProjectContext();
    // Frees the documents of a large site on several threads.
    ~ProjectContext();
    ProjectContext(const ProjectContext &) = delete;
    ProjectContext &operator=(const ProjectContext &) = delete;

    void setTimestamp(qint64 timestamp) { m_timestamp = timestamp; }
    qint64 timestamp() const { return m_timestamp; }

    QHash<QString, QVariant> metadata() const { return m_metadata; }
    // Stored as given; the values are resolved for a root by the next
    // setOutputRootRelativeToCurrent().
    void setMetadata(const QHash<QString, QVariant> &metadata);
    // The values as last given to setMetadata, unresolved.
    QHash<QString, QVariant> givenMetadata() const { return m_unresolvedMetadata; }

    std::shared_ptr<DocumentList> documents() const { return m_documents; }
    void setDocuments(const std::shared_ptr<DocumentList> &documents) { m_documents = documents; }
    std::shared_ptr<DocumentList> documentFlatList() const { return m_documentFlatList; }

    std::shared_ptr<DocumentContext> currentDocument() const { return m_currentDocument; }
    void setCurrentDocument(const std::shared_ptr<DocumentContext> &document);
    QString currentPagePath() const { return m_page.currentPagePath(); }
    void setCurrentPagePath(const QString &path);
    QString currentPageDescription() const { return m_page.pageDescription(); }
    void setCurrentPageDescription(const QString &description) { m_page.setPageDescription(description); }
    QString currentCanonicalUrl() const { return m_page.canonicalUrl(); }
    // Stored without ".html".
    void setCurrentCanonicalUrl(const QString &url) { m_page.setCanonicalUrl(url); }
    QString outputRootRelativeToCurrent() const { return m_page.outputRootRelativeToCurrent(); }
    // The way up from the current page's folder to the site root; a trailing
    // "/" is dropped. Resolves the site-wide values for it.
    void setOutputRootRelativeToCurrent(const QString &root);

    // Makes every document's page path relative to the current page (on its
    // next read). Does nothing when no document and no page path is current.
    void updateOutputPathRelativeToCurrent();
    // Brings one document and everything below it up to date now.
    void updateOutputPathRelativeToCurrent(const std::shared_ptr<DocumentContext> &document);

    // Strings rendered with the one key "outputRootRelativeToCurrent"; hashes,
    // maps and lists resolved value by value (a map comes back as a hash).
    QVariant resolveMustacheExpressions(const QVariant &value) const;
    static QVariant resolveMustacheExpressions(const QVariant &value, const QString &root);

    void refreshDocumentFlatList();
    std::shared_ptr<DocumentList> documentFirstPage() const;

    // The key set of the current page.
    QHash<QString, QVariant> toHash() const;

    // Pages rendered at once each bring their own view (see PageView); the
    // model is only read. The site-wide values of a view come from
    // resolvedMetadata() for its root.
    QHash<QString, QVariant> toHash(const std::shared_ptr<const PageView> &view) const;
    // The site-wide values with their "{{outputRootRelativeToCurrent}}"
    // rendered for one root; each root is resolved once. Safe to call from
    // several threads.
    QHash<QString, QVariant> resolvedMetadata(const QString &root) const;
    // A view of a document's page or of another page path, with the values
    // for its root.
    std::shared_ptr<PageView> makeView(const std::shared_ptr<const DocumentContext> &document,
                                       const QString &pagePath, const QString &outputRootRelativeToCurrent) const;

    QString findSourceFile(const QString &outputPath) const;
    std::shared_ptr<DocumentContext> findDocumentByPath(const QString &path) const;
    QStringList documentFilePaths() const;

    // What the documents read to follow the current page.
    quint64 pageGeneration() const { return m_pageGeneration; }
    // Folder of the current page as an absolute site path ("/", "/notes").
    QString currentFolder() const { return m_page.currentFolder(); }
    // Whether a document was current at the last update, and its path.
    bool hasCurrentDocument() const { return m_page.hasCurrentDocument(); }
    QString currentDocumentPath() const { return m_page.currentDocumentPath(); }

private:
    qint64 m_timestamp = 0;
    QHash<QString, QVariant> m_metadata;
    QHash<QString, QVariant> m_unresolvedMetadata;
    std::shared_ptr<DocumentList> m_documents;
    std::shared_ptr<DocumentList> m_documentFlatList;
    std::shared_ptr<DocumentContext> m_currentDocument;
    // The project's own current page (the metadata of its root is kept above).
    PageView m_page;
    quint64 m_pageGeneration = 0;

    // Site-wide values resolved per root, dropped when the values change.
    QHash<QString, QHash<QString, QVariant>> m_resolvedMetadataByRoot;
    mutable std::mutex m_viewMetadataMutex;
    mutable QHash<QString, QHash<QString, QVariant>> m_viewMetadataByRoot;

    mutable LazyDocumentList m_lazyDocuments;
    mutable LazyDocumentList m_lazyFirstPage;
};
