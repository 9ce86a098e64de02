/*
 * Hangs each heading in the tree by comparing its level with the one added just before, so calls
 * must follow reading order.
 */
#include "app/worker/PdfOutlineBuilder.h"

#include "utils/pdf/PdfOutlineItem.h"

PdfOutlineBuilder::PdfOutlineBuilder()
    : m_root(std::make_shared<PdfOutlineItem>(QString(), 0, QPointF(0, 0)))
{
}

void PdfOutlineBuilder::addHeading(const QString &title, int level, int pageNumber, int y)
{
    auto item = std::make_shared<PdfOutlineItem>(title, pageNumber, QPointF(0, y));
    item->level = level;

    std::shared_ptr<PdfOutlineItem> parent;
    if (!m_previous) {
        parent = m_root;
    } else if (level == m_previous->level) {
        parent = m_previous->parent.lock();
    } else if (level > m_previous->level) {
        // A jump from level 1 to 3 nests directly, with no filler between.
        parent = m_previous;
    } else {
        parent = m_previous->parent.lock();
        // After levels 1, 2, 3, a new 2 climbs past the old 2 and stops at 1.
        while (parent && parent->level >= level)
            parent = parent->parent.lock();
    }
    // A climb that runs out of parents ends in null; the root takes the item then.
    PdfOutlineItem::appendChild(parent ? parent : m_root, item);
    m_previous = item;
}
