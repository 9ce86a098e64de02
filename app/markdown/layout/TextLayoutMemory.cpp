#include "app/markdown/layout/TextLayoutMemory.h"

// The room kept by a layout is only reachable through the text engine.
#include <QtGui/private/qtextengine_p.h>

#include <QTextLayout>

namespace TextLayoutMemory {

void trim(QTextLayout *layout)
{
    QTextEngine *engine = layout ? layout->engine() : nullptr;
    if (!engine)
        return;
    engine->lines.squeeze();
    QVector<QTextLayout::FormatRange> formats = engine->formats();
    formats.squeeze();
    // Text being composed by an input method keeps its own formats there.
    if (formats.isEmpty() || !engine->preeditAreaText().isEmpty())
        return;
    // Setting the formats anew starts them in a fresh, exactly sized store
    // without per-item formats; it also drops the lines and the widths,
    // which are put back as they were.
    const QScriptLineArray lines = engine->lines;
    const QFixed minWidth = engine->minWidth;
    const QFixed maxWidth = engine->maxWidth;
    engine->setFormats(QVector<QTextLayout::FormatRange>());
    engine->setFormats(formats);
    engine->lines = lines;
    engine->minWidth = minWidth;
    engine->maxWidth = maxWidth;
}

} // namespace TextLayoutMemory
