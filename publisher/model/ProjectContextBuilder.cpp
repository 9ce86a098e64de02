/*
 * Turns a project folder into a ProjectContext: a tree of folders and documents with page content,
 * and the site-wide values around it. build() works in two passes. The first lists the folder,
 * creates the tree and notes each document as pending; the second fills the pending documents in
 * batches, several at a time where that pays. Filling goes through a DocumentDraft that is read,
 * parsed, shaped, highlighted and finished in that order. The refresh methods update an existing
 * context without a full build, and return false or null when they cannot.
 */
#include "publisher/model/ProjectContextBuilder.h"

#include "core/db/FileMetadata.h"
#include "core/db/FileMetadataCache.h"
#include "core/text/CodeBlockCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/files/FileDerivatives.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectFileSorter.h"
#include "core/files/ProjectNodeType.h"
#include "core/html/HtmlPlainText.h"
#include "core/html/HtmlUtils.h"
#include "core/markdown/MarkdownParser.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "core/text/CodeBlockHighlighter.h"
#include "core/text/HtmlEntities.h"
#include "core/text/WordCounter.h"
#include "publisher/model/DocumentHtmlScans.h"
#include "publisher/model/HeadingAnchors.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/SiteConfig.h"
#include "publisher/site/SiteFiles.h"
#include "utils/QtLog.h"
#include "utils/thread/ParallelFor.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>


const QString ProjectContextBuilder::DEFAULT_AUTHOR_AVATAR_PATH = QStringLiteral("/images/default-avatar.jpg");
// As a document's cover address this means "no cover", which differs from an empty address: an
// empty one lets shapeDocument() take the cover from the content, while this one leaves only the
// thumbnail to be taken from there.
const QString ProjectContextBuilder::NO_COVER = QStringLiteral("none");

