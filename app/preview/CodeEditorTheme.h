#pragma once

namespace KSyntaxHighlighting {
class Repository;
class SyntaxHighlighter;
} // namespace KSyntaxHighlighting

// The highlighting theme of the source editors of the preview dialogs: the
// repository's default dark theme under a dark appearance, else its light one.
void applyPreviewCodeEditorTheme(KSyntaxHighlighting::Repository &repo,
                                 KSyntaxHighlighting::SyntaxHighlighter *highlighter);
