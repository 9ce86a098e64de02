/*
 * Shrinks pictures while they are read, so that a large one need not be held at full size. read
 * takes the size from the header, gets the target from fittedSize and then chooses: Qt's reader
 * with a scaled size or, above the pixel bound, readPngRows or readBmpRows. Both row readers turn
 * a stored row into red, green, blue and alpha bytes and add it to a RowAverager, which is flushed
 * into the target image when the target row changes. A failure gives a null image.
 */
#include "utils/image/ScaledImageReader.h"

#include "utils/QtLog.h"

#include <QFile>
#include <QImageReader>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <limits>
#include <memory>
#include <vector>

const qint64 ScaledImageReader::MAX_DECODED_PIXELS = 16LL * 1024 * 1024;

QSize ScaledImageReader::size(const QString &path)
{
    QImageReader reader(path);
    return reader.size();
}

// Applies the width limit first and then, if the result still has too many pixels, the pixel
// limit. A limit of zero or less is not applied.
QSize ScaledImageReader::fittedSize(const QSize &size, int maxWidth, qint64 maxPixels)
{
    if (!size.isValid() || size.isEmpty())
        return size;
    double scale = 1.0;
    if (maxWidth > 0 && size.width() > maxWidth)
        scale = double(maxWidth) / size.width();
    const double pixels = double(size.width()) * size.height() * scale * scale;
    // The pixel count goes with the square of the scale, hence the root: 8000 x 8000 with
    // maxPixels 16000000 and no width limit has 64000000 pixels, so the scale is sqrt(0.25) = 0.5
    // and the result 4000 x 4000.
    if (maxPixels > 0 && pixels > double(maxPixels))
        scale *= std::sqrt(double(maxPixels) / pixels);
    // A picture within both limits keeps its size; nothing is enlarged.
    if (scale >= 1.0)
        return size;
    // Fractions are cut off, and the floor of 1 keeps a thin picture from vanishing: 10000 x 3 at
    // maxWidth 100 would otherwise get a height of 0.
    return QSize(qMax(1, int(size.width() * scale)), qMax(1, int(size.height() * scale)));
}

QImage ScaledImageReader::read(const QString &path, int maxWidth, qint64 maxDecodedPixels)
{
    QImageReader reader(path);
    const QSize original = reader.size();
    if (!original.isValid())
        return reader.read();
    const QSize target = fittedSize(original, maxWidth, maxDecodedPixels);
    // Widened before the multiplication, since the product of two ints could overflow.
    const qint64 pixels = qint64(original.width()) * original.height();
    const QByteArray format = reader.format().toLower();
    // The bound is compared with the picture's own pixels, not the target's: a picture within it
    // goes through Qt's reader even when it is shown much smaller.
    if (pixels > maxDecodedPixels) {
        if (format == "png")
            return readPngRows(path, target);
        if (format == "bmp")
            return readBmpRows(path, target);
        // Scaled by the decoder itself, never held whole.
        if (format != "jpeg" && format != "jpg") {
            QtLog::warning() << "ScaledImageReader::read - a picture of " << original.width() << " x "
                             << original.height() << " pixels in " << QString::fromLatin1(format)
                             << " is not read whole: " << path;
            return QImage();
        }
    }
    // The scaled size has to be set before read, which decodes with the settings it finds.
    if (target != original)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        QtLog::warning() << "ScaledImageReader::read - " << reader.errorString() << ": " << path;
    return image;
}

