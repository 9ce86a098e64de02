/*
 * Lays out a text document one line (block) at a time and puts off the costly part. A change
 * measures the few lines it touches and estimates larger batches; an idle timer turns estimates
 * into measured heights in short slices, while painting, hit tests and bounding rectangles measure
 * what they need through placedLayout(). Tops are summed from the height index, so a layout's own
 * position is brought up to date when it is asked for. With a colourer set, a second timer lets go
 * of far lines' layouts but keeps their heights. A byte of flags per line and two counters record
 * these states and must change together.
 */
#include "app/markdown/layout/MarkdownDocumentLayout.h"

#include "app/markdown/layout/LongRunBreaker.h"
#include "app/markdown/layout/TextLayoutMemory.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

#include <algorithm>

namespace {

// A line's flags: its height is an estimate; it let go of its layout.
const quint8 LINE_ESTIMATED = 1;
// The bits combine in m_estimated: 0 is a measured line that has not let go of its layout, 2 a
// measured height without a layout, 3 an estimate that also needs its colours back.
const quint8 LINE_DROPPED = 2;

// Heights are kept in the rich-text layout's fixed-point steps, so that the
// lines stand exactly where that layout would put them.
qreal mdLayoutFixed(qreal value)
{
    // A step is 1/64: 10.01 becomes 641 / 64 = 10.015625.
    return qRound(value * 64) / 64.0;
}

// The line's own height and how far the next line stands below its top, and
// how far it is raised, as the block format asks.
struct MdLineHeights {
    qreal advance;
    qreal raise;
};

// The raise is subtracted from the line's y, so a negative one moves the line down inside its
// advance.
MdLineHeights mdLayoutLineHeights(const QTextBlockFormat &format, const QTextLine &line)
{
    const qreal raw = qCeil(line.ascent() + line.descent() + line.leading());
    const qreal advance = mdLayoutFixed(format.lineHeight(raw, 1));
    switch (format.lineHeightType()) {
    case QTextBlockFormat::FixedHeight:
        // Puts the baseline four fifths down the fixed height. With an ascent of 16, no leading
        // and a height of 30 the raise is 16 - 24 = -8: the line is drawn 8 lower and its baseline
        // stands at 24.
        return {advance, mdLayoutFixed(line.ascent() + qMax(line.leading(), qreal(0))) - advance * 4 / 5};
    case QTextBlockFormat::MinimumHeight:
        return {advance, mdLayoutFixed(line.height()) - advance};
    default:
        return {advance, 0};
    }
}

} // namespace

MarkdownDocumentLayout::MarkdownDocumentLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
    , m_idleTimer(new QTimer(this))
    , m_dropTimer(new QTimer(this))
{
    m_idleTimer->setSingleShot(true);
    // With no interval the timer fires once the pending events are handled; it is single-shot, so
    // runIdleLayout() starts it again while estimates remain.
    m_idleTimer->setInterval(0);
    connect(m_idleTimer, &QTimer::timeout, this, &MarkdownDocumentLayout::runIdleLayout);
    m_dropTimer->setSingleShot(true);
    m_dropTimer->setInterval(DROP_DELAY_MS);
    connect(m_dropTimer, &QTimer::timeout, this, &MarkdownDocumentLayout::runDropPass);
}

MarkdownDocumentLayout::~MarkdownDocumentLayout() = default;

namespace {
// One switch for the whole process. It is merely stored and reported here: install() does not
// consult it.
bool mdLayoutUsedByEditors = true;
}

bool MarkdownDocumentLayout::usedByEditors()
{
    return mdLayoutUsedByEditors;
}

void MarkdownDocumentLayout::setUsedByEditors(bool used)
{
    mdLayoutUsedByEditors = used;
}

MarkdownDocumentLayout *MarkdownDocumentLayout::install(QTextEdit *edit)
{
    QTextDocument *document = edit->document();
    // Read before the new layout goes in, because setDocumentLayout() deletes the old one and the
    // property with it. draw() takes the caret's width from it.
    const QVariant cursorWidth = document->documentLayout()->property("cursorWidth");
    auto *layout = new MarkdownDocumentLayout(document);
    document->setDocumentLayout(layout);
    if (cursorWidth.isValid())
        layout->setProperty("cursorWidth", cursorWidth);
    return layout;
}

