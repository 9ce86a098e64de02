/*
 * Builds complete HTML preview pages from a document's Markdown or rich text, in an HTML 5 form
 * and in an HTML 4 form. Each create method turns its text into body HTML, passes it through a
 * chain of rewrites and hands it to a merge method, which fills a Mustache template through
 * render. Many rewrites match the exact tags left by the step before, so their order matters. The
 * HTML 5 merge also parses the finished body and shows the source as text when that parse does not
 * succeed. Colours are read from the current appearance snapshot on each render, so a page keeps
 * the colours it was built with.
 */
#include "app/worker/PreviewPageBuilder.h"

#include "app/preview/PreviewLineBreaks.h"
#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewTreeWriter.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/html/HtmlUtils.h"
#include "core/markdown/MarkdownParser.h"
#include "core/text/CodeBlockHighlighter.h"
#include "core/text/PartialResourceLoader.h"
#include "publisher/model/HeadingAnchors.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "utils/QtLog.h"
#include "utils/mustache/Mustache.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

const QString HTML5_TEMPLATE = QStringLiteral(":/template/html5/preview.html.mustache");
const QString HTML4_TEMPLATE = QStringLiteral(":/template/html4/preview.html.mustache");

// QString::replace edits in place; taking the text by value gives it a copy to work on, so callers
// can pass a const string.
QString replaced(QString text, const QRegularExpression &pattern, const QString &after)
{
    return text.replace(pattern, after);
}

QString removeComments(const QString &html)
{
    // Angle brackets are excluded between the marks, so one match cannot run on from one comment
    // into a later one. "<!-- note -->" is removed, while "<!-- <b>x</b> -->" stays.
    static const QRegularExpression comment(QStringLiteral("<!--[^<>]*-->"));
    return replaced(html, comment, QString());
}

QString centreLoneImages(const QString &html)
{
    // Only the paragraph's start is matched, a bare <p> followed by an image; text may come after
    // it. The group puts the image back unchanged behind the new opening tag.
    static const QRegularExpression loneImage(QStringLiteral("<p>(\\s*<img[^<>]+>\\s*)"));
    return replaced(html, loneImage, QStringLiteral("<p style='text-align: center;'>\\1"));
}

} // namespace

QString PreviewPageBuilder::render(const QString &templatePath, const QVariantHash &values)
{
    // The colours go in first and the caller's values second: insert replaces an existing key, so
    // a value wins over a colour of the same name.
    QVariantHash context = Appearance::currentSnapshot().colors;
    for (auto it = values.begin(); it != values.end(); ++it)
        context.insert(it.key(), it.value());
    // The context keeps a pointer to this loader, so it has to live until render has returned.
    PartialResourceLoader partials;
    Mustache::QtVariantContext variantContext(QVariant(context), &partials);
    Mustache::Renderer renderer;
    return renderer.render(FileUtils::readFileToString(templatePath, nullptr, "UTF-8"), &variantContext);
}

