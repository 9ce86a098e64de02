#pragma once

#include <QString>

// One link or image tag of a generated page and the address it gets on the
// website. toHtml() produces the rewritten tag.
struct LinkInfo
{
    int start = -1;       // position of the tag in the page
    bool isImage = false; // an <img> tag, else an <a> tag
    QString tag;          // the whole tag as found in the page
    QString url;          // new value of href or src
    QString srcset;       // new value of srcset; empty leaves srcset alone

    QString toHtml() const;

    // Description of an image made from its address: the file name without
    // its last suffix, with "-" and "." read as blanks.
    static QString altTextFromUrl(const QString &url);
};
