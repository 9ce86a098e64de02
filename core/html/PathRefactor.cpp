/*
 * Fits the links in a document's text to a new folder. One pattern for Markdown and one for rich
 * text find the targets, and both the copying and the rewriting pass use them, so the two see the
 * same links. Copying has to run first, because the map it returns is what turns a link towards a
 * copy; with an empty map, links lead to the files where they already are. Both formats share one
 * rule for the new target and differ only in how they take a link apart and put it back together.
 * The format is chosen from the old path, not the new one.
 */
#include "core/html/PathRefactor.h"

#include "core/files/ProjectNodeType.h"
#include "core/html/HtmlUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Groups 1 and 2 hold the text and target of an image, groups 3 and 4 those of a plain link.
// Callers depend on this numbering.
const QRegularExpression &markdownLinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("!\\[(.*?)\\]\\((.*?)\\)|\\[(.*?)\\]\\((.*?)\\)"));
    return pattern;
}

// Group 1 holds the source of an image, group 2 the target of a link; single and double quotes are
// both accepted.
const QRegularExpression &richTextLinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "<img[^<>]+src=['\"]([^'\"]*)['\"][^<>]*>|<a[^<>]+href=['\"]([^'\"]*)['\"][^<>]*>"));
    return pattern;
}

QString folderOf(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath();
}

// A path written in the form of the target it replaces: percent-encoded when
// the target was, as it is otherwise.
QString writtenLike(const QString &path, const QString &target)
{
    if (HtmlUtils::percentDecoded(target) == target)
        return path;
    // The listed characters stay readable, while a blank becomes %20 and a percent sign in a file
    // name %25, so decoding gives the path back. Encoded text is plain ASCII, which makes the
    // Latin-1 step lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/!$&'()*+,;=:@")));
}

// A Markdown link destination split into the path and what surrounds it as
// written: a destination in angle brackets ("<my file.md>", which may hold
// blanks) is the text between the brackets; the brackets and a title after
// them stay as they are.
struct MarkdownTarget
{
    QString before;
    QString path;
    QString after;
};

// The three parts joined always give the raw text again. Without a closing bracket the whole text
// counts as the path.
MarkdownTarget splitMarkdownTarget(const QString &raw)
{
    if (raw.startsWith(QLatin1Char('<'))) {
        const int close = raw.indexOf(QLatin1Char('>'), 1);
        if (close > 0)
            return {QStringLiteral("<"), raw.mid(1, close - 1), raw.mid(close)};
    }
    return {QString(), raw, QString()};
}

// The start is an offset in the text before any replacement, and the matched text also gives the
// length to replace.
struct MarkdownLinkRecord
{
    int start = -1;
    QString matchedText;
    QString text;
    QString newTarget;
    bool isImage = false;
};

// Holds no label, unlike the Markdown record: only the quoted target changes, and the rest of the
// tag is written back as matched.
struct RichTextLinkRecord
{
    int start = -1;
    QString matchedTag;
    QString newTarget;
    bool isImage = false;
};

} // namespace

bool PathRefactor::isRelativePath(const QString &target)
{
    return !target.startsWith(QLatin1Char('#')) && !HtmlUtils::hasUrlScheme(target);
}

// Copying and rewriting both build their keys here, so different spellings of one file meet: for
// /old/doc.md, "img/a%20b.png" and "./img/a b.png" both give "/old/img/a b.png".
QString PathRefactor::oldLocationKey(const QString &oldFilePath, const QString &target)
{
    return QDir::cleanPath(QDir(folderOf(oldFilePath)).absoluteFilePath(HtmlUtils::percentDecoded(target)));
}

QHash<QString, QString> PathRefactor::copyAttachments(const QString &oldFilePath, const QString &text,
                                                      const QString &newFilePath)
{
    if (ProjectNodeType::isMarkdownFile(oldFilePath))
        return copyMarkdownAttachments(oldFilePath, text, newFilePath);
    if (ProjectNodeType::isRichTextFile(oldFilePath))
        return copyRichTextAttachments(oldFilePath, text, newFilePath);
    QtLog::warning() << "PathRefactor::copyAttachments " << "- unknown document type: " << oldFilePath;
    return {};
}

