/*
 * Edits a PDF once in memory, through the separate PdfUtils steps, and once on disk, through
 * updateInfoAndOutlineInFile(), and requires equal bytes. The data rows vary the line endings, the
 * page count, the bookmarks and the size of the input. Each edit gets its own bookmark tree,
 * because numbering writes object numbers into the items. A second test edits through a symbolic
 * link and looks at both the link and its target.
 */
#include "PdfTestFiles.h"
#include "support/TestEnvironment.h"
#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

// The streamed edit of a PDF file on disk (information and bookmarks) gives
// the very bytes of the same edit made in memory, step by step.
class TstPdfFileEditor : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsInMemory_data();
    void sameBytesAsInMemory();
    void linkedFileIsEditedBehindTheLink();
};

namespace {

using EditorItem = std::shared_ptr<PdfOutlineItem>;

const QString EDITOR_TEXT = QStringLiteral("Quillory 9.9.9");

EditorItem editorChild(const EditorItem &parent, const QString &title, int page, const QPointF &position)
{
    auto item = std::make_shared<PdfOutlineItem>(title, page, position);
    PdfOutlineItem::appendChild(parent, item);
    return item;
}

// Root, three headings (the second with a sub-heading); none for an empty tree.
EditorItem editorTree(bool withHeadings, int lastPage)
{
    auto root = std::make_shared<PdfOutlineItem>(QString(), 0, QPointF());
    if (withHeadings) {
        editorChild(root, QStringLiteral("Introduction"), 1, QPointF(72, 770));
        // The title has letters outside ASCII and parentheses, so it goes through both the UTF-16
        // encoding and the escaping of PDF strings.
        EditorItem second = editorChild(root, QStringLiteral("Über (Grün)"), lastPage, QPointF(72, 745.5));
        editorChild(second, QStringLiteral("Details"), lastPage, QPointF(90, 400));
        editorChild(root, QStringLiteral("Ending"), lastPage, QPointF(0, 0));
    }
    return root;
}

// The creation date's digits as zeros: two edits made at different seconds
// compare equal.
QByteArray withoutDate(QByteArray pdf)
{
    const int at = pdf.indexOf("/CreationDate (");
    if (at < 0)
        return pdf;
    const int end = pdf.indexOf(')', at);
    // "/CreationDate (" is 15 characters long, so the loop starts at the first character of the
    // value. D:20261213152321+01'00' becomes D:00000000000000+00'00': letters, signs and length
    // still take part in the comparison.
    for (int i = at + 15; i < end; ++i) {
        if (pdf.at(i) >= '0' && pdf.at(i) <= '9')
            pdf[i] = '0';
    }
    return pdf;
}

// Returns an empty array when the file cannot be written or read; the isEditable() check at the
// start of the test then sees that array first.
QByteArray qtFile(int pages)
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/qt.pdf");
    if (!PdfTestFiles::writeQtPdf(path, pages, 3))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TstPdfFileEditor::sameBytesAsInMemory_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("withHeadings");
    QTest::addColumn<int>("lastPage");

    QTest::newRow("written by Qt, one page") << qtFile(1) << true << 1;
    QTest::newRow("written by Qt, three pages") << qtFile(3) << true << 3;
    QTest::newRow("written by Qt, no headings") << qtFile(2) << false << 1;
    QTest::newRow("lines ending in LF") << PdfTestFiles::handMade(PdfTestFiles::flatPageTree(3)) << true << 3;
    QTest::newRow("lines ending in CR LF") << PdfTestFiles::handMade(PdfTestFiles::flatPageTree(3), "\r\n") << true
                                           << 2;
    // The trailer comes after the objects and the table, so dropping its /Info line moves none of
    // the offsets the table records.
    QByteArray noInfo = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(2));
    noInfo.replace("/Info 2 0 R\n", "");
    QTest::newRow("no information dictionary") << noInfo << true << 2;
    QTest::newRow("a heading past the last page") << PdfTestFiles::handMade(PdfTestFiles::flatPageTree(2)) << true
                                                  << 7;

    // Objects and a table larger than one read, so that every search spans
    // several pieces of the file.
    QList<QByteArray> bodies = PdfTestFiles::flatPageTree(3);
    // flatPageTree(3) fills objects 3 to 6, so the filler of 200 KiB is object 7 and the small
    // ones are objects 8 to 5007.
    bodies.append("<< /Filler (" + QByteArray(200 * 1024, 'x') + ") >>");
    for (int i = 0; i < 5000; ++i)
        bodies.append("<< /Small " + QByteArray::number(i) + " >>");
    QTest::newRow("larger than one read") << PdfTestFiles::handMade(bodies, "\r\n") << true << 3;
}

