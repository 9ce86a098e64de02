/*
 * Checks that cross-reference entries, tables and trailers keep their bytes when read and written
 * back, and that edits to a document keep its recorded offsets right. Entries, line ends, tables
 * and trailers are tested on literal bytes; whole documents come from PdfTestFiles, are changed
 * through PdfUtils and then parsed again to compare positions. Slots that use QFETCH get their
 * rows from the slot of the same name ending in _data. Several tests share the table from
 * twoSubsectionTable, and the successful document edits end with verifyOffsets, which relies on
 * isEditable.
 */
#include "PdfTestFiles.h"
#include "support/TestEnvironment.h"
#include "utils/pdf/PdfUtils.h"

#include <QtTest>

// The file-structure layer of the PDF editor: cross-reference records, the
// trailer, and finding, replacing and inserting objects in place.
class TstPdfXref : public QObject
{
    Q_OBJECT

private slots:
    void entryWrittenForm_data();
    void entryWrittenForm();
    void entryReadKeepsItsBytes_data();
    void entryReadKeepsItsBytes();
    void setEolPadsToTwoBytes_data();
    void setEolPadsToTwoBytes();
    void findEol_data();
    void findEol();
    void tableReadsAndWritesBack_data();
    void tableReadsAndWritesBack();
    void tableWithTwoSubsections();
    void recordingObjectShiftsOthers();
    void bytesChangedShiftsOnlyLaterObjects();
    void trailerValues();
    void trailerOnOneLineKeepsItsKeys();
    void replacingObjectKeepsOffsetsRight();
    void insertingObjectAppendsEntry();
    void insertingManyAtOnceGivesSameBytes();
    void unreadableFilesStayUnchanged_data();
    void unreadableFilesStayUnchanged();

private:
    // Kept out of the private slots, because QtTest would run a slot as a test of its own.
    static PdfXrefTable twoSubsectionTable();
};

namespace {
// Builds the entry through its setters, so the line end passes through the padding of setEol
// before it is written.
QByteArray entryBytes(int firstNum, int secondNum, char type, const QByteArray &eol)
{
    PdfXrefEntry entry;
    entry.setFirstNum(firstNum);
    entry.setSecondNum(secondNum);
    entry.setType(type);
    entry.setEol(eol);
    return entry.toByteArray();
}

// Offsets of the objects the table lists, checked against the bytes: every
// in-use entry must point at its own "n 0 obj".
void verifyOffsets(const QByteArray &pdf)
{
    QString reason;
    // The reason is filled in by isEditable and printed on failure. QVERIFY2 returns from this
    // helper only, so the calling test goes on to its next line even when it has been marked as
    // failed.
    QVERIFY2(PdfUtils::isEditable(pdf, &reason), qPrintable(reason));
}
} // namespace

void TstPdfXref::entryWrittenForm_data()
{
    QTest::addColumn<int>("firstNum");
    QTest::addColumn<int>("secondNum");
    QTest::addColumn<char>("type");
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("expected");
    // The fixed layout is ten digits, a space, five digits, a space and the type, 18 bytes in all,
    // then a two-byte line end. A lone LF is written as space and LF, which keeps the entry at 20
    // bytes.
    QTest::newRow("in use, LF") << 1234 << 0 << 'n' << QByteArray("\n") << QByteArray("0000001234 00000 n \n");
    QTest::newRow("free, CR LF") << 0 << 65535 << 'f' << QByteArray("\r\n") << QByteArray("0000000000 65535 f\r\n");
    // The sign makes this number eleven characters wide. The field grows instead of cutting a
    // digit, so this entry is 21 bytes long.
    QTest::newRow("eleven characters written whole")
        << -1000000000 << 0 << 'n' << QByteArray("\r\n") << QByteArray("-1000000000 00000 n\r\n");
}

void TstPdfXref::entryWrittenForm()
{
    QFETCH(int, firstNum);
    QFETCH(int, secondNum);
    QFETCH(char, type);
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, expected);
    QCOMPARE(entryBytes(firstNum, secondNum, type, eol), expected);
}

void TstPdfXref::entryReadKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("firstNum");
    QTest::addColumn<int>("secondNum");
    QTest::addColumn<char>("type");
    QTest::newRow("free generation 65535") << QByteArray("0000000000 65535 f\r\n") << 0 << 65535 << 'f';
    QTest::newRow("space LF") << QByteArray("0000004321 00000 n \n") << 4321 << 0 << 'n';
    // The tail here is four bytes, two spaces and CR LF. Reading must not shorten it to the usual
    // two, or writing the entry back would move every byte after it.
    QTest::newRow("odd tail kept") << QByteArray("0000000017 00000 n  \r\n") << 17 << 0 << 'n';
}

