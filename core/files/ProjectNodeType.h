#pragma once

#include <QString>
#include <QStringList>

// Tells what kind of item a file name denotes, from its suffix alone, and names
// the kinds of item shown in the projects tree. Suffixes are matched with
// "ends with", ignoring case, on the whole name: there is no split at the last
// dot, so "Notes.MD" is Markdown and "archive.md.bak" is not.
class ProjectNodeType
{
public:
    enum FileType {
        ProjectRoot = 1,
        Folder = 2,
        MarkdownFile = 3,
        RichTextFile = 4,
        ImageFile = 5,
        PdfFile = 6,
        AudioFile = 7,
        VideoFile = 8,
        OtherFile = 9,
        Loading = 10,
        // An entry whose name is not UTF-8: shown by its name, with the
        // replacement mark, but never opened, moved or renamed from the tree.
        UnreadableName = 11
    };

    ProjectNodeType() = default;

    // Only ever yields MarkdownFile, RichTextFile, ImageFile, PdfFile or OtherFile;
    // roots, folders and placeholder rows are typed by the tree itself.
    static FileType getTypeByFileName(const QString &fileName);

    static bool isMarkdownFile(const QString &fileName);
    static bool isRichTextFile(const QString &fileName);
    static bool isImageFile(const QString &fileName);
    static bool isDocumentFile(const QString &fileName);

    // The Markdown suffixes followed by ".rtxt".
    static QStringList documentFileExtensions();

    static bool fileExtensionMatched(const QString &fileName, const QStringList &extensions);

private:
    static const QStringList &markdownExtensions();
    static const QStringList &richTextExtensions();
    static const QStringList &imageExtensions();
};