// Returns true when the page, font, margin or indent differs from what the heights were computed
// for, which makes them all void. A line height that is not yet positive counts as a change, so
// the first call fills the metrics in.
bool MarkdownDocumentLayout::refreshMetrics()
{
    const QTextDocument *doc = document();
    const qreal pageWidth = doc->pageSize().width();
    const QFont font = doc->defaultFont();
    if (pageWidth == m_metrics.pageWidth && doc->documentMargin() == m_metrics.documentMargin
        && m_metrics.lineHeight > 0 && font == m_metrics.font && doc->indentWidth() == m_metrics.indentWidth)
        return false;
    m_metrics.pageWidth = pageWidth;
    m_metrics.documentMargin = doc->documentMargin();
    m_metrics.font = font;
    m_metrics.indentWidth = int(doc->indentWidth());
    const QFontMetricsF metrics(font);
    m_metrics.lineHeight = qCeil(metrics.ascent() + metrics.descent() + qMax(metrics.leading(), qreal(0)));
    // At least 1, since estimateHeight() multiplies by it to guess a line count and a font without
    // widths would make any text fit on one line.
    m_metrics.charWidth = qMax(qreal(1), metrics.averageCharWidth());
    return true;
}

// Guesses from the character count alone, without touching the text engine. With 200 characters of
// width 8 and 600 available, 1600 / 600 rounds up to 3 lines. An empty block still counts as one
// line, a hidden one as no height.
qreal MarkdownDocumentLayout::estimateHeight(const QTextBlock &block) const
{
    if (!block.isVisible())
        return 0;
    const QTextBlockFormat format = block.blockFormat();
    qreal available = m_metrics.pageWidth - 2 * m_metrics.documentMargin - format.leftMargin() - format.rightMargin();
    int lines = 1;
    // A negative page width means no wrapping, so the block is one line. The last term keeps a
    // page narrower than its margins from dividing by zero or less. The block's length includes
    // its separator, hence the - 1.
    if (m_metrics.pageWidth >= 0 && !format.nonBreakableLines() && available > m_metrics.charWidth)
        lines = qMax(1, qCeil((block.length() - 1) * m_metrics.charWidth / available));
    return format.topMargin() + lines * mdLayoutFixed(format.lineHeight(m_metrics.lineHeight, 1))
           + format.bottomMargin();
}

// Breaks the block into lines from y = 0 and returns its full height, margins included. Where the
// block stands in the document is not set here: placedLayout() does that, below the top margin.
// Callers restore a dropped line's formats first, since formats take part in the shaping.
qreal MarkdownDocumentLayout::layOutBlock(const QTextBlock &block) const
{
    if (!block.isVisible())
        return 0;
    const QTextDocument *doc = document();
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout *layout = block.layout();

    QTextOption option = doc->defaultTextOption();
    // The direction the block format asks for; an automatic one is found by
    // the text engine, not by a scan of the text here.
    if (format.hasProperty(QTextFormat::LayoutDirection))
        option.setTextDirection(format.layoutDirection());
    // Tab stops only where there are some: a text option holding a list of
    // them, even an empty one, costs an allocation per line.
    if (format.hasProperty(QTextFormat::TabPositions) || !option.tabs().isEmpty())
        option.setTabs(format.tabPositions());
    if (format.hasProperty(QTextFormat::BlockAlignment))
        option.setAlignment(format.alignment());
    const bool wraps = m_metrics.pageWidth >= 0 && !format.nonBreakableLines();
    if (!wraps)
        option.setWrapMode(QTextOption::ManualWrap);
    // Must come before the breaker is made: it reads the wrap mode from the layout's option and
    // puts that mode back when it goes.
    layout->setTextOption(option);

    const qreal left = format.leftMargin() + format.indent() * m_metrics.indentWidth;
    // Without wrapping the right edge is so far out that lines end only where the text itself
    // breaks them.
    const qreal right = wraps ? m_metrics.pageWidth - 2 * m_metrics.documentMargin - format.rightMargin()
                              : qreal(1 << 24);
    const qreal textIndent = format.textIndent();
    qreal y = 0;
    ++m_blockLayouts;
    // A long line keeps the shapes the engine made of its text (the engine
    // lets go of them at the end of each layout otherwise): without them the
    // next paint or caret shapes the whole line again.
    const bool longLine = block.length() > LONG_LINE_CHARS;
    if (layout->cacheEnabled() != longLine)
        layout->setCacheEnabled(longLine);
    layout->beginLayout();
    LongRunBreaker breaker(layout, m_longRun);
    for (bool first = true;; first = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qreal lineLeft = first ? left + textIndent : left;
        // The width has to be set before the heights are read: it decides which text the line
        // holds, and so its ascent and descent. An indent beyond the right edge leaves a width of
        // 0, not a negative one.
        breaker.setLineWidth(line, qMax(qreal(0), right - lineLeft));
        const MdLineHeights heights = mdLayoutLineHeights(format, line);
        line.setPosition(QPointF(lineLeft, y - heights.raise));
        y += heights.advance;
        // Only unwrapped text needs this: documentSize() takes its width from the widest line seen
        // so far.
        if (!wraps)
            m_widest = qMax(m_widest, lineLeft + line.naturalTextWidth() + format.rightMargin());
    }
    layout->endLayout();
    m_anywhereLines += breaker.anywhereLines();
    if (!longLine)
        TextLayoutMemory::trim(layout);
    return format.topMargin() + y + format.bottomMargin();
}

