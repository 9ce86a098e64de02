#include "ProjectSiteGenerator.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/FileMarks.h"
#include "core/db/FileMetadataCache.h"
#include "core/db/FileRowReconciler.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/ByteNames.h"
#include "core/files/FileDerivatives.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "core/process/ProcessMessage.h"
#include "core/settings/PreferencesData.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/SiteConfig.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/OutputFolderCheck.h"
#include "publisher/site/SiteConfigLoader.h"
#include "publisher/site/SiteFiles.h"
#include "publisher/site/SiteOutputFile.h"
#include "utils/QtLog.h"
#include "utils/thread/ParallelFor.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <future>

namespace {
const QString SITE_DIR_NAME = QStringLiteral("__site__");
const QString OUTPUT_DIR_NAME = QStringLiteral("__output__");
// A copy is a few system calls: a thread takes at least two.
constexpr int COPIES_PER_THREAD = 2;

bool isInsideFolder(const QString &folder, const QString &path)
{
    return !folder.isEmpty() && FileUtils::isParent(folder, path);
}

// Folders given relative to the working directory are made absolute once:
// every path met while walking the project is absolute, and the tests of
// what lies inside the project or the output compare against them.
QString absoluteFolder(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void walk(const QString &dir, QFileInfoList &out)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &info : entries) {
        if (info.isDir()) {
            // Linked folders are never followed: they may lead out of the
            // project or back into it.
            if (info.isSymLink())
                continue;
            out << info;
            walk(info.absoluteFilePath(), out);
        } else {
            out << info;
        }
    }
}
} // namespace

ProjectSiteGenerator::ProjectSiteGenerator(const QString &projectPath, const QString &outputPath,
                                           const QString &filesToKeep, QObject *parent)
    : QObject(parent)
    , m_projectDb(ProjectConfigDatabase::create(absoluteFolder(projectPath)))
    , m_projectPath(absoluteFolder(projectPath))
    , m_outputPath(absoluteFolder(outputPath))
    , m_filesToKeep(filesToKeep)
    , m_projectLastModified(QDateTime::currentMSecsSinceEpoch())
    , m_earlierFiles(std::make_unique<SiteOutputReleases>())
{
    // One database object serves the generator and its parts: each opening
    // checks the tables again.
    m_configLoader = std::make_shared<SiteConfigLoader>(m_projectPath, &m_generatorMode, m_projectDb);
    m_outputPath = outputPathFor(m_projectPath, m_outputPath);
    m_project = AppConfigDatabase::instance()->projectDao.findByFullPath(m_projectPath);
    m_contextBuilder = std::make_shared<ProjectContextBuilder>(m_projectPath, m_outputPath, m_project, m_projectDb);
    // The model's builder reads every item record of the project at each
    // build: the generator asks the same records.
    m_metadataCache = m_contextBuilder->fileMetadataCache();

    if (!m_project.customDomain().isEmpty())
        m_baseUrl = QStringLiteral("https://") + m_project.customDomain();
    else if (!m_project.subdomain().isEmpty())
        m_baseUrl = QStringLiteral("https://") + m_project.subdomain();
}

ProjectSiteGenerator::~ProjectSiteGenerator()
{
    waitForListFiles();
    waitForCustomPages();
}

qint64 ProjectSiteGenerator::setProjectLastModified()
{
    m_projectLastModified = QDateTime::currentMSecsSinceEpoch();
    return m_projectLastModified;
}

bool ProjectSiteGenerator::reconcileRows()
{
    FileRowReconciler reconciler(m_projectDb->fileMetadataDao);
    QStringList leftOut{siteDir(), m_outputPath};
    if (m_project.isValid()) {
        for (const QString &output : {m_project.siteOutputPath(), m_project.pdfOutputPath()}) {
            if (!output.isEmpty())
                leftOut << absoluteFolder(output);
        }
    }
    reconciler.setLeftOutFolders(leftOut);
    const FileRowReconciler::Result result = reconciler.reconcile();
    QtLog::debug() << "ProjectSiteGenerator::reconcileRows - moved=" << result.moves.size() << ", met=" << result.met
                   << ", ok=" << result.ok;
    if (!result.ok)
        return false;
    // The tab of a moved document opens at its new path next time.
    for (const FileRowReconciler::Move &move : result.moves)
        AppConfigDatabase::instance()->projectFileDao.carryToPath(move.from, move.to);
    // The model is built next, from the very rows just read.
    m_contextBuilder->setReadRecords(result.rows);
    return true;
}

QString ProjectSiteGenerator::siteDir() const
{
    return QDir(m_projectPath).filePath(SITE_DIR_NAME);
}

QFileInfoList ProjectSiteGenerator::walkProjectFiles() const
{
    // The entries keep what the listing read about them: asking again
    // whether one is a folder or a link costs nothing.
    if (m_walkKept)
        return m_walk.entries;
    QFileInfoList entries;
    walk(m_projectPath, entries);
    return entries;
}

void ProjectSiteGenerator::reloadSiteModel()
{
    loadSiteConfig();
    m_projectContext = m_contextBuilder->build(m_siteConfig);
    indexDocuments();
    checkVisibilityInNavigation();
}

