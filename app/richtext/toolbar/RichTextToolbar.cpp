/*
 * Runs the formatting bar and its overflow. The bar's controls have partners in the More popup,
 * matched by list index, and adjustToolbarWidgets shows one of each pair. Setters write to both
 * partners, so whichever is showing after a refit is up to date. A refit splits the controls, has
 * layoutToolbarWidgets place those left in the bar, and then repositions an open More popup. Both
 * popups are placed in the coordinates of the toolbar's parent.
 */
#include "app/richtext/toolbar/RichTextToolbar.h"

#include "app/richtext/RichTextTablePopup.h"
#include "app/richtext/toolbar/RichTextColorButtons.h"
#include "app/richtext/toolbar/RichTextToolbarMorePopup.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "app/widgets/fontdialog/CustomFontDialog.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QTimer>

#include <functional>

// The initialisers run in the order the members are declared: the More popup needs m_btnMore, and
// m_popupToolbarWidgets is read from the finished popup. Keep that order in the header.
RichTextToolbar::RichTextToolbar(QWidget *parent)
    : RichTextToolbarWidget(nullptr, parent)
    , m_btnMore(newSvgBtn(QStringLiteral(":/icons/editor_more_horizontal.svg"), true))
    , m_moreToolbarPopup(new RichTextToolbarMorePopup(this, m_btnMore, parent))
    , m_tablePopup(new RichTextTablePopup(parent))
    , m_popupToolbarWidgets(m_moreToolbarPopup->toolbarWidgets())
{
    setFixedHeight(m_buttonSize + 2 * m_margin + 1);
    setBottomBorderWidth(1);
    m_btnMore->hide();
    m_moreToolbarPopup->hide();
    m_tablePopup->hide();
    for (QWidget *widget : qAsConst(m_popupToolbarWidgets))
        widget->hide();

    connectToolbarWidgetSlots(this);
    connectToolbarWidgetSlots(m_moreToolbarPopup);
    connectBtnFontSlots(m_btnFont);
    connectBtnFontSlots(m_moreToolbarPopup->btnFont());
    connect(m_btnTable, &SvgWidget::mouseReleased, this, &RichTextToolbar::showTablePopup);
    connect(m_moreToolbarPopup->btnTable(), &SvgWidget::mouseReleased, this, &RichTextToolbar::showTablePopup);
    connect(m_tablePopup, &RichTextTablePopup::requestInsertingTable, this, &RichTextToolbar::tableClicked);
    connect(m_btnMore, &SvgWidget::checkedChanged, this, [this](bool checked) {
        if (checked)
            showMoreToolbarPopup();
        else
            m_moreToolbarPopup->hide();
    });
    applyCurrentAppearance();
}

QWidget *RichTextToolbar::btnMore() const
{
    return m_btnMore;
}

void RichTextToolbar::connectBtnFontSlots(SvgButton *btnFont)
{
    connect(btnFont, &SvgWidget::mouseReleased, this, [this]() {
        CustomFontDialog dialog(m_font, this);
        connect(&dialog, &CustomFontDialog::fontFamilySelected, this, &RichTextToolbar::fontSelected);
        ModalCallProvider::get()->execDialog(dialog);
    });
}

// A control missing from m_toolbarWidgets has index -1 and is changed alone. The setters'
// unchecked casts need the partner at the same index to be of the same class.
void RichTextToolbar::applyToBoth(QWidget *control, const std::function<void(QWidget *)> &apply)
{
    const int index = m_toolbarWidgets.indexOf(control);
    apply(control);
    if (index >= 0 && index < m_popupToolbarWidgets.size())
        apply(m_popupToolbarWidgets.at(index));
}

void RichTextToolbar::setFont(const QFont &font)
{
    m_font = font;
}

void RichTextToolbar::setTextColor(const QColor &color)
{
    applyToBoth(m_btnTextColor, [&color](QWidget *w) { static_cast<RichTextColorButton *>(w)->setTextColor(color); });
}

void RichTextToolbar::setTextBackground(const QColor &color)
{
    applyToBoth(m_btnTextBackground,
                [&color](QWidget *w) { static_cast<RichTextBackgroundButton *>(w)->setTextBackground(color); });
}

// The enum value serves as the row number, so both boxes must list their entries in TextStyle
// order.
void RichTextToolbar::setTextStyle(TextStyle textStyle)
{
    applyToBoth(m_comboBoxTextStyle,
                [textStyle](QWidget *w) { static_cast<CustomComboBox *>(w)->setCurrentIndex(textStyle, false); });
    adjustToolbarWidgets();
}

