#include "app/markdown/layout/TextLayoutMemory.h"

// The room kept by a layout is only reachable through the text engine.
#include <QtGui/private/qtextengine_p.h>
// A block's layout can only be let go of through the document's block data.
#include <QtGui/private/qtextdocument_p.h>

#include <QTextBlock>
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

bool drop(const QTextBlock &block)
{
    if (!block.isValid() || !block.docHandle())
        return false;
    const QTextBlockData *data = QTextDocumentPrivate::block(block);
    if (!data || !data->layout)
        return false;
    // Text being composed by an input method lives in the layout alone.
    if (!data->layout->preeditAreaText().isEmpty())
        return false;
    // The block asks for a fresh layout of its own on the next use.
    delete data->layout;
    data->layout = nullptr;
    return true;
}

bool holdsLayout(const QTextBlock &block)
{
    return block.isValid() && block.docHandle() && QTextDocumentPrivate::block(block)->layout;
}

void setFormatsQuietly(QTextLayout *layout, const QVector<QTextLayout::FormatRange> &formats)
{
    QTextEngine *engine = layout ? layout->engine() : nullptr;
    if (engine)
        engine->setFormats(formats);
}

} // namespace TextLayoutMemory
