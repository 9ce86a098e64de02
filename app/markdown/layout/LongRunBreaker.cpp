#include "app/markdown/layout/LongRunBreaker.h"

// Where a line may break is only reachable through the text engine.
#include <QtGui/private/qtextengine_p.h>

#include <QTextLayout>
#include <QVector>

struct LongRunBreaker::RunHeights
{
    int runEnd = -1;
    int firstItem = -1;
    // From each item on, firstItem first: its heights merged with those of
    // the items after it up to the run's end, as the engine merges them.
    QVector<QScriptLine> rest;
};

LongRunBreaker::LongRunBreaker(QTextLayout *layout, int longRun)
    : m_layout(layout)
    , m_ownMode(layout->textOption().wrapMode())
    , m_mode(m_ownMode)
    , m_longRun(qMax(1, longRun))
{
}

LongRunBreaker::~LongRunBreaker()
{
    useMode(m_ownMode);
}

void LongRunBreaker::useMode(QTextOption::WrapMode mode)
{
    if (mode == m_mode)
        return;
    // The engine reads the wrap mode afresh for each line it lays out; a new
    // text option leaves what it laid out and shaped as it was.
    QTextOption option = m_layout->textOption();
    option.setWrapMode(mode);
    m_layout->setTextOption(option);
    m_mode = mode;
}

int LongRunBreaker::nextBreak(int position) const
{
    QTextEngine *engine = m_layout->engine();
    const QCharAttributes *attributes = engine ? engine->attributes() : nullptr;
    if (!attributes || !engine->layoutData)
        return position;
    // The engine's own text: a block's layout holds none of its own.
    const QString &text = engine->layoutData->string;
    const int length = text.size();
    int at = position + 1;
    // A break opportunity, a space the engine breaks at (any but the
    // no-break ones, which it measures as part of the word) or an object of
    // its own (laid out as an item of its own).
    while (at < length && !attributes[at].lineBreak
           && !(attributes[at].whiteSpace && text.at(at).decompositionTag() != QChar::NoBreak)
           && text.at(at) != QChar::ObjectReplacementCharacter)
        ++at;
    return at;
}

void LongRunBreaker::setLineWidth(QTextLine &line, qreal width)
{
    if (m_ownMode != QTextOption::WrapAtWordBoundaryOrAnywhere) {
        line.setLineWidth(width);
        return;
    }
    const int start = line.textStart();
    if (start >= m_runEnd)
        m_runEnd = nextBreak(start);

    if (m_runEnd - start > m_longRun) {
        useMode(QTextOption::WrapAnywhere);
        line.setLineWidth(width);
        if (line.textStart() + line.textLength() < m_runEnd) {
            ++m_anywhereLines;
            takeRestOfRunHeights(line);
            return;
        }
    }
    useMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    line.setLineWidth(width);
}

void LongRunBreaker::takeRestOfRunHeights(QTextLine &line)
{
    QTextEngine *engine = m_layout->engine();
    if (!engine || !engine->layoutData || m_runEnd <= line.textStart() || line.lineNumber() < 0
        || line.lineNumber() >= engine->lines.size())
        return;
    const int first = engine->findItem(line.textStart());
    if (first < 0)
        return;
    if (!m_runHeights)
        m_runHeights = std::make_unique<RunHeights>();
    RunHeights &heights = *m_runHeights;
    if (heights.runEnd != m_runEnd || first < heights.firstItem) {
        // Measured once per run, from its last piece back: every piece is
        // shaped once, as the engine shapes each piece it measures.
        const int last = engine->findItem(m_runEnd - 1, first);
        heights.runEnd = m_runEnd;
        heights.firstItem = first;
        heights.rest = QVector<QScriptLine>(qMax(0, last - first + 1));
        QScriptLine after;
        for (int item = last; item >= first; --item) {
            if (!engine->layoutData->items.at(item).num_glyphs)
                engine->shape(item);
            const QScriptItem &piece = engine->layoutData->items.at(item);
            QScriptLine own;
            own.leading = piece.leading;
            // An object (never inside a run) would add its leading only.
            if (piece.analysis.flags != QScriptAnalysis::Object) {
                own.ascent = piece.ascent;
                own.descent = piece.descent;
            }
            own += after;
            after = own;
            heights.rest[item - first] = after;
        }
    }
    const int index = first - heights.firstItem;
    if (index < 0 || index >= heights.rest.size())
        return;
    QScriptLine &measured = engine->lines[line.lineNumber()];
    const int length = measured.length;
    const QFixed textWidth = measured.textWidth;
    measured += heights.rest.at(index);
    measured.length = length;
    measured.textWidth = textWidth;
}
