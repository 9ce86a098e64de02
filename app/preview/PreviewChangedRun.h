#pragma once

#include "app/preview/PreviewHtmlBlocks.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Where two pages of a document differ, as deep down as the page's nodes
// allow: while the pages differ in one block only, an element with the same
// start and end tags in both whose content can be cut into blocks alone
// (PreviewHtmlBlocks::splitElement(): the groups of a long page, lists,
// quotations, tables and their row groups) or an item of a list or table
// (PreviewHtmlBlocks::splitItem(): a list item, a row, a cell), the run lies
// inside it. An edit in one item of a long list, or one cell of a long
// table, is then that item's or cell's content, not the whole list or table,
// nor the item or row itself.
class PreviewChangedRun
{
public:
    PreviewChangedRun() = default;
    // The run between the document's blocks shown and those of the next
    // page. The run found when the page shown came (previous) spares
    // cutting again the elements of the page shown that it cut there.
    PreviewChangedRun(const PreviewHtmlBlocks &shown, const PreviewHtmlBlocks &next,
                      const PreviewChangedRun *previous = nullptr);

    // The elements the run lies in, from the document down: the index of
    // each among its parent's nodes, and its node name ("UL", "TBODY").
    const QVector<int> &path() const { return m_path; }
    const QStringList &pathNames() const { return m_pathNames; }
    // The nodes of the element holding the run (of the document without a
    // path), in the page shown and in the next one.
    const PreviewHtmlBlocks &shown() const { return m_shown; }
    const PreviewHtmlBlocks &next() const { return m_next; }
    const PreviewHtmlBlocks::Change &change() const { return m_change; }
    // The nodes of main (0) and of each element down the path in the page
    // shown: shownLevel(path().size()) is shown().
    const PreviewHtmlBlocks &shownLevel(int depth) const { return m_shownLevels.at(depth); }
    // The lower-case name of the element the run's HTML is parsed in alone:
    // the element holding it, "main" for the document.
    QString holderName() const;
    // The characters of the run's HTML in the shown page and in the next.
    int removedChars() const;
    int addedChars() const;
    // How many elements down from the document the two runs' paths share.
    int sharedDepth(const PreviewChangedRun &other) const;

    // The run is looked for no deeper: below, the element at this depth
    // holds it.
    static const int MAX_DEPTH = 64;

private:
    QVector<int> m_path;
    QStringList m_pathNames;
    QVector<PreviewHtmlBlocks> m_shownLevels;
    // The same for the next page, with the start and end tags of each
    // element down the path.
    QVector<PreviewHtmlBlocks> m_nextLevels;
    QStringList m_shells;
    PreviewHtmlBlocks m_shown;
    PreviewHtmlBlocks m_next;
    PreviewHtmlBlocks::Change m_change;
};
