/*
 * Hands out the Markdown line patterns, each compiled on the first call of its function and then
 * shared by reference.
 */
#include "app/editing/editor/MarkdownPatterns.h"

namespace {

QRegularExpression markdownPatternsMultiline(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption);
}

} // namespace

namespace MarkdownPatterns {

const QRegularExpression &heading()
{
    // At least one blank must follow the hashes, so "#tag" is no heading.
    static const QRegularExpression pattern = markdownPatternsMultiline("^[ ]{0,3}([\\#]{1,6})([\\s]+)(.*)$");
    return pattern;
}

const QRegularExpression &blockQuote()
{
    static const QRegularExpression pattern = markdownPatternsMultiline("^([ ]{0,3}>[ ]?)(.*)");
    return pattern;
}

const QRegularExpression &listItem()
{
    // Allows three spaces of indent at most, while the two patterns below take an indent of any
    // depth and so match nested items.
    static const QRegularExpression pattern
        = markdownPatternsMultiline("^([ ]{0,3}[\\-\\+\\*][ ]{1,4}|[ ]{0,3}[0-9][\\.\\)][ ]{1,4})(.*)$");
    return pattern;
}

const QRegularExpression &unorderedItem()
{
    static const QRegularExpression pattern = markdownPatternsMultiline("^([ ]*[\\-\\+\\*][ ]{1,4})(.*)$");
    return pattern;
}

const QRegularExpression &orderedItem()
{
    static const QRegularExpression pattern = markdownPatternsMultiline("^([ ]*[0-9][\\.\\)][ ]{1,4})(.*)$");
    return pattern;
}

const QRegularExpression &taskItem()
{
    // Takes "-" and "*" as bullets but not "+", unlike the item patterns above.
    static const QRegularExpression pattern = markdownPatternsMultiline("^([ ]*[\\-\\*][ ]\\[[ xX]\\]\\s+)(.*)$");
    return pattern;
}

} // namespace MarkdownPatterns
