// HtmlUtils: HTML for the PDF export (HTML 4 lists, image paths and sizes)
// and for the clipboard (images as data URLs).

#include "core/html/HtmlRewriteRecords.h"
#include "core/html/HtmlUtils.h"

#include "core/files/FileUtils.h"
#include "core/text/MimeTypes.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/files/ImageHeader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSize>
#include <QUrl>

#include <algorithm>

namespace {

struct OpenTag
{
    QString tag;     // "<ul>", "<ol>" or "<li>", whatever the item's attributes
    int offset = -1;
    int end = -1;    // offset just behind the tag
    QString written; // the tag as written
    int firstNumber = 1; // of an ordered list
};

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString imageAlt(const QString &tag)
{
    static const QRegularExpression alt(QStringLiteral("<img[^<>]+alt=['\"]([^'\"]*)['\"][^<>]*>"));
    return alt.match(tag).captured(1);
}

// The image tags of a page, each with its src and alt, sizes unset.
QVector<ImageInfo> collectImages(const QString &html)
{
    static const QRegularExpression image(QStringLiteral("<img[^<>]+src=['\"]([^'\"]*)['\"][^<>]*>"));
    QVector<ImageInfo> images;
    QRegularExpressionMatchIterator it = image.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        ImageInfo info;
        info.start = match.capturedStart(0);
        info.matchedText = match.captured(0);
        info.relativeSrc = match.captured(1);
        info.absoluteSrc = info.relativeSrc;
        info.alt = imageAlt(info.matchedText);
        images.append(info);
    }
    return images;
}

} // namespace

QString HtmlUtils::adjustHtml4ListItems(const QString &html)
{
    // An item may carry attributes (a footnote has its id); an ordered list
    // its first number ("<ol start=\"3\">"); a list with any other attribute
    // is kept as written.
    static const QRegularExpression listTag(
        QStringLiteral("(<ul>|<ol(?: start=\"(\\d{1,9})\")?>|<li(?:\\s[^<>]*)?>|</li>|</ol>|</ul>)"));
    static const QRegularExpression checkbox(QStringLiteral("\\s*<input type=\"checkbox\"[^<>]*/>"));

    QVector<OpenTag> openTags;
    QVector<HtmlList> waitingNestedLists;
    QHash<int, QList<HtmlListItem>> itemsByList;
    QVector<HtmlList> topLevelLists;

    auto innermostListOffset = [&openTags]() {
        for (int i = openTags.size() - 1; i >= 0; --i) {
            const QString &tag = openTags.at(i).tag;
            if (tag == QLatin1String("<ul>") || tag == QLatin1String("<ol>"))
                return openTags.at(i).offset;
        }
        return -1;
    };

    QRegularExpressionMatchIterator it = listTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString written = match.captured(1);
        const QString tag = written.startsWith(QLatin1String("<li"))   ? QStringLiteral("<li>")
                            : written.startsWith(QLatin1String("<ol")) ? QStringLiteral("<ol>")
                                                                       : written;
        const int offset = match.capturedStart(1);
        const QString top = openTags.isEmpty() ? QString() : openTags.last().tag;

        if (tag == QLatin1String("<ul>") || tag == QLatin1String("<ol>") || tag == QLatin1String("<li>")) {
            const int firstNumber = match.capturedLength(2) > 0 ? match.captured(2).toInt() : 1;
            openTags.append({tag, offset, match.capturedEnd(1), written, firstNumber});
        } else if (tag == QLatin1String("</li>") && top == QLatin1String("<li>")) {
            const OpenTag opening = openTags.takeLast();
            const int textStart = opening.end;
            HtmlListItem item;
            item.openingTag = opening.written;
            int textEnd = offset;
            // Only a list that lies inside this item can be its nested list.
            if (!waitingNestedLists.isEmpty() && waitingNestedLists.last().start >= textStart) {
                item.nestedList = waitingNestedLists.takeLast();
                textEnd = item.nestedList.start;
            }
            item.text = html.mid(textStart, std::max(0, textEnd - textStart));
            const QRegularExpressionMatch box =
                checkbox.match(item.text, 0, QRegularExpression::NormalMatch,
                               QRegularExpression::AnchoredMatchOption);
            if (box.hasMatch()) {
                item.isTask = true;
                item.checked = box.captured(0).contains(QLatin1String("checked=\"\""), Qt::CaseInsensitive);
                item.text.remove(0, box.capturedEnd(0));
            }
            itemsByList[innermostListOffset()].append(item);
        } else if ((tag == QLatin1String("</ol>") && top == QLatin1String("<ol>"))
                   || (tag == QLatin1String("</ul>") && top == QLatin1String("<ul>"))) {
            HtmlList list;
            const OpenTag opening = openTags.takeLast();
            list.start = opening.offset;
            list.firstNumber = opening.firstNumber;
            list.end = offset + tag.size();
            list.ordered = tag == QLatin1String("</ol>");
            list.items = itemsByList.take(list.start);
            if (!openTags.isEmpty())
                waitingNestedLists.append(list);
            else
                topLevelLists.append(list);
        }
        // Any other tag does not fit the open element and is passed over.
    }
    while (!waitingNestedLists.isEmpty())
        topLevelLists.append(waitingNestedLists.takeLast());

    // Lists are replaced from the last to the first. A list left over inside
    // another one (malformed nesting) is rebuilt on its own and the list that
    // contains it is kept as written, so no text is lost or replaced twice.
    std::sort(topLevelLists.begin(), topLevelLists.end(),
              [](const HtmlList &a, const HtmlList &b) { return a.start > b.start; });
    QString result = html;
    int lowestReplaced = html.size();
    for (const HtmlList &list : qAsConst(topLevelLists)) {
        if (list.end > lowestReplaced)
            continue;
        result.replace(list.start, list.end - list.start, list.toHtml());
        lowestReplaced = list.start;
    }
    return result;
}

