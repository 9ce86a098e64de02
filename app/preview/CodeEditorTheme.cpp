/*
 * Gives a source editor's highlighter the repository's default theme that suits the current
 * appearance.
 */
#include "app/preview/CodeEditorTheme.h"

#include "appearance/scheme/Appearance.h"

#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>

void applyPreviewCodeEditorTheme(KSyntaxHighlighting::Repository &repo,
                                 KSyntaxHighlighting::SyntaxHighlighter *highlighter)
{
    // No appearance counts as a light one.
    const bool dark = Appearance::current() && Appearance::current()->isDark();
    highlighter->setTheme(repo.defaultTheme(dark ? KSyntaxHighlighting::Repository::DarkTheme
                                                 : KSyntaxHighlighting::Repository::LightTheme));
    // Text already coloured keeps its old formats until it is highlighted again.
    highlighter->rehighlight();
}
