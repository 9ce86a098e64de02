/*
 * Paints push buttons in the current colour scheme and leaves other drawing to the wrapped style.
 * A button is painted in two passes, the panel through drawPrimitive and the label through
 * drawControl, and both take their colours from buttonColors, so they agree on the button's state.
 * The scheme is looked up on every pass, so nothing here has to be refreshed when it changes; a
 * repaint is enough.
 */
#include "appearance/style/CustomProxyStyle.h"

#include "appearance/scheme/Appearance.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

struct ButtonColors
{
    QColor fill;
    QColor border;
    QColor label;
};

// The first matching state wins, so the order of the tests is the priority: disabled, pressed or
// checked, hovered, default, plain. A default button under the mouse gets the hovered colours, not
// the primary ones, and a checked button that is disabled looks disabled.
ButtonColors buttonColors(const QStyleOptionButton &option)
{
    const Appearance *a = Appearance::current();
    if (!(option.state & QStyle::State_Enabled))
        return {a->buttonBackgroundDisabled, a->buttonBorderColorDisabled, a->buttonForegroundDisabled};
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        return {a->buttonBackgroundPressed, a->buttonBorderColorPressed, a->buttonForegroundPressed};
    if (option.state & QStyle::State_MouseOver)
        return {a->buttonBackgroundHovered, a->buttonBorderColorHovered, a->buttonForegroundHovered};
    if (option.features & QStyleOptionButton::DefaultButton)
        return {a->buttonBackgroundPrimary, a->buttonBorderColorPrimary, a->buttonForegroundPrimary};
    return {a->buttonBackground, a->buttonBorderColor, a->buttonForeground};
}

} // namespace

CustomProxyStyle::CustomProxyStyle(QStyle *style)
    : QProxyStyle(style)
{
    setObjectName(QStringLiteral("CustomProxyStyle"));
}

void CustomProxyStyle::polish(QWidget *widget)
{
    // With WA_Hover set, Qt repaints the button when the mouse enters or leaves it; otherwise the
    // hovered colours could appear late or linger.
    if (qobject_cast<QPushButton *>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
}

void CustomProxyStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QPushButton *>(widget))
        widget->setAttribute(Qt::WA_Hover, false);
}

void CustomProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (element != PE_PanelButtonCommand) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button)
        return;
    const ButtonColors colors = buttonColors(*button);
    // A rectangle of zero width or height is not valid, so nothing is drawn for it.
    if (!button->rect.isValid())
        return;

    const QRectF rect(button->rect.left(), button->rect.top(), button->rect.width(), button->rect.height());
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(colors.fill, Qt::SolidPattern));
    painter->drawRoundedRect(rect, 3.0, 3.0, Qt::AbsoluteSize);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(colors.border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect, 3.0, 3.0, Qt::AbsoluteSize);
    painter->restore();
}

void CustomProxyStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButtonLabel || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionButton copy(*button);
    // The option is const, so the label colour goes into a copy. Setting it for all colour groups
    // makes it hold for disabled and inactive buttons too.
    copy.palette.setBrush(QPalette::All, QPalette::ButtonText, QBrush(buttonColors(*button).label, Qt::SolidPattern));
    QProxyStyle::drawControl(element, &copy, painter, widget);
}

int CustomProxyStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                QStyleHintReturn *returnData) const
{
    // These two hints are fixed here, whatever the wrapped style would answer.
    if (hint == SH_EtchDisabledText)
        return 1;
    if (hint == SH_DitherDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