void ProjectSiteGenerator::ensureSiteModel(bool checkVisibility)
{
    if (!m_siteConfig)
        loadSiteConfig();
    if (!m_projectContext) {
        m_projectContext = m_contextBuilder->build(m_siteConfig);
        indexDocuments();
        if (checkVisibility)
            checkVisibilityInNavigation();
    }
}

void ProjectSiteGenerator::indexDocuments()
{
    m_documentIndex.clear();
    if (!m_projectContext || !m_projectContext->documents())
        return;
    std::vector<std::shared_ptr<DocumentContext>> stack(m_projectContext->documents()->begin(),
                                                        m_projectContext->documents()->end());
    while (!stack.empty()) {
        const auto document = stack.back();
        stack.pop_back();
        if (!document)
            continue;
        m_documentIndex.insert(document->fullDocumentPath(), document);
        if (const auto children = document->children())
            stack.insert(stack.end(), children->begin(), children->end());
    }
}

std::shared_ptr<DocumentContext> ProjectSiteGenerator::documentByPath(const QString &path) const
{
    return m_documentIndex.value(path);
}

void ProjectSiteGenerator::setCodeBlockCache(std::shared_ptr<CodeBlockCache> cache)
{
    m_contextBuilder->setCodeBlockCache(std::move(cache));
}

void ProjectSiteGenerator::setMarkdownAhead(std::shared_ptr<MarkdownAhead> ahead)
{
    m_contextBuilder->setMarkdownAhead(std::move(ahead));
}

void ProjectSiteGenerator::setThreadCount(int threads)
{
    m_threadCount = threads;
    m_contextBuilder->setThreadCount(threads);
}

int ProjectSiteGenerator::modelBuildCount() const
{
    return m_contextBuilder->buildCount();
}

int ProjectSiteGenerator::stepPercent(int start, int end, int index, int count)
{
    return count > 0 ? start + static_cast<int>(std::trunc(double(index) * (end - start) / count)) : end;
}

void ProjectSiteGenerator::logStepProgress(int start, int end, int index, int count, const QString &text)
{
    ProcessMessage::logProgress(stepPercent(start, end, index, count), text.arg(index).arg(count));
}

QString ProjectSiteGenerator::unsafeOutputReason(const QString &projectPath, const QString &outputPath)
{
    return OutputFolderCheck::unsafeReason(projectPath, outputPath, QDir::homePath());
}

QString ProjectSiteGenerator::outputPathFor(const QString &projectPath, const QString &outputPath)
{
    const QString output = absoluteFolder(outputPath);
    return output.isEmpty() ? QDir(absoluteFolder(projectPath)).filePath(OUTPUT_DIR_NAME) : output;
}

QString ProjectSiteGenerator::cleanRefusal(const QString &projectPath, const QString &outputPath,
                                           const QString &filesToKeep, QList<QRegularExpression> *patterns)
{
    const QString output = outputPathFor(projectPath, outputPath);
    const QString reason = unsafeOutputReason(projectPath, output);
    if (!reason.isEmpty()) {
        QtLog::critical() << "[Clean] Refused to clean " << output << ": " << reason;
        return tr("Refused to clean the output directory %1: %2").arg(output, reason);
    }
    // Every pattern is checked before anything is deleted: a pattern that
    // cannot be read would keep nothing.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList parts = filesToKeep.split(separators, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(part));
        if (!pattern.isValid()) {
            QtLog::critical() << "[Clean] Invalid pattern of files to keep: " << part
                              << ", error=" << pattern.errorString();
            return tr("Refused to clean the output directory %1: the pattern of files to keep \"%2\" is not valid")
                .arg(output, part);
        }
        if (patterns)
            patterns->append(pattern);
    }
    return {};
}

bool ProjectSiteGenerator::clean()
{
    QList<QRegularExpression> patterns;
    const QString refusal = cleanRefusal(m_projectPath, m_outputPath, m_filesToKeep, &patterns);
    if (!refusal.isEmpty()) {
        ProcessMessage::logDone(refusal);
        return false;
    }

    QDir outputDir(m_outputPath);
    if (!outputDir.exists()) {
        QtLog::info() << "[Clean] The output directory doesn't exist";
        return true;
    }

    if (m_filesToKeep.isEmpty()) {
        if (outputDir.removeRecursively()) {
            QtLog::info() << "[Clean] Deleted the output directory recursively";
            return true;
        }
        QtLog::critical() << "[Clean] Failed to delete the output directory recursively";
        ProcessMessage::logDone(tr("Failed to clean the output directory %1: %2")
                                    .arg(m_outputPath, tr("some of its files could not be deleted")));
        return false;
    }

    QString firstFailure;
    QString keptFolder;
    QDirIterator it(m_outputPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Looked at afresh: the iterator's own record predates the deletion
        // of a folder that held the entry.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue; // inside a folder deleted a moment ago
        const QString relative = outputDir.relativeFilePath(path);
        bool keep = !keptFolder.isEmpty() && FileUtils::isParent(keptFolder, path);
        if (!keep) {
            const bool isFolder = info.isDir() && !info.isSymLink();
            for (const QRegularExpression &pattern : patterns) {
                if (pattern.match(relative).hasMatch()
                    || (isFolder && pattern.match(relative + QLatin1Char('/')).hasMatch())) {
                    keep = true;
                    if (isFolder)
                        keptFolder = path;
                    break;
                }
            }
        }
        if (!keep) {
            if (info.isDir() && !info.isSymLink()) {
                if (QDir(path).removeRecursively()) {
                    QtLog::info() << "[Clean] Deleted folder recursively: " << path;
                } else {
                    QtLog::critical() << "[Clean] Failed to delete folder: " << path;
                    if (firstFailure.isEmpty())
                        firstFailure = path;
                }
            } else if (QFile::remove(path)) {
                QtLog::info() << "[Clean] Deleted file: " << path;
            } else {
                QtLog::critical() << "[Clean] Failed to delete file: " << path;
                if (firstFailure.isEmpty())
                    firstFailure = path;
            }
        }
        QtLog::debug() << "ProjectSiteGenerator::clean - keep=" << (keep ? "true" : "false")
                       << ", outputFile=" << path;
    }
    if (!firstFailure.isEmpty()) {
        ProcessMessage::logDone(tr("Failed to clean the output directory %1: %2")
                                    .arg(m_outputPath, tr("%1 could not be deleted").arg(firstFailure)));
        return false;
    }
    return true;
}

