#pragma once

#include <QtGlobal>

class QTextDocument;

// Pictures of a document exported to PDF that are taller than a page's text.
// The text layout moves a line that does not fit at the foot of a page to the
// next one, but a line taller than a whole page is cut across two; such a
// picture is shown at the height the page's text has room for, its sides in
// proportion, so that it is drawn whole on one page. A picture that starts
// a paragraph right below headings leaves them room on its page: a heading
// never goes on alone.
class PdfTallPictures
{
public:
    // After the page size is set, and the wide tables fitted: returns how
    // many pictures were made smaller.
    static int fitToPage(QTextDocument &body, qreal pageHeight);
};
