/*
 * Holds one flag per column and draws the flags as a row of clickable segments. Presses, the
 * setters and the column signals of SignalBus change a flag through changeColumn(), which also
 * repairs a layout with neither centre nor right, and then call saveAndAnnounce() to store and
 * publish the result. Painting reads the same flags and the last mouse position, so a repaint is
 * enough to show a change. The mind map signal only hides the widget or brings it back.
 */
#include "app/toolbar/LayoutSwitcherButton.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LayoutSwitcherButton::LayoutSwitcherButton(QWidget *parent)
    : QWidget(parent)
    , m_preferences(PreferencesData::get())
{
    // The size is 18 + 20 + 18 = 56 by 22 pixels. columnUnderMouse() and paintEvent() use the same
    // widths, so hit areas and drawing stay aligned when one of them changes.
    setFixedSize(m_leftWidth + m_centerWidth + m_rightWidth, m_height);
    // Without tracking, move events would arrive only while a button is held, and the hover fill
    // would not follow the mouse.
    setMouseTracking(true);

    connect(m_preferences, &PreferencesData::currentAppearanceChanged, this,
            &LayoutSwitcherButton::applyCurrentAppearance);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::leftColumnStateChanged, this, &LayoutSwitcherButton::onLeftColumnStateChanged);
    connect(bus, &SignalBus::centralColumnStateChanged, this, &LayoutSwitcherButton::onCentralColumnStateChanged);
    connect(bus, &SignalBus::rightColumnStateChanged, this, &LayoutSwitcherButton::onRightColumnStateChanged);
    connect(bus, &SignalBus::mindMapViewToggled, this, &LayoutSwitcherButton::onMindMapViewToggled);
}

void LayoutSwitcherButton::setLeftColumnVisible(bool visible)
{
    changeColumn(LeftColumn, visible);
    saveAndAnnounce();
}

void LayoutSwitcherButton::setCenterColumnVisible(bool visible)
{
    changeColumn(CenterColumn, visible);
    saveAndAnnounce();
}

void LayoutSwitcherButton::setRightColumnVisible(bool visible)
{
    changeColumn(RightColumn, visible);
    saveAndAnnounce();
}

int LayoutSwitcherButton::columnUnderMouse(const QPoint &pos) const
{
    if (pos.isNull())
        return NoColumn;
    // With widths 18 and 20, x from 0 to 18 is the left segment, 19 to 38 the centre and 39
    // onwards the right. Apart from the (0, 0) case, y plays no part.
    if (pos.x() >= 0 && pos.x() <= m_leftWidth)
        return LeftColumn;
    if (pos.x() < 0 || pos.x() > m_leftWidth + m_centerWidth)
        return RightColumn;
    return CenterColumn;
}

// Returns a reference, so changeColumn() can assign through it. Any value other than left or
// centre ends at the right flag, so NoColumn must be filtered out before the call, as
// mousePressEvent() does.
bool &LayoutSwitcherButton::flagOf(int column)
{
    if (column == LeftColumn)
        return m_leftShown;
    if (column == CenterColumn)
        return m_centerShown;
    return m_rightShown;
}

void LayoutSwitcherButton::changeColumn(int column, bool shown)
{
    flagOf(column) = shown;
    // With only the right column shown, a press on its segment clears m_rightShown and leaves
    // neither; the centre and left flags are then set, so the result is left and centre. The
    // repair may thus change flags the caller did not name.
    if (!m_centerShown && !m_rightShown) {
        // Hiding the centre brings the preview in; hiding the last of the
        // others brings the editor back. The left column comes with either.
        if (column == CenterColumn)
            m_rightShown = true;
        else
            m_centerShown = true;
        m_leftShown = true;
    }
    update();
}

// The preferences are written before the signal goes out, and all three flags are sent because
// changeColumn() may have altered more than the requested one.
void LayoutSwitcherButton::saveAndAnnounce()
{
    m_preferences->setViewShowLeftPanel(m_leftShown, true);
    m_preferences->setViewShowCentralPanel(m_centerShown, true);
    m_preferences->setViewShowRightPanel(m_rightShown, true);
    m_preferences->save();
    emit SignalBus::get()->layoutSwitcherChanged(m_leftShown, m_centerShown, m_rightShown);
}

void LayoutSwitcherButton::applyCurrentAppearance()
{
    update();
}

