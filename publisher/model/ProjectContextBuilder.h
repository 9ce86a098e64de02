#pragma once

#include "core/db/FileMetadata.h"
#include "core/db/Project.h"
#include "core/markdown/MarkdownAhead.h"
#include "core/markdown/MarkdownTypes.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/HeadingContext.h"
#include "publisher/model/ProjectContext.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CodeBlockCache;
class FileMetadataCache;
class ProjectConfigDatabase;
class SiteConfig;

// Turns a project folder into its page model: a ProjectContext with the
// site-wide values and a tree of DocumentContext records, one per folder and
// document, each document with its finished HTML, headings, title, author,
// cover, thumbnail, times, reading time, description and summary.
//
// Used on the thread that created it; it holds its own database connections.
// In structure-only mode documents are listed but never read.
class ProjectContextBuilder
{
public:
    using HeadingList = std::vector<std::shared_ptr<HeadingContext>>;

    // database: the project's database when the caller has it open already
    // (the folder's own path); else the builder opens one.
    ProjectContextBuilder(const QString &projectPath, const QString &outputPath, const Project &project,
                          std::shared_ptr<ProjectConfigDatabase> database = nullptr);
    ~ProjectContextBuilder();

    // A fresh model; the configuration (may be null) gives the site's data values.
    // The folders are listed on the calling thread; the documents are read
    // and turned into content on threadCount() threads.
    std::shared_ptr<ProjectContext> build(const std::shared_ptr<SiteConfig> &siteConfig);
    // Reads one document of a model again and puts the new record where the
    // old one was (its folder gets a new list of children). Returns the new
    // record; null when the path is no longer a document of the site, and
    // then the model must be built again.
    std::shared_ptr<DocumentContext> refreshDocument(const std::shared_ptr<ProjectContext> &context,
                                                     const std::shared_ptr<DocumentContext> &document);
    // Puts the site-wide values (the configuration's data and the project
    // database's values) into a model built before, as build() would now
    // read them; the documents stay. False when they cannot stay (they took
    // a value that changed) and the model must be built again.
    bool refreshSiteValues(const std::shared_ptr<ProjectContext> &context,
                           const std::shared_ptr<SiteConfig> &siteConfig) const;
    // How many models build() made so far.
    int buildCount() const { return m_buildCount; }
    // The project's item records, as build() last read them (and the items it
    // met since): a caller that needs them reads them here rather than again.
    std::shared_ptr<FileMetadataCache> fileMetadataCache() const { return m_fileMetadataCache; }

    // Threads that read documents; 0 (the default) means as many as the
    // machine runs at once.
    int threadCount() const { return m_threadCount; }
    // The work of a site's per-document steps is handed out by cost: a
    // document costs a fixed part (its record, its page's template and
    // file) and its bytes of text. A thread is started for every
    // COST_PER_THREAD of it, about two small documents: a thread costs a
    // wake-up and warm caches, which a couple of documents repay. So every
    // core works from some twenty documents on, and a few large documents
    // get a thread each. A thread count set explicitly is used as it is.
    static constexpr qint64 DOCUMENT_FIXED_COST = 4096;
    static constexpr qint64 COST_PER_THREAD = 12 * 1024;
    static qint64 documentCost(qint64 bytes) { return DOCUMENT_FIXED_COST + std::max<qint64>(0, bytes); }
    // The threads for documents of these costs, with `threadCount` threads
    // at most (0: as many as the machine runs at once).
    static int threadsForCosts(int threadCount, const std::vector<std::int64_t> &costs);
    // Below this summed cost (about a dozen small documents) all the work
    // stays on the calling thread: each helper costs a thread start and a
    // heap of its own, whose pages are faulted in on first use, which a
    // few small documents do not repay.
    static constexpr qint64 MIN_COST_FOR_THREADS = 96 * 1024;
    void setThreadCount(int threads) { m_threadCount = threads; }

    // The record of one folder entry, null when it is not part of the site.
    std::shared_ptr<DocumentContext> toDocumentContext(const std::shared_ptr<ProjectContext> &projectContext,
                                                       const QString &path) const;

    bool structureOnly() const { return m_structureOnly; }
    void setStructureOnly(bool structureOnly) { m_structureOnly = structureOnly; }
    // Whether listing a folder records when the project first met its entries
    // (FileMetadataCache::meet), a write to the project database. Off by
    // default: the live site, which watches that database, only reads it.
    void setRecordsFirstMeetings(bool records) { m_recordsFirstMeetings = records; }
    // Every row of the project's file table, just read and unchanged since
    // (FileRowReconciler::Result::rows): the next build() takes them in
    // place of reading the table again. Null: the build reads it.
    void setReadRecords(FileMetadata::ListPtr rows) { m_readRecords = std::move(rows); }

    // Highlighted code blocks kept between exports; null (the default): code
    // blocks are highlighted afresh.
    void setCodeBlockCache(std::shared_ptr<CodeBlockCache> cache) { m_codeBlockCache = std::move(cache); }
    // Markdown parsed ahead of the next build(), which stops it and takes a
    // result wherever the text it reads is the one parsed; later builds
    // parse everything themselves.
    void setMarkdownAhead(std::shared_ptr<MarkdownAhead> ahead) { m_markdownAhead = std::move(ahead); }
    // How many documents of the last build took the Markdown parsed ahead.
    int parsedAheadTaken() const { return m_parsedAheadTaken.load(); }

