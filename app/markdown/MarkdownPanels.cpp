/*
 * Gives the panel factory a function that builds Markdown edit panels, handed on as their base
 * type; registration itself builds none.
 */
#include "app/markdown/MarkdownPanels.h"

#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/widgets/QuickInsertingToolbar.h"
#include "app/workspace/DocumentPanelFactory.h"

void registerMarkdownPanels()
{
    QuickInsertingToolbar::registerWithEditors();
    DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, [](FileTask *fileTask, QWidget *parent) {
        return static_cast<DocumentEditPanel *>(new MarkdownDocumentEditPanel(fileTask, parent));
    });
}
