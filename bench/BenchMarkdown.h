/*
 * Builds its input by repeating one numbered chunk of Markdown until a byte target is met, so
 * every run parses the same text.
 */
#pragma once

// Shared pieces of the Markdown benchmarks: a generated document of about
// 1 MB mixing the constructs that cost time, and the median of timings.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <vector>

namespace BenchMarkdown {

constexpr int TARGET_BYTES = 1024 * 1024;

// arg() puts the index in place of every %1, so footnote labels stay unique: chunk 3 both refers
// to and defines [^n3].
inline QByteArray sampleChunk(int index)
{
    return QStringLiteral(
               "# Chapter %1\n\n"
               "Plain prose with *emphasis*, **strong words**, `inline code` and a [link](https://example.org/%1).\n"
               "A second line of the same paragraph, ending with a full stop.\n\n"
               "## Notes on **punctuation**, quotes and *“quoted phrases”*\n\n"
               "**中文段落。**中文的内容，包括标点符号：逗号、句号。还有*“引号”*和**强调**。\n\n"
               "- an item with ~~struck~~ text\n- [x] a finished task\n- [ ] an open task, see www.example.com\n\n"
               "> A quotation, with _underscored emphasis_; and a question?\n\n"
               "| name | value | note |\n|------|------:|:----:|\n| alpha | 1 | *first* |\n| beta | 2 | `second` |\n\n"
               "```cpp\nint main() { return %1; }\n```\n\n"
               "Text with a footnote[^n%1] and <span class=\"raw\">raw HTML</span>.\n\n"
               "[^n%1]: The footnote of chunk %1.\n\n")
        .arg(index)
        .toUtf8();
}

inline QByteArray generated(int targetBytes = TARGET_BYTES)
{
    QByteArray markdown;
    // The size is tested before each whole chunk, so the result overshoots the target by less than
    // one chunk; a target of 0 gives an empty document.
    for (int i = 0; markdown.size() < targetBytes; ++i)
        markdown += sampleChunk(i);
    return markdown;
}

// Needs at least one value. An even count yields the upper middle one: {4, 1, 3, 2} gives 3.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace BenchMarkdown
