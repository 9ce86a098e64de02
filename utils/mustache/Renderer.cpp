#include "utils/mustache/Renderer.h"

#include <algorithm>

#include "utils/QtLog.h"
#include "utils/mustache/PartialResolver.h"
#include "utils/mustache/QtVariantContext.h"
#include "utils/mustache/TemplateNode.h"

namespace Mustache {

const int Renderer::MAX_PARTIAL_DEPTH = 100;
const int Renderer::MAX_NESTING_DEPTH = 1024;

namespace {

// Parsed texts kept per renderer before the cache starts afresh.
const int TEMPLATE_CACHE_LIMIT = 64;

// Puts indent in front of every line of text; a final line break starts no
// new line.
QString indentLines(const QString &text, const QString &indent)
{
    if (indent.isEmpty() || text.isEmpty())
        return text;
    QString result;
    result.reserve(text.size() + indent.size() * 4);
    result += indent;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        result += c;
        if (c == QLatin1Char('\n') && i + 1 < size)
            result += indent;
    }
    return result;
}

} // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

namespace {

void appendEscaped(QString *out, const QString &text)
{
    const QChar *data = text.constData();
    const int size = text.size();
    int plainFrom = 0;
    for (int i = 0; i < size; ++i) {
        QLatin1String entity;
        switch (data[i].unicode()) {
        case '&':
            entity = QLatin1String("&amp;");
            break;
        case '<':
            entity = QLatin1String("&lt;");
            break;
        case '>':
            entity = QLatin1String("&gt;");
            break;
        case '"':
            entity = QLatin1String("&quot;");
            break;
        case '\'':
            entity = QLatin1String("&#39;");
            break;
        default:
            continue;
        }
        out->append(data + plainFrom, i - plainFrom);
        out->append(entity);
        plainFrom = i + 1;
    }
    out->append(data + plainFrom, size - plainFrom);
}

} // namespace

QString Renderer::escapeHtml(const QString &text)
{
    QString result;
    result.reserve(text.size());
    appendEscaped(&result, text);
    return result;
}

QString Renderer::render(const QString &templateText, QtVariantContext *context)
{
    auto it = m_templates.constFind(templateText);
    if (it == m_templates.constEnd()) {
        if (m_templates.size() >= TEMPLATE_CACHE_LIMIT)
            m_templates.clear();
        it = m_templates.insert(templateText, Template(templateText));
    }
    // A copy keeps the tree alive whatever happens to the cache meanwhile.
    const Template parsed = it.value();
    return render(parsed, context);
}

QString Renderer::render(const Template &parsed, QtVariantContext *context)
{
    // A value computed during a rendering may render with this renderer too:
    // the nesting counts then go on, and the error state stays the outer call's.
    if (m_nesting == 0)
        clearError();
    if (parsed.hasError())
        setError(parsed.error(), parsed.errorPos(), QString());

    QtVariantContext emptyContext;
    QtVariantContext *ctx = context ? context : &emptyContext;
    const int depth = ctx->depth();

    // A page grown a piece at a time is copied over and over; an outermost
    // rendering starts with the room the last one took (up to a bound, so
    // that one very large page does not make every later one reserve as much).
    static constexpr int MAX_RESERVED_LENGTH = 256 * 1024;
    const bool outermost = m_nesting == 0;
    QString out;
    if (outermost && m_lastLength > 0)
        out.reserve(std::min(m_lastLength, MAX_RESERVED_LENGTH));
    renderNodes(parsed.nodes(), ctx, &out);
    if (outermost) {
        // A text far shorter than the room it was given does not keep it.
        if (out.capacity() > 2 * out.size() + 64)
            out.squeeze();
        m_lastLength = out.size();
    }

    while (ctx->depth() > depth)
        ctx->pop();
    return out;
}

