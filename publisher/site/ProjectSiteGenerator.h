#pragma once

#include "core/db/Project.h"
#include "publisher/site/SiteGeneratorMode.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DocumentContext;
class FileMetadataCache;
class PageView;
class ProjectConfigDatabase;
class ProjectContext;
class CodeBlockCache;
class MarkdownAhead;
class ProjectContextBuilder;
class SiteConfig;
class SiteConfigLoader;
class SiteOutputReleases;

struct SiteMapEntry
{
    QString url;
    QDateTime lastModified;
};

// Turns one project folder into a static website folder: loads the layered
// site configuration, builds the page model, writes every page, list page and
// search index with progress lines, cleans the output folder, and regenerates
// single pages for the local site server.
class ProjectSiteGenerator : public QObject
{
    Q_OBJECT
public:
    ProjectSiteGenerator(const QString &projectPath, const QString &outputPath, const QString &filesToKeep,
                         QObject *parent = nullptr);
    ~ProjectSiteGenerator() override;

    Project project() const { return m_project; }
    QString projectPath() const { return m_projectPath; }
    QString outputPath() const { return m_outputPath; }
    QString baseUrl() const { return m_baseUrl; }
    SiteGeneratorMode generatorMode() const { return m_generatorMode; }
    void setGeneratorMode(SiteGeneratorMode mode) { m_generatorMode = mode; }
    qint64 projectLastModified() const { return m_projectLastModified; }
    qint64 setProjectLastModified();
    std::shared_ptr<SiteConfig> siteConfig() const { return m_siteConfig; }
    std::shared_ptr<ProjectContext> projectContext() const { return m_projectContext; }
    const QList<SiteMapEntry> &siteMapEntries() const { return m_siteMapEntries; }

    // Refuses (and says why) an output folder that cleaning and generation
    // must never touch (see OutputFolderCheck).
    static QString unsafeOutputReason(const QString &projectPath, const QString &outputPath);

    // The output folder a generator for these folders uses: the given one,
    // made absolute, else "__output__" inside the project folder.
    static QString outputPathFor(const QString &projectPath, const QString &outputPath);
    // Why cleaning must not start, as the line that says so; empty when it
    // may. The patterns of the files to keep are checked too (and handed
    // back when asked for). Needs no generator, so a refused clean touches
    // nothing, not even the project database.
    static QString cleanRefusal(const QString &projectPath, const QString &outputPath, const QString &filesToKeep,
                                QList<QRegularExpression> *patterns = nullptr);

    // Pipeline. Both return false when the task failed.
    bool clean();
    bool generate();
    void processSiteAssetFiles(int start, int end);
    void processProjectDocuments(int start, int end);
    void processProjectResources(int start, int end);
    void processSiteCustomPages(int start, int end);

    // Classifiers over absolute paths.
    bool isSiteAssetFile(const QString &path) const;
    // The in-page designer's own files (relative to the site folder), which
    // only the run task copies: exported and published sites leave them out.
    static bool isDesignerAsset(const QString &relativePath);
    bool isProjectResource(const QString &path) const;
    bool isSiteCustomPage(const QString &path) const;
    static bool isProjectDocument(const QString &projectPath, const QString &outputPath, const Project &project,
                                  const QString &path);
    // The same for an entry whose file facts were read already.
    static bool isProjectDocument(const QString &projectPath, const QString &outputPath, const Project &project,
                                  const QFileInfo &info);
    bool isProjectResource(const QFileInfo &info) const;
    // Names, in the output, each entry of the project whose name is not
    // UTF-8: Qt's listings leave it out, so the site has no page or copy of it.
    void reportUnreadableNames() const;

    // Single outputs, for the local site server.
    void cleanSiteAssetFileOutput(const QString &relativePath);
    void cleanSiteCustomTemplateOutput(const QString &relativePath);
    void cleanProjectDocumentOutput(const QString &sourcePath);
    void cleanProjectResourceOutput(const QString &sourcePath);
    // Pages of the run task made again after changes: the page model is kept
    // and only the named documents are read again, unless documents were
    // added, renamed or removed (markStructureChanged); the site
    // configuration is loaded again only after other changes to the site
    // (markSiteChanged) or to the project database (markDatabaseChanged).
    void processLiveSourceFile(const QString &path);
    void processLiveSourceFiles(const QSet<QString> &paths);
    void markStructureChanged() { m_structureChanged = true; }
    void markSiteChanged() { m_siteChanged = true; }
    // The project database changed (a designer edit): the configuration and
    // the site-wide values the page model read from the database are read
    // again before the next pages are made.
    void markDatabaseChanged() { m_databaseChanged = true; }