namespace {

// Makes a path absolute and resolves "." and ".." in its text, so that the project folder and the
// excluded folders are held in one form. An empty path is handed back as it is.
QString cleanAbsolutePath(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// "getting-started" becomes "Getting started".
QString folderTitle(const QString &name)
{
    QString title = name;
    title.replace(QLatin1Char('-'), QLatin1Char(' '));
    // The check keeps at(0) from reading past the end of an empty name.
    if (!title.isEmpty())
        title[0] = title.at(0).toUpper();
    return title;
}

// The file name without any document extension, wherever it occurs.
QString fileNameTitle(const QString &fileName)
{
    QString title = fileName;
    for (const QString &extension : ProjectNodeType::documentFileExtensions())
        title.remove(extension, Qt::CaseSensitive);
    return title;
}

// Whether a picture address written in a document names a file that does not
// exist. Addresses of other sites and data addresses are not checked.
bool isMissingPicture(const QString &documentPath, const QString &address)
{
    // An address that starts at the site root is not checked either, so false means "not known to
    // be missing" rather than "exists".
    if (address.isEmpty() || HtmlUtils::hasUrlScheme(address) || address.startsWith(QLatin1Char('/')))
        return false;
    // The order matters. Entities are decoded first because "&#39;" itself contains a "#", and
    // percent signs last so that an encoded "#" or "?" stays part of the name: "a%23b.png?x=1" is
    // cut to "a%23b.png" and then becomes "a#b.png".
    QString local = HtmlEntities::decode(address).section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    local = HtmlUtils::percentDecoded(local);
    // An address such as "#top" has no file part left after the cuts and is not reported.
    if (local.isEmpty())
        return false;
    // The address counts from the folder of the document, not of the project. A folder of that
    // name is still a missing picture.
    return !QFileInfo(QFileInfo(documentPath).dir(), local).isFile();
}

// Whether Markdown may hold a fenced code block: three backticks or tildes
// in a row anywhere. Loose on purpose: it only decides whether the
// highlighter is set up ahead of need.
bool mayHoldCodeBlock(const QString &markdown)
{
    return markdown.contains(QLatin1String("```")) || markdown.contains(QLatin1String("~~~"));
}

} // namespace

// The initialisers read m_projectPath and m_database, so these members have to be declared before
// the ones made from them. Without a database from the caller, one is created for the project
// path.
ProjectContextBuilder::ProjectContextBuilder(const QString &projectPath, const QString &outputPath,
                                             const Project &project, std::shared_ptr<ProjectConfigDatabase> database)
    : m_timestamp(QDateTime::currentMSecsSinceEpoch())
    , m_projectPath(cleanAbsolutePath(projectPath))
    , m_outputPath(cleanAbsolutePath(outputPath))
    , m_project(project)
    , m_database(database ? std::move(database) : ProjectConfigDatabase::create(m_projectPath))
    , m_fileMetadataCache(std::make_shared<FileMetadataCache>(std::shared_ptr<const ProjectConfigDatabase>(m_database)))
{
    // Output folders may lie inside the project. Without this list the generated HTML pages would
    // be read back as documents on the next build. Empty output settings of the project are left
    // out, since they name no folder.
    m_excludedFolders << QDir(m_projectPath).filePath(QStringLiteral("__site__")) << m_outputPath;
    if (m_project.isValid()) {
        if (!m_project.siteOutputPath().isEmpty())
            m_excludedFolders << cleanAbsolutePath(m_project.siteOutputPath());
        if (!m_project.pdfOutputPath().isEmpty())
            m_excludedFolders << cleanAbsolutePath(m_project.pdfOutputPath());
    }
}

ProjectContextBuilder::~ProjectContextBuilder() = default;

std::shared_ptr<ProjectContext> ProjectContextBuilder::build(const std::shared_ptr<SiteConfig> &siteConfig)
{
    auto context = std::make_shared<ProjectContext>();
    context->setTimestamp(m_timestamp);
    context->setMetadata(siteValues(siteConfig));

    // Records that were read beforehand serve one build only. The exchange leaves the member null,
    // so the next build reloads by itself.
    if (m_readRecords)
        m_fileMetadataCache->reload(std::exchange(m_readRecords, nullptr));
    else
        m_fileMetadataCache->reload();
    auto documents = std::make_shared<DocumentContext::DocumentList>();
    PendingDocuments pending;
    {
        // The tree below each entry of the project folder is listed on a
        // thread of its own (a listing waits on the file system for every
        // entry); joined in folder order, the documents and the pending list
        // are the same as from one walk.
        const QList<QFileInfo> entries = listFolder(m_projectPath);
        std::vector<std::shared_ptr<DocumentContext>> found(size_t(entries.size()));
        // Each entry has its own slot in both vectors, which keep their size during the run, so
        // the threads write without a lock and the order does not depend on which of them ends
        // first.
        std::vector<PendingDocuments> pendingOf(size_t(entries.size()));
        ParallelFor(m_threadCount, m_threadCount > 0 ? 1 : ENTRIES_PER_LISTING_THREAD)
            .run(int(entries.size()), [&](int i) {
                const QFileInfo &entry = entries.at(i);
                found[size_t(i)] = toDocumentContext(context, entry.absoluteFilePath(), entry, &pendingOf[size_t(i)]);
            });
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i])
                documents->push_back(found[i]);
            pending.insert(pending.end(), std::make_move_iterator(pendingOf[i].begin()),
                           std::make_move_iterator(pendingOf[i].end()));
        }
    }
    context->setDocuments(documents);
    // From here every core fills documents: what was parsed ahead so far is
    // all there will be.
    if (m_markdownAhead)
        m_parsedAhead = std::exchange(m_markdownAhead, nullptr)->finish();
    // Counts the parses taken over in this build only; fillDocuments() raises it.
    m_parsedAheadTaken = 0;
    // Each batch of documents is filled by one thread and touches nothing
    // shared but the highlighters.
    std::vector<std::int64_t> costs;
    // One cost per pending document at the same index, estimated from the file size, so that a few
    // large files do not all end up with one thread.
    costs.reserve(pending.size());
    for (const PendingDocument &entry : pending)
        costs.push_back(documentCost(entry.size));
    const int threads = threadsForCosts(m_threadCount, costs);
    // With a thread count set by the caller every document weighs 1, so the split depends on the
    // number of documents and not on their sizes.
    const std::vector<int> ends = m_threadCount > 0
        ? ParallelFor::splitByCost(std::vector<std::int64_t>(costs.size(), 1), 1, 1, 2)
        : ParallelFor::splitByCost(costs, threads, BATCHES_PER_THREAD, DOCUMENTS_PER_BATCH);
    // "ends" holds the index after the last document of each batch. With ends of 3 and 5, batch 0
    // fills documents 0 to 2 and batch 1 fills 3 and 4.
    ParallelFor(threads).run(int(ends.size()), [&pending, &ends, this](int batch) {
        fillDocuments(pending, batch > 0 ? size_t(ends[size_t(batch) - 1]) : 0, size_t(ends[size_t(batch)]));
    });
    // The batches look up their parses here while they run, so it can be emptied only after run()
    // has returned.
    m_parsedAhead.clear();
    ++m_buildCount;
    return context;
}

