/*
 * Holds the state of one page being rendered and works out its folder, from which links to other
 * pages are made relative. Setting the document or the page path recomputes the folder through
 * updateFolder(), and relativeToCurrent() then reads the result.
 */
#include "publisher/model/PageView.h"

#include "publisher/model/DocumentContext.h"

#include <QDir>
#include <QFileInfo>

void PageView::setCurrentDocument(const std::shared_ptr<const DocumentContext> &document)
{
    m_currentDocument = document;
    updateFolder();
}

void PageView::setCurrentPagePath(const QString &path)
{
    m_currentPagePath = path;
    updateFolder();
}

void PageView::setCanonicalUrl(const QString &url)
{
    m_canonicalUrl = url;
    m_canonicalUrl.remove(QStringLiteral(".html"));
}

void PageView::setOutputRootRelativeToCurrent(const QString &root)
{
    m_outputRootRelativeToCurrent = root;
    if (m_outputRootRelativeToCurrent.endsWith(QLatin1Char('/')))
        m_outputRootRelativeToCurrent.chop(1);
}

void PageView::updateFolder()
{
    // With neither a document nor a path, the values of the last page stay in place.
    if (!m_currentDocument && m_currentPagePath.isEmpty())
        return;
    m_hasCurrentDocument = m_currentDocument != nullptr;
    m_currentDocumentPath = m_currentDocument ? m_currentDocument->fullDocumentPath() : QString();
    // A document takes precedence over a page path set earlier or later.
    const QString page = m_currentDocument ? m_currentDocument->outputPathRelativeToRoot() : m_currentPagePath;
    // The added "/" makes the path absolute: "notes/a.html" gives "/notes" and "index.html" gives
    // "/".
    m_currentFolder = QFileInfo(QLatin1Char('/') + page).dir().path();
    m_fromCurrentFolder = RelativePagePath(m_currentFolder);
}

QString PageView::relativeToCurrent(const QString &outputPathRelativeToRoot) const
{
    if (m_currentFolder.isEmpty())
        return QString();
    return m_fromCurrentFolder.to(QLatin1Char('/') + outputPathRelativeToRoot);
}
