/*
 * Finds a picture's pixel size from its header, without decoding the picture. imageHeaderSizeFrom
 * reads a prefix and chooses by its bytes: a JPEG has its segments walked on the device, XML gets
 * a longer prefix for the parser, and the rest is tried against the readers of fixed offsets.
 * Sizes found pass through imageHeaderChecked, so the result is either a positive size or (-1,
 * -1).
 */
#include "utils/files/ImageHeader.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QStringView>
#include <QXmlStreamReader>

#include <climits>
#include <cmath>

namespace {

const QSize IMAGE_HEADER_NONE(-1, -1);
// Enough for every header but a JPEG's (walked through the file) and an
// SVG's root element after a long preamble.
constexpr qint64 IMAGE_HEADER_PREFIX = 512;
constexpr qint64 IMAGE_HEADER_SVG_PREFIX = 256 * 1024;

// The caller must make sure that at + 1 lies inside the array. The casts to quint8 keep a signed
// char from being extended to a negative number; bytes 01 02 give 258.
quint32 imageHeaderBe16(const QByteArray &d, int at)
{
    return (quint32(quint8(d[at])) << 8) | quint8(d[at + 1]);
}
quint32 imageHeaderBe32(const QByteArray &d, int at)
{
    return (imageHeaderBe16(d, at) << 16) | imageHeaderBe16(d, at + 2);
}
quint32 imageHeaderLe16(const QByteArray &d, int at)
{
    return quint8(d[at]) | (quint32(quint8(d[at + 1])) << 8);
}
quint32 imageHeaderLe24(const QByteArray &d, int at)
{
    return imageHeaderLe16(d, at) | (quint32(quint8(d[at + 2])) << 16);
}
quint32 imageHeaderLe32(const QByteArray &d, int at)
{
    return imageHeaderLe16(d, at) | (imageHeaderLe16(d, at + 2) << 16);
}

// Takes 64-bit values so that an unsigned 32-bit size above INT_MAX is refused here rather than
// wrapped to a negative int.
QSize imageHeaderChecked(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return IMAGE_HEADER_NONE;
    return QSize(int(width), int(height));
}

bool isJpeg(const QByteArray &d)
{
    return d.size() >= 3 && quint8(d[0]) == 0xFF && quint8(d[1]) == 0xD8 && quint8(d[2]) == 0xFF;
}

QSize pngSize(const QByteArray &d)
{
    // Signature, then the first chunk, which must be the header.
    if (d.size() < 24 || !d.startsWith("\x89PNG\r\n\x1a\n") || d.mid(12, 4) != "IHDR")
        return IMAGE_HEADER_NONE;
    // The width follows 8 signature bytes, 4 of chunk length and 4 of chunk type, hence offset 16.
    return imageHeaderChecked(imageHeaderBe32(d, 16), imageHeaderBe32(d, 20));
}

QSize gifSize(const QByteArray &d)
{
    if (d.size() < 10 || !(d.startsWith("GIF87a") || d.startsWith("GIF89a")))
        return IMAGE_HEADER_NONE;
    return imageHeaderChecked(imageHeaderLe16(d, 6), imageHeaderLe16(d, 8));
}

QSize bmpSize(const QByteArray &d)
{
    if (d.size() < 26 || !d.startsWith("BM"))
        return IMAGE_HEADER_NONE;
    const quint32 infoSize = imageHeaderLe32(d, 14);
    if (infoSize == 12) // the old OS/2 header: 16-bit sizes
        return imageHeaderChecked(imageHeaderLe16(d, 18), imageHeaderLe16(d, 20));
    if (infoSize < 40)
        return IMAGE_HEADER_NONE;
    // A negative height marks rows stored top-down.
    const qint32 height = qint32(imageHeaderLe32(d, 22));
    // The 64-bit absolute value keeps the lowest 32-bit height from overflowing: it becomes
    // 2147483648, which imageHeaderChecked refuses.
    return imageHeaderChecked(qint32(imageHeaderLe32(d, 18)), std::abs(qint64(height)));
}

QSize webpSize(const QByteArray &d)
{
    if (d.size() < 30 || !d.startsWith("RIFF") || d.mid(8, 4) != "WEBP")
        return IMAGE_HEADER_NONE;
    const QByteArray chunk = d.mid(12, 4);
    if (chunk == "VP8X") // extended: 24-bit sizes less one
        return imageHeaderChecked(imageHeaderLe24(d, 24) + 1, imageHeaderLe24(d, 27) + 1);
    if (chunk == "VP8L") { // lossless: a signature byte, then 14-bit sizes less one
        if (quint8(d[20]) != 0x2F)
            return IMAGE_HEADER_NONE;
        const quint32 bits = imageHeaderLe32(d, 21);
        // The width less one fills the low 14 bits and the height less one the next 14: 799 and
        // 599 stored give 800 × 600.
        return imageHeaderChecked((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8 ") { // lossy: a key frame's start code, then 14-bit sizes
        if (quint8(d[23]) != 0x9D || quint8(d[24]) != 0x01 || quint8(d[25]) != 0x2A)
            return IMAGE_HEADER_NONE;
        // The top two bits of each field are a scaling hint, not part of the size.
        return imageHeaderChecked(imageHeaderLe16(d, 26) & 0x3FFF, imageHeaderLe16(d, 28) & 0x3FFF);
    }
    return IMAGE_HEADER_NONE;
}

// Segments from the start of image on, up to the first frame header.
QSize jpegSize(QIODevice &in)
{
    // The prefix was already read from the device, so this goes back to just behind the two-byte
    // start marker.
    if (!in.seek(2))
        return IMAGE_HEADER_NONE;
    for (;;) {
        QByteArray marker = in.read(2);
        // Fill bytes may stand before a marker.
        while (marker.size() == 2 && quint8(marker[0]) == 0xFF && quint8(marker[1]) == 0xFF)
            marker = marker.mid(1) + in.read(1);
        if (marker.size() < 2 || quint8(marker[0]) != 0xFF)
            return IMAGE_HEADER_NONE;
        const quint8 code = quint8(marker[1]);
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue; // markers without a length
        if (code == 0xD9 || code == 0xDA)
            return IMAGE_HEADER_NONE; // end of image or scan before a frame
        const QByteArray length = in.read(2);
        if (length.size() < 2 || imageHeaderBe16(length, 0) < 2)
            return IMAGE_HEADER_NONE;
        // The stored length counts its own two bytes, so a value of 16 leaves 14 to skip.
        const qint64 body = imageHeaderBe16(length, 0) - 2;
        // Codes C4, C8 and CC lie in the same range but mark Huffman tables, a reserved extension
        // and arithmetic conditioning, not frames.
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            const QByteArray header = in.read(5);
            if (header.size() < 5)
                return IMAGE_HEADER_NONE;
            // One byte of sample precision comes first, then the height before the width.
            return imageHeaderChecked(imageHeaderBe16(header, 3), imageHeaderBe16(header, 1));
        }
        // A device may accept a seek past its end, so the target is compared with the size first.
        if (in.pos() + body > in.size() || !in.seek(in.pos() + body))
            return IMAGE_HEADER_NONE;
    }
}

// A length in pixels: a number with an optional absolute unit.
double svgPixels(QStringView text, bool *ok)
{
    static const QRegularExpression length(
        QStringLiteral("^\\s*([+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*(px|pt|pc|mm|cm|in)?\\s*$"));
    // A percentage or a relative unit such as em does not match, which sends svgSize to the view
    // box.
    const QRegularExpressionMatch match = length.match(text.toString());
    *ok = match.hasMatch();
    if (!*ok)
        return 0;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    // The factors assume 90 pixels to the inch: 72pt gives 90, and 25.4mm about 90.
    if (unit == QLatin1String("pt"))
        return value * 1.25;
    if (unit == QLatin1String("pc"))
        return value * 15.0;
    if (unit == QLatin1String("mm"))
        return value * 3.543307;
    if (unit == QLatin1String("cm"))
        return value * 35.43307;
    if (unit == QLatin1String("in"))
        return value * 90.0;
    return value;
}

QSize svgSize(const QByteArray &d)
{
    QXmlStreamReader xml(d);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() != QLatin1String("svg"))
            return IMAGE_HEADER_NONE;
        const QXmlStreamAttributes attributes = xml.attributes();
        // The given width and height first; the view box where they are
        // missing or relative.
        bool okWidth = false;
        bool okHeight = false;
        const double width = svgPixels(attributes.value(QLatin1String("width")), &okWidth);
        const double height = svgPixels(attributes.value(QLatin1String("height")), &okHeight);
        // A width or height of 0 is still a number, so it ends in no size and the view box is not
        // tried.
        if (okWidth && okHeight)
            return imageHeaderChecked(std::llround(width), std::llround(height));
        const QStringList box = attributes.value(QLatin1String("viewBox"))
                                    .toString()
                                    .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        // The four numbers are the left and top edge, then width and height, so "0 0 24 16" gives
        // 24 × 16.
        if (box.size() == 4) {
            const double boxWidth = box.at(2).toDouble(&okWidth);
            const double boxHeight = box.at(3).toDouble(&okHeight);
            if (okWidth && okHeight)
                return imageHeaderChecked(std::llround(boxWidth), std::llround(boxHeight));
        }
        return IMAGE_HEADER_NONE;
    }
    return IMAGE_HEADER_NONE;
}

