#pragma once

#include "utils/mustache/PartialResolver.h"

// Resolves "{{> :/template/html4/preview.css.mustache}}": the partial's name is
// the path of a compiled-in resource, whose UTF-8 text is the partial.
//
// Only resource paths (":/…") are read. Templates rendered with this loader
// include user-made styles, so a name that is an ordinary file path is refused
// and renders as nothing, like a resource that does not exist: a template must
// not be able to pull arbitrary files of the user into its output.
class PartialResourceLoader : public Mustache::PartialResolver
{
public:
    PartialResourceLoader() = default;

    QString getPartial(const QString &name) override;
};
