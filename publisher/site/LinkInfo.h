#pragma once

#include "core/html/WordFinder.h"

#include <QString>

// One image tag of a generated page and the addresses it gets on the
// website. toHtml() produces the rewritten tag. (A link tag keeps its text:
// the page writer puts its new address where the old one stood.)
struct LinkInfo
{
    QString tag;    // the whole <img> tag as found in the page
    QString url;    // new value of src
    QString srcset; // new value of srcset; empty leaves srcset alone

    // The tag with its addresses set and, when it has none, a description
    // made from the address.
    QString toHtml() const;

    // Description of an image made from its address: the file name without
    // its last suffix, with "-" and "." read as blanks.
    static QString altTextFromUrl(const QString &url);

    // Where a link or image tag lies in a page, and its addresses: half-open
    // ranges, -1 where absent.
    struct TagMatch
    {
        int start = -1; // the "<"
        int end = -1;   // one past the closing ">"
        int hrefStart = -1, hrefEnd = -1;
        int srcStart = -1, srcEnd = -1;
        int srcsetStart = -1, srcsetEnd = -1;
    };

    // The tags of a page that link somewhere, one after the other: "<a"
    // with an href="…" or "<img" with a src="…" (and maybe a srcset="…"
    // after it), values non-empty and in double quotes, no angle bracket
    // inside the tag. Of several attributes of one name the last one counts.
    // The page must outlive the finder.
    class TagFinder
    {
    public:
        explicit TagFinder(const QString &html);
        // The next tag after the last one found (the first at the start).
        bool next(TagMatch *match);

    private:
        const QString &m_html;
        int m_from = 0;
        // The next "<a" and "<img", each looked for once past where the
        // last question stood, so that the page is read once for each.
        HtmlScan::WordCursor m_anchors;
        HtmlScan::WordCursor m_images;
    };
    // The same for an "<a" or "<img" tag starting exactly at `at`.
    static bool anchorAt(const QString &html, int at, TagMatch *match);
    static bool imageAt(const QString &html, int at, TagMatch *match);
};
