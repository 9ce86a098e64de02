#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

namespace tidytree {

// The size a topic's text takes in its own text document: laid out in the
// topic's font, wrapped at the widest content when the text is wider.
// Every text is laid out once per font and width; the sizes are kept, so
// that the scene can size its nodes and the topics their rectangles without
// making a document per topic. GUI thread only.
class TopicTextMetrics
{
public:
    static QSizeF documentSize(const QFont &font, double maxContentWidth, const QString &text);
    // True when the text, as one line, is wider than the widest content.
    static bool wraps(const QFont &font, double maxContentWidth, const QString &text);
    // The margin round the text in a topic's document.
    static double documentMargin();
    // Forgets every measured size.
    static void clear();
};

} // namespace tidytree
