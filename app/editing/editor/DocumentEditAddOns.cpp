/*
 * Keeps one popup maker and one toolbar maker for the whole process, each in a function-local
 * static that starts out empty on first use, so registering does not depend on the start-up order
 * of other code. Setting a maker replaces the one before it.
 */
#include "app/editing/editor/DocumentEditAddOns.h"

namespace {
DocumentEditAddOns::PopupMaker &docEditAddOnsPopupMaker()
{
    static DocumentEditAddOns::PopupMaker maker;
    return maker;
}

DocumentEditAddOns::ToolbarMaker &docEditAddOnsToolbarMaker()
{
    static DocumentEditAddOns::ToolbarMaker maker;
    return maker;
}
} // namespace

void DocumentEditAddOns::setImageThumbnailsPopupMaker(PopupMaker maker)
{
    docEditAddOnsPopupMaker() = std::move(maker);
}

void DocumentEditAddOns::setQuickInsertingToolbarMaker(ToolbarMaker maker)
{
    docEditAddOnsToolbarMaker() = std::move(maker);
}

AbstractImageThumbnailsPopup *DocumentEditAddOns::makeImageThumbnailsPopup(QTextEdit *edit)
{
    const PopupMaker &maker = docEditAddOnsPopupMaker();
    // Calling an empty std::function would throw, so a missing maker yields null.
    return maker ? maker(edit) : nullptr;
}

AbstractQuickInsertingToolbar *DocumentEditAddOns::makeQuickInsertingToolbar(QWidget *parent)
{
    const ToolbarMaker &maker = docEditAddOnsToolbarMaker();
    return maker ? maker(parent) : nullptr;
}
