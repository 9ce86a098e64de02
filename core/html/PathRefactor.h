#pragma once

#include <QHash>
#include <QString>

// Keeps the links of a document working when the document moves or is copied:
// copies the files it links to beside its new place, and rewrites its link
// targets for the new folder. Works on the text of Markdown and rich-text
// documents; the caller reads and stores the document.
//
// The path map goes from a linked file's old absolute, cleaned path (its
// target percent-decoded and joined to the old folder) to the path of its copy.
class PathRefactor
{
public:
    PathRefactor() = default;

    static QHash<QString, QString> copyAttachments(const QString &oldFilePath, const QString &text,
                                                   const QString &newFilePath);
    static QString updatePathsInDocument(const QString &oldFilePath, const QString &text,
                                         const QString &newFilePath, const QHash<QString, QString> &pathMap);

    // The text of a document that was moved or copied to newFilePath, its links
    // fitted to the new place. A document that leaves its project takes its
    // linked files along when copyLinkedFiles is set, and its links then point
    // at the copies; otherwise its links are left as they were. A document that
    // stays inside its project keeps pointing at the same files.
    static QString relocateDocument(const QString &oldFilePath, const QString &text, const QString &newFilePath,
                                    bool leavesProject, bool copyLinkedFiles);

    // False for targets with a URL scheme and for anchors; true for any other
    // text, absolute paths and the empty text included.
    static bool isRelativePath(const QString &target);
    static QString copyAttachment(const QString &oldFilePath, const QString &newFilePath, const QString &target);
    static QString determineNewLinkPath(const QString &oldFilePath, const QString &newFilePath, const QString &target,
                                        const QHash<QString, QString> &pathMap);

    static QHash<QString, QString> copyMarkdownAttachments(const QString &oldFilePath, const QString &text,
                                                           const QString &newFilePath);
    static QHash<QString, QString> copyRichTextAttachments(const QString &oldFilePath, const QString &text,
                                                           const QString &newFilePath);
    static QString updatePathsInMarkdownDocument(const QString &oldFilePath, const QString &text,
                                                 const QString &newFilePath, const QHash<QString, QString> &pathMap);
    static QString updatePathsInRichTextDocument(const QString &oldFilePath, const QString &text,
                                                 const QString &newFilePath, const QHash<QString, QString> &pathMap);

    // The key of the path map for a target of the document at filePath.
    static QString oldLocationKey(const QString &oldFilePath, const QString &target);
};
