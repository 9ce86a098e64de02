#pragma once

#include <QString>

#include <memory>

class PdfOutlineItem;

// Builds the bookmark tree of a PDF export from its headings in reading
// order: a heading one level deeper than the one before becomes its child, a
// heading of the same level its next sibling, and a shallower heading the
// last child of the nearest earlier heading above its level (the root at the
// latest). Headings of several documents go into one tree.
class PdfOutlineBuilder
{
public:
    PdfOutlineBuilder();

    void addHeading(const QString &title, int level, int pageNumber, int y);

    // The root: an item with an empty title on page 0.
    std::shared_ptr<PdfOutlineItem> root() const { return m_root; }

private:
    std::shared_ptr<PdfOutlineItem> m_root;
    std::shared_ptr<PdfOutlineItem> m_previous;
};