QString HtmlUtils::toAbsoluteImgPathsAndAdjustImgSizes(const QString &filePath, int maxWidth, const QString &html)
{
    const QDir baseDir = QFileInfo(filePath).absoluteDir();
    QHash<QString, QSize> sizes; // each image file is read once per call
    QVector<ImageInfo> images = collectImages(html);
    for (ImageInfo &image : images) {
        const QString src = image.relativeSrc;
        if (startsWithAny(src, {"http:", "https:"})) {
            const QString cached = PathUtils::cachedImagePath(QUrl(src));
            if (QFileInfo::exists(cached))
                image.absoluteSrc = cached;
        } else if (!startsWithAny(src, {":/", "/"}) && !hasUrlScheme(src)) {
            // Relative paths only: "data:", "file:" and any other URL stay.
            image.absoluteSrc = baseDir.filePath(percentDecoded(src));
            QtLog::debug() << "imageFilePath=" << image.absoluteSrc;
        }

        if (maxWidth > 0 && QFileInfo::exists(image.absoluteSrc)) {
            auto found = sizes.constFind(image.absoluteSrc);
            if (found == sizes.constEnd())
                found = sizes.insert(image.absoluteSrc, ImageHeader::size(image.absoluteSrc));
            const QSize size = found.value();
            if (size.width() < 1) {
                image.width = maxWidth;
            } else {
                image.width = std::min(size.width(), maxWidth);
                image.height = static_cast<int>(static_cast<double>(image.width) * size.height() / size.width());
            }
            QtLog::debug() << "HtmlCleaner::toAbsolutePaths " << "- imageUrl=" << src << ", imageSize=" << size;
            QtLog::debug() << "HtmlCleaner::toAbsolutePaths " << "- imageUrl=" << src
                           << ", previewWidth=" << image.width << ", previewHeight=" << image.height;
        }
    }
    return applyRewriteRecords(html, images, [](const ImageInfo &image) { return image.toHtml(true); });
}

QString HtmlUtils::toRelativeImgPaths(const QString &folderPrefix, const QString &filePath, const QString &html)
{
    const QDir documentDir = QFileInfo(filePath).absoluteDir();
    QVector<ImageInfo> images = collectImages(html);
    for (ImageInfo &image : images) {
        const QString decoded = percentDecoded(image.relativeSrc);
        if (decoded.startsWith(folderPrefix)) {
            const QString relative = documentDir.relativeFilePath(decoded);
            image.relativeSrc = QString::fromLatin1(QUrl::toPercentEncoding(relative, QByteArrayLiteral("/")));
        }
    }
    return applyRewriteRecords(html, images, [](const ImageInfo &image) { return image.toHtml(false); });
}

QString HtmlUtils::convertImgPathsToDataUrls(const QString &html)
{
    static const QRegularExpression image(QStringLiteral("(<img[^<>]+src=['\"])([^'\"]*)(['\"][^<>]*>)"));
    QVector<ImageForDataUri> records;
    QRegularExpressionMatchIterator it = image.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString src = match.captured(2);
        if (startsWithAny(src, {"http:", "https:", "ftp:", "data:"}))
            continue;
        ImageForDataUri record;
        record.start = match.capturedStart(0);
        record.matchedText = match.captured(0);
        // The preview writes local images as file URLs: read the file they name.
        record.path = src.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(src).toLocalFile() : src;
        // Only image files are put on the clipboard: a source that names any
        // other file is left as it is and that file is never read.
        const QString mimeType = MimeTypes::getMimeType(record.path);
        if (!mimeType.startsWith(QLatin1String("image/"))) {
            QtLog::warning() << "HtmlUtils::convertImgPathsToDataUrls - source is no image file, kept: type="
                             << mimeType;
            continue;
        }
        const QByteArray bytes = FileUtils::readFileToByteArray(record.path);
        record.dataUrl = QStringLiteral("data:%1;base64,%2").arg(mimeType, QString::fromLatin1(bytes.toBase64()));
        records.append(record);
    }
    return applyRewriteRecords(html, records);
}