bool ProjectSiteGenerator::generate()
{
    if (!QFileInfo(m_projectPath).isDir()) {
        ProcessMessage::logDone(tr("Project folder doesn't exist"));
        return false;
    }
    // Without the project's metadata drafts would be published.
    const QString databaseProblem = ProjectConfigDatabase::checkDatabaseFile(m_projectPath);
    if (!databaseProblem.isEmpty()) {
        ProcessMessage::logDone(tr("The project database %1 cannot be used: %2")
                                    .arg(ProjectConfigDatabase::getDatabaseFile(m_projectPath), databaseProblem));
        return false;
    }
    // The site's files would land among the project's own and overwrite them.
    const QString unsafe = unsafeOutputReason(m_projectPath, m_outputPath);
    if (!unsafe.isEmpty()) {
        QtLog::critical() << "ProjectSiteGenerator::generate - Refused output directory: " << m_outputPath
                          << ", reason=" << unsafe;
        ProcessMessage::logDone(tr("Refused to write the site into the output directory: %1").arg(unsafe));
        return false;
    }
    // Without its root folder not one file of the site can be written.
    if (!QFileInfo(m_outputPath).isDir()) {
        if (!QDir().mkpath(m_outputPath)) {
            QtLog::critical() << "ProjectSiteGenerator::generate - Failed to create directory: " << m_outputPath;
            ProcessMessage::logDone(tr("Failed to create the output directory: %1").arg(m_outputPath));
            return false;
        }
        m_earlierFiles->noteMadeFolder(m_outputPath);
    }
    // Every generation writes its own sitemap.
    m_siteMapEntries.clear();
    m_failedDocuments = 0;
    m_failedSources.clear();
    m_reportedFailures.clear();
    m_progressPercent = 0;
    {
        std::lock_guard<std::mutex> lock(m_writeFailureLock);
        m_writeFailure.clear();
    }

    const bool runMode = m_generatorMode == SITE_GENERATOR_RUN;
    // An export records the documents it meets first; the live site watches
    // the project database and leaves it to the program.
    m_contextBuilder->setRecordsFirstMeetings(!runMode);
    // Before anything is read, which row each file is: files renamed or
    // moved while no program was looking (a checkout, a pull) keep their
    // marks, so a draft stays out of the site whatever happened to its name.
    // Rows the database did not take the judgement into are known to be
    // stale (a draft renamed would be published under its new name): the
    // export stops.
    if (!runMode && !reconcileRows()) {
        QtLog::critical() << "ProjectSiteGenerator::generate - the judgement of the rows was not stored, project="
                          << m_projectPath;
        ProcessMessage::logDone(tr("The project database %1 did not take the changes found in the project's files, "
                                   "so the site was not exported: its rows would not match the files.")
                                    .arg(ProjectConfigDatabase::getDatabaseFile(m_projectPath)));
        return false;
    }
    // Read once here, before pages are rendered on several threads.
    PreferencesData::get();
    // Documents and resources come from one walk of the project, which
    // needs no model: it is made, and its entries sorted out, meanwhile.
    std::future<ProjectWalk> walked = std::async(std::launch::async, [this] {
        ProjectWalk walk;
        walk.entries = walkProjectFiles();
        for (const QFileInfo &entry : qAsConst(walk.entries)) {
            if (isWalkedDocument(entry))
                walk.documents << entry.absoluteFilePath();
            if (isProjectResource(entry))
                walk.resources << entry.absoluteFilePath();
        }
        walk.unreadableNames = unreadableNames(walk.entries);
        return walk;
    });
    // One configuration and one page model serve the whole generation; the
    // pages only read the model. Which documents are listed is decided once
    // the pages are claimed.
    m_siteConfig.reset();
    m_projectContext.reset();
    ensureSiteModel(false);
    m_walk = walked.get();
    m_walkKept = true;
    reportUnreadableNames(m_walk.unreadableNames);
    // Resolved once for the files copied from the project.
    m_canonicalProjectPath = QFileInfo(m_projectPath).canonicalFilePath();
    struct WalkRelease
    {
        ProjectSiteGenerator *generator;
        ~WalkRelease()
        {
            generator->m_walkKept = false;
            generator->m_walk = ProjectWalk();
            generator->m_canonicalProjectPath.clear();
        }
    } walkRelease{this};
    m_documentPaths = runMode ? QStringList() : projectDocumentPaths();
    claimPages(m_documentPaths);
    checkVisibilityInNavigation();
    m_siteStepThreads = siteStepThreads();
    // The list files and the search index only read the page model: they are
    // written meanwhile on a thread of their own, and waited for before the
    // model may change (a failed page, the custom pages).
    startListFiles();
    startCustomPages();

    ProcessMessage::logProgress(0, tr("Processing site assets..."));
    processSiteAssetFiles(0, 25);
    if (!runMode) {
        ProcessMessage::logProgress(25, tr("Processing project documents..."));
        processProjectDocuments(25, 50);
    }
    const int resourcesStart = runMode ? 25 : 50;
    const int customStart = runMode ? 50 : 75;
    ProcessMessage::logProgress(resourcesStart, tr("Processing project resources..."));
    processProjectResources(resourcesStart, customStart);
    waitForListFiles();
    ProcessMessage::logProgress(customStart, tr("Processing custom pages..."));
    processSiteCustomPages(customStart, 95);
    dropCustomPages();

    generateSiteMapFile();
    generateRobotsFile();
    // The export ends once the files it replaced are freed.
    m_earlierFiles->wait();

    // A site with a file missing or left from an earlier export is no
    // complete site: the first file that could not be written says why.
    const QString writeFailure = firstWriteFailure();
    if (!writeFailure.isEmpty()) {
        ProcessMessage::logDone(writeFailure);
        return false;
    }
    if (m_failedDocuments > 0) {
        ProcessMessage::logDone(tr("%1 page(s) could not be written").arg(m_failedDocuments));
        return false;
    }
    return true;
}

