/*
 * Holds what page templates and JSON listings show of one document or folder, and works out each
 * value when its key is asked for. keyValue(), toHash() and the summaries all go through
 * computeKey(), so they agree on a value and on when it is absent. What depends on the page being
 * made comes from the PageView passed in or, without one, from the project's current page through
 * syncWithCurrentPage(). A folder has no first page and no page number until
 * refreshDescendantFlatList() has run. Summaries of single pages are put together from kept parts,
 * which setters must drop when they change a value in them.
 */
#include "publisher/model/DocumentContext.h"

#include "core/files/FileUtils.h"
#include "core/html/HtmlPlainText.h"
#include "core/settings/PreferencesData.h"
#include "publisher/model/PageView.h"
#include "publisher/model/ProjectContext.h"
#include "utils/mustache/Mustache.h"
#include "utils/text/JsonText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Both the first-page list and pageCount() depend on this size: 20 documents give 3 pages, the
// first holding 9.
const int DocumentContext::PAGE_SIZE = 9;
const int DocumentContext::SUMMARY_LONG_SIZE = 360;
const int DocumentContext::SUMMARY_SHORT_SIZE = 120;
const int DocumentContext::PAGE_DESC_MAX_SIZE = 320;

// The keys of the document key set, in the order toHash() adds them.
enum class DocumentContext::Key {
    FullDocumentPath,
    OutputPathRelativeToRoot,
    OutputPathRelativeToCurrent,
    Title,
    IsFolder,
    IsDraft,
    IsUnlisted,
    AuthorName,
    AuthorAvatar,
    CoverImageUrl,
    CoverImageDesc,
    ThumbnailUrl,
    CreationTime,
    CreationDate,
    LastModifiedTime,
    LastModifiedDate,
    IsCurrent,
    Headings,
    HtmlContent,
    ReadingTime,
    PageDescription,
    ContentSummary,
    Breadcrumbs,
    Children,
    HasChildren,
    DescendantFirstPage,
    HasDescendantFirstPage,
    PageNum,
};

