#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The range each number of a mind-map theme may take. The built-in themes use
// a fraction of each (font sizes 14 to 24, paddings up to 30, widths up to 4,
// radii up to 6, margins up to 30, text widths up to 320); a theme file may go
// several times further, but not so far that a map, or the sample drawn for a
// theme list, needs pictures of thousands of pixels. A value read from a file
// is brought into its range; the theme dialog refuses a text that holds one
// outside, naming the field.
namespace ThemeRanges {

struct Range
{
    const char *key;
    double min;
    double max;
};

// The canvas numbers.
const QList<Range> &canvasRanges();
// The numbers of each of the three topic styles.
const QList<Range> &topicRanges();
// The keys of the topic styles in a theme object.
const QList<QString> &topicKeys();

// The value brought into the range: below it gives the minimum, above it the
// maximum.
double bounded(const Range &range, double value);

// A number of a theme object outside its range.
struct OutOfRange
{
    QString field; // "branchSpacing", or "centralTopic.paddingLeft"
    double value;
    double min;
    double max;
};

// Every number of the theme object that lies outside its range, canvas
// first, then the topic styles in file order. Values that are not numbers
// are left to the reading rules (they read as 0).
QList<OutOfRange> outOfRange(const QJsonObject &theme);

} // namespace ThemeRanges
