#pragma once

#include <QString>

class QTextDocument;

// Page breaks as writers put them into a document's HTML, read by the
// rich-text engine as they are meant. The engine reads only the CSS 2 names
// ("page-break-after: always"), and puts the format of an empty block (an
// empty div or paragraph holding nothing but a break) on the block after it:
// a break after it would fall after that next block. And a break with no
// text after it would leave a page of its own.
class PdfBreakMarkup
{
public:
    // Before the import: "break-after: page" and "break-before: page" (and
    // their other page values) in their CSS 2 names, and an empty div's or
    // paragraph's break after it as a break before what follows.
    static QString rewrite(const QString &html);

    // After the import: breaks that no text or picture follows are dropped.
    // Returns how many blocks lost a break.
    static int dropBreaksAtTheEnd(QTextDocument &body);
};
