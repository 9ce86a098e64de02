#pragma once

#include <QString>

// Where a page's head ends, as an HTML parser reads the page: the program's
// own scripts and settings go just before it. The first "</head>" of the
// text is not always that place: the site's code snippets in the head may
// hold the text inside a comment, a script or an attribute value, where
// anything put before it would be read as part of that.
class PageHeadEnd
{
public:
    // The index in html of the token that ends the head (its end tag, or
    // whatever closes it), -1 for a text that holds no "</head>".
    static int position(const QString &html);
    // html with code put in just before the head's end; html unchanged when
    // it holds no "</head>".
    static QString insertBefore(const QString &html, const QString &code);
};
