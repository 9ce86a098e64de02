#pragma once

#include <QRegularExpression>

// Line patterns of Markdown shared by the editor base, the Markdown editor and
// its highlighter. All are compiled with the multi-line option.
namespace MarkdownPatterns {

// Capture 1 the hashes, 2 the blanks after them, 3 the heading text.
const QRegularExpression &heading();
// Capture 1 the quote marker.
const QRegularExpression &blockQuote();
// Capture 1 the bullet or single-digit number marker.
const QRegularExpression &listItem();
// Capture 1 the bullet marker.
const QRegularExpression &unorderedItem();
// Capture 1 the number marker (a single digit).
const QRegularExpression &orderedItem();
// Capture 1 the task marker with its box and the blanks after it.
const QRegularExpression &taskItem();

} // namespace MarkdownPatterns
