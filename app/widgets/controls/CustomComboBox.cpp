/*
 * Shows one row of a CustomListModel and keeps that row and its item in step while the model
 * changes. Menu choices and the arrow, Home and End keys go through setCurrentIndex(), which
 * checks the range, stores m_currentIndex and m_currentItem together, refreshes the display and
 * emits currentIndexChanged() when asked. The index is -1 while no row is current, though
 * m_currentItem may then hold an item from outside the list. Model signals update the box without
 * a report. Colours are taken again when the appearance, the enabled state or the focus changes.
 */
#include "app/widgets/controls/CustomComboBox.h"

#include "ui_CustomComboBox.h"

#include "app/widgets/controls/ActivationKeys.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/svg/SvgUtils.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

CustomComboBox::CustomComboBox(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomComboBox)
    , m_model(new CustomListModel(this))
    , m_menu(new QMenu(this))
{
    ui->setupUi(this);
    setFixedHeight(24);
    ui->itemIcon->setIconSize(16, 16);
    // This icon and the drop-down arrow stay disabled for good, so applyCurrentAppearance() gives
    // their disabled state the normal colour too.
    ui->itemIcon->setEnabled(false);
    ui->itemIcon->hide();
    ui->itemLineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    ui->itemLineEdit->setObjectName(QStringLiteral("flatLineEdit"));
    ui->itemLineEdit->setFixedWidth(10);
    ui->itemLineEdit->setText(QString());
    ui->itemLabel->setText(QString());
    ui->dropdownIcon->setIconSize(16, 16);
    ui->dropdownIcon->setSvgFilename(QStringLiteral(":/icons/arrow_drop_down.svg"));
    ui->dropdownIcon->setEnabled(false);
    ui->itemLineEdit->hide();
    ui->itemLabel->show();
    // Reached with Tab; Up/Down change the item, Space, Return or Alt+Down
    // open the list.
    setFocusPolicy(Qt::TabFocus);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomComboBox::applyCurrentAppearance);
    connect(m_model, &CustomListModel::countChanged, this, &CustomComboBox::onModelCountChanged);
    connect(m_model, &CustomListModel::dataChanged, this, &CustomComboBox::onModelDataChanged);
}

CustomComboBox::~CustomComboBox()
{
    delete ui;
}

CustomListItem CustomComboBox::currentItem() const
{
    // The stored item comes before the row: after setCurrentItem() with an unlisted value the
    // index is -1 and only m_currentItem knows what is shown.
    if (m_currentItem.isValid())
        return m_currentItem;
    if (m_currentIndex >= 0 && m_currentIndex < m_model->count())
        return m_model->getItemByIndex(m_currentIndex);
    return CustomListItem();
}

void CustomComboBox::setCurrentIndex(int index, bool notify)
{
    // An index outside 0 to count - 1 means no selection, so -1 clears the box, and with an empty
    // model 0 does too.
    if (index < 0 || index >= m_model->count()) {
        m_currentIndex = -1;
        m_currentItem = CustomListItem();
        clearShownItem();
        return;
    }
    // Choosing the current row again does nothing and sends no signal. Code that needs the row
    // read afresh sets m_currentIndex to -1 first, as onModelCountChanged() does.
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    m_currentItem = m_model->getItemByIndex(index);
    QtLog::debug() << "CustomComboBox::setCurrentIndex - currentIndex=" << index;
    updateCurrentItem();
    // Emitted last, so a slot that asks for currentIndex() or currentItem() already gets the new
    // row.
    if (notify)
        emit currentIndexChanged(index);
}

void CustomComboBox::setCurrentItem(const QString &text, const QVariant &value)
{
    // Rows are matched by value, not by text. A listed value takes the usual path and shows the
    // row's own text; a signal follows only if the row was not current yet.
    const int row = m_model->indexOfItemValue(value);
    if (row >= 0) {
        setCurrentIndex(row, true);
        return;
    }
    // Without this the old row would still count as current: with row 2 current before, a later
    // setCurrentIndex(2) would return early and leave the unlisted item on show.
    m_currentIndex = -1;
    m_currentItem = CustomListItem(text, value, QString());
    updateCurrentItem();
}

