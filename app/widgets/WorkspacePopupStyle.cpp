/*
 * Copies the current appearance's popup colours into the button once; nothing here follows a later
 * appearance change, so a button that outlives one keeps the old colours until this is called
 * again.
 */
#include "app/widgets/WorkspacePopupStyle.h"

#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"

void WorkspacePopupStyle::applyButtonStyle(SvgButton *button)
{
    const Appearance *appearance = Appearance::current();
    button->setSvgColorNormal(appearance->workspacePopupIconColor);
    button->setSvgColorDisabled(appearance->workspacePopupIconColorDisabled);
    // Border and background get the same colour in each state, so the border blends into the fill.
    button->setBorderColorNormal(appearance->workspacePopupBackground);
    button->setBorderColorHovered(appearance->workspacePopupBackgroundHovered);
    button->setBorderColorPressed(appearance->workspacePopupBackgroundPressed);
    button->setBackgroundColorNormal(appearance->workspacePopupBackground);
    button->setBackgroundColorHovered(appearance->workspacePopupBackgroundHovered);
    button->setBackgroundColorPressed(appearance->workspacePopupBackgroundPressed);
}
