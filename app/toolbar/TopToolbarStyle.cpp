/*
 * Sets the top bar colours of the current appearance on one button. Nothing here listens for a
 * later change of appearance, so the function has to be called again for each button after one.
 */
#include "app/toolbar/TopToolbarStyle.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"

void TopToolbarStyle::applyButtonFrame(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    button->setBackgroundColorNormal(appearance->topToolbarBackground);
    button->setBackgroundColorHovered(appearance->topToolbarButtonBackgroundHovered);
    button->setBackgroundColorPressed(appearance->topToolbarButtonBackgroundPressed);
    button->setBorderColorNormal(appearance->topToolbarButtonBorderColor);
    button->setBorderColorHovered(appearance->topToolbarButtonBorderColorHovered);
    button->setBorderColorPressed(appearance->topToolbarButtonBorderColorPressed);
    // The disabled state gets an icon colour only.
    button->setSvgColorDisabled(appearance->foregroundDisabled);
}
