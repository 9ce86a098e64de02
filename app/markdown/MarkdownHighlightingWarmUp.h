#pragma once

// The first line the Markdown editor colours makes the syntax library read
// the "Markdown" definition and every definition its code blocks include:
// done while a document opens, it holds up the document's first paint.
// warmUpMarkdownHighlighting() has it done once the event loop runs after
// the start-up, before any document is asked for.
void warmUpMarkdownHighlighting();