    // Writes one text file of the site; an earlier file at its place is
    // replaced only by a complete new one. failure, where given, gets the line
    // that names the file and says why it could not be written.
    bool outputStringContent(const QString &rootDir, const QString &relativePath, const QString &content,
                             QString *failure = nullptr) const;
    // The same for a text already in UTF-8.
    bool outputUtf8Content(const QString &rootDir, const QString &relativePath, QByteArray utf8,
                           QString *failure = nullptr) const;
    // The file a relative output path names below the root folder; empty when
    // the path leaves that folder (an absolute path, "..", a name that
    // normalises to nothing) or names the folder itself.
    static QString outputFilePath(const QString &rootDir, const QString &relativePath);

    // One page or file at a time.
    void processSiteAssetFile(const QString &relativePath, const QString &sourcePath);
    QString processProjectDocument(const QString &sourcePath);
    void processProjectResource(const QString &sourcePath);
    void processSiteCustomPage(const QString &relativePath, const QString &sourcePath, bool refresh);

    // Document pages: template choice and post-processing of rendered pages.
    QString searchContentTemplate(const QString &path);
    QString searchDirectoryTemplate(const QString &path);
    QString findDefaultContentTemplate(const std::shared_ptr<const SiteConfig> &siteConfig,
                                       const QString &path) const;
    QString findDefaultDirectoryTemplate(const std::shared_ptr<const SiteConfig> &siteConfig,
                                         const QString &path) const;
    // The default content template of a document (see findDefaultContentTemplate),
    // kept per folder for the loaded configuration.
    QString defaultContentTemplate(const QString &path);
    // Deeper keys (more "/") first, then case-insensitive alphabetical order.
    static bool compareContentTemplateRelativePath(const QString &first, const QString &second);

    // Rewrites link and image addresses of a page to the names of the website.
    QString convertLinkPaths(const QString &sourcePath, const QString &html) const;
    static QString convertLinkPaths(const QString &projectPath, SiteGeneratorMode mode, const QString &sourcePath,
                                    const QString &html);
    static QString generatePageTitle(const QString &sourcePath, const QString &html);
    static QString generatePageTitle(const QString &sourcePath, bool sourceIsFolder, const QString &html);
    static QString adjustGFMTaskLists(const QString &html);
    static QString injectDocLayoutConfig(const QString &html);
    // siteKey: names the project and the folder its site is served from
    // (siteKey()), for what the designer keeps in the browser for the site.
    static QString injectRunningModeConfig(const QString &html, const QString &sourceFile, qint64 projectLastModified,
                                           bool isContentPage, bool isDirectoryPage, const QString &pageTemplate,
                                           const QString &siteKey = QString());
    // A name of this project and its site folder that tells them from those
    // of any other project served on the same address, and says nothing of
    // their paths.
    QString siteKey() const;
    static QString removeDataAttributes(const QString &html);
    static QString extractCustomPageDescription(const QString &html);

    // Reading a custom page whose source is still empty (being written) is
    // retried this many times, waiting this long before each retry.
    static constexpr int CUSTOM_PAGE_READ_RETRIES = 50;
    static constexpr int CUSTOM_PAGE_RETRY_WAIT_MS = 100;
    int customPageRetryWait() const { return m_customPageRetryWaitMs; }
    void setCustomPageRetryWait(int milliseconds) { m_customPageRetryWaitMs = milliseconds; }

    // Visibility, list pages, search index, sitemap and robots file.
    void checkVisibilityInNavigation();
    void checkVisibilityInNavigation(const std::shared_ptr<DocumentContext> &document);
    void generateProjectJsonPages();
    void generateDescendantJsonPages(const std::shared_ptr<DocumentContext> &folder);
    void generateLunrSearchableJson();
    void generateSiteMapFile();
    void generateRobotsFile();

    // Pages (documents and custom pages) that failed during the last generation.
    int failedDocumentCount() const { return m_failedDocuments; }
    // The first file of the last generation that could not be written or
    // copied, as the line that names it and the reason; empty when none.
    QString firstWriteFailure() const;