void ProjectSiteGenerator::processSiteAssetFiles(int start, int end)
{
    if (!m_siteConfig)
        loadSiteConfig();
    const QHash<QString, QString> assets = m_siteConfig->assetFiles();
    const QStringList relativePaths = assets.keys();
    const QStringList sourcePaths = assets.values();
    const bool projectThere = QFileInfo(m_projectPath).isDir();
    copyStepFiles(
        assets.size(),
        [&](int i, KnownFolders *knownFolders) {
            if (projectThere)
                copySiteAsset(relativePaths.at(i), sourcePaths.at(i), knownFolders);
        },
        start, end, tr("Processing site assets...[%1/%2]"));
}

void ProjectSiteGenerator::copyStepFiles(int count, const std::function<void(int, KnownFolders *)> &copy, int start,
                                         int end, const QString &text)
{
    KnownFolders knownFolders;
    int index = 0;
    ParallelFor(m_siteStepThreads, COPIES_PER_THREAD)
        .run(
            count, [&](int i) { copy(i, &knownFolders); },
            [&](int) { logStepProgress(start, end, ++index, count, text); });
    ProcessMessage::logProgress(end, text.arg(index).arg(count));
}

QStringList ProjectSiteGenerator::projectDocumentPaths() const
{
    QStringList documents;
    if (!m_walkKept) {
        for (const QFileInfo &entry : walkProjectFiles()) {
            if (isWalkedDocument(entry))
                documents << entry.absoluteFilePath();
        }
    } else {
        documents = m_walk.documents;
    }
    if (m_generatorMode == SITE_GENERATOR_RUN)
        return documents;
    QStringList published;
    published.reserve(documents.size());
    for (const QString &path : qAsConst(documents)) {
        if (!FileMarks::of(path, *m_metadataCache).isDraft())
            published << path;
    }
    return published;
}

bool ProjectSiteGenerator::isWalkedDocument(const QFileInfo &entry) const
{
    // The page model leaves a link out of the project out, with a warning.
    if (entry.isSymLink() && SiteFiles::linksOutOf(entry.absoluteFilePath(), m_projectPath))
        return false;
    return isProjectDocument(m_projectPath, m_outputPath, m_project, entry);
}

QString ProjectSiteGenerator::displayedSource(const QString &sourcePath) const
{
    if (FileUtils::isParent(m_projectPath, sourcePath))
        return QDir(m_projectPath).relativeFilePath(sourcePath);
    return tr("the built-in page %1").arg(QFileInfo(sourcePath).fileName());
}

void ProjectSiteGenerator::claimPages(const QStringList &documents)
{
    m_pageClaims.clear();
    m_pageConflicts.clear();
    if (m_siteConfig) {
        const QHash<QString, QString> pages = m_siteConfig->customPages();
        QStringList keys = pages.keys();
        keys.sort();
        for (const QString &key : keys)
            m_pageClaims.insert(QDir::cleanPath(key), pages.value(key));
    }
    if (!m_projectContext)
        return;
    for (const QString &path : documents) {
        const auto document = documentByPath(path);
        if (!document)
            continue;
        if (!document->readError().isEmpty()) {
            m_failedSources.insert(path);
            continue;
        }
        const QString page = QDir::cleanPath(document->outputPathRelativeToRoot());
        const auto claimed = m_pageClaims.constFind(page);
        if (claimed == m_pageClaims.constEnd()) {
            m_pageClaims.insert(page, path);
            continue;
        }
        m_pageConflicts.insert(path, tr("its page %1 is already the page of %2").arg(page, displayedSource(*claimed)));
        m_failedSources.insert(path);
    }
}

