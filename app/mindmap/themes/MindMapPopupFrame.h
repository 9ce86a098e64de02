#pragma once

class QWidget;

// The frame of the map's selection popups: a rounded panel that keeps room
// for an arrow on both sides, and a small arrow on the left or right edge
// pointing at the toolbar button that opened it.
namespace MindMapPopupFrame {

const int ARROW_WIDTH = 8;
const int ARROW_HEIGHT = 12;

void paint(QWidget *widget, bool arrowLeft);

} // namespace MindMapPopupFrame
