#include "app/markdown/layout/LongRunBreaker.h"

// Where a line may break is only reachable through the text engine.
#include <QtGui/private/qtextengine_p.h>

#include <QTextLayout>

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
    // A break opportunity, a space (the engine breaks after any) or an
    // object of its own (laid out as an item of its own).
    while (at < length && !attributes[at].lineBreak && !attributes[at].whiteSpace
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
            return;
        }
    }
    useMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    line.setLineWidth(width);
}
