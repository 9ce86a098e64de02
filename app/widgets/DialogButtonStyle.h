#pragma once

class SvgButton;

// The colours of icon buttons in dialogs (device and alignment choices).
namespace DialogButtonStyle {

// Icon in the foreground colour, the pressed and hovered button colours for
// icon, background and border; the border matches the background at rest.
void applyButtonStyle(SvgButton *button);

} // namespace DialogButtonStyle
