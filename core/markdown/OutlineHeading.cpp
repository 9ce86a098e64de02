#include "core/markdown/OutlineHeading.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/Utf8PositionMap.h"
#include "utils/QtLog.h"

#include <QJsonDocument>
#include <QTextBlock>
#include <QTextDocument>

#include <cmark-gfm.h>

#include <climits>

namespace {

// Qt's heading-level property of a text block format.
constexpr int HEADING_LEVEL_PROPERTY = 0x1070;

bool takesPosition(int position, int from, int to)
{
    if (from < 0 || to < 0)
        return true;
    return from <= position && position < to;
}

// Builds the tree in document order: each new heading nests below the last
// heading of a lower level and closes the sections of the headings of its
// own or a higher rank.
class TreeBuilder
{
public:
    TreeBuilder() : m_list(std::make_shared<OutlineHeadingList>()) {}

    void place(const std::shared_ptr<OutlineHeading> &heading)
    {
        if (!m_last) {
            m_list->push_back(heading);
        } else if (m_last->level() < heading->level()) {
            m_last->addChild(heading);
        } else {
            std::shared_ptr<OutlineHeading> current = m_last;
            std::shared_ptr<OutlineHeading> host;
            while (current) {
                if (current->level() < heading->level()) {
                    host = current;
                    break;
                }
                current->setSectionEnd(heading->sectionStart());
                current = current->parent();
            }
            if (host)
                host->addChild(heading);
            else
                m_list->push_back(heading);
        }
        m_last = heading;
    }

