#pragma once

class SvgButton;

// The colours of icon buttons on the small popups that float over an editor.
namespace WorkspacePopupStyle {

// Icon in the popup icon colours (disabled too), border and background in
// the popup background colours for the normal, hovered and pressed states.
void applyButtonStyle(SvgButton *button);

} // namespace WorkspacePopupStyle
