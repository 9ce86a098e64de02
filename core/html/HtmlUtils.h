#pragma once

#include <QString>

// Static HTML rewriting operations. HTML is treated as text: every operation
// matches regular expressions and, where it rebuilds elements, first collects
// one record per match and then replaces the matches from the last to the first
// so that the offsets of the earlier matches stay valid.
//
// The implementation is split by concern:
//   HtmlUtilsPreview.cpp  - the HTML5 preview page, page title, plain text
//   HtmlUtilsExport.cpp   - HTML 4 lists, image paths and sizes, data URLs
//   HtmlUtilsRichText.cpp - clean-up of the rich-text editor's HTML
class HtmlUtils
{
public:
    HtmlUtils() = default;

    // Preview
    static QString adjustHtml5HeadingsForCssStyling(const QString &html);
    static QString adjustHtml5TaskListItems(const QString &html);
    static QString convertPreviewLinksToAbsolutePaths(const QString &filePath, const QString &html);
    static QString processExtendedImageSettings(const QString &html);
    // A paragraph holding figures is split around them, since a figure cannot
    // stand inside a paragraph: "<p>a<figure>…</figure>b</p>" becomes
    // "<p>a</p><figure>…</figure><p>b</p>"; parts left with only blanks and
    // line breaks are dropped.
    static QString liftFiguresOutOfParagraphs(const QString &html);
    static QString determinePageTitle(const QString &filePath, const QString &html);
    static QString htmlToPlainText(const QString &html, bool afterFirstHeading = false);
    // Every "<...>" holding neither '<' nor '>' removed, in one pass: at least
    // one character inside (pattern <[^<>]+>), or also "<>" with emptyTagsToo
    // (pattern <[^<>]*>).
    static QString removeTags(const QString &text, bool emptyTagsToo = false);
    // Each run of ASCII white space (pattern \s+) becomes one blank.
    static QString foldWhiteSpace(const QString &text);

    // PDF export, image paths and the clipboard
    static QString adjustHtml4ListItems(const QString &html);
    static QString toAbsoluteImgPathsAndAdjustImgSizes(const QString &filePath, int maxWidth, const QString &html);
    static QString toRelativeImgPaths(const QString &folderPrefix, const QString &filePath, const QString &html);
    static QString convertImgPathsToDataUrls(const QString &html);

    // Rich-text clean-up
    static QString getBodyContent(const QString &html);
    static QString removeComments(const QString &html);
    static QString cleanRichTextHtml(const QString &html);
    static QString cleanParagraphSeparators(const QString &html);
    static QString addCssClassToTwoColumnBlocks(const QString &html);
    static QString resolveYouTubeLinks(const QString &html);

    // True when the link target starts with a URL scheme ("https:", "mailto:",
    // "data:", ...): such targets name no local file and are never rewritten.
    static bool hasUrlScheme(const QString &target);
    // The target with its percent escapes decoded once (UTF-8).
    static QString percentDecoded(const QString &target);
};