// The way to change the estimate bit of a single line: it moves m_estimatedCount along, and a call
// that changes nothing leaves the count alone. The idle layout relies on that count to know when
// it is through.
void MarkdownDocumentLayout::setEstimated(int number, bool estimated) const
{
    quint8 &flag = m_estimated[size_t(number)];
    if (bool(flag & LINE_ESTIMATED) == estimated)
        return;
    flag ^= LINE_ESTIMATED;
    m_estimatedCount += estimated ? 1 : -1;
}

bool MarkdownDocumentLayout::isLaidOut(int blockNumber) const
{
    return blockNumber >= 0 && blockNumber < int(m_estimated.size())
           && !(m_estimated[size_t(blockNumber)] & LINE_ESTIMATED);
}

bool MarkdownDocumentLayout::isLayoutDropped(int blockNumber) const
{
    return blockNumber >= 0 && blockNumber < int(m_estimated.size())
           && (m_estimated[size_t(blockNumber)] & LINE_DROPPED);
}

// Takes back the dropped state just before the line is laid out again. The colourer has to run at
// this point, ahead of layOutBlock(), so that the new layout is shaped with its formats.
void MarkdownDocumentLayout::restoreDropped(const QTextBlock &block, int number) const
{
    quint8 &flag = m_estimated[size_t(number)];
    if (!(flag & LINE_DROPPED))
        return;
    flag &= quint8(~LINE_DROPPED);
    --m_droppedCount;
    // Formats already there were set since (by the highlighter, for a
    // change): they are the line's own.
    if (m_colourer && block.layout()->formats().isEmpty())
        m_colourer(block);
}

// Lays the line out if any flag is set, so a dropped line with an exact height is laid out again
// as well. Returns whether the height changed, not whether work was done: a true result means that
// the lines below have moved and the document's size is out of date.
bool MarkdownDocumentLayout::ensureLaidOut(const QTextBlock &block, int number) const
{
    if (number < 0 || number >= int(m_estimated.size()) || !m_estimated[size_t(number)])
        return false;
    restoreDropped(block, number);
    const qreal before = m_heights.height(number);
    const qreal height = layOutBlock(block);
    m_heights.setHeight(number, height);
    setEstimated(number, false);
    return height != before;
}

qreal MarkdownDocumentLayout::blockTop(int number) const
{
    return m_metrics.documentMargin + m_heights.top(number);
}

// The way to a layout that can be drawn or measured in document coordinates. Changes above a line
// do not move the layouts below it, so the position is compared and corrected here on each
// request. The order matters: the line is laid out first, and the top is then read from the
// current heights.
QTextLayout *MarkdownDocumentLayout::placedLayout(const QTextBlock &block, int number) const
{
    if (ensureLaidOut(block, number))
        noteLazyChange();
    QTextLayout *layout = block.layout();
    const QPointF position(m_metrics.documentMargin, blockTop(number) + block.blockFormat().topMargin());
    if (layout->position() != position)
        layout->setPosition(position);
    return layout;
}

// Turns every line into an estimate and clears its layout. sameLines says that the flags still
// belong to the same lines, which lets the dropped bits survive; otherwise they are all set anew
// and the dropped count starts from zero.
void MarkdownDocumentLayout::resetAll(bool sameLines)
{
    const QTextDocument *doc = document();
    const int count = doc->blockCount();
    // Lines that let go of their layouts still need their colours back when
    // only the page changed.
    if (sameLines && int(m_estimated.size()) == count) {
        for (quint8 &flag : m_estimated)
            flag |= LINE_ESTIMATED;
    } else {
        m_estimated.assign(size_t(count), LINE_ESTIMATED);
        m_droppedCount = 0;
    }
    std::vector<qreal> heights;
    heights.reserve(size_t(count));
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        block.clearLayout();
        heights.push_back(estimateHeight(block));
    }
    m_heights.assign(std::move(heights));
    m_estimatedCount = count;
    m_idleFrom = 0;
    // The widest line was measured under the old metrics; it grows again as lines are laid out.
    m_widest = 0;
}

