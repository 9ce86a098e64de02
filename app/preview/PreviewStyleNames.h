#pragma once

#include <QString>
#include <functional>

// Names of custom preview styles. A name becomes a file name in the user's
// preview-style folder, so it must stay a plain file name.
namespace PreviewStyleNames {

// Empty when the name can be used, else why it cannot (translated).
QString problem(const QString &name);
// The base, or the base followed by " 1", " 2", ... : the first that is not taken.
QString firstFree(const QString &base, const std::function<bool(const QString &)> &taken);

} // namespace PreviewStyleNames
