#pragma once

#include <QString>

// Parts of a document's content HTML that its page model takes apart: the
// heading that is its title and the image paragraph that may be its cover.
namespace DocumentHtmlScans {

// The first "<h1…>" tag whose text runs, on the same line, to a "</h1>" (the
// last one on that line): the range of the whole element, or false.
bool findTitleHeading(const QString &html, int *start, int *end);

// A paragraph ("<p…>") that opens with an image: blanks, then "<img" with a
// src in single or double quotes; the paragraph ends at the first "</p>"
// after the image tag.
struct ImageParagraph
{
    int start = -1;
    int end = -1;     // one past "</p>"
    QString src;      // the image address as written
    QString afterImage; // the paragraph's text after the image tag
};

// The first image paragraph of the HTML, or false.
bool findImageParagraph(const QString &html, ImageParagraph *found);

} // namespace DocumentHtmlScans