namespace {

// Addresses that are never treated as paths.
bool isAddressLeftAlone(const QString &path)
{
    // An empty path is left alone too; otherwise a missing picture would turn into the bare root
    // address and its key would be present.
    return path.isEmpty() || path.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
           || path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
           || path.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// Only one slash is taken off: "/img/a.png" becomes "img/a.png".
QString withoutLeadingSlash(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// An empty text stays empty. With an empty root, "img/a.png" must not become "/img/a.png", which
// would point at the server's root.
void appendSlash(QString *text)
{
    if (!text->isEmpty() && !text->endsWith(QLatin1Char('/')))
        text->append(QLatin1Char('/'));
}

// The locale named by the language preference; built again only when the
// preference changes. The system's language is asked once for the process:
// asking costs more than formatting the date, every page formats many dates,
// and each of the threads that make the pages would otherwise ask again.
QLocale siteLocale()
{
    QString name = PreferencesData::get()->generalLanguage();
    if (name.isEmpty() || name.compare(PreferencesData::AUTOMATIC, Qt::CaseInsensitive) == 0) {
        // The initialisation runs once even when several threads arrive together. A change of the
        // system's language during the run is not noticed.
        static const QString systemLanguage = PreferencesData::systemPreferredLanguage();
        name = systemLanguage;
    }
    // One copy for each thread, so no lock is needed around the comparison and the replacement.
    static thread_local QString cachedName;
    static thread_local QLocale cachedLocale;
    if (name != cachedName) {
        cachedLocale = QLocale(name);
        cachedName = name;
    }
    return cachedLocale;
}

// A time (or its date) in the short format of the site's language. A
// document's times are shown on its page and on every list it is in: each
// thread remembers the texts it made for the present language. Formats that
// show the time zone are made each time.
QString shortTimeText(const QDateTime &time, bool dateOnly)
{
    const QLocale locale = siteLocale();
    struct Remembered
    {
        QLocale locale;
        bool showsZone = false;
        QHash<QPair<qint64, qint64>, QString> texts;
    };
    // Limits the memory each thread uses. When it is reached the whole table is emptied and fills
    // again from the texts still in use.
    static constexpr int MAX_REMEMBERED = 4096;
    static thread_local Remembered remembered;
    if (remembered.locale != locale || remembered.texts.size() >= MAX_REMEMBERED) {
        remembered.locale = locale;
        remembered.showsZone = locale.dateTimeFormat(QLocale::ShortFormat).contains(QLatin1Char('t'));
        remembered.texts.clear();
    }
    // The key below holds no zone, so two times that differ only in their zone would share one
    // text. Such times are formatted directly.
    if (remembered.showsZone || time.timeSpec() == Qt::TimeZone)
        return dateOnly ? locale.toString(time.date(), QLocale::ShortFormat)
                        : locale.toString(time, QLocale::ShortFormat);
    // The text shows the date and the time of day as the time holds them;
    // reading those is cheap, unlike the instant.
    const QDate date = time.date();
    // Packs three values into one number: the time spec from bit 40, the date-only flag at bit 32
    // and the milliseconds of the day below. A day has 86,400,000 of them, which fits in 32 bits.
    // One minute past midnight in local time gives 60000. With the flag set the milliseconds are
    // 0, so all times of one day share a single date text, and the flag keeps that text apart from
    // the time text for midnight.
    const qint64 how = (qint64(time.timeSpec()) << 40) | (qint64(dateOnly) << 32)
                       | quint32(dateOnly ? 0 : time.time().msecsSinceStartOfDay());
    const QPair<qint64, qint64> key(date.toJulianDay(), how);
    const auto found = remembered.texts.constFind(key);
    if (found != remembered.texts.constEnd())
        return found.value();
    const QString text = dateOnly ? locale.toString(date, QLocale::ShortFormat)
                                  : locale.toString(time, QLocale::ShortFormat);
    remembered.texts.insert(key, text);
    return text;
}

// Breadcrumb times keep this order of parts in every language, unlike the times made by
// shortTimeText().
const QString BREADCRUMB_TIME_FORMAT = QStringLiteral("dd MMM yyyy hh:mm");

} // namespace

// The one table of key names: toHash() walks it and keyIndex() is built from it. A new key needs
// an enumerator, a row here and a case in computeKey(); without the row neither caller finds it.
const QVector<QPair<DocumentContext::Key, QString>> &DocumentContext::keyTable()
{
    using K = Key;
    static const QVector<QPair<K, QString>> table = {
        {K::FullDocumentPath, QStringLiteral("fullDocumentPath")},
        {K::OutputPathRelativeToRoot, QStringLiteral("outputPathRelativeToRoot")},
        {K::OutputPathRelativeToCurrent, QStringLiteral("outputPathRelativeToCurrent")},
        {K::Title, QStringLiteral("title")},
        {K::IsFolder, QStringLiteral("isFolder")},
        {K::IsDraft, QStringLiteral("isDraft")},
        {K::IsUnlisted, QStringLiteral("isUnlisted")},
        {K::AuthorName, QStringLiteral("authorName")},
        {K::AuthorAvatar, QStringLiteral("authorAvatar")},
        {K::CoverImageUrl, QStringLiteral("coverImageUrl")},
        {K::CoverImageDesc, QStringLiteral("coverImageDesc")},
        {K::ThumbnailUrl, QStringLiteral("thumbnailUrl")},
        {K::CreationTime, QStringLiteral("creationTime")},
        {K::CreationDate, QStringLiteral("creationDate")},
        {K::LastModifiedTime, QStringLiteral("lastModifiedTime")},
        {K::LastModifiedDate, QStringLiteral("lastModifiedDate")},
        {K::IsCurrent, QStringLiteral("isCurrent")},
        {K::Headings, QStringLiteral("headings")},
        {K::HtmlContent, QStringLiteral("htmlContent")},
        {K::ReadingTime, QStringLiteral("readingTime")},
        {K::PageDescription, QStringLiteral("pageDescription")},
        {K::ContentSummary, QStringLiteral("contentSummary")},
        {K::Breadcrumbs, QStringLiteral("breadcrumbs")},
        {K::Children, QStringLiteral("children")},
        {K::HasChildren, QStringLiteral("hasChildren")},
        {K::DescendantFirstPage, QStringLiteral("descendantFirstPage")},
        {K::HasDescendantFirstPage, QStringLiteral("hasDescendantFirstPage")},
        {K::PageNum, QStringLiteral("pageNum")},
    };
    return table;
}

// The table turned round, for looking up a key by name. It is filled once, on first use, and only
// read afterwards, so threads can share it.
const QHash<QString, DocumentContext::Key> &DocumentContext::keyIndex()
{
    static const QHash<QString, Key> index = [] {
        QHash<QString, Key> result;
        for (const auto &entry : keyTable())
            result.insert(entry.second, entry.first);
        return result;
    }();
    return index;
}

// The project is held weakly, so a document does not keep it alive and each use must lock it
// first. Headings and children start as empty lists, not as null.
DocumentContext::DocumentContext(const std::shared_ptr<ProjectContext> &project)
    : m_project(project)
    , m_headings(std::make_shared<HeadingList>())
    , m_children(std::make_shared<DocumentList>())
{
}

// Once the project is gone the root is empty, and addresses stay as relative as they were given.
QString DocumentContext::projectRoot() const
{
    const auto project = m_project.lock();
    return project ? project->outputRootRelativeToCurrent() : QString();
}

// Brings the two values that depend on the current page up to date, at most once for each page
// generation. It writes to the document although it is const; calls that pass a PageView do not
// come through here and leave these members alone.
void DocumentContext::syncWithCurrentPage() const
{
    const auto project = m_project.lock();
    if (!project || project->pageGeneration() == m_pageGeneration)
        return;
    m_pageGeneration = project->pageGeneration();
    m_isCurrent = project->hasCurrentDocument() && project->currentDocumentPath() == m_fullDocumentPath;
    // The leading slash makes the target absolute. Without it relativeFilePath() would take the
    // path as lying inside the current folder. From "/docs", "/img/a.png" gives "../img/a.png".
    m_outputPathRelativeToCurrent =
        QDir(project->currentFolder()).relativeFilePath(QLatin1Char('/') + m_outputPathRelativeToRoot);
}

QString DocumentContext::outputPathRelativeToCurrent() const
{
    syncWithCurrentPage();
    return m_outputPathRelativeToCurrent;
}

void DocumentContext::setOutputPathRelativeToCurrent(const QString &path)
{
    // Must come first: with an old generation still noted, the next read would compute the path
    // again and overwrite the value set here. The value lasts until the project moves on to
    // another page.
    syncWithCurrentPage();
    m_outputPathRelativeToCurrent = path;
}

bool DocumentContext::isCurrent() const
{
    syncWithCurrentPage();
    return m_isCurrent;
}

void DocumentContext::setIsCurrent(bool isCurrent)
{
    // As with the path above, the flag would be lost at the next read if the generation were not
    // brought up to date before it is set.
    syncWithCurrentPage();
    m_isCurrent = isCurrent;
}

void DocumentContext::setAuthorAvatar(const QString &avatar)
{
    m_authorAvatar = adjustPathRelativeToRoot(avatar);
}

// The address is stored as given, and the flag picks its base when the key is read: the document's
// own folder or the site root. The summary parts can stay, because the cover address is written
// afresh for each page.
void DocumentContext::setCoverImageUrl(const QString &url, bool relativeToDocument)
{
    m_coverImageUrl = url;
    m_coverImageUrlRelativeToDocument = relativeToDocument;
}

void DocumentContext::setThumbnailUrl(const QString &url, bool relativeToDocument)
{
    m_thumbnailUrl = url;
    m_thumbnailUrlRelativeToDocument = relativeToDocument;
    // A summary is cut shorter beside a thumbnail.
    dropSummaryParts();
}

// Adds the minutes of the whole subtree to the document's own, on each call. A folder with 0 of
// its own and pages of 1.5 and 2 minutes gives 3.5.
double DocumentContext::readingTime() const
{
    double total = m_readingTime;
    if (m_children) {
        for (const auto &child : *m_children) {
            if (child)
                total += child->readingTime();
        }
    }
    return total;
}

// Collects the pages below this folder, at any depth, newest first. Subfolders are replaced by
// their pages, and unlisted pages are left out.
void DocumentContext::refreshDescendantFlatList()
{
    if (!hasChildren()) {
        // Without a list, the first-page keys and the page number are absent, as for a plain page.
        m_descendantFlatList.reset();
        return;
    }
    // Built as a new list and put in place at the end, so whoever still holds the earlier list
    // sees no change in it.
    auto list = std::make_shared<DocumentList>();
    for (const auto &child : *m_children) {
        if (!child)
            continue;
        if (child->isFolder()) {
            auto childList = child->descendantFlatList();
            // A subfolder's list that already has entries is used as it stands. After a change
            // deeper down, the lower folders must therefore be refreshed before the higher ones.
            if (!childList || childList->empty()) {
                child->refreshDescendantFlatList();
                childList = child->descendantFlatList();
            }
            if (childList)
                list->insert(list->end(), childList->begin(), childList->end());
        } else if (!child->isUnlisted()) {
            list->push_back(child);
        }
    }
    if (!list->empty())
        DocumentFlatListSorter::sort(list.get());
    // The list may be empty, for instance when all pages are unlisted. It is still set, so the
    // page number is then 0 rather than absent.
    m_descendantFlatList = list;
}

std::shared_ptr<DocumentContext::DocumentList> DocumentContext::descendantFirstPage() const
{
    if (!m_descendantFlatList || m_descendantFlatList->empty())
        return nullptr;
    // A short list is returned itself, not a copy, so the caller must not alter it. With 9 entries
    // the result is the document's own list, with 10 it is a new list of the first 9.
    if (m_descendantFlatList->size() <= size_t(PAGE_SIZE))
        return m_descendantFlatList;
    return std::make_shared<DocumentList>(m_descendantFlatList->begin(), m_descendantFlatList->begin() + PAGE_SIZE);
}

// A page gives its own path. A folder gives only the paths of the pages below it, never its own,
// so a folder without children gives an empty list.
QStringList DocumentContext::documentFilePaths() const
{
    if (!m_isFolder)
        return {m_fullDocumentPath};
    QStringList paths;
    if (m_children) {
        for (const auto &child : *m_children) {
            if (child)
                paths << child->documentFilePaths();
        }
    }
    return paths;
}

void DocumentContext::setOutputPathRelativeToRoot(const QString &path)
{
    m_outputPathRelativeToRoot = path;
    // "docs/a.html" gives "docs"; a page directly in the root, "a.html", gives ".", which is
    // harmless inside the joined addresses.
    m_outputFolderRelativeToRoot = QFileInfo(path).dir().path();
    // The path is one of the kept summary parts, which would otherwise go on showing the old one.
    dropSummaryParts();
}

QString DocumentContext::adjustPathRelativeToRoot(const QString &path) const
{
    return adjustPathRelativeToRoot(path, projectRoot());
}

// Joins root and path with exactly one slash: ".." and "/img/a.png" give "../img/a.png". An
// address that already names the root by its template tag has the tag filled in instead, since a
// prefix would put the root there twice.
QString DocumentContext::adjustPathRelativeToRoot(const QString &path, const QString &root) const
{
    if (isAddressLeftAlone(path))
        return path;
    // Accepts two or more braces with optional blanks inside, so both the double and the triple
    // form of the tag match.
    static const QRegularExpression rootExpression(
        QStringLiteral("[\\{]{2,}\\s*outputRootRelativeToCurrent\\s*[\\}]{2,}"));
    // Only a path with a tag can hold the expression.
    if (path.contains(QLatin1String("{{")) && path.contains(rootExpression))
        return Mustache::renderTemplate(path, {{QStringLiteral("outputRootRelativeToCurrent"), root}});
    QString result = root;
    appendSlash(&result);
    result += withoutLeadingSlash(path);
    return result;
}

QString DocumentContext::adjustPathRelativeToCurrent(const QString &path) const
{
    return adjustPathRelativeToCurrent(path, projectRoot());
}

// For addresses given relative to the document, not to the site. With root "..", folder "docs" and
// path "a.png" the result is "../docs/a.png". A leading slash on the path makes no difference: it
// still lies in the document's folder.
QString DocumentContext::adjustPathRelativeToCurrent(const QString &path, const QString &root) const
{
    if (isAddressLeftAlone(path))
        return path;
    QString result = root;
    appendSlash(&result);
    result += withoutLeadingSlash(m_outputFolderRelativeToRoot);
    appendSlash(&result);
    result += withoutLeadingSlash(path);
    return result;
}

// This and the next two helpers choose the source of the page's position: the view when there is
// one, otherwise the project's current page. Code that makes a page from a view must hand the view
// on, or it would read the state of another page.
QString DocumentContext::rootOf(const PageView *view) const
{
    return view ? view->outputRootRelativeToCurrent() : projectRoot();
}

QString DocumentContext::relativeToCurrentOf(const PageView *view) const
{
    return view ? view->relativeToCurrent(m_outputPathRelativeToRoot) : outputPathRelativeToCurrent();
}

bool DocumentContext::isCurrentOf(const PageView *view) const
{
    if (!view)
        return isCurrent();
    return view->hasCurrentDocument() && view->currentDocumentPath() == m_fullDocumentPath;
}

QString DocumentContext::readingTimeText(double minutes)
{
    if (minutes < 1.0)
        return QStringLiteral("%1 SEC READ").arg(qint64(minutes * 60.0));
    return QStringLiteral("%1 MIN READ").arg(qint64(std::floor(minutes + 0.5)));
}

// Rounds up, so a partly filled page counts: 9 documents give (9 + 8) / 9 = 1 page, 10 give 18 / 9
// = 2.
int DocumentContext::pageCount(int count)
{
    return count <= 0 ? 0 : (count + PAGE_SIZE - 1) / PAGE_SIZE;
}

bool DocumentContext::keyValue(const QString &key, QVariant *value) const
{
    return keyValue(key, value, nullptr);
}

bool DocumentContext::keyValue(const QString &key, QVariant *value, const std::shared_ptr<const PageView> &view) const
{
    const auto &index = keyIndex();
    const auto it = index.constFind(key);
    // An unknown name is answered like an absent value: false, with *value untouched.
    return it != index.constEnd() && computeKey(it.value(), value, view);
}

// The single place where a key becomes a value. False means that the key is absent, and *value
// then keeps what it held before, so callers that reuse one variable must look at the result
// first.
bool DocumentContext::computeKey(Key key, QVariant *value, const std::shared_ptr<const PageView> &view) const
{
    const PageView *page = view.get();
    // Text keys are present only when not empty.
    const auto text = [value](const QString &string) {
        if (string.isEmpty())
            return false;
        *value = string;
        return true;
    };
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // key without a case.
    switch (key) {
    case Key::FullDocumentPath:
        return text(m_fullDocumentPath);
    case Key::OutputPathRelativeToRoot:
        return text(m_outputPathRelativeToRoot);
    case Key::OutputPathRelativeToCurrent:
        return text(relativeToCurrentOf(page));
    case Key::Title:
        return text(m_title);
    case Key::IsFolder:
        *value = m_isFolder;
        return true;
    case Key::IsDraft:
        *value = m_isDraft;
        return true;
    case Key::IsUnlisted:
        *value = m_isUnlisted;
        return true;
    case Key::AuthorName:
        return text(m_authorName);
    case Key::AuthorAvatar:
        return text(adjustPathRelativeToRoot(m_authorAvatar, rootOf(page)));
    case Key::CoverImageUrl:
        // The flag stored with the address decides its base. An empty address stays empty in both
        // functions, which makes the key absent.
        return text(m_coverImageUrlRelativeToDocument ? adjustPathRelativeToCurrent(m_coverImageUrl, rootOf(page))
                                                      : adjustPathRelativeToRoot(m_coverImageUrl, rootOf(page)));
    case Key::CoverImageDesc:
        return text(m_coverImageDesc);
    case Key::ThumbnailUrl:
        return text(m_thumbnailUrlRelativeToDocument ? adjustPathRelativeToCurrent(m_thumbnailUrl, rootOf(page))
                                                     : adjustPathRelativeToRoot(m_thumbnailUrl, rootOf(page)));
    case Key::CreationTime:
        // An invalid time makes the key absent, and the test keeps it from being formatted at all.
        return m_creationTime.isValid() && text(shortTimeText(m_creationTime, false));
    case Key::CreationDate:
        return m_creationTime.isValid() && text(shortTimeText(m_creationTime, true));
    case Key::LastModifiedTime:
        return m_lastModified.isValid() && text(shortTimeText(m_lastModified, false));
    case Key::LastModifiedDate:
        return m_lastModified.isValid() && text(shortTimeText(m_lastModified, true));
    case Key::IsCurrent:
        *value = isCurrentOf(page);
        return true;
    case Key::Headings: {
        // Absent rather than an empty list, so a template's section on this key is skipped.
        if (!m_headings || m_headings->empty())
            return false;
        QVariantList headings;
        headings.reserve(int(m_headings->size()));
        for (const auto &heading : *m_headings) {
            if (heading)
                headings << heading->toHash();
        }
        *value = headings;
        return true;
    }
    case Key::HtmlContent:
        return text(m_htmlContent);
    case Key::ReadingTime:
        *value = readingTimeText(readingTime());
        return true;
    // Not passed through the text helper: an empty description is still present, as an empty text.
    case Key::PageDescription:
        *value = m_pageDesc;
        return true;
    case Key::ContentSummary:
        // With a thumbnail, 121 characters or more are cut and marked with dots, while exactly 120
        // stay whole.
        if (!m_thumbnailUrl.isEmpty() && m_contentSummary.size() > SUMMARY_SHORT_SIZE)
            return text(HtmlPlainText::cut(m_contentSummary, SUMMARY_SHORT_SIZE) + QStringLiteral("..."));
        return text(m_contentSummary);
    case Key::Breadcrumbs: {
        // The chain is gathered from this document up to the topmost ancestor and then read
        // backwards, so the topmost comes first and this document last. The plain pointers keep
        // nothing alive: the tree must hold the ancestors until the crumbs are made. Each crumb is
        // the short hash, since the full one would carry breadcrumbs and children of its own.
        std::vector<const DocumentContext *> chain{this};
        for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent())
            chain.push_back(ancestor.get());
        QVariantList breadcrumbs;
        breadcrumbs.reserve(int(chain.size()));
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            breadcrumbs << (view ? (*it)->toBreadcrumbHash(view) : (*it)->toBreadcrumbHash());
        *value = breadcrumbs;
        return true;
    }
    case Key::Children:
        if (!hasChildren())
            return false;
        *value = view ? LazyDocumentList::make(m_children, view) : m_lazyChildren.values(m_children);
        return true;
    case Key::HasChildren:
        *value = hasChildren();
        return true;
    case Key::DescendantFirstPage:
        if (!m_descendantFlatList || m_descendantFlatList->empty())
            return false;
        *value = view ? LazyDocumentList::make(m_descendantFlatList, view, size_t(PAGE_SIZE))
                      : m_lazyFirstPage.values(m_descendantFlatList, size_t(PAGE_SIZE));
        return true;
    case Key::HasDescendantFirstPage:
        // This key is either true or absent; it is never present as false.
        if (!m_descendantFlatList || m_descendantFlatList->empty())
            return false;
        *value = true;
        return true;
    case Key::PageNum:
        // Only a missing list makes the number absent. An empty list gives 0.
        if (!m_descendantFlatList)
            return false;
        *value = pageCount(int(m_descendantFlatList->size()));
        return true;
    }
    return false;
}

QVariantHash DocumentContext::toHash() const
{
    return toHash(nullptr);
}

// Computes every key, the page content and the lists included, where keyValue() computes just the
// one asked for. Keys without a value are left out, not stored as null.
QVariantHash DocumentContext::toHash(const std::shared_ptr<const PageView> &view) const
{
    QVariantHash hash;
    QVariant value;
    for (const auto &entry : keyTable()) {
        if (computeKey(entry.first, &value, view))
            hash.insert(entry.second, value);
    }
    return hash;
}

QVariantHash DocumentContext::toBreadcrumbHash() const
{
    return toBreadcrumbHash(nullptr);
}

// A smaller set with its own rules: the modification time is called "lastModified" here, not
// "lastModifiedTime", and there are no separate date keys. The two flags are present in every
// crumb, the texts only when not empty.
QVariantHash DocumentContext::toBreadcrumbHash(const std::shared_ptr<const PageView> &view) const
{
    const PageView *page = view.get();
    QVariantHash hash;
    const auto addText = [&hash](const QString &key, const QString &text) {
        if (!text.isEmpty())
            hash.insert(key, text);
    };
    addText(QStringLiteral("fullDocumentPath"), m_fullDocumentPath);
    addText(QStringLiteral("outputPathRelativeToRoot"), m_outputPathRelativeToRoot);
    addText(QStringLiteral("outputPathRelativeToCurrent"), relativeToCurrentOf(page));
    addText(QStringLiteral("title"), m_title);
    hash.insert(QStringLiteral("isFolder"), m_isFolder);
    addText(QStringLiteral("authorName"), m_authorName);
    addText(QStringLiteral("authorAvatar"), adjustPathRelativeToRoot(m_authorAvatar, rootOf(page)));
    if (m_creationTime.isValid())
        addText(QStringLiteral("creationTime"), m_creationTime.toString(BREADCRUMB_TIME_FORMAT));
    if (m_lastModified.isValid())
        addText(QStringLiteral("lastModified"), m_lastModified.toString(BREADCRUMB_TIME_FORMAT));
    hash.insert(QStringLiteral("hasChildren"), hasChildren());
    return hash;
}

QJsonObject DocumentContext::toSummaryJsonObject() const
{
    return toSummaryJsonObject(nullptr);
}

// toSummaryJson() writes the same keys by hand for single pages, so a change to the types or names
// here must be matched there.
QJsonObject DocumentContext::toSummaryJsonObject(const std::shared_ptr<const PageView> &view) const
{
    QJsonObject object;
    QVariant value;
    for (const auto &entry : summaryKeyTable()) {
        if (!computeKey(entry.first, &value, view))
            continue;
        // These two must reach the reader as JSON booleans. SummaryMember::boolean names the same
        // keys and has to be kept in step.
        if (entry.first == Key::IsDraft || entry.first == Key::IsUnlisted)
            object.insert(entry.second, value.toBool());
        else
            object.insert(entry.second, value.toString());
    }
    return object;
}

// The summary's values that are the same on every page, each written out as
// `"name":value` (empty when the key is absent), in summaryMembers() order,
// and the language their times were written in.
struct DocumentContext::SummaryParts
{
    // Parts made for another language are not reused, because the time texts in them would be in
    // the wrong format.
    QLocale locale;
    // Places belonging to members written for each page stay empty here as well.
    std::vector<QByteArray> members;
};

// The summary's keys, in the order toSummaryJsonObject() adds them.
const QVector<QPair<DocumentContext::Key, QString>> &DocumentContext::summaryKeyTable()
{
    // A new key whose value depends on the page must also be marked perPage in summaryMembers().
    // Otherwise the value would be stored once and repeated on all pages.
    static const QVector<QPair<Key, QString>> keys = {
        {Key::OutputPathRelativeToRoot, QStringLiteral("outputPathRelativeToRoot")},
        {Key::Title, QStringLiteral("title")},
        {Key::IsDraft, QStringLiteral("isDraft")},
        {Key::IsUnlisted, QStringLiteral("isUnlisted")},
        {Key::AuthorName, QStringLiteral("authorName")},
        {Key::AuthorAvatar, QStringLiteral("authorAvatar")},
        {Key::CoverImageUrl, QStringLiteral("coverImageUrl")},
        {Key::ThumbnailUrl, QStringLiteral("thumbnailUrl")},
        {Key::CreationTime, QStringLiteral("creationTime")},
        {Key::CreationDate, QStringLiteral("creationDate")},
        {Key::LastModifiedTime, QStringLiteral("lastModifiedTime")},
        {Key::LastModifiedDate, QStringLiteral("lastModifiedDate")},
        {Key::ReadingTime, QStringLiteral("readingTime")},
        {Key::ContentSummary, QStringLiteral("contentSummary")},
    };
    return keys;
}

// The summary's keys as a JSON object writes them: sorted by name.
const std::vector<DocumentContext::SummaryMember> &DocumentContext::summaryMembers()
{
    static const std::vector<SummaryMember> members = [] {
        std::vector<SummaryMember> list;
        for (const auto &entry : summaryKeyTable()) {
            SummaryMember member;
            member.key = entry.first;
            member.name = entry.second;
            // The name with its quotes and colon, ready to append: title gives `"title":`. The
            // names are plain letters, so they need no escaping.
            member.prefix = '"' + entry.second.toUtf8() + "\":";
            member.boolean = entry.first == Key::IsDraft || entry.first == Key::IsUnlisted;
            // Addresses are written relative to the page's folder.
            member.perPage = entry.first == Key::AuthorAvatar || entry.first == Key::CoverImageUrl
                             || entry.first == Key::ThumbnailUrl;
            list.push_back(member);
        }
        // QJsonObject writes its keys sorted, so this order makes the hand-written summary of a
        // page match the one built for a folder.
        std::sort(list.begin(), list.end(),
                  [](const SummaryMember &a, const SummaryMember &b) { return a.name < b.name; });
        return list;
    }();
    return members;
}

// Appends nothing when the key is absent, so an empty result in the kept parts means just that.
bool DocumentContext::appendSummaryMember(QByteArray *out, const SummaryMember &member,
                                          const std::shared_ptr<const PageView> &view) const
{
    QVariant value;
    if (!computeKey(member.key, &value, view))
        return false;
    out->append(member.prefix);
    if (member.boolean)
        out->append(value.toBool() ? "true" : "false");
    else
        JsonText::appendString(out, value.toString());
    return true;
}

std::shared_ptr<const DocumentContext::SummaryParts> DocumentContext::summaryParts() const
{
    const QLocale locale = siteLocale();
    // The pointer is read and replaced atomically because several threads may ask for the same
    // document. Two of them may both build the parts; each then uses its own complete set, and the
    // last one stored stays. A stored set is not changed any more, only replaced.
    auto parts = std::atomic_load(&m_summaryParts);
    if (parts && parts->locale == locale)
        return parts;
    auto made = std::make_shared<SummaryParts>();
    made->locale = locale;
    const auto &members = summaryMembers();
    made->members.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        // No view is needed: the members that get here do not depend on the page.
        if (!members[i].perPage)
            appendSummaryMember(&made->members[i], members[i], nullptr);
    }
    parts = made;
    std::atomic_store(&m_summaryParts, parts);
    return parts;
}