// A thread count given by the caller is limited only by the number of documents. Otherwise the
// estimated cost decides: a total below MIN_COST_FOR_THREADS stays on one thread, where starting
// more would not pay.
int ProjectContextBuilder::threadsForCosts(int threadCount, const std::vector<std::int64_t> &costs)
{
    if (threadCount > 0)
        return ParallelFor(threadCount).threadsFor(int(costs.size()));
    std::int64_t total = 0;
    // A negative cost counts as 0, so it cannot cancel out the cost of other documents.
    for (std::int64_t cost : costs)
        total += std::max<std::int64_t>(0, cost);
    if (total < MIN_COST_FOR_THREADS)
        return 1;
    return ParallelFor().threadsForCost(costs, COST_PER_THREAD);
}

// Builds the values in layers: the site configuration first, the project database over it, then
// the address check over both. Without a configuration the database values stand alone.
QHash<QString, QVariant> ProjectContextBuilder::siteValues(const std::shared_ptr<SiteConfig> &siteConfig) const
{
    QHash<QString, QVariant> metadata = siteConfig ? siteConfig->data() : QHash<QString, QVariant>();
    if (const ProjectMetadata::ListPtr values = m_database->projectMetadataDao.loadList(0)) {
        for (const ProjectMetadata::Ptr &value : *values) {
            if (!value)
                continue;
            const QString name = value->dataName();
            // These three names are skipped in any letter case, and only as database entries; a
            // value the configuration holds under such a name stays.
            if (name.compare(ProjectMetadata::PROJECT_DISPLAY_NAME, Qt::CaseInsensitive) == 0
                || name.compare(ProjectMetadata::GLOBAL_CONTENT_TEMPLATE, Qt::CaseInsensitive) == 0
                || name.compare(ProjectMetadata::GLOBAL_DIRECTORY_TEMPLATE, Qt::CaseInsensitive) == 0)
                continue;
            // insert() replaces, so the database wins over a configuration value of exactly the
            // same name.
            metadata.insert(name, SiteBlockData::fromJson(value->dataJson()).dataValue());
        }
    }
    // Whatever wrote them (the designer, the theme's data files, an older
    // version), addresses a page may not show never reach one.
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        it.value() = DesignerInput::withSafeAddresses(it.key(), it.value());
    return metadata;
}

// Replaces the site-wide values without reading documents again. When it returns false the context
// is unchanged, and a changed default avatar takes a full build to show.
bool ProjectContextBuilder::refreshSiteValues(const std::shared_ptr<ProjectContext> &context,
                                              const std::shared_ptr<SiteConfig> &siteConfig) const
{
    if (!context)
        return false;
    // Compared below with givenMetadata() and not metadata(): the latter may already be rendered
    // for a root and would then differ from a setting nobody changed.
    const QHash<QString, QVariant> fresh = siteValues(siteConfig);
    // Documents took the default avatar when they were read: a new one
    // needs them read again.
    if (fresh.value(ProjectMetadata::DEFAULT_AUTHOR_AVATAR)
        != context->givenMetadata().value(ProjectMetadata::DEFAULT_AUTHOR_AVATAR))
        return false;
    context->setMetadata(fresh);
    return true;
}

// Reads one document again and puts a new object in its place in the tree; the old object is not
// updated. Each null return leaves the tree as it was. The flat list of the context is not rebuilt
// here, so it can still hold the old object.
std::shared_ptr<DocumentContext>
ProjectContextBuilder::refreshDocument(const std::shared_ptr<ProjectContext> &context,
                                       const std::shared_ptr<DocumentContext> &document)
{
    if (!context || !document || document->isFolder())
        return nullptr;
    const QString path = document->fullDocumentPath();
    const QFileInfo info(path);
    // The file may have been deleted, or replaced by a folder, since the model was built.
    if (!info.exists() || info.isDir())
        return nullptr;
    // Before the document is made, as its author, avatar and cover are taken from this record.
    m_fileMetadataCache->reloadFile(path);
    // With no pending list the content is filled within this call.
    auto fresh = toDocumentContext(context, path, info, nullptr);
    if (!fresh)
        return nullptr;

    // Lists of the model are replaced, never edited in place.
    const auto parent = document->parent();
    // A document at the top of the project has no parent; its siblings are the list held by the
    // context.
    const auto siblings = parent ? parent->children() : context->documents();
    if (!siblings)
        return nullptr;
    auto replaced = std::make_shared<DocumentContext::DocumentList>(*siblings);
    const auto at = std::find(replaced->begin(), replaced->end(), document);
    // Happens when the caller holds an object that an earlier refresh has already replaced.
    if (at == replaced->end())
        return nullptr;
    *at = fresh;
    fresh->setParent(parent);
    if (parent)
        parent->setChildren(replaced);
    else
        context->setDocuments(replaced);
    return fresh;
}

