#pragma once

// Registers the Markdown document panel with the panel factory; called once
// at start-up, before the workspace is created.
void registerMarkdownPanels();
