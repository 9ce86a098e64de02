/*
 * Keeps the full text and shortens it anew at each paint, so a wider widget shows more of it again
 * without another setText(). Each setter stores its value and schedules a repaint.
 */
#include "utils/widgets/ResizableElidedLabel.h"

#include <QPainter>

ResizableElidedLabel::ResizableElidedLabel(QWidget *parent)
    : QWidget(parent)
{
}

void ResizableElidedLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void ResizableElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ResizableElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

void ResizableElidedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// Computed on each call from the current font and width, so the result can change after a resize.
QString ResizableElidedLabel::elidedText() const
{
    return fontMetrics().elidedText(m_text, m_elideMode, width(), Qt::TextShowMnemonic);
}

void ResizableElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QString text = painter.fontMetrics().elidedText(m_text, m_elideMode, width(), Qt::TextShowMnemonic);
    painter.setPen(m_color);
    painter.drawText(rect(), int(m_alignment), text);
}
