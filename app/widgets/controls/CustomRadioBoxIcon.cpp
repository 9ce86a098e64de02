/*
 * Paints the indicator from its stored values in three layers: background, border, then the dot,
 * so that the dot lies on top. The setters store a value and schedule a repaint with update().
 */
#include "app/widgets/controls/CustomRadioBoxIcon.h"

#include "ui_CustomRadioBoxIcon.h"

#include <QPainter>

CustomRadioBoxIcon::CustomRadioBoxIcon(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CustomRadioBoxIcon)
{
    ui->setupUi(this);
}

CustomRadioBoxIcon::~CustomRadioBoxIcon()
{
    delete ui;
}

void CustomRadioBoxIcon::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

void CustomRadioBoxIcon::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void CustomRadioBoxIcon::setForegroundColor(const QColor &color)
{
    m_foregroundColor = color;
    update();
}

void CustomRadioBoxIcon::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void CustomRadioBoxIcon::setChecked(bool checked)
{
    m_checked = checked;
    update();
}

void CustomRadioBoxIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = m_borderWidth;
    // Inset by the border width: 14 × 14 with a border of 1 gives a 12 × 12 circle at (1, 1),
    // whose stroke reaches half a pixel to either side and stays inside the widget.
    const QRectF ellipse(w, w, width() - 2 * w, height() - 2 * w);
    // A default QColor is invalid, so nothing is filled until a background is set.
    if (m_backgroundColor.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(m_backgroundColor));
        painter.drawEllipse(ellipse);
    }
    // Qt draws a pen of width 0 as a one-pixel line, so no border needs this test.
    if (w > 0) {
        painter.setPen(QPen(QBrush(m_borderColor), w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ellipse);
    }
    if (m_checked) {
        constexpr double dot = 5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(m_foregroundColor));
        // Centred: in a 14 × 14 widget the dot starts at (14 - 5) / 2 = 4.5.
        painter.drawEllipse(QRectF((width() - dot) / 2, (height() - dot) / 2, dot, dot));
    }
}
