#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// The pixel size of a picture file read from the first bytes of the file
// alone, without an image library: PNG, JPEG, GIF, WebP, BMP and SVG. The
// command-line publisher sizes pictures with this, so that it needs no image
// plugins nor the graphics libraries they bring.
//
// The size is the one stored in the header: a JPEG's orientation tag is not
// applied, a GIF gives its logical screen, an SVG its width and height in
// pixels (90 per inch), else its view box.
namespace ImageHeader {

// (-1, -1) when the file cannot be read or is no picture of these formats.
QSize size(const QString &path);
// The same for the file's first bytes; `head` may be the whole file.
QSize sizeOf(const QByteArray &head);

} // namespace ImageHeader