// Lists one folder in site order: folders first and by name without regard to case, then as
// ProjectFileSorter arranges them. Hidden entries are not asked for and so do not appear. build()
// calls this from several threads, which all share the metadata cache.
QList<QFileInfo> ProjectContextBuilder::listFolder(const QString &folderPath) const
{
    QList<QFileInfo> entries = QDir(folderPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                              QDir::DirsFirst | QDir::IgnoreCase | QDir::Name);
    // A linked folder may lead out of the project or back into it.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo &entry) { return entry.isSymLink() && entry.isDir(); }),
                  entries.end());
    // Done after linked folders are removed, so they leave no record, and before the sort, which
    // is given the same cache.
    if (m_recordsFirstMeetings)
        m_fileMetadataCache->meet(entries);
    ProjectFileSorter(m_fileMetadataCache).sort(entries);
    return entries;
}

// The excluded folders are absolute, so the path has to be absolute too for the comparison to
// hold.
bool ProjectContextBuilder::isExcluded(const QString &path) const
{
    for (const QString &folder : m_excludedFolders) {
        if (FileUtils::isParent(folder, path))
            return true;
    }
    return false;
}

std::shared_ptr<DocumentContext>
ProjectContextBuilder::toDocumentContext(const std::shared_ptr<ProjectContext> &projectContext,
                                         const QString &path) const
{
    return toDocumentContext(projectContext, path, QFileInfo(path), nullptr);
}

