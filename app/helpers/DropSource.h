#pragma once

class QDropEvent;

// Where a drop comes from, for the drop targets that treat the program's
// own drags apart.
class DropSource
{
public:
    // The drag started in the preview (the program's web view): it brings
    // the page's text, and its addresses name no file to take in, whatever
    // the page links to. The platform names the drag's source where it
    // tells it (X11); elsewhere the drag is found beside the view that made
    // it, which owns it until it is over.
    static bool isPreview(const QDropEvent *event);
};
