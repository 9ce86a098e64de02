/*
 * Wraps the check box of the form, passing text and checked state straight to it, and keeps one
 * state of its own: the selection, which affects nothing but the painted background.
 */
#include "app/widgets/SelectableCheckBox.h"

#include "app/widgets/controls/CustomCheckBox.h"
#include "appearance/scheme/Appearance.h"
#include "ui_SelectableCheckBox.h"

#include <QPainter>

SelectableCheckBox::SelectableCheckBox(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SelectableCheckBox)
{
    ui->setupUi(this);
}

SelectableCheckBox::~SelectableCheckBox()
{
    delete ui;
}

QString SelectableCheckBox::text() const
{
    return ui->checkBox->text();
}

void SelectableCheckBox::setText(const QString &text)
{
    ui->checkBox->setText(text);
}

bool SelectableCheckBox::checked() const
{
    return ui->checkBox->checked();
}

void SelectableCheckBox::setChecked(bool checked)
{
    ui->checkBox->setChecked(checked);
}

void SelectableCheckBox::setSelected(bool selected)
{
    // Selecting a row leaves its check mark alone; the two states are independent.
    m_selected = selected;
    update();
}

void SelectableCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Filling with transparent draws nothing, so an unselected row shows what its parent painted.
    painter.fillRect(rect(), m_selected ? Appearance::current()->backgroundSelectedFocused : QColor(Qt::transparent));
}
