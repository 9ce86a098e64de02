#include "app/markdown/MarkdownHighlighterV2.h"

#include "app/editing/editor/MarkdownPatterns.h"
#include "app/markdown/layout/TextLayoutMemory.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Theme>

#include <QFontMetricsF>
#include <QMetaType>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

MarkdownHighlighterV2::MarkdownHighlighterV2(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

MarkdownHighlighterV2::~MarkdownHighlighterV2()
{
    // Letting go of the document clears every line's formats, which may lay
    // lines out again: with this one still whole and colouring nothing.
    m_enabled = false;
    setDocument(nullptr);
}

void MarkdownHighlighterV2::setDefinition(const KSyntaxHighlighting::Definition &definition)
{
    const bool changed = definition != this->definition();
    AbstractHighlighter::setDefinition(definition);
    if (changed) {
        m_bodyTextStateKnown = false;
        m_fenceRegionIdKnown = false;
        m_charFormats.clear();
        m_sharedStates.clear();
        m_sharedFoldingRegions.clear();
        rehighlight();
    }
}

void MarkdownHighlighterV2::setTheme(const KSyntaxHighlighting::Theme &theme)
{
    m_charFormats.clear();
    AbstractHighlighter::setTheme(theme);
}

void MarkdownHighlighterV2::setEnabled(bool enabled)
{
    QtLog::debug() << "MarkdownHighlighterV2::setEnabled - enabled=" << (enabled ? "true" : "false");
    m_enabled = enabled;
}

void MarkdownHighlighterV2::setFollowingChanges(bool following)
{
    QTextDocument *doc = document();
    if (!doc || following == m_followingChanges)
        return;
    // The base class hears of changes through this private slot only.
    const bool done = following ? bool(connect(doc, SIGNAL(contentsChange(int, int, int)), this,
                                               SLOT(_q_reformatBlocks(int, int, int))))
                                : disconnect(doc, SIGNAL(contentsChange(int, int, int)), this,
                                             SLOT(_q_reformatBlocks(int, int, int)));
    if (!done) {
        QtLog::warning() << "MarkdownHighlighterV2::setFollowingChanges - cannot change, following=" << following;
        return;
    }
    m_followingChanges = following;
}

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

void MarkdownHighlighterV2::highlightBlock(const QString &text)
{
    if (!m_enabled)
        return;
    const QScopedValueRollback<bool> highlighting(m_highlighting, true);
    const QTextBlock block = currentBlock();
    const KSyntaxHighlighting::State previousState = stateBefore(block);
    const MarkdownOpenFence previousFence = fenceBefore(block);
    // Emptied, not cleared: the list last handed to a line stays that line's.
    m_foldingRegions = QVector<KSyntaxHighlighting::FoldingRegion>();
    const KSyntaxHighlighting::State state =
        text.size() > LONGEST_COLOURED_LINE
            ? previousState
            : m_sharedStates.shared(highlightLine(definitionText(text, previousFence), previousState));

    MarkdownOpenFence fence = previousFence;
    if (previousFence.isOpen()) {
        if (closesFence(text, previousFence))
            fence = MarkdownOpenFence();
    } else {
        const quint16 fenceRegion = fenceRegionId();
        for (const KSyntaxHighlighting::FoldingRegion &region : qAsConst(m_foldingRegions)) {
            if (fenceRegion != 0 && region.type() == KSyntaxHighlighting::FoldingRegion::Begin
                && region.id() == fenceRegion) {
                fence = openedFence(text);
                break;
            }
        }
    }

    // A heading by the editor's heading pattern (as the preview and the
    // heading commands see one), on a line that ends in body text: not
    // inside a code block, HTML or another construct that runs over several
    // lines.
    int level = 0;
    if (state == bodyTextState()) {
        const QRegularExpressionMatch match = MarkdownPatterns::heading().match(text);
        if (match.hasMatch())
            level = match.capturedLength(1);
    }
    applyBlockIndent(level > 0, level);

    if (!m_foldingRegions.isEmpty())
        m_foldingRegions = m_sharedFoldingRegions.shared(m_foldingRegions);
    auto *data = dynamic_cast<TextBlockUserData *>(currentBlockUserData());
    bool spread = false;
    if (!data) {
        data = new TextBlockUserData;
        data->state = state;
        data->foldingRegions = m_foldingRegions;
        data->fence = fence;
        setCurrentBlockUserData(data);
        // A line new in a highlighted document (typed or pasted) may change
        // the lines below it, which were highlighted without it.
        spread = block.next().isValid() && block.next().userData();
    } else if (data->state != state || data->foldingRegions != m_foldingRegions || data->fence != fence) {
        data->state = state;
        data->foldingRegions = m_foldingRegions;
        data->fence = fence;
        spread = true;
    }
    const QTextBlock next = block.next();
    if (spread && next.isValid())
        QMetaObject::invokeMethod(
            this, [this, number = next.blockNumber()] { rehighlightBlockNumber(number); }, Qt::QueuedConnection);
}

KSyntaxHighlighting::State MarkdownHighlighterV2::stateBefore(const QTextBlock &block) const
{
    const QTextBlock previous = block.previous();
    if (previous.isValid()) {
        if (const auto *data = dynamic_cast<TextBlockUserData *>(previous.userData()))
            return data->state;
    }
    return KSyntaxHighlighting::State();
}

MarkdownOpenFence MarkdownHighlighterV2::fenceBefore(const QTextBlock &block) const
{
    const QTextBlock previous = block.previous();
    if (previous.isValid()) {
        if (const auto *data = dynamic_cast<TextBlockUserData *>(previous.userData()))
            return data->fence;
    }
    return MarkdownOpenFence();
}

int MarkdownHighlighterV2::leadingColumns(const QString &line)
{
    int columns = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

bool MarkdownHighlighterV2::closesFence(const QString &line, const MarkdownOpenFence &fence)
{
    if (!fence.isOpen())
        return false;
    // Up to three columns, counted from where the block's own lines start
    // when the opening fence stood deeper (inside a list item).
    const int allowed = (fence.indent > 3 ? fence.indent : 0) + 3;
    if (leadingColumns(line) > allowed)
        return false;
    int i = 0;
    while (i < line.size() && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
        ++i;
    int run = 0;
    while (i < line.size() && line.at(i) == fence.marker) {
        ++run;
        ++i;
    }
    if (run < fence.length)
        return false;
    for (; i < line.size(); ++i) {
        if (line.at(i) != QLatin1Char(' ') && line.at(i) != QLatin1Char('\t'))
            return false;
    }
    return true;
}

MarkdownOpenFence MarkdownHighlighterV2::openedFence(const QString &line)
{
    static const QRegularExpression opening(QStringLiteral("^[ \\t]*(`{3,}|~{3,})"));
    const QRegularExpressionMatch match = opening.match(line);
    MarkdownOpenFence fence;
    if (!match.hasMatch())
        return fence;
    fence.marker = match.captured(1).at(0);
    fence.length = match.capturedLength(1);
    fence.indent = leadingColumns(line);
    return fence;
}

QString MarkdownHighlighterV2::definitionText(const QString &text, const MarkdownOpenFence &fenceBefore)
{
    if (!fenceBefore.isOpen() || closesFence(text, fenceBefore))
        return text;
    static const QRegularExpression fenceCharacters(QStringLiteral("^[ \\t]*[`~]+[ \\t]*$"));
    if (!fenceCharacters.match(text).hasMatch())
        return text;
    // Blanks in place of the fence characters: the same length, so that
    // every colour still falls on its own character.
    QString blanks = text;
    for (QChar &c : blanks) {
        if (c == QLatin1Char('`') || c == QLatin1Char('~'))
            c = QLatin1Char(' ');
    }
    return blanks;
}

quint16 MarkdownHighlighterV2::fenceRegionId()
{
    if (!m_fenceRegionIdKnown) {
        const QScopedValueRollback<bool> probing(m_probing, true);
        QVector<KSyntaxHighlighting::FoldingRegion> regions;
        m_probedRegions = &regions;
        highlightLine(QStringLiteral("```"), KSyntaxHighlighting::State());
        m_probedRegions = nullptr;
        m_fenceRegionId = 0;
        for (const KSyntaxHighlighting::FoldingRegion &region : qAsConst(regions)) {
            if (region.type() == KSyntaxHighlighting::FoldingRegion::Begin) {
                m_fenceRegionId = region.id();
                break;
            }
        }
        m_fenceRegionIdKnown = true;
    }
    return m_fenceRegionId;
}

void MarkdownHighlighterV2::recolourBlock(const QTextBlock &block)
{
    // While a line is highlighted its formats are set once that is done.
    if (!m_enabled || m_highlighting || m_recolouring || !block.isValid() || block.document() != document()
        || !dynamic_cast<TextBlockUserData *>(block.userData()))
        return;
    const QString text = block.text();
    if (text.size() > LONGEST_COLOURED_LINE)
        return;
    QVector<QTextCharFormat> formats(text.length());
    m_recolouring = &formats;
    highlightLine(definitionText(text, fenceBefore(block)), stateBefore(block));
    m_recolouring = nullptr;
    // Runs of one format become one range each, as the highlighting cuts them.
    QVector<QTextLayout::FormatRange> ranges;
    const QTextCharFormat none;
    for (int i = 0; i < formats.size();) {
        if (formats.at(i) == none) {
            ++i;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = i;
        range.format = formats.at(i);
        while (i < formats.size() && formats.at(i) == range.format)
            ++i;
        range.length = i - range.start;
        ranges.append(range);
    }
    // Only the layout takes the colours: the text did not change, and a
    // change noted in the document would widen the range its next edit
    // reports (and the highlighter colours again) up to this line.
    if (!ranges.isEmpty())
        TextLayoutMemory::setFormatsQuietly(block.layout(), ranges);
}

void MarkdownHighlighterV2::applyBodyLineFormatToAll(LineFormats lineFormats)
{
    QTextDocument *doc = document();
    if (!doc)
        return;
    const qreal margin = MARGIN_FACTOR * hashWidth();
    QTextBlockFormat format =
        lineFormats == SameFormatOnEveryLine ? doc->firstBlock().blockFormat() : QTextBlockFormat();
    format.setLineHeight(LINE_HEIGHT_PERCENT, QTextBlockFormat::ProportionalHeight);
    format.setLeftMargin(margin);
    format.setRightMargin(margin);
    format.setTextIndent(0);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    // The layout follows the change; the signals would re-highlight every
    // line at once and report a text change that is none.
    const bool blocked = doc->blockSignals(true);
    // Without an undo step to keep (a document just loaded), the write is
    // kept out of the undo stack: a step per line costs time and memory, and
    // the text afterwards lies in one piece again, which lays out faster.
    const bool undoOff = doc->isUndoRedoEnabled() && !doc->isUndoAvailable() && !doc->isRedoAvailable();
    if (undoOff)
        doc->setUndoRedoEnabled(false);
    if (lineFormats == SameFormatOnEveryLine)
        cursor.setBlockFormat(format);
    else
        cursor.mergeBlockFormat(format);
    if (undoOff)
        doc->setUndoRedoEnabled(true);
    doc->blockSignals(blocked);
}

void MarkdownHighlighterV2::rehighlightBlockQuietly(const QTextBlock &block)
{
    QTextDocument *doc = document();
    if (!doc || !block.isValid())
        return;
    const bool blocked = doc->blockSignals(true);
    rehighlightBlock(block);
    doc->blockSignals(blocked);
}

void MarkdownHighlighterV2::rehighlightBlockNumber(int blockNumber)
{
    // By number, not by handle: the line may be gone by the time this runs.
    const QTextBlock block = document() ? document()->findBlockByNumber(blockNumber) : QTextBlock();
    if (block.isValid())
        rehighlightBlockQuietly(block);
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
    const qreal indent = isHeading && level >= 1 && level <= 6 ? -(level + 1) * width : 0.0;
    QTextBlockFormat format = block.blockFormat();
    if (qFuzzyCompare(format.leftMargin() + 1, margin + 1) && qFuzzyCompare(format.rightMargin() + 1, margin + 1)
        && qFuzzyCompare(format.textIndent() + 1, indent + 1)
        && qFuzzyCompare(format.lineHeight(), qreal(LINE_HEIGHT_PERCENT))
        && format.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        return;
    // Line height, margins and indent go in one write: every write is a
    // document change that the editor and its panel hear about.
    format.setLineHeight(LINE_HEIGHT_PERCENT, QTextBlockFormat::ProportionalHeight);
    format.setLeftMargin(margin);
    format.setRightMargin(margin);
    format.setTextIndent(indent);
    cursor.mergeBlockFormat(format);
}

void MarkdownHighlighterV2::applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format)
{
    if (length == 0)
        return;
    if (m_recolouring) {
        const QTextCharFormat charFormat = charFormatFor(format);
        const int end = qMin(offset + length, m_recolouring->size());
        for (int i = qMax(0, offset); i < end; ++i)
            (*m_recolouring)[i] = charFormat;
        return;
    }
    if (m_probing)
        return;
    setFormat(offset, length, charFormatFor(format));
}

const KSyntaxHighlighting::State &MarkdownHighlighterV2::bodyTextState()
{
    if (!m_bodyTextStateKnown) {
        const QScopedValueRollback<bool> probing(m_probing, true);
        m_bodyTextState = highlightLine(QStringLiteral("text"), KSyntaxHighlighting::State());
        m_bodyTextStateKnown = true;
    }
    return m_bodyTextState;
}

QTextCharFormat MarkdownHighlighterV2::charFormatFor(const KSyntaxHighlighting::Format &format)
{
    const auto found = m_charFormats.constFind(format.id());
    if (found != m_charFormats.constEnd())
        return found.value();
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
    m_charFormats.insert(format.id(), charFormat);
    return charFormat;
}

void MarkdownHighlighterV2::applyFolding(int, int, KSyntaxHighlighting::FoldingRegion region)
{
    if (m_probedRegions) {
        m_probedRegions->append(region);
        return;
    }
    // Colouring a line again leaves its folding regions as they are.
    if (m_recolouring || m_probing)
        return;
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
