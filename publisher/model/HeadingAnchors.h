#pragma once

#include "publisher/model/HeadingContext.h"

#include <QSet>
#include <QString>

// Puts the ids of a document's headings into its HTML, in one pass.
//
// Each heading of the HTML is paired, in document order, with its heading
// record (same level and the same text once markup is reduced to text) and
// gets the record's id. Besides, every heading gets the id that authors write
// in links to it ("#supported-platforms", "guide.md#install"): its text
// lower-cased, punctuation dropped, blanks turned into "-", and "-1", "-2"
// appended to the second and third heading of the same text. That id stands
// on an empty element at the start of the heading, so that both lead to it.
class HeadingAnchors
{
public:
    using HeadingList = HeadingContext::HeadingList;

    // The id authors write for a heading text ("Q&A: What's new?" gives
    // "qa-whats-new"), before any repeat number.
    static QString authorId(const QString &text);

    // `roots` are the document's root headings; `title` is the text of a
    // leading heading already cut out of the HTML (empty when none), which
    // counts for the repeat numbers as it does where authors wrote the links.
    static QString addIds(const HeadingList &roots, const QString &html, const QString &title = QString());

    // Where the heading lies that a document's page shows as its title, out
    // of the content: the first level-1 heading of the HTML when the first
    // heading record is of level 1. The range runs from its "<h1" to the
    // character after its "</h1>" (the line break that leaves with it).
    static bool findTitle(const HeadingList &roots, const QString &html, int *start, int *end);
    // The document's HTML cut as its page holds it: the title heading (see
    // findTitle()) left out and the ids put into the other headings.
    static QString pageContent(const HeadingList &roots, const QString &html);
    // The document's whole HTML, title heading included, with the same ids
    // in its headings as its page gives them: links to a heading lead to
    // it in both. The title heading gets none, as on the page.
    static QString wholeDocument(const HeadingList &roots, const QString &html);

private:
    // Returns the next free author id for `text`, and marks it used.
    static QString nextAuthorId(const QString &text, QSet<QString> *used, QHash<QString, int> *repeats);
};