QByteArray DocumentContext::toSummaryJson(const std::shared_ptr<const PageView> &view) const
{
    // A folder's reading time is that of everything below it, which may
    // change without this folder knowing.
    if (m_isFolder || hasChildren())
        return QJsonDocument(toSummaryJsonObject(view)).toJson(QJsonDocument::Compact);
    const auto parts = summaryParts();
    const auto &members = summaryMembers();
    QByteArray json;
    // Only an estimate that saves reallocations: the kept parts with a comma each, plus 256 bytes
    // for the addresses still to come. Longer addresses simply make the array grow.
    int size = 16;
    for (const QByteArray &member : parts->members)
        size += member.size() + 1;
    json.reserve(size + 256);
    json.append('{');
    bool first = true;
    for (size_t i = 0; i < members.size(); ++i) {
        // The comma goes in before it is known whether a member follows. If none does, the text is
        // cut back to this length, so no stray comma is left.
        const int before = json.size();
        if (!first)
            json.append(',');
        bool written = false;
        if (members[i].perPage) {
            written = appendSummaryMember(&json, members[i], view);
        } else if (!parts->members[i].isEmpty()) {
            json.append(parts->members[i]);
            written = true;
        }
        if (written)
            first = false;
        else
            json.truncate(before);
    }
    json.append('}');
    return json;
}

