#pragma once

#include <QtGlobal>

class QTextDocument;

// The marks of a document's list items exported to PDF. Each bulleted item
// is a table of one row: its mark (a bullet, a task's box, or the number of
// a list numbered from elsewhere than 1) and its text.
// The rich-text engine lays a mark out by its own cell's padding, wherever
// the text's first line stands: in a nested list, in a table fitted to the
// page, or beside a first line made taller by a picture it would stand above
// its text. Each mark is set level with its text's first line instead. And
// the table is laid out from the left whatever the text's direction: in a
// right-to-left block the mark goes to the right, the side the text starts.
class PdfListMarks
{
public:
    // Once the HTML is set: the mark of each item of a right-to-left block
    // put on its right. Returns how many items were turned round.
    static int putOnTheTextsSide(QTextDocument &body);

    // After the page size is set and the tables fitted, and again after the
    // page cuts are moved, on pages of pageHeight: returns how many marks
    // were moved. An item that a page's end parts is left for the cuts.
    static int levelWithText(QTextDocument &body, qreal pageHeight);

    // How far a mark's baseline stands below its text's first one: a bullet
    // is larger than the text and sits a little lower, as in the items of
    // the body's own lists (a number stands on the text's baseline).
    static constexpr qreal MARK_BASELINE_BELOW_TEXT = 4;
};
