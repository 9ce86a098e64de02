/*
 * Mouse and keyboard presses meet in press(), the one place that emits pressed(); it flips the
 * state through setChecked(), which other code can call without a signal. Colours come from
 * applyCurrentAppearance(), run at construction and again when the appearance changes. The
 * indicator's border depends on the focus as well, so the colour setter and both focus handlers
 * end in showIndicatorBorder().
 */
#include "app/widgets/controls/CustomCheckBox.h"

#include "ui_CustomCheckBox.h"

#include "app/widgets/controls/ActivationKeys.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"


CustomCheckBox::CustomCheckBox(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomCheckBox)
{
    ui->setupUi(this);
    setIndicatorBorderWidth(1);
    ui->indicatorIcon->setFixedSize(14, 14);
    ui->indicatorIcon->setIconSize(14, 14);
    ui->indicatorIcon->setSvgFilename(QStringLiteral(":/icons/checked.svg"));
    // The icon stays disabled for good, so its disabled colour is the one that counts;
    // applyCurrentAppearance() sets it equal to the normal one.
    ui->indicatorIcon->setEnabled(false);
    ui->indicatorIcon->hide();
    // Reached with Tab and used with Space or Return; a click does not move
    // the focus, as with the other flat controls.
    setFocusPolicy(Qt::TabFocus);
    setChecked(false);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomCheckBox::applyCurrentAppearance);
}

CustomCheckBox::~CustomCheckBox()
{
    delete ui;
}

QString CustomCheckBox::text() const
{
    return ui->label->text();
}

void CustomCheckBox::setText(const QString &text)
{
    ui->label->setText(text);
}

void CustomCheckBox::setChecked(bool checked)
{
    m_checked = checked;
    ui->indicatorIcon->setVisible(checked);
}

void CustomCheckBox::setReadonly(bool readonly)
{
    m_readonly = readonly;
}

void CustomCheckBox::setIndicatorBorderWidth(int width)
{
    ui->indicatorFrame->setLeftBorderWidth(width);
    ui->indicatorFrame->setRightBorderWidth(width);
    ui->indicatorFrame->setTopBorderWidth(width);
    ui->indicatorFrame->setBottomBorderWidth(width);
}

void CustomCheckBox::setIndicatorBorderColor(const QColor &color)
{
    // Kept as well as drawn, because showIndicatorBorder() needs the unfocused colour again when
    // the focus leaves.
    m_indicatorBorderColor = color;
    showIndicatorBorder();
}

void CustomCheckBox::setIndicatorBackgroundColor(const QColor &color)
{
    ui->indicatorFrame->setBackgroundColor(color);
}

void CustomCheckBox::mousePressEvent(QMouseEvent *)
{
    press();
}

void CustomCheckBox::keyPressEvent(QKeyEvent *event)
{
    // An activation key stays accepted and stops here, so Return does not also reach a dialog's
    // default button. QWidget ignores the other keys, which lets a parent act on them, on Escape
    // for one.
    if (isActivationKey(event))
        press();
    else
        QWidget::keyPressEvent(event);
}

void CustomCheckBox::focusInEvent(QFocusEvent *event)
{
    // Qt moves the focus before it sends the event, so hasFocus() already gives the new state here
    // and in focusOutEvent().
    showIndicatorBorder();
    QWidget::focusInEvent(event);
}

void CustomCheckBox::focusOutEvent(QFocusEvent *event)
{
    showIndicatorBorder();
    QWidget::focusOutEvent(event);
}

void CustomCheckBox::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setIndicatorBorderColor(appearance->checkBoxBorderColor);
    setIndicatorBackgroundColor(appearance->checkBoxBackground);
    ui->indicatorIcon->setSvgColorNormal(appearance->foreground);
    ui->indicatorIcon->setSvgColorDisabled(appearance->foreground);
}

void CustomCheckBox::press()
{
    // Holds back the user only: setChecked() does not look at m_readonly, so code can still change
    // a read-only box.
    if (m_readonly)
        return;
    // The state changes before the signal, so a slot that calls checked() sees the value it was
    // passed: an unchecked box becomes checked, then emits pressed(true).
    setChecked(!m_checked);
    emit pressed(m_checked);
}

// While the box has the keyboard focus its indicator shows the focused
// border colour, so that a keyboard user sees where Space will act.
void CustomCheckBox::showIndicatorBorder()
{
    const QColor color = hasFocus() ? Appearance::current()->checkBoxBorderColorFocused : m_indicatorBorderColor;
    ui->indicatorFrame->setLeftBorderColor(color);
    ui->indicatorFrame->setRightBorderColor(color);
    ui->indicatorFrame->setTopBorderColor(color);
    ui->indicatorFrame->setBottomBorderColor(color);
}