// Path, title and content are each left out when empty.
QJsonObject DocumentContext::toSearchableJsonObject() const
{
    QJsonObject object;
    if (!m_outputPathRelativeToRoot.isEmpty())
        object.insert(QStringLiteral("path"), m_outputPathRelativeToRoot);
    if (!m_title.isEmpty())
        object.insert(QStringLiteral("title"), m_title);
    // Plain text, not HTML: the search page shows it as text.
    const QString content = m_plainText.isEmpty() ? HtmlPlainText::fromHtml(m_htmlContent) : m_plainText;
    if (!content.isEmpty())
        object.insert(QStringLiteral("content"), content);
    return object;
}

// Gives the content of toSearchableJsonObject() as compact text without building the object, so
// the two must keep the same keys and the same fallback from plain text to HTML.
QByteArray DocumentContext::toSearchableJson() const
{
    const QString content = m_plainText.isEmpty() ? HtmlPlainText::fromHtml(m_htmlContent) : m_plainText;
    QByteArray json;
    // Names, quotes, commas and braces take 35 of the 40 extra bytes. Escapes and characters of
    // more than one byte may still make the array grow.
    json.reserve(content.size() + m_title.size() + m_outputPathRelativeToRoot.size() + 40);
    json.append('{');
    // The keys in the order a JSON object writes them: by name.
    const auto member = [&json](const char *prefix, const QString &value) {
        if (value.isEmpty())
            return;
        // Anything beyond the opening brace means that a member was written before this one.
        if (json.size() > 1)
            json.append(',');
        json.append(prefix);
        JsonText::appendString(&json, value);
    };
    member("\"content\":", content);
    member("\"path\":", m_outputPathRelativeToRoot);
    member("\"title\":", m_title);
    json.append('}');
    return json;
}