void TstPdfXref::entryReadKeepsItsBytes()
{
    QFETCH(QByteArray, line);
    QFETCH(int, firstNum);
    QFETCH(int, secondNum);
    QFETCH(char, type);
    PdfXrefEntry entry;
    entry.fromByteArray(line);
    QCOMPARE(entry.firstNum(), firstNum);
    QCOMPARE(entry.secondNum(), secondNum);
    QCOMPARE(entry.type(), type);
    // The type sits at index 17, so everything from index 18 on belongs to the line end.
    QCOMPARE(entry.eol(), line.mid(18));
    QCOMPARE(entry.toByteArray(), line);
}

void TstPdfXref::setEolPadsToTwoBytes_data()
{
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("LF") << QByteArray("\n") << QByteArray(" \n");
    QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("\r\n");
}

void TstPdfXref::setEolPadsToTwoBytes()
{
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, stored);
    PdfXrefEntry entry;
    entry.setEol(eol);
    QCOMPARE(entry.eol(), stored);
}

void TstPdfXref::findEol_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << 1 << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("a\nb") << 1 << QByteArray("\n");
    // A CR counts only when an LF follows it. Without a match the result is -1 and the output
    // argument is not written.
    QTest::newRow("lone CR is no end of line") << QByteArray("a\rb") << -1 << QByteArray("untouched");
    QTest::newRow("LF at the start") << QByteArray("\nb") << 0 << QByteArray("\n");
}

void TstPdfXref::findEol()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, position);
    QFETCH(QByteArray, eol);
    // The marker text shows whether findEol wrote to its output argument, which an empty start
    // value would not make as plain.
    QByteArray found("untouched");
    // For CR LF the position is that of the CR: "a\r\nb" gives 1, not 2.
    QCOMPARE(PdfUtils::findEol(bytes, 0, &found), position);
    QCOMPARE(found, eol);
}

void TstPdfXref::tableReadsAndWritesBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF") << QByteArray("xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000074 00000 n \n");
    QTest::newRow("CR LF") << QByteArray("xref\r\n0 3\r\n0000000000 65535 f\r\n0000000015 00000 n\r\n"
                                         "0000000074 00000 n\r\n");
}

void TstPdfXref::tableReadsAndWritesBack()
{
    QFETCH(QByteArray, bytes);
    PdfXrefTable table;
    table.fromByteArray(bytes);
    QCOMPARE(table.xrefSections().size(), 1);
    QCOMPARE(table.xrefSections().first().firstObjId(), 0);
    QCOMPARE(table.xrefSections().first().objCount(), 3);
    QCOMPARE(table.xrefSections().first().xrefEntries().size(), 3);
    // The section starts at object 0, so object 2 is its third entry, with offset 74.
    QCOMPARE(table.findObjectOffset(2), 74);
    QCOMPARE(table.toByteArray(), bytes);
}

PdfXrefTable TstPdfXref::twoSubsectionTable()
{
    PdfXrefTable table;
    // The second header, "7 2", lists objects 7 and 8. Numbers 3 to 6 are in neither section,
    // which gives the tests a gap to look into.
    table.fromByteArray("xref\n0 3\n0000000000 65535 f \n0000000100 00000 n \n0000000200 00000 n \n"
                        "7 2\n0000000300 00000 n \n0000000400 00000 n \n");
    return table;
}

void TstPdfXref::tableWithTwoSubsections()
{
    const PdfXrefTable table = twoSubsectionTable();
    QCOMPARE(table.xrefSections().size(), 2);
    QCOMPARE(table.xrefSections().at(1).firstObjId(), 7);
    QCOMPARE(table.xrefSections().at(1).objCount(), 2);
    // Lookup is relative to the section: 8 - 7 = 1, the second entry there, with offset 400.
    QCOMPARE(table.findObjectOffset(8), 400);
    QCOMPARE(table.findObjectOffset(1), 100);
    // An unlisted number, the free entry 0 and a negative number all give -1, so callers have one
    // value to test for.
    QCOMPARE(table.findObjectOffset(5), -1);
    QCOMPARE(table.findObjectOffset(0), -1);
    QCOMPARE(table.findObjectOffset(-3), -1);
    // The next number follows the highest one listed, 8 + 1 = 9, and does not fill the gap. An
    // empty table gives 1, since object 0 is reserved for the free list.
    QCOMPARE(table.nextObjectId(), 9);
    QCOMPARE(PdfXrefTable().nextObjectId(), 1);
}