bool MarkdownDocumentLayout::LayoutMetrics::operator==(const LayoutMetrics &other) const
{
    return font == other.font && pageWidth == other.pageWidth && documentMargin == other.documentMargin
           && lineHeight == other.lineHeight && charWidth == other.charWidth && indentWidth == other.indentWidth;
}

// Takes a copy of the heights before resetAll() overwrites them. The metrics are passed in because
// m_metrics already describes the new page by then. Dropped bits are left out: they tell of
// layouts held now, not of the page.
void MarkdownDocumentLayout::keepPage(const LayoutMetrics &metrics)
{
    auto page = std::make_unique<PageHeights>();
    page->metrics = metrics;
    page->heights.reserve(size_t(m_heights.count()));
    for (int number = 0; number < m_heights.count(); ++number)
        page->heights.push_back(m_heights.height(number));
    page->estimated.reserve(m_estimated.size());
    for (const quint8 flag : m_estimated)
        page->estimated.push_back(flag & LINE_ESTIMATED);
    page->widest = m_widest;
    m_previousPage = std::move(page);
}

bool MarkdownDocumentLayout::restorePage()
{
    // Taken out of the member at once, so a snapshot serves a single attempt, even when it turns
    // out not to fit.
    std::unique_ptr<PageHeights> page = std::move(m_previousPage);
    const QTextDocument *doc = document();
    const int count = doc->blockCount();
    if (!page || !(page->metrics == m_metrics) || int(page->heights.size()) != count
        || int(m_estimated.size()) != count)
        return false;
    // Lines that hold a layout were laid out for the other page: they are
    // laid out again (a few, around the view). The others have none; their
    // heights are those of this page again.
    m_estimatedCount = 0;
    // Both counts are built up again in the loop from the final flags, as lines may change either
    // bit there.
    m_droppedCount = 0;
    int number = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && number < count; block = block.next(), ++number) {
        quint8 &flag = m_estimated[size_t(number)];
        if (TextLayoutMemory::holdsLayout(block)) {
            block.clearLayout();
            flag |= LINE_ESTIMATED;
        } else {
            // A height that had been measured for this page counts as measured again (flag 2), one
            // that was a guess stays a guess (flag 3). The dropped bit makes ensureLaidOut() build
            // the missing layout when the line is needed.
            flag = LINE_DROPPED | page->estimated[size_t(number)];
        }
        m_estimatedCount += (flag & LINE_ESTIMATED) ? 1 : 0;
        m_droppedCount += (flag & LINE_DROPPED) ? 1 : 0;
    }
    m_heights.assign(std::move(page->heights));
    m_idleFrom = 0;
    m_widest = page->widest;
    return true;
}