void ProjectSiteGenerator::processProjectDocuments(int start, int end)
{
    QElapsedTimer timer;
    timer.start();
    ensureSiteModel();
    // The documents the pages were claimed for, when the walk is kept.
    const QStringList documents = m_walkKept ? m_documentPaths : projectDocumentPaths();
    const int failuresBefore = m_failedSources.size();
    const int siteMapBefore = m_siteMapEntries.size();
    renderDocumentPages(documents, start, end, true);

    // Pages written before a document failed list it, and so do the list
    // files and the custom pages rendered ahead: all of them are made again
    // without it.
    if (m_failedSources.size() > failuresBefore) {
        waitForListFiles();
        dropCustomPages();
        checkVisibilityInNavigation();
        generateProjectJsonPages();
        generateLunrSearchableJson();
        m_siteMapEntries.erase(m_siteMapEntries.begin() + siteMapBefore, m_siteMapEntries.end());
        QStringList written;
        for (const QString &path : documents) {
            if (!m_failedSources.contains(path))
                written << path;
        }
        renderDocumentPages(written, start, end, false);
    }
    QtLog::debug() << "ProjectSiteGenerator::processProjectDocuments - time spent: " << timer.elapsed() << " msecs";
}

void ProjectSiteGenerator::startListFiles()
{
    waitForListFiles();
    const auto write = [this] {
        generateProjectJsonPages();
        generateLunrSearchableJson();
    };
    if (ParallelFor(m_siteStepThreads).threadCount() == 1) {
        write();
        return;
    }
    m_listFiles = std::thread(write);
}

int ProjectSiteGenerator::siteStepThreads() const
{
    if (m_threadCount > 0)
        return m_threadCount;
    const auto documents = m_projectContext ? m_projectContext->documentFlatList() : nullptr;
    std::vector<std::int64_t> costs;
    if (documents) {
        costs.reserve(documents->size());
        for (const auto &document : *documents)
            costs.push_back(ProjectContextBuilder::documentCost(document ? document->htmlContent().size() : 0));
    }
    return ProjectContextBuilder::threadsForCosts(0, costs) == 1 ? 1 : 0;
}

void ProjectSiteGenerator::waitForListFiles()
{
    if (m_listFiles.joinable())
        m_listFiles.join();
}

void ProjectSiteGenerator::startCustomPages()
{
    dropCustomPages();
    if (!m_siteConfig || !m_projectContext || ParallelFor(m_siteStepThreads).threadCount() == 1)
        return;
    const QHash<QString, QString> pages = m_siteConfig->customPages();
    if (pages.isEmpty())
        return;
    m_customPageSources = pages;
    m_customPagesConfig = m_siteConfig.get();
    m_customPagesModel = m_projectContext.get();
    m_customPageKeys = pages.keys();
    m_customPageKeys.sort();
    m_customPagesRendered.resize(size_t(m_customPageKeys.size()));
    m_customPagesAhead = std::thread([this, pages] {
        ParallelFor(m_siteStepThreads).run(m_customPageKeys.size(), [&](int i) {
            const QString &key = m_customPageKeys.at(i);
            m_customPagesRendered[size_t(i)] = composeCustomPage(key, pages.value(key));
        });
    });
}

void ProjectSiteGenerator::waitForCustomPages()
{
    if (m_customPagesAhead.joinable())
        m_customPagesAhead.join();
}

void ProjectSiteGenerator::dropCustomPages()
{
    waitForCustomPages();
    m_customPageSources.clear();
    m_customPageKeys.clear();
    m_customPagesConfig = nullptr;
    m_customPagesModel = nullptr;
    m_customPagesRendered.clear();
}

void ProjectSiteGenerator::renderDocumentPages(const QStringList &documents, int start, int end, bool report)
{
    const int count = documents.size();
    const QString text = tr("Processing project documents...[%1/%2]");
    // Template choice reads the databases: done here, before the threads start.
    std::vector<DocumentJob> jobs(static_cast<size_t>(count));
    std::vector<bool> conflicts(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        const QString &path = documents.at(i);
        if (m_pageConflicts.contains(path))
            conflicts[size_t(i)] = true;
        else
            jobs[size_t(i)] = prepareDocumentJob(path);
    }
    std::vector<DocumentPage> pages(static_cast<size_t>(count));
    if (report)
        m_progressPercent = start;
    // A progress line per page: those made within a few milliseconds of each
    // other leave together.
    constexpr std::chrono::milliseconds PROGRESS_DELAY(20);
    ProcessMessage::HeldLines heldLines;
    QElapsedTimer sinceWritten;
    sinceWritten.start();
    // Threads by the pages' cost: the content each page carries.
    std::vector<std::int64_t> costs(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<DocumentContext> &document = jobs[size_t(i)].document;
        costs[size_t(i)] = ProjectContextBuilder::documentCost(document ? document->htmlContent().size() : 0);
    }
    // A folder's page is the heaviest of all, and its list files weigh as
    // much again: they are items of their own, handed out first, so that no
    // folder's page ends the step alone.
    std::vector<std::shared_ptr<DocumentContext>> folders;
    for (int i = 0; i < count; ++i) {
        DocumentJob &job = jobs[size_t(i)];
        if (job.document && job.document->isFolder() && job.document->readError().isEmpty()) {
            folders.push_back(job.document);
            job.listsWrittenApart = true;
        }
    }
    const int lists = int(folders.size());
    ParallelFor(ProjectContextBuilder::threadsForCosts(m_threadCount, costs))
        .run(
            lists + count,
            [&](int item) {
                if (item < lists) {
                    generateDescendantJsonPages(folders[size_t(item)]);
                    return;
                }
                const int i = item - lists;
                if (!conflicts[size_t(i)])
                    pages[size_t(i)] = renderDocumentPage(jobs[size_t(i)]);
            },
            [&](int item) {
                if (item < lists)
                    return;
                const int i = item - lists;
                const QString &path = documents.at(i);
                if (conflicts[size_t(i)])
                    reportFailedDocument(path, m_pageConflicts.value(path));
                else
                    takeInDocumentPage(path, pages[size_t(i)]);
                // The page's text is on disk: free it now.
                pages[size_t(i)] = DocumentPage();
                if (report) {
                    m_progressPercent = stepPercent(start, end, i + 1, count);
                    logStepProgress(start, end, i + 1, count, text);
                }
            },
            [&] {
                if (!heldLines.isEmpty() && sinceWritten.elapsed() >= PROGRESS_DELAY.count()) {
                    heldLines.flush();
                    sinceWritten.restart();
                }
            },
            PROGRESS_DELAY);
    heldLines.flush();
    if (report) {
        ProcessMessage::logProgress(end, text.arg(count).arg(count));
        m_progressPercent = end;
    }
}