void TstPdfXref::recordingObjectShiftsOthers()
{
    PdfXrefTable table = twoSubsectionTable();
    // Arguments are the object number, its offset and its length. Number 9 continues the second
    // section, so it gets an entry there. Offsets past 250 grow by 120: 300 becomes 420 and 400
    // becomes 520, while 100, 200 and the new entry itself stay.
    table.insertObject(9, 250, 120);
    const PdfXrefSection second = table.xrefSections().at(1);
    QCOMPARE(second.objCount(), 3);
    QCOMPARE(second.xrefEntries().at(2).firstNum(), 250);
    QCOMPARE(second.xrefEntries().at(2).eol(), QByteArray(" \n"));
    QCOMPARE(table.findObjectOffset(1), 100);
    QCOMPARE(table.findObjectOffset(2), 200);
    QCOMPARE(table.findObjectOffset(7), 420);
    QCOMPARE(table.findObjectOffset(8), 520);
    // The free entry holds an object number, not an offset.
    QCOMPARE(table.xrefSections().at(0).xrefEntries().at(0).toByteArray(), QByteArray("0000000000 65535 f \n"));

    PdfXrefTable gap = twoSubsectionTable();
    // Number 20 does not follow 8, so no entry is added and the next number stays 9. The bytes
    // still count as inserted: offset 200 moves to 210, and 100 lies before 150 and stays.
    gap.insertObject(20, 150, 10);
    QCOMPARE(gap.xrefSections().at(1).objCount(), 2);
    QCOMPARE(gap.nextObjectId(), 9);
    QCOMPARE(gap.findObjectOffset(2), 210);
    QCOMPARE(gap.findObjectOffset(1), 100);
}

void TstPdfXref::bytesChangedShiftsOnlyLaterObjects()
{
    PdfXrefTable table = twoSubsectionTable();
    // The comparison is strict. An object that starts exactly at the changed position has grown in
    // place and keeps its offset of 200, while 300 becomes 310.
    table.applyBytesChanged(200, 10);
    QCOMPARE(table.findObjectOffset(2), 200);
    QCOMPARE(table.findObjectOffset(1), 100);
    QCOMPARE(table.findObjectOffset(7), 310);

    PdfXrefTable next = twoSubsectionTable();
    // One byte earlier, the change lies before the object at 200, so that one moves to 210.
    next.applyBytesChanged(199, 10);
    QCOMPARE(next.findObjectOffset(2), 210);
}

void TstPdfXref::trailerValues()
{
    PdfTrailer trailer;
    trailer.fromByteArray("trailer\n<<\n/Size 12 \n/Info 11 0 R\n/Root 1 0 R\n>>\n");
    QCOMPARE(trailer.size(), 12);
    QCOMPARE(trailer.root(), 1);
    QCOMPARE(trailer.info(), 11);
    trailer.setSize(13);
    trailer.setRoot(4);
    // Writing a number also takes the blank after the old one, so "/Size 12 " becomes "/Size 13".
    // Root changes its object number and keeps "0 R", and the untouched Info line keeps its bytes.
    QCOMPARE(trailer.toByteArray(), QByteArray("trailer\n<<\n/Size 13\n/Info 11 0 R\n/Root 4 0 R\n>>\n"));

    PdfTrailer bare;
    bare.fromByteArray("trailer\n<<\n/Size 3\n>>\n");
    QCOMPARE(bare.root(), -1);
    QCOMPARE(bare.info(), -1);
    // Setting a key the trailer lacks adds nothing; the bytes come back as they were read.
    bare.setInfo(5);
    QCOMPARE(bare.toByteArray(), QByteArray("trailer\n<<\n/Size 3\n>>\n"));
}

void TstPdfXref::trailerOnOneLineKeepsItsKeys()
{
    PdfTrailer trailer;
    trailer.fromByteArray("trailer << /Size 12 /Root 1 0 R >>\n");
    QCOMPARE(trailer.size(), 12);
    trailer.setSize(13);
    // The blank after the old size is dropped here too. The slash of the next key still separates
    // the two, so Root stays readable.
    QCOMPARE(trailer.toByteArray(), QByteArray("trailer << /Size 13/Root 1 0 R >>\n"));
    QCOMPARE(trailer.root(), 1);
}

void TstPdfXref::replacingObjectKeepsOffsetsRight()
{
    for (const QByteArray &eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        QByteArray pdf = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(2), eol);
        verifyOffsets(pdf);
        const PdfXrefTable before = PdfUtils::parseXrefTable(pdf);
        const int infoOffset = before.findObjectOffset(2);
        QByteArray info = PdfUtils::parseObjectByteArray(pdf, infoOffset);
        QVERIFY(info.startsWith("2 0 obj") && info.endsWith("endobj"));
        // Makes the object ten bytes longer, which is the 10 in the checks below. Were the text
        // not found, those checks would fail.
        info.replace("/Creator (old)", "/Creator (0123456789old)");

        PdfUtils::updateObject(pdf, infoOffset, info);
        const PdfXrefTable after = PdfUtils::parseXrefTable(pdf);
        QCOMPARE(after.byteOffset(), before.byteOffset() + 10);
        QCOMPARE(after.findObjectOffset(1), before.findObjectOffset(1));
        QCOMPARE(after.findObjectOffset(2), infoOffset);
        // Objects 3 to 5 lie behind the changed one and move by ten. Object 1 lies before it, and
        // object 2 still starts where it did.
        for (int id = 3; id <= 5; ++id)
            QCOMPARE(after.findObjectOffset(id), before.findObjectOffset(id) + 10);
        // The number after startxref must follow the moved table, or a reader would look for the
        // table ten bytes too early.
        QVERIFY(pdf.contains("startxref" + eol + QByteArray::number(after.byteOffset()) + eol));
        QCOMPARE(PdfUtils::parseObjectByteArray(pdf, infoOffset), info);
        verifyOffsets(pdf);
    }
}