// Brings heights and flags in line with the edited text, then announces what to repaint. The
// character range is turned into a range of lines, which is replaced; new metrics or a range that
// does not fit the known lines reset everything instead. Until this has run, the document and the
// height index may disagree on the number of lines.
void MarkdownDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    // Read before anything is changed: the comparison at the end decides whether the lines below
    // have moved.
    const qreal totalBefore = m_heights.total();
    const int newCount = doc->blockCount();
    const int oldCount = m_heights.count();
    const int delta = newCount - oldCount;
    const QTextBlock startBlock = doc->findBlock(qMax(0, from));
    const QTextBlock endBlock = doc->findBlock(qBound(0, from + charsAdded, doc->characterCount() - 1));
    const int start = startBlock.isValid() ? startBlock.blockNumber() : 0;
    const int endNew = endBlock.isValid() ? endBlock.blockNumber() : newCount - 1;
    const int endOld = endNew - delta;

    int changedFrom = start;
    // Tells whether the changed range can be mapped onto the lines known so far, not whether their
    // number stayed the same: the Enter above passes. On the first call there are no old lines, so
    // it fails and resetAll() sets everything up.
    const bool sameLines = !(endOld < start || endOld >= oldCount || endNew < start);
    const LayoutMetrics oldMetrics = m_metrics;
    const bool metricsChanged = refreshMetrics();
    // A new page or font is announced as the whole text added anew.
    const bool pageOnly = metricsChanged && from == 0 && charsRemoved == 0 && delta == 0
                          && charsAdded == doc->characterCount();
    // Any other change may alter the text, and the kept heights would no longer be those of its
    // lines.
    if (!pageOnly)
        m_previousPage.reset();
    if (metricsChanged || !sameLines) {
        // A page narrowed and widened back (a bar shown and hidden) gets the
        // heights it had back; otherwise every line is estimated anew.
        if (!pageOnly || !restorePage()) {
            // Without a colourer dropLayout() lets nothing go, and restorePage() would mark the
            // lines that hold layouts as estimates anyway.
            if (pageOnly && m_colourer)
                keepPage(oldMetrics);
            resetAll(sameLines && delta == 0);
        }
        changedFrom = 0;
    } else {
        const int removed = endOld - start + 1;
        const int added = endNew - start + 1;
        // The zeros are placeholders; the loop below gives the changed lines their heights.
        m_heights.replace(start, removed, added, 0);
        if (removed != added) {
            const auto at = m_estimated.begin() + start;
            // The counts lose the old flags before these are erased. The new flags start at 0, so
            // setEstimated() below counts a line once if it ends up an estimate. With equal
            // numbers of lines the flags stay, and with them the note that a line needs its
            // colours back.
            for (auto it = at; it != at + removed; ++it) {
                m_estimatedCount -= (*it & LINE_ESTIMATED) ? 1 : 0;
                m_droppedCount -= (*it & LINE_DROPPED) ? 1 : 0;
            }
            m_estimated.erase(at, at + removed);
            m_estimated.insert(m_estimated.begin() + start, size_t(added), quint8(0));
        }
        // A large paste, and any long line, gets estimates now and is measured by the idle layout
        // or when it comes into view, so that the edit itself returns quickly.
        const bool now = added <= IMMEDIATE_LAYOUT_LINES;
        QTextBlock block = startBlock;
        for (int number = start; number <= endNew && block.isValid(); ++number, block = block.next()) {
            if (now && block.length() <= LONG_LINE_CHARS) {
                restoreDropped(block, number);
                m_heights.setHeight(number, layOutBlock(block));
                setEstimated(number, false);
            } else {
                block.clearLayout();
                m_heights.setHeight(number, estimateHeight(block));
                setEstimated(number, true);
            }
        }
    }
    // Moved back only: estimates left from an earlier change further up must still be found.
    m_idleFrom = qMin(m_idleFrom, changedFrom);
    if (m_estimatedCount > 0)
        scheduleIdleLayout();
    scheduleDropPass();

    const qreal top = blockTop(changedFrom);
    if (m_heights.total() != totalBefore) {
        emit documentSizeChanged(documentSize());
        // With another total the lines below have shifted, so everything from the change down is
        // repainted; otherwise the band of changed lines is enough.
        emit update(QRectF(0., top, 1000000000., 1000000000.));
    } else {
        emit update(QRectF(0., top, 1000000000., blockTop(endNew + 1) - top));
    }
}

// Called in the midst of painting or a hit test, so the signals wait for the event loop instead of
// reaching listeners while lines are being walked. However many lines change until then, the
// pending flag lets one notice through. With the layout as its context, the queued call is
// discarded if the layout is destroyed first.
void MarkdownDocumentLayout::noteLazyChange() const
{
    if (m_lazyChangePending)
        return;
    m_lazyChangePending = true;
    auto *self = const_cast<MarkdownDocumentLayout *>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_lazyChangePending = false;
            emit self->documentSizeChanged(self->documentSize());
            emit self->update();
        },
        Qt::QueuedConnection);
}

void MarkdownDocumentLayout::setIdleLayoutEnabled(bool enabled)
{
    m_idleEnabled = enabled;
    if (enabled && m_estimatedCount > 0)
        scheduleIdleLayout();
    else if (!enabled)
        m_idleTimer->stop();
}

void MarkdownDocumentLayout::scheduleIdleLayout() const
{
    if (m_idleEnabled && !m_idleTimer->isActive())
        m_idleTimer->start();
}