// The row is looked up in the bar's model and used for both boxes, so their lists must match. A
// size that is not listed leaves both as they were.
void RichTextToolbar::setTextSize(int textSize)
{
    const int row = m_comboBoxTextSize->model()->indexOfItemValue(textSize);
    if (row >= 0) {
        applyToBoth(m_comboBoxTextSize,
                    [row](QWidget *w) { static_cast<CustomComboBox *>(w)->setCurrentIndex(row, false); });
    }
    adjustToolbarWidgets();
}

void RichTextToolbar::setBoldChecked(bool checked)
{
    applyToBoth(m_btnBold, [checked](QWidget *w) { static_cast<SvgWidget *>(w)->setChecked(checked); });
}

void RichTextToolbar::setItalicChecked(bool checked)
{
    applyToBoth(m_btnItalic, [checked](QWidget *w) { static_cast<SvgWidget *>(w)->setChecked(checked); });
}

void RichTextToolbar::setUnderlineChecked(bool checked)
{
    applyToBoth(m_btnUnderline, [checked](QWidget *w) { static_cast<SvgWidget *>(w)->setChecked(checked); });
}

void RichTextToolbar::setStrikeoutChecked(bool checked)
{
    applyToBoth(m_btnStrikeout, [checked](QWidget *w) { static_cast<SvgWidget *>(w)->setChecked(checked); });
}

void RichTextToolbar::setUnorderedListChecked(bool checked)
{
    applyToBoth(m_btnUnorderedList, [checked](QWidget *w) { static_cast<SvgWidget *>(w)->setChecked(checked); });
}

void RichTextToolbar::setOrderedListChecked(bool checked)
{
    applyToBoth(m_btnOrderedList, [checked](QWidget *w) { static_cast<SvgWidget *>(w)->setChecked(checked); });
}

// List position is taken as the TextAlignment value; the popup's list must have the same order and
// be no shorter than the bar's.
void RichTextToolbar::setAlignment(TextAlignment alignment)
{
    const QList<SvgButton *> bar = alignmentButtons();
    const QList<SvgButton *> popup = m_moreToolbarPopup->alignmentButtons();
    for (int i = 0; i < bar.size(); ++i) {
        bar.at(i)->setChecked(i == alignment);
        popup.at(i)->setChecked(i == alignment);
    }
}

void RichTextToolbar::hideTablePopup()
{
    if (m_tablePopup->isVisible())
        m_tablePopup->hide();
}

void RichTextToolbar::hideMoreToolbarPopup()
{
    m_moreToolbarPopup->hide();
}

void RichTextToolbar::applyCurrentAppearance()
{
    RichTextToolbarWidget::applyCurrentAppearance();
    const Appearance *appearance = Appearance::current();
    setBottomBorderColor(appearance->separatorColor);
    setBackgroundColor(appearance->background);
    setBackgroundColorHovered(appearance->background);
    if (m_btnMore)
        applyButtonStyle(m_btnMore);
    update();
}

// Adds the left margin, then width plus spacing for each counted control, so the total includes a
// trailing spacing.
int RichTextToolbar::toolbarWidgetsWidth(const QList<QWidget *> &widgets, bool includeHidden) const
{
    int width = m_margin;
    for (const QWidget *widget : widgets) {
        if (includeHidden || !widget->isHidden())
            width += widget->width() + m_spacing;
    }
    return width;
}

// Does nothing while the bar is not visible; showEvent calls it again. m_adjusting stops nested
// runs, should a show or hide below lead back here.
void RichTextToolbar::adjustToolbarWidgets()
{
    if (!isVisible() || m_adjusting)
        return;
    m_adjusting = true;
    const int w = width();
    const int all = toolbarWidgetsWidth(m_toolbarWidgets, true);
    int available = w;
    // The More button appears once fewer than 10 pixels would be spare. Suppose margin 4, spacing
    // 2, and five controls and a More button each 22 wide: all = 4 + 5 * 24 = 124, so a bar 100
    // wide overflows and available = 100 - 28 = 72.
    if (w < all + 10) {
        m_btnMore->show();
        available = w - (m_spacing + m_buttonSize + m_margin);
        if (m_btnMore->checked())
            showMoreToolbarPopup();
    } else {
        m_btnMore->hide();
    }
    int x = m_margin;
    for (int i = 0; i < m_toolbarWidgets.size(); ++i) {
        x += m_toolbarWidgets.at(i)->width() + m_spacing;
        // x only grows, so after the first control that does not fit, the later ones go to the
        // popup too. In the example x runs 28, 52, 76, so two stay and three move.
        const bool fits = x < available;
        m_toolbarWidgets.at(i)->setVisible(fits);
        m_popupToolbarWidgets.at(i)->setVisible(!fits);
    }
    layoutToolbarWidgets();
    // Measures and places the popup again for its new set of controls; if the More button was just
    // hidden, this call closes the popup instead.
    if (m_moreToolbarPopup->isVisible())
        showMoreToolbarPopup();
    m_adjusting = false;
    QtLog::debug() << "RichTextToolbar::adjustToolbarWidgets - w=" << w << ", all=" << all;
}

