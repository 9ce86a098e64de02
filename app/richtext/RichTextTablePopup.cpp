/*
 * Turns pointer movement over a grid of cells into a table size. Cell signals carry no position,
 * so the constructor binds each cell's number k into its connections; entering or leaving a cell
 * sets the hovered row and column, from which the highlights and the label are then recomputed. A
 * release emits the size and hides the popup. The bubble is painted by hand.
 */
#include "app/richtext/RichTextTablePopup.h"

#include "app/richtext/SampleTableCell.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

RichTextTablePopup::RichTextTablePopup(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    auto *escape = new QShortcut(QKeySequence(QKeySequence::Cancel), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &RichTextTablePopup::onEscapeActivated);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 14, 8, 8);
    layout->setSpacing(10);
    auto *grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    layout->addLayout(grid);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);

    for (int k = 0; k < m_rows * m_columns; ++k) {
        auto *cell = new SampleTableCell(this);
        cell->setSelected(false);
        grid->addWidget(cell, k / m_columns, k % m_columns);
        connect(cell, &SampleTableCell::mouseEnter, this, [this, k]() { onCellEntered(k); });
        connect(cell, &SampleTableCell::mouseLeave, this, &RichTextTablePopup::onCellLeft);
        connect(cell, &SampleTableCell::mouseReleased, this, [this, k]() { onCellReleased(k); });
        // Entry k of m_cells and of m_cellSelected belongs to the same cell; updateCellStates
        // indexes both with one counter.
        m_cells << cell;
        m_cellSelected << false;
    }
    // The toolbar reads width() to place the popup before showing it, so the size is set here,
    // once the grid is filled.
    resize(sizeHint());

    applyCurrentAppearance();
    updateLabel();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &RichTextTablePopup::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &RichTextTablePopup::applyCurrentLanguage);
}

void RichTextTablePopup::setTowardsLeft(bool towardsLeft)
{
    m_towardsLeft = towardsLeft;
    update();
}

QString RichTextTablePopup::labelText() const
{
    return m_label->text();
}

bool RichTextTablePopup::isCellSelected(int index) const
{
    return index >= 0 && index < m_cellSelected.size() && m_cellSelected.at(index);
}

void RichTextTablePopup::applyCurrentAppearance()
{
    m_label->setStyleSheet(
        QStringLiteral("color: %1;").arg(Appearance::current()->workspacePopupIconColor.name()));
}

void RichTextTablePopup::applyCurrentLanguage()
{
    updateLabel();
}

// Adds one to the zero-based hover position, so the -1 set by onCellLeft reads 0x0. tr runs on
// each call, which lets a language change simply call this again.
void RichTextTablePopup::updateLabel()
{
    m_label->setText(QStringLiteral("%1x%2 ").arg(m_hoveredRow + 1).arg(m_hoveredColumn + 1) + tr("Table"));
}

void RichTextTablePopup::onEscapeActivated()
{
    QtLog::debug() << "RichTextTablePopup::onEscapeActivated...";
    hide();
}

void RichTextTablePopup::onCellEntered(int index)
{
    m_hoveredRow = index / m_columns;
    m_hoveredColumn = index % m_columns;
    updateCellStates();
    updateLabel();
}

void RichTextTablePopup::onCellLeft()
{
    m_hoveredRow = -1;
    m_hoveredColumn = -1;
    updateCellStates();
    updateLabel();
}

void RichTextTablePopup::onCellReleased(int index)
{
    emit requestInsertingTable(index / m_columns + 1, index % m_columns + 1);
    hide();
}

// Entering cell 14 gives row 14 / 6 = 2 and column 14 % 6 = 2, so the nine cells with row and
// column up to 2 light up, and a release there asks for 3 by 3. With -1 no cell matches and the
// whole grid goes dark.
void RichTextTablePopup::updateCellStates()
{
    for (int k = 0; k < m_cells.size(); ++k) {
        const bool selected = k / m_columns <= m_hoveredRow && k % m_columns <= m_hoveredColumn;
        m_cellSelected[k] = selected;
        m_cells.at(k)->setSelected(selected);
    }
}

void RichTextTablePopup::paintEvent(QPaintEvent *event)
{
    const QColor background = Appearance::current()->workspacePopupBackground;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(background);
    painter.setBrush(QBrush(background, Qt::SolidPattern));
    // Starts at y = 6 to leave a strip for the triangle; the layout's top margin of 14 is that
    // strip plus the 8 used on the other sides.
    painter.drawRoundedRect(QRectF(0, 6, width(), height() - 6), 3, 3);
    const int w = width();
    QPolygon triangle;
    if (m_towardsLeft)
        triangle << QPoint(w - 10, 6) << QPoint(w - 22, 6) << QPoint(w - 16, 0);
    else
        triangle << QPoint(10, 6) << QPoint(22, 6) << QPoint(16, 0);
    painter.drawPolygon(triangle);
    painter.end();
    QWidget::paintEvent(event);
}
