// The Markdown editor's format commands: headings, emphasis and strikethrough
// toggles, links, inline tags, line markers, block templates, pictures and
// file links. Each command is one undo step.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/editing/editor/MarkdownPatterns.h"
#include "app/widgets/TextFormatToolbar.h"
#include "core/markdown/MarkdownLinkSyntax.h"
#include "core/markdown/MarkdownParser.h"
#include "utils/QtLog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

#include <cmark-gfm.h>

namespace {

// Groups every edit a command makes into one undo step.
class MarkdownCommandEditGroup
{
public:
    // Qt counts nested edit blocks, so a command may call another that has its own group, and the
    // undo step ends with the outermost one. Edits made through other cursors of the same document
    // belong to it as well.
    explicit MarkdownCommandEditGroup(QTextDocument *document)
        : m_cursor(document)
    {
        m_cursor.beginEditBlock();
    }
    // Closing the block here covers the early returns in the commands.
    ~MarkdownCommandEditGroup() { m_cursor.endEditBlock(); }

private:
    QTextCursor m_cursor;
};

// Takes a run of stars and underscores of any length, so "**" and "*" come off by the same
// pattern.
const QRegularExpression &markdownCommandEmphasisLead()
{
    static const QRegularExpression pattern(QStringLiteral("^([\\*_]+)"), QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression &markdownCommandEmphasisTrail()
{
    static const QRegularExpression pattern(QStringLiteral("([\\*_]+)$"), QRegularExpression::MultilineOption);
    return pattern;
}

// Positions are document positions, with the end exclusive. A range that crosses lines would hold
// U+2029 between them.
QString markdownCommandRangeText(QTextDocument *document, int start, int end)
{
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Covers three edits: an empty text deletes the range, equal positions insert, and the rest
// replaces. It works through a cursor of its own, so callers set the editor's selection
// afterwards.
void markdownCommandReplace(QTextDocument *document, int start, int end, const QString &text)
{
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

} // namespace

// A word here is whatever lies between blanks, so Markdown marks and punctuation count as part of
// it: a caret inside "**bold**" gives all eight characters. Line ends count as blanks, which keeps
// the word on one line. A caret between two blanks gives an empty range.
QPair<int, int> MarkdownDocumentEdit::currentWordLocation() const
{
    const QTextDocument *doc = document();
    const int caret = textCursor().position();
    // The character count includes the closing paragraph separator, so the last valid caret
    // position is one less.
    const int documentEnd = doc->characterCount() - 1;
    int start = caret;
    while (start > 0 && !doc->characterAt(start - 1).isSpace())
        --start;
    int end = caret;
    while (end < documentEnd && !doc->characterAt(end).isSpace())
        ++end;
    return qMakePair(start, end);
}

// The caret ends up at the end of the range, even if the writer had selected backwards.
void MarkdownDocumentEdit::selectRange(int start, int end)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// The old marker is removed in any case, and a new one goes in only for a different level. Asking
// for the level the line already has therefore turns the heading off, and level 0 just removes it.
void MarkdownDocumentEdit::switchHeading(int level)
{
    MarkdownCommandEditGroup group(document());
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int lineStart = block.position();
    int a = cursor.selectionStart();
    int b = cursor.selectionEnd();
    int oldLevel = -1;
    const QRegularExpressionMatch match = MarkdownPatterns::heading().match(block.text());
    if (match.hasMatch()) {
        oldLevel = match.capturedLength(1);
        // With a marker of three characters at the start of a line at position 0, a selection from
        // 3 to 8 becomes 0 to 5.
        const int removed = match.capturedEnd(2) - match.capturedStart(1);
        markdownCommandReplace(document(), lineStart + match.capturedStart(1), lineStart + match.capturedEnd(2), QString());
        // A selection that began inside the removed marker goes to the line's start.
        a = std::max(lineStart, a - removed);
        b = std::max(lineStart, b - removed);
        selectRange(a, b);
    }
    if (level > 0 && level != oldLevel) {
        const QString marker = QString(level, QLatin1Char('#')) + QLatin1Char(' ');
        markdownCommandReplace(document(), lineStart, lineStart, marker);
        // Both ends already allow for the removed marker, so only the new marker's length is
        // added: 0 to 5 becomes 4 to 9 after "### ".
        selectRange(a + marker.length(), b + marker.length());
    }
}

// Each call goes one level deeper, from no heading to level 6, the deepest Markdown has, and the
// next call removes the heading.
void MarkdownDocumentEdit::onFormatHeadingOnClicked()
{
    const int level = headingLevel();
    if (level >= 6) {
        switchHeading(0);
        return;
    }
    MarkdownCommandEditGroup group(document());
    const QTextCursor cursor = textCursor();
    const int lineStart = cursor.block().position();
    const int a = cursor.selectionStart();
    const int b = cursor.selectionEnd();
    if (level == 0) {
        markdownCommandReplace(document(), lineStart, lineStart, QStringLiteral("# "));
        selectRange(a + 2, b + 2);
        return;
    }
    const QRegularExpressionMatch match = MarkdownPatterns::heading().match(cursor.block().text());
    // The extra hash goes in front of the existing ones, so whatever separates them from the title
    // stays as it is.
    const int hashes = lineStart + match.capturedStart(1);
    markdownCommandReplace(document(), hashes, hashes, QStringLiteral("#"));
    selectRange(a + 1, b + 1);
}

void MarkdownDocumentEdit::onFormatHeadingOffClicked()
{
    switchHeading(0);
}

// Sets both arguments. They come out equal when there is no selection and the caret touches no
// word, so callers must cope with an empty target.
void MarkdownDocumentEdit::selectCommandTarget(int &a, int &b)
{
    a = textCursor().selectionStart();
    b = textCursor().selectionEnd();
    if (a == b) {
        const QPair<int, int> word = currentWordLocation();
        a = word.first;
        b = word.second;
        selectRange(a, b);
    }
}

// The span must overlap the target, since the new ends are worked out on that assumption. When
// either marker is missing, nothing changes and 0 is returned, which lets callers add the result
// to their running shift.
int MarkdownDocumentEdit::removeSpanMarkers(int spanStart, int spanEnd, const QRegularExpression &leadPattern,
                                             const QRegularExpression &trailPattern, int &a, int &b)
{
    const QString text = markdownCommandRangeText(document(), spanStart, spanEnd);
    const QRegularExpressionMatch lead = leadPattern.match(text);
    const QRegularExpressionMatch trail = trailPattern.match(text);
    if (!lead.hasMatch() || !trail.hasMatch())
        return 0;
    const int leadLength = lead.capturedLength(1);
    const int trailLength = trail.capturedLength(1);
    // A run of markers only ("***") is no span with text inside.
    if (leadLength + trailLength > text.length())
        return 0;
    markdownCommandReplace(document(), spanStart, spanEnd, text.mid(leadLength, text.length() - leadLength - trailLength));
    const int s = spanStart;
    const int e = spanEnd;
    // Example: "**bold**" at 10 to 18 with the target 12 to 16 becomes "bold" at 10 to 14. A start
    // inside the leading marker moves to 10, one inside the trailing marker moves to 14, and one
    // behind the span moves back by all four removed characters.
    if (s < a) {
        if (a < s + leadLength)
            a = s;
        else if (a < e - trailLength)
            a -= leadLength;
        else if (a < e)
            a = e - leadLength - trailLength;
        else
            a -= leadLength + trailLength;
    }
    // An end inside the trailing marker is first moved to the span's end: 17 counts as 18 and
    // becomes 14, while 20 becomes 16. An end inside the leading marker falls back to the span's
    // start.
    if (s < b && s + leadLength < b)
        b = (e - trailLength < b) ? std::max(b, e) - leadLength - trailLength : b - leadLength;
    else
        b = s;
    selectRange(a, b);
    return leadLength + trailLength;
}

// Works in two stages: marks of the given kinds that overlap the target are stripped first, then
// the target is wrapped in the new marker. The second stage is left out when the first has just
// switched the requested format off.
void MarkdownDocumentEdit::switchEmphasis(const QList<int> &kinds, int requestedKind, const QString &marker,
                                          const QRegularExpression &leadPattern,
                                          const QRegularExpression &trailPattern)
{
    MarkdownCommandEditGroup group(document());
    QTextCursor cursor;
    int a = 0;
    int b = 0;
    selectCommandTarget(a, b);
    const QTextBlock block = textCursor().block();
    const int lineStart = block.position();
    const QVector<InlineFormatInfo> spans = MarkdownParser::parseInlineFormatInfo(block.text());
    // The spans were parsed before any edit, so their positions are corrected by the number of
    // characters removed so far. In "**a** *b*" the second span starts at 6, and at 2 once the
    // four stars before it are gone.
    int shift = 0;
    int touched = 0;
    QList<int> coinciding;
    for (const InlineFormatInfo &span : spans) {
        if (!kinds.contains(span.type))
            continue;
        const int documentStart = lineStart + span.start;
        // The parser's end is the last character of the span, while the ranges here end one behind
        // it.
        const int documentEnd = lineStart + span.end + 1;
        if (documentStart == a && documentEnd == b)
            coinciding.append(span.type);
        const int s = documentStart - shift;
        const int e = documentEnd - shift;
        // The last condition finds a span that encloses the target, and it is the only one that
        // can hold when the target is empty.
        const bool overlaps = (s >= a && s < b) || (e >= a && e < b) || (s < a && e >= b);
        if (!overlaps)
            continue;
        shift += removeSpanMarkers(s, e, leadPattern, trailPattern, a, b);
        ++touched;
    }
    // A single span that was exactly the target and had the requested kind means toggling off.
    // Bold with the caret in "**bold**" leaves "bold", whereas italic goes on and gives "*bold*".
    if (touched == 1 && coinciding.contains(requestedKind)) {
        cursor = textCursor();
        cursor.setPosition(b);
        setTextCursor(cursor);
        return;
    }
    const QString selected = markdownCommandRangeText(document(), a, b);
    if (selected.isEmpty()) {
        cursor = textCursor();
        cursor.setPosition(b);
        setTextCursor(cursor);
        return;
    }
    // Markdown does not open emphasis in front of a blank or close it behind one, so the markers
    // go against the outermost non-blank characters: " hi " becomes " **hi** ".
    static const QRegularExpression nonBlank(QStringLiteral("[^\\s]"));
    const int first = selected.indexOf(nonBlank);
    const int last = selected.lastIndexOf(nonBlank);
    if (first < 0) {
        // Blanks only: nothing to emphasise.
        cursor = textCursor();
        cursor.setPosition(b);
        setTextCursor(cursor);
        return;
    }
    markdownCommandReplace(document(), a, b,
                           selected.left(first) + marker + selected.mid(first, last - first + 1) + marker
                               + selected.mid(last + 1));
    cursor = textCursor();
    // The caret goes behind the whole target, outer blanks included: for " hi " at 0 to 4 with
    // "**" it lands at 8.
    cursor.setPosition(b + 2 * marker.length());
    setTextCursor(cursor);
}

// Both kinds are passed for stripping whichever is requested, so bold on "*word*" gives "**word**"
// and does not add to the single stars.
void MarkdownDocumentEdit::switchBoldOrItalic(bool bold)
{
    switchEmphasis({CMARK_NODE_EMPH, CMARK_NODE_STRONG}, bold ? CMARK_NODE_STRONG : CMARK_NODE_EMPH,
                   bold ? QStringLiteral("**") : QStringLiteral("*"), markdownCommandEmphasisLead(),
                   markdownCommandEmphasisTrail());
}

void MarkdownDocumentEdit::switchStrikeout()
{
    static const QRegularExpression lead(QStringLiteral("^([~]+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression trail(QStringLiteral("([~]+)$"), QRegularExpression::MultilineOption);
    // The strikethrough type is asked from the parser at run time, unlike the fixed cmark
    // constants used for emphasis.
    const int strikethrough = MarkdownParser::strikethroughNodeType();
    switchEmphasis({strikethrough}, strikethrough, QStringLiteral("~~"), lead, trail);
}

void MarkdownDocumentEdit::onFormatBoldClicked()
{
    switchBoldOrItalic(true);
}

void MarkdownDocumentEdit::onFormatItalicClicked()
{
    switchBoldOrItalic(false);
}

void MarkdownDocumentEdit::onFormatStrikeoutClicked()
{
    switchStrikeout();
}

// Prepares the text and opens the link box; onFormatLinkEntered() later wraps whatever is selected
// then. Emphasis marks overlapping the target are removed, an image is only selected, and an
// existing link is taken apart so that its address can be edited.
void MarkdownDocumentEdit::requestInsertingLink()
{
    // Matches inline links whose text holds no square brackets and whose address holds no
    // parentheses. Other forms, such as "[a][ref]", are selected as they stand and get the toolbar
    // without the link box.
    static const QRegularExpression linkMarkup(QStringLiteral("\\[([^\\[\\]]*)\\]\\(([^\\(\\)]*)\\)"));
    {
        // The group's scope ends before the empty link box opens below, so the undo step is
        // complete before the writer starts on the address.
        MarkdownCommandEditGroup group(document());
        int a = 0;
        int b = 0;
        selectCommandTarget(a, b);
        const QTextBlock block = textCursor().block();
        const int lineStart = block.position();
        int shift = 0;
        for (const InlineFormatInfo &span : MarkdownParser::parseInlineFormatInfo(block.text())) {
            const int s = lineStart + span.start - shift;
            const int e = lineStart + span.end + 1 - shift;
            const bool overlaps = (s >= a && s < b) || (e >= a && e < b) || (s < a && e >= b);
            if (!overlaps)
                continue;
            if (span.type == CMARK_NODE_EMPH || span.type == CMARK_NODE_STRONG) {
                shift += removeSpanMarkers(s, e, markdownCommandEmphasisLead(), markdownCommandEmphasisTrail(), a, b);
            } else if (span.type == CMARK_NODE_IMAGE) {
                selectRange(s, e);
                return;
            } else if (span.type == CMARK_NODE_LINK) {
                selectRange(s, e);
                const QRegularExpressionMatch match = linkMarkup.match(markdownCommandRangeText(document(), s, e));
                if (!match.hasMatch()) {
                    showFormatToolbarIfNeeded();
                    return;
                }
                const QString linkText = match.captured(1);
                markdownCommandReplace(document(), s, e, linkText);
                // The bare text must stay selected, because the entered address is put around the
                // selection: "[docs](a.md)" at 5 becomes "docs" at 5 to 9.
                selectRange(s, s + linkText.length());
                showFormatToolbarIfNeeded();
                m_formatToolbar->showLinkInputBox(QUrl(match.captured(2), QUrl::TolerantMode).toString());
                keepFormatToolbarOverTheEditor();
                return;
            }
        }
    }
    // With nothing selected the box stands over the caret all the same: the
    // keys typed next are the link's, and the writer sees where they go.
    if (!parentWidget())
        return;
    placeFormatToolbar();
    m_formatToolbar->showLinkInputBox(QString());
    keepFormatToolbarOverTheEditor();
}

// Replaces the selection with the link. The address is percent-encoded, so a blank in it becomes
// "%20" and does not end the target early. Without a selection the link text stays empty.
void MarkdownDocumentEdit::onFormatLinkEntered(const QString &link)
{
    QTextCursor cursor = textCursor();
    const QString encoded = QString::fromUtf8(QUrl(link, QUrl::TolerantMode).toEncoded(QUrl::FullyEncoded));
    cursor.beginEditBlock();
    // One arg() call fills both places at once. With two chained calls, a "%2" inside the selected
    // text would be taken for the second place and replaced by the address.
    cursor.insertText(QStringLiteral("[%1](%2)").arg(cursor.selectedText(), encoded));
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MarkdownDocumentEdit::switchInlineMark(const QString &open, const QString &close)
{
    // The marks are escaped to be matched literally, and letter case is ignored so that tags
    // written in capitals are found too.
    const QRegularExpression pattern(QRegularExpression::escape(open) + QStringLiteral("(.*)")
                                         + QRegularExpression::escape(close),
                                     QRegularExpression::CaseInsensitiveOption);
    QTextCursor cursor = textCursor();
    const int a = cursor.selectionStart();
    const int b = cursor.selectionEnd();
    const int caret = cursor.position();
    const int lineStart = cursor.block().position();
    const QRegularExpressionMatch match = pattern.match(cursor.block().text());
    cursor.beginEditBlock();
    if (match.hasMatch()) {
        const int j = lineStart + match.capturedStart(0);
        const int h = lineStart + match.capturedEnd(0);
        // Both borders count, so a caret directly before the opening mark or directly behind the
        // closing one still removes the marks.
        if ((a >= j && a <= h) || (b >= j && b <= h)) {
            const QString inner = match.captured(1);
            markdownCommandReplace(document(), j, h, inner);
            // Keeps the caret at the same letter. In "<u>word</u>" at 0, caret 5 becomes 2, a
            // caret inside the opening tag goes to 0, and one at or inside the closing tag goes to
            // 4, the end of the word.
            int newCaret = j + inner.length();
            if (caret < h - close.length())
                newCaret = (caret - j <= open.length()) ? j : caret - open.length();
            cursor.setPosition(newCaret);
            // This early way out has to close the edit block itself, or later edits would go on
            // joining the same undo step.
            cursor.endEditBlock();
            setTextCursor(cursor);
            return;
        }
    }
    // Without a selection the word around the caret is wrapped and the caret keeps its letter: 2
    // in "word" becomes 5 in "<u>word</u>". With no word there, an empty pair goes in with the
    // caret between the marks.
    if (a == b) {
        const QPair<int, int> word = currentWordLocation();
        const QString text = markdownCommandRangeText(document(), word.first, word.second);
        markdownCommandReplace(document(), word.first, word.second, open + text + close);
        cursor.setPosition(caret + open.length());
    } else {
        const QString selected = cursor.selectedText();
        cursor.insertText(open + selected + close);
        // The caret stays in front of the closing mark, so typing goes on inside the marked text.
        cursor.setPosition(cursor.position() - close.length());
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

// The marks must be given as string literals, since QStringLiteral accepts nothing else. The
// operation's name serves both as the method's name and as the text of the log line.
#define MARKDOWN_EDIT_INLINE_MARK(operation, open, close)                                                  \
    void MarkdownDocumentEdit::operation()                                                                  \
    {                                                                                                       \
        QtLog::debug() << "MarkdownDocumentEdit::" #operation "...";                                        \
        switchInlineMark(QStringLiteral(open), QStringLiteral(close));                                      \
    }

MARKDOWN_EDIT_INLINE_MARK(handleUnderlineText, "<u>", "</u>")
MARKDOWN_EDIT_INLINE_MARK(handleMarkedText, "<mark>", "</mark>")
MARKDOWN_EDIT_INLINE_MARK(handleBigSizeText, "<big>", "</big>")
MARKDOWN_EDIT_INLINE_MARK(handleSmallSizeText, "<small>", "</small>")
MARKDOWN_EDIT_INLINE_MARK(handleSubscriptText, "<sub>", "</sub>")
MARKDOWN_EDIT_INLINE_MARK(handleSuperscriptText, "<sup>", "</sup>")
MARKDOWN_EDIT_INLINE_MARK(handleInlineCode, "`", "`")

#undef MARKDOWN_EDIT_INLINE_MARK

void MarkdownDocumentEdit::switchLineMarker(const QRegularExpression &lineRegEx, const QString &marker)
{
    // Decides for the selected lines together: the marker is removed only if each of them carries
    // it. Otherwise they are all given a fresh one, so "* a" followed by "b" becomes "* a" and "*
    // b".
    const QTextCursor selection = textCursor();
    const QTextBlock first = document()->findBlock(selection.selectionStart());
    const QTextBlock last = document()->findBlock(selection.selectionEnd());
    QtLog::debug() << "MarkdownDocumentEdit::switchLineMarker - startBlockNumber=" << first.blockNumber()
                   << ", endBlockNumber=" << last.blockNumber() << ", lineRegEx=" << lineRegEx.pattern()
                   << ", marker=" << marker;
    // Compares addresses, not patterns, so the quote command has to pass the very object that
    // blockQuote() returns; a copy would count as a list command. For list commands a task item
    // counts as unmarked, so it is rewritten.
    const bool listCommand = &lineRegEx != &MarkdownPatterns::blockQuote();
    bool allMarked = true;
    for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last.blockNumber(); block = block.next()) {
        const bool task = listCommand && MarkdownPatterns::taskItem().match(block.text()).hasMatch();
        if (task || !lineRegEx.match(block.text()).hasMatch()) {
            allMarked = false;
            break;
        }
    }
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    int counter = 1;
    // Goes by line number because each edit shifts the positions behind it. The numbers stay
    // valid, as no edit here adds or removes a line.
    for (int number = firstNumber; number <= lastNumber; ++number) {
        const QTextBlock block = document()->findBlockByNumber(number);
        const int lineStart = block.position();
        if (allMarked) {
            const QRegularExpressionMatch match = lineRegEx.match(block.text());
            markdownCommandReplace(document(), lineStart + match.capturedStart(1), lineStart + match.capturedEnd(1),
                                   QString());
            cursor.setPosition(lineStart);
            continue;
        }
        for (const QRegularExpression *existing :
             {&MarkdownPatterns::taskItem(), &MarkdownPatterns::listItem(), &MarkdownPatterns::blockQuote()}) {
            // The text is read again for each pattern, since an earlier one may have shortened the
            // line. One line can lose several kinds of marker this way.
            const QRegularExpressionMatch match = existing->match(document()->findBlockByNumber(number).text());
            if (match.hasMatch())
                markdownCommandReplace(document(), lineStart, lineStart + match.capturedLength(1), QString());
        }
        // Only a marker with a place for a number uses up the counter, so three lines become "1.
        // ", "2. " and "3. ", starting from 1 at each command.
        const QString lineMarker = marker.contains(QStringLiteral("%1")) ? marker.arg(counter++) : marker;
        markdownCommandReplace(document(), lineStart, lineStart, lineMarker);
        // Overwritten for each line, so the caret finally stands behind the marker of the last one
        // and the selection is gone.
        cursor.setPosition(lineStart + lineMarker.length());
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MarkdownDocumentEdit::handleBlockQuote()
{
    switchLineMarker(MarkdownPatterns::blockQuote(), QStringLiteral("> "));
}

void MarkdownDocumentEdit::onFormatQuoteClicked()
{
    handleBlockQuote();
}

void MarkdownDocumentEdit::handleOrderedList()
{
    switchLineMarker(MarkdownPatterns::orderedItem(), QStringLiteral("%1. "));
}

void MarkdownDocumentEdit::handleUnorderedList()
{
    switchLineMarker(MarkdownPatterns::unorderedItem(), QStringLiteral("* "));
}

void MarkdownDocumentEdit::handleTaskList()
{
    switchLineMarker(MarkdownPatterns::taskItem(), QStringLiteral("- [ ] "));
}

// Inserts behind the caret's line, so that line is never split. The body should begin with a line
// break, and the caret offset counts from the body's first character.
void MarkdownDocumentEdit::insertBlockTemplate(const QString &body, int caretOffsetInBody)
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    // A block's length includes its paragraph separator, so one less gives the end of the line's
    // text.
    const int insertion = block.position() + block.length() - 1;
    // A line with text needs a second break to leave an empty line before the block. For "abc" at
    // 10 the rule goes in at 13, and the caret lands at 13 + 1 + 5 = 19.
    const QString lead = block.text().trimmed().isEmpty() ? QString() : QStringLiteral("\n");
    cursor.beginEditBlock();
    cursor.setPosition(insertion);
    cursor.insertText(lead + body);
    cursor.setPosition(insertion + lead.length() + caretOffsetInBody);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MarkdownDocumentEdit::insertTable()
{
    const QString throughAlignment = QStringLiteral("\n|  A  |  B  |  C  |\n| :-- | :-: | --: |");
    // The offset of 3 passes the line break, the bar and one blank, which puts the caret in the
    // first cell below the alignment row.
    insertBlockTemplate(throughAlignment + QStringLiteral("\n|     |     |     |\n|     |     |     |\n|     |     |     |\n"),
                        throughAlignment.length() + 3);
}

void MarkdownDocumentEdit::insertHorizontalRule()
{
    const QString rule = QStringLiteral("\n---\n");
    insertBlockTemplate(rule, rule.length());
}

void MarkdownDocumentEdit::insertCodeBlock()
{
    const QString fence = QStringLiteral("\n```\n");
    // The two fences put together leave one empty line between them, and the length of the first
    // is exactly where that line starts.
    insertBlockTemplate(fence + fence, fence.length());
}

// Replaces a selection, if there is one. The path is turned into a link target first, so callers
// pass it as a plain path.
void MarkdownDocumentEdit::insertImage(const QString &imageAlt, const QString &imagePath)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(MarkdownLinkSyntax::picture(imageAlt, MarkdownLinkSyntax::pathTarget(imagePath)));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MarkdownDocumentEdit::insertFileLinks(const QStringList &fileNames)
{
    // The list depends on the image formats Qt can read at run time. Both sides are lowercased, so
    // "PHOTO.PNG" counts as a picture.
    QStringList imageSuffixes;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        imageSuffixes.append(QString::fromLatin1(format).toLower());
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    for (const QString &fileName : fileNames) {
        // A dropped web address stays an address; a file's name is a
        // relative path, even one that looks like "https:example.org".
        const QFileInfo info(fileName);
        const QString target = MarkdownLinkSyntax::isAddress(fileName) ? MarkdownLinkSyntax::addressTarget(fileName)
                                                                      : MarkdownLinkSyntax::pathTarget(fileName);
        // Looks at the name alone, so a web address that ends in an image suffix is inserted as a
        // picture too. The label drops only the last suffix: "photo.old.png" is labelled
        // "photo.old".
        const bool image = imageSuffixes.contains(info.suffix().toLower());
        cursor.insertText(image ? MarkdownLinkSyntax::picture(info.completeBaseName(), target)
                                : MarkdownLinkSyntax::link(info.completeBaseName(), target));
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}
