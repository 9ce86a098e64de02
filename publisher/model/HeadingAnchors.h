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

private:
    // Returns the next free author id for `text`, and marks it used.
    static QString nextAuthorId(const QString &text, QSet<QString> *used, QHash<QString, int> *repeats);
};