void ProjectSiteGenerator::processProjectResources(int start, int end)
{
    QStringList resources = m_walk.resources;
    if (!m_walkKept) {
        resources.clear();
        for (const QFileInfo &entry : walkProjectFiles()) {
            if (isProjectResource(entry))
                resources << entry.absoluteFilePath();
        }
    }
    // The project folder is asked for once for the whole step.
    const bool projectThere = QFileInfo(m_projectPath).isDir();
    copyStepFiles(
        resources.size(),
        [&](int i, KnownFolders *knownFolders) {
            if (projectThere)
                copyProjectResource(resources.at(i), knownFolders);
        },
        start, end, tr("Processing project resources...[%1/%2]"));
}

void ProjectSiteGenerator::processSiteCustomPages(int start, int end)
{
    ensureSiteModel();
    const QHash<QString, QString> pages = m_siteConfig->customPages();
    // In name order: the sitemap lists them in the order they are written.
    QStringList keys = pages.keys();
    keys.sort();
    const int count = pages.size();
    const QString text = tr("Processing custom pages...[%1/%2]");
    m_progressPercent = start;
    // The pages only read the model: they are rendered side by side, and
    // taken in (failures, sitemap entries, progress) in name order. Those
    // rendered ahead for the same pages are only written.
    waitForCustomPages();
    const bool ahead = !m_customPagesRendered.empty() && m_customPageSources == pages
        && m_customPagesConfig == m_siteConfig.get() && m_customPagesModel == m_projectContext.get();
    std::vector<DocumentPage> rendered(static_cast<size_t>(count));
    if (ahead)
        rendered.swap(m_customPagesRendered);
    dropCustomPages();
    ParallelFor(m_siteStepThreads)
        .run(
            count,
            [&](int i) {
                if (ahead)
                    writeCustomPage(&rendered[size_t(i)]);
                else
                    rendered[size_t(i)] = renderCustomPage(keys.at(i), pages.value(keys.at(i)));
            },
            [&](int i) {
                takeInDocumentPage(pages.value(keys.at(i)), rendered[size_t(i)]);
                rendered[size_t(i)] = DocumentPage();
                m_progressPercent = stepPercent(start, end, i + 1, count);
                logStepProgress(start, end, i + 1, count, text);
            });
    ProcessMessage::logProgress(end, text.arg(count).arg(count));
    m_progressPercent = end;
}

bool ProjectSiteGenerator::isSiteAssetFile(const QString &path) const
{
    if (!isInsideFolder(siteDir(), path))
        return false;
    const QString name = QFileInfo(path).fileName();
    return !SiteConfigLoader::isContentTemplate(name) && !SiteConfigLoader::isCustomPage(name);
}

bool ProjectSiteGenerator::isSiteCustomPage(const QString &path) const
{
    return isInsideFolder(siteDir(), path) && SiteConfigLoader::isCustomPage(QFileInfo(path).fileName());
}

bool ProjectSiteGenerator::isProjectDocument(const QString &projectPath, const QString &outputPath,
                                             const Project &project, const QString &path)
{
    return isProjectDocument(projectPath, outputPath, project, QFileInfo(path));
}

bool ProjectSiteGenerator::isProjectDocument(const QString &projectPath, const QString &outputPath,
                                             const Project &project, const QFileInfo &info)
{
    const QString path = info.absoluteFilePath();
    const QString name = info.fileName();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString site = QDir(projectPath).filePath(SITE_DIR_NAME);
    if (isInsideFolder(site, path) || isInsideFolder(outputPath, path))
        return false;
    if (project.isValid()
        && (isInsideFolder(project.siteOutputPath(), path) || isInsideFolder(project.pdfOutputPath(), path)))
        return false;
    if (info.isDir())
        return true;
    // A tool's file with a document's name ("~$Beta.md", an owner file) is
    // no document; a conflict copy or a merge side is one, of its source's
    // fate (FileMarks).
    if (FileDerivatives::isLeftover(name))
        return false;
    return ProjectNodeType::isDocumentFile(path) && isInsideFolder(projectPath, path);
}