namespace {

// Hands libpng its bytes from the QFile given to png_set_read_fn. libpng expects exactly length
// bytes, so a short read ends in png_error, which goes through failPng to the setjmp in
// readPngRows and does not return here.
void readPngData(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<QFile *>(png_get_io_ptr(png));
    if (file->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

// Swallows the warnings, which libpng's default handler prints to stderr.
void warnPng(png_structp, png_const_charp) {}

// Failures are logged by the reader, not printed by the library.
void failPng(png_structp png, png_const_charp)
{
    // An error handler must not return to libpng. The jump makes the setjmp in readPngRows return
    // 1.
    png_longjmp(png, 1);
}

// The rows of the picture averaged into the rows of the target, premultiplied.
struct RowAverager
{
    int sourceWidth;
    int targetWidth;
    std::vector<int> column;          // target column of each source column
    std::vector<quint64> sums;        // per target pixel: r*a, g*a, b*a, a
    std::vector<quint32> counts;      // source pixels in each target pixel

    RowAverager(int source, int target)
        : sourceWidth(source)
        , targetWidth(target)
        , column(size_t(source))
        , sums(size_t(target) * 4)
        , counts(size_t(target))
    {
        // Source column x goes to x * target / source, rounded down: from 10 columns to 4, columns
        // 0 to 2 go to 0, 3 and 4 to 1, 5 to 7 to 2, 8 and 9 to 3. The product is taken in 64
        // bits, as it can exceed an int.
        for (int x = 0; x < source; ++x)
            column[size_t(x)] = int(qint64(x) * target / source);
    }
    // Adds one source row, four bytes a pixel, to the running sums. Several calls before a flush
    // make each target pixel the average of a block of rows and columns.
    void add(const png_byte *row)
    {
        for (int x = 0; x < sourceWidth; ++x) {
            const png_byte *pixel = row + size_t(x) * 4;
            quint64 *sum = &sums[size_t(column[size_t(x)]) * 4];
            const quint32 alpha = pixel[3];
            // Weighted by alpha, so that the hidden colour of a transparent pixel does not tint
            // the average: a transparent green pixel adds 0 to the green sum.
            sum[0] += quint32(pixel[0]) * alpha;
            sum[1] += quint32(pixel[1]) * alpha;
            sum[2] += quint32(pixel[2]) * alpha;
            sum[3] += alpha;
            ++counts[size_t(column[size_t(x)])];
        }
    }
    // Writes the average of the rows added since the last flush and clears the sums for the next
    // target row; out needs room for four bytes per target pixel.
    void flush(uchar *out)
    {
        for (int x = 0; x < targetWidth; ++x) {
            quint64 *sum = &sums[size_t(x) * 4];
            // At least 1, since a target pixel that got no source pixel would divide by zero.
            const quint64 count = qMax<quint64>(1, counts[size_t(x)]);
            // The division by 255 takes the alpha weight back to the range of a byte. One opaque
            // pixel of red 200 and one transparent pixel sum to 51000; 51000 / 255 / 2 = 100,
            // beside an alpha of 255 / 2 = 127: premultiplied, as the image format expects.
            out[size_t(x) * 4 + 0] = uchar(sum[0] / 255 / count);
            out[size_t(x) * 4 + 1] = uchar(sum[1] / 255 / count);
            out[size_t(x) * 4 + 2] = uchar(sum[2] / 255 / count);
            out[size_t(x) * 4 + 3] = uchar(sum[3] / count);
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
            counts[size_t(x)] = 0;
        }
    }
};

} // namespace

// Holds one source row and the target image, not the whole picture. libpng's structs have no
// destructor here, so each return after their creation has to destroy them first.
QImage ScaledImageReader::readPngRows(const QString &path, const QSize &target)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, warnPng);
    if (!png)
        return QImage();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return QImage();
    }
    // Made before the jump point: a failure jumps back here with them whole.
    QImage image;
    std::vector<png_byte> row;
    std::unique_ptr<RowAverager> averager;
    // Returns 0 at first and 1 after a jump from failPng. The jump runs no destructors, so an
    // object that owns memory must not be created between here and a libpng call that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        QtLog::warning() << "ScaledImageReader::readPngRows - not a readable PNG file: " << path;
        return QImage();
    }
    // Must be set before png_read_info, which already reads through it.
    png_set_read_fn(png, &file, readPngData);
    // The picture's own size limits, not libpng's default million rows.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        // Its rows come in seven passes: only a whole decode joins them.
        png_destroy_read_struct(&png, &info, nullptr);
        QtLog::warning() << "ScaledImageReader::readPngRows - an interlaced picture of " << width << " x " << height
                         << " pixels is not read whole: " << path;
        return QImage();
    }
    // These four calls bring the rows to 8-bit RGBA: expand turns palettes, low bit depths and
    // transparency chunks into full bytes, strip_16 cuts 16 bits to 8, gray_to_rgb repeats gray as
    // three colours, and the filler adds an opaque alpha where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Without this, png_get_rowbytes would still give the row size from before the
    // transformations.
    png_read_update_info(png, info);
    // The row buffer and RowAverager both count on four bytes a pixel; a longer row would be
    // written past the buffer's end.
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return QImage();
    }
    image = QImage(target, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return QImage();
    }
    row.resize(size_t(width) * 4);
    averager.reset(new RowAverager(int(width), target.width()));
    int targetRow = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        // Rows are shared out as the columns are: from 9 rows to 3, rows 0 to 2 go to 0. The
        // result never falls as y grows, so a change means that the target row before is complete.
        const int rowOfTarget = int(qint64(y) * target.height() / qint64(height));
        if (rowOfTarget != targetRow) {
            averager->flush(image.scanLine(targetRow));
            targetRow = rowOfTarget;
        }
        averager->add(row.data());
    }
    // No change of row follows the last one, so it is flushed here.
    averager->flush(image.scanLine(targetRow));
    // Reads on to the end chunk: a file cut off after its pixels still fails and gives a null
    // image.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

