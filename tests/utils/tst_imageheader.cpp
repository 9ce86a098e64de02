// Picture sizes read from file headers, checked against the sizes the
// graphics library's own readers give for the formats it reads.

#include "support/TestEnvironment.h"
#include "utils/files/ImageHeader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtTest>

namespace {

// The picture is one flat colour because only its size matters. The bytes are produced by the
// library's own writer, which makes the rows built from it independent of hand-written headers.
QByteArray encoded(const QSize &size, const char *format)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// Low byte first: 300 is 0x012C and becomes 2C 01. Bits above the lowest sixteen are dropped.
QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + QByteArray(1, char((value >> 8) & 0xFF));
}

QByteArray le24(int value)
{
    return le16(value) + QByteArray(1, char((value >> 16) & 0xFF));
}

// Splitting into halves first keeps each part within a non-negative int, even when the top bit of
// the value is set.
QByteArray le32(quint32 value)
{
    return le16(int(value & 0xFFFF)) + le16(int(value >> 16));
}

// The outer length counts from "WEBP" on, so it is the body plus 12: a body of 18 bytes gives 30,
// in a file of 38 bytes.
QByteArray riff(const QByteArray &chunk, const QByteArray &body)
{
    const QByteArray payload = "WEBP" + chunk + le32(quint32(body.size())) + body;
    return "RIFF" + le32(quint32(payload.size())) + payload;
}

// A JPEG with a large application segment (camera data) before its frame
// header, beyond the first bytes of the file.
QByteArray jpegWithLongPreamble(const QSize &size)
{
    QByteArray bytes = encoded(size, "JPG");
    const int length = 60000;
    // The segment goes in at offset 2, right after the two-byte start marker. Its length field
    // counts its own two bytes but not the marker, hence 59998 bytes of filler for a length of
    // 60000. A reader has to skip by that length to reach the frame header.
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((length >> 8) & 0xFF));
    segment.append(char(length & 0xFF));
    segment.append(QByteArray(length - 2, 'x'));
    bytes.insert(2, segment);
    return bytes;
}

} // namespace

class TstImageHeader : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void missingFile();
};

void TstImageHeader::sizes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");
    // Whether the graphics library reads the format here: then its size must
    // be the same.
    QTest::addColumn<bool>("libraryReads");

    // Width and height differ in each of these rows, so a reader that swaps them fails.
    QTest::newRow("png") << encoded(QSize(37, 19), "PNG") << QSize(37, 19) << true;
    QTest::newRow("jpeg") << encoded(QSize(640, 480), "JPG") << QSize(640, 480) << true;
    QTest::newRow("jpeg, long preamble") << jpegWithLongPreamble(QSize(33, 700)) << QSize(33, 700) << true;
    QTest::newRow("bmp") << encoded(QSize(33, 17), "BMP") << QSize(33, 17) << true;
    // A screen of 300 x 45 holding one pixel: a colour table of two, an
    // image of 1 x 1 and its compressed data.
    QTest::newRow("gif") << QByteArray("GIF89a" + le16(300) + le16(45)
                                       + QByteArray("\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 9)
                                       + QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10)
                                       + QByteArray("\x02\x02\x44\x01\x00\x3B", 6))
                         << QSize(300, 45) << true;
    // The two top bits of each 16-bit field hold a scaling factor, not size. Setting them on the
    // height checks that they are masked off: 0xC12C must still read as 300.
    QTest::newRow("webp, lossy") << riff("VP8 ", QByteArray(3, '\0') + QByteArray("\x9D\x01\x2A", 3) + le16(400)
                                                     + le16(0xC000 | 300) + QByteArray(8, '\0'))
                                 << QSize(400, 300) << false;
    // Both sizes are stored less one in 14 bits each, the height above the width: 199 and 99 stand
    // for 200 x 100.
    QTest::newRow("webp, lossless") << riff("VP8L", QByteArray("\x2F", 1) + le32((199u) | (99u << 14))
                                                        + QByteArray(8, '\0'))
                                    << QSize(200, 100) << false;
    // Here too the sizes are stored less one, but in 24 bits each, so 4999 and 2999 stand for 5000
    // x 3000.
    QTest::newRow("webp, extended") << riff("VP8X", QByteArray(4, '\0') + le24(4999) + le24(2999)
                                                        + QByteArray(8, '\0'))
                                    << QSize(5000, 3000) << false;
    // The declaration and the comment must be passed over to reach the root element. The
    // fractional width 120.4 comes out as 120.
    QTest::newRow("svg, view box") << QByteArray("<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n"
                                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 120.4 80\">"
                                                 "<rect width=\"10\" height=\"10\"/></svg>")
                                   << QSize(120, 80) << true;
    // An inch counts as 90 pixels, so 2 x 1 inches is 180 x 90.
    QTest::newRow("svg, sizes in inches") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" "
                                                        "height=\"1in\"><rect width=\"10\" height=\"10\"/></svg>")
                                          << QSize(180, 90) << true;
    QTest::newRow("svg, sizes in pixels") << QByteArray("\n  <svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" "
                                                        "height=\"32px\"><rect width=\"10\" height=\"10\"/></svg>")
                                          << QSize(64, 32) << true;
    // Absolute sizes win over the view box, which alone would give 30 x 15.
    QTest::newRow("svg, sizes and a view box") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" "
                                                             "height=\"150\" viewBox=\"0 0 30 15\"></svg>")
                                               << QSize(300, 150) << true;
    // A percentage gives no size in pixels, so the view box decides.
    QTest::newRow("svg, relative sizes and a view box")
        << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" "
                      "viewBox=\"0 0 40 20\"></svg>")
        << QSize(40, 20) << false;
    QTest::newRow("svg without sizes") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")
                                       << QSize(-1, -1) << false;
    QTest::newRow("other xml") << QByteArray("<html><body/></html>") << QSize(-1, -1) << false;
    // Twenty bytes cover the signature (8), the chunk's length and type (8) and the width (4), so
    // the height is absent and the width alone must not be reported.
    QTest::newRow("png cut short") << encoded(QSize(37, 19), "PNG").left(20) << QSize(-1, -1) << false;
    QTest::newRow("jpeg cut short") << encoded(QSize(640, 480), "JPG").left(40) << QSize(-1, -1) << false;
    // The length is passed because the literal contains NUL bytes. The width is 0 and the height
    // 5: one zero side is enough to make the size invalid.
    QTest::newRow("png of no pixels") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x05", 24)
                                      << QSize(-1, -1) << false;
    QTest::newRow("text") << QByteArray("not a picture") << QSize(-1, -1) << false;
    QTest::newRow("empty") << QByteArray() << QSize(-1, -1) << false;
}

void TstImageHeader::sizes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    QFETCH(bool, libraryReads);

    // Rows share one path, so the file is truncated to keep a longer earlier picture from leaving
    // a tail. The name has no extension, which leaves the content as the only clue to the format.
    const QString path = TestEnvironment::homePath() + QStringLiteral("/picture");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing flushes the bytes to disk before the path is opened again for reading.
    file.close();

    QCOMPARE(ImageHeader::size(path), expected);
    QCOMPARE(ImageHeader::sizeOf(bytes), expected);
    if (libraryReads)
        QCOMPARE(QImageReader(path).size(), expected);
}

void TstImageHeader::missingFile()
{
    // A file that cannot be opened gives the same invalid size as content that is not recognised.
    QCOMPARE(ImageHeader::size(TestEnvironment::homePath() + QStringLiteral("/no-such-picture.png")), QSize(-1, -1));
}

QUILLORY_TEST_MAIN_CORE(TstImageHeader)
#include "tst_imageheader.moc"
