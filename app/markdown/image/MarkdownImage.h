#pragma once

#include <QString>

// One Markdown image read into the settings this application packs into its
// alt text: '![@Caption|Align|WidthxHeight](source)'. A leading "@" shows the
// caption under the image; the part from the first "|" names the alignment
// and the size, each part possibly empty.
class MarkdownImage
{
public:
    QString text;          // the markup as found in the document
    int pos = 0;           // position of its "!" in the editor's plain text
    QString src;           // the source, percent-decoded when read
    QString title;         // the caption
    bool showTitle = false;
    QString align;         // "Left", "Center", "Right" or empty (as written when read)
    QString width;         // free text, e.g. "300" or "50%"
    QString height;

    // The markup of the record; the source is written as stored.
    QString toText() const;

    // Reads the first image markup of the text; without one only text and
    // pos are set.
    static MarkdownImage parse(const QString &text, int pos);
    // The source of the first image markup of the text as written there.
    static QString sourceAsWritten(const QString &text);
    // Whether the text holds an image markup that parse() reads.
    static bool isReadable(const QString &text);

    // The source as a link target: UTF-8 bytes, letters, digits and
    // "-._~:/" kept, every other byte "%XX".
    static QString encodeSource(const QString &source);
    static QString decodeSource(const QString &source);
};
