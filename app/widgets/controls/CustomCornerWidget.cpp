/*
 * Fills the whole widget with one stored colour: setBackground() stores it and schedules a
 * repaint, and paintEvent() reads it when Qt next paints, red until a colour is set.
 */
#include "app/widgets/controls/CustomCornerWidget.h"

#include "ui_CustomCornerWidget.h"

#include <QPainter>

CustomCornerWidget::CustomCornerWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomCornerWidget)
{
    ui->setupUi(this);
}

CustomCornerWidget::~CustomCornerWidget()
{
    delete ui;
}

void CustomCornerWidget::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void CustomCornerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_background);
}
