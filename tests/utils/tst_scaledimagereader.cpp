// Pictures read scaled down to what is shown: every PNG form read row by row
// gives the picture the whole decode gives, and nothing larger than the bound
// is ever decoded whole.

#include "support/PngRowsWriter.h"
#include "support/TestEnvironment.h"
#include "utils/image/ScaledImageReader.h"

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>

namespace {

// Blocks of 30 x 30 pixels in four colours (one of them half transparent):
// read at a third of its width, each pixel comes from one block.
QImage scaledReaderBlocks(const QSize &size)
{
    // ARGB32 keeps colour and alpha apart, so the half-transparent blocks keep their full colour
    // values until a test converts the picture to another format.
    QImage picture(size, QImage::Format_ARGB32);
    const QColor colours[] = {QColor(200, 30, 40), QColor(20, 160, 60), QColor(30, 40, 220, 128),
                              QColor(250, 250, 250)};
    for (int y = 0; y < size.height(); ++y) {
        // The colour index grows by one per block to the right and per block down, so neighbouring
        // blocks differ. Pixel (35, 65) gives 35 / 30 + 65 / 30 = 1 + 2 = 3, the light grey.
        for (int x = 0; x < size.width(); ++x)
            picture.setPixelColor(x, y, colours[(x / 30 + y / 30) % 4]);
    }
    return picture;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot its rows from the slot of the same name
// ending in _data. The column names there must match the QFETCH names, and their types must agree
// too.
class TstScaledImageReader : public QObject
{
    Q_OBJECT

private slots:
    void fittedSize_data();
    void fittedSize();
    void rowByRowReadMatchesTheWholeDecode_data();
    void rowByRowReadMatchesTheWholeDecode();
    void tooLargeToDecodeWholeIsNotRead_data();
    void tooLargeToDecodeWholeIsNotRead();
    void damagedPngIsNoPicture();
};

void TstScaledImageReader::fittedSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("fits") << QSize(800, 600) << 1280 << qint64(1 << 24) << QSize(800, 600);
    // Only the width bound matters here: 1500 x 1500 is 2250000 pixels, well under 1 << 24 =
    // 16777216.
    QTest::newRow("too wide") << QSize(15000, 15000) << 1500 << qint64(1 << 24) << QSize(1500, 1500);
    // The width already fits, so the pixel bound decides. 40000000 pixels are ten times too many,
    // both sides shrink by sqrt(0.1) = 0.3162, and rounding down gives 316 x 12649 = 3997084,
    // still within 4000000.
    QTest::newRow("tall and narrow") << QSize(1000, 40000) << 1500 << qint64(4000000) << QSize(316, 12649);
    // Scaling by 1/30 would leave a height of 0, so the height is held at one pixel.
    QTest::newRow("one pixel high") << QSize(30000, 1) << 1000 << qint64(1 << 24) << QSize(1000, 1);
    // A default QSize is invalid (-1 x -1) and must come back invalid rather than be scaled.
    QTest::newRow("invalid") << QSize() << 1000 << qint64(1 << 24) << QSize();
}

void TstScaledImageReader::fittedSize()
{
    QFETCH(QSize, size);
    QFETCH(int, maxWidth);
    QFETCH(qint64, maxPixels);
    QFETCH(QSize, fitted);
    QCOMPARE(ScaledImageReader::fittedSize(size, maxWidth, maxPixels), fitted);
}

void TstScaledImageReader::rowByRowReadMatchesTheWholeDecode_data()
{
    // The pixel format travels as an int and is cast back in the test. It decides which kind of
    // file gets saved, while fileFormat serves both as the file suffix and as the writer's format
    // name.
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("fileFormat");
    QTest::newRow("RGB") << int(QImage::Format_RGB32) << QByteArray("png");
    QTest::newRow("RGB with alpha") << int(QImage::Format_ARGB32) << QByteArray("png");
    QTest::newRow("grey") << int(QImage::Format_Grayscale8) << QByteArray("png");
    QTest::newRow("palette") << int(QImage::Format_Indexed8) << QByteArray("png");
    QTest::newRow("16 bits a channel") << int(QImage::Format_RGBA64) << QByteArray("png");
    QTest::newRow("BMP") << int(QImage::Format_RGB32) << QByteArray("bmp");
    QTest::newRow("palette BMP") << int(QImage::Format_Indexed8) << QByteArray("bmp");
    QTest::newRow("two-colour BMP") << int(QImage::Format_Mono) << QByteArray("bmp");
}

void TstScaledImageReader::rowByRowReadMatchesTheWholeDecode()
{
    QFETCH(int, format);
    QFETCH(QByteArray, fileFormat);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("pictures"));
    const QString path = folder + QStringLiteral("/blocks.") + QString::fromLatin1(fileFormat);
    // The conversion may drop alpha, reduce the colours or dither them. That is why the expected
    // pixels are later taken from the saved file and not from the blocks as drawn.
    QImage source = scaledReaderBlocks(QSize(300, 210)).convertToFormat(QImage::Format(format));
    QVERIFY(source.save(path, fileFormat.constData()));
    // What the file holds, decoded whole by the graphics library.
    const QImage whole = QImage(path).convertToFormat(QImage::Format_ARGB32);