    OutlineHeadingListPtr list() const { return m_list; }

private:
    OutlineHeadingListPtr m_list;
    std::shared_ptr<OutlineHeading> m_last;
};

// Where the text of an ATX heading would start when it has none of its own:
// after the indentation, the run of "#" and the blanks that follow, on the
// heading's first line. A setext heading starts its text at its first
// non-blank character.
int textStartAfterMarkers(const QString &text, int sectionStart)
{
    const int n = text.size();
    int i = qBound(0, sectionStart, n);
    auto isBlank = [&](int at) { return at < n && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')); };
    while (isBlank(i))
        ++i;
    while (i < n && text.at(i) == QLatin1Char('#'))
        ++i;
    while (isBlank(i))
        ++i;
    return i;
}

// Whether a "#" heading starts at the position (an underlined heading may
// start with "#" too, but never with a run of "#" and a blank).
bool startsWithHashRun(const QString &text, int position)
{
    const int n = text.size();
    int i = qBound(0, position, n);
    const int start = i;
    while (i < n && text.at(i) == QLatin1Char('#'))
        ++i;
    if (i == start || i - start > 6)
        return false;
    return i == n || text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')
           || text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r');
}

int lineStartOf(const QString &text, int position)
{
    int i = qBound(0, position, text.size());
    while (i > 0 && text.at(i - 1) != QLatin1Char('\n'))
        --i;
    return i;
}

// The last character of the line that ends where the line starting at
// lineStart begins: the line break (of either form) is skipped.
int lastCharacterBefore(const QString &text, int lineStart)
{
    int i = qMin(lineStart, text.size()) - 1;
    while (i >= 0 && (text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r')))
        --i;
    return i;
}

} // namespace

OutlineHeading::OutlineHeading() : m_children(std::make_shared<OutlineHeadingList>()) {}

std::shared_ptr<OutlineHeading> OutlineHeading::childAt(int index) const
{
    if (index < 0 || index >= childrenCount())
        return nullptr;
    return m_children->at(static_cast<size_t>(index));
}

void OutlineHeading::addChild(const std::shared_ptr<OutlineHeading> &child)
{
    if (!child)
        return;
    std::weak_ptr<OutlineHeading> self = weak_from_this();
    if (self.expired())
        QtLog::warning() << "OutlineHeading::addChild - heading not owned by a shared pointer, text=" << m_text;
    child->m_parent = self;
    m_children->push_back(child);
}

OutlineHeadingListPtr OutlineHeading::fromMarkdown(const QString &text, int from, int to)
{
    TreeBuilder builder;
    const QString source = CmarkDocument::sourceText(text);
    const QByteArray utf8 = source.toUtf8();
    const LinesBytesInfo lines = MarkdownParser::getLinesBytesInfo(source);
    const Utf8PositionMap positions(utf8);
    const CmarkDocument document = CmarkDocument::parse(utf8, CmarkDocument::Extensions::None);
    if (!document.root())
        return builder.list();

    auto translate = [&](int line, int column) {
        return positions.at(MarkdownParser::toPosition(lines, line, column));
    };

    bool inHeading = false;
    QString headingText;
    int minTextLine = INT_MAX;
    int minTextColumn = INT_MAX;

    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER) {
            if (type == CMARK_NODE_HEADING) {
                inHeading = true;
                headingText.clear();
                minTextLine = INT_MAX;
                minTextColumn = INT_MAX;
            } else if (inHeading && type == CMARK_NODE_TEXT) {
                headingText += QString::fromUtf8(cmark_node_get_literal(node));
                minTextLine = qMin(minTextLine, cmark_node_get_start_line(node));
                minTextColumn = qMin(minTextColumn, cmark_node_get_start_column(node));
            }
        } else if (event == CMARK_EVENT_EXIT && type == CMARK_NODE_HEADING) {
            const int startLine = cmark_node_get_start_line(node);
            // The section takes the whole line of its heading: indentation,
            // list item and block quote markers included, so that a moved or
            // deleted section never leaves them behind.
            const int sectionStart = translate(startLine, 1);
            const int headingStart = translate(startLine, cmark_node_get_start_column(node));
            // The heading's end is the end of its underline, if it has one:
            // its text then ends on the line above, the underline is no part
            // of it.
            const int headingEnd = translate(cmark_node_get_end_line(node), cmark_node_get_end_column(node));
            const int textEnd = startsWithHashRun(text, headingStart)
                                    ? headingEnd
                                    : lastCharacterBefore(text, lineStartOf(text, headingEnd));
            // An empty heading, or one of only a code span, has no text node:
            // its text starts right after the heading markers, so renaming it
            // replaces the heading's own content and nothing before it.
            const int textStart = minTextLine == INT_MAX ? textStartAfterMarkers(text, headingStart)
                                                         : translate(minTextLine, minTextColumn);
            if (takesPosition(sectionStart, from, to)) {
                auto heading = std::make_shared<OutlineHeading>();
                heading->setLevel(cmark_node_get_heading_level(node));
                heading->setText(headingText);
                heading->setTextStart(textStart);
                heading->setTextEnd(textEnd);
                heading->setHeadingStart(headingStart);
                heading->setSectionStart(sectionStart);
                builder.place(heading);
            }
            inHeading = false;
            headingText.clear();
        }
    }
    cmark_iter_free(iter);
    return builder.list();
}

OutlineHeadingListPtr OutlineHeading::fromRichText(const QTextDocument *document, int from, int to)
{
    TreeBuilder builder;
    if (!document)
        return builder.list();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().intProperty(HEADING_LEVEL_PROPERTY);
        if (level <= 0)
            continue;
        const int position = block.position();
        if (!takesPosition(position, from, to))
            continue;
        const QString blockText = block.text();
        auto heading = std::make_shared<OutlineHeading>();
        heading->setLevel(level);
        heading->setText(blockText);
        heading->setTextStart(position);
        heading->setTextEnd(position + blockText.size());
        heading->setHeadingStart(position);
        heading->setSectionStart(position);
        builder.place(heading);
    }
    return builder.list();
}

QString OutlineHeading::oneLineText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

QJsonObject OutlineHeading::toJsonObject() const
{
    QJsonObject object;
    object.insert(QStringLiteral("level"), m_level);
    object.insert(QStringLiteral("text"), m_text);
    object.insert(QStringLiteral("text_start"), m_textStart);
    object.insert(QStringLiteral("text_end"), m_textEnd);
    object.insert(QStringLiteral("section_start"), m_sectionStart);
    object.insert(QStringLiteral("section_end"), m_sectionEnd);
    if (!m_children->empty())
        object.insert(QStringLiteral("children"), toJsonArray(m_children));
    return object;
}

QJsonArray OutlineHeading::toJsonArray(const OutlineHeadingListPtr &list)
{
    QJsonArray array;
    if (!list)
        return array;
    for (const auto &heading : *list) {
        if (heading)
            array.append(heading->toJsonObject());
    }
    return array;
}

QString OutlineHeading::toJson(const OutlineHeadingListPtr &list)
{
    return QString::fromUtf8(QJsonDocument(toJsonArray(list)).toJson(QJsonDocument::Indented));
}
