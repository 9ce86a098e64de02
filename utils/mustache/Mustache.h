#pragma once

// The Mustache template engine: parse a template (Template), give it data
// (QtVariantContext, with a PartialResolver for "{{> name}}"), render it
// (Renderer).

#include "utils/mustache/PartialResolver.h"
#include "utils/mustache/QtVariantContext.h"
#include "utils/mustache/Renderer.h"
#include "utils/mustache/Template.h"

#include <QVariantHash>

namespace Mustache {

// Renders a template text with the values of a hash, without partials.
QString renderTemplate(const QString &templateText, const QVariantHash &values);

} // namespace Mustache
