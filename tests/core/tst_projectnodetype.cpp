/*
 * Pins down how a file name is given a node type by its ending, without regard to letter case. A
 * data table feeds one test that compares the type with the yes-or-no helpers. Two more tests
 * cover the list of document suffixes and matching against a list given by the caller.
 */
#include "support/TestEnvironment.h"
#include "core/files/ProjectNodeType.h"

#include <QtTest>

class TstProjectNodeType : public QObject
{
    Q_OBJECT

private slots:
    void classifiesBySuffix_data();
    void classifiesBySuffix();
    void documentExtensionsInOrder();
    void explicitSuffixList();
};

void TstProjectNodeType::classifiesBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("document");

    // Types are cast because the column is declared as int. The third column is true for Markdown
    // and rich text, and false for images, PDF and other files.
    QTest::newRow("md") << "a.md" << int(ProjectNodeType::MarkdownFile) << true;
    QTest::newRow("upper-case markdown") << "A.MARKDOWN" << int(ProjectNodeType::MarkdownFile) << true;
    QTest::newRow("txt") << "notes.txt" << int(ProjectNodeType::MarkdownFile) << true;
    QTest::newRow("path with folders") << "/p/sub.dir/Notes.Mkd" << int(ProjectNodeType::MarkdownFile) << true;
    QTest::newRow("name is only the suffix") << ".md" << int(ProjectNodeType::MarkdownFile) << true;
    QTest::newRow("rich text") << "x.rtxt" << int(ProjectNodeType::RichTextFile) << true;
    QTest::newRow("upper-case jpeg") << "pic.JPEG" << int(ProjectNodeType::ImageFile) << false;
    QTest::newRow("webp") << "icon.webp" << int(ProjectNodeType::ImageFile) << false;
    QTest::newRow("pdf") << "doc.PDF" << int(ProjectNodeType::PdfFile) << false;
    QTest::newRow("backup of markdown") << "archive.md.bak" << int(ProjectNodeType::OtherFile) << false;
    QTest::newRow("json") << "data.json" << int(ProjectNodeType::OtherFile) << false;
    QTest::newRow("no suffix") << "Makefile" << int(ProjectNodeType::OtherFile) << false;
    QTest::newRow("empty") << "" << int(ProjectNodeType::OtherFile) << false;
    // No split at the last dot: "md" without the dot is not a suffix match.
    QTest::newRow("ends in md without dot") << "readmemd" << int(ProjectNodeType::OtherFile) << false;
}

void TstProjectNodeType::classifiesBySuffix()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, document);

    QCOMPARE(int(ProjectNodeType::getTypeByFileName(name)), type);
    QCOMPARE(ProjectNodeType::isDocumentFile(name), document);
    // The expected answers come from the type column, so each helper must say yes for its own type
    // and no for the rest: pic.JPEG is an image, but neither Markdown nor rich text.
    QCOMPARE(ProjectNodeType::isMarkdownFile(name), type == ProjectNodeType::MarkdownFile);
    QCOMPARE(ProjectNodeType::isRichTextFile(name), type == ProjectNodeType::RichTextFile);
    QCOMPARE(ProjectNodeType::isImageFile(name), type == ProjectNodeType::ImageFile);
}

void TstProjectNodeType::documentExtensionsInOrder()
{
    const QStringList expected = {".md", ".mdown", ".markdown", ".mkdn", ".mkd", ".text", ".txt", ".rtxt"};
    // List equality covers the order too, so moving a suffix fails here.
    QCOMPARE(ProjectNodeType::documentFileExtensions(), expected);
    for (const QString &suffix : expected) {
        QVERIFY2(ProjectNodeType::isDocumentFile(QStringLiteral("doc") + suffix.toUpper()), qPrintable(suffix));
    }
}

void TstProjectNodeType::explicitSuffixList()
{
    // A suffix may hold more than one dot, since the end of the name is compared and not just the
    // part after the last dot. With case ignored, site.TAR.GZ ends in .tar.gz but a.gz does not,
    // and an empty list matches nothing.
    const QStringList suffixes = {".tar.gz", ".zip"};
    QVERIFY(ProjectNodeType::fileExtensionMatched(QStringLiteral("site.TAR.GZ"), suffixes));
    QVERIFY(ProjectNodeType::fileExtensionMatched(QStringLiteral("a.zip"), suffixes));
    QVERIFY(!ProjectNodeType::fileExtensionMatched(QStringLiteral("a.gz"), suffixes));
    QVERIFY(!ProjectNodeType::fileExtensionMatched(QStringLiteral("a.zip"), QStringList()));
}

QUILLORY_TEST_MAIN_CORE(TstProjectNodeType)
#include "tst_projectnodetype.moc"
