/*
 * Parses a template text into the tree of TemplateNode values that a renderer walks. The Template
 * constructor runs one Parser over the text; literal text gathers until a tag that makes or closes
 * a node arrives, and sections collect their children while they are open. The finished tree, or
 * the part of it before a fault, moves into a Data object that copies of the Template share. The
 * first error ends the parse, so at most one is reported.
 */
#include "utils/mustache/Template.h"

#include "utils/mustache/TemplateNode.h"

#include <QRegularExpression>

namespace Mustache {

// The check comes before a section is opened, so 256 may be open at once and the 257th fails. This
// bounds the depth of the tree, which rendering walks recursively.
const int Template::MAX_SECTION_DEPTH = 256;

// Filled by Parser::run() before it becomes const and shared. An errorPos of -1 means no error,
// and hasError() tests that, not the message.
struct Template::Data
{
    std::vector<TemplateNode> nodes;
    QString error;
    int errorPos = -1;
};

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The name "." must be caught before the split, which would turn it into two empty parts; "a.b"
// gives "a" and "b".
QStringList splitName(const QString &name)
{
    if (name == QLatin1String("."))
        return QStringList();
    return name.split(QLatin1Char('.'));
}

// Single pass over the text: tags are found with the current delimiters, so a
// delimiter change takes effect at once. Open sections wait on a stack until
// their closing tag arrives.
class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
    {
    }

    void run(Template::Data *data);

private:
    struct OpenSection
    {
        TemplateNode node;
        // Kept so that an unclosed or mismatched section can be reported at its opening tag.
        int tagPos;
    };

    // The list new nodes belong to: the children of the innermost open section, or the root. The
    // reference holds only until m_openSections changes, so fetch it anew for each use.
    std::vector<TemplateNode> &currentList()
    {
        return m_openSections.empty() ? m_root : m_openSections.back().node.children;
    }
    void flushText();
    bool fail(const QString &message, int pos);
    QString location(int pos) const;
    bool isStandalone(int tagStart, int tagEnd, int *lineStart, int *lineEnd) const;

    // A reference, not a copy: the text must outlive the parser.
    const QString &m_text;
    QString m_openDelimiter = QStringLiteral("{{");
    QString m_closeDelimiter = QStringLiteral("}}");
    // Literal text not yet turned into a node. Comments and delimiter changes leave it alone, so
    // the text on both sides of them ends up in one node.
    QString m_pending;
    std::vector<TemplateNode> m_root;
    std::vector<OpenSection> m_openSections;
    QString m_error;
    int m_errorPos = -1;
};

void Parser::flushText()
{
    if (m_pending.isEmpty())
        return;
    TemplateNode node;
    node.type = TemplateNode::Type::Text;
    node.text = m_pending;
    currentList().push_back(std::move(node));
    m_pending.clear();
}