void CustomComboBox::setEditable(bool editable)
{
    ui->itemLineEdit->setVisible(editable);
    ui->itemLabel->setVisible(!editable);
}

bool CustomComboBox::editable() const
{
    // isHidden() tells what setEditable() asked for; isVisible() would be false for an editable
    // box whose window is not shown yet.
    return !ui->itemLineEdit->isHidden();
}

QLineEdit *CustomComboBox::lineEdit() const
{
    return ui->itemLineEdit;
}

void CustomComboBox::setInputValidator(const QValidator *validator)
{
    ui->itemLineEdit->setValidator(validator);
}

void CustomComboBox::setUsingIcon(bool usingIcon)
{
    m_usingIcon = usingIcon;
    QtLog::debug() << "CustomComboBox::setUsingIcon - usingIcon=" << (usingIcon ? "true" : "false");
    applyCurrentAppearance();
}

void CustomComboBox::setBorderVisible(bool visible)
{
    m_borderVisible = visible;
    update();
}

void CustomComboBox::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void CustomComboBox::showPopup()
{
    // The menu is built anew at each opening, so it needs no updates when the model changes.
    m_menu->clear();
    QAction *current = nullptr;
    for (int row = 0; row < m_model->count(); ++row) {
        const CustomListItem item = m_model->getItemByIndex(row);
        // Drawn in the scheme's text colour, as the entry's text is.
        const QIcon icon = item.itemIconFile().isEmpty()
                               ? QIcon()
                               : SvgUtils::recoloredIcon(item.itemIconFile(), Appearance::current()->foreground);
        QAction *action = m_menu->addAction(icon, item.itemText());
        action->setShortcut(QKeySequence());
        const QVariant value = item.itemValue();
        // The entry remembers its value, not its row, and looks the row up when chosen, since rows
        // may have moved while the menu was open. A value that is gone by then selects nothing.
        connect(action, &QAction::triggered, this, [this, value]() {
            const int found = m_model->indexOfItemValue(value);
            if (found >= 0)
                setCurrentIndex(found, true);
        });
        if (row == m_currentIndex)
            current = action;
    }
    // The keyboard starts from the current entry.
    if (current)
        m_menu->setActiveAction(current);
    // In the box's coordinates, 2 pixels below its lower edge: with a height of 24 and icons in
    // use the menu opens at -6, 26.
    const QPoint at(m_usingIcon ? -6 : -3, height() + 2);
    ModalCallProvider::get()->execMenu(*m_menu, mapToGlobal(at));
}

void CustomComboBox::mousePressEvent(QMouseEvent *)
{
    showPopup();
}

void CustomComboBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Return in the box's own text field ends what was typed there (the
    // field has taken it); it opens no list.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && lineEdit() && lineEdit()->hasFocus()) {
        // Decided before isActivationKey(), which is true for Return as well and would open the
        // list. Accepting the event keeps it from going on to a parent dialog.
        event->accept();
        return;
    }
    // Alt+Down has to be tested ahead of the plain arrows below, or it would step to the next
    // item.
    if (isActivationKey(event) || key == Qt::Key_F4
        || (key == Qt::Key_Down && event->modifiers() & Qt::AltModifier)) {
        showPopup();
    } else if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        // With no current row either arrow picks row 0. The steps do not wrap: in a list of 3,
        // Down on row 2 gives 3 and is dropped. In an empty list even 0 fails the test below.
        const int next = m_currentIndex < 0 ? 0 : m_currentIndex + step;
        if (next >= 0 && next < m_model->count())
            setCurrentIndex(next, true);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
        // Without this test End in an empty list would ask for row -1.
        if (m_model->count() > 0)
            setCurrentIndex(key == Qt::Key_Home ? 0 : m_model->count() - 1, true);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void CustomComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_backgroundColor);
    if (m_borderVisible) {
        painter.setPen(QPen(QBrush(m_borderColor), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        // Inside the widget by half a pixel, so that all four sides show.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void CustomComboBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        QtLog::debug() << "CustomComboBox::changeEvent - enabled=" << (isEnabled() ? "true" : "false");
        applyCurrentAppearance();
        return;
    }
    QWidget::changeEvent(event);
}

void CustomComboBox::focusInEvent(QFocusEvent *event)
{
    applyCurrentAppearance();
    QWidget::focusInEvent(event);
}

void CustomComboBox::focusOutEvent(QFocusEvent *event)
{
    applyCurrentAppearance();
    QWidget::focusOutEvent(event);
}

void CustomComboBox::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    ui->dropdownIcon->setSvgColorNormal(appearance->foreground);
    ui->dropdownIcon->setSvgColorDisabled(appearance->foreground);
    ui->itemIcon->setSvgColorNormal(appearance->foreground);
    ui->itemIcon->setSvgColorDisabled(appearance->foreground);
    if (!m_usingIcon)
        m_menu->setStyleSheet(CustomQss::get()->dropdownQss());
    if (isEnabled()) {
        ui->itemLabel->setStyleSheet(QStringLiteral("color: %1;").arg(appearance->foreground.name()));
        // The focused border tells a keyboard user which box Up/Down act on.
        m_borderColor = hasFocus() ? appearance->comboBoxBorderColorFocused : appearance->comboBoxBorderColor;
    } else {
        ui->itemLabel->setStyleSheet(QStringLiteral("color: %1;").arg(appearance->foregroundDisabled.name()));
        m_borderColor = appearance->foregroundDisabled;
    }
    // Replaces a colour given to setBackgroundColor(). This method also runs on focus and enabled
    // changes and from setUsingIcon(), so such a colour has to be set again after them.
    m_backgroundColor = appearance->comboBoxBackground;
    update();
}