// Measures estimated lines from m_idleFrom on until the time slice is used up, then asks for
// another slice. Lines before m_idleFrom are taken to be measured, which is why documentChanged()
// moves it back.
void MarkdownDocumentLayout::runIdleLayout()
{
    QElapsedTimer slice;
    slice.start();
    const int count = m_heights.count();
    while (m_idleFrom < count && !(m_estimated[size_t(m_idleFrom)] & LINE_ESTIMATED))
        ++m_idleFrom;
    QTextBlock block = document()->findBlockByNumber(m_idleFrom);
    bool changed = false;
    const KeptLines kept = keptLines();
    for (; block.isValid() && m_idleFrom < count && m_estimatedCount > 0; block = block.next(), ++m_idleFrom) {
        if (m_estimated[size_t(m_idleFrom)] & LINE_ESTIMATED) {
            // The |= makes the call run even when changed is already true; a short-circuiting ||
            // would leave the later lines unmeasured.
            changed |= ensureLaidOut(block, m_idleFrom);
            // A far line needs only its height: its layout goes at once.
            if (!kept.contains(m_idleFrom))
                dropLayout(block, m_idleFrom);
        }
        // The clock is read at every 16th line number only. Breaking here leaves m_idleFrom on the
        // line just handled; the loop at the start of the next slice steps over it, so progress is
        // still made.
        if ((m_idleFrom & 15) == 0 && slice.elapsed() >= IDLE_SLICE_MS)
            break;
    }
    if (changed)
        noteLazyChange();
    if (m_estimatedCount > 0)
        scheduleIdleLayout();
}

// Dropping needs a way to bring the colours back, so setting a colourer is what starts the first
// pass.
void MarkdownDocumentLayout::setLineColourer(LineColourer colourer)
{
    m_colourer = std::move(colourer);
    if (m_colourer)
        scheduleDropPass();
}

// Collects the lines whose layouts should stay: a range around the last painted view, plus the
// lines near the caret and the selections' ends, which may be far from it.
MarkdownDocumentLayout::KeptLines MarkdownDocumentLayout::keptLines() const
{
    KeptLines kept;
    if (m_heights.count() == 0)
        return kept;
    // The 400 stands in until something taller has been painted.
    const qreal margin = KEPT_VIEW_HEIGHTS * qMax(m_viewHeight, qreal(400));
    kept.from = qMax(0, blockHitIndex(m_viewTop - margin));
    kept.to = blockHitIndex(m_viewBottom + margin);
    const QTextDocument *doc = document();
    for (const int position : m_keptPositions) {
        const int number = doc->findBlock(qBound(0, position, doc->characterCount() - 1)).blockNumber();
        // The caret's line and its neighbours, which it reaches with one key.
        kept.lines << number - 1 << number << number + 1;
    }
    return kept;
}

// Accepts only a line with no flag set. An estimate has no exact height to keep, and a line
// already dropped would be counted twice. When the layout cannot be let go of, flag and count stay
// as they were.
bool MarkdownDocumentLayout::dropLayout(const QTextBlock &block, int number) const
{
    if (!m_colourer || number < 0 || number >= int(m_estimated.size()) || m_estimated[size_t(number)])
        return false;
    // A line without a layout is laid out again when it is needed, as one
    // that let go of its layout.
    if (TextLayoutMemory::holdsLayout(block) && !TextLayoutMemory::drop(block))
        return false;
    m_estimated[size_t(number)] |= LINE_DROPPED;
    ++m_droppedCount;
    return true;
}

// A running timer is left alone, so a stream of changes cannot keep putting the pass off. The
// delay is given on each start because runDropPass() starts the same timer with 0, and QTimer
// keeps that as its interval.
void MarkdownDocumentLayout::scheduleDropPass() const
{
    if (m_colourer && !m_dropTimer->isActive())
        m_dropTimer->start(DROP_DELAY_MS);
}

// Goes through the lines in slices, resuming at m_dropFrom. The kept lines are worked out afresh
// for each slice, since the view may have moved in between.
void MarkdownDocumentLayout::runDropPass()
{
    QElapsedTimer slice;
    slice.start();
    const int count = int(m_estimated.size());
    if (m_dropFrom >= count)
        m_dropFrom = 0;
    const KeptLines kept = keptLines();
    const QTextDocument *doc = document();
    int steps = 0;
    for (; m_dropFrom < count; ++m_dropFrom) {
        // Lines skipped here cost a flag test and no search for their block, nor do they count as
        // steps towards reading the clock.
        if (m_estimated[size_t(m_dropFrom)] || kept.contains(m_dropFrom))
            continue;
        dropLayout(doc->findBlockByNumber(m_dropFrom), m_dropFrom);
        if ((++steps & 63) == 0 && slice.elapsed() >= IDLE_SLICE_MS)
            break;
    }
    // Not through yet: the rest follows once the events are in.
    if (m_dropFrom < count)
        m_dropTimer->start(0);
    else
        m_dropFrom = 0;
}