void TstPdfFileEditor::sameBytesAsInMemory()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, withHeadings);
    QFETCH(int, lastPage);
    QVERIFY(PdfUtils::isEditable(pdf));

    QByteArray expected = pdf;
    PdfUtils::updateCreator(expected, EDITOR_TEXT);
    PdfUtils::updateProducer(expected, EDITOR_TEXT);
    PdfUtils::updateCreationDate(expected);
    const EditorItem inMemoryRoot = editorTree(withHeadings, lastPage);
    const std::shared_ptr<PdfPageNode> pageTree = PdfUtils::parsePageTree(expected);
    // With -1 the numbering continues after the objects the file already has.
    int nextId = -1;
    PdfUtils::assignIdToOutlineItem(expected, inMemoryRoot, &nextId);
    PdfUtils::addOutlineItem(expected, pageTree, inMemoryRoot);
    // This step has to follow addOutlineItem(): updateCatalog() leaves the file alone when the
    // bookmark object it should name is not there yet.
    PdfUtils::updateCatalog(expected, inMemoryRoot->objectId, QStringLiteral("UseOutlines"));
    // Without this check, two edits that both did nothing would compare equal and pass.
    QVERIFY(expected.size() > pdf.size());

    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/edited.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(pdf), qint64(pdf.size()));
    // Closing flushes the bytes to disk before the editor opens the same path by itself.
    file.close();
    const EditorItem streamedRoot = editorTree(withHeadings, lastPage);
    QString error;
    QVERIFY2(PdfUtils::updateInfoAndOutlineInFile(path, EDITOR_TEXT, streamedRoot, &error), qPrintable(error));

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray actual = file.readAll();
    QCOMPARE(streamedRoot->objectId, inMemoryRoot->objectId);
    QVERIFY(PdfUtils::isEditable(actual));
    QCOMPARE(withoutDate(actual), withoutDate(expected));
    QVERIFY(PdfUtils::parseCatalogObject(actual).toByteArray().contains("/PageMode /UseOutlines"));
}

void TstPdfFileEditor::linkedFileIsEditedBehindTheLink()
{
    const QString folder = TestEnvironment::makeTempDir();
    const QString target = folder + QStringLiteral("/target.pdf");
    const QString link = folder + QStringLiteral("/link.pdf");
    const QByteArray pdf = PdfTestFiles::handMade(PdfTestFiles::flatPageTree(1));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QVERIFY(QFile::link(target, link));

    QString error;
    QVERIFY2(PdfUtils::updateInfoAndOutlineInFile(link, EDITOR_TEXT, editorTree(true, 1), &error), qPrintable(error));
    // An editor that replaced the path it was given with a new file would turn the link into a
    // plain file, which this catches. The object "file" names the target, so the read below shows
    // that the edit arrived there.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray edited = file.readAll();
    QVERIFY(edited.size() > pdf.size());
    QCOMPARE(PdfUtils::parseInfoObject(edited).creator(), PdfUtils::encodeString(EDITOR_TEXT));
}

QUILLORY_TEST_MAIN_GUI(TstPdfFileEditor)
#include "tst_pdffileeditor.moc"
