#pragma once

#include <QString>

// The markup of one image in a document and where it stands: the positions of
// its first and last character (end inclusive, so the markup is
// end - start + 1 characters long). Both are -1 and the text is empty when
// there is no image.
struct ImageTextSnippet
{
    int start = -1;
    int end = -1;
    QString text;

    bool isValid() const { return start >= 0 && end >= 0 && text.length() == end - start + 1; }
};