QHash<QString, QString> PathRefactor::copyMarkdownAttachments(const QString &oldFilePath, const QString &text,
                                                              const QString &newFilePath)
{
    QHash<QString, QString> pathMap;
    QRegularExpressionMatchIterator it = markdownLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target =
            splitMarkdownTarget(!match.captured(2).isEmpty() ? match.captured(2) : match.captured(4)).path;
        if (target.isEmpty())
            continue;
        const QString copied = copyAttachment(oldFilePath, newFilePath, HtmlUtils::percentDecoded(target));
        // A file linked twice is still mapped: QFile::copy does not overwrite, so the second call
        // returns an empty path and the first entry stays.
        if (!copied.isEmpty())
            pathMap.insert(oldLocationKey(oldFilePath, target), copied);
    }
    return pathMap;
}

QHash<QString, QString> PathRefactor::copyRichTextAttachments(const QString &oldFilePath, const QString &text,
                                                              const QString &newFilePath)
{
    QHash<QString, QString> pathMap;
    QRegularExpressionMatchIterator it = richTextLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target = !match.captured(1).isEmpty() ? match.captured(1) : match.captured(2);
        // Anchors and targets with a URL scheme name no local file to copy.
        if (target.isEmpty() || !isRelativePath(target))
            continue;
        const QString copied = copyAttachment(oldFilePath, newFilePath, HtmlUtils::percentDecoded(target));
        if (!copied.isEmpty())
            pathMap.insert(oldLocationKey(oldFilePath, target), copied);
    }
    return pathMap;
}

// Expects a target that is already percent-decoded. An empty result means nothing was copied; the
// callers then leave the file out of the map, and its link goes on pointing at the old location.
QString PathRefactor::copyAttachment(const QString &oldFilePath, const QString &newFilePath, const QString &target)
{
    const QString fileName = QFileInfo(target).fileName();
    const QString source = QDir::cleanPath(QDir(folderOf(oldFilePath)).absoluteFilePath(target));
    if (!QFileInfo::exists(source)) {
        QtLog::warning() << "PathRefactor::copyAttachment - File not exists: " << source;
        return QString();
    }
    // Every attachment lands directly beside the document.
    const QString copy = QDir(folderOf(newFilePath)).filePath(fileName);
    // A target ending in a slash has no file name, and the copy path would then be the folder
    // itself.
    if (fileName.isEmpty() || !QFile::copy(source, copy)) {
        QtLog::warning() << "PathRefactor::copyAttachment - Failed to copy file: " << source << " => " << copy;
        return QString();
    }
    return copy;
}

QString PathRefactor::updatePathsInDocument(const QString &oldFilePath, const QString &text,
                                            const QString &newFilePath, const QHash<QString, QString> &pathMap)
{
    if (ProjectNodeType::isMarkdownFile(oldFilePath))
        return updatePathsInMarkdownDocument(oldFilePath, text, newFilePath, pathMap);
    if (ProjectNodeType::isRichTextFile(oldFilePath))
        return updatePathsInRichTextDocument(oldFilePath, text, newFilePath, pathMap);
    QtLog::warning() << "PathRefactor::updatePathsInDocument " << "- unknown document type: " << oldFilePath;
    return text;
}

QString PathRefactor::relocateDocument(const QString &oldFilePath, const QString &text, const QString &newFilePath,
                                       bool leavesProject, bool copyLinkedFiles)
{
    if (text.isEmpty())
        return text;
    if (!leavesProject)
        return updatePathsInDocument(oldFilePath, text, newFilePath, {});
    if (!copyLinkedFiles)
        return text;
    const QHash<QString, QString> pathMap = copyAttachments(oldFilePath, text, newFilePath);
    return updatePathsInDocument(oldFilePath, text, newFilePath, pathMap);
}