    // More pixels than allowed to decode whole: read row by row.
    const QImage read = ScaledImageReader::read(path, 100, 300 * 210 - 1);
    // The width bound of 100 divides both sides by exactly three, so an output pixel stands for a
    // whole 3 x 3 cell. Any other factor would break the mean worked out below.
    QCOMPARE(read.size(), QSize(100, 70));
    const QImage shown = read.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The mean of the 3 x 3 pixels, colours weighted by their alpha.
            double red = 0;
            double green = 0;
            double blue = 0;
            double alpha = 0;
            for (int dy = 0; dy < 3; ++dy) {
                for (int dx = 0; dx < 3; ++dx) {
                    const QColor pixel = whole.pixelColor(x * 3 + dx, y * 3 + dy);
                    // Weighting by alpha keeps transparent pixels from tinting the result. For
                    // nine pixels of (30, 40, 220, 128), red sums to 9 * 30 * 128 = 34560 and
                    // alpha to 1152. That gives 34560 / 1152 = 30 for red and 1152 / 9 = 128 for
                    // alpha.
                    red += pixel.red() * pixel.alpha();
                    green += pixel.green() * pixel.alpha();
                    blue += pixel.blue() * pixel.alpha();
                    alpha += pixel.alpha();
                }
            }
            // A fully transparent cell has no weight to divide by, so it is expected as
            // transparent black.
            const QColor expected = alpha > 0 ? QColor(qRound(red / alpha), qRound(green / alpha), qRound(blue / alpha),
                                                       int(alpha / 9))
                                              : QColor(0, 0, 0, 0);
            const QColor got = shown.pixelColor(x, y);
            // The margins of 3 for colours and 1 for alpha leave room for rounding in the scaling
            // and the format conversions.
            QVERIFY2(qAbs(got.red() - expected.red()) <= 3 && qAbs(got.green() - expected.green()) <= 3
                         && qAbs(got.blue() - expected.blue()) <= 3 && qAbs(got.alpha() - expected.alpha()) <= 1,
                     qPrintable(QStringLiteral("pixel %1,%2: %3 for %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(got.name(QColor::HexArgb), expected.name(QColor::HexArgb))));
        }
    }
    // Within the bound the library's own scaled read gives the same size.
    QCOMPARE(ScaledImageReader::read(path, 100).size(), QSize(100, 70));
    // A bound wider than the picture must not enlarge it.
    QCOMPARE(ScaledImageReader::read(path, 1000).size(), QSize(300, 210));
}

void TstScaledImageReader::tooLargeToDecodeWholeIsNotRead_data()
{
    // Here format names the file type, not the pixel layout as in the test above. The read column
    // tells whether a picture is expected at all.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("interlaced");
    QTest::addColumn<bool>("read");
    QTest::newRow("interlaced PNG") << QByteArray("png") << true << false;
    QTest::newRow("BMP, read row by row") << QByteArray("bmp") << false << true;
    QTest::newRow("JPEG, scaled by its decoder") << QByteArray("jpeg") << false << true;
}

void TstScaledImageReader::tooLargeToDecodeWholeIsNotRead()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, interlaced);
    QFETCH(bool, read);
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("pictures")) + QStringLiteral("/big.")
        + QString::fromLatin1(format);
    // RGB888 holds three bytes a pixel with no alpha, which is the row layout handed to the PNG
    // writer below.
    const QImage source = scaledReaderBlocks(QSize(600, 420)).convertToFormat(QImage::Format_RGB888);
    // QImage::save has no parameter for interlacing, so the interlaced file is written row by row
    // through PngRowsWriter.
    if (interlaced) {
        QVERIFY(PngRowsWriter::write(path, 600, 420, true, [&source](int y, unsigned char *row) {
            // Copies 600 * 3 = 1800 bytes, the pixels of one row, so the target row must have room
            // for that many.
            memcpy(row, source.constScanLine(y), 600 * 3);
        }));
    } else {
        QVERIFY(source.save(path, format.constData()));
    }
    // Readable as a whole by the library.
    QCOMPARE(QImage(path).size(), QSize(600, 420));
    // The file has 252000 pixels against a bound of 10000. Fitting the width alone would give 150
    // x 105 = 15750, still too many, so a picture that is read has to shrink further.
    const QImage image = ScaledImageReader::read(path, 150, 10000);
    QCOMPARE(!image.isNull(), read);
    if (read)
        QVERIFY(image.width() <= 150 && qint64(image.width()) * image.height() <= 10000);
}

void TstScaledImageReader::damagedPngIsNoPicture()
{
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("pictures")) + QStringLiteral("/cut.png");
    QVERIFY(scaledReaderBlocks(QSize(300, 210)).save(path, "PNG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Half the file leaves the start of the PNG intact while its later data is gone, so the damage
    // only shows during reading. The bound of 1000 pixels below is far under the picture's 63000,
    // and the result must be null, not a partly filled picture.
    QVERIFY(file.resize(file.size() / 2));
    file.close();
    QVERIFY(ScaledImageReader::read(path, 100, 1000).isNull());
}

QUILLORY_TEST_MAIN_CORE(TstScaledImageReader)
#include "tst_scaledimagereader.moc"
