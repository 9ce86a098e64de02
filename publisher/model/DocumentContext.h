#pragma once

#include "publisher/model/DocumentKeyProvider.h"
#include "publisher/model/HeadingContext.h"

#include <QDateTime>
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QVector>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <vector>

class PageView;
class ProjectContext;

// One node of the page model: a document file or a folder of the project as
// the site templates see it.
//
// The tree is owned from the top: the project context holds the top-level
// nodes and every folder holds its children. The parent and the project are
// held weakly, so dropping the project context frees the whole model.
//
// Paths relative to the current page follow the project context's current
// page: they are brought up to date on first read after the page changed, so
// changing the page costs nothing per document.
//
// Template values: toHash() computes the keys of this node; the lists nested
// in it ("children", "descendantFirstPage") hold lazy values whose keys are
// computed only when a template reads them (see DocumentKeyProvider), so a
// page never converts the whole tree.
class DocumentContext
{
public:
    using DocumentList = std::vector<std::shared_ptr<DocumentContext>>;
    using HeadingList = std::vector<std::shared_ptr<HeadingContext>>;

    static const int PAGE_SIZE;
    static const int SUMMARY_LONG_SIZE;
    static const int SUMMARY_SHORT_SIZE;
    static const int PAGE_DESC_MAX_SIZE;

    explicit DocumentContext(const std::shared_ptr<ProjectContext> &project);

    QString fullDocumentPath() const { return m_fullDocumentPath; }
    void setFullDocumentPath(const QString &path) { m_fullDocumentPath = path; }
    QString outputPathRelativeToRoot() const { return m_outputPathRelativeToRoot; }
    void setOutputPathRelativeToRoot(const QString &path);
    QString outputPathRelativeToCurrent() const;
    void setOutputPathRelativeToCurrent(const QString &path);
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; dropSummaryParts(); }
    bool isFolder() const { return m_isFolder; }
    void setIsFolder(bool isFolder) { m_isFolder = isFolder; dropSummaryParts(); }
    bool isDraft() const { return m_isDraft; }
    void setIsDraft(bool isDraft) { m_isDraft = isDraft; dropSummaryParts(); }
    bool isUnlisted() const { return m_isUnlisted; }
    void setIsUnlisted(bool isUnlisted) { m_isUnlisted = isUnlisted; dropSummaryParts(); }
    QString authorName() const { return m_authorName; }
    void setAuthorName(const QString &name) { m_authorName = name; dropSummaryParts(); }
    QString authorAvatar() const { return m_authorAvatar; }
    // Stored relative to the root of the current page at the time of the call.
    void setAuthorAvatar(const QString &avatar);
    QString coverImageUrl() const { return m_coverImageUrl; }
    // relativeToDocument: the address was written relative to the document's
    // own folder (an image of its content), not to the site root.
    void setCoverImageUrl(const QString &url, bool relativeToDocument);
    QString coverImageDesc() const { return m_coverImageDesc; }
    void setCoverImageDesc(const QString &desc) { m_coverImageDesc = desc; }
    QString thumbnailUrl() const { return m_thumbnailUrl; }
    void setThumbnailUrl(const QString &url, bool relativeToDocument);
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; dropSummaryParts(); }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; dropSummaryParts(); }
    bool isCurrent() const;
    void setIsCurrent(bool isCurrent);
    // Why the document's file could not be read; empty when it was read.
    QString readError() const { return m_readError; }
    void setReadError(const QString &error) { m_readError = error; }
    std::shared_ptr<HeadingList> headings() const { return m_headings; }
    void setHeadings(const std::shared_ptr<HeadingList> &headings) { m_headings = headings; }
    QString htmlContent() const { return m_htmlContent; }
    void setHtmlContent(const QString &html) { m_htmlContent = html; }
    // The readable text of the content, made once by the builder; the search
    // index takes it from here.
    QString plainText() const { return m_plainText; }
    void setPlainText(const QString &text) { m_plainText = text; }
    // This document's own time plus that of everything below it, in minutes.
    double readingTime() const;
    void setReadingTime(double minutes) { m_readingTime = minutes; dropSummaryParts(); }
    QString pageDesc() const { return m_pageDesc; }
    void setPageDesc(const QString &desc) { m_pageDesc = desc; }
    QString contentSummary() const { return m_contentSummary; }
    void setContentSummary(const QString &summary) { m_contentSummary = summary; dropSummaryParts(); }
    std::shared_ptr<DocumentContext> parent() const { return m_parent.lock(); }
    void setParent(const std::shared_ptr<DocumentContext> &parent) { m_parent = parent; }
    std::shared_ptr<DocumentList> children() const { return m_children; }
    void setChildren(const std::shared_ptr<DocumentList> &children) { m_children = children; dropSummaryParts(); }
    std::shared_ptr<DocumentList> descendantFlatList() const { return m_descendantFlatList; }

    bool isValid() const { return !m_fullDocumentPath.isEmpty(); }
    bool hasChildren() const { return m_children && !m_children->empty(); }

    // Listed documents at any depth below this folder, newest first. A child
    // folder whose list is missing or empty is refreshed first.
    void refreshDescendantFlatList();
    // The first page of the flat list; null when there is nothing.
    std::shared_ptr<DocumentList> descendantFirstPage() const;

    QStringList documentFilePaths() const;

    // A path relative to the site root, made relative to the current page.
    QString adjustPathRelativeToRoot(const QString &path) const;
    // A path relative to this document's folder, made relative to the current page.
    QString adjustPathRelativeToCurrent(const QString &path) const;

    // Key sets for the project's own current page.
    QVariantHash toHash() const;
    QVariantHash toBreadcrumbHash() const;
    QJsonObject toSummaryJsonObject() const;
    QJsonObject toSearchableJsonObject() const;
    // toSearchableJsonObject() written out as compact JSON.
    QByteArray toSearchableJson() const;

    // One key of toHash(), computed alone. False when the key is absent.
    bool keyValue(const QString &key, QVariant *value) const;

    // The same for the page of a view: nothing of the model changes, so any
    // number of views may read the model at once.
    QVariantHash toHash(const std::shared_ptr<const PageView> &view) const;
    QVariantHash toBreadcrumbHash(const std::shared_ptr<const PageView> &view) const;
    QJsonObject toSummaryJsonObject(const std::shared_ptr<const PageView> &view) const;
    // toSummaryJsonObject(view) written out as compact JSON. A document's
    // values that are the same on every page are written once and kept
    // until one of them changes; only the addresses are written per page.
    QByteArray toSummaryJson(const std::shared_ptr<const PageView> &view) const;
    bool keyValue(const QString &key, QVariant *value, const std::shared_ptr<const PageView> &view) const;

    QString findSourceFile(const QString &outputPath) const;
    std::shared_ptr<DocumentContext> findChildByPath(const QString &path) const;

    // "%1 SEC READ" below one minute, else "%1 MIN READ".
    static QString readingTimeText(double minutes);
    // Number of pages of PAGE_SIZE entries that a list of `count` fills.
    static int pageCount(int count);