// Linked files are taken to stay where they are unless the map names a copy, so only the
// document's own move changes the path.
QString PathRefactor::determineNewLinkPath(const QString &oldFilePath, const QString &newFilePath,
                                           const QString &target, const QHash<QString, QString> &pathMap)
{
    // An empty target names no file: rewriting it would point it at a folder.
    if (target.isEmpty() || !isRelativePath(target))
        return target;
    const QDir newDir(folderOf(newFilePath));

    // Looked up before the folders are compared: a copy lies directly beside the document, so
    // img/x.png has to become x.png even when the folder is the same.
    const auto copied = pathMap.constFind(oldLocationKey(oldFilePath, target));
    if (copied != pathMap.constEnd())
        return writtenLike(newDir.relativeFilePath(copied.value()), target);

    // Seen from the same folder the target reaches the same file as written.
    const QString oldFolder = QDir::cleanPath(folderOf(oldFilePath));
    if (oldFolder == QDir::cleanPath(newDir.absolutePath()))
        return target;
    // Moving /p/a/doc.md to /p/b/c/doc.md takes img/x.png to /p/a/img/x.png and from there to
    // ../../a/img/x.png. The target is not decoded here, so its percent codes pass through and
    // need no encoding afterwards.
    const QString location = QDir::cleanPath(QDir(oldFolder).absoluteFilePath(target));
    return newDir.relativeFilePath(location);
}

QString PathRefactor::updatePathsInMarkdownDocument(const QString &oldFilePath, const QString &text,
                                                    const QString &newFilePath,
                                                    const QHash<QString, QString> &pathMap)
{
    QList<MarkdownLinkRecord> records;
    QRegularExpressionMatchIterator it = markdownLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        MarkdownLinkRecord record;
        record.start = match.capturedStart(0);
        record.matchedText = match.captured(0);
        // The image alternative matched when its target group took part.
        record.isImage = match.capturedStart(2) >= 0;
        record.text = record.isImage ? match.captured(1) : match.captured(3);
        const MarkdownTarget target = splitMarkdownTarget(record.isImage ? match.captured(2) : match.captured(4));
        record.newTarget = target.before + determineNewLinkPath(oldFilePath, newFilePath, target.path, pathMap)
                           + target.after;
        // Prepending puts the last link first. Replacing from the end keeps the offsets of the
        // links still to come valid, though new targets differ in length.
        records.prepend(record);
    }

    QString result = text;
    for (const MarkdownLinkRecord &record : qAsConst(records)) {
        // When the target came back unchanged, as for a URL or an anchor, this gives exactly the
        // matched text again.
        const QString markup = (record.isImage ? QStringLiteral("![") : QStringLiteral("[")) + record.text
                               + QStringLiteral("](") + record.newTarget + QLatin1Char(')');
        result.replace(record.start, record.matchedText.size(), markup);
    }
    return result;
}

QString PathRefactor::updatePathsInRichTextDocument(const QString &oldFilePath, const QString &text,
                                                    const QString &newFilePath,
                                                    const QHash<QString, QString> &pathMap)
{
    // Both patterns have the shape of the one that found the tag, but are split so that everything
    // around the target, quotes included, can be put back.
    static const QRegularExpression imageTag(QStringLiteral("(<img[^<>]+src=['\"])([^'\"]*)(['\"][^<>]*>)"));
    static const QRegularExpression linkTag(QStringLiteral("(<a[^<>]+href=['\"])([^'\"]*)(['\"][^<>]*>)"));

    QList<RichTextLinkRecord> records;
    QRegularExpressionMatchIterator it = richTextLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        RichTextLinkRecord record;
        record.start = match.capturedStart(0);
        record.matchedTag = match.captured(0);
        // Asks whether the group took part, not whether it holds text, so an image with an empty
        // source still counts as an image.
        record.isImage = match.capturedStart(1) >= 0;
        record.newTarget = determineNewLinkPath(oldFilePath, newFilePath,
                                                record.isImage ? match.captured(1) : match.captured(2), pathMap);
        records.prepend(record);
    }

    QString result = text;
    for (const RichTextLinkRecord &record : qAsConst(records)) {
        const QRegularExpressionMatch tag = (record.isImage ? imageTag : linkTag).match(record.matchedTag);
        if (!tag.hasMatch())
            continue;
        QString rebuilt = record.matchedTag;
        rebuilt.replace(tag.capturedStart(0), tag.capturedLength(0),
                        tag.captured(1) + record.newTarget + tag.captured(3));
        // Records run from the last tag to the first, so a change in length moves nothing that is
        // still to be replaced.
        result.replace(record.start, record.matchedTag.size(), rebuilt);
    }
    return result;
}
