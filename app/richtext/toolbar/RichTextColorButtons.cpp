#include "app/richtext/toolbar/RichTextColorButtons.h"

#include "appearance/scheme/Appearance.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

void richColorButtonSetUp(SvgButton *button, const QString &icon)
{
    button->setFixedSize(22, 22);
    button->setIconSize(20, 20);
    button->setSvgFilename(icon);
}

// The 16 x 2 colour bar at the bottom of the button.
void richColorButtonPaintBar(QWidget *button, const QColor &color)
{
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF((button->width() - 16) / 2, button->height() - 2, 16, 2), color);
}

} // namespace

RichTextColorButton::RichTextColorButton(QWidget *parent)
    : SvgButton(parent)
    , m_color(Appearance::current()->foreground)
{
    richColorButtonSetUp(this, QStringLiteral(":/icons/editor_font.svg"));
}

void RichTextColorButton::setTextColor(const QColor &color)
{
    m_color = color.isValid() ? color : Appearance::current()->foreground;
    update();
}

void RichTextColorButton::paintEvent(QPaintEvent *event)
{
    SvgButton::paintEvent(event);
    richColorButtonPaintBar(this, m_color);
}

void RichTextColorButton::mouseReleaseEvent(QMouseEvent *event)
{
    SvgButton::mouseReleaseEvent(event);
    const QColor chosen = ModalCallProvider::get()->getColor(m_color, nullptr, QString());
    setTextColor(chosen);
    emit textColorSelected(chosen);
}

RichTextBackgroundButton::RichTextBackgroundButton(QWidget *parent)
    : SvgButton(parent)
    , m_color(Qt::transparent)
{
    richColorButtonSetUp(this, QStringLiteral(":/icons/editor_text_background.svg"));
}

void RichTextBackgroundButton::setTextBackground(const QColor &color)
{
    m_color = color.isValid() ? color : QColor(Qt::transparent);
    update();
}

void RichTextBackgroundButton::paintEvent(QPaintEvent *event)
{
    SvgButton::paintEvent(event);
    richColorButtonPaintBar(this, m_color);
}

void RichTextBackgroundButton::mouseReleaseEvent(QMouseEvent *event)
{
    SvgButton::mouseReleaseEvent(event);
    const QColor chosen = ModalCallProvider::get()->getColor(m_color, nullptr, QString());
    setTextBackground(chosen);
    emit textBackgroundSelected(chosen);
}