QString PreviewPageBuilder::newScriptNonce()
{
    // Four 32-bit words make 16 bytes, written as 32 hex digits. The system generator is used
    // because a nonce must not be predictable, and hex digits need no escaping in an attribute.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

bool PreviewPageBuilder::isDarkCodeStyle(const QString &css)
{
    // The value runs up to the semicolon, and only the first declaration is read:
    // "--code-highlight-mode: dark;" captures "dark", which counts as dark in either case. A
    // stylesheet without the declaration counts as light.
    static const QRegularExpression mode(QStringLiteral("--code-highlight-mode:\\s*([^:;]+);"));
    const QRegularExpressionMatch match = mode.match(css);
    return match.hasMatch() && match.captured(1).compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0;
}

// The stylesheet is loaded early because the code highlighting further down depends on it. The
// headings collected by the parser are used again when the ids are set.
QString PreviewPageBuilder::createMarkdownPreviewHtml5Internally(const QString &filePath, const QString &stylePath,
                                                                 const QString &mdText, double scrollRatio)
{
    QVector<MarkdownHeading> headings;
    QString html = MarkdownParser::parseToHtml(mdText, &headings);
    QtLog::debug() << "PreviewPageBuilder::createMarkdownPreviewHtml5Internally - html length: " << html.size();
    const QString css = loadPreviewCssForDocument(stylePath);
    html = removeComments(html);
    html = HtmlUtils::adjustHtml5HeadingsForCssStyling(html);
    // The headings carry the ids of the document's page on the website, so
    // that links to them work in the preview as they do there.
    html = HeadingAnchors::wholeDocument(*ProjectContextBuilder::toHeadingList(headings), html);
    static const QRegularExpression quoteOpen(QStringLiteral("<blockquote>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoteClose(QStringLiteral("</blockquote>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rule(QStringLiteral("<hr\\s*/>"), QRegularExpression::CaseInsensitiveOption);
    // Opening and closing tags are replaced independently, so nested quotes stay balanced: two
    // quotes, one inside the other, get two divs nested the same way.
    html.replace(quoteOpen, QStringLiteral("<div class=\"q\"><blockquote>"));
    html.replace(quoteClose, QStringLiteral("</blockquote></div>"));
    html.replace(rule, QStringLiteral("<div class=\"hr\"><span></span><hr /></div>"));

    // Dark or light follows the document's stylesheet here, not the application's appearance as in
    // the HTML 4 page.
    html = CodeBlockHighlighter().highlight(html, isDarkCodeStyle(css));

    // Here the closing tag is part of the match, so the paragraph must hold one image and nothing
    // else but white space. Its <p> is dropped and the image stands on its own; a paragraph with
    // text or a second image is kept.
    static const QRegularExpression loneImage(QStringLiteral("<p>(\\s*<img[^<>]+>\\s*)</p>"));
    html.replace(loneImage, QStringLiteral("\\1"));
    html = HtmlUtils::convertPreviewLinksToAbsolutePaths(filePath, html);
    html = HtmlUtils::processExtendedImageSettings(html);
    html = HtmlUtils::adjustHtml5TaskListItems(html);
    const QString pageTitle = HtmlUtils::determinePageTitle(filePath, html);
    // The Markdown goes along so that the fallback can show what was written instead of the
    // generated HTML.
    return mergeHtml5PreviewTemplate(pageTitle, html, css, scrollRatio, mdText);
}

QString PreviewPageBuilder::createRichTextPreviewHtml5Internally(const QString &filePath, const QString &stylePath,
                                                                 const QString &rtHtml, double scrollRatio)
{
    QtLog::debug() << "PreviewPageBuilder::createRichTextPreviewHtml5Internally - rtHtml: " << rtHtml;
    const QString css = loadPreviewCssForDocument(stylePath);
    QString html = HtmlUtils::getBodyContent(rtHtml);
    html = HtmlUtils::cleanRichTextHtml(html);
    // The headings are read from the rich text as it came in, but the ids are set in the cleaned
    // body.
    html = HeadingAnchors::wholeDocument(*ProjectContextBuilder::headingsFromHtml(rtHtml), html);
    html = HtmlUtils::convertPreviewLinksToAbsolutePaths(filePath, html);
    const QString pageTitle = HtmlUtils::determinePageTitle(filePath, html);
    return mergeHtml5PreviewTemplate(pageTitle, html, css, scrollRatio, rtHtml);
}

QString PreviewPageBuilder::asText(const QString &text, bool tooDeep)
{
    // Its beginning only: the web view lays out a long run of text at once.
    const bool whole = text.size() <= TOO_DEEP_SHOWN_CHARS;
    QString notice;
    if (tooDeep) {
        // Four full sentences rather than joined fragments, so that each can be translated as a
        // whole.
        notice = whole ? QCoreApplication::translate(
                     "PreviewPageBuilder", "This document nests its elements too deeply to be previewed. It is shown as text.")
                       : QCoreApplication::translate("PreviewPageBuilder",
                                                     "This document nests its elements too deeply to be previewed. Its "
                                                     "beginning is shown as text.");
    } else {
        notice = whole ? QCoreApplication::translate(
                     "PreviewPageBuilder", "This document is too costly to read to be previewed. It is shown as text.")
                       : QCoreApplication::translate("PreviewPageBuilder",
                                                     "This document is too costly to read to be previewed. Its "
                                                     "beginning is shown as text.");
    }
    // The notice is escaped because a translation is plain text and may hold characters that mean
    // something in HTML.
    QString page = QStringLiteral("<p class=\"preview-notice\"><strong>") + notice.toHtmlEscaped()
        + QStringLiteral("</strong></p>\n<pre class=\"preview-as-text\">");
    // The plus binds tighter than the conditional, so the ellipsis is added only to a text that
    // was cut. The marked text is appended straight to page, between the opening and the closing
    // pre tag.
    PreviewLineBreaks::appendMarked(whole ? text : text.left(TOO_DEEP_SHOWN_CHARS) + QStringLiteral("…"),
                                    PreviewLineBreaks::Marking::LongRunsOnly, &page);
    return page + QStringLiteral("</pre>");
}

// A stylesheet is itself a Mustache template whose placeholders are filled from the appearance
// colours. isDarkCodeStyle therefore gets the rendered text, not the raw file.
QString PreviewPageBuilder::loadPreviewCssForDocument(const QString &stylePath)
{
    const QString css = FileUtils::readFileToString(stylePath, nullptr, "UTF-8");
    PartialResourceLoader partials;
    Mustache::QtVariantContext context(QVariant(Appearance::currentSnapshot().colors), &partials);
    Mustache::Renderer renderer;
    return renderer.render(css, &context);
}

QString PreviewPageBuilder::mergeHtml5PreviewTemplate(const QString &pageTitle, const QString &docContent,
                                                      const QString &previewCss, double scrollRatio,
                                                      const QString &sourceText)
{
    // The preview runs none of the document's scripts (the website keeps
    // them as written): the engine runs only the scripts that carry the
    // page's own nonce, a new one for every page, and the document's script
    // elements are left out of the page as well.
    // The document is parsed once, inside the page: that parse decides
    // whether the engine sees it as markup (nested too deeply, or past the
    // budget of its reading, the writer's text is shown instead), and the
    // engine is given the page written out from that very tree, its scripts
    // left out and its text cut where lines need it (read again, where it
    // could read back otherwise, until it reads back as written).
    const PreviewHtmlParse parse(docContent.toUtf8());
    // A copy that the writer can change: writing the tree may still fail after a good parse, and
    // the one check below then covers both cases.
    PreviewHtmlParse::Outcome outcome = parse.outcome();
    QString marked;
    if (parse.shown())
        marked = PreviewTreeWriter::write(parse, &outcome);
    if (outcome != PreviewHtmlParse::Outcome::Parsed) {
        QtLog::info() << "PreviewPageBuilder - the document nests too deeply or costs too much to read (outcome "
                      << int(outcome) << "), it is shown as text";
        // Only a null source falls back to the generated HTML; one that is empty but not null is
        // used as it is. Each outcome other than TooDeep gets the notice about reading cost.
        marked = asText(sourceText.isNull() ? docContent : sourceText, outcome == PreviewHtmlParse::Outcome::TooDeep);
    }
    return render(HTML5_TEMPLATE, QVariantHash{{QStringLiteral("scrollRatio"), scrollRatio},
                                               {QStringLiteral("pageTitle"), pageTitle},
                                               {QStringLiteral("docContent"), marked},
                                               {QStringLiteral("previewCss"), previewCss},
                                               {QStringLiteral("scriptNonce"), newScriptNonce()}});
}

QString PreviewPageBuilder::createMarkdownPreviewHtml4Internally(const QString &filePath, const QString &mdText,
                                                                 int maxImgWidth, bool lightCodeOnly)
{
    QString html = MarkdownParser::parseToHtml(mdText);
    QtLog::debug() << "PreviewPageBuilder::createMarkdownPreviewHtml4Internally - html length: " << html.size();
    html = removeComments(html);
    html.replace(QStringLiteral("<table>"), QStringLiteral("<table cellspacing=1 class=\"table\">"));
    // Matches only deleted text without tags inside: "<del>old</del>" becomes "<s>old</s>", while
    // "<del><b>old</b></del>" is left alone.
    static const QRegularExpression deleted(QStringLiteral("<del>([^<>]*)<\\/del>"));
    html.replace(deleted, QStringLiteral("<s>\\1</s>"));
    // Has to come before the next replacements, which turn the pre and code tags into a table and
    // drop the attributes of the code tag.
    html = highlightCodeBlocksInternally(html, lightCodeOnly);
    // Both tags must stand directly together, so inline code outside a pre block is not touched.
    static const QRegularExpression codeOpen(QStringLiteral("<pre><code[^<>]*>"));
    html.replace(codeOpen, QStringLiteral("<table class=\"code-block\"><tr><td class=\"code-block-cell\">"));
    html.replace(QStringLiteral("</code></pre>"), QStringLiteral("</td></tr></table>"));
    // A quote becomes a row of two cells, a bar 4 wide and the content. A quote inside it becomes
    // a table within the content cell, closed by its own replacement below.
    html.replace(QStringLiteral("<blockquote>"),
                 QStringLiteral("<table cellspacing=0 cellpadding=0 width=\"100%\" class=\"blockquote\"><tr>"
                                "<td class=\"border\" width=4></td><td class=\"content\" valign=\"top\">"));
    html.replace(QStringLiteral("</blockquote>"), QStringLiteral("</td></tr></table>"));
    // The new text contains the searched tag again; this is fine because replace does not search
    // what it has just inserted.
    html.replace(QStringLiteral("<hr />"),
                 QStringLiteral("<table width=\"100%\" class=\"hr-line\"><tr><td><hr /></td></tr></table>"));
    html = HtmlUtils::adjustHtml4ListItems(html);
    html = centreLoneImages(html);
    return updateHtml4PreviewImagesInternally(filePath, mergeHtml4PreviewTemplate(html), maxImgWidth);
}

// Unlike the Markdown page, code blocks, quotes and rules are not rewritten as tables here; the
// cleaned body only has its images centred.
QString PreviewPageBuilder::createRichTextPreviewHtml4Internally(const QString &filePath, const QString &rtHtml,
                                                                 int maxImgWidth)
{
    QtLog::debug() << "PreviewPageBuilder::createRichTextPreviewHtml4Internally - rtHtml: " << rtHtml;
    QString html = HtmlUtils::getBodyContent(rtHtml);
    html = HtmlUtils::cleanRichTextHtml(html);
    html = centreLoneImages(html);
    return updateHtml4PreviewImagesInternally(filePath, mergeHtml4PreviewTemplate(html), maxImgWidth);
}

QString PreviewPageBuilder::highlightCodeBlocksInternally(const QString &html, bool lightCodeOnly)
{
    QtLog::debug() << "PreviewPageBuilder::highlightCodeBlocksInternally - html: " << html;
    // lightCodeOnly forces light code colours even under a dark appearance; otherwise the
    // appearance decides.
    const bool dark = !lightCodeOnly && Appearance::currentSnapshot().dark;
    return CodeBlockHighlighter().highlight(html, dark);
}

QString PreviewPageBuilder::mergeHtml4PreviewTemplate(const QString &docContent)
{
    return render(HTML4_TEMPLATE, QVariantHash{{QStringLiteral("docContent"), docContent}});
}

// Last step of both HTML 4 pages. It gets the merged page rather than the body alone, so images
// brought in by the template pass through it too.
QString PreviewPageBuilder::updateHtml4PreviewImagesInternally(const QString &filePath, const QString &previewHtml,
                                                               int maxImgWidth)
{
    QtLog::debug() << "BackgroundTaskWorker::doUpdatePreviewImagesInternally - previewHtml: " << previewHtml.size();
    const QString updated = HtmlUtils::toAbsoluteImgPathsAndAdjustImgSizes(filePath, maxImgWidth, previewHtml);
    QtLog::debug() << "BackgroundTaskWorker::doUpdatePreviewImagesInternally - updatedHtml: " << updated.size();
    return updated;
}
