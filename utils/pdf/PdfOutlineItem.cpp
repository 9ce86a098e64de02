/*
 * Links bookmarks into a tree and writes each one as a PDF outline object. The objects name their
 * parent, children and neighbours by objectId, so the whole tree must be linked and numbered
 * before the first item is written.
 */
#include "utils/pdf/PdfOutlineItem.h"

#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

PdfOutlineItem::PdfOutlineItem(const QString &title, int pageNumber, const QPointF &position)
    : title(title)
    , pageNumber(pageNumber)
    , position(position)
{
}

PdfOutlineItem::~PdfOutlineItem()
{
    // Release a long chain of siblings one by one instead of one nested
    // destructor call per sibling.
    std::shared_ptr<PdfOutlineItem> item = std::move(next);
    // Stops at an item that someone else still holds, because its following siblings must stay
    // linked to it.
    while (item && item.use_count() == 1) {
        // Taking the link out first leaves the item with an empty next, so its own destructor has
        // no chain to walk.
        std::shared_ptr<PdfOutlineItem> following = std::move(item->next);
        item = std::move(following);
    }
}

void PdfOutlineItem::appendChild(const std::shared_ptr<PdfOutlineItem> &parent,
                                 const std::shared_ptr<PdfOutlineItem> &child)
{
    child->parent = parent;
    child->next.reset();
    // Must run before parent->last moves on, while that still names the previous sibling; for a
    // first child it is null and prev stays empty.
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->first = child;
    parent->last = child;
}

int PdfOutlineItem::count() const
{
    int total = 0;
    if (!first || !last)
        return total;
    for (const PdfOutlineItem *child = first.get(); child; child = child->next.get()) {
        // Each child adds itself and all below it: two children, the first with three leaves, give
        // (1 + 3) + (1 + 0) = 5.
        total += 1 + child->count();
        if (child == last.get())
            break;
    }
    return total;
}

QByteArray PdfOutlineItem::toByteArray(const std::shared_ptr<PdfPageNode> &pageTree) const
{
    const auto reference = [](int objectId) { return PdfUtils::number(objectId) + " 0 R\r\n"; };
    QByteArray bytes = PdfUtils::number(objectId) + " 0 obj\r\n<<\r\n";
    // The root has no parent and so gets neither /Parent nor /Title.
    if (const std::shared_ptr<PdfOutlineItem> parentItem = parent.lock()) {
        bytes += " /Parent " + reference(parentItem->objectId);
        bytes += " /Title (" + PdfUtils::encodeString(title) + ")\r\n";
    }
    if (first && last) {
        bytes += " /First " + reference(first->objectId);
        bytes += " /Last " + reference(last->objectId);
        // A positive count makes viewers show the item expanded.
        bytes += " /Count " + PdfUtils::number(count()) + "\r\n";
    }
    if (const std::shared_ptr<PdfOutlineItem> prevItem = prev.lock())
        bytes += " /Prev " + reference(prevItem->objectId);
    if (next)
        bytes += " /Next " + reference(next->objectId);
    if (pageNumber >= 1) {
        const int pageId = pageTree ? pageTree->findObjectId(pageNumber) : 0;
        if (pageId > 0) {
            // The final 0 is the zoom of an /XYZ destination and keeps the viewer's current one.
            bytes += " /Dest [" + QByteArray::number(uint(pageId)) + " 0 R /XYZ "
                     + QString::number(position.x(), 'g', 6).toLatin1() + ' '
                     + QString::number(position.y(), 'g', 6).toLatin1() + " 0]\r\n";
        }
    }
    bytes += ">>\r\nendobj\r\n";
    return bytes;
}
