#pragma once

#include "core/markdown/MarkdownTypes.h"

#include <QString>
#include <QVector>

struct cmark_parser;

// The one wrapper of cmark-gfm: Markdown to HTML, and structure queries
// (inline formats, tables, byte positions) over a Markdown text.
//
// Stateless: every call creates and frees its own parser and node tree, so
// calls from several threads need no coordination by the caller.
class MarkdownParser
{
public:
    MarkdownParser() = default;

    // HTML fragment of a Markdown document, trimmed; empty text gives "".
    static QString parseToHtml(const QString &text);
    // The same, and the headings of the document in document order, from the
    // same parse (so that they are exactly the headings of the HTML).
    static QString parseToHtml(const QString &text, QVector<MarkdownHeading> *headings);
    // parseToHtml(texts[i], &(*headings)[i]) for each text, parsed together
    // (see CmarkDocument::parseAll); headings may be null.
    static QVector<QString> parseAllToHtml(const QVector<QString> &texts,
                                           QVector<QVector<MarkdownHeading>> *headings);

    // Emphasis markers next to punctuation: the marks of the punctuation table
    // that touch an asterisk or underscore are swapped for placeholder words
    // before parsing, so the flanking rules treat them like letters, and
    // swapped back in the HTML afterwards.
    static QString preProcessMarkdown(const QString &text);
    static QString postProcessMarkdown(const QString &html);

    // Attaches the registered syntax extension `name`; unknown names are skipped.
    static void addMarkdownExtension(cmark_parser *parser, const char *name);

    // Debugging aids: the library's constant names of iterator events and node types.
    static QString eventTypeName(int type);
    static QString nodeTypeName(int type);

    // Line table in UTF-8 bytes.
    static LinesBytesInfo getLinesBytesInfo(const QString &text);
    // 0-based byte offset of a 1-based line and 1-based byte column: from the
    // line's known start, a sum over the lines only past the table's end.
    static int toPosition(const LinesBytesInfo &lines, int line, int column);

    // Strong, emphasis, strikethrough, link, image and code-span ranges of one
    // line, in the order the elements close. Positions are UTF-16 positions in
    // `text`, ends inclusive, markers included.
    static QVector<InlineFormatInfo> parseInlineFormatInfo(const QString &text);

    // Tables of `text` in document order, with rows, cells and UTF-16 ranges.
    static QVector<MarkdownTable> parseTable(const QString &text);

    // Node type that the strikethrough extension registers at run time
    // (0 until the extension is registered).
    static int strikethroughNodeType();
};
