/*
 * Replaces parts of QTreeView's painting, click handling and dragging. Press, double click and
 * release share m_pressedIndex, and each release also leaves its time and row for the next one to
 * compare with; together they decide whether singleClicked is emitted. Painting goes through
 * drawBranches(), which asks getIconPath() for the file to draw, while a drag asks
 * getDraggableText() for its label. The view owns a private style that widens the drop indicator.
 */
#include "app/widgets/CustomTreeView.h"

#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"
#include "utils/painter/SvgIconPainter.h"

#include <QDateTime>
#include <QDrag>
#include <QFontMetrics>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QWindow>

#include <cmath>

CustomTreeViewStyle::CustomTreeViewStyle(CustomTreeView *view, QStyle *baseStyle)
    : QProxyStyle(baseStyle)
    , m_view(view)
{
}

void CustomTreeViewStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                        const QWidget *widget) const
{
    // An empty rectangle means there is no drop position to show; stretching it would draw a line
    // at the top of the view.
    if (element != QStyle::PE_IndicatorItemViewItemDrop || option->rect.isNull()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    // The option is const, so a copy is changed. Top and height stay as they were; only the left
    // and right edges move.
    QStyleOption indicator(*option);
    indicator.rect.setLeft(2);
    if (widget) {
        const bool scrollBar = m_view && m_view->verticalScrollBar()->isVisible();
        // For a widget 300 pixels wide the right edge is at 284 with the scroll bar showing and at
        // 298 without it.
        indicator.rect.setRight(widget->width() - (scrollBar ? 16 : 2));
    }
    QtLog::debug() << "CustomTreeViewStyle::drawPrimitive " << "- draw drop indicator...";
    painter->setPen(Appearance::current()->dragAndDropHighlightColor);
    QProxyStyle::drawPrimitive(element, &indicator, painter, widget);
    painter->restore();
}

CustomTreeView::CustomTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_style(new CustomTreeViewStyle(this, nullptr))
{
    setIconSize(QSize(10, 10));
    setMinimumWidth(150);
    // Lets QTreeView take one row's height for all rows, so every row has to have the same height.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIndentation(15);
    // QWidget::setStyle() does not take ownership, which is why the destructor deletes the style.
    setStyle(m_style);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

CustomTreeView::~CustomTreeView()
{
    // The style must outlive every paint of this view, and is ours alone.
    setStyle(nullptr);
    delete m_style;
}

// First in the selection model's order, which need not be the topmost row. The index is invalid
// when nothing is selected or no model is set yet.
QModelIndex CustomTreeView::firstSelectedIndex() const
{
    if (!selectionModel())
        return QModelIndex();
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

// Rows hidden in this view do not count: a parent whose three children are all hidden gets no
// arrow in drawBranches().
bool CustomTreeView::hasVisibleChildren(const QModelIndex &index) const
{
    if (!model())
        return false;
    const int rows = model()->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        if (!isRowHidden(row, index))
            return true;
    }
    return false;
}

QString CustomTreeView::getIconPath(QStandardItem *item) const
{
    Q_UNUSED(item)
    return QStringLiteral(":/icons/close.svg");
}

QString CustomTreeView::getDraggableText(const QList<QModelIndex> &indexes) const
{
    Q_UNUSED(indexes)
    return QStringLiteral("draggable text");
}

void CustomTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    // Invalid when the press hits empty space, and then no click is reported on release.
    m_pressedIndex = indexAt(event->pos());
    QtLog::debug() << "CustomTreeView::mousePressEvent " << "- pressedIndex=" << m_pressedIndex;
}

void CustomTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    // Cleared after the base call, so that nothing done there leaves a row set. With no pressed
    // row, the release that ends the double click fails both tests in mouseReleaseEvent().
    m_pressedIndex = QModelIndex();
    QtLog::debug() << "CustomTreeView::mouseDoubleClickEvent...";
}

void CustomTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base comes first because, in extended selection, the release can still change what is
    // selected.
    QTreeView::mouseReleaseEvent(event);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QtLog::debug() << "CustomTreeView::mouseReleaseEvent " << "- m_lastMouseReleasedMSecs="
                   << m_lastMouseReleasedMSecs << ", currentMSecs=" << now;
    const QModelIndex selected = firstSelectedIndex();
    // After a pause, the selected row must be the pressed one. Within the interval, only a change
    // of row counts as a new click. With 500 ms, a release on row A at 1000 and one on row B at
    // 1300 are both reported, but a second one on A at 1300 is not. The very first release is
    // compared with time 0 and so takes the upper branch.
    if (now - m_lastMouseReleasedMSecs > m_clickInterval) {
        if (selected.isValid() && selected == m_pressedIndex)
            emit singleClicked(selected);
    } else if (m_pressedIndex.isValid() && selected != m_lastReleasedIndex) {
        emit singleClicked(selected);
    }
    // Stored even when nothing was reported, so the interval runs from the latest release: of
    // three on one row at 1000, 1400 and 1800, only the first can be reported.
    m_lastReleasedIndex = selected;
    m_lastMouseReleasedMSecs = now;
}

