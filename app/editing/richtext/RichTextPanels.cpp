/*
 * Hooks the rich text editor into DocumentPanelFactory by storing a creator that builds its panel
 * for a file task.
 */
#include "app/editing/richtext/RichTextPanels.h"

#include "app/editing/richtext/RichTextDocumentEditPanel.h"
#include "app/workspace/DocumentPanelFactory.h"

void registerRichTextPanels()
{
    DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, [](FileTask *fileTask, QWidget *parent) {
        return static_cast<DocumentEditPanel *>(new RichTextDocumentEditPanel(fileTask, parent));
    });
}
