// A document's file read as an editor opens it, piece by piece: the same
// text, form and state as the file's bytes read whole give, wherever the
// pieces end (in a character, between a carriage return and its line feed,
// inside the byte-order mark).

#include "support/TestEnvironment.h"
#include "core/files/DocumentFileContent.h"
#include "core/files/FileUtils.h"

#include <QtTest>

// No expected text is written down: the piecewise reader and the whole-file helpers work on the
// same file, and their results must agree. A new case therefore needs only its bytes as a row.
class TstDocumentFileContent : public QObject
{
    Q_OBJECT

private slots:
    void readInPiecesAsWhole_data();
    void readInPiecesAsWhole();
    void missingFile();
};

void TstDocumentFileContent::readInPiecesAsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The characters take two, three and four bytes, so small pieces cut through them; with pieces
    // of three bytes the last one is split wherever it starts.
    const QByteArray lines = "# Title\n\nA line with \xC3\xA9 and \xE2\x82\xAC and \xF0\x9F\x98\x80.\n";
    QTest::addRow("line feeds") << lines.repeated(5);
    // replace() works in place, so it gets a copy of the constant.
    QTest::addRow("carriage return and line feed") << QByteArray(lines).replace("\n", "\r\n").repeated(5);
    QTest::addRow("line feeds more than the others") << QByteArray("one\r\ntwo\nthree\nfour\r\n");
    QTest::addRow("as many of each") << QByteArray("one\r\ntwo\n");
    QTest::addRow("lone carriage returns") << QByteArray("one\rtwo\r\rthree\r\n").repeated(3);
    QTest::addRow("carriage return at the start") << QByteArray("\r\nthen a line\n");
    QTest::addRow("line feed first") << QByteArray("\nand a line\r\n");
    QTest::addRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + lines;
    QTest::addRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF");
    QTest::addRow("byte-order mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + lines;
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("TAB characters") << QByteArray("\tindented\n\t\tmore\n");
    QTest::addRow("not UTF-8") << lines + "caf\xE9 au lait\n" + lines;
    // The first two bytes of a three-byte character, left unfinished by the end of the file and
    // not just by the end of a piece.
    QTest::addRow("character cut at the end") << lines + "\xE2\x82";
    // The size is given because the text holds zero bytes, and a plain literal would end at the
    // first. The literal is in two parts, since the "a" after \xFE would be read as one more hex
    // digit.
    QTest::addRow("UTF-16 byte-order mark") << QByteArray("\xFF\xFE" "a\0b\0", 6);
    QTest::addRow("zero bytes") << QByteArray("a\0b\n", 4);
}

void TstDocumentFileContent::readInPiecesAsWhole()
{
    QFETCH(QByteArray, bytes);
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("filecontent")) + QStringLiteral("/notes.md");
    QVERIFY(TestEnvironment::writeFile(path, bytes));

    // What the bytes read whole give.
    QByteArray whole;
    const DiskFileState wholeState = DiskFileState::read(path, &whole);
    QCOMPARE(whole, bytes);
    bool utf8 = true;
    const QString text = FileUtils::decodeUtf8FileText(bytes, &utf8);

    // Pieces of one byte part every pair, such as \r and \n; two bytes cut the three-byte mark
    // after its second byte, and three end exactly with it.
    for (int pieceBytes : {1, 2, 3, 5, 64, DiskFileState::DEFAULT_PIECE_BYTES}) {
        const DocumentFileContent content = DocumentFileContent::read(path, pieceBytes);
        // The message names the piece size, which the name of the data row does not tell.
        const QByteArray piece = QByteArray::number(pieceBytes);
        QVERIFY2(content.exists(), piece.constData());
        QVERIFY2(content.state.sameBytes(wholeState), piece.constData());
        QVERIFY2(content.state.check(path) == DiskFileState::Unchanged, piece.constData());
        QVERIFY2(content.text == text, piece.constData());
        QVERIFY2(content.utf8 == utf8, piece.constData());
        QVERIFY2(content.byteOrderMark == FileUtils::startsWithUtf8ByteOrderMark(bytes), piece.constData());
        QVERIFY2(content.lineEndings == LineEndings::scan(bytes), piece.constData());
    }
}

void TstDocumentFileContent::missingFile()
{
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("filecontent")) + QStringLiteral("/gone.md");
    const DocumentFileContent content = DocumentFileContent::read(path, 4);
    QVERIFY(!content.exists());
    // A missing file still gives a known state, so isKnown() does not answer whether the file
    // exists; exists() does.
    QVERIFY(content.state.isKnown());
    QVERIFY(content.text.isEmpty());
    // A new document is written in the program's own form.
    QVERIFY(content.byteOrderMark);
    QVERIFY(content.lineEndings.isUniform());
    QCOMPARE(content.lineEndings.mainKind(), LineEndings::Lf);
    QVERIFY(content.utf8);
}

QUILLORY_TEST_MAIN_CORE(TstDocumentFileContent)
#include "tst_documentfilecontent.moc"
