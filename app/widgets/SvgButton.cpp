/*
 * Maps the colours of the current appearance to the states of an SvgWidget, once at construction
 * and again on each appearance change.
 */
#include "app/widgets/SvgButton.h"

#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

SvgButton::SvgButton(QWidget *parent)
    : SvgWidget(parent)
{
    // The signal reports later changes only, so the first colours are set here.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &SvgButton::applyCurrentAppearance);
}

void SvgButton::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setSvgColorNormal(appearance->foreground);
    setSvgColorUnchecked(appearance->foreground);
    setSvgColorHovered(appearance->colorPurple);
    setSvgColorChecked(appearance->colorOrange);
    // Border and background share a colour in the normal state, so the frame stands out only on
    // hover or press. An owner that wants other colours has to set them again after this has run.
    setBorderColorNormal(appearance->background);
    setBorderColorHovered(appearance->buttonBorderColorHovered);
    setBorderColorPressed(appearance->buttonBorderColorHovered);
    setBackgroundColorNormal(appearance->background);
    setBackgroundColorHovered(appearance->buttonBackgroundHovered);
    setBackgroundColorPressed(appearance->buttonBackgroundPressed);
    update();
}
