#pragma once

// Makes the central workspace open ".rtxt" documents in rich-text panels.
void registerRichTextPanels();
