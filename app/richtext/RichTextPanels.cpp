/*
 * Registers the creator that builds a RichTextDocumentEditPanel for RichText file tasks; call it
 * before such panels are needed.
 */
#include "app/richtext/RichTextPanels.h"

#include "app/richtext/RichTextDocumentEditPanel.h"
#include "app/workspace/DocumentPanelFactory.h"

void registerRichTextPanels()
{
    DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, [](FileTask *fileTask, QWidget *parent) {
        return static_cast<DocumentEditPanel *>(new RichTextDocumentEditPanel(fileTask, parent));
    });
}
