#include "app/workspace/DocumentPanelFactory.h"

#include "app/editing/DocumentEditPanel.h"

namespace {
DocumentPanelFactory::Creator &registeredPanelCreator()
{
    static DocumentPanelFactory::Creator creator;
    return creator;
}
} // namespace

void DocumentPanelFactory::setCreator(Creator creator)
{
    registeredPanelCreator() = std::move(creator);
}

bool DocumentPanelFactory::hasCreator()
{
    return bool(registeredPanelCreator());
}

DocumentEditPanel *DocumentPanelFactory::create(Kind kind, FileTask *fileTask, QWidget *parent)
{
    const Creator &creator = registeredPanelCreator();
    return creator ? creator(kind, fileTask, parent) : nullptr;
}
