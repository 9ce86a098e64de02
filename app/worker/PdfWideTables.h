#pragma once

#include <QSizeF>

class QTextDocument;
class QTextImageFormat;

// Tables of a document exported to PDF that are wider than their place (the
// page's text, or the cell that holds them). The text layout gives each
// column at least the width of its widest word or picture and lets a table
// run on past the page's right edge, where its last columns are cut off; a
// table of a list item it runs past the edge by the item's indent, whatever
// its content. Here a word too long for its line or cell is broken where the
// line ends; a table past its place is first given the place's width as it
// is, and one whose content is still too wide gets small cell padding and
// its columns in equal shares (fixed ones kept), with the tables inside it
// fitted to their cells and its pictures scaled to their columns, so that
// every column is on the page. A table that fits is left as laid out.
class PdfWideTables
{
public:
    // Before the HTML is set: words are broken where nothing else fits.
    static void breakLongWords(QTextDocument &body);
    // After the page size is set: every table fitted to its place. Returns
    // how many tables had their columns fitted.
    static int fitToPage(QTextDocument &body);
    // The size a picture is shown at: its format's, else the picture's own.
    static QSizeF pictureSize(const QTextDocument &body, const QTextImageFormat &format);

    static const int FITTED_CELL_PADDING = 2;

    // How far a table has been fitted.
    enum Stage { Untouched = 0, GivenItsPlace = 1, Fitted = 2 };
};
