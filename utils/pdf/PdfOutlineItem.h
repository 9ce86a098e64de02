#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <memory>

class PdfPageNode;

// One bookmark of a PDF document outline, or the outline's root (no parent,
// empty title). The tree builder links the items; an item owns its children
// through first, last and the next links of its children, while parent and
// prev do not own, so a finished tree is freed as a whole.
class PdfOutlineItem
{
public:
    PdfOutlineItem(const QString &title, int pageNumber, const QPointF &position);
    ~PdfOutlineItem();
    PdfOutlineItem(const PdfOutlineItem &) = delete;
    PdfOutlineItem &operator=(const PdfOutlineItem &) = delete;

    // Links child in as the last child of parent.
    static void appendChild(const std::shared_ptr<PdfOutlineItem> &parent, const std::shared_ptr<PdfOutlineItem> &child);

    // The number of all items below this one.
    int count() const;

    // The item's object, from "n 0 obj" through "endobj" and CR LF. The
    // destination names the page that pageTree gives for pageNumber; an item
    // whose page the tree does not hold gets no destination.
    QByteArray toByteArray(const std::shared_ptr<PdfPageNode> &pageTree) const;

    std::weak_ptr<PdfOutlineItem> parent;
    std::shared_ptr<PdfOutlineItem> next;
    std::weak_ptr<PdfOutlineItem> prev;
    std::shared_ptr<PdfOutlineItem> first;
    std::shared_ptr<PdfOutlineItem> last;
    int objectId = 0;
    QString title;
    // The target page counted from 1; below 1 means no destination.
    int pageNumber = 0;
    // The target point in the page's user space (y up from the bottom edge).
    QPointF position;
    // The heading level, for the tree builder only; never written.
    int level = 0;
};
