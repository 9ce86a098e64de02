#pragma once

// The Mustache template engine: parse a template (Template), give it data
// (QtVariantContext, with a PartialResolver for "{{> name}}"), render it
// (Renderer).
//
//     Mustache::PartialFileLoader partials(siteFolder);
//     Mustache::QtVariantContext context(QVariant(pageHash), &partials);
//     Mustache::Renderer renderer;
//     QString html = renderer.render(templateText, &context);
//
// To render one template for many pages, parse it once and keep it:
//     const Mustache::Template page(templateText);
//     for (…) { Mustache::QtVariantContext c(pageValues); out = renderer.render(page, &c); }
//
// Values may be built on demand: override QtVariantContext::lookupKey, or put
// ValueProvider objects (QtVariantContext::lazy) in the data.

#include "utils/mustache/PartialResolver.h"
#include "utils/mustache/QtVariantContext.h"
#include "utils/mustache/Renderer.h"
#include "utils/mustache/Template.h"

#include <QVariantHash>

namespace Mustache {

// Renders a template text with the values of a hash, without partials.
QString renderTemplate(const QString &templateText, const QVariantHash &values);

} // namespace Mustache