// Searches this document first and then the children, depth first, and the first match wins. The
// empty text means not found, so a match without a source path does not end the search in its
// parent.
QString DocumentContext::findSourceFile(const QString &outputPath) const
{
    if (m_outputPathRelativeToRoot == outputPath)
        return m_fullDocumentPath;
    if (m_children) {
        for (const auto &child : *m_children) {
            if (!child)
                continue;
            const QString found = child->findSourceFile(outputPath);
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}

// Looks only below this document; its own path is not compared.
std::shared_ptr<DocumentContext> DocumentContext::findChildByPath(const QString &path) const
{
    if (!m_children)
        return nullptr;
    for (const auto &child : *m_children) {
        if (!child)
            continue;
        if (child->fullDocumentPath() == path)
            return child;
        // The plain text test first: the component test is costly, and a
        // path found below a folder always begins with the folder's path.
        if (path.startsWith(child->fullDocumentPath()) && FileUtils::isParent(child->fullDocumentPath(), path)) {
            // A miss below this child does not end the search: the remaining children are still
            // tried.
            if (auto found = child->findChildByPath(path))
                return found;
        }
    }
    return nullptr;
}

// The table is shared because std::stable_sort() copies its comparator. All copies then fill and
// read the same one, and a file's birth time is asked for once in a sort.
DocumentFlatListSorter::DocumentFlatListSorter()
    : m_birthTimes(std::make_shared<QHash<QString, QDateTime>>())
{
}

QDateTime DocumentFlatListSorter::birthTime(const DocumentContext &document) const
{
    // The builder stored the birth time when it read the file's entry.
    if (document.creationTime().isValid())
        return document.creationTime();
    const QString path = document.fullDocumentPath();
    auto it = m_birthTimes->constFind(path);
    // An answer that is not a valid time is remembered as well, so such a file is not asked about
    // again.
    if (it == m_birthTimes->constEnd())
        it = m_birthTimes->insert(path, QFileInfo(path).birthTime());
    return it.value();
}

// The operands are swapped, which puts the newest first. Both entries must be non-null;
// refreshDescendantFlatList() skips null children before it sorts.
bool DocumentFlatListSorter::operator()(const std::shared_ptr<DocumentContext> &a,
                                        const std::shared_ptr<DocumentContext> &b) const
{
    return birthTime(*b) < birthTime(*a);
}

void DocumentFlatListSorter::sort(DocumentContext::DocumentList *list)
{
    if (!list || list->size() < 2)
        return;
    // Documents with equal birth times keep the order in which they were collected, so repeated
    // runs list them alike.
    std::stable_sort(list->begin(), list->end(), DocumentFlatListSorter());
}
