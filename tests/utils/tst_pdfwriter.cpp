/*
 * Checks the writing side of PdfUtils, from the encoding of strings and dates to complete edits of
 * files. The in-memory tests follow the order the functions need: number the bookmark items, add
 * their objects, then name the root in the catalog. The file tests let Qt write a PDF, stamp it,
 * and have qpdf and pdfinfo read the result; they are skipped where these tools are not installed.
 * The last group feeds files that cannot be edited and disks that refuse to write, and requires
 * the old bytes to remain.
 */
#include "PdfTestFiles.h"
#include "support/FailingDisk.h"
#include "support/TestEnvironment.h"
#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtTest>

// Document information and bookmarks written into PDF files, checked by the
// bytes and by Debian's qpdf and pdfinfo.
class TstPdfWriter : public QObject
{
    Q_OBJECT

private slots:
    void encodeString_data();
    void encodeString();
    void encodeDateTime_data();
    void encodeDateTime();
    void outlineNumberingAndObjects();
    void outlineInOnePassMatchesOneByOne();
    void rootWithoutChildren();
    void infoUpdateAddsNoEntry();
    void qtFileGetsInfoAndBookmarks_data();
    void qtFileGetsInfoAndBookmarks();
    void stampingTwiceKeepsCreatorAndTakesLaterDate();
    void filesNotUnderstoodStayByteForByte_data();
    void filesNotUnderstoodStayByteForByte();
    void emptyArrayIsNeverWritten();
    void failingDiskKeepsPdf_data();
    void failingDiskKeepsPdf();

private:
    bool haveTools();
};

namespace {
using Item = std::shared_ptr<PdfOutlineItem>;

Item makeRoot()
{
    return std::make_shared<PdfOutlineItem>(QString(), 0, QPointF());
}

Item addChild(const Item &parent, const QString &title, int page, const QPointF &position)
{
    auto item = std::make_shared<PdfOutlineItem>(title, page, position);
    PdfOutlineItem::appendChild(parent, item);
    return item;
}

// Root, three headings, the second with one sub-heading.
Item headingTree(int page1, int page2, int page3)
{
    Item root = makeRoot();
    addChild(root, QStringLiteral("Introduction"), page1, QPointF(72, 770));
    Item second = addChild(root, QStringLiteral("Über (Grün)"), page2, QPointF(72, 745.5));
    addChild(second, QStringLiteral("Details"), page2, QPointF(90, 400));
    addChild(root, QStringLiteral("Ending"), page3, QPointF(0, 0));
    return root;
}

// Objects 1 .. 11: catalog, information, a page tree of three pages (3 .. 6)
// and five plain objects.
QByteArray elevenObjects()
{
    QList<QByteArray> bodies = PdfTestFiles::flatPageTree(3);
    for (int i = 0; i < 5; ++i)
        bodies.append("<< /Filler " + QByteArray::number(i) + " >>");
    return PdfTestFiles::handMade(bodies);
}

// Parses the cross-reference table anew on each call, so it finds the object after an edit has
// moved it. The result runs from the object's number to "endobj".
QByteArray objectOf(const QByteArray &pdf, int objectId)
{
    return PdfUtils::parseObjectByteArray(pdf, PdfUtils::parseXrefTable(pdf).findObjectOffset(objectId));
}

// The marker text keeps a failed read apart from a file that is really empty, which one of the
// tests below uses as its input.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check in here returns from this helper alone: the test is marked as failed, but its
// next lines still run.
void pdfwriterWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Picks one value from pdfinfo's lines of the form "Pages:   3", which gives "3". The multiline
// option lets the pattern start at any line, and a field that is not printed gives an empty
// string.
QString pdfinfoField(const QByteArray &output, const QString &field)
{
    const QRegularExpression pattern(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return pattern.match(QString::fromUtf8(output)).captured(1).trimmed();
}

const QString CREATOR = QStringLiteral("Quillory 1.3.12");
} // namespace

bool TstPdfWriter::haveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

void TstPdfWriter::encodeString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Empty text gives no bytes at all, not even the byte order mark.
    QTest::newRow("empty") << QString() << QByteArray();
    // The lengths are given because the literals contain zero bytes, at which a plain conversion
    // would stop. The literal is split after each \x00, as the compiler would otherwise read the
    // letters "a", "b" and "c" as further hex digits.
    QTest::newRow("abc") << QStringLiteral("abc") << QByteArray("\xFE\xFF\x00" "a\x00" "b\x00" "c", 8);
    QTest::newRow("parenthesis") << QStringLiteral("(") << QByteArray("\xFE\xFF\x00\\(", 5);
    // U+5C41 has 5C as its high byte, which is the code of a backslash. Escaping works on the
    // encoded bytes and not on characters, so this byte is doubled as well.
    QTest::newRow("backslash as a high byte") << QString(QChar(0x5C41))
                                              << QByteArray("\xFE\xFF\\\x5C\x41", 5);
    // U+1F600 becomes the two units D83D and DE00, each written high byte first.
    QTest::newRow("surrogate pair stays two units")
        << QString::fromUcs4(U"\U0001F600") << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00", 6);
}

