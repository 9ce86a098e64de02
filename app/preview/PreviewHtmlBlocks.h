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
    // The block's element split in two: its start and end tags with nothing
    // between them (shell), and its content cut into blocks; only for an
    // element whose content the page's parser builds alike when parsed
    // alone inside the element (see nestsAlone()), or a table or one of its
    // row groups that holds nothing but its own parts (tablePartContent(),
    // blank text and comments). False otherwise.
    bool splitElement(int index, QString *shell, PreviewHtmlBlocks *content) const;
    // True for the containers in which no tag of their content closes an
    // element around them, nor takes its nodes elsewhere: within a chain of
    // such elements down from the document, a block's content parsed alone
    // in its element gives the nodes a parse of the whole page gives.
    static bool nestsAlone(const QString &name);
    // For a table and its row groups, the names of the elements they may
    // hold to be split; empty for other names.
    static QStringList tablePartContent(const QString &name);
    // The ids of the headings of the HTML and of the anchors at their start,
    // in document order, as written. Blocks that differ in these values only
    // count as the same: the page is given the new values apart.
    static QStringList headingIds(const QString &html);
    // The same for the blocks' HTML: found once by noteHeadingIds(), where
    // the blocks are made (off the window's thread), else when asked.
    void noteHeadingIds();
    QStringList headingIds() const;
    // The longest equal head and tail of the two lists.
    static Change changeBetween(const PreviewHtmlBlocks &before, const PreviewHtmlBlocks &after);

    // A long document's blocks are written in groups, plain divs of this
    // class: the web view then lays out and paints a few hundred groups
    // instead of every block of the document. Where a group ends depends on
    // the blocks' own HTML only, so that a block edited, added or removed
    // changes its own group and leaves the others as they were.
    static const QString GROUP_OPEN;
    static const QString GROUP_CLOSE;
    // Blocks (text runs included) in a group: at least GROUP_MIN_BLOCKS; a
    // group ends after one element in GROUP_END_ODDS on average, and at
    // GROUP_MAX_BLOCKS at the latest.
    static const int GROUP_MIN_BLOCKS = 64;
    static const int GROUP_END_ODDS = 96;
    static const int GROUP_MAX_BLOCKS = 1024;
    // The HTML with its blocks in groups.
    QString groupedHtml() const;
    // The HTML inside a group written by groupedHtml(), or a null string
    // when the given HTML is not one such group.
    static QString groupContent(const QString &html);

private:
    bool cut();
    void addBlock(int start, int end, const QString &name);
    bool sameBlock(int index, const PreviewHtmlBlocks &other, int otherIndex) const;

    QString m_html;
    QVector<Block> m_blocks;
    bool m_valid = false;
    QStringList m_headingIds;
    bool m_headingIdsNoted = false;
};
