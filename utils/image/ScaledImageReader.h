#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reads a picture file scaled down to what it is shown at, without ever
// holding more than a bounded amount of memory: a picture of many millions of
// pixels is not decoded whole. JPEG files are scaled by their decoder;
// PNG files and plain BMP files (24 or 32 bits a pixel, uncompressed) of more
// pixels than the bound are read row by row and averaged down as they come;
// other formats are decoded whole only up to the bound.
// Safe on any thread (it makes QImages only).
class ScaledImageReader
{
public:
    // The most pixels ever decoded at once: 16 million, 64 MB in colour.
    static const qint64 MAX_DECODED_PIXELS;

    // The picture's size as its file gives it, read from its header; invalid
    // for a file that is no readable picture.
    static QSize size(const QString &path);
    // The size a picture is read at: its own size scaled down, aspect kept,
    // to at most maxWidth pixels wide and maxPixels pixels in all.
    static QSize fittedSize(const QSize &size, int maxWidth, qint64 maxPixels = MAX_DECODED_PIXELS);
    // The picture at its fitted size; a null image when it cannot be read
    // within the bound. Pictures of more than maxDecodedPixels are never
    // decoded whole.
    static QImage read(const QString &path, int maxWidth, qint64 maxDecodedPixels = MAX_DECODED_PIXELS);

private:
    static QImage readPngRows(const QString &path, const QSize &target);
    static QImage readBmpRows(const QString &path, const QSize &target);
};