void TstPdfWriter::encodeString()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(PdfUtils::encodeString(text), bytes);
}

void TstPdfWriter::encodeDateTime_data()
{
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("UTC") << 0 << QByteArray("D:20261213152321Z");
    QTest::newRow("one hour east") << 3600 << QByteArray("D:20261213152321+01'00'");
    // The offset is -16200 seconds. The sign is written apart from the digits, so it reads as
    // minus 4 hours and 30 minutes, not as minus 5 hours plus 30 minutes.
    QTest::newRow("four and a half hours west") << -(4 * 3600 + 1800) << QByteArray("D:20261213152321-04'30'");
}

void TstPdfWriter::encodeDateTime()
{
    QFETCH(int, offsetSeconds);
    QFETCH(QByteArray, expected);
    // A fixed offset makes the result independent of the time zone of the machine that runs the
    // test.
    const QDateTime time(QDate(2026, 12, 13), QTime(15, 23, 21), Qt::OffsetFromUTC, offsetSeconds);
    QCOMPARE(PdfUtils::encodeDateTime(time), expected);
}

void TstPdfWriter::outlineNumberingAndObjects()
{
    QByteArray pdf = elevenObjects();
    Item root = headingTree(1, 2, 9);
    int nextId = -1;
    PdfUtils::assignIdToOutlineItem(pdf, root, &nextId);
    // The file has 11 objects, so the root becomes 12. The items follow depth first, with the
    // sub-heading (15) before the last heading (16), and nextId is left at 17, the next number
    // free.
    QCOMPARE(nextId, 17);
    QCOMPARE(root->objectId, 12);
    QCOMPARE(root->first->objectId, 13);
    QCOMPARE(root->first->next->objectId, 14);
    QCOMPARE(root->first->next->first->objectId, 15);
    QCOMPARE(root->last->objectId, 16);
    // The count covers descendants at every level: three headings and one sub-heading.
    QCOMPARE(root->count(), 4);

    const std::shared_ptr<PdfPageNode> pageTree = PdfUtils::parsePageTree(pdf);
    PdfUtils::addOutlineItem(pdf, pageTree, root);
    PdfUtils::updateCatalog(pdf, root->objectId, QStringLiteral("UseOutlines"));
    QString reason;
    QVERIFY2(PdfUtils::isEditable(pdf, &reason), qPrintable(reason));
    // /Size is the highest object number plus one, here 16 + 1.
    QCOMPARE(PdfUtils::parseTrailer(pdf).size(), 17);
    QVERIFY(objectOf(pdf, 1).endsWith("/Outlines 12 0 R\r\n/PageMode /UseOutlines\r\n>>\nendobj"));

    QCOMPARE(objectOf(pdf, 12), QByteArray("12 0 obj\r\n<<\r\n /First 13 0 R\r\n /Last 16 0 R\r\n /Count 4\r\n>>\r\nendobj"));
    // /Next names 16 and not 15, because 15 is the child of this item and not its sibling. Page 2
    // of the file is object 5, which is what the destination names; the 0 at its end leaves the
    // reader's zoom unchanged.
    QCOMPARE(objectOf(pdf, 14), QByteArray("14 0 obj\r\n<<\r\n /Parent 12 0 R\r\n /Title (")
                                    + PdfUtils::encodeString(QStringLiteral("Über (Grün)"))
                                    + ")\r\n /First 15 0 R\r\n /Last 15 0 R\r\n /Count 1\r\n /Prev 13 0 R\r\n"
                                      " /Next 16 0 R\r\n /Dest [5 0 R /XYZ 72 745.5 0]\r\n>>\r\nendobj");
    const QByteArray sub = objectOf(pdf, 15);
    QVERIFY(sub.contains(" /Parent 14 0 R\r\n"));
    // An only child without children of its own has none of these links. The entries are left out,
    // as a reference to object 0 would not lead anywhere.
    QVERIFY(!sub.contains("/Prev") && !sub.contains("/Next") && !sub.contains("/First"));
    QVERIFY(sub.contains(" /Dest [5 0 R /XYZ 90 400 0]\r\n"));
    QVERIFY(objectOf(pdf, 13).contains(" /Dest [4 0 R /XYZ 72 770 0]\r\n"));
    // Page 9 does not exist: no destination rather than one naming object 0.
    const QByteArray ending = objectOf(pdf, 16);
    QVERIFY(ending.contains(" /Prev 14 0 R\r\n"));
    QVERIFY(!ending.contains("/Dest"));
}

