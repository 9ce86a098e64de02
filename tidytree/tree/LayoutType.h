#pragma once

#include <QtGlobal>

namespace tidytree {

// The five ways a mind map can be laid out; the values are stored with a
// document's mind-map settings by name (see LayoutEngine::layoutToName).
enum LayoutType : qint32 {
    Standard = 0,  // children split to both sides of the root
    Downward = 1,  // root on top
    Upward = 2,    // root at the bottom
    Leftward = 3,  // root on the right
    Rightward = 4, // root on the left
};

} // namespace tidytree
