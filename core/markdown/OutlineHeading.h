#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class QTextDocument;
class OutlineHeading;

using OutlineHeadingList = std::vector<std::shared_ptr<OutlineHeading>>;
using OutlineHeadingListPtr = std::shared_ptr<OutlineHeadingList>;

// One heading of a document and its sub-headings.
//
// Positions are UTF-16 positions in the Markdown text, or character positions
// of the QTextDocument for rich text. A section runs from sectionStart to
// sectionEnd (-1 when it runs to the end of the document); in Markdown it
// starts where the heading's line begins, with whatever indentation, list
// item or block quote markers stand before the heading, and ends before the
// next section's heading line, or before the first line of the list item
// or block quote whose first heading that is (the item's lines, and the
// quote's, stay with its heading). A
// heading in a footnote heads no section. textEnd is the last
// character of the heading's text line for Markdown (inclusive; the underline
// of an underlined heading is no part of it) and the position just after the
// block's text for rich text (exclusive). headingStart is where the heading
// itself begins, after whatever stands before it on its line: its run of "#",
// or the first character of an underlined heading's text (the block's start
// for rich text). linesStart is where the lines that go with the heading
// begin: the first line of the outermost list item or block quote whose
// first heading it is, else its section's start; what goes in front of the
// heading goes there.
//
// The top-level list owns the tree; every heading owns its children, and the
// parent link does not own, so releasing the list frees the whole tree.
// Headings are always owned by a shared pointer.
class OutlineHeading : public std::enable_shared_from_this<OutlineHeading>
{
public:
    // One inline element at the top level of a Markdown heading (a run of
    // text, a code span, a link, an emphasis, an HTML tag): where its words
    // stand in text() and where its Markdown stands in the document.
    // Verbatim parts show their Markdown's characters as they are written.
    struct InlinePart
    {
        int shownStart = 0;
        int shownEnd = 0;
        int sourceStart = 0;
        int sourceEnd = 0;
        bool verbatim = false;
    };

    OutlineHeading();

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    int textStart() const { return m_textStart; }
    void setTextStart(int position) { m_textStart = position; }
    int textEnd() const { return m_textEnd; }
    void setTextEnd(int position) { m_textEnd = position; }
    int headingStart() const { return m_headingStart; }
    void setHeadingStart(int position) { m_headingStart = position; }
    int sectionStart() const { return m_sectionStart; }
    void setSectionStart(int position) { m_sectionStart = position; }
    int sectionEnd() const { return m_sectionEnd; }
    void setSectionEnd(int position) { m_sectionEnd = position; }
    int linesStart() const { return m_linesStart < 0 ? m_sectionStart : m_linesStart; }
    void setLinesStart(int position) { m_linesStart = position; }
    // The heading's inline parts in order (Markdown only; may be empty).
    QVector<InlinePart> inlineParts() const { return m_inlineParts; }
    void setInlineParts(const QVector<InlinePart> &parts) { m_inlineParts = parts; }
    // The words the inline parts show, in which their shown places count:
    // text() without the blanks around it (a part that shows nothing, a
    // comment or a footnote reference, may leave one at either end).
    QString inlineWords() const { return m_inlineWords; }
    void setInlineWords(const QString &words) { m_inlineWords = words; }
    QVariant data() const { return m_data; }
    void setData(const QVariant &data) { m_data = data; }

    std::shared_ptr<OutlineHeading> parent() const { return m_parent.lock(); }
    OutlineHeadingListPtr children() const { return m_children; }
    int childrenCount() const { return static_cast<int>(m_children->size()); }
    std::shared_ptr<OutlineHeading> childAt(int index) const;
    void addChild(const std::shared_ptr<OutlineHeading> &child);

    // Heading trees of a whole document; with from and to both non-negative
    // only headings with from <= sectionStart < to take part.
    static OutlineHeadingListPtr fromMarkdown(const QString &text, int from = -1, int to = -1);
    static OutlineHeadingListPtr fromRichText(const QTextDocument *document, int from = -1, int to = -1);

    // A heading's text is one line: line breaks (of a paste of several
    // lines, say) become spaces.
    static QString oneLineText(QString text);

    static QString toJson(const OutlineHeadingListPtr &list);
    static QJsonArray toJsonArray(const OutlineHeadingListPtr &list);
    QJsonObject toJsonObject() const;

private:
    int m_level = -1;
    QString m_text;
    int m_textStart = -1;
    int m_textEnd = -1;
    int m_headingStart = -1;
    int m_sectionStart = -1;
    int m_sectionEnd = -1;
    int m_linesStart = -1;
    QVector<InlinePart> m_inlineParts;
    QString m_inlineWords;
    std::weak_ptr<OutlineHeading> m_parent;
    OutlineHeadingListPtr m_children;
    QVariant m_data;
};