// addOutlineItem() adds the objects of a whole tree together. The result must be the same bytes as
// inserting one object after another, so any change to either way has to be matched in the other.
void TstPdfWriter::outlineInOnePassMatchesOneByOne()
{
    const QByteArray original = elevenObjects();
    Item root = headingTree(1, 3, 2);
    int nextId = 0;
    PdfUtils::assignIdToOutlineItem(original, root, &nextId);
    const std::shared_ptr<PdfPageNode> pageTree = PdfUtils::parsePageTree(original);

    QByteArray oneByOne = original;
    // This is the depth-first order in which the items were numbered, so the objects are inserted
    // by rising object number.
    const QList<Item> order = {root, root->first, root->first->next, root->first->next->first, root->last};
    for (const Item &item : order) {
        // The page tree is needed to turn an item's page number into the object number in its
        // destination.
        QByteArray object = item->toByteArray(pageTree);
        PdfUtils::insertObject(oneByOne, item->objectId, object);
    }
    QByteArray atOnce = original;
    PdfUtils::addOutlineItem(atOnce, pageTree, root);
    QCOMPARE(atOnce, oneByOne);
}

void TstPdfWriter::rootWithoutChildren()
{
    QByteArray pdf = elevenObjects();
    Item root = makeRoot();
    int nextId = -1;
    PdfUtils::assignIdToOutlineItem(pdf, root, &nextId);
    PdfUtils::addOutlineItem(pdf, PdfUtils::parsePageTree(pdf), root);
    PdfUtils::updateCatalog(pdf, root->objectId, QStringLiteral("UseOutlines"));
    // Without children the dictionary stays empty: no /First, /Last or /Count. The object is still
    // written, and the catalog may therefore name it.
    QCOMPARE(objectOf(pdf, 12), QByteArray("12 0 obj\r\n<<\r\n>>\r\nendobj"));
    QVERIFY(objectOf(pdf, 1).contains("/Outlines 12 0 R\r\n/PageMode /UseOutlines\r\n"));

    // Bookmarks that are not in the file are never named by the catalog.
    QByteArray other = elevenObjects();
    const QByteArray before = other;
    // Number 40 lies beyond the 11 objects of this file, so the update changes nothing.
    PdfUtils::updateCatalog(other, 40, QStringLiteral("UseOutlines"));
    QCOMPARE(other, before);
}

void TstPdfWriter::infoUpdateAddsNoEntry()
{
    // The information dictionary is given by hand with /Creator as its single entry. The producer
    // and the date have nothing to replace, and their updates must neither add them nor break the
    // file.
    QByteArray pdf = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(1), "\n",
                                            "<<\n/Type /Catalog\n/Pages 3 0 R\n>>", "<<\n/Creator (old)\n>>");
    PdfUtils::updateCreator(pdf, CREATOR);
    PdfUtils::updateProducer(pdf, CREATOR);
    PdfUtils::updateCreationDate(pdf);
    const PdfInfoObject info = PdfUtils::parseInfoObject(pdf);
    QCOMPARE(info.creator(), PdfUtils::encodeString(CREATOR));
    QVERIFY(!info.toByteArray().contains("/Producer"));
    QVERIFY(!info.toByteArray().contains("/CreationDate"));
    QVERIFY(PdfUtils::isEditable(pdf));
}

void TstPdfWriter::qtFileGetsInfoAndBookmarks_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 1;
    QTest::newRow("three pages") << 3;
}