void ProjectSiteGenerator::reportUnreadableNames() const
{
    reportUnreadableNames(unreadableNames(m_walk.entries));
}

QStringList ProjectSiteGenerator::unreadableNames(const QFileInfoList &walk) const
{
    QStringList shownNames;
    QStringList folders{m_projectPath};
    for (const QFileInfo &entry : walk) {
        if (entry.isDir())
            folders << entry.absoluteFilePath();
    }
    for (const QString &folder : qAsConst(folders)) {
        // What the site never takes in, it need not name.
        const QString relativeFolder = QDir(m_projectPath).relativeFilePath(folder);
        if (relativeFolder.startsWith(QLatin1Char('.')) && relativeFolder != QLatin1String("."))
            continue;
        if (relativeFolder.contains(QLatin1String("/.")) || isInsideFolder(siteDir(), folder)
            || isInsideFolder(m_outputPath, folder))
            continue;
        for (const QString &name : ByteNames::unreadableNames(folder))
            shownNames << QDir::cleanPath(QDir(relativeFolder).filePath(name));
    }
    return shownNames;
}

void ProjectSiteGenerator::reportUnreadableNames(const QStringList &shownNames) const
{
    for (const QString &shown : shownNames) {
        QtLog::warning() << "ProjectSiteGenerator - left out, name not UTF-8: " << shown;
        ProcessMessage::logProgress(m_progressPercent,
                                    tr("Left out %1: its name is not valid UTF-8 text (\uFFFD marks each byte "
                                       "that is not). Rename it to put it into the site.")
                                        .arg(shown));
    }
}

bool ProjectSiteGenerator::isProjectResource(const QString &path) const
{
    return isProjectResource(QFileInfo(path));
}

bool ProjectSiteGenerator::isProjectResource(const QFileInfo &info) const
{
    const QString path = info.absoluteFilePath();
    const QString name = info.fileName();
    if (name == QLatin1String(".") || name == QLatin1String("..") || info.isDir())
        return false;
    // Hidden files and folders (the project database among them) are never
    // part of the site.
    const QString relative = QDir(m_projectPath).relativeFilePath(path);
    if (relative.startsWith(QLatin1Char('.')) || relative.contains(QLatin1String("/.")))
        return false;
    if (isInsideFolder(siteDir(), path) || isInsideFolder(m_outputPath, path))
        return false;
    if (m_project.isValid() && isInsideFolder(m_project.siteOutputPath(), path))
        return false;
    if (ProjectNodeType::isDocumentFile(path))
        return false;
    // What a tool leaves beside a file (a backup, a swap or partial file, a
    // merge's or a patch's leftovers, a conflict copy of a picture) holds
    // that file's content or a piece of it: a draft's text would reach the
    // site beside its own page.
    if (FileDerivatives::isDerived(name))
        return false;
    return isInsideFolder(m_projectPath, path);
}

namespace {
void removeOutputFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (FileUtils::removeFile(path))
        QtLog::debug() << "Deleted output file: " << path;
    else
        QtLog::critical() << "Failed to delete output file: " << path;
}
} // namespace

void ProjectSiteGenerator::cleanSiteAssetFileOutput(const QString &relativePath)
{
    removeOutputFile(outputFilePath(m_outputPath, relativePath));
}

void ProjectSiteGenerator::cleanSiteCustomTemplateOutput(const QString &relativePath)
{
    removeOutputFile(outputFilePath(m_outputPath, relativePath));
}

void ProjectSiteGenerator::cleanProjectDocumentOutput(const QString &sourcePath)
{
    if (!m_projectContext)
        return;
    const auto document = documentByPath(sourcePath);
    if (document)
        removeOutputFile(outputFilePath(m_outputPath, document->outputPathRelativeToRoot()));
}

void ProjectSiteGenerator::cleanProjectResourceOutput(const QString &sourcePath)
{
    if (!QFileInfo(m_projectPath).isDir())
        return;
    removeOutputFile(resourceOutputPath(sourcePath));
}

QString ProjectSiteGenerator::resourceOutputPath(const QString &sourcePath) const
{
    // The resource's folder relative to the project, normalised like page
    // folders; the file name stays as it is.
    const QFileInfo relative(QDir(m_projectPath).relativeFilePath(sourcePath));
    const QString folder = relative.dir().path();
    QString target = relative.fileName();
    if (!folder.isEmpty() && folder != QLatin1String("."))
        target = FileNameConverter::toOutputFolderPath(folder) + QLatin1Char('/') + relative.fileName();
    return outputFilePath(m_outputPath, target);
}

void ProjectSiteGenerator::processLiveSourceFile(const QString &path)
{
    ensureSiteModel();
    QString source = path.startsWith(m_projectPath) ? path : QDir(m_projectPath).filePath(path);
    if (isProjectDocument(m_projectPath, m_outputPath, m_project, source)) {
        m_metadataCache->reloadFile(source);
        refreshDocuments({source});
        processProjectDocument(source);
        m_earlierFiles->wait();
        return;
    }
    if (!QFileInfo::exists(source)) {
        // A page new to the site (just recorded as a page template) comes
        // with the next configuration.
        if (!m_siteConfig->customPages().contains(path))
            loadSiteConfig();
        if (m_siteConfig->customPages().contains(path))
            source = m_siteConfig->customPages().value(path);
    }
    if (!source.isEmpty())
        processSiteCustomPage(path, source, false);
    m_earlierFiles->wait();
}

