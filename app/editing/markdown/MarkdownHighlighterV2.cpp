/*
 * Highlights Markdown one block at a time, starting from the syntax state that the previous block
 * left in its user data. The highlighting engine calls back into applyFormat for colours and
 * applyFolding for folds while highlightLine runs. The end state and the open folds are then kept
 * on the block, and a change in either queues the next block, so an edit spreads downwards only as
 * far as it has an effect. Each block also gets its side margins and, for headings, a negative
 * first-line indent.
 */
#include "app/editing/markdown/MarkdownHighlighterV2.h"

#include "app/editing/editor/MarkdownPatterns.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Theme>

#include <QFontMetricsF>
#include <QMetaType>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

MarkdownHighlighterV2::MarkdownHighlighterV2(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

MarkdownHighlighterV2::~MarkdownHighlighterV2() = default;

void MarkdownHighlighterV2::setDefinition(const KSyntaxHighlighting::Definition &definition)
{
    // Compared before the base class takes the new definition, after which the two would be equal.
    const bool changed = definition != this->definition();
    AbstractHighlighter::setDefinition(definition);
    // The cached state belongs to the old definition and must be dropped before rehighlight() asks
    // for it.
    m_topContextStateKnown = false;
    if (changed)
        rehighlight();
}

void MarkdownHighlighterV2::setEnabled(bool enabled)
{
    QtLog::debug() << "MarkdownHighlighterV2::setEnabled - enabled=" << (enabled ? "true" : "false");
    // Blocks already highlighted are not redone here; the flag counts from the next highlightBlock
    // call.
    m_enabled = enabled;
}

// The width is cached for all highlighters together and measured again only when the preferred
// font family or size differs from the last one measured. A size of zero or less leaves the font's
// default size.
qreal MarkdownHighlighterV2::hashWidth()
{
    static QString cachedFamily;
    static int cachedSize = -1;
    static qreal cachedWidth = 0;
    const PreferencesData *preferences = PreferencesData::get();
    if (preferences->editorFont() != cachedFamily || preferences->editorTextSize() != cachedSize) {
        cachedFamily = preferences->editorFont();
        cachedSize = preferences->editorTextSize();
        QFont font(cachedFamily);
        if (cachedSize > 0)
            font.setPointSize(cachedSize);
        cachedWidth = QFontMetricsF(font).boundingRect(QStringLiteral("#")).width();
    }
    return cachedWidth;
}

bool MarkdownHighlighterV2::endsInTopContext(const KSyntaxHighlighting::State &state)
{
    if (!m_topContextStateKnown) {
        // An empty first line stays in the definition's first context, the
        // one a line of plain text is in; its end state stands for it.
        const QVector<KSyntaxHighlighting::FoldingRegion> collected = m_foldingRegions;
        // This extra run reports its folds to applyFolding as well, so the current block's list is
        // set aside before it and put back after.
        m_topContextState = highlightLine(QString(), KSyntaxHighlighting::State());
        m_foldingRegions = collected;
        m_topContextStateKnown = true;
    }
    return state == m_topContextState;
}

void MarkdownHighlighterV2::highlightBlock(const QString &text)
{
    if (!m_enabled)
        return;
    const QTextBlock block = currentBlock();
    setLineHeight(block);

    // A default state starts the first block, and also one whose predecessor carries no data of
    // this type.
    KSyntaxHighlighting::State state;
    const QTextBlock previous = block.previous();
    if (previous.isValid()) {
        if (const auto *data = dynamic_cast<TextBlockUserData *>(previous.userData()))
            state = data->state;
    }
    // applyFolding appends to this list, so it has to be empty before the line is run.
    m_foldingRegions.clear();
    state = highlightLine(text, state);

    int level = 0;
    // A line starting with # that ends inside another context, such as a code block, is no heading
    // and gets no indent.
    if (endsInTopContext(state)) {
        const QRegularExpressionMatch match = MarkdownPatterns::heading().match(text);
        if (match.hasMatch())
            level = match.capturedLength(1);
    }
    applyBlockIndent(level > 0, level);

    auto *data = dynamic_cast<TextBlockUserData *>(currentBlockUserData());
    if (!data) {
        data = new TextBlockUserData;
        data->state = state;
        data->foldingRegions = m_foldingRegions;
        // The block takes ownership of the data. A block without data so far queues nothing after
        // it.
        setCurrentBlockUserData(data);
        return;
    }
    // This comparison ends the chain: a block whose state and folds come out as before leaves the
    // next one alone. The base class carries on only when a block's integer state changes, which
    // is not set here, so the next block has to be asked for. The call is queued so that it runs
    // after the current highlighting pass, not inside it.
    if (data->state != state || data->foldingRegions != m_foldingRegions) {
        data->state = state;
        data->foldingRegions = m_foldingRegions;
        const QTextBlock next = block.next();
        if (next.isValid())
            QMetaObject::invokeMethod(
                this, [this, number = next.blockNumber()] { rehighlightBlockNumber(number); }, Qt::QueuedConnection);
    }
}

void MarkdownHighlighterV2::rehighlightBlockNumber(int blockNumber)
{
    // By number, not by handle: the line may be gone by the time this runs.
    const QTextBlock block = document() ? document()->findBlockByNumber(blockNumber) : QTextBlock();
    if (block.isValid())
        rehighlightBlock(block);
}

void MarkdownHighlighterV2::applyBlockIndent(bool isHeading, int level)
{
    const QTextBlock block = currentBlock();
    QTextCursor cursor(block);
    if (cursor.isNull()) {
        QtLog::warning() << "MarkdownHighlighterV2::applyBlockIndent - no cursor found, currentBlock=" << block.text();
        return;
    }
    const qreal width = hashWidth();
    const qreal margin = MARGIN_FACTOR * width;
    // The indent is one hash width per level and one more for the gap after the hashes: level 2 at
    // a width of 8 gives -24. The text after the markers thus lines up roughly with the body text.
    const qreal indent = isHeading && level >= 1 && level <= 6 ? -(level + 1) * width : 0.0;
    QTextBlockFormat format = block.blockFormat();
    // qFuzzyCompare does not work against zero, hence the 1 added to both sides. An unchanged
    // format is left alone because every merge is a change to the document.
    if (qFuzzyCompare(format.leftMargin() + 1, margin + 1) && qFuzzyCompare(format.rightMargin() + 1, margin + 1)
        && qFuzzyCompare(format.textIndent() + 1, indent + 1))
        return;
    format.setLeftMargin(margin);
    format.setRightMargin(margin);
    format.setTextIndent(indent);
    cursor.mergeBlockFormat(format);
}

void MarkdownHighlighterV2::applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format)
{
    if (length == 0)
        return;
    const KSyntaxHighlighting::Theme currentTheme = theme();
    QTextCharFormat charFormat;
    charFormat.setForeground(QBrush(format.textColor(currentTheme)));
    if (format.hasBackgroundColor(currentTheme))
        charFormat.setBackground(QBrush(format.backgroundColor(currentTheme)));
    if (format.isBold(currentTheme))
        charFormat.setFontWeight(BOLD_WEIGHT);
    if (format.isItalic(currentTheme))
        charFormat.setFontItalic(true);
    if (format.isUnderline(currentTheme))
        charFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    if (format.isStrikeThrough(currentTheme))
        charFormat.setFontStrikeOut(true);
    setFormat(offset, length, charFormat);
}

// Keeps only the folds that cross the line's end. An end cancels the nearest begin of the same id
// before it on the line, and one without such a begin is kept: begin 1, begin 2, end 2 leaves
// begin 1.
void MarkdownHighlighterV2::applyFolding(int, int, KSyntaxHighlighting::FoldingRegion region)
{
    if (region.type() == KSyntaxHighlighting::FoldingRegion::Begin) {
        m_foldingRegions.append(region);
        return;
    }
    for (int i = m_foldingRegions.size() - 1; i >= 0; --i) {
        const KSyntaxHighlighting::FoldingRegion &open = m_foldingRegions.at(i);
        if (open.type() == KSyntaxHighlighting::FoldingRegion::Begin && open.id() == region.id()) {
            m_foldingRegions.remove(i);
            return;
        }
    }
    m_foldingRegions.append(region);
}