void TstPdfWriter::qtFileGetsInfoAndBookmarks()
{
    QFETCH(int, pages);
    if (!haveTools())
        QSKIP("qpdf and pdfinfo are not installed");
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/doc.pdf");
    QVERIFY(PdfTestFiles::writeQtPdf(path, pages));

    // Keeps the headings on pages that exist: with one page they all point at page 1, with three
    // pages at pages 1, 2 and 3.
    const int page2 = qMin(2, pages);
    const int page3 = qMin(3, pages);
    Item root = headingTree(1, page2, page3);
    QString error;
    QVERIFY2(PdfUtils::updateInfoAndOutlineInFile(path, CREATOR, root, &error), qPrintable(error));

    int exitCode = -1;
    const QByteArray info = PdfTestFiles::runTool(QStringLiteral("pdfinfo"), {path}, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(pdfinfoField(info, QStringLiteral("Creator")), CREATOR);
    QCOMPARE(pdfinfoField(info, QStringLiteral("Producer")), CREATOR);
    // The title was in the file before the edit. Finding it unchanged shows that the new values
    // did not disturb their neighbours, and its parentheses that escapes are still read correctly.
    QCOMPARE(pdfinfoField(info, QStringLiteral("Title")), QStringLiteral("Fixture (pages)"));
    QCOMPARE(pdfinfoField(info, QStringLiteral("Pages")), QString::number(pages));

    const QByteArray check = PdfTestFiles::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    // qpdf returns a code other than 0 for warnings too, so this also rejects a file that qpdf had
    // to repair while reading.
    QVERIFY2(exitCode == 0, check.constData());
    QVERIFY2(check.contains("No syntax or stream encoding errors found"), check.constData());

    const QByteArray json = PdfTestFiles::runTool(
        QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path}, &exitCode);
    QCOMPARE(exitCode, 0);
    const QJsonArray outlines = QJsonDocument::fromJson(json).object().value(QStringLiteral("outlines")).toArray();
    QCOMPARE(outlines.size(), 3);
    // qpdf reports the target of a bookmark as a page position that starts at 1, so it can be
    // compared directly with the page numbers given to headingTree().
    const auto titleAndPage = [](const QJsonValue &value) {
        const QJsonObject item = value.toObject();
        return qMakePair(item.value(QStringLiteral("title")).toString(),
                         item.value(QStringLiteral("destpageposfrom1")).toInt());
    };
    QCOMPARE(titleAndPage(outlines.at(0)), qMakePair(QStringLiteral("Introduction"), 1));
    QCOMPARE(titleAndPage(outlines.at(1)), qMakePair(QStringLiteral("Über (Grün)"), page2));
    QCOMPARE(titleAndPage(outlines.at(2)), qMakePair(QStringLiteral("Ending"), page3));
    const QJsonArray kids = outlines.at(1).toObject().value(QStringLiteral("kids")).toArray();
    QCOMPARE(kids.size(), 1);
    QCOMPARE(titleAndPage(kids.at(0)), qMakePair(QStringLiteral("Details"), page2));

    const QByteArray catalog = PdfUtils::parseCatalogObject(readFile(path)).toByteArray();
    QVERIFY(catalog.contains("/PageMode /UseOutlines"));
    // The file edit writes the object numbers into the tree it was given, so the caller can read
    // the root's number from it afterwards.
    QCOMPARE(PdfUtils::parseCatalogObject(readFile(path)).outlines(), root->objectId);
}

void TstPdfWriter::stampingTwiceKeepsCreatorAndTakesLaterDate()
{
    if (!haveTools())
        QSKIP("qpdf and pdfinfo are not installed");
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/twice.pdf");
    QVERIFY(PdfTestFiles::writeQtPdf(path, 2));
    // The first stamp replaces what Qt wrote. The second one then has to find and replace values
    // that are already in the encoded form, with its escapes and zero bytes.
    QVERIFY(PdfUtils::updateInfoInFile(path, CREATOR));
    const QByteArray first = readFile(path);

    // The two times enclose the second stamp. Encoded dates have a fixed width and run from the
    // year down to the second, so with the same zone offset comparing their bytes compares the
    // times.
    const QByteArray before = PdfUtils::encodeDateTime(QDateTime::currentDateTime());
    QVERIFY(PdfUtils::updateInfoInFile(path, CREATOR));
    const QByteArray after = PdfUtils::encodeDateTime(QDateTime::currentDateTime());
    const QByteArray second = readFile(path);

    const PdfInfoObject info = PdfUtils::parseInfoObject(second);
    QCOMPARE(info.creator(), PdfUtils::parseInfoObject(first).creator());
    QCOMPARE(info.producer(), PdfUtils::encodeString(CREATOR));
    QVERIFY2(info.creationDate() >= before && info.creationDate() <= after, info.creationDate().constData());
    // The second stamp replaces each value with one of equal length, so a different size would
    // mean that something was added rather than replaced.
    QCOMPARE(second.size(), first.size());

    int exitCode = -1;
    const QByteArray check = PdfTestFiles::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    QVERIFY2(exitCode == 0, check.constData());
}

