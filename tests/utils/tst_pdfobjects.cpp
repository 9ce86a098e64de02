/*
 * Checks how the information dictionary, the catalog and the page tree are read and changed. The
 * first tests feed single objects as bytes to PdfInfoObject and PdfCatalogObject and compare the
 * bytes that come out. The later ones build whole files with PdfTestFiles::handMade(), where
 * object 1 is the catalog, object 2 the information and the given bodies start at object 3. Page
 * lookups go through the tree that parsePageTree() returns, where 0 means that there is no such
 * page. Damaged trees must still give a root that can be asked.
 */
#include "PdfTestFiles.h"
#include "support/TestEnvironment.h"
#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

#include <QtTest>

// The document information dictionary, the catalog and the page tree of a file.
class TstPdfObjects : public QObject
{
    Q_OBJECT

private slots:
    void infoStringValues_data();
    void infoStringValues();
    void infoSetterReplacesOnlyTheValue();
    void catalogReferences();
    void catalogGainsOutlinesAndPageMode();
    void catalogReplacesExistingEntries();
    void recordsFromTheFile();
    void trailerWithoutRootGivesInvalidCatalog();
    void pageLookup_data();
    void pageLookup();
    void damagedPageTreeIsReadSafely_data();
    void damagedPageTreeIsReadSafely();
};

namespace {
// Builds a record from bare bytes without a file around them. The offset is a made-up position
// that the tests using this helper do not look at.
PdfInfoObject infoOf(const QByteArray &bytes)
{
    PdfInfoObject info;
    info.setByteOffset(10);
    info.fromByteArray(bytes);
    return info;
}

PdfCatalogObject catalogOf(const QByteArray &bytes)
{
    PdfCatalogObject catalog;
    catalog.setByteOffset(10);
    catalog.fromByteArray(bytes);
    return catalog;
}
} // namespace

void TstPdfObjects::infoStringValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("creator");
    QTest::addColumn<QByteArray>("producer");
    QTest::addColumn<QByteArray>("creationDate");
    QTest::newRow("keys with a space") << QByteArray("2 0 obj\n<<\n/Creator (Writer)\n/Producer (Engine)\n"
                                                     "/CreationDate (D:20261213152321+01'00')\n>>\nendobj")
                                       << QByteArray("Writer") << QByteArray("Engine")
                                       << QByteArray("D:20261213152321+01'00'");
    // A key may be followed directly by its parenthesis, and a key that is absent reads as an
    // empty value.
    QTest::newRow("key without a space") << QByteArray("2 0 obj\n<</Producer(Engine)/CreationDate(D:2026)>>\nendobj")
                                         << QByteArray() << QByteArray("Engine") << QByteArray("D:2026");
    // The value in the file is a\)b. The escaped parenthesis does not end the string, and the
    // backslash stays in the result because the getters return the raw bytes.
    QTest::newRow("escaped parenthesis") << QByteArray("2 0 obj\n<<\n/Creator (a\\)b)\n>>\nendobj")
                                         << QByteArray("a\\)b") << QByteArray() << QByteArray();
    // The value in the file is an "a" and two backslashes. The second backslash belongs to the
    // first, so the parenthesis after them does end the string. A scan that looked only at the
    // byte before the parenthesis would run on into the /Producer entry.
    QTest::newRow("escaped backslash before the end")
        << QByteArray("2 0 obj\n<<\n/Creator (a\\\\)\n/Producer (p)\n>>\nendobj") << QByteArray("a\\\\")
        << QByteArray("p") << QByteArray();
    QTest::newRow("hexadecimal string not read") << QByteArray("2 0 obj\n<<\n/Creator <FEFF0061>\n>>\nendobj")
                                                 << QByteArray() << QByteArray() << QByteArray();
}

void TstPdfObjects::infoStringValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, creator);
    QFETCH(QByteArray, producer);
    QFETCH(QByteArray, creationDate);
    const PdfInfoObject info = infoOf(bytes);
    QCOMPARE(info.creator(), creator);
    QCOMPARE(info.producer(), producer);
    QCOMPARE(info.creationDate(), creationDate);
}

// A setter swaps the bytes between the parentheses and leaves other entries alone. A key that is
// not in the dictionary is not added, which is why "Absent" appears nowhere in the result.
void TstPdfObjects::infoSetterReplacesOnlyTheValue()
{
    PdfInfoObject info = infoOf("2 0 obj\n<<\n/Title (T)\n/Creator (a\\)b)\n/CreationDate (D:1)\n>>\nendobj");
    info.setCreator("New");
    info.setProducer("Absent");
    info.setCreationDate("D:2");
    QCOMPARE(info.toByteArray(), QByteArray("2 0 obj\n<<\n/Title (T)\n/Creator (New)\n/CreationDate (D:2)\n>>\nendobj"));

    PdfInfoObject bare = infoOf("2 0 obj\n<< /Title (T) >>\nendobj");
    bare.setCreator("New");
    QCOMPARE(bare.toByteArray(), QByteArray("2 0 obj\n<< /Title (T) >>\nendobj"));
}

