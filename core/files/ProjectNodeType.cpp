/*
 * Classifies file names by comparing their endings with fixed suffix lists. getTypeByFileName()
 * takes the first kind whose test succeeds, and the tests share one matching loop, so a suffix
 * added to a list reaches both the single tests and the combined type. Nothing here looks at the
 * disk.
 */
#include "core/files/ProjectNodeType.h"

// The suffix lists are built once, on first use (initialisation of a local
// static is thread-safe), and only read afterwards, so any thread may use them.
const QStringList &ProjectNodeType::markdownExtensions()
{
    // The dot is part of each suffix: "readmemd" does not match, and "a.rtxt" is not taken for
    // ".txt".
    static const QStringList extensions = {
        QStringLiteral(".md"),  QStringLiteral(".mdown"), QStringLiteral(".markdown"), QStringLiteral(".mkdn"),
        QStringLiteral(".mkd"), QStringLiteral(".text"),  QStringLiteral(".txt")};
    return extensions;
}

const QStringList &ProjectNodeType::richTextExtensions()
{
    static const QStringList extensions = {QStringLiteral(".rtxt")};
    return extensions;
}

const QStringList &ProjectNodeType::imageExtensions()
{
    static const QStringList extensions = {
        QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".svg"),
        QStringLiteral(".gif"), QStringLiteral(".tiff"), QStringLiteral(".bmp"),  QStringLiteral(".pbm"),
        QStringLiteral(".pgm"), QStringLiteral(".ppm"),  QStringLiteral(".xbm"),  QStringLiteral(".xpm"),
        QStringLiteral(".webp")};
    return extensions;
}

// No suffix stands in two lists, so the order of the tests does not affect the result; a suffix
// added to two of them would make it matter.
ProjectNodeType::FileType ProjectNodeType::getTypeByFileName(const QString &fileName)
{
    if (isMarkdownFile(fileName)) {
        return MarkdownFile;
    }
    if (isRichTextFile(fileName)) {
        return RichTextFile;
    }
    if (isImageFile(fileName)) {
        return ImageFile;
    }
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        return PdfFile;
    }
    // An empty name and one without a known suffix both end up here.
    return OtherFile;
}

bool ProjectNodeType::isMarkdownFile(const QString &fileName)
{
    return fileExtensionMatched(fileName, markdownExtensions());
}

bool ProjectNodeType::isRichTextFile(const QString &fileName)
{
    return fileExtensionMatched(fileName, richTextExtensions());
}

bool ProjectNodeType::isImageFile(const QString &fileName)
{
    return fileExtensionMatched(fileName, imageExtensions());
}

bool ProjectNodeType::isDocumentFile(const QString &fileName)
{
    return isMarkdownFile(fileName) || isRichTextFile(fileName);
}

QStringList ProjectNodeType::documentFileExtensions()
{
    // The sum is a new list, so a caller may change it without touching the shared ones.
    return markdownExtensions() + richTextExtensions();
}

bool ProjectNodeType::fileExtensionMatched(const QString &fileName, const QStringList &extensions)
{
    for (const QString &extension : extensions) {
        if (fileName.endsWith(extension, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}