// Makes the document or folder for one path, or returns null for what does not belong to the site.
// Folders are walked recursively. With a pending list the content of a document is left for later
// and only noted there; with null it is filled before the return.
std::shared_ptr<DocumentContext>
ProjectContextBuilder::toDocumentContext(const std::shared_ptr<ProjectContext> &projectContext, const QString &path,
                                         const QFileInfo &info, PendingDocuments *pending) const
{
    const QString fileName = info.fileName();
    if (fileName == QLatin1String(".") || fileName == QLatin1String("..") || isExcluded(path))
        return nullptr;
    // listFolder() drops linked folders already; this covers a path that was passed in directly.
    if (info.isDir() && info.isSymLink())
        return nullptr;
    // A tool's file with a document's name is none (FileDerivatives).
    if (!info.isDir() && (!ProjectNodeType::isDocumentFile(path) || FileDerivatives::isLeftover(fileName)))
        return nullptr;
    // A linked file is accepted as long as its target stays inside the project. Otherwise a link
    // could publish a file from elsewhere on the machine.
    if (info.isSymLink() && SiteFiles::linksOutOf(path, m_projectPath)) {
        QtLog::warning() << "ProjectContextBuilder::toDocumentContext - Skipped a symbolic link that leads out of the "
                            "project: "
                         << path << " => " << info.canonicalFilePath();
        return nullptr;
    }

    if (QtLog::debugEnabled())
        QtLog::debug() << "ProjectContextBuilder::toDocumentContext - " << path;

    auto document = std::make_shared<DocumentContext>(projectContext);
    document->setFullDocumentPath(path);
    document->setOutputPathRelativeToRoot(FileNameConverter::toHtmlFileName(QDir(m_projectPath).relativeFilePath(path)));
    document->setIsFolder(info.isDir());

    if (info.isDir()) {
        document->setTitle(folderTitle(fileName));
        auto children = std::make_shared<DocumentContext::DocumentList>();
        // Children keep the order of the listing. A folder in which nothing qualifies still enters
        // the tree, with an empty list.
        for (const QFileInfo &entry : listFolder(path)) {
            if (auto child = toDocumentContext(projectContext, entry.absoluteFilePath(), entry, pending)) {
                child->setParent(document);
                children->push_back(child);
            }
        }
        document->setChildren(children);
        return document;
    }

    const FileMetadata::Ptr metadata = m_fileMetadataCache->getByFilePath(path);
    // The author stored for the file comes first; without a record or a name in it, the user of
    // the operating system is taken.
    QString author = metadata ? metadata->authorName() : QString();
    if (author.isEmpty())
        author = FileMetadata::getOsUserName();
    document->setAuthorName(author);

    // Tried in turn: the file's own record, the site-wide default, the built-in picture. The
    // address check below applies to the first two alike, so a refused site default also ends at
    // the built-in one.
    QString avatar = metadata ? metadata->authorAvatar() : QString();
    if (avatar.isEmpty() && projectContext) {
        const QHash<QString, QVariant> values = projectContext->metadata();
        const auto it = values.constFind(ProjectMetadata::DEFAULT_AUTHOR_AVATAR);
        if (it != values.constEnd())
            avatar = it.value().toString();
    }
    // Stored pictures are checked as the designer checks what it stores.
    if (avatar.isEmpty() || !DesignerInput::isImageAddress(avatar))
        avatar = DEFAULT_AUTHOR_AVATAR_PATH;
    document->setAuthorAvatar(avatar);

    // When the project met it: the site's lists keep their order when it is saved.
    document->setCreationTime(m_fileMetadataCache->creationTimeOf(info));
    document->setLastModified(info.lastModified());

    // In this mode a document has its author, avatar and dates, but title, cover and content are
    // not set here, and nothing is added to the pending list.
    if (m_structureOnly)
        return document;

    // A refused address is treated as no address, which lets shapeDocument() look for a cover in
    // the content instead.
    QString coverUrl = metadata ? metadata->coverImageUrl() : QString();
    if (!DesignerInput::isImageAddress(coverUrl))
        coverUrl.clear();
    const QString coverDesc = metadata ? metadata->coverImageDesc() : QString();
    document->setCoverImageUrl(coverUrl, false);
    document->setCoverImageDesc(coverDesc);
    // The cover has to be set by now, because shapeDocument() reads it back from the document.
    // File kind and size are passed along so that the second pass need not ask the file system
    // again.
    if (pending)
        pending->push_back(PendingDocument{document, info.isFile(), info.size()});
    else
        fillDocument(document, path, info.isFile());
    return document;
}

// Reads the document and turns it into the page's content, in an order that
// matters: HTML and headings, title, heading ids, cover and thumbnail, code
// highlighting and image settings, then the texts derived from the content.
void ProjectContextBuilder::fillDocument(const std::shared_ptr<DocumentContext> &document, const QString &path,
                                         bool regularFile) const
{
    // A draft that is not to be finished already carries its read error and a title from the file
    // name, so nothing is left to do. The steps below have to match those of fillDocuments(), or a
    // refreshed document would differ from a built one.
    DocumentDraft draft = readSource(document, path, regularFile);
    if (!draft.toFinish)
        return;
    if (draft.markdown)
        draft.html = MarkdownParser::parseToHtml(draft.text, &draft.headings).trimmed();
    shapeDocument(draft);
    if (draft.markdown)
        draft.html = CodeBlockHighlighter(m_codeBlockCache.get()).highlight(draft.html, false);
    finishDocument(draft);
}

