// Visibility in navigation, list pages, search index, sitemap and robots file.

#include "ProjectSiteGenerator.h"

#include "core/db/FileMarks.h"
#include "core/db/FileMetadataCache.h"
#include "core/files/FileUtils.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/PageView.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/SiteOutputFile.h"
#include "utils/QtLog.h"
#include "utils/thread/ParallelFor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace {

// Search-index entries each thread writes at least.
constexpr int SEARCH_ENTRIES_PER_THREAD = 256;
// List files of an earlier generation that the new one did not write again
// (its list got shorter). They go only after the new ones are written, so a
// write that fails leaves the earlier list whole. A folder this generation
// made holds none.
void deleteStaleListPages(const QString &folder, const QString &prefix, const QSet<QString> &written,
                          const SiteOutputReleases &made)
{
    if (made.madeFolder(folder))
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            continue;
        if (written.contains(name))
            continue;
        if (FileUtils::removeFile(info.absoluteFilePath()))
            QtLog::debug() << "ProjectSiteGenerator::generateProjectJsonPages "
                           << "- Deleted the previous JSON file: " << info.absoluteFilePath();
        else
            QtLog::critical() << "ProjectSiteGenerator::generateProjectJsonPages "
                              << "- Failed to delete the previous JSON file: " << info.absoluteFilePath();
    }
}

// The summaries of documents [first, last) of a list, the unlisted ones left
// out: one list page, as compact JSON; empty when no document is on it. An
// unlisted document keeps its place in the numbering.
QByteArray summaryPage(const std::vector<std::shared_ptr<DocumentContext>> &documents, size_t first, size_t last,
                       const std::shared_ptr<const PageView> &view)
{
    QByteArray page;
    for (size_t i = first; i < last && i < documents.size(); ++i) {
        const auto &document = documents.at(i);
        if (!document || document->isUnlisted())
            continue;
        page.append(page.isEmpty() ? '[' : ',');
        page.append(document->toSummaryJson(view));
    }
    if (!page.isEmpty())
        page.append(']');
    return page;
}

// How many list pages of pageSize summaries a list of `count` documents
// spans, empty ones included.
size_t pageCount(size_t count, int pageSize)
{
    const size_t size = size_t(std::max(1, pageSize));
    return (count + size - 1) / size;
}

} // namespace

void ProjectSiteGenerator::checkVisibilityInNavigation()
{
    if (!m_projectContext)
        return;
    const auto documents = m_projectContext->documents();
    if (documents) {
        for (const auto &document : *documents)
            checkVisibilityInNavigation(document);
    }
    m_projectContext->refreshDocumentFlatList();
}

void ProjectSiteGenerator::checkVisibilityInNavigation(const std::shared_ptr<DocumentContext> &document)
{
    if (!document)
        return;
    // A conflict copy or a merge side of a draft is a draft too.
    const FileMarks marks = FileMarks::of(document->fullDocumentPath(), *m_metadataCache);
    document->setIsDraft(marks.isDraft());
    document->setIsUnlisted(marks.isUnlisted());
    if (m_generatorMode != SITE_GENERATOR_RUN && document->isDraft())
        document->setIsUnlisted(true);
    // A page that is not written is linked from nowhere.
    if (!document->readError().isEmpty() || m_failedSources.contains(document->fullDocumentPath()))
        document->setIsUnlisted(true);
    const auto children = document->children();
    if (children) {
        for (const auto &child : *children)
            checkVisibilityInNavigation(child);
    }
    document->refreshDescendantFlatList();
}

void ProjectSiteGenerator::generateProjectJsonPages()
{
    QtLog::debug() << "ProjectSiteGenerator::generateProjectJsonPages...";
    const QString prefix = QStringLiteral("document-list-");
    QSet<QString> written;
    const auto flatList = m_projectContext ? m_projectContext->documentFlatList() : nullptr;
    if (flatList) {
        // Each list page is made and written on its own thread: a page's
        // text depends on its documents alone. A page whose documents are all
        // unlisted is not written.
        const auto view = rootView();
        const int pageSize = ProjectContext::PAGE_SIZE;
        const size_t count = pageCount(flatList->size(), pageSize);
        std::vector<QString> names(count);
        ParallelFor(m_siteStepThreads).run(int(count), [&](int p) {
            const size_t first = size_t(p) * size_t(pageSize);
            QByteArray page = summaryPage(*flatList, first, first + size_t(pageSize), view);
            if (page.isEmpty())
                return;
            names[size_t(p)] = prefix + QStringLiteral("%1.json").arg(p + 1);
            outputSiteFile(names[size_t(p)], std::move(page));
        });
        for (const QString &name : names) {
            if (!name.isEmpty())
                written.insert(name);
        }
    } else {
        QtLog::debug() << "ProjectSiteGenerator::generateProjectJsonPages - no documents";
    }
    // After a failed write the generation fails: the earlier site is left as
    // whole as it can be, its lists included.
    if (firstWriteFailure().isEmpty())
        deleteStaleListPages(m_outputPath, prefix, written, *m_earlierFiles);
}

