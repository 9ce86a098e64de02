#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

// The preview page's HTML cut into the nodes of its top level: elements,
// text runs and comments, each with a hash of its HTML, and the same for the
// content of every element, down to the depth the preview shows. The HTML
// cut is the page the preview's engine is given, written out from the
// parser's tree (PreviewTreeWriter): every element closed by its own end
// tag, text and attribute values escaped, raw text only in style elements.
// Such HTML is read here without a parser, in one pass that notes every
// element's start and end and those of its content's nodes: each level of
// the page is taken from that one reading, on the thread that made it, and
// splitting an element later reads nothing again. HTML of another shape
// (an element left open, an end tag of another element, a tag that changes
// how the parser reads what follows) is not cut (isValid() false). The
// page still checks the node names it holds against names() before a run of
// nodes is replaced.
class PreviewHtmlBlocks
{
public:
    struct Block
    {
        int start = 0;
        int length = 0;
        // "P", "H1", "#text", "#comment": the node's name in the page.
        QString name;
        // The element's content, between its written start and end tags;
        // -1 when it has no such pair.
        int open = -1;
        int close = -1;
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
    // Cuts the HTML; isValid() tells whether it had the page's shape.
    explicit PreviewHtmlBlocks(const QString &html);
    PreviewHtmlBlocks(const PreviewHtmlBlocks &) = default;
    PreviewHtmlBlocks(PreviewHtmlBlocks &&) = default;
    PreviewHtmlBlocks &operator=(const PreviewHtmlBlocks &) = default;
    PreviewHtmlBlocks &operator=(PreviewHtmlBlocks &&) = default;
    ~PreviewHtmlBlocks();

    bool isValid() const { return m_valid; }
    // The HTML cut, which blocks' starts count from; the content of an
    // element split (splitElement(), splitItem()) is read in the text of
    // the whole, not copied.
    QStringView html() const;
    const QVector<Block> &blocks() const { return m_blocks; }
    // The node names, comma separated, of the blocks [from, to).
    QString names(int from, int to) const;
    // The HTML of the blocks [from, to).
    QString htmlOf(int from, int to) const;
    // The block's element split in two: its start and end tags with nothing
    // between them (shell), and its content's blocks, as the one reading of
    // the HTML found them; only for an element whose content the page's
    // parser builds alike when parsed alone inside the element (see
    // nestsAlone()), or a table or one of its row groups that holds nothing
    // but its own parts (tablePartContent(), blank text and comments).
    // False otherwise.
    bool splitElement(int index, QString *shell, PreviewHtmlBlocks *content) const;
    // The same for an item of a list or of a table (li, tr, td, th), whose
    // content the page's parser builds alike when parsed alone inside the
    // element as long as it holds no tag that would close the item in the
    // page (itemClosers()): another list item, or a table's parts. A change
    // inside one item then replaces the item's content, not the item, which
    // the web view would otherwise take as a new row of its table or a new
    // item of its list, and lay out all the rows or items after it again.
    bool splitItem(int index, QString *shell, PreviewHtmlBlocks *content) const;
    // Splits at once, as splitElement() or splitItem() would, each block of
    // at least minChars characters, and the long blocks of its content in
    // turn, down SPLIT_AHEAD_MAX_LEVELS levels, their blocks' hashes made;
    // those calls then give the parts kept here (deeper levels are taken
    // from the same reading when asked, their hashes made when compared).
    // The renderer's thread does this for the page it writes.
    void splitLongBlocks(int minChars);
    static const int SPLIT_AHEAD_MAX_LEVELS = 16;
    // The lower-case tag names that may not appear anywhere in an item's
    // content for it to be split; empty for names that are no items.
    static QStringList itemClosers(const QString &name);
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
    struct Tree;
    // The blocks of the level of the tree (0: the HTML's top level).
    PreviewHtmlBlocks(std::shared_ptr<const Tree> tree, int level);
    // The HTML as a string of its own (the text itself at the top level).
    QString htmlText() const;
    uint hashOf(int index) const;
    void makeHashes() const;
    bool sameBlock(int index, const PreviewHtmlBlocks &other, int otherIndex) const;
    // The element's start and end tags, and its content's blocks.
    bool splitTags(int index, QString *shell, PreviewHtmlBlocks *content) const;
    bool splitElementNow(int index, QString *shell, PreviewHtmlBlocks *content) const;
    bool splitItemNow(int index, QString *shell, PreviewHtmlBlocks *content) const;
    // A long block split ahead (splitLongBlocks()), or found unsplittable.
    struct Split;
    enum class SplitKind { None, Element, Item };
    bool splitAhead(int index, SplitKind kind, QString *shell, PreviewHtmlBlocks *content, bool *found) const;

    std::shared_ptr<const Tree> m_tree;
    int m_level = 0;
    int m_from = 0;
    int m_size = 0;
    QVector<Block> m_blocks;
    // The blocks' hashes, made when first compared.
    mutable QVector<uint> m_hashes;
    bool m_valid = false;
    QHash<int, std::shared_ptr<const Split>> m_splits;
    QStringList m_headingIds;
    bool m_headingIdsNoted = false;
};
