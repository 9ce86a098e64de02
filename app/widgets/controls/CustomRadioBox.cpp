/*
 * Joins a round indicator, an icon and a label into one control. The checked state is kept in the
 * indicator, not here, so checked() and setChecked() pass straight through to it. Mouse and
 * keyboard both end in press(), where the read-only flag is tested; setChecked() does not look at
 * that flag.
 */
#include "app/widgets/controls/CustomRadioBox.h"

#include "ui_CustomRadioBox.h"

#include "app/widgets/controls/ActivationKeys.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"


CustomRadioBox::CustomRadioBox(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomRadioBox)
{
    ui->setupUi(this);
    ui->radioIcon->setBorderWidth(1.0);
    ui->radioIcon->setFixedSize(14, 14);
    ui->radioIcon->setEnabled(false);
    ui->itemIcon->setFixedSize(16, 16);
    ui->itemIcon->setIconSize(16, 16);
    ui->itemIcon->setEnabled(false);
    // Stays hidden until setIcon() names a file, so a box without an icon shows none.
    ui->itemIcon->hide();
    // Tab reaches the box, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setChecked(false);

    // The signal tells of later changes, so the first colours are applied by a direct call.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomRadioBox::applyCurrentAppearance);
}

CustomRadioBox::~CustomRadioBox()
{
    delete ui;
}

QString CustomRadioBox::text() const
{
    return ui->label->text();
}

void CustomRadioBox::setText(const QString &text)
{
    ui->label->setText(text);
}

void CustomRadioBox::setIcon(const QString &svgPath)
{
    ui->itemIcon->setSvgFilename(svgPath);
    ui->itemIcon->show();
}

bool CustomRadioBox::checked() const
{
    return ui->radioIcon->checked();
}

void CustomRadioBox::setChecked(bool checked)
{
    ui->radioIcon->setChecked(checked);
}

void CustomRadioBox::setReadonly(bool readonly)
{
    m_readonly = readonly;
}

void CustomRadioBox::mousePressEvent(QMouseEvent *)
{
    press();
}

void CustomRadioBox::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event))
        press();
    else
        QWidget::keyPressEvent(event);
}

void CustomRadioBox::focusInEvent(QFocusEvent *event)
{
    // The border colour depends on hasFocus(), so gaining and losing the focus both run the
    // colouring again.
    applyCurrentAppearance();
    QWidget::focusInEvent(event);
}

void CustomRadioBox::focusOutEvent(QFocusEvent *event)
{
    applyCurrentAppearance();
    QWidget::focusOutEvent(event);
}

void CustomRadioBox::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    // The focused border tells a keyboard user where Space will act.
    ui->radioIcon->setBorderColor(hasFocus() ? appearance->checkBoxBorderColorFocused
                                             : appearance->checkBoxBorderColor);
    ui->radioIcon->setForegroundColor(appearance->foreground);
    ui->radioIcon->setBackgroundColor(appearance->checkBoxBackground);
    // The item's icon in the text colour, never in its file's own black.
    ui->itemIcon->setSvgColorNormal(appearance->foreground);
    // The icon is disabled in the constructor, so its disabled colour is set to the text colour
    // too.
    ui->itemIcon->setSvgColorDisabled(appearance->foreground);
}

void CustomRadioBox::press()
{
    if (m_readonly)
        return;
    // Checked before the signal goes out, so a slot connected to clicked() already reads checked()
    // as true.
    ui->radioIcon->setChecked(true);
    emit clicked();
}
