#pragma once

#include "publisher/model/RelativePagePath.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

class DocumentContext;

// What belongs to the one page being rendered: the document it shows (if
// any), its path, the way up to the site root, its description and its
// canonical address, and the site-wide values resolved for that root.
//
// A view is made for a page and handed to the template values of that page;
// the page model itself is only read while pages render, so several pages
// can render at once, each through its own view.
class PageView
{
public:
    PageView() = default;

    std::shared_ptr<const DocumentContext> currentDocument() const { return m_currentDocument; }
    void setCurrentDocument(const std::shared_ptr<const DocumentContext> &document);
    QString currentPagePath() const { return m_currentPagePath; }
    void setCurrentPagePath(const QString &path);

    QString pageDescription() const { return m_pageDescription; }
    void setPageDescription(const QString &description) { m_pageDescription = description; }
    QString canonicalUrl() const { return m_canonicalUrl; }
    // Stored without ".html".
    void setCanonicalUrl(const QString &url);
    QString outputRootRelativeToCurrent() const { return m_outputRootRelativeToCurrent; }
    // A trailing "/" is dropped.
    void setOutputRootRelativeToCurrent(const QString &root);

    // The site-wide values resolved for this view's root.
    QHash<QString, QVariant> metadata() const { return m_metadata; }
    void setMetadata(const QHash<QString, QVariant> &metadata) { m_metadata = metadata; }

    // Folder of the page as an absolute site path ("/", "/notes").
    QString currentFolder() const { return m_currentFolder; }
    bool hasCurrentDocument() const { return m_hasCurrentDocument; }
    QString currentDocumentPath() const { return m_currentDocumentPath; }

    // A page path of the site made relative to this page's folder; empty
    // while the view shows no page.
    QString relativeToCurrent(const QString &outputPathRelativeToRoot) const;

private:
    void updateFolder();

    std::shared_ptr<const DocumentContext> m_currentDocument;
    QString m_currentPagePath;
    QString m_pageDescription;
    QString m_canonicalUrl;
    QString m_outputRootRelativeToCurrent;
    QHash<QString, QVariant> m_metadata;
    QString m_currentFolder;
    RelativePagePath m_fromCurrentFolder;
    bool m_hasCurrentDocument = false;
    QString m_currentDocumentPath;
};