// Fills the documents from first up to, but not including, last. Each stage runs over the whole
// batch before the next begins, so parser and highlighter get all their texts in one call. first
// must not exceed last, as the unsigned difference would wrap around.
void ProjectContextBuilder::fillDocuments(const PendingDocuments &pending, size_t first, size_t last) const
{
    std::vector<DocumentDraft> drafts;
    drafts.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        const auto &entry = pending[i];
        drafts.push_back(readSource(entry.document, entry.document->fullDocumentPath(), entry.regularFile));
    }
    // The highlighting set-up is paid only by a site with code: the first
    // batch that holds a fence starts it, and it runs while the batches are
    // rendered. With kept code blocks it is paid only when one is missing.
    const bool codeKept = m_codeBlockCache && !m_codeBlockCache->isEmpty();
    // One fence is enough to start the set-up, so the search stops at the first hit.
    for (const DocumentDraft &draft : drafts) {
        if (!codeKept && draft.markdown && mayHoldCodeBlock(draft.text)) {
            CodeBlockHighlighter::prepare();
            break;
        }
    }

    QVector<QString> markdown;
    // Points into drafts, which no longer grows after the reading loop; adding to it later would
    // leave these pointers dangling.
    std::vector<DocumentDraft *> rendered;
    for (DocumentDraft &draft : drafts) {
        if (draft.toFinish && draft.markdown) {
            // Parsed ahead from the very text read here: the same parse.
            const auto ahead = m_parsedAhead.constFind(draft.path);
            // If the file changed after it was parsed ahead, the texts differ and it is parsed
            // with the others below.
            if (ahead != m_parsedAhead.constEnd() && ahead->text == draft.text) {
                draft.html = ahead->html.trimmed();
                draft.headings = ahead->headings;
                ++m_parsedAheadTaken;
                continue;
            }
            markdown.append(draft.text);
            rendered.push_back(&draft);
        }
    }
    QVector<QVector<MarkdownHeading>> headings;
    const QVector<QString> htmls = MarkdownParser::parseAllToHtml(markdown, &headings);
    // Results follow the order of the texts handed over, not that of the drafts. For drafts A
    // (HTML), B (Markdown), C (parsed ahead) and D (Markdown), result 0 belongs to B and result 1
    // to D.
    for (size_t k = 0; k < rendered.size(); ++k) {
        rendered[k]->html = htmls.at(int(k)).trimmed();
        rendered[k]->headings = headings.at(int(k));
    }

    // Highlighting works on the drafts' own strings through these pointers, so it has to follow
    // shapeDocument(), which assigns them. HTML documents are not highlighted.
    std::vector<QString *> code;
    for (DocumentDraft &draft : drafts) {
        if (!draft.toFinish)
            continue;
        shapeDocument(draft);
        if (draft.markdown)
            code.push_back(&draft.html);
    }
    CodeBlockHighlighter(m_codeBlockCache.get()).highlightAll(code, false);
    // A loop of its own, because the content and the plain text taken from it must include what
    // the highlighter did.
    for (DocumentDraft &draft : drafts) {
        if (draft.toFinish)
            finishDocument(draft);
    }
}

// Reads the source into a draft and decides by the path whether it is Markdown. Only a complete
// read sets toFinish; the later stages skip every other draft. A failed document still gets a
// title, so it can be named in the tree.
ProjectContextBuilder::DocumentDraft ProjectContextBuilder::readSource(const std::shared_ptr<DocumentContext> &document,
                                                                      const QString &path, bool regularFile) const
{
    DocumentDraft draft;
    draft.document = document;
    draft.path = path;
    // A pipe or device named like a document would block the read or never
    // end; such a document, like one that cannot be read, gets no page.
    if (!regularFile) {
        document->setReadError(QStringLiteral("not a regular file"));
        document->setTitle(fileNameTitle(QFileInfo(path).fileName()));
        return draft;
    }
    bool read = false;
    draft.text = FileUtils::readFileToString(path, &read, "UTF-8");
    if (!read) {
        document->setReadError(QStringLiteral("the file cannot be read"));
        document->setTitle(fileNameTitle(QFileInfo(path).fileName()));
        draft.text.clear();
        return draft;
    }
    draft.markdown = ProjectNodeType::isMarkdownFile(path);
    draft.toFinish = true;
    return draft;
}