void TstPdfObjects::catalogReferences()
{
    const PdfCatalogObject catalog = catalogOf("1 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj");
    QVERIFY(catalog.isValid());
    QCOMPARE(catalog.pages(), 3);
    // Object numbers of entries that are not there read as -1, while a name such as the page mode
    // reads as empty.
    QCOMPARE(catalog.outlines(), -1);
    QCOMPARE(catalog.pageMode(), QByteArray());
    QVERIFY(!PdfCatalogObject().isValid());
}

// Unlike the setters of the information dictionary, those of the catalog add an entry that is
// absent. It goes directly before the closing brackets and ends in CR LF, even though the rest of
// this object uses LF.
void TstPdfObjects::catalogGainsOutlinesAndPageMode()
{
    PdfCatalogObject catalog = catalogOf("1 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj");
    catalog.setOutlines(17);
    catalog.setPageMode("UseOutlines");
    QVERIFY(catalog.toByteArray().endsWith("/Outlines 17 0 R\r\n/PageMode /UseOutlines\r\n>>\nendobj"));
    QCOMPARE(catalog.outlines(), 17);
    QCOMPARE(catalog.pageMode(), QByteArray("UseOutlines"));
    QCOMPARE(catalog.pages(), 3);
}

void TstPdfObjects::catalogReplacesExistingEntries()
{
    PdfCatalogObject catalog =
        catalogOf("1 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n/PageMode /UseNone\n/Outlines 9 0 R\n>>\nendobj");
    // UseOutlines is four bytes longer than UseNone, so this call moves the /Outlines entry behind
    // it. The next call must find that entry at its new place and swap 9 for the longer 123.
    catalog.setPageMode("UseOutlines");
    catalog.setOutlines(123);
    QCOMPARE(catalog.toByteArray(),
             QByteArray("1 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n/PageMode /UseOutlines\n/Outlines 123 0 R\n>>\nendobj"));

    // Here no space or line break ends the name; the closing brackets do, and they must survive
    // the replacement.
    PdfCatalogObject compact = catalogOf("1 0 obj\n<</Type /Catalog/PageMode /UseNone>>\nendobj");
    QCOMPARE(compact.pageMode(), QByteArray("UseNone"));
    compact.setPageMode("UseOutlines");
    QCOMPARE(compact.toByteArray(), QByteArray("1 0 obj\n<</Type /Catalog/PageMode /UseOutlines>>\nendobj"));
}

void TstPdfObjects::recordsFromTheFile()
{
    const QByteArray pdf = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(2));
    const PdfInfoObject info = PdfUtils::parseInfoObject(pdf);
    QVERIFY(info.isValid());
    // The record remembers where its object starts in the file, which is the offset the
    // cross-reference table gives for object 2.
    QCOMPARE(info.byteOffset(), PdfUtils::parseXrefTable(pdf).findObjectOffset(2));
    QVERIFY(info.toByteArray().startsWith("2 0 obj") && info.toByteArray().endsWith("endobj"));
    QCOMPARE(info.creator(), QByteArray("old"));
    const PdfCatalogObject catalog = PdfUtils::parseCatalogObject(pdf);
    QVERIFY(catalog.isValid());
    QCOMPARE(catalog.pages(), 3);

    QVERIFY(!PdfUtils::parseInfoObject(QByteArray()).isValid());
    // Even for empty input the root is an object and not null, so callers can ask it for kids and
    // pages straight away.
    QVERIFY(PdfUtils::parsePageTree(QByteArray())->kids().empty());
    QCOMPARE(PdfUtils::parsePageTree(QByteArray())->findObjectId(1), 0);
}

void TstPdfObjects::trailerWithoutRootGivesInvalidCatalog()
{
    QByteArray pdf = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(1));
    // The new key is as long as the old one, so no byte moves and the lookup of the catalog is the
    // one thing that fails.
    pdf.replace("/Root 1 0 R", "/Rxxx 1 0 R");
    QVERIFY(!PdfUtils::parseCatalogObject(pdf).isValid());
    QVERIFY(PdfUtils::parsePageTree(pdf)->kids().empty());
}

