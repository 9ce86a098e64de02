/*
 * Builds the HTML in one member buffer while the library's highlighter drives the work. The text
 * is cut into lines, each is given to highlightLine, and that calls back applyFormat with offsets
 * into the current line, which appends escaped text and spans. Because the buffer and the current
 * line are members shared with the callback, one object serves one call at a time.
 */
#include "core/text/HtmlSyntaxHighlighter.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <QColor>

using KSyntaxHighlighting::Format;
using KSyntaxHighlighting::State;
using KSyntaxHighlighting::Theme;

QString HtmlSyntaxHighlighter::highlightText(const QString &code)
{
    m_out.clear();
    m_out.reserve(code.size() * 2);

    m_out += QLatin1String("<span");
    const QRgb normal = theme().textColor(Theme::Normal);
    // A colour of 0 means the theme sets none; the span is then written without a style, so the
    // closing tag at the end always matches.
    if (normal != 0)
        m_out += QLatin1String(" style=\"color:") + QColor(normal).name() + QLatin1Char('"');
    m_out += QLatin1Char('>');

    // Lines end at "\n" (a "\r" before it belongs to the line end); a final
    // line feed does not start another line, and empty code has no line.
    State state;
    const QStringView text(code);
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        const int next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        else if (end > start && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        m_currentLine = text.mid(start, end - start);
        // The state returned for one line goes into the next, which is how a comment or string
        // spanning several lines keeps its format.
        state = highlightLine(m_currentLine, state);
        m_out += QLatin1Char('\n');
        start = next;
    }
    // The view points into the caller's string, so it must not outlive this call.
    m_currentLine = QStringView();

    m_out += QLatin1String("</span>");
    QString result;
    result.swap(m_out);
    return result;
}

void HtmlSyntaxHighlighter::setDefinition(const KSyntaxHighlighting::Definition &def)
{
    // Tags are cached by format id alone, so a new definition must drop them, or an id could bring
    // back another format's style. A new theme drops them too, since the colours come from it.
    m_openingTags.clear();
    AbstractHighlighter::setDefinition(def);
}

void HtmlSyntaxHighlighter::setTheme(const Theme &theme)
{
    m_openingTags.clear();
    AbstractHighlighter::setTheme(theme);
}

const QString &HtmlSyntaxHighlighter::openingTag(const Format &format)
{
    const auto known = m_openingTags.constFind(format.id());
    if (known != m_openingTags.constEnd())
        return *known;

    const Theme t = theme();
    QString style;
    if (format.hasTextColor(t))
        style += QLatin1String("color:") + format.textColor(t).name() + QLatin1Char(';');
    if (format.hasBackgroundColor(t))
        style += QLatin1String("background-color:") + format.backgroundColor(t).name() + QLatin1Char(';');
    if (format.isBold(t))
        style += QLatin1String("font-weight:bold;");
    if (format.isItalic(t))
        style += QLatin1String("font-style:italic;");
    if (format.isUnderline(t))
        style += QLatin1String("text-decoration:underline;");
    if (format.isStrikeThrough(t))
        style += QLatin1String("text-decoration:line-through;");
    // The reference points into the hash and holds only until the hash next changes; applyFormat
    // is done with it before another tag is asked for.
    return *m_openingTags.insert(format.id(), style.isEmpty() ? QString()
                                                             : QLatin1String("<span style=\"") + style + QLatin1String("\">"));
}

void HtmlSyntaxHighlighter::applyFormat(int offset, int length, const Format &format)
{
    if (length <= 0)
        return;

    const QString &tag = openingTag(format);
    m_out += tag;
    // Escaped as QString::toHtmlEscaped() does, straight into the output.
    const QStringView text = m_currentLine.mid(offset, length);
    // Marks the end of what is already written, so plain runs are appended whole: for "a<b" the
    // '<' at 1 writes "a" and "&lt;", sets this to 2, and the last append adds "b".
    int copied = 0;
    for (int i = 0; i < text.size(); ++i) {
        QLatin1String entity;
        switch (text.at(i).unicode()) {
        case '<': entity = QLatin1String("&lt;"); break;
        case '>': entity = QLatin1String("&gt;"); break;
        case '&': entity = QLatin1String("&amp;"); break;
        case '"': entity = QLatin1String("&quot;"); break;
        default: continue;
        }
        m_out.append(text.mid(copied, i - copied));
        m_out += entity;
        copied = i + 1;
    }
    m_out.append(text.mid(copied));
    if (!tag.isEmpty())
        m_out += QLatin1String("</span>");
}