namespace {

// Puts a number together from bytes stored low byte first, whatever the host's byte order or the
// address's alignment: 36 00 00 00 in hex gives 54.
quint32 bmpWord(const uchar *at)
{
    return quint32(at[0]) | quint32(at[1]) << 8 | quint32(at[2]) << 16 | quint32(at[3]) << 24;
}

} // namespace

// Checks the header against the file before it makes any buffer of the size the header gives, then
// reads one stored row at a time.
QImage ScaledImageReader::readBmpRows(const QString &path, const QSize &target)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    // The file header of 14 bytes and the info header of 40; longer info headers begin with the
    // same fields.
    const QByteArray header = file.read(54);
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    if (header.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bmpWord(bytes + 14) < 40) {
        QtLog::warning() << "ScaledImageReader::readBmpRows - not a readable BMP file: " << path;
        return QImage();
    }
    const quint32 offset = bmpWord(bytes + 10);
    const qint64 width = qint32(bmpWord(bytes + 18));
    // Read as signed, because the sign carries the order of the rows.
    const qint64 signedHeight = qint32(bmpWord(bytes + 22));
    const int bitsPerPixel = bytes[28] | bytes[29] << 8;
    const quint32 compression = bmpWord(bytes + 30);
    const qint64 height = qAbs(signedHeight);
    // Only the plain rows, of colours or of a palette's indexes: others are
    // decoded whole or not at all.
    const bool indexed = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
    if (width <= 0 || height <= 0 || compression != 0 || (bitsPerPixel != 24 && bitsPerPixel != 32 && !indexed)) {
        QtLog::warning() << "ScaledImageReader::readBmpRows - a picture of " << width << " x " << height
                         << " pixels in this kind of BMP is not read whole: " << path;
        return QImage();
    }
    // Rows are padded to whole groups of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 groups, 16 bytes.
    const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
    // The rows the header promises must be in the file: a header that lies
    // gets no buffer of its size.
    if (stride > std::numeric_limits<int>::max() / 4 || qint64(offset) + stride * height > file.size()) {
        QtLog::warning() << "ScaledImageReader::readBmpRows - the file is shorter than its " << width << " x "
                         << height << " pixels: " << path;
        return QImage();
    }
    // Bytes per pixel, 3 or 4; used for colour rows only.
    const int step = bitsPerPixel / 8;
    // The palette follows the header: blue, green, red and a spare byte per
    // colour, as many as the header says (all the indexes can name when it
    // says none); an index past it is black.
    QVector<QRgb> palette;
    if (indexed) {
        const quint32 infoSize = bmpWord(bytes + 14);
        const quint32 named = bmpWord(bytes + 46);
        const int colours = named == 0 || named > (1u << bitsPerPixel) ? 1 << bitsPerPixel : int(named);
        if (!file.seek(14 + qint64(infoSize)))
            return QImage();
        const QByteArray table = file.read(qint64(colours) * 4);
        // The palette has to end before the rows begin: 256 colours after a 40-byte header need an
        // offset of at least 14 + 40 + 1024 = 1078.
        if (table.size() != colours * 4 || 14 + qint64(infoSize) + colours * 4 > qint64(offset)) {
            QtLog::warning() << "ScaledImageReader::readBmpRows - the palette is not whole: " << path;
            return QImage();
        }
        const auto *entry = reinterpret_cast<const uchar *>(table.constData());
        // Filled to the full range of the index, so that palette.at stays within bounds even when
        // the file names fewer colours.
        palette.fill(qRgb(0, 0, 0), 1 << bitsPerPixel);
        for (int i = 0; i < colours; ++i)
            palette[i] = qRgb(entry[i * 4 + 2], entry[i * 4 + 1], entry[i * 4]);
    }
    QImage image(target, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull() || !file.seek(offset))
        return QImage();
    // Rows are stored bottom first unless the height is negative.
    const bool bottomUp = signedHeight > 0;
    QByteArray stored(int(stride), Qt::Uninitialized);
    std::vector<png_byte> row(size_t(width) * 4);
    RowAverager averager(int(width), target.width());
    // No target row yet. A bottom-first file begins with the last one, so the start cannot be 0 as
    // in readPngRows.
    int targetRow = -1;
    for (qint64 i = 0; i < height; ++i) {
        if (file.read(stored.data(), stride) != stride) {
            QtLog::warning() << "ScaledImageReader::readBmpRows - the file ends early: " << path;
            return QImage();
        }
        // Bottom first, the target rows come in falling order. The averager does not mind, as the
        // rows of one target row still follow one another.
        const qint64 y = bottomUp ? height - 1 - i : i;
        const auto *from = reinterpret_cast<const uchar *>(stored.constData());
        for (qint64 x = 0; x < width; ++x) {
            png_byte *pixel = &row[size_t(x) * 4];
            if (indexed) {
                // Indexes packed from the byte's high bits down.
                const qint64 bit = x * bitsPerPixel;
                // With 4 bits a pixel, pixel 2 starts at bit 8: byte 1, shift 4, the high half.
                // Pixel 3 starts at bit 12: byte 1, shift 0, the low half.
                const int index = (from[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & ((1 << bitsPerPixel) - 1);
                const QRgb colour = palette.at(index);
                pixel[0] = png_byte(qRed(colour));
                pixel[1] = png_byte(qGreen(colour));
                pixel[2] = png_byte(qBlue(colour));
            } else {
                // Stored as blue, green, red; the averager takes red first.
                pixel[0] = from[x * step + 2];
                pixel[1] = from[x * step + 1];
                pixel[2] = from[x * step];
            }
            // Opaque throughout: the fourth byte of a 32-bit pixel is not taken as alpha.
            pixel[3] = 0xff;
        }
        const int rowOfTarget = int(y * target.height() / height);
        if (rowOfTarget != targetRow) {
            if (targetRow >= 0)
                averager.flush(image.scanLine(targetRow));
            targetRow = rowOfTarget;
        }
        averager.add(row.data());
    }
    if (targetRow >= 0)
        averager.flush(image.scanLine(targetRow));
    return image;
}
