#pragma once

#include <QString>

// Names and texts of the user's mind-map themes. A theme name becomes a file
// name in the user's theme folder, so it must stay a plain file name there.
namespace MindMapThemeNames {

// The name without the ".json" ending (any case, however often typed): the
// theme file gets that ending itself, and a theme's name is its file's name
// without it.
QString withoutJsonEnding(QString name);
// Empty when the name can name a theme file, else why not (translated).
QString problem(const QString &name);
// Source + " (Copy)", else " (Copy 1)", " (Copy 2)", ...: the first name no theme has.
QString duplicateProposal(const QString &source);
// "My Theme", else "My Theme 1", "My Theme 2", ...: the first name no theme has.
QString newThemeProposal();
// A name that is not a built-in theme's: a built-in name gets " 1", then " 2"
// appended to the result, and so on.
QString outsideBuiltIns(QString name);
// Empty when the text is a JSON object, else where and why it is not
// (line and column counted from 1).
QString jsonProblem(const QString &text);
// Empty when every number of the theme text (a JSON object) lies in its
// range, else which fields do not and the range of each.
QString rangeProblem(const QString &text);

} // namespace MindMapThemeNames
