#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Mustache {

// One element of a parsed template. Only Template and Renderer use it.
struct TemplateNode
{
    enum class Type {
        Text,             // literal text
        Value,            // {{name}}: HTML-escaped
        RawValue,         // {{{name}}} and {{& name}}
        Section,          // {{#name}} … {{/name}}
        InvertedSection,  // {{^name}} … {{/name}}
        Partial           // {{> name}}
    };

    Type type = Type::Text;
    // Text: the text; Partial: the partial name; others: the name as written.
    QString text;
    // The name split at its dots; empty for the implicit iterator ".".
    QStringList path;
    // Partial on a line of its own: the white space before it, put in front
    // of every line of the partial.
    QString indent;
    std::vector<TemplateNode> children;
};

} // namespace Mustache
