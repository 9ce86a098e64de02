#pragma once

class SvgButton;

namespace TopToolbarStyle {

// The top bar's button frame in the current appearance: background and border
// colours for the normal, hovered and pressed states, and the disabled icon
// colour.
void applyButtonFrame(SvgButton *button);

} // namespace TopToolbarStyle