void TstPdfXref::insertingObjectAppendsEntry()
{
    QByteArray pdf = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(1));
    const int oldXref = PdfUtils::findXrefOffset(pdf);
    // There is no line end after endobj. insertObject adds CR LF to the caller's own array, so
    // object.size() below includes those two bytes.
    QByteArray object("5 0 obj\n<< /Kind /Test >>\nendobj");
    PdfUtils::insertObject(pdf, 5, object);
    QCOMPARE(object, QByteArray("5 0 obj\n<< /Kind /Test >>\nendobj\r\n"));
    const PdfXrefTable table = PdfUtils::parseXrefTable(pdf);
    // The new object takes the place where the table began, and the table moves back by the
    // object's length.
    QCOMPARE(table.findObjectOffset(5), oldXref);
    QCOMPARE(table.byteOffset(), oldXref + object.size());
    // Size is the highest object number plus one, 5 + 1 = 6.
    QCOMPARE(PdfUtils::parseTrailer(pdf).size(), 6);
    QCOMPARE(pdf.mid(oldXref, object.size()), object);
    verifyOffsets(pdf);
}

void TstPdfXref::insertingManyAtOnceGivesSameBytes()
{
    const QByteArray original = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(3), "\r\n");
    QList<QByteArray> objects;
    // Values run from 777 to 1221, so the objects differ in length and a fixed step between
    // offsets would not pass.
    for (int id = 7; id < 12; ++id)
        objects.append(QByteArray::number(id) + " 0 obj\r\n<< /N " + QByteArray::number(id * 111) + " >>\r\nendobj");

    QByteArray oneByOne = original;
    for (int i = 0; i < objects.size(); ++i) {
        // Works on a copy, because insertObject changes the array it is given and the list is
        // needed again for insertObjects.
        QByteArray object = objects.at(i);
        PdfUtils::insertObject(oneByOne, 7 + i, object);
    }
    QByteArray atOnce = original;
    // Takes only the first number; the list order gives the rest, 7 to 11, so Size becomes 12.
    PdfUtils::insertObjects(atOnce, 7, objects);
    QCOMPARE(atOnce, oneByOne);
    QCOMPARE(PdfUtils::parseTrailer(atOnce).size(), 12);
    verifyOffsets(atOnce);
}

void TstPdfXref::unreadableFilesStayUnchanged_data()
{
    QTest::addColumn<QByteArray>("pdf");
    const QByteArray good = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(1));
    QTest::newRow("empty") << QByteArray();
    // The number 9 points at "1 0 obj", right after the nine-byte header line. A plain search for
    // "xref" would match inside startxref.
    QTest::newRow("only the xref of startxref")
        << QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\nstartxref\n9\n%%EOF\n");
    QTest::newRow("truncated before the table") << good.left(good.indexOf("xref"));
    QTest::newRow("no trailer") << good.left(good.indexOf("trailer")) + "startxref\n0\n%%EOF\n";
}

void TstPdfXref::unreadableFilesStayUnchanged()
{
    QFETCH(QByteArray, pdf);
    const QByteArray original = pdf;
    QVERIFY(!PdfUtils::isEditable(pdf));
    QCOMPARE(PdfUtils::parseXrefTable(pdf).byteOffset(), -1);
    QCOMPARE(PdfUtils::parseXrefTable(pdf).findObjectOffset(1), -1);
    QByteArray object("9 0 obj\n<< >>\nendobj\n");
    // Each edit below must leave the file alone, even when it is handed a usable table or an
    // offset that exists in some of the rows.
    PdfUtils::insertObject(pdf, 9, object);
    PdfUtils::updateXrefTable(pdf, twoSubsectionTable());
    PdfUtils::updateStartXref(pdf, -1);
    PdfUtils::updateObject(pdf, -1, object);
    PdfUtils::updateObject(pdf, 9, object);
    QCOMPARE(pdf, original);
    // The -1 that stands for "not found" must not end up in the file as an offset.
    QVERIFY(!pdf.contains("startxref\n-1"));
}

QUILLORY_TEST_MAIN_CORE(TstPdfXref)
#include "tst_pdfxref.moc"
