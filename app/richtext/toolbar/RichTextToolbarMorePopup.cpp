/*
 * Sizes and paints the bubble that holds the second set of toolbar controls. The base class
 * creates the controls and the constructor puts them into a flow layout. On show, the popup
 * measures the visible ones, fixes its width, lets the layout wrap and takes its height from the
 * lowest control. Painting relies on the top margin reserved for the arrow.
 */
#include "app/richtext/toolbar/RichTextToolbarMorePopup.h"

#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"
#include "utils/widgets/CustomFlowLayout.h"

#include <QPainter>
#include <QPainterPath>

RichTextToolbarMorePopup::RichTextToolbarMorePopup(RichTextToolbarWidget *signalOwner, QWidget *btnMore,
                                                   QWidget *parent)
    : RichTextToolbarWidget(signalOwner, parent)
    , m_flowLayout(new CustomFlowLayout(m_margin, m_spacing, m_spacing))
    , m_btnMore(btnMore)
{
    // The top margin is 5 + 6 = 11, which keeps the controls below the arrow drawn in the first 6
    // pixels.
    m_flowLayout->setContentsMargins(m_margin, m_margin + m_arrowHeight, m_margin, m_margin);
    for (QWidget *widget : qAsConst(m_toolbarWidgets))
        m_flowLayout->addWidget(widget);
    setLayout(m_flowLayout);
}

int RichTextToolbarMorePopup::getChildrenMaxWidth() const
{
    const QMargins margins = m_flowLayout->contentsMargins();
    int width = margins.left();
    bool first = true;
    for (int i = 0; i < m_flowLayout->count(); ++i) {
        const QLayoutItem *item = m_flowLayout->itemAt(i);
        const int itemWidth = item->sizeHint().width();
        // Qt's widget items report an empty hint for hidden widgets, which then add neither width
        // nor gap. Three visible 22-pixel buttons give 5 + 22 + 2 + 22 + 2 + 22 + 5 = 80.
        if (itemWidth <= 0)
            continue;
        if (i > 0 && !first)
            width += m_flowLayout->horizontalSpacing();
        width += itemWidth;
        first = false;
    }
    return width + margins.right();
}

void RichTextToolbarMorePopup::adjustGeometry()
{
    // A button at x 300 and 22 wide leaves 307, so a natural width of 400 is cut to 307 and the
    // controls wrap.
    const int available = m_btnMore->x() + m_btnMore->width() - 15;
    const int natural = getChildrenMaxWidth();
    setFixedWidth(qMax(1, qMin(natural, available)));
    m_flowLayout->activate();
    m_flowLayout->setGeometry(QRect(0, 0, width(), m_flowLayout->heightForWidth(width())));
    int bottom = 0;
    for (int i = 0; i < m_flowLayout->count(); ++i) {
        const QWidget *widget = m_flowLayout->itemAt(i)->widget();
        // Hidden controls may keep an old geometry and must not count. The + 1 is needed because
        // QRect::bottom() is top + height - 1.
        if (widget && !widget->isHidden())
            bottom = qMax(bottom, widget->geometry().bottom() + 1);
    }
    setFixedHeight(bottom + m_flowLayout->contentsMargins().bottom());
    QtLog::debug() << "RichTextToolbarMorePopup::adjustGeometry - available=" << available
                   << ", natural=" << natural;
}

void RichTextToolbarMorePopup::showEvent(QShowEvent *event)
{
    RichTextToolbarWidget::showEvent(event);
    adjustGeometry();
}

void RichTextToolbarMorePopup::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    const int a = m_arrowHeight;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, a, w, h - a), 3, 3);
    painter.fillPath(outline, appearance->background);
    QPen pen(appearance->separatorColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawPath(outline);
    const QPointF tip(w - 11, 0);
    const QPointF left(w - 17, a);
    const QPointF right(w - 5, a);
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(left);
    arrow.lineTo(right);
    arrow.closeSubpath();
    painter.fillPath(arrow, appearance->background);
    // Wipes the bubble's outline under the arrow so that both shapes join. It must come before the
    // two sides are stroked; the arrow's base stays open.
    painter.fillRect(QRectF(w - 17, a - 1, m_arrowWidth, 3), appearance->background);
    painter.drawLine(left, tip);
    painter.drawLine(tip, right);
}