void LayoutSwitcherButton::onLeftColumnStateChanged(bool checked)
{
    // An unchanged state is dropped before anything is saved or announced. This keeps a state
    // reported back in answer to layoutSwitcherChanged from starting another round.
    if (checked == m_leftShown)
        return;
    changeColumn(LeftColumn, checked);
    saveAndAnnounce();
}

void LayoutSwitcherButton::onCentralColumnStateChanged(bool checked)
{
    if (checked == m_centerShown)
        return;
    // If the report hides the last of centre and right, the other is turned on, so the layout
    // announced next can differ from the one reported.
    changeColumn(CenterColumn, checked);
    saveAndAnnounce();
}

void LayoutSwitcherButton::onRightColumnStateChanged(bool checked)
{
    if (checked == m_rightShown)
        return;
    changeColumn(RightColumn, checked);
    saveAndAnnounce();
}

void LayoutSwitcherButton::onMindMapViewToggled(bool on)
{
    if (on) {
        hide();
        return;
    }
    // No flag changes here, but announcing them again tells the receivers which columns to show
    // once the mind map is gone.
    show();
    saveAndAnnounce();
}

void LayoutSwitcherButton::mouseMoveEvent(QMouseEvent *event)
{
    m_mousePos = event->localPos().toPoint();
    QtLog::debug() << "LayoutSwitcherButton::mouseMoveEvent - pos=" << m_mousePos;
    update();
}

void LayoutSwitcherButton::leaveEvent(QEvent *)
{
    // (0, 0) is the point columnUnderMouse() reads as no segment, so the next repaint drops the
    // hover fill.
    m_mousePos = QPoint(0, 0);
    update();
}

void LayoutSwitcherButton::mousePressEvent(QMouseEvent *event)
{
    const int column = columnUnderMouse(event->localPos().toPoint());
    if (column != NoColumn)
        changeColumn(column, !flagOf(column));
    saveAndAnnounce();
}

void LayoutSwitcherButton::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPen outline(appearance->topToolbarLayoutSwitcherBorderColor, 1.0, Qt::SolidLine, Qt::SquareCap,
                       Qt::BevelJoin);
    QColor dotColor = appearance->topToolbarLayoutSwitcherForeground;
    dotColor.setAlphaF(0.6);
    const int hovered = columnUnderMouse(m_mousePos);
    const double radius = 1.5;
    const double dotSize = 5;
    const double dotY = (m_height - dotSize) / 2;

    // Hover takes precedence over the checked fill, so under the mouse only the dot tells whether
    // the column is shown.
    const auto fillOf = [&](int column) {
        if (column == hovered)
            return appearance->topToolbarLayoutSwitcherBackgroundHovered;
        return flagOf(column) ? appearance->topToolbarLayoutSwitcherBackgroundChecked
                              : appearance->topToolbarLayoutSwitcherBackground;
    };
    const auto drawDot = [&](int column, double x) {
        if (!flagOf(column))
            return;
        // save() and restore() keep the dot's pen and brush from leaking into the segments drawn
        // after it.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor);
        painter.drawEllipse(QRectF(x, dotY, dotSize, dotSize));
        painter.restore();
    };
    const auto drawSegment = [&](int column, const QPainterPath &shape, double dotX) {
        painter.fillPath(shape, fillOf(column));
        painter.strokePath(shape, outline);
        drawDot(column, dotX);
    };

    // The end segments reach under the centre one, drawn last, so only their
    // outer corners show rounded.
    const int endWidth = int(m_leftWidth + radius);
    // The left shape is int(18 + 1.5) = 19 wide, one pixel under the centre segment that starts at
    // 18. Its dot starts at (18 - 5) / 2 = 6.5.
    QPainterPath left;
    left.addRoundedRect(QRectF(0, 0, endWidth, m_height), radius, radius);
    drawSegment(LeftColumn, left, (m_leftWidth - dotSize) / 2);

    // The right shape starts at int(18 + 20 - 1.5) = 36 and is 19 wide, so it lies under the
    // centre from 36 to 38 and ends at 55, inside the 56 pixel widget.
    QPainterPath right;
    right.addRoundedRect(QRectF(int(m_leftWidth + m_centerWidth - radius), 0, int(m_rightWidth + radius), m_height),
                         radius, radius);
    drawSegment(RightColumn, right, (m_rightWidth - dotSize) / 2 + m_leftWidth + m_centerWidth);

    QPainterPath center;
    center.addRect(QRectF(m_leftWidth, 0, m_centerWidth, m_height));
    drawSegment(CenterColumn, center, (m_centerWidth - dotSize) / 2 + m_leftWidth);
}
