#pragma once

#include <QByteArray>
#include <QString>

// Pieces of compact JSON written straight into a buffer, byte for byte as
// QJsonDocument writes them: for files that join many small objects, where
// building a QJsonObject for each and writing it out costs more than the
// text itself.
namespace JsonText {
// A string value, quotes included: '"' and '\\' escaped, control characters
// as \b, \f, \n, \r, \t or \u00xx, everything else as UTF-8.
void appendString(QByteArray *out, const QString &text);
} // namespace JsonText
