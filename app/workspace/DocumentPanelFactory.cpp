/*
 * Keeps one creator function per panel kind in storage shared by the whole program; create() calls
 * the one registered through setCreator() and gives null when there is none.
 */
#include "app/workspace/DocumentPanelFactory.h"

#include "app/editing/DocumentEditPanel.h"

namespace {
DocumentPanelFactory::Creator &registeredPanelCreator(DocumentPanelFactory::Kind kind)
{
    // Being local, the array is ready at the first call, however early.
    static DocumentPanelFactory::Creator creators[2];
    return creators[kind == DocumentPanelFactory::RichText ? 1 : 0];
}
} // namespace

void DocumentPanelFactory::setCreator(Kind kind, Creator creator)
{
    registeredPanelCreator(kind) = std::move(creator);
}

bool DocumentPanelFactory::hasCreator(Kind kind)
{
    return bool(registeredPanelCreator(kind));
}

DocumentEditPanel *DocumentPanelFactory::create(Kind kind, FileTask *fileTask, QWidget *parent)
{
    const Creator &creator = registeredPanelCreator(kind);
    return creator ? creator(fileTask, parent) : nullptr;
}