QPixmap CustomTreeView::dragPixmap(const QString &text) const
{
    QFont font;
    font.setPixelSize(14);
    // Empty text still gets one pixel, because a pixmap of zero size is null and cannot be painted
    // on.
    QRect labelRect(0, 0, 1, 1);
    if (!text.isEmpty()) {
        const QRect bounds = QFontMetrics(font).boundingRect(text);
        labelRect = QRect(0, 0, bounds.width() + 10, bounds.height() + 6);
    }
    const QWindow *window = this->window() ? this->window()->windowHandle() : nullptr;
    const qreal ratio = window ? window->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels and then told its ratio, so the painting below can use
    // logical units. A label of 80 by 20 at ratio 1.5 takes 120 by 30 pixels.
    QPixmap pixmap(qRound(labelRect.width() * ratio), qRound(labelRect.height() * ratio));
    pixmap.setDevicePixelRatio(ratio);

    const Appearance *appearance = Appearance::current();
    QColor color = appearance->separatorColor;
    color.setAlphaF(0.8);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(QPen(QBrush(color), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(labelRect);
    painter.setPen(appearance->foreground);
    painter.drawText(labelRect, Qt::AlignCenter, text);
    return pixmap;
}

void CustomTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty() || !model())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    const QPixmap pixmap = dragPixmap(getDraggableText(indexes));
    // Back to logical units, which the hot spot uses: 120 by 30 at ratio 1.5 is 80 by 20 again.
    const QSize labelSize = pixmap.size() / pixmap.devicePixelRatio();

    auto *drag = new QDrag(this);
    drag->setPixmap(pixmap);
    // QDrag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    // The pointer holds the label by its bottom right corner, which leaves the drop position below
    // it uncovered.
    drag->setHotSpot(QPoint(labelSize.width(), labelSize.height()));

    // A supported default action wins; next comes copying, unless the view only moves its own
    // rows; moving is what remains. With copy and move supported, no default action and the
    // DragDrop mode set in the constructor, copy is proposed.
    Qt::DropAction proposed = Qt::MoveAction;
    if (defaultDropAction() != Qt::IgnoreAction && (supportedActions & defaultDropAction()))
        proposed = defaultDropAction();
    else if (supportedActions & Qt::CopyAction)
        proposed = dragDropMode() == QAbstractItemView::InternalMove ? Qt::MoveAction : Qt::CopyAction;
    drag->exec(supportedActions, proposed);
}

// The base is not called, so the style's own branch lines and arrows are not drawn. Both icons are
// placed relative to the right edge of rect and centred in the row's height.
void CustomTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const auto *standardModel = qobject_cast<const QStandardItemModel *>(model());
    QStandardItem *item = standardModel ? standardModel->itemFromIndex(index) : nullptr;
    const Appearance *appearance = Appearance::current();

    if (selectionModel() && selectionModel()->isSelected(index)) {
        // The fill is as wide as the view, not just the branch area, so it runs on behind the
        // item.
        const QRect row(rect.left(), rect.top(), width(), rect.height());
        painter->fillRect(row, hasFocus() ? appearance->leftPanelBackgroundSelectedFocused
                                          : appearance->leftPanelBackgroundSelectedNoFocus);
    }
    if (hasVisibleChildren(index)) {
        // QRect::right() is left plus width minus 1, so the arrow ends flush with the branch area:
        // for left 0 and width 15 it spans 5 to 15. In a row 24 high it starts 7 below the top.
        SvgIconPainter arrow(QRectF(rect.right() - 9, rect.top() + (rect.height() - 10) / 2, 10, 10));
        arrow.m_svgFilename = isExpanded(index) ? QStringLiteral(":/icons/tree_branch_opened.svg")
                                                : QStringLiteral(":/icons/tree_branch_closed.svg");
        arrow.m_iconColor = appearance->treeBranchIconColor;
        arrow.m_iconWidth = 10;
        arrow.m_iconHeight = 10;
        arrow.paintUI(painter);
    }
    if (item) {
        // In the row's text colour (selected or not), never in the file's own black.
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        // This icon lies beyond rect, in the item's own area: with the same numbers it spans 20 to
        // 36.
        SvgIconPainter icon(QRectF(rect.right() + 6, rect.top() + (rect.height() - 16) / 2, 16, 16));
        icon.m_svgFilename = getIconPath(item);
        icon.m_iconColor = !selected ? appearance->leftPanelForeground
                           : hasFocus() ? appearance->leftPanelForegroundSelectedFocused
                                        : appearance->leftPanelForegroundSelectedNoFocus;
        icon.m_iconWidth = 16;
        icon.m_iconHeight = 16;
        icon.paintUI(painter);
    }
}