// Settles headings, title, cover and thumbnail, and leaves the remaining content in draft.html. A
// Markdown draft has to arrive with its HTML and headings parsed; an HTML draft is worked out here
// from its source text.
void ProjectContextBuilder::shapeDocument(DocumentDraft &draft) const
{
    const std::shared_ptr<DocumentContext> &document = draft.document;
    const QString &path = draft.path;
    QString html;
    std::shared_ptr<HeadingList> headings;
    if (draft.markdown) {
        html = std::move(draft.html);
        headings = toHeadingList(draft.headings);
        draft.headings.clear();
    } else {
        const QString &text = draft.text;
        headings = headingsFromHtml(text);
        html = HtmlUtils::getBodyContent(text);
        html = HtmlUtils::cleanRichTextHtml(html);
        // Needed before the image search further down, which marks each address it finds in the
        // content as relative to the document.
        html = HtmlUtils::toRelativeImgPaths(m_projectPath, path, html);
        html = HtmlUtils::addCssClassToTwoColumnBlocks(html);
        html = HtmlUtils::cleanParagraphSeparators(html);
        html = HtmlUtils::resolveYouTubeLinks(html);
    }
    // Releases the source early, since a batch keeps all its drafts in memory until the end. Later
    // stages cannot rely on the text.
    draft.text.clear();
    // A comment in front of an opening picture would keep match.start from being 0, and the
    // picture would not become the cover.
    html = HtmlUtils::removeComments(html);
    document->setHeadings(headings);

    // A leading level-1 heading is the title and leaves the content, with the
    // line break after it.
    if (!headings->empty() && headings->front()->level() == 1)
        document->setTitle(headings->front()->text());
    else
        document->setTitle(fileNameTitle(QFileInfo(path).fileName()));
    // Runs before the image search: once the title is gone, a picture directly below it stands at
    // position 0 and counts as opening the content.
    html = HeadingAnchors::pageContent(*headings, html);

    // Cover and thumbnail: an address of the document's own wins; otherwise an
    // image paragraph opening the content becomes the cover and leaves the
    // content, and the first image paragraph anywhere becomes the thumbnail.
    QString cover = document->coverImageUrl();
    QString coverDesc = document->coverImageDesc();
    bool coverRelativeToDocument = false;
    QString thumbnail;
    bool thumbnailRelativeToDocument = false;
    if (!cover.isEmpty() && cover != NO_COVER) {
        // The content is left alone here, so a picture that opens it stays on the page next to the
        // document's own cover.
        thumbnail = cover;
    } else {
        DocumentHtmlScans::ImageParagraph match;
        if (DocumentHtmlScans::findImageParagraph(html, &match)) {
            thumbnail = match.src;
            thumbnailRelativeToDocument = true;
            if (match.start == 0) {
                if (cover.isEmpty()) {
                    cover = match.src;
                    coverRelativeToDocument = true;
                    if (coverDesc.isEmpty()) {
                        coverDesc = match.afterImage;
                        // Text after the picture in its paragraph serves as the description if
                        // none is stored. The line break in front is 6 characters long: "<br
                        // />Harbour" becomes "Harbour".
                        if (coverDesc.startsWith(QLatin1String("<br />")))
                            coverDesc = coverDesc.mid(6);
                    }
                }
                // Also reached with NO_COVER: the opening picture leaves the content then too,
                // though it is not taken as cover. With match.end at 58 the content goes on from
                // character 58.
                html = html.mid(match.end);
            }
        }
    }
    // The marker must not reach a page as an address. A thumbnail found in the content is kept.
    if (cover == NO_COVER)
        cover.clear();
    // A picture taken from the content that is not in the project would leave
    // an empty box on the page and on every card that lists the document.
    if (thumbnailRelativeToDocument && isMissingPicture(path, thumbnail)) {
        QtLog::warning() << "ProjectContextBuilder::toDocumentContext - the picture " << thumbnail << " of " << path
                         << " is not in the project; the page is listed without it";
        // Only a cover taken from the content can be affected; with a stored cover the thumbnail
        // is not marked as relative and this block is not entered.
        if (coverRelativeToDocument && cover == thumbnail)
            cover.clear();
        thumbnail.clear();
        thumbnailRelativeToDocument = false;
    }
    document->setCoverImageUrl(cover, coverRelativeToDocument);
    document->setCoverImageDesc(coverDesc);
    document->setThumbnailUrl(thumbnail, thumbnailRelativeToDocument);

    draft.html = html;
}

// Last stage: stores the content and derives the texts from it. Image settings are processed for
// Markdown only, and before the plain text is made, so that the text matches what the page holds.
void ProjectContextBuilder::finishDocument(DocumentDraft &draft) const
{
    const std::shared_ptr<DocumentContext> &document = draft.document;
    QString html = std::move(draft.html);
    if (draft.markdown) {
        html = HtmlUtils::processExtendedImageSettings(html);
        html = HtmlUtils::liftFiguresOutOfParagraphs(html);
    }

    document->setHtmlContent(html);
    // The readable text is made once; descriptions, summaries, reading time
    // and the search index all come from it.
    const QString plain = HtmlPlainText::fromHtml(html);
    document->setPlainText(plain);
    document->setReadingTime(readingTimeOfPlainText(plain));
    document->setPageDesc(getPageDescription(plain));
    document->setContentSummary(getContentSummary(plain));
}