void CustomComboBox::updateCurrentItem()
{
    if (!m_currentItem.isValid()) {
        clearShownItem();
        return;
    }
    // The icon widget is reused from item to item, so an item without an icon file has to hide it,
    // or the previous item's icon would stay.
    if (!m_currentItem.itemIconFile().isEmpty()) {
        ui->itemIcon->setSvgFilename(m_currentItem.itemIconFile());
        ui->itemIcon->show();
    } else {
        ui->itemIcon->hide();
    }
    const QString text = m_currentItem.itemText();
    ui->itemLabel->setText(text);
    ui->itemLineEdit->setText(text);
    // The field is as wide as its text plus 5 pixels: a text of 60 pixels gets a field of 65.
    // clearShownItem() uses the same sum for an empty text.
    ui->itemLineEdit->setFixedWidth(QFontMetrics(ui->itemLineEdit->font()).boundingRect(text).width() + 5);
}

void CustomComboBox::clearShownItem()
{
    ui->itemIcon->hide();
    ui->itemLabel->setText(QString());
    ui->itemLineEdit->setText(QString());
    ui->itemLineEdit->setFixedWidth(QFontMetrics(ui->itemLineEdit->font()).boundingRect(QString()).width() + 5);
}

void CustomComboBox::onModelCountChanged()
{
    // Handled first, because the code below assumes that row 0 exists.
    if (m_model->count() == 0) {
        setCurrentIndex(-1, true);
        return;
    }
    if (m_currentIndex == -1) {
        setCurrentIndex(0, false);
        return;
    }
    // Rows removed or inserted before the current one: the current row
    // follows its item, so the index never points past the list or at
    // another item than the one shown.
    if (m_currentIndex >= m_model->count()
        || m_model->getItemByIndex(m_currentIndex).itemValue() != m_currentItem.itemValue()) {
        // With rows A, B, C and C current at 2, removing A leaves 2 rows, so index 2 is past the
        // end; the lookup finds C at 1. If C itself was removed, the lookup fails and row 0 is
        // taken.
        const int row = m_model->indexOfItemValue(m_currentItem.itemValue());
        // Cleared so that setCurrentIndex() does not return early when the row found has the old
        // number.
        m_currentIndex = -1;
        setCurrentIndex(row >= 0 ? row : 0, false);
    }
}

void CustomComboBox::onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Both ends of the range are included: a change of rows 2 to 4 concerns a current row of 4 but
    // not one of 5. An unlisted item, with index -1, is left as it is.
    if (m_currentIndex < 0 || m_currentIndex < topLeft.row() || m_currentIndex > bottomRight.row())
        return;
    // The stored item still has the old text and icon, so it is read again before the display is
    // refreshed. The index stays the same and no signal is sent.
    m_currentItem = m_model->getItemByIndex(m_currentIndex);
    updateCurrentItem();
}