private:
    enum class Key;

    static const QVector<QPair<Key, QString>> &keyTable();
    static const QHash<QString, Key> &keyIndex();
    // A null view stands for the project's own current page.
    bool computeKey(Key key, QVariant *value, const std::shared_ptr<const PageView> &view) const;
    QString projectRoot() const;
    QString rootOf(const PageView *view) const;
    QString relativeToCurrentOf(const PageView *view) const;
    bool isCurrentOf(const PageView *view) const;
    QString adjustPathRelativeToRoot(const QString &path, const QString &root) const;
    QString adjustPathRelativeToCurrent(const QString &path, const QString &root) const;
    void syncWithCurrentPage() const;
    struct SummaryParts;
    struct SummaryMember
    {
        Key key;
        QString name;
        QByteArray prefix;
        bool boolean = false;
        bool perPage = false;
    };
    static const QVector<QPair<Key, QString>> &summaryKeyTable();
    static const std::vector<SummaryMember> &summaryMembers();
    bool appendSummaryMember(QByteArray *out, const SummaryMember &member,
                             const std::shared_ptr<const PageView> &view) const;
    std::shared_ptr<const SummaryParts> summaryParts() const;
    // Values change only while no page reads the model, so the plain look
    // first is safe, and a model being built takes no lock per value.
    void dropSummaryParts()
    {
        if (m_summaryParts)
            std::atomic_store(&m_summaryParts, std::shared_ptr<const SummaryParts>());
    }

    std::weak_ptr<ProjectContext> m_project;
    QString m_fullDocumentPath;
    QString m_outputPathRelativeToRoot;
    // The folder of the page, as the file information gives it ("." for
    // one at the root).
    QString m_outputFolderRelativeToRoot = QStringLiteral(".");
    mutable QString m_outputPathRelativeToCurrent;
    QString m_title;
    bool m_isFolder = false;
    bool m_isDraft = false;
    bool m_isUnlisted = false;
    QString m_authorName;
    QString m_authorAvatar;
    QString m_coverImageUrl;
    bool m_coverImageUrlRelativeToDocument = false;
    QString m_coverImageDesc;
    QString m_thumbnailUrl;
    bool m_thumbnailUrlRelativeToDocument = false;
    QDateTime m_creationTime;
    QDateTime m_lastModified;
    mutable bool m_isCurrent = false;
    QString m_readError;
    std::shared_ptr<HeadingList> m_headings;
    QString m_htmlContent;
    QString m_plainText;
    double m_readingTime = 0.0;
    QString m_pageDesc;
    QString m_contentSummary;
    std::weak_ptr<DocumentContext> m_parent;
    std::shared_ptr<DocumentList> m_children;
    std::shared_ptr<DocumentList> m_descendantFlatList;

    // The project's page number that the two current-page fields reflect.
    mutable quint64 m_pageGeneration = 0;

    // Lazy template values of the nested lists, kept while the list is unchanged.
    mutable LazyDocumentList m_lazyChildren;
    mutable LazyDocumentList m_lazyFirstPage;

    // The page-independent part of the summary, made on first use by any of
    // the threads that read the model (hence the atomic loads and stores).
    mutable std::shared_ptr<const SummaryParts> m_summaryParts;
};

// Orders documents newest first by the birth time of their files. Each file's
// birth time is read once per sorter (copies share what was read).
class DocumentFlatListSorter
{
public:
    DocumentFlatListSorter();
    bool operator()(const std::shared_ptr<DocumentContext> &a, const std::shared_ptr<DocumentContext> &b) const;

    // Sorts newest first; documents born at the same time keep their order.
    static void sort(DocumentContext::DocumentList *list);

private:
    QDateTime birthTime(const DocumentContext &document) const;
    std::shared_ptr<QHash<QString, QDateTime>> m_birthTimes;
};
