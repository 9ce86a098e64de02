#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <vector>

// What the project last saw of an item on disk, when it last listed, read or
// wrote it: the file's device, inode and birth time (kept by a rename, new for
// a file written anew), its size and modification time, and for a document
// the object id git gives its bytes (a SHA-1 of "blob <size>\0" and the
// bytes), which tells a file written anew under another name by its content
// and lets git find the bytes it held; where a text's CRLF line ends made LF
// (as git stores it under core.autocrlf or eol=crlf) give another id, that one
// too. Zero and empty where unknown.
struct FileIdentity
{
    // Where the last judgement of the project's files (FileRowReconciler)
    // left the row.
    enum Standing {
        // Not judged yet, or its file gone before the last settled
        // judgement: its bytes prove nothing any more.
        Unknown = 0,
        // Its file stands at its path.
        Seen = 1,
        // Made, without marks, for a file met at this look or changed since
        // the last one (one still arriving): open to proof until its file
        // has settled.
        Open = 2,
        // Its file went since the last settled judgement: its bytes may
        // still show which file it became.
        Gone = 3,
    };

    qint64 device = 0;
    qint64 inode = 0;
    qint64 birthNs = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    QString contentHash;
    QString storedHash; // empty where the same as contentHash
    int standing = Unknown;

    bool isKnown() const { return inode != 0; }
    // The same file, unchanged: device, inode, birth time, size and time.
    bool sameStatus(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && birthNs == other.birthNs && size == other.size
            && modifiedNs == other.modifiedNs;
    }
    bool operator==(const FileIdentity &other) const
    {
        return sameStatus(other) && contentHash == other.contentHash && storedHash == other.storedHash
            && standing == other.standing;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The settings of one document, image or folder of a project: one row of the
// project database's table file_metadata. An item without a row has the
// defaults below (position 0, neither draft nor unlisted, no texts).
//
// A record built by a caller holds absolute paths; once stored or read back it
// holds the stored form (relative to the project folder, see FileMetadataDao).
//
// The creation time of a row is when the project first met its item: the
// item's birth time then, read once. It orders a folder "newest first" and
// goes along with renames and moves; a save, which replaces the file and so
// renews its birth time, never changes it.
class FileMetadata
{
public:
    using Ptr = std::shared_ptr<FileMetadata>;
    using List = std::vector<Ptr>;
    using ListPtr = std::shared_ptr<List>;

    // dirPath becomes the absolute path of the item's folder, fileName its last element.
    explicit FileMetadata(const QString &fullPath);
    // The record of a row read from the database: its paths as stored, every
    // other field at its default and no modification time (the reader sets it).
    static Ptr fromStoredPaths(const QString &fullPath, const QString &dirPath, const QString &fileName);

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString fullPath() const { return m_fullPath; }
    // Also re-derives dirPath (the folder part as written, "." for a bare name) and fileName.
    void setFullPath(const QString &fullPath);
    QString dirPath() const { return m_dirPath; }
    void setDirPath(const QString &dirPath) { m_dirPath = dirPath; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    // Manual position inside the folder, counted from 1; 0 = none.
    qint64 positionId() const { return m_positionId; }
    void setPositionId(qint64 positionId) { m_positionId = positionId; }
    bool isDraft() const { return m_isDraft; }
    void setIsDraft(bool isDraft) { m_isDraft = isDraft; }
    bool isUnlisted() const { return m_isUnlisted; }
    void setIsUnlisted(bool isUnlisted) { m_isUnlisted = isUnlisted; }
    QString authorName() const { return m_authorName; }
    void setAuthorName(const QString &value) { m_authorName = value; }
    QString authorAvatar() const { return m_authorAvatar; }
    void setAuthorAvatar(const QString &value) { m_authorAvatar = value; }
    QString coverImageUrl() const { return m_coverImageUrl; }
    void setCoverImageUrl(const QString &value) { m_coverImageUrl = value; }
    QString coverImageDesc() const { return m_coverImageDesc; }
    void setCoverImageDesc(const QString &value) { m_coverImageDesc = value; }
    QString contentTemplate() const { return m_contentTemplate; }
    void setContentTemplate(const QString &value) { m_contentTemplate = value; }
    QString directoryTemplate() const { return m_directoryTemplate; }
    void setDirectoryTemplate(const QString &value) { m_directoryTemplate = value; }
    QString previewStyle() const { return m_previewStyle; }
    void setPreviewStyle(const QString &value) { m_previewStyle = value; }
    QString mindMapTheme() const { return m_mindMapTheme; }
    void setMindMapTheme(const QString &value) { m_mindMapTheme = value; }
    QString mindMapLayout() const { return m_mindMapLayout; }
    void setMindMapLayout(const QString &value) { m_mindMapLayout = value; }
    QString mindMapMainTopic() const { return m_mindMapMainTopic; }
    void setMindMapMainTopic(const QString &value) { m_mindMapMainTopic = value; }
    // Invalid in a record built by a caller: storing it records the time of
    // the first meeting (firstMeetingTime of its item).
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }
    // What the project last saw of the item's file (FileRowReconciler).
    const FileIdentity &fileIdentity() const { return m_fileIdentity; }
    void setFileIdentity(const FileIdentity &identity) { m_fileIdentity = identity; }

    // The operating-system user name with its first character upper-cased,
    // "Unknown User" when it cannot be found. Computed once per process.
    static QString getOsUserName();

    // What the project records of an item it meets for the first time: its
    // birth time, else the time of its last metadata change, else now.
    static QDateTime firstMeetingTime(const QFileInfo &item);

private:
    FileMetadata() = default;

    static QString m_osUserName;

    int m_id = -1;
    QString m_fullPath;
    QString m_dirPath;
    QString m_fileName;
    qint64 m_positionId = 0;
    bool m_isDraft = false;
    bool m_isUnlisted = false;
    QString m_authorName;
    QString m_authorAvatar;
    QString m_coverImageUrl;
    QString m_coverImageDesc;
    QString m_contentTemplate;
    QString m_directoryTemplate;
    QString m_previewStyle;
    QString m_mindMapTheme;
    QString m_mindMapLayout;
    QString m_mindMapMainTopic;
    QDateTime m_creationTime;
    QDateTime m_lastModified;
    FileIdentity m_fileIdentity;
};
