#pragma once

// Registers the Markdown document panel with the panel factory, and the
// quick inserting toolbar with the editors; called once at start-up, before
// the workspace is created.
void registerMarkdownPanels();
