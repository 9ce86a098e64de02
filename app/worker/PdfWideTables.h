#pragma once

class QTextDocument;

// Tables of a document exported to PDF that are wider than the page. The
// text layout gives each column at least the width of its longest word and
// lets a table run on past the page's right edge, where its last columns
// are cut off. Here a word too long for its line or cell is broken where
// the line ends, and a table that is still too wide gets the page's width
// in equal columns with small cell padding, so that every column is on the
// page.
class PdfWideTables
{
public:
    // Before the HTML is set: words are broken where nothing else fits.
    static void breakLongWords(QTextDocument &body);
    // After the page size is set: tables wider than the page get equal
    // columns and small cell padding. Returns how many tables were fitted.
    static int fitToPage(QTextDocument &body);

    static const int FITTED_CELL_PADDING = 2;
};