bool looksLikeXml(const QByteArray &d)
{
    for (char c : d) {
        if (c == '<')
            return true;
        // The last three bytes form the UTF-8 byte order mark, which may stand before the first
        // tag.
        if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xEF' || c == '\xBB' || c == '\xBF'))
            return false;
    }
    return false;
}

QSize fixedHeaderSize(const QByteArray &d)
{
    for (QSize (*reader)(const QByteArray &) : {pngSize, gifSize, webpSize, bmpSize}) {
        const QSize found = reader(d);
        if (found.isValid())
            return found;
    }
    return IMAGE_HEADER_NONE;
}

// The picture's format told by its first bytes, then its size read the
// format's way.
QSize imageHeaderSizeFrom(QIODevice &in)
{
    const QByteArray head = in.read(IMAGE_HEADER_PREFIX);
    if (isJpeg(head))
        return jpegSize(in);
    // The parser gets the head again with the bytes that follow it joined on; a text cut short is
    // enough once the root's start tag is complete.
    if (looksLikeXml(head))
        return svgSize(head + in.read(IMAGE_HEADER_SVG_PREFIX - head.size()));
    return fixedHeaderSize(head);
}

} // namespace

QSize ImageHeader::size(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return IMAGE_HEADER_NONE;
    return imageHeaderSizeFrom(file);
}

// A JPEG whose frame header lies beyond the given bytes yields no size, since the walk cannot
// reach it.
QSize ImageHeader::sizeOf(const QByteArray &head)
{
    QByteArray copy = head;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return imageHeaderSizeFrom(buffer);
}