void TstPdfWriter::filesNotUnderstoodStayByteForByte_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("cross-reference stream") << QStringLiteral("xref stream");
    QTest::newRow("empty file") << QStringLiteral("empty");
    QTest::newRow("truncated file") << QStringLiteral("truncated");
    QTest::newRow("cyclic page tree") << QStringLiteral("cycle");
    QTest::newRow("table pointing at the wrong place") << QStringLiteral("bad offset");
}

void TstPdfWriter::filesNotUnderstoodStayByteForByte()
{
    QFETCH(QString, kind);
    if (!haveTools())
        QSKIP("qpdf and pdfinfo are not installed");
    const QString dir = TestEnvironment::makeTempDir();
    const QString source = dir + QStringLiteral("/source.pdf");
    const QString path = dir + QStringLiteral("/target.pdf");
    QVERIFY(PdfTestFiles::writeQtPdf(source, 2));
    const QByteArray good = readFile(source);

    if (kind == QLatin1String("xref stream")) {
        int exitCode = -1;
        // Object streams require a cross-reference stream in place of the plain table. The check
        // below looks for "xref" at the start of a line, since "startxref" is present in both
        // kinds of file.
        PdfTestFiles::runTool(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), source, path},
                              &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY(!readFile(path).contains("\nxref"));
    } else if (kind == QLatin1String("empty")) {
        pdfwriterWriteFile(path, QByteArray());
    } else if (kind == QLatin1String("truncated")) {
        // The table and the trailer are at the end of the file, so the first half has lost both.
        pdfwriterWriteFile(path, good.left(good.size() / 2));
    } else if (kind == QLatin1String("cycle")) {
        // The page-tree root lists itself in place of its last page.
        QByteArray pdf = good;
        const int pagesId = PdfUtils::parseCatalogObject(pdf).pages();
        const int pagesOffset = PdfUtils::parseXrefTable(pdf).findObjectOffset(pagesId);
        QByteArray pages = PdfUtils::parseObjectByteArray(pdf, pagesOffset);
        const std::shared_ptr<PdfPageNode> tree = PdfUtils::parsePageTree(pdf);
        QCOMPARE(int(tree->kids().size()), 2);
        const QByteArray lastKid = QByteArray::number(tree->kids().back()->objectId()) + " 0 R";
        QVERIFY(pages.contains(lastKid));
        pages.replace(lastKid, QByteArray::number(pagesId) + " 0 R");
        // The root's number may be shorter or longer than the one it replaces. updateObject()
        // swaps the object so that the file remains editable, as the next check confirms.
        PdfUtils::updateObject(pdf, pagesOffset, pages);
        QVERIFY(PdfUtils::isEditable(pdf));
        // The table is intact here and the fault lies in the page tree alone, so a check of the
        // table would not be enough to refuse the bookmarks.
        QVERIFY(PdfUtils::parsePageTree(pdf)->isDamaged());
        pdfwriterWriteFile(path, pdf);
    } else {
        QByteArray pdf = good;
        const QByteArray entry = PdfUtils::parseXrefTable(pdf).xrefSections().first().xrefEntries().at(1).toByteArray();
        // The search starts at the table, so equal digits earlier in the file cannot be hit by
        // mistake.
        const int at = pdf.indexOf(entry, PdfUtils::findXrefOffset(pdf));
        // An entry starts with an offset of ten digits, so index 9 is its last digit. A 9 becomes
        // 8 and any other digit goes up by one: the offset is wrong by one byte while the length
        // of the file stays the same.
        pdf[at + 9] = pdf.at(at + 9) == '9' ? '8' : char(pdf.at(at + 9) + 1);
        pdfwriterWriteFile(path, pdf);
    }

    const QByteArray original = readFile(path);
    // The time is compared as well as the bytes, since a file rewritten with the same content
    // would still count as touched.
    const QDateTime modified = QFileInfo(path).lastModified();
    QString error;
    QVERIFY(!PdfUtils::updateInfoAndOutlineInFile(path, CREATOR, headingTree(1, 2, 2), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path), original);
    // Stamping the information does not need the page tree, so the refusal is not asked of the
    // file with the cycle.
    if (kind != QLatin1String("cycle")) {
        error.clear();
        QVERIFY(!PdfUtils::updateInfoInFile(path, CREATOR, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), original);
    }
    QCOMPARE(QFileInfo(path).lastModified(), modified);

    // The in-memory functions are called here without any result to check, so unchanged bytes are
    // the sign that they did nothing. The file with the cycle is left out, as its objects can
    // still be found and updated.
    QByteArray inMemory = original;
    PdfUtils::updateCreator(inMemory, CREATOR);
    PdfUtils::updateCatalog(inMemory, 1, QStringLiteral("UseOutlines"));
    if (kind != QLatin1String("cycle"))
        QCOMPARE(inMemory, original);
}

