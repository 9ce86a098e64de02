#pragma once

#include <QString>
#include <QTextCharFormat>

class QTextDocument;

// Reads a ".rtxt" file (the HTML of Qt's rich-text document) into a document
// and writes the document back in the shape the file was read in, so that
// saving changes only what the user edited:
// - the font of the file's body stays the body font; the characters that only
//   inherited it do not carry it as their own, and the editor's font (the
//   document's default font on screen) never replaces it in the file;
// - the line heights that the editor gives its paragraphs on screen are not
//   written unless the file had line heights of its own;
// - a line break before the closing body tag and at the end of the file are
//   kept as they were.
class RichTextFileFormat
{
public:
    void load(QTextDocument *document, const QString &html);
    QString save(const QTextDocument *document) const;

    bool hasBodyFont() const { return m_hasBodyFont; }
    QTextCharFormat bodyFont() const { return m_bodyFont; }

    // One style attribute per tag where Qt wrote two.
    static QString mergeRepeatedStyles(const QString &html);

private:
    void readBodyFont(const QString &html);
    void stripInheritedBodyFont(QTextDocument *document) const;
    void stripBodyFontProperties(QTextCharFormat &format) const;

    QTextCharFormat m_bodyFont;
    bool m_hasBodyFont = false;
    bool m_keepLineHeights = false;
    bool m_newlineBeforeBodyEnd = false;
    bool m_trailingNewline = false;
};