// Adds a heading to the tree by climbing from the one before it to the nearest with a lower level.
// For levels 1, 3, 2 the second goes below the first; the third passes the 3 and also lands below
// the 1. Equal levels become siblings, and a heading that finds no parent becomes a root.
void ProjectContextBuilder::placeHeading(const std::shared_ptr<HeadingContext> &heading,
                                         std::shared_ptr<HeadingContext> *previous, HeadingList *roots)
{
    std::shared_ptr<HeadingContext> parent = *previous;
    while (parent && parent->level() >= heading->level())
        parent = parent->parent();
    if (parent) {
        parent->addChild(heading);
        // The next calls climb along this link, so it is needed as much as the child entry.
        heading->setParent(parent);
    } else {
        roots->push_back(heading);
    }
    *previous = heading;
}

std::shared_ptr<ProjectContextBuilder::HeadingList>
ProjectContextBuilder::headingsFromMarkdown(const QString &markdown) const
{
    QVector<MarkdownHeading> found;
    MarkdownParser::parseToHtml(markdown, &found);
    return toHeadingList(found);
}

// Numbers the headings from 1 in document order, across all levels and not per parent: levels 1,
// 2, 2, 1 get the ids 1, 2, 3, 4. The input has to be in document order for the nesting to come
// out right.
std::shared_ptr<ProjectContextBuilder::HeadingList>
ProjectContextBuilder::toHeadingList(const QVector<MarkdownHeading> &found)
{
    auto roots = std::make_shared<HeadingList>();
    std::shared_ptr<HeadingContext> previous;
    int number = 0;
    for (const MarkdownHeading &each : found) {
        auto heading = std::make_shared<HeadingContext>();
        heading->setText(each.text);
        heading->setId(++number);
        heading->setLevel(each.level);
        placeHeading(heading, &previous, roots.get());
    }
    return roots;
}

// Counterpart of toHeadingList() for HTML sources, with the same numbering and nesting. The level
// comes from the opening tag and the text from the inner markup turned into plain text, so "A
// <b>b</b>" reads "A b".
std::shared_ptr<ProjectContextBuilder::HeadingList> ProjectContextBuilder::headingsFromHtml(const QString &html)
{
    auto roots = std::make_shared<HeadingList>();
    // Static, so the pattern is set up once and not for each HTML document.
    static const QRegularExpression headingElement(QStringLiteral("<h([1-6])[^<>]*>(.+)</h[1-6]>"));
    std::shared_ptr<HeadingContext> previous;
    int number = 0;
    QRegularExpressionMatchIterator it = headingElement.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        auto heading = std::make_shared<HeadingContext>();
        heading->setText(HtmlPlainText::fromHtml(match.captured(2)));
        heading->setId(++number);
        heading->setLevel(match.captured(1).toInt());
        placeHeading(heading, &previous, roots.get());
    }
    return roots;
}

QString ProjectContextBuilder::addHeadingIdToHtml(const std::shared_ptr<HeadingContext> &heading,
                                                  const QString &html) const
{
    if (!heading)
        return html;
    return addHeadingIdsToHtml(HeadingList{heading}, html);
}

QString ProjectContextBuilder::addHeadingIdsToHtml(const HeadingList &roots, const QString &html,
                                                   const QString &cutTitle) const
{
    return HeadingAnchors::addIds(roots, html, cutTitle);
}

double ProjectContextBuilder::getReadingTime(const QString &html) const
{
    return readingTimeOfPlainText(HtmlPlainText::fromHtml(html));
}

// Latin and CJK words are counted separately, each with its own rate, and added up unrounded: 440
// Latin and 190 CJK words give 2.0 + 0.5 = 2.5. Text without words gives 0.
double ProjectContextBuilder::readingTimeOfPlainText(const QString &plain)
{
    const WordCounter counter;
    return counter.countLatinWords(plain) / 220.0 + counter.countCJKWords(plain) / 380.0;
}

QString ProjectContextBuilder::getPageDescription(const QString &plainText) const
{
    return HtmlPlainText::cut(plainText, DocumentContext::PAGE_DESC_MAX_SIZE);
}

// The dots come on top of the cut text, so a result can exceed SUMMARY_LONG_SIZE by up to three
// characters. Text of exactly that size is returned whole and without dots.
QString ProjectContextBuilder::getContentSummary(const QString &plainText) const
{
    if (plainText.size() > DocumentContext::SUMMARY_LONG_SIZE)
        return HtmlPlainText::cut(plainText, DocumentContext::SUMMARY_LONG_SIZE) + QStringLiteral("...");
    return plainText;
}
