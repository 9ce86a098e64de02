#pragma once

#include <QString>
#include <QVariantHash>

// Builds the preview pages of documents: the HTML5 page the preview shows
// (Markdown or rich text, in a preview style) and the simpler HTML 4 page that
// Qt's rich-text engine lays out for PDF export. Every operation returns new
// text and keeps no state; they run on the background worker thread and read
// the appearance only through a consistent copy of its colours.
class PreviewPageBuilder
{
public:
    static QString createMarkdownPreviewHtml5Internally(const QString &filePath, const QString &stylePath,
                                                        const QString &mdText, double scrollRatio);
    static QString createRichTextPreviewHtml5Internally(const QString &filePath, const QString &stylePath,
                                                        const QString &rtHtml, double scrollRatio);
    // A document nested deeper than the preview shows (tooDeep), or whose
    // reading costs more than its budget (PreviewHtmlParse): its text (the
    // first TOO_DEEP_SHOWN_CHARS characters), escaped, under a word that
    // says which.
    static QString asText(const QString &text, bool tooDeep);
    static const int TOO_DEEP_SHOWN_CHARS = 64 * 1024;
    // The style file rendered with the appearance's colours (a style may use them by key).
    static QString loadPreviewCssForDocument(const QString &stylePath);
    // A fresh random value for the page's own script tags, the only scripts
    // its content security policy lets the engine run.
    static QString newScriptNonce();
    // The page of the document's HTML; sourceText is what is shown as text
    // when the HTML may not be shown as markup (the HTML itself when null).
    static QString mergeHtml5PreviewTemplate(const QString &pageTitle, const QString &docContent,
                                             const QString &previewCss, double scrollRatio,
                                             const QString &sourceText = QString());

    static QString createMarkdownPreviewHtml4Internally(const QString &filePath, const QString &mdText,
                                                        int maxImgWidth, bool lightCodeOnly);
    static QString createRichTextPreviewHtml4Internally(const QString &filePath, const QString &rtHtml,
                                                        int maxImgWidth);
    // Dark code blocks exactly when lightCodeOnly is false and the appearance is dark.
    static QString highlightCodeBlocksInternally(const QString &html, bool lightCodeOnly);
    static QString mergeHtml4PreviewTemplate(const QString &docContent);
    static QString updateHtml4PreviewImagesInternally(const QString &filePath, const QString &previewHtml,
                                                      int maxImgWidth);

    // True when the style asks for dark code blocks ("--code-highlight-mode: Dark;").
    static bool isDarkCodeStyle(const QString &css);

private:
    static QString render(const QString &templatePath, const QVariantHash &values);
};
