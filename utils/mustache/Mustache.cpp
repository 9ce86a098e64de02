/*
 * Renders one template in a single call, with a context and renderer of its own.
 */
#include "utils/mustache/Mustache.h"

namespace Mustache {

QString renderTemplate(const QString &templateText, const QVariantHash &values)
{
    QtVariantContext context(values);
    Renderer renderer;
    return renderer.render(templateText, &context);
}

} // namespace Mustache