// The same work as the timed pass, done in one go without a time limit. The pending pass is
// stopped and its position reset, as it would find nothing more to do than this.
void MarkdownDocumentLayout::dropFarLayouts()
{
    m_dropTimer->stop();
    m_dropFrom = 0;
    const KeptLines kept = keptLines();
    int number = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && number < int(m_estimated.size());
         block = block.next(), ++number) {
        if (!kept.contains(number))
            dropLayout(block, number);
    }
}

// Measures the remaining estimates at once and ends early when the count reaches zero. Lines with
// an exact height but no layout are left as they are. The size is announced directly, not through
// the queued notice.
void MarkdownDocumentLayout::layOutAll()
{
    bool changed = false;
    int number = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && m_estimatedCount > 0;
         block = block.next(), ++number) {
        if (m_estimated[size_t(number)] & LINE_ESTIMATED)
            changed |= ensureLaidOut(block, number);
    }
    m_idleFrom = m_heights.count();
    if (changed) {
        emit documentSizeChanged(documentSize());
        emit update();
    }
}

// Works from the current heights, estimates included, and starts no layout. Both width and height
// may therefore still change as lines are measured.
QSizeF MarkdownDocumentLayout::documentSize() const
{
    const qreal width = m_metrics.pageWidth >= 0 ? m_metrics.pageWidth : m_widest + 2 * m_metrics.documentMargin;
    return QSizeF(width, m_heights.total() + 2 * m_metrics.documentMargin);
}

QRectF MarkdownDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

// True for a long line that is still an estimate while long lines are held. Its callers then
// answer from the estimate instead of waiting for the text engine; once the line has been measured
// it is treated like any other.
bool MarkdownDocumentLayout::heldBack(const QTextBlock &block, int number) const
{
    return m_holdLongLines && block.length() > LONG_LINE_CHARS && number < int(m_estimated.size())
           && (m_estimated[size_t(number)] & LINE_ESTIMATED);
}

// Not a mere lookup: asking for a visible line lays it out when needed, which can change its
// height and queue a size notice. Hidden or unknown blocks, and those beyond the known lines, give
// an empty rectangle.
QRectF MarkdownDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || !block.isVisible() || block.document() != document())
        return QRectF();
    const int number = block.blockNumber();
    if (number >= m_heights.count())
        return QRectF();
    if (heldBack(block, number))
        return QRectF(m_metrics.documentMargin, blockTop(number), qMax(qreal(0), m_metrics.pageWidth),
                      m_heights.height(number));
    const QTextLayout *layout = placedLayout(block, number);
    QRectF rect = layout->boundingRect();
    // The layout's rectangle is in its own coordinates; its corner is moved to the line's place in
    // the document.
    rect.moveTopLeft(layout->position());
    return rect;
}

int MarkdownDocumentLayout::blockHitIndex(qreal y) const
{
    return m_heights.indexAt(y - m_metrics.documentMargin);
}

// Finds the line from the height index, measures it, corrects the line if that moved things, and
// then looks for the text line and the character. An exact hit outside the text gives -1, a fuzzy
// one the nearest position.
int MarkdownDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    const QTextDocument *doc = document();
    // Between a change and its notice the document may hold fewer lines.
    int number = qMin(blockHitIndex(point.y()), doc->blockCount() - 1);
    if (number < 0)
        return -1;
    QTextBlock block = doc->findBlockByNumber(number);
    if (heldBack(block, number))
        return accuracy == Qt::ExactHit ? -1 : block.position();
    // Laying out the block may shrink it: the point can lie in a later one.
    placedLayout(block, number);
    // If a line estimated at 60 turns out to be 20 tall, a point 30 below its top belongs further
    // down. Each line stepped to is measured in turn before the next top is compared.
    while (block.next().isValid() && number + 1 < m_heights.count() && point.y() >= blockTop(number + 1)) {
        block = block.next();
        ++number;
        placedLayout(block, number);
    }
    // A hidden line has no text to hit, so the nearest visible one before it answers.
    while (!block.isVisible() && block.previous().isValid()) {
        block = block.previous();
        --number;
    }
    const QTextLayout *layout = placedLayout(block, number);
    const QPointF inBlock = point - layout->position();
    const int lineCount = layout->lineCount();
    if (lineCount == 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    int index = 0;
    while (index + 1 < lineCount && inBlock.y() >= layout->lineAt(index + 1).y())
        ++index;
    const QTextLine line = layout->lineAt(index);
    // The text's own extent: aligned lines do not start at the line's left.
    const QRectF text = line.naturalTextRect();
    if (accuracy == Qt::ExactHit && (inBlock.y() < text.top() || inBlock.y() > text.bottom()
                                     || inBlock.x() < text.left() || inBlock.x() > text.right()))
        return -1;
    // An exact hit names the character under the point, a fuzzy one the
    // nearest gap between characters.
    return block.position()
           + line.xToCursor(inBlock.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                  : QTextLine::CursorBetweenCharacters);
}

