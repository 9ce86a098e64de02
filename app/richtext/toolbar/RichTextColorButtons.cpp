/*
 * Implements the shared colour button and what sets its two subclasses apart. On release it runs
 * the chooser, stores the result through setColor, then announces the raw result, so a listener
 * can still tell a cancelled choice from a colour.
 */
#include "app/richtext/toolbar/RichTextColorButtons.h"

#include "appearance/scheme/Appearance.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMouseEvent>
#include <QPainter>

RichTextColorBarButton::RichTextColorBarButton(const QString &icon, QWidget *parent)
    : SvgButton(parent)
{
    setFixedSize(22, 22);
    setIconSize(20, 20);
    setSvgFilename(icon);
}

void RichTextColorBarButton::setColor(const QColor &color)
{
    m_color = color.isValid() ? color : unsetColor();
    update();
}

void RichTextColorBarButton::paintEvent(QPaintEvent *event)
{
    SvgButton::paintEvent(event);
    // The 16 x 2 colour bar at the bottom of the button.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the 22 x 22 button the bar starts at x = (22 - 16) / 2 = 3 and y = 20.
    painter.fillRect(QRectF((width() - 16) / 2, height() - 2, 16, 2), m_color);
}

void RichTextColorBarButton::mouseReleaseEvent(QMouseEvent *event)
{
    SvgButton::mouseReleaseEvent(event);
    const QColor chosen = ModalCallProvider::get()->getColor(m_color, nullptr, QString());
    setColor(chosen);
    announceChosenColor(chosen);
}

RichTextColorButton::RichTextColorButton(QWidget *parent)
    : RichTextColorBarButton(QStringLiteral(":/icons/editor_font.svg"), parent)
{
    // Done here and not in the base constructor, where a call to the pure virtual unsetColor could
    // not reach this class's override.
    setColor(QColor());
}

QColor RichTextColorButton::unsetColor() const
{
    return Appearance::current()->foreground;
}

RichTextBackgroundButton::RichTextBackgroundButton(QWidget *parent)
    : RichTextColorBarButton(QStringLiteral(":/icons/editor_text_background.svg"), parent)
{
    setColor(QColor());
}