    // Threads that read documents and render pages; 0 (the default) means as
    // many as the machine runs at once. The output is the same for any count.
    int threadCount() const { return m_threadCount; }
    void setThreadCount(int threads);
    // Highlighted code blocks kept between exports (see CodeBlockCache);
    // none by default.
    void setCodeBlockCache(std::shared_ptr<CodeBlockCache> cache);
    // Markdown of the project parsed while the next generation starts up
    // (see ProjectContextBuilder::setMarkdownAhead).
    void setMarkdownAhead(std::shared_ptr<MarkdownAhead> ahead);
    // How many page models were built and site configurations loaded so far.
    int modelBuildCount() const;
    int configLoadCount() const { return m_configLoads; }

private:
    // Brings the project's rows in line with its files (FileRowReconciler);
    // false when the judgement could not be made or stored.
    bool reconcileRows();
    QString siteDir() const;
    // Where a project resource is copied to (and deleted from) in the output.
    QString resourceOutputPath(const QString &sourcePath) const;
    // Project files below a folder, hidden entries and links to folders left out.
    QFileInfoList walkProjectFiles() const;
    // The documents the documents step renders, in walk order.
    QStringList projectDocumentPaths() const;
    // An entry of the walk that is a document of the site, drafts included.
    bool isWalkedDocument(const QFileInfo &entry) const;
    // Decides which source writes each page: the site's custom pages first,
    // then the documents in walk order; a later source whose page is taken
    // fails, and so does a document that could not be read.
    void claimPages(const QStringList &documents);
    QString displayedSource(const QString &sourcePath) const;
    void reloadSiteModel();
    // Loads the site configuration; the page renderers start afresh with it.
    void loadSiteConfig();
    // The configuration and the page model, each made only when missing;
    // checkVisibility: which documents are listed is decided at once.
    void ensureSiteModel(bool checkVisibility = true);
    // Every page's document by its source path, for the model in use.
    void indexDocuments();
    std::shared_ptr<DocumentContext> documentByPath(const QString &path) const;
    static int stepPercent(int start, int end, int index, int count);
    static void logStepProgress(int start, int end, int index, int count, const QString &text);

