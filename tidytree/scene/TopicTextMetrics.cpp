#include "tidytree/scene/TopicTextMetrics.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QHash>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace tidytree {

namespace {

// Sizes kept per font and width before that cache starts afresh, and the
// number of fonts and widths kept at all.
constexpr int TopicMetricsSizeLimit = 100000;
constexpr int TopicMetricsStyleLimit = 64;

struct TopicMetricsStyle
{
    std::shared_ptr<QTextDocument> document;
    QHash<QString, QSizeF> sizes;
};

void topicMetricsForget();

QHash<QString, TopicMetricsStyle> &topicMetricsStyles()
{
    // The documents go with the application, before its fonts do.
    static QHash<QString, TopicMetricsStyle> styles = [] {
        qAddPostRoutine(topicMetricsForget);
        return QHash<QString, TopicMetricsStyle>();
    }();
    return styles;
}

// The styles asked for last, found without making a font's key: a map's
// topics come in a few styles, asked for one after the other.
struct TopicMetricsRecent
{
    // Empty once forgotten: no font outlives the application.
    std::optional<QFont> font;
    double maxContentWidth = 0;
    TopicMetricsStyle *style = nullptr;
};
constexpr int TopicMetricsRecentCount = 4;

std::array<TopicMetricsRecent, TopicMetricsRecentCount> &topicMetricsRecent()
{
    static std::array<TopicMetricsRecent, TopicMetricsRecentCount> recent;
    return recent;
}

void topicMetricsForget()
{
    for (TopicMetricsRecent &entry : topicMetricsRecent())
        entry = TopicMetricsRecent();
    topicMetricsStyles().clear();
}

// A bare document set up as a text item sets up its own: same margin and
// text options, the given font, nothing to undo.
struct ItemDocumentSetup
{
    qreal margin;
    QTextOption option;
};

const ItemDocumentSetup &itemDocumentSetup()
{
    static const ItemDocumentSetup setup = [] {
        QGraphicsTextItem prototype;
        return ItemDocumentSetup{prototype.document()->documentMargin(),
                                 prototype.document()->defaultTextOption()};
    }();
    return setup;
}

std::shared_ptr<QTextDocument> topicMetricsDocument(const QFont &font)
{
    const ItemDocumentSetup &setup = itemDocumentSetup();
    auto document = std::make_shared<QTextDocument>();
    document->setDefaultFont(font);
    document->setDocumentMargin(setup.margin);
    document->setDefaultTextOption(setup.option);
    document->setUndoRedoEnabled(false);
    return document;
}

TopicMetricsStyle &topicMetricsStyle(const QFont &font, double maxContentWidth)
{
    std::array<TopicMetricsRecent, TopicMetricsRecentCount> &recent = topicMetricsRecent();
    for (const TopicMetricsRecent &entry : recent) {
        if (entry.style && entry.maxContentWidth == maxContentWidth && *entry.font == font)
            return *entry.style;
    }
    QHash<QString, TopicMetricsStyle> &styles = topicMetricsStyles();
    const QString styleKey = font.key() + QLatin1Char('|') + QString::number(maxContentWidth, 'g', 17);
    auto style = styles.find(styleKey);
    if (style == styles.end()) {
        if (styles.size() >= TopicMetricsStyleLimit)
            topicMetricsForget();
        style = styles.insert(styleKey, TopicMetricsStyle{topicMetricsDocument(font), {}});
    }
    // The values of a hash stay where they are until they are removed.
    std::rotate(recent.rbegin(), recent.rbegin() + 1, recent.rend());
    recent.front() = TopicMetricsRecent{font, maxContentWidth, &style.value()};
    return style.value();
}

} // namespace

void TopicTextMetrics::clear()
{
    topicMetricsForget();
}

bool TopicTextMetrics::wraps(const QFont &font, double maxContentWidth, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text) > maxContentWidth;
}

QSizeF TopicTextMetrics::documentSize(const QFont &font, double maxContentWidth, const QString &text)
{
    TopicMetricsStyle *style = &topicMetricsStyle(font, maxContentWidth);
    const auto found = style->sizes.constFind(text);
    if (found != style->sizes.constEnd())
        return found.value();
    QTextDocument &document = *style->document;
    document.setTextWidth(-1);
    document.setPlainText(text);
    if (wraps(font, maxContentWidth, text))
        document.setTextWidth(maxContentWidth);
    const QSizeF size = document.size();
    if (style->sizes.size() >= TopicMetricsSizeLimit)
        style->sizes.clear();
    style->sizes.insert(text, size);
    return size;
}

double TopicTextMetrics::documentMargin()
{
    return itemDocumentSetup().margin;
}

} // namespace tidytree