void Renderer::renderNodes(const std::vector<TemplateNode> &nodes, QtVariantContext *context, QString *out)
{
    if (m_nesting >= MAX_NESTING_DEPTH) {
        setError(QStringLiteral("Sections and partials nested deeper than %1").arg(MAX_NESTING_DEPTH), -1,
                 m_partialStack.isEmpty() ? QString() : m_partialStack.last());
        return;
    }
    ++m_nesting;
    for (const TemplateNode &node : nodes) {
        switch (node.type) {
        case TemplateNode::Type::Text:
            *out += node.text;
            break;
        case TemplateNode::Type::Value:
            appendEscaped(out, context->stringValue(context->value(node.path)));
            break;
        case TemplateNode::Type::RawValue:
            *out += context->stringValue(context->value(node.path));
            break;
        case TemplateNode::Type::Section: {
            const QVariant value = context->value(node.path);
            QVariantList items;
            if (context->listItems(value, &items)) {
                for (const QVariant &item : qAsConst(items)) {
                    context->push(item);
                    renderNodes(node.children, context, out);
                    context->pop();
                }
            } else if (!context->isFalse(value)) {
                context->push(value);
                renderNodes(node.children, context, out);
                context->pop();
            }
            break;
        }
        case TemplateNode::Type::InvertedSection:
            if (context->isFalse(context->value(node.path)))
                renderNodes(node.children, context, out);
            break;
        case TemplateNode::Type::Partial:
            renderPartial(node, context, out);
            break;
        }
    }
    --m_nesting;
}

void Renderer::renderPartial(const TemplateNode &node, QtVariantContext *context, QString *out)
{
    PartialResolver *resolver = context->partialResolver();
    if (!resolver)
        return;
    if (m_partialStack.size() >= MAX_PARTIAL_DEPTH) {
        setError(QStringLiteral("Partials nested deeper than %1 at \"%2\"").arg(MAX_PARTIAL_DEPTH).arg(node.text),
                 -1, m_partialStack.isEmpty() ? QString() : m_partialStack.last());
        return;
    }
    const QString text = resolver->getPartial(node.text);
    if (text.isEmpty())
        return;

    // Held by value: a nested use of the same name may replace the cache entry.
    const Template parsed = partialTemplate(node.text, node.indent, text);
    if (parsed.hasError()) {
        // Report the place in the partial as its file has it, not indented.
        const Template plain = node.indent.isEmpty() ? parsed : Template(text);
        setError(plain.error(), plain.errorPos(), node.text);
    }

    m_partialStack.append(node.text);
    renderNodes(parsed.nodes(), context, out);
    m_partialStack.removeLast();
}

Template Renderer::partialTemplate(const QString &name, const QString &indent, const QString &text)
{
    const QString key = indent + QChar(0) + name;
    auto it = m_partials.find(key);
    if (it != m_partials.end() && it->text == text)
        return it->parsed;
    if (it == m_partials.end() && m_partials.size() >= TEMPLATE_CACHE_LIMIT * 4)
        m_partials.clear();
    CachedPartial entry;
    entry.text = text;
    // Indenting the partial's own lines (not the values it inserts) keeps a
    // standalone partial aligned with the line it replaces.
    entry.parsed = Template(indentLines(text, indent));
    it = m_partials.insert(key, entry);
    return it->parsed;
}

void Renderer::setError(const QString &message, int pos, const QString &partial)
{
    if (!m_error.isEmpty())
        return;
    m_error = message;
    m_errorPos = pos;
    m_errorPartial = partial;
    QtLog::warning() << "Renderer::render - error=" << message
                     << ", partial=" << partial;
}

void Renderer::clearError()
{
    m_error.clear();
    m_errorPos = -1;
    m_errorPartial.clear();
}

bool Renderer::hasError() const
{
    return !m_error.isEmpty();
}

QString Renderer::error() const
{
    return m_error;
}

int Renderer::errorPos() const
{
    return m_errorPos;
}

QString Renderer::errorPartial() const
{
    return m_errorPartial;
}

} // namespace Mustache