QString Parser::location(int pos) const
{
    int line = 1;
    int lineStart = 0;
    for (int i = 0; i < pos && i < m_text.size(); ++i) {
        if (m_text.at(i) == QLatin1Char('\n')) {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(pos - lineStart + 1);
}

bool Parser::fail(const QString &message, int pos)
{
    // Returns false so that callers can write ok = fail(...), which ends the loop in run() even
    // where a break leaves only the inner switch.
    m_error = message + QStringLiteral(" at ") + location(pos);
    m_errorPos = pos;
    return false;
}

// A tag is standalone when only blanks share its line with it; the line then
// disappears from the output.
bool Parser::isStandalone(int tagStart, int tagEnd, int *lineStart, int *lineEnd) const
{
    int start = tagStart;
    while (start > 0 && isBlank(m_text.at(start - 1)))
        --start;
    if (start > 0 && m_text.at(start - 1) != QLatin1Char('\n'))
        return false;

    // The end of the text counts as a line end too. A line break is included in the range, "\r\n"
    // as a whole, so that no empty line remains.
    const int size = m_text.size();
    int end = tagEnd;
    while (end < size && isBlank(m_text.at(end)))
        ++end;
    if (end < size) {
        if (m_text.at(end) == QLatin1Char('\n'))
            end += 1;
        else if (m_text.at(end) == QLatin1Char('\r') && end + 1 < size && m_text.at(end + 1) == QLatin1Char('\n'))
            end += 2;
        else
            return false;
    }
    *lineStart = start;
    *lineEnd = end;
    return true;
}

void Parser::run(Template::Data *data)
{
    const int size = m_text.size();
    int pos = 0;
    bool ok = true;

    while (ok && pos < size) {
        const int tagStart = m_text.indexOf(m_openDelimiter, pos);
        if (tagStart < 0) {
            m_pending += m_text.midRef(pos);
            break;
        }
        m_pending += m_text.midRef(pos, tagStart - pos);

        int p = tagStart + m_openDelimiter.size();
        // A text that ends right after the opening delimiter gives a null character, which falls
        // to the default case and then fails as an unclosed tag.
        const QChar sigil = p < size ? m_text.at(p) : QChar();
        QString closing = m_closeDelimiter;
        TemplateNode::Type type = TemplateNode::Type::Value;
        bool standaloneKind = true;
        switch (sigil.unicode()) {
        case '{':
            // The closing sequence is built from the current delimiters, so the triple form still
            // works after a delimiter change.
            closing = QLatin1Char('}') + m_closeDelimiter;
            type = TemplateNode::Type::RawValue;
            standaloneKind = false;
            ++p;
            break;
        case '&':
            type = TemplateNode::Type::RawValue;
            standaloneKind = false;
            ++p;
            break;
        case '=':
            closing = QLatin1Char('=') + m_closeDelimiter;
            ++p;
            break;
        case '#':
        case '^':
        case '/':
        case '>':
        case '!':
            ++p;
            break;
        default:
            // Tags that insert a value keep their line even when alone on it, since they produce
            // output there.
            standaloneKind = false;
            break;
        }

        const int closeAt = m_text.indexOf(closing, p);
        if (closeAt < 0) {
            ok = fail(QStringLiteral("Unclosed tag \"%1\"").arg(m_text.mid(tagStart, 20).section(QLatin1Char('\n'), 0, 0)), tagStart);
            break;
        }
        const QString content = m_text.mid(p, closeAt - p).trimmed();
        const int tagEnd = closeAt + closing.size();

        int lineStart = 0;
        int lineEnd = 0;
        QString indent;
        if (standaloneKind && isStandalone(tagStart, tagEnd, &lineStart, &lineEnd)) {
            indent = m_text.mid(lineStart, tagStart - lineStart);
            // The blanks before the tag were already added to m_pending and are taken back here.
            // In "a\n  {{#s}}\nb" the tag starts at 4 and its line at 2, so two blanks go, "a\n"
            // stays and parsing resumes at 11, on the "b".
            m_pending.chop(indent.size());
            pos = lineEnd;
        } else {
            pos = tagEnd;
        }

        if (sigil == QLatin1Char('!'))
            continue;

        if (sigil == QLatin1Char('=')) {
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            const QStringList delims = content.split(blanks, Qt::SkipEmptyParts);
            // Exactly two delimiters are needed: "{{=<% %>=}}" leaves "<% %>", which splits into
            // "<%" and "%>".
            if (delims.size() != 2 || delims.at(0).contains(QLatin1Char('='))
                || delims.at(1).contains(QLatin1Char('='))) {
                ok = fail(QStringLiteral("Invalid delimiter change \"%1\"").arg(content), tagStart);
                break;
            }
            m_openDelimiter = delims.at(0);
            m_closeDelimiter = delims.at(1);
            continue;
        }

        if (content.isEmpty()) {
            ok = fail(QStringLiteral("Empty tag name"), tagStart);
            break;
        }

        // Must come before the switch: text ahead of an opening tag belongs to the enclosing list,
        // and text ahead of a closing tag to the section about to be closed.
        flushText();

        switch (sigil.unicode()) {
        case '#':
        case '^': {
            if (int(m_openSections.size()) >= Template::MAX_SECTION_DEPTH) {
                ok = fail(QStringLiteral("Sections nested deeper than %1").arg(Template::MAX_SECTION_DEPTH), tagStart);
                break;
            }
            OpenSection open;
            open.node.type = sigil == QLatin1Char('#') ? TemplateNode::Type::Section
                                                       : TemplateNode::Type::InvertedSection;
            open.node.text = content;
            open.node.path = splitName(content);
            open.tagPos = tagStart;
            m_openSections.push_back(std::move(open));
            break;
        }
        case '/': {
            if (m_openSections.empty()) {
                ok = fail(QStringLiteral("Closing tag \"%1\" has no open section").arg(content), tagStart);
                break;
            }
            // Names are compared as written, after trimming, so "{{# a }}" is closed by "{{/a}}".
            if (m_openSections.back().node.text != content) {
                ok = fail(QStringLiteral("Closing tag \"%1\" does not match the open section \"%2\" (%3)")
                              .arg(content, m_openSections.back().node.text, location(m_openSections.back().tagPos)),
                          tagStart);
                break;
            }
            // The node is moved out and its entry popped first, so that currentList() then gives
            // the parent's list.
            TemplateNode done = std::move(m_openSections.back().node);
            m_openSections.pop_back();
            currentList().push_back(std::move(done));
            break;
        }
        case '>': {
            TemplateNode node;
            node.type = TemplateNode::Type::Partial;
            node.text = content;
            // Empty unless the partial stands alone on its line.
            node.indent = indent;
            currentList().push_back(std::move(node));
            break;
        }
        default: {
            TemplateNode node;
            node.type = type;
            node.text = content;
            node.path = splitName(content);
            currentList().push_back(std::move(node));
            break;
        }
        }
    }

    if (ok) {
        flushText();
        // Only the innermost open section is reported. Open sections never reached m_root, so they
        // are dropped with their children: "a{{#s}}b" keeps just "a", with the error at offset 1.
        if (!m_openSections.empty()) {
            const OpenSection &open = m_openSections.back();
            fail(QStringLiteral("Unclosed section \"%1\"").arg(open.node.text), open.tagPos);
        }
    } else if (m_openSections.empty()) {
        // The text before the faulty tag still belongs to the output.
        flushText();
    }

    data->nodes = std::move(m_root);
    data->error = m_error;
    data->errorPos = m_errorPos;
}

// Gives nodes() something to refer to for a default-constructed Template, which has no data.
const std::vector<TemplateNode> &emptyNodes()
{
    static const std::vector<TemplateNode> empty;
    return empty;
}

} // namespace

Template::Template() = default;

Template::Template(const QString &text)
{
    auto data = std::make_shared<Data>();
    Parser parser(text);
    parser.run(data.get());
    m_data = std::move(data);
}

bool Template::hasError() const
{
    return m_data && m_data->errorPos >= 0;
}

QString Template::error() const
{
    return m_data ? m_data->error : QString();
}

int Template::errorPos() const
{
    return m_data ? m_data->errorPos : -1;
}

// The reference stays valid only while some copy of this Template holds the tree.
const std::vector<TemplateNode> &Template::nodes() const
{
    return m_data ? m_data->nodes : emptyNodes();
}

} // namespace Mustache
