#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// A document's HTML cut into the top-level nodes the page's parser builds
// from it: elements, text runs and comments, each with a hash of its HTML.
// Only plain HTML is cut, where every element is closed by its own end tag
// and nothing switches the parser into another mode (raw text elements,
// foreign content, document-level tags, conditional markup): there each
// top-level node parses alone as it does within the whole page. The page
// still checks the node names it holds against names() before a run of
// nodes is replaced (the parser may move nodes out of a table or a
// paragraph).
class PreviewHtmlBlocks
{
public:
    struct Block
    {
        int start = 0;
        int length = 0;
        uint hash = 0;
        // "P", "H1", "#text", "#comment": the node's name in the page.
        QString name;
    };

    // The changed run between two block lists: the blocks [head, oldEnd) of
    // the old list give way to [head, newEnd) of the new one.
    struct Change
    {
        int head = 0;
        int oldEnd = 0;
        int newEnd = 0;
    };

    PreviewHtmlBlocks() = default;
    // Cuts the HTML; isValid() tells whether it was plain enough.
    explicit PreviewHtmlBlocks(const QString &html);

    bool isValid() const { return m_valid; }
    const QString &html() const { return m_html; }
    const QVector<Block> &blocks() const { return m_blocks; }
    // The node names, comma separated, of the blocks [from, to).
    QString names(int from, int to) const;
    // The HTML of the blocks [from, to).
    QString htmlOf(int from, int to) const;
    // The longest equal head and tail of the two lists.
    static Change changeBetween(const PreviewHtmlBlocks &before, const PreviewHtmlBlocks &after);

private:
    bool cut();
    void addBlock(int start, int end, const QString &name);
    bool sameBlock(int index, const PreviewHtmlBlocks &other, int otherIndex) const;

    QString m_html;
    QVector<Block> m_blocks;
    bool m_valid = false;
};
