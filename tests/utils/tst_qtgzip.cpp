/*
 * Compresses byte arrays with QtGzip and checks the result from two sides: the system's gzip
 * program must give the input back, and the header and trailer bytes must hold fixed, known
 * values. The trailer and checksum tests need no outside program, so they still run where gzip is
 * missing and the first test is skipped.
 */
#include "support/TestEnvironment.h"
#include "utils/QtGzip.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TstQtGzip : public QObject
{
    Q_OBJECT

private slots:
    void standardReaderGetsInputBack_data();
    void standardReaderGetsInputBack();
    void trailerHoldsCrcAndLength();
    void crcOfEmptyInputIsZero();
};

namespace {
QByteArray mixedBytes(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // A fixed start value, so the bytes are the same on every call.
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps around by definition. The noise is taken from the top byte, as
        // the low bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        // Half repetitive text, half noise, so deflate uses several block kinds.
        bytes.append(i % 2048 < 1024 ? char('a' + (i % 7)) : char(state >> 24));
    }
    return bytes;
}
} // namespace

void TstQtGzip::standardReaderGetsInputBack_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("abc") << QByteArray("abc");
    // The explicit length is needed because the first zero byte would end a C string.
    QTest::newRow("binary with zeros") << QByteArray("\0\1\2\0\377", 5);
    QTest::newRow("300 KiB mixed") << mixedBytes(300 * 1024);
}

void TstQtGzip::standardReaderGetsInputBack()
{
    QFETCH(QByteArray, input);
    if (QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty())
        QSKIP("gzip is not installed");

    const QByteArray member = QtGzip::compressBytes(input);
    // A gzip member has at least a 10-byte header and an 8-byte trailer.
    QVERIFY(member.size() >= 18);
    QCOMPARE(member.left(4), QByteArray::fromHex("1f8b0800"));
    // The time stamp and the extra flags are zero, so the time of compression leaves no trace in
    // the output.
    QCOMPARE(member.mid(4, 5), QByteArray(5, '\0'));
    QCOMPARE(static_cast<quint8>(member.at(9)), quint8(0x0b));

    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
    QVERIFY(gzip.waitForStarted());
    gzip.write(member);
    // gzip reads until end of file and would not finish without this.
    gzip.closeWriteChannel();
    QVERIFY(gzip.waitForFinished(30000));
    QCOMPARE(gzip.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gzip.exitCode(), 0);
    QCOMPARE(gzip.readAllStandardError(), QByteArray());
    QCOMPARE(gzip.readAllStandardOutput(), input);
}

void TstQtGzip::trailerHoldsCrcAndLength()
{
    // Both numbers are little-endian: CRC 0x352441c2 is stored as c2 41 24 35, followed by the
    // length 3.
    QCOMPARE(QtGzip::compressBytes("abc").right(8), QByteArray::fromHex("c241243503000000"));
    QCOMPARE(QtGzip::compressBytes(QByteArray()).right(8), QByteArray(8, '\0'));
    const QByteArray big = mixedBytes(70000);
    const QByteArray member = QtGzip::compressBytes(big);
    // 70000 = 0x00011170, written little-endian.
    QCOMPARE(member.right(4), QByteArray::fromHex("70110100"));
    QVERIFY(member.size() < big.size());
}

void TstQtGzip::crcOfEmptyInputIsZero()
{
    QCOMPARE(QtGzip::crc32buf(QByteArray()), 0u);
    QCOMPARE(QtGzip::crc32buf("abc"), 0x352441c2u);
    QCOMPARE(QtGzip::crc32buf("123456789"), 0xcbf43926u);
}

QUILLORY_TEST_MAIN_CORE(TstQtGzip)
#include "tst_qtgzip.moc"