void ProjectSiteGenerator::generateDescendantJsonPages(const std::shared_ptr<DocumentContext> &folder)
{
    if (!folder || !m_projectContext)
        return;
    generateDescendantJsonPages(
        folder, m_projectContext->makeView(folder, QString(), outputRootOf(folder->outputPathRelativeToRoot())));
}

void ProjectSiteGenerator::generateDescendantJsonPages(const std::shared_ptr<DocumentContext> &folder,
                                                       const std::shared_ptr<const PageView> &view) const
{
    QtLog::debug() << "ProjectSiteGenerator::generateDescendantJsonPages...";
    if (!folder)
        return;
    const QString relativeFolder = FileNameConverter::toOutputFolderPath(
        QDir(m_projectPath).relativeFilePath(folder->fullDocumentPath()));
    const QString prefix = QStringLiteral("descendant-list-");
    QSet<QString> written;
    const auto descendants = folder->descendantFlatList();
    if (descendants) {
        const int pageSize = DocumentContext::PAGE_SIZE;
        const size_t count = pageCount(descendants->size(), pageSize);
        for (size_t p = 0; p < count; ++p) {
            QByteArray page = summaryPage(*descendants, p * size_t(pageSize), (p + 1) * size_t(pageSize), view);
            if (page.isEmpty())
                continue;
            const QString name = prefix + QStringLiteral("%1.json").arg(p + 1);
            outputSiteFile(relativeFolder + QLatin1Char('/') + name, std::move(page));
            written.insert(name);
        }
    } else {
        QtLog::debug() << "ProjectSiteGenerator::generateDescendantJsonPages - no descendants";
    }
    if (firstWriteFailure().isEmpty())
        deleteStaleListPages(QDir(m_outputPath).filePath(relativeFolder), prefix, written, *m_earlierFiles);
}

void ProjectSiteGenerator::generateLunrSearchableJson()
{
    QtLog::debug() << "ProjectSiteGenerator::generateLunrSearchableJson...";
    const auto flatList = m_projectContext ? m_projectContext->documentFlatList() : nullptr;
    std::vector<QByteArray> entries;
    if (flatList) {
        // Each document's entry is written out on its own thread; joined in
        // list order they read exactly as the whole array written at once.
        entries.resize(flatList->size());
        // An entry takes microseconds: a thread is worth waking only for a
        // few hundred of them (unless a thread count was set).
        ParallelFor(m_threadCount, m_threadCount > 0 ? 1 : SEARCH_ENTRIES_PER_THREAD).run(int(flatList->size()), [&](int i) {
            if (const auto &document = flatList->at(size_t(i)))
                entries[size_t(i)] = document->toSearchableJson();
        });
    } else {
        QtLog::debug() << "ProjectSiteGenerator::generateLunrSearchableJson - no documents";
    }
    // Room for the brackets, the commas and the byte-order mark put in front
    // when the file is written.
    int size = 5;
    for (const QByteArray &entry : entries)
        size += entry.size() + 1;
    QByteArray index;
    index.reserve(size);
    index += '[';
    bool first = true;
    for (QByteArray &entry : entries) {
        if (entry.isEmpty())
            continue;
        if (!first)
            index += ',';
        index += entry;
        entry = QByteArray();
        first = false;
    }
    entries.clear();
    index += ']';
    outputSiteFile(QStringLiteral("lunr-documents.json"), std::move(index));
    outputSiteFile(QStringLiteral("lunr-timestamp.txt"), QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
}

void ProjectSiteGenerator::generateSiteMapFile()
{
    // The one file of the site without a byte-order mark.
    QByteArray sitemap;
    QXmlStreamWriter xml(&sitemap);
    xml.setCodec("UTF-8");
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("urlset"));
    xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.sitemaps.org/schemas/sitemap/0.9"));
    for (const SiteMapEntry &entry : qAsConst(m_siteMapEntries)) {
        if (entry.url.contains(QStringLiteral("downloading"), Qt::CaseInsensitive))
            continue;
        xml.writeStartElement(QStringLiteral("url"));
        xml.writeTextElement(QStringLiteral("loc"), QString(entry.url).remove(QStringLiteral(".html")));
        xml.writeTextElement(QStringLiteral("lastmod"), entry.lastModified.date().toString(Qt::ISODate));
        xml.writeTextElement(QStringLiteral("changefreq"), QStringLiteral("weekly"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    QString failure;
    if (!writeGeneratedFile(QDir(m_outputPath).filePath(QStringLiteral("sitemap.xml")), sitemap, &failure))
        noteWriteFailure(failure);
}

void ProjectSiteGenerator::generateRobotsFile()
{
    QString text = QStringLiteral("User-agent: *\nDisallow: /*downloading");
    // A sitemap line needs the site's absolute address; without one it is left out.
    if (!m_baseUrl.isEmpty())
        text += QStringLiteral("\n\nSitemap: %1/sitemap.xml").arg(m_baseUrl);
    outputSiteFile(QStringLiteral("robots.txt"), text.toUtf8());
}
