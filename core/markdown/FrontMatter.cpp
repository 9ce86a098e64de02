#include "core/markdown/FrontMatter.h"

#include <QByteArray>

#include <yaml.h>

namespace {

// The end of the line starting at start (before its line break) and, in
// next, where the next line starts (the text's end after the last line).
int lineEnd(const QString &text, int start, int *next)
{
    int end = start;
    while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
        ++end;
    *next = end;
    if (*next < text.size() && text.at(*next) == QLatin1Char('\r'))
        ++*next;
    const bool lineFeedEnds = *next == end || text.at(end) == QLatin1Char('\r');
    if (*next < text.size() && text.at(*next) == QLatin1Char('\n') && lineFeedEnds)
        ++*next;
    return end;
}

// Whether the line is the mark, with nothing but blanks after it.
bool isMarkLine(const QString &text, int start, int end, QLatin1String mark)
{
    if (end - start < mark.size() || QStringView(text).mid(start, mark.size()) != mark)
        return false;
    for (int i = start + mark.size(); i < end; ++i) {
        if (text.at(i) != QLatin1Char(' ') && text.at(i) != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// Whether the lines read as one YAML document whose root is a mapping with
// at least one key, as the YAML library reads them.
bool isYamlMapping(const QByteArray &lines)
{
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser))
        return false;
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(lines.constData()),
                                 static_cast<size_t>(lines.size()));
    // The root node's kind and whether it holds an entry, then the rest of
    // the stream, which must parse and hold no second document.
    bool mapping = false;
    bool entry = false;
    int documents = 0;
    int depth = 0;
    bool ok = true;
    for (bool done = false; ok && !done;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            ok = false;
            break;
        }
        switch (event.type) {
        case YAML_STREAM_END_EVENT:
            done = true;
            break;
        case YAML_DOCUMENT_START_EVENT:
            ++documents;
            break;
        case YAML_MAPPING_START_EVENT:
        case YAML_SEQUENCE_START_EVENT:
            if (depth == 0)
                mapping = event.type == YAML_MAPPING_START_EVENT;
            else if (depth == 1 && mapping)
                entry = true;
            ++depth;
            break;
        case YAML_MAPPING_END_EVENT:
        case YAML_SEQUENCE_END_EVENT:
            --depth;
            break;
        case YAML_SCALAR_EVENT:
        case YAML_ALIAS_EVENT:
            if (depth == 1 && mapping)
                entry = true;
            break;
        default:
            break;
        }
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    return ok && documents == 1 && mapping && entry;
}

} // namespace

int FrontMatter::lengthOf(const QString &text)
{
    int next = 0;
    int end = lineEnd(text, 0, &next);
    if (!isMarkLine(text, 0, end, QLatin1String("---")) || next == end)
        return 0;
    const int contentStart = next;
    for (int start = next; start < text.size(); start = next) {
        end = lineEnd(text, start, &next);
        if (!isMarkLine(text, start, end, QLatin1String("---")) && !isMarkLine(text, start, end, QLatin1String("...")))
            continue;
        // The first closing line ends the block, whatever it holds.
        return isYamlMapping(text.mid(contentStart, start - contentStart).toUtf8()) ? next : 0;
    }
    return 0;
}

QString FrontMatter::blanked(const QString &text)
{
    const int length = lengthOf(text);
    if (length == 0)
        return text;
    QString blanked = text;
    for (int i = 0; i < length; ++i) {
        if (blanked.at(i) != QLatin1Char('\n') && blanked.at(i) != QLatin1Char('\r'))
            blanked[i] = QLatin1Char(' ');
    }
    return blanked;
}
