#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QString>
#include <QUrl>

#include <functional>

// The one place that reads and writes whole files, copies folder trees, removes
// files, computes checksums, converts between paths and file URLs and finds a
// free file name. Static operations only; safe to call from any thread.
//
// Text is written with a byte-order mark unless the caller keeps a file's form
// without one; the text reader skips one when present and otherwise decodes with
// the given codec (callers pass "UTF-8").
class FileUtils
{
public:
    FileUtils() = default;

    // The whole text of the file, every line end (CR LF, or a CR alone) a line
    // feed. Empty on failure, with
    // *ok (when given) set to false; a missing or unopenable file is logged.
    static QString readFileToString(const QString &path, bool *ok = nullptr, const char *codecName = "UTF-8");
    // The text of a file's bytes as readFileToString gives it.
    static QString decodeFileText(const QByteArray &bytes, const char *codecName = "UTF-8");
    // The same for UTF-8 in one pass over the bytes, with *utf8 set to what
    // isUtf8Text says of them: for the text of a long document, read once.
    static QString decodeUtf8FileText(const QByteArray &bytes, bool *utf8);
    // Whether the bytes begin with the UTF-8 byte-order mark.
    static bool startsWithUtf8ByteOrderMark(const QByteArray &bytes);
    // Whether the bytes, after a UTF-8 byte-order mark, are UTF-8 text from
    // the first byte to the last: decoding them loses nothing, so writing
    // the decoded text gives the same bytes back.
    static bool isUtf8Text(const QByteArray &bytes);
    // True only when the whole text, after a byte-order mark (unless left
    // out), reached the file. A write that fails leaves the file's earlier
    // content in place.
    static bool writeStringToFile(const QString &path, const QString &content, const char *codecName = "UTF-8",
                                  bool byteOrderMark = true);
    // The bytes writeStringToFile writes: a byte-order mark (unless left
    // out), then the text as it is.
    static QByteArray encodeText(const QString &content, const char *codecName = "UTF-8", bool byteOrderMark = true);

    static QByteArray readFileToByteArray(const QString &path);
    // True only when every byte reached the file; a failed write leaves the earlier content.
    static bool writeByteArrayToFile(const QString &path, const QByteArray &data);

    // Lower-case hexadecimal digest of the file, empty when it cannot be read.
    static QString fileChecksum(const QString &path, QCryptographicHash::Algorithm algorithm);

    // Copies a file's bytes and permissions to a path where nothing stands yet.
    // The copy is left to the system to write out (not flushed to the disk
    // before returning); a copy that fails part-way is removed.
    static bool copyFile(const QString &sourcePath, const QString &targetPath);

    // Removes a regular file, making it writable first when needed. Folders are refused.
    static bool removeFile(const QString &path);

    // Copies the files of a folder, then its sub-folders, into the target (created
    // when missing). Existing target files are kept unless overwrite is set; the
    // callback gets the path of every file copied. Linked folders are not followed,
    // and a target inside the source is refused.
    static bool copyDirRecursively(const QString &sourceDir, const QString &targetDir, bool overwrite,
                                   const std::function<void(const QString &)> &copiedCallback = {});

    static QUrl toFileUrl(const QString &path);
    static QString toFilePath(const QUrl &url);

    static QString homeDir();
    // The path with the home folder shown as "~", for messages and titles.
    static QString shortenHomeDir(const QString &path);

    static QString newFilePath(const QString &dir, const QString &name);
    static bool fileExists(const QString &path);

    // Component-wise: "/a/b" is a parent of "/a/b/c.md" and of itself, not of
    // "/a/bc". Doubled and trailing separators make no difference.
    static bool isParent(const QString &parent, const QString &child);

    // A name under which the file can be placed in the folder without replacing
    // anything: "notes.md", else "notes-1.md", "notes-2.md", ...
    static QString determineNewFileName(const QString &fileName, const QDir &dir);

    // Makes a text usable as a file or folder name: reserved characters with the
    // white space around them become "-", line breaks a blank, runs of "-" one "-";
    // at most 250 characters.
    static QString normaliseFileBaseName(const QString &name);

    static const int MAX_FILE_BASE_NAME_LENGTH = 250;
};