    // Rendering of site pages: each thread that renders borrows a renderer
    // with its own partial loader and parsed templates; the stock starts
    // afresh with each loaded site configuration.
    struct PageRenderer;
    class RendererStock;
    QString renderSitePage(const QString &templateKey, const QString &templateText,
                           const std::shared_ptr<const PageView> &view, QString *error) const;
    // The outcome of one document page, made on any thread and taken in by
    // the coordinating thread (failure report, sitemap entry) in page order.
    struct DocumentPage
    {
        QString pagePath;
        SiteMapEntry siteMapEntry;
        QString failure;
        bool valid = false;    // a document of the model
        bool rendered = false; // rendered, whether written or not
        // A custom page rendered ahead: its text, written when taken in.
        QString html;
    };
    struct DocumentJob
    {
        std::shared_ptr<DocumentContext> document;
        QString templateKey;
        QString templateText;
        // A folder's list files are written apart from its page.
        bool listsWrittenApart = false;
    };
    DocumentJob prepareDocumentJob(const QString &sourcePath);
    DocumentPage renderDocumentPage(const DocumentJob &job) const;
    void takeInDocumentPage(const QString &sourcePath, const DocumentPage &page);
    // One custom page, rendered and written on any thread; taken in like a
    // document's page.
    DocumentPage renderCustomPage(const QString &relativePath, const QString &sourcePath) const;
    // The same in two parts: the page rendered (its text kept in the
    // outcome), then written.
    DocumentPage composeCustomPage(const QString &relativePath, const QString &sourcePath) const;
    void writeCustomPage(DocumentPage *page) const;
    // The custom pages only read the page model, and one of them may list
    // every document (a table of contents): they are rendered ahead on a
    // thread of their own beside the documents' pages, and written in their
    // step. A document that fails meanwhile is left out of every list: the
    // pages rendered ahead are dropped and rendered again in their step.
    void startCustomPages();
    void waitForCustomPages();
    void dropCustomPages();
    std::thread m_customPagesAhead;
    // What the pages rendered ahead were made from.
    QHash<QString, QString> m_customPageSources;
    QStringList m_customPageKeys;
    const SiteConfig *m_customPagesConfig = nullptr;
    const ProjectContext *m_customPagesModel = nullptr;
    std::vector<DocumentPage> m_customPagesRendered;
    // Writes the list files and the search index on a thread of their own
    // (on the calling thread when the generator runs one thread), and waits
    // for them.
    void startListFiles();
    void waitForListFiles();
    // The threads for the steps of a generation that are not weighed
    // document by document (the list files beside the pages, the custom
    // pages): the thread count set, else one for a site whose documents cost
    // too little to share out, else 0 (as many as the machine runs).
    int siteStepThreads() const;
    std::thread m_listFiles;
    // Renders and writes the documents' pages on the worker threads.
    void renderDocumentPages(const QStringList &documents, int start, int end, bool report);
    void generateDescendantJsonPages(const std::shared_ptr<DocumentContext> &folder,
                                     const std::shared_ptr<const PageView> &view) const;
    // The view of a page that shows no document, at the site root.
    std::shared_ptr<const PageView> rootView() const;
    QString outputRootOf(const QString &pagePath) const;
    // Counts and reports a page that is not written (once per source); it
    // is left out of every list from then on.
    void reportFailedDocument(const QString &sourcePath, const QString &reason);
    QString directoryPageDescription(const std::shared_ptr<DocumentContext> &folder) const;
    // A project file reached through a symbolic link whose target lies
    // outside the project folder.
    bool linksOutOfProject(const QString &sourcePath) const;
    bool writeGeneratedFile(const QString &target, const QByteArray &bytes, QString *failure) const;
    // A text file of the site, whose failure fails the generation.
    bool outputSiteFile(const QString &relativePath, QByteArray utf8) const;
    // Keeps the first failure of a generation; any thread may call it.
    void noteWriteFailure(const QString &failure) const;
    // Output folders a step already made or found, so that each is asked for
    // once per step; the copies of a step run on several threads.
    class KnownFolders
    {
    public:
        bool contains(const QString &folder) const
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            return m_folders.contains(folder);
        }
        void insert(const QString &folder)
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_folders.insert(folder);
        }

    private:
        mutable std::mutex m_mutex;
        QSet<QString> m_folders;
    };
    bool copySiteFile(const QString &operation, const QString &sourcePath, const QString &outputFile,
                      KnownFolders *knownFolders = nullptr) const;
    // The copies of the asset and resource steps, which ask for the project
    // folder once for all their files.
    void copySiteAsset(const QString &relativePath, const QString &sourcePath, KnownFolders *knownFolders);
    void copyProjectResource(const QString &sourcePath, KnownFolders *knownFolders);
    // copy(i) for the `count` files of a step, side by side, with the step's
    // progress told in their order.
    void copyStepFiles(int count, const std::function<void(int, KnownFolders *)> &copy, int start, int end,
                       const QString &text);

    std::shared_ptr<ProjectConfigDatabase> m_projectDb;
    Project m_project;
    QString m_baseUrl;
    QString m_projectPath;
    // During a generation: the project folder with its links resolved.
    QString m_canonicalProjectPath;
    QString m_outputPath;
    QString m_filesToKeep;
    SiteGeneratorMode m_generatorMode = SITE_GENERATOR_EXPORT;
    qint64 m_projectLastModified = 0;
    std::shared_ptr<SiteConfig> m_siteConfig;
    std::shared_ptr<ProjectContext> m_projectContext;
    std::shared_ptr<SiteConfigLoader> m_configLoader;
    std::shared_ptr<ProjectContextBuilder> m_contextBuilder;
    std::shared_ptr<FileMetadataCache> m_metadataCache;
    QString m_globalContentTemplateName;
    QString m_globalDirectoryTemplateName;
    // An unset project-wide template is remembered too: without the flags the
    // database would be asked again for every page.
    bool m_globalContentTemplateLoaded = false;
    bool m_globalDirectoryTemplateLoaded = false;
    // Folder -> its documents' default content template.
    QHash<QString, QString> m_defaultContentTemplates;
    const SiteConfig *m_defaultTemplatesConfig = nullptr;
    QList<SiteMapEntry> m_siteMapEntries;
    int m_failedDocuments = 0;
    mutable std::mutex m_writeFailureLock;
    mutable QString m_writeFailure;
    // Sources of pages that are not written, and those already reported.
    QSet<QString> m_failedSources;
    QSet<QString> m_reportedFailures;
    // Page path -> the source that writes it; source -> why it may not.
    QHash<QString, QString> m_pageClaims;
    QHash<QString, QString> m_pageConflicts;
    // The percentage of the last progress line, kept by failure lines.
    int m_progressPercent = 0;
    std::shared_ptr<RendererStock> m_renderers;
    // Frees the files that the writes replaced while the export goes on.
    std::unique_ptr<SiteOutputReleases> m_earlierFiles;
    QHash<QString, std::shared_ptr<DocumentContext>> m_documentIndex;
    int m_threadCount = 0;
    int m_siteStepThreads = 0;
    int m_configLoads = 0;
    bool m_structureChanged = false;
    bool m_siteChanged = false;
    bool m_databaseChanged = false;
    // Reads the named documents of the model again (see processLiveSourceFiles).
    void refreshDocuments(const QSet<QString> &paths);
    // The project's files, walked once per generation, and what the walk
    // found of them (see generate()).
    struct ProjectWalk
    {
        QFileInfoList entries;
        // Documents (drafts included) and resources, in walk order.
        QStringList documents;
        QStringList resources;
        // Names not in UTF-8, relative to the project (see reportUnreadableNames).
        QStringList unreadableNames;
    };
    ProjectWalk m_walk;
    bool m_walkKept = false;
    // The documents whose pages the generation claimed.
    QStringList m_documentPaths;
    QStringList unreadableNames(const QFileInfoList &walk) const;
    void reportUnreadableNames(const QStringList &shownNames) const;
    int m_customPageRetryWaitMs = CUSTOM_PAGE_RETRY_WAIT_MS;
};