void TstPdfObjects::pageLookup_data()
{
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<int>("pageNumber");
    QTest::addColumn<int>("objectId");

    // The root is object 3 and its pages are objects 4 to 6, so page 1 is object 4 and page 3 is
    // object 6. Page numbers start at 1, hence 0 is as unknown as 4.
    const QList<QByteArray> flat = PdfTestFiles::flatPageTree(3);
    QTest::newRow("flat, page 1") << flat << 1 << 4;
    QTest::newRow("flat, page 3") << flat << 3 << 6;
    QTest::newRow("flat, page 4 missing") << flat << 4 << 0;
    QTest::newRow("flat, page 0") << flat << 0 << 0;

    // 3: root [4 (Pages: 5, 6), 7]
    const QList<QByteArray> nested = {
        "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 4 0 R >>",
        "<< /Type /Page /Parent 4 0 R >>",
        "<< /Type /Page /Parent 3 0 R >>",
    };
    QTest::newRow("nested, page 1") << nested << 1 << 5;
    QTest::newRow("nested, page 2") << nested << 2 << 6;
    // Pages are counted depth first: node 4 contributes objects 5 and 6, so the third page is
    // object 7 although it is the root's second kid.
    QTest::newRow("nested, page 3") << nested << 3 << 7;
    QTest::newRow("nested, page 4 missing") << nested << 4 << 0;

    // 3: root [4 (Pages: 5 (Pages: 6, 7)), 8]: pages two levels down are reached.
    const QList<QByteArray> deep = {
        "<< /Type /Pages /Kids [4 0 R 8 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 4 0 R /Kids [6 0 R 7 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 5 0 R >>",
        "<< /Type /Page /Parent 5 0 R >>",
        "<< /Type /Page /Parent 3 0 R >>",
    };
    QTest::newRow("deep, page 2") << deep << 2 << 7;
    QTest::newRow("deep, page 3") << deep << 3 << 8;
}

void TstPdfObjects::pageLookup()
{
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(int, pageNumber);
    QFETCH(int, objectId);
    const QByteArray pdf = PdfTestFiles::handMade(bodies);
    const std::shared_ptr<PdfPageNode> root = PdfUtils::parsePageTree(pdf);
    QCOMPARE(root->objectId(), 3);
    QCOMPARE(root->typeName(), QStringLiteral("Pages"));
    QVERIFY(!root->isDamaged());
    QCOMPARE(root->findObjectId(pageNumber), objectId);
    for (const auto &kid : root->kids())
        QCOMPARE(kid->parent(), root.get());
}

void TstPdfObjects::damagedPageTreeIsReadSafely_data()
{
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("page2");

    // The second kid is the root itself. Following it would never end, so the tree is marked as
    // damaged and page 2 has no object.
    QTest::newRow("root lists itself") << QList<QByteArray>{"<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>",
                                                            "<< /Type /Page /Parent 3 0 R >>"}
                                       << true << 0;
    // Node 4 leads back to the root. It still takes up one page in the count, which is why page 2
    // is object 5.
    QTest::newRow("kid points back at its parent")
        << QList<QByteArray>{"<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 >>",
                             "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 1 >>", "<< /Type /Page >>"}
        << true << 5;
    // A second mention of object 4 is not accepted as another page, so page 2 stays unknown.
    QTest::newRow("page named twice") << QList<QByteArray>{"<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>",
                                                           "<< /Type /Page /Parent 3 0 R >>"}
                                      << true << 0;
    // Object 40 is not in the file, yet it keeps its place as page 1 and object 4 becomes page 2.
    // This does not count as damage.
    QTest::newRow("missing kid counts as a page")
        << QList<QByteArray>{"<< /Type /Pages /Kids [40 0 R 4 0 R] /Count 2 >>", "<< /Type /Page /Parent 3 0 R >>"}
        << false << 4;

    // A chain of inner nodes deeper than the limit.
    QList<QByteArray> chain;
    const int depth = PdfPageNode::MAX_DEPTH + 5;
    // Body i becomes object 3 + i and names object 4 + i as its kid. The links only lead forward,
    // with no loop and no repeated object, so it is the depth alone that marks this tree as
    // damaged.
    for (int i = 0; i < depth; ++i)
        chain.append("<< /Type /Pages /Kids [" + QByteArray::number(4 + i) + " 0 R] /Count 1 >>");
    chain.append("<< /Type /Page >>");
    QTest::newRow("too deep") << chain << true << 0;
}

void TstPdfObjects::damagedPageTreeIsReadSafely()
{
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(bool, damaged);
    QFETCH(int, page2);
    const QByteArray pdf = PdfTestFiles::handMade(bodies);
    const std::shared_ptr<PdfPageNode> root = PdfUtils::parsePageTree(pdf);
    // The root answers for the whole tree: in the row where a kid points back, the faulty link
    // sits one level below it.
    QCOMPARE(root->isDamaged(), damaged);
    QCOMPARE(root->findObjectId(2), page2);
}

QUILLORY_TEST_MAIN_CORE(TstPdfObjects)
#include "tst_pdfobjects.moc"