void TstPdfWriter::emptyArrayIsNeverWritten()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/keep.pdf");
    const QByteArray content = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(1));
    pdfwriterWriteFile(path, content);
    const QByteArray read = PdfUtils::readFileToByteArray(path);
    QCOMPARE(read, content);
    // A failed read gives an empty array. If that array could be written back, a read error would
    // wipe the document, so the write reports failure and keep.pdf stays as it was.
    QVERIFY(!PdfUtils::writeByteArrayToFile(path, PdfUtils::readFileToByteArray(path + QStringLiteral(".missing"))));
    QCOMPARE(readFile(path), content);
    QVERIFY(!PdfUtils::writeByteArrayToFile(QString(), content));
    QVERIFY(PdfUtils::readFileToByteArray(QString()).isEmpty());
}

void TstPdfWriter::failingDiskKeepsPdf_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("withOutline");
    // Both kinds of failure are combined with both edits and with a file on either side of 16 KB.
    // Few bytes can wait in a write buffer, so the disk's refusal may show up only when they are
    // flushed, while many bytes fail during the writing itself.
    for (FailingDisk::Kind kind : {FailingDisk::FullFileSystem, FailingDisk::SizeLimit}) {
        const char *how = kind == FailingDisk::FullFileSystem ? "full disk" : "size limit";
        QTest::addRow("%s, information, one page", how) << kind << 1 << false;
        QTest::addRow("%s, information, over 16 KB", how) << kind << 12 << false;
        QTest::addRow("%s, information and bookmarks, one page", how) << kind << 1 << true;
        QTest::addRow("%s, information and bookmarks, over 16 KB", how) << kind << 12 << true;
    }
}

// Stamping a PDF on a disk that refuses the new bytes fails and leaves the
// file as it was, however small the file.
void TstPdfWriter::failingDiskKeepsPdf()
{
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(int, pages);
    QFETCH(bool, withOutline);
    FailingDisk disk(kind);
    // Such a disk cannot be set up on every machine; its error text then becomes the reason for
    // skipping.
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("export.pdf"));
    QVERIFY(PdfTestFiles::writeQtPdf(path, pages, pages > 1 ? 10 : 0));
    const QByteArray original = readFile(path);
    QVERIFY(original.size() > 1024);
    if (pages > 1)
        QVERIFY2(original.size() > 16384, qPrintable(QString::number(original.size())));
    else
        QVERIFY2(original.size() < 16384, qPrintable(QString::number(original.size())));

    // The disk is armed after the PDF has been written and read back, because it would refuse the
    // fixture as well.
    QVERIFY(disk.arm());
    QString error;
    const bool stamped = withOutline
                             ? PdfUtils::updateInfoAndOutlineInFile(path, CREATOR, headingTree(1, pages, pages), &error)
                             : PdfUtils::updateInfoInFile(path, CREATOR, &error);
    QVERIFY(!stamped);
    QVERIFY(error.contains(QLatin1String("could not be written")));
    QCOMPARE(readFile(path), original);
    // The folder must hold the PDF and nothing else, so a temporary file left behind by the failed
    // attempt is also an error.
    QCOMPARE(disk.entries(), QStringList({"export.pdf"}));
}

QUILLORY_TEST_MAIN_GUI(TstPdfWriter)
#include "tst_pdfwriter.moc"
