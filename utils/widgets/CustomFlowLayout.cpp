/*
 * Places items from left to right and starts a new row when the next one would pass the right
 * edge. One routine does the arithmetic for both of Qt's questions: heightForWidth() runs it
 * without moving anything to learn the height, and setGeometry() runs it to place the items.
 * Spacing comes from the constructor, else from the parent, else from the style's distance between
 * push buttons. The layout owns its items and deletes them at the end.
 */
#include "utils/widgets/CustomFlowLayout.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

CustomFlowLayout::CustomFlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

CustomFlowLayout::CustomFlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

CustomFlowLayout::~CustomFlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting a widget's item
    // does not delete the widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void CustomFlowLayout::addItem(QLayoutItem *item)
{
    m_itemList.append(item);
}

void CustomFlowLayout::insertWidget(int index, QWidget *widget)
{
    m_itemList.insert(index, new QWidgetItem(widget));
}

int CustomFlowLayout::count() const
{
    return m_itemList.size();
}

// QLayout expects null for an index out of range; code that walks a layout counts up until it gets
// one.
QLayoutItem *CustomFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_itemList.size() ? m_itemList.at(index) : nullptr;
}

QLayoutItem *CustomFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_itemList.size() ? m_itemList.takeAt(index) : nullptr;
}

// A spacing of 0 is a real value; only a negative one asks the parent.
int CustomFlowLayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int CustomFlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

// The parent is a widget for a top-level layout and another layout for a nested one. A result of
// -1 makes doLayout() ask the style of each item instead.
int CustomFlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject *owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(owner);
        return widget->style()->pixelMetric(pm, nullptr, widget);
    }
    return static_cast<QLayout *>(owner)->spacing();
}

Qt::Orientations CustomFlowLayout::expandingDirections() const
{
    return QLayout::expandingDirections();
}

bool CustomFlowLayout::hasHeightForWidth() const
{
    return true;
}

int CustomFlowLayout::heightForWidth(int width) const
{
    // The height of 0 does no harm, as doLayout() never reads the rectangle's bottom edge.
    return doLayout(QRect(0, 0, width, 0), true);
}

void CustomFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

// Takes the widest and the tallest item separately, so that each item would fit on a row of its
// own; the height of several rows comes from heightForWidth().
QSize CustomFlowLayout::minimumSize() const
{
    int width = -1;
    int height = -1;
    for (const QLayoutItem *item : m_itemList) {
        const QSize itemMin = item->minimumSize();
        width = std::max(width, itemMin.width());
        height = std::max(height, itemMin.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize CustomFlowLayout::sizeHint() const
{
    return minimumSize();
}

// Returns the height used, margins included. With a width of 100, no margins, spacing 10 and three
// items of 40 x 20, the right edge is 99: the second item ends at 90 and stays, the third would
// end at 140 and goes to x 0, y 30, and the result is 50.
int CustomFlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const int x0 = rect.left() + left;
    const int xr = rect.right() - right;
    int x = x0;
    int y = rect.top() + top;
    int lineHeight = 0;
    if (m_itemList.isEmpty())
        return top + bottom;

    for (QLayoutItem *item : m_itemList) {
        const QWidget *widget = item->widget();
        const QStyle *style = widget ? widget->style() : QApplication::style();
        int spaceX = horizontalSpacing();
        if (spaceX == -1)
            spaceX = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1)
            spaceY = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);

        const QSize hint = item->sizeHint();
        // An item without width takes no room and adds no spacing.
        int nextX = hint.width() > 0 ? x + hint.width() + spaceX : x;
        // nextX includes the spacing after the item, which may hang over the edge and is taken off
        // again. A row height of 0 marks the start of a row: an item wider than the whole row is
        // placed there instead of leaving an empty row above it.
        if (lineHeight > 0 && nextX - spaceX > xr) {
            x = x0;
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            // The new row's height must come from its own items, not from the row above.
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // y is in the parent's coordinates and already contains the top margin, so taking off
    // rect.top() leaves a plain height.
    return y + lineHeight - rect.top() + bottom;
}
