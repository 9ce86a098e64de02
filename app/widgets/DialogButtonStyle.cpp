/*
 * Copies the current appearance's colours onto a button once. Nothing here listens for changes, so
 * callers have to apply it again after the appearance changes.
 */
#include "app/widgets/DialogButtonStyle.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"

void DialogButtonStyle::applyButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    button->setSvgColorNormal(appearance->foreground);
    // A checked button shares the pressed foreground, so its icon matches a button being held
    // down.
    button->setSvgColorChecked(appearance->buttonForegroundPressed);
    button->setSvgColorHovered(appearance->buttonForegroundHovered);
    button->setBackgroundColorNormal(appearance->background);
    button->setBackgroundColorHovered(appearance->buttonBackgroundHovered);
    button->setBackgroundColorPressed(appearance->buttonBackgroundPressed);
    button->setBorderColorNormal(appearance->background);
    button->setBorderColorHovered(appearance->buttonBackgroundHovered);
    button->setBorderColorPressed(appearance->buttonBackgroundPressed);
}