void RichTextToolbar::layoutToolbarWidgets()
{
    // Controls take their preferred size first, so the row is measured as drawn.
    for (QWidget *widget : qAsConst(m_toolbarWidgets)) {
        if (!widget->isHidden() && widget->sizeHint().isValid())
            widget->resize(widget->sizeHint());
    }
    int content = toolbarWidgetsWidth(m_toolbarWidgets, false);
    if (!m_btnMore->isHidden())
        content += m_spacing + m_buttonSize + m_margin;
    // Centres the row but never starts left of the margin. With the numbers from
    // adjustToolbarWidgets, content = 52 + 28 = 80 and x = (100 - 80) / 2 = 10.
    int x = qMax(m_margin, (width() - content) / 2);
    for (QWidget *widget : qAsConst(m_toolbarWidgets)) {
        if (widget->isHidden())
            continue;
        widget->move(x, m_margin);
        x += widget->width() + m_spacing;
    }
    if (!m_btnMore->isHidden())
        m_btnMore->setGeometry(width() - m_margin - m_buttonSize, m_margin, m_buttonSize, m_buttonSize);
}

void RichTextToolbar::showMoreToolbarPopup()
{
    if (m_btnMore->isHidden()) {
        m_moreToolbarPopup->hide();
        return;
    }
    // Must come before the move, which uses the popup's width to line up its right edge with the
    // button's.
    m_moreToolbarPopup->adjustGeometry();
    const QPoint p = m_btnMore->mapTo(parentWidget(), QPoint(0, 0));
    m_moreToolbarPopup->move(p.x() + m_btnMore->width() - m_moreToolbarPopup->width(), p.y() + m_btnMore->height());
    QtLog::debug() << "RichTextToolbar::showMoreToolbarPopup - button=" << m_btnMore->geometry() << ", p=" << p
                   << ", popup=" << m_moreToolbarPopup->geometry();
    m_moreToolbarPopup->raise();
    m_moreToolbarPopup->show();
}

void RichTextToolbar::showTablePopup()
{
    // The sender may be the table button in the bar or the one in the More popup, and the table
    // popup opens under that one. A direct call has no sender and returns.
    auto *button = qobject_cast<QWidget *>(sender());
    if (!button || !parentWidget())
        return;
    const QPoint p = button->mapTo(parentWidget(), QPoint(0, 0));
    m_tablePopup->setTowardsLeft(false);
    int x = p.x() - 5;
    // Flips the popup when it would pass the parent's right edge. With a parent 400 wide, a button
    // 22 wide at 300 and a popup 151 wide, 451 > 400, so x = 300 + 22 - 151 + 5 = 176. Either way
    // the triangle's tip lies 11 pixels inside the button's nearer edge.
    if (p.x() + m_tablePopup->width() > parentWidget()->width()) {
        m_tablePopup->setTowardsLeft(true);
        x = p.x() + button->width() - m_tablePopup->width() + 5;
    }
    const int y = p.y() + button->height();
    QtLog::debug() << "RichTextToolbar::showTablePopup - button=" << button->geometry() << ", p=" << p;
    m_tablePopup->move(x, y);
    m_tablePopup->raise();
    m_tablePopup->show();
}

void RichTextToolbar::resizeEvent(QResizeEvent *event)
{
    RichTextToolbarWidget::resizeEvent(event);
    adjustToolbarWidgets();
}

// Refits at once and then five more times, 50 to 250 ms later. Passing this as the timer's
// receiver drops pending calls if the toolbar is destroyed, and adjustToolbarWidgets ignores those
// that arrive while it is hidden.
void RichTextToolbar::showEvent(QShowEvent *event)
{
    RichTextToolbarWidget::showEvent(event);
    adjustToolbarWidgets();
    // The lists reach their real widths only after a few layout passes.
    for (int delay = 50; delay <= 250; delay += 50)
        QTimer::singleShot(delay, this, &RichTextToolbar::adjustToolbarWidgets);
}