    // Root headings of a document; sub-headings hang below them by level.
    std::shared_ptr<HeadingList> headingsFromMarkdown(const QString &markdown) const;
    static std::shared_ptr<HeadingList> headingsFromHtml(const QString &html);
    // Heading records, numbered from 1 in document order, of the headings a
    // Markdown parse found.
    static std::shared_ptr<HeadingList> toHeadingList(const QVector<MarkdownHeading> &found);
    // The HTML with the heading's id, and those of all headings below it,
    // added (see HeadingAnchors).
    QString addHeadingIdToHtml(const std::shared_ptr<HeadingContext> &heading, const QString &html) const;
    // The same for every heading of a document, in one pass over the HTML;
    // cutTitle is the text of a leading heading already cut out as the title.
    QString addHeadingIdsToHtml(const HeadingList &roots, const QString &html,
                                const QString &cutTitle = QString()) const;

    // Minutes: 220 Latin words and 380 CJK characters a minute.
    double getReadingTime(const QString &html) const;
    QString getPageDescription(const QString &plainText) const;
    QString getContentSummary(const QString &plainText) const;

    static const QString DEFAULT_AUTHOR_AVATAR_PATH;
    static const QString NO_COVER;

private:
    QHash<QString, QVariant> siteValues(const std::shared_ptr<SiteConfig> &siteConfig) const;
    QList<QFileInfo> listFolder(const QString &folderPath) const;
    bool isExcluded(const QString &path) const;
    // A document to read, whether its entry is a regular file, and its size.
    struct PendingDocument
    {
        std::shared_ptr<DocumentContext> document;
        bool regularFile = false;
        qint64 size = 0;
    };
    using PendingDocuments = std::vector<PendingDocument>;
    // pending: when given, documents are listed there to be filled later
    // instead of being read now.
    std::shared_ptr<DocumentContext> toDocumentContext(const std::shared_ptr<ProjectContext> &projectContext,
                                                       const QString &path, const QFileInfo &info,
                                                       PendingDocuments *pending) const;
    void fillDocument(const std::shared_ptr<DocumentContext> &document, const QString &path, bool regularFile) const;
    // A document on its way through fillDocument: its source read
    // (readSource), its Markdown rendered, alone or together with other
    // documents', its title, heading ids, cover and thumbnail taken
    // (shapeDocument), its code blocks highlighted, alone or together with
    // other documents'; then finished (finishDocument). `toFinish` is false
    // once reading ended the work.
    struct DocumentDraft
    {
        std::shared_ptr<DocumentContext> document;
        QString path;
        QString text;
        QString html;
        QVector<MarkdownHeading> headings; // of the Markdown, once rendered
        bool markdown = false;
        bool toFinish = false;
    };
    DocumentDraft readSource(const std::shared_ptr<DocumentContext> &document, const QString &path,
                             bool regularFile) const;
    void shapeDocument(DocumentDraft &draft) const;
    void finishDocument(DocumentDraft &draft) const;
    // fillDocument of pending[first .. last-1], highlighting their code
    // blocks together.
    void fillDocuments(const PendingDocuments &pending, size_t first, size_t last) const;
    // Documents a thread fills in one go, at most: a thread takes a
    // highlighting repository once per batch instead of once per document.
    // Batches are cut by cost, a few per thread; with a thread count set
    // explicitly, batches of two.
    static constexpr int DOCUMENTS_PER_BATCH = 8;
    // Entries of the project folder a thread lists the trees of, at least.
    static constexpr int ENTRIES_PER_LISTING_THREAD = 2;
    static constexpr int BATCHES_PER_THREAD = 4;
    // getReadingTime of a text already turned into plain text.
    static double readingTimeOfPlainText(const QString &plain);
    static void placeHeading(const std::shared_ptr<HeadingContext> &heading, std::shared_ptr<HeadingContext> *previous,
                             HeadingList *roots);

    qint64 m_timestamp;
    QString m_projectPath;
    QString m_outputPath;
    Project m_project;
    // The folders whose items are no part of the site (see isExcluded).
    QStringList m_excludedFolders;
    std::shared_ptr<ProjectConfigDatabase> m_database;
    std::shared_ptr<FileMetadataCache> m_fileMetadataCache;
    bool m_structureOnly = false;
    bool m_recordsFirstMeetings = false;
    FileMetadata::ListPtr m_readRecords;
    int m_threadCount = 0;
    std::shared_ptr<CodeBlockCache> m_codeBlockCache;
    std::shared_ptr<MarkdownAhead> m_markdownAhead;
    // What was parsed ahead, read by the threads of one build's fill.
    MarkdownAhead::ParsedByPath m_parsedAhead;
    mutable std::atomic<int> m_parsedAheadTaken{0};
    int m_buildCount = 0;
};