// Notes from each paint what keptLines() should protect. Positions are replaced only when there
// are some, the view only when there is a clip.
void MarkdownDocumentLayout::rememberView(const PaintContext &context)
{
    QVector<int> positions;
    if (context.cursorPosition >= 0)
        positions << context.cursorPosition;
    for (const Selection &range : context.selections)
        positions << range.cursor.position() << range.cursor.anchor();
    // A blinking caret is painted only every other time.
    if (!positions.isEmpty())
        m_keptPositions = positions;
    // A picture of the whole document says nothing of the view.
    if (!context.clip.isValid())
        return;
    const QRectF clip = context.clip;
    // Only grows: repainting just a caret's line brings a clip that tall, and the margin around
    // the view must not shrink to match it.
    m_viewHeight = qMax(m_viewHeight, clip.height());
    if (clip.top() == m_viewTop && clip.bottom() == m_viewBottom)
        return;
    m_viewTop = clip.top();
    m_viewBottom = clip.bottom();
    scheduleDropPass();
}

// Paints from the first line the clip reaches down to its lower edge, measuring lines on the way.
// Block and number advance together, hidden lines included, because heights and flags are found by
// number.
void MarkdownDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    const QTextDocument *doc = document();
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, 1e9, 1e9);
    int number = qMax(0, blockHitIndex(clip.top()));
    rememberView(context);
    const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    const QPen oldPen = painter->pen();
    for (QTextBlock block = doc->findBlockByNumber(number); block.isValid(); block = block.next(), ++number) {
        // Asked anew for each line, since measuring the previous one may have moved this one up or
        // down.
        if (blockTop(number) > clip.bottom())
            break;
        if (!block.isVisible())
            continue;
        QTextLayout *layout = placedLayout(block, number);
        const int position = block.position();
        const int length = block.length();
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::BackgroundBrush) && number < m_heights.count()) {
            // Read after placedLayout(), so the background covers the measured height and not the
            // estimate. It spans the document's whole width, margins included.
            const QRectF area(0, blockTop(number), documentSize().width(), m_heights.height(number));
            painter->fillRect(area, format.background());
        }
        QVector<QTextLayout::FormatRange> selections;
        for (const Selection &range : context.selections) {
            // Relative to the block, and negative when the selection began in an earlier one: for
            // 90 to 110 in a block at 100, start is -10 and end is 10.
            const int start = range.cursor.selectionStart() - position;
            const int end = range.cursor.selectionEnd() - position;
            if (start < length && end > 0 && end > start) {
                selections.append({start, end - start, range.format});
            } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection)
                       && block.contains(range.cursor.position())) {
                // A full-width selection marks the caret's line.
                const QTextLine line = layout->lineForTextPosition(range.cursor.position() - position);
                if (!line.isValid())
                    continue;
                QTextLayout::FormatRange lineRange{line.textStart(), line.textLength(), range.format};
                // The block's length counts its separator. In a block of length 11, a last line of
                // 10 characters ends at 10 and is extended to 11, so the mark takes in the
                // paragraph's end.
                if (lineRange.start + lineRange.length == length - 1)
                    ++lineRange.length;
                selections.append(lineRange);
            }
        }
        painter->setPen(context.palette.color(QPalette::Text));
        layout->draw(painter, QPointF(), selections, clip);
        // The end is exclusive: a caret at the boundary between two blocks is drawn in the later
        // one alone.
        if (context.cursorPosition >= position && context.cursorPosition < position + length)
            layout->drawCursor(painter, QPointF(), context.cursorPosition - position, cursorWidth);
    }
    painter->setPen(oldPen);
}