void ProjectSiteGenerator::processLiveSourceFiles(const QSet<QString> &paths)
{
    if (!m_siteConfig || m_siteChanged || m_databaseChanged) {
        m_globalContentTemplateName = m_projectDb->projectMetadataDao.getGlobalContentTemplate();
        m_globalDirectoryTemplateName = m_projectDb->projectMetadataDao.getGlobalDirectoryTemplate();
        m_globalContentTemplateLoaded = true;
        m_globalDirectoryTemplateLoaded = true;
        loadSiteConfig();
        m_siteChanged = false;
    }
    if (m_structureChanged) {
        m_projectContext.reset();
        m_structureChanged = false;
    }
    if (m_databaseChanged) {
        // Site name, logo, navigation, footer and code injections live in
        // the database; the documents of the model stay where they can.
        if (m_projectContext && !m_contextBuilder->refreshSiteValues(m_projectContext, m_siteConfig))
            m_projectContext.reset();
        m_databaseChanged = false;
    }
    ensureSiteModel();
    QSet<QString> documents;
    for (const QString &path : paths) {
        const QString source = path.startsWith(m_projectPath) ? path : QDir(m_projectPath).filePath(path);
        if (isProjectDocument(m_projectPath, m_outputPath, m_project, source)) {
            m_metadataCache->reloadFile(source);
            documents.insert(source);
        }
    }
    refreshDocuments(documents);
    for (const QString &path : paths) {
        const QString source = path.startsWith(m_projectPath) ? path : QDir(m_projectPath).filePath(path);
        if (documents.contains(source)) {
            processProjectDocument(source);
            continue;
        }
        processLiveSourceFile(path);
    }
    m_earlierFiles->wait();
}

void ProjectSiteGenerator::refreshDocuments(const QSet<QString> &paths)
{
    if (paths.isEmpty() || !m_projectContext)
        return;
    bool rebuild = false;
    for (const QString &path : paths) {
        const auto document = documentByPath(path);
        const auto fresh = document ? m_contextBuilder->refreshDocument(m_projectContext, document) : nullptr;
        if (!fresh) {
            rebuild = true;
            break;
        }
        m_documentIndex.insert(path, fresh);
    }
    if (rebuild) {
        // A document new to the model, or one gone: the model is built again.
        m_projectContext.reset();
        ensureSiteModel();
        return;
    }
    checkVisibilityInNavigation();
}

QString ProjectSiteGenerator::outputFilePath(const QString &rootDir, const QString &relativePath)
{
    const QString root = QDir::cleanPath(QFileInfo(rootDir).absoluteFilePath());
    if (rootDir.isEmpty() || relativePath.isEmpty() || QDir::isAbsolutePath(relativePath))
        return {};
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relativePath);
    if (target == root || !FileUtils::isParent(root, target))
        return {};
    return target;
}

bool ProjectSiteGenerator::outputStringContent(const QString &rootDir, const QString &relativePath,
                                               const QString &content, QString *failure) const
{
    return outputUtf8Content(rootDir, relativePath, content.toUtf8(), failure);
}

bool ProjectSiteGenerator::outputUtf8Content(const QString &rootDir, const QString &relativePath, QByteArray utf8,
                                             QString *failure) const
{
    const QString target = outputFilePath(rootDir, relativePath);
    if (target.isEmpty()) {
        QtLog::critical() << "ProjectSiteGenerator::outputStringContent - Refused a path outside the output directory: "
                          << relativePath;
        if (failure)
            *failure = tr("Refused to write %1: the path leaves the output directory").arg(relativePath);
        return false;
    }
    // In place when the text has room for the mark (texts made for the
    // page alone usually have).
    if (!utf8.isEmpty())
        utf8.prepend("\xEF\xBB\xBF");
    return writeGeneratedFile(target, utf8, failure);
}

bool ProjectSiteGenerator::writeGeneratedFile(const QString &target, const QByteArray &bytes,
                                              QString *failure) const
{
    QString reason;
    if (!SiteOutputFile::write(target, bytes, &reason, m_earlierFiles.get())) {
        QtLog::critical() << "ProjectSiteGenerator::writeGeneratedFile - write failed: " << target
                          << ", error=" << reason;
        if (failure)
            *failure = tr("Failed to write %1: %2").arg(target, reason);
        return false;
    }
    if (QtLog::debugEnabled())
        QtLog::debug() << "ProjectSiteGenerator::outputContentPage - Output HTML to file: " << target;
    return true;
}

void ProjectSiteGenerator::noteWriteFailure(const QString &failure) const
{
    std::lock_guard<std::mutex> lock(m_writeFailureLock);
    if (m_writeFailure.isEmpty())
        m_writeFailure = failure;
}

QString ProjectSiteGenerator::firstWriteFailure() const
{
    std::lock_guard<std::mutex> lock(m_writeFailureLock);
    return m_writeFailure;
}

bool ProjectSiteGenerator::outputSiteFile(const QString &relativePath, QByteArray utf8) const
{
    QString failure;
    if (outputUtf8Content(m_outputPath, relativePath, std::move(utf8), &failure))
        return true;
    noteWriteFailure(failure);
    return false;
}
