#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownHighlighterV2.h"
#include "app/markdown/layout/BlockHeightIndex.h"
#include "app/markdown/layout/MarkdownDocumentLayout.h"
#include "core/text/SyntaxRepo.h"
#include "support/TestEnvironment.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <memory>

namespace {

const qreal MD_LAYOUT_PAGE_WIDTH = 320;

// One document of a kind, coloured and shaped by the Markdown highlighter,
// laid out either by the rich-text layout or by ours.
struct MdLayoutDocument {
    QTextDocument document;
    std::unique_ptr<MarkdownHighlighterV2> highlighter;

    explicit MdLayoutDocument(bool ours)
    {
        if (ours)
            document.setDocumentLayout(new MarkdownDocumentLayout(&document));
        else
            document.documentLayout();
        document.setTextWidth(MD_LAYOUT_PAGE_WIDTH);
        highlighter = std::make_unique<MarkdownHighlighterV2>(&document);
        const auto repository = SyntaxRepo::get()->repo();
        highlighter->setDefinition(repository->definitionForName(QStringLiteral("Markdown")));
        highlighter->setTheme(repository->defaultTheme(KSyntaxHighlighting::Repository::LightTheme));
        highlighter->setEnabled(true);
    }
    MarkdownDocumentLayout *ours() const { return qobject_cast<MarkdownDocumentLayout *>(document.documentLayout()); }
};

// Block formats the highlighter never writes, one kind per line in turn; the
// lines with a top margin and those with a bottom margin are never neighbours.
void mdLayoutApplyExplicitFormats(QTextDocument &document)
{
    int number = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++number) {
        QTextBlockFormat format;
        switch (number % 6) {
        case 1:
            format.setTopMargin(6);
            break;
        case 2:
            format.setLineHeight(30, QTextBlockFormat::FixedHeight);
            break;
        case 3:
            format.setLineHeight(40, QTextBlockFormat::MinimumHeight);
            format.setTabPositions({QTextOption::Tab(90, QTextOption::LeftTab)});
            break;
        case 4:
            format.setBottomMargin(5);
            format.setAlignment(Qt::AlignRight);
            break;
        case 5:
            format.setLeftMargin(24);
            format.setTextIndent(-12);
            format.setRightMargin(8);
            break;
        default:
            format.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
            break;
        }
        QTextCursor(block).setBlockFormat(format);
    }
}

QString mdLayoutSample()
{
    return QStringLiteral(
        "# Welcome\n\nA paragraph long enough to wrap over several lines of the page, with *emphasis*, "
        "**strong words** and a [link](https://example.org) in it, and then some more words to wrap.\n"
        "## Title\n- item one\n- [ ] an open task that also runs long enough to wrap at the page edge\n"
        "- [x] done\n> a quote\n\n```\n## not a heading inside the fence\ncode\tafter\ttabs\n```\n"
        "####### Seven\n1. first\n2. second\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "averyveryverylongwordwithoutanyspacethatcannotwrapatawordboundaryandmustbreakanywhereinstead\n"
        "\n\n### Last heading");
}

QString mdLayoutDescribe(const QRectF &rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

bool mdLayoutClose(qreal a, qreal b)
{
    return qAbs(a - b) < 0.01;
}

// Every line of ours stands where the rich-text layout puts it, and a point
// in each line hits the same position.
void mdLayoutCompare(const QTextDocument &expected, const QTextDocument &actual)
{
    QCOMPARE(actual.blockCount(), expected.blockCount());
    QCOMPARE(actual.toPlainText(), expected.toPlainText());
    const QAbstractTextDocumentLayout *qtLayout = expected.documentLayout();
    const QAbstractTextDocumentLayout *ourLayout = actual.documentLayout();
    QTextBlock a = actual.begin();
    for (QTextBlock e = expected.begin(); e.isValid(); e = e.next(), a = a.next()) {
        const QRectF er = qtLayout->blockBoundingRect(e);
        const QRectF ar = ourLayout->blockBoundingRect(a);
        const QString where = QStringLiteral("line %1 \"%2\": expected %3, got %4")
                                  .arg(e.blockNumber())
                                  .arg(e.text().left(30), mdLayoutDescribe(er), mdLayoutDescribe(ar));
        QVERIFY2(mdLayoutClose(er.x(), ar.x()) && mdLayoutClose(er.y(), ar.y()) && mdLayoutClose(er.width(), ar.width())
                     && mdLayoutClose(er.height(), ar.height()),
                 qPrintable(where));
        const QTextLayout *el = e.layout();
        const QTextLayout *al = a.layout();
        QVERIFY2(el->lineCount() == al->lineCount(), qPrintable(where));
        for (int i = 0; i < el->lineCount(); ++i) {
            const QTextLine elLine = el->lineAt(i);
            const QTextLine alLine = al->lineAt(i);
            QVERIFY2(mdLayoutClose(elLine.x(), alLine.x()) && mdLayoutClose(elLine.y(), alLine.y())
                         && elLine.textStart() == alLine.textStart() && elLine.textLength() == alLine.textLength(),
                     qPrintable(where + QStringLiteral(", line %1").arg(i)));
            const QPointF inLine(er.x() + elLine.naturalTextRect().x() + qMin(elLine.naturalTextWidth() / 2, qreal(25)),
                                 er.y() + elLine.y() + elLine.height() / 2);
            QVERIFY2(qtLayout->hitTest(inLine, Qt::FuzzyHit) == ourLayout->hitTest(inLine, Qt::FuzzyHit),
                     qPrintable(where + QStringLiteral(", hit in line %1").arg(i)));
            QVERIFY2(qtLayout->hitTest(inLine, Qt::ExactHit) == ourLayout->hitTest(inLine, Qt::ExactHit),
                     qPrintable(where + QStringLiteral(", exact hit in line %1: %2 vs %3").arg(i).arg(qtLayout->hitTest(inLine, Qt::ExactHit)).arg(ourLayout->hitTest(inLine, Qt::ExactHit))));
        }
    }
    QVERIFY2(qAbs(qtLayout->documentSize().height() - ourLayout->documentSize().height()) < 1,
             qPrintable(QStringLiteral("document height: expected %1, got %2")
                            .arg(qtLayout->documentSize().height())
                            .arg(ourLayout->documentSize().height())));
}

struct MdLayoutEdit {
    int position;
    int removed;
    QString inserted;
};

void mdLayoutApplyEdit(QTextDocument &document, const MdLayoutEdit &edit)
{
    QTextCursor cursor(&document);
    cursor.setPosition(qMin(edit.position, document.characterCount() - 1));
    cursor.setPosition(qMin(edit.position + edit.removed, document.characterCount() - 1), QTextCursor::KeepAnchor);
    cursor.insertText(edit.inserted);
}

} // namespace

Q_DECLARE_METATYPE(QList<MdLayoutEdit>)

class TestMarkdownDocumentLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heightIndex();
    void placesLinesAsTheRichTextLayout_data();
    void placesLinesAsTheRichTextLayout();
    void editsLayOutWhatTheyTouch_data();
    void editsLayOutWhatTheyTouch();
    void longDocumentIsEstimatedThenLaidOut();
    void editorMovesAndHitsOnIt();
    void highlighterSkipsTextSetWhileNotFollowing();
};

void TestMarkdownDocumentLayout::initTestCase()
{
    QVERIFY(SyntaxRepo::get()->repo()->definitionForName(QStringLiteral("Markdown")).isValid());
}

void TestMarkdownDocumentLayout::heightIndex()
{
    BlockHeightIndex index;
    index.replace(0, 0, 7, 10);
    index.setHeight(3, 25);
    index.setHeight(5, 0);
    QCOMPARE(index.total(), qreal(75));
    QCOMPARE(index.top(4), qreal(55));
    // Lines inserted and removed in the middle move the tops below them.
    index.replace(2, 1, 3, 4);
    QCOMPARE(index.count(), 9);
    QCOMPARE(index.top(5), qreal(20 + 12));
    index.setHeight(0, 11);
    const qreal tops[] = {0, 11, 21, 25, 29, 33, 58, 68, 68};
    for (int i = 0; i < index.count(); ++i) {
        QCOMPARE(index.top(i), tops[i]);
        // The middle of each line with a height finds it.
        if (index.height(i) > 0)
            QCOMPARE(index.indexAt(tops[i] + index.height(i) / 2), i);
    }
    QCOMPARE(index.indexAt(-5), 0);
    QCOMPARE(index.indexAt(1000), index.count() - 1);
    // The line with no height is skipped: its top belongs to the next one.
    QCOMPARE(index.indexAt(68), 8);
}

void TestMarkdownDocumentLayout::placesLinesAsTheRichTextLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("explicitFormats");
    QTest::addColumn<qreal>("margin");
    QTest::newRow("highlighted markdown") << mdLayoutSample() << false << qreal(4);
    QTest::newRow("other block formats") << mdLayoutSample() << true << qreal(4);
    QTest::newRow("wide document margin") << mdLayoutSample() << false << qreal(17);
    QTest::newRow("one empty line") << QString() << false << qreal(4);
}

void TestMarkdownDocumentLayout::placesLinesAsTheRichTextLayout()
{
    QFETCH(QString, text);
    QFETCH(bool, explicitFormats);
    QFETCH(qreal, margin);
    MdLayoutDocument expected(false);
    MdLayoutDocument actual(true);
    for (MdLayoutDocument *doc : {&expected, &actual}) {
        doc->document.setDocumentMargin(margin);
        doc->document.setPlainText(text);
        if (explicitFormats) {
            doc->highlighter->setEnabled(false);
            mdLayoutApplyExplicitFormats(doc->document);
        }
    }
    // A heading stands in the left margin by its hashes.
    if (!explicitFormats && !text.isEmpty())
        QVERIFY(actual.document.findBlockByNumber(0).layout()->lineAt(0).x()
                < actual.document.findBlockByNumber(2).layout()->lineAt(0).x());
    mdLayoutCompare(expected.document, actual.document);
}

void TestMarkdownDocumentLayout::editsLayOutWhatTheyTouch_data()
{
    QTest::addColumn<QList<MdLayoutEdit>>("edits");
    QTest::newRow("typing in a line") << QList<MdLayoutEdit>{{12, 0, QStringLiteral("x")}, {13, 0, QStringLiteral("yz ")}};
    QTest::newRow("enter and backspace")
        << QList<MdLayoutEdit>{{30, 0, QStringLiteral("\n")}, {31, 0, QStringLiteral("- ")}, {30, 1, QString()}};
    QTest::newRow("a heading made and unmade")
        << QList<MdLayoutEdit>{{11, 0, QStringLiteral("# ")}, {11, 2, QString()}, {0, 0, QStringLiteral("#")}};
    QTest::newRow("a fence opened above everything")
        << QList<MdLayoutEdit>{{0, 0, QStringLiteral("```\n")}, {0, 4, QString()}};
    QTest::newRow("lines joined across the document")
        << QList<MdLayoutEdit>{{40, 300, QStringLiteral("joined")}, {5, 3, QStringLiteral("\n\n\n")}};
    QTest::newRow("a long paste")
        << QList<MdLayoutEdit>{{50, 0, QStringLiteral("pasted line with words to wrap around the page\n").repeated(150)}};
    QTest::newRow("everything removed") << QList<MdLayoutEdit>{{0, 100000, QString()}, {0, 0, QStringLiteral("# a")}};
}

void TestMarkdownDocumentLayout::editsLayOutWhatTheyTouch()
{
    QFETCH(QList<MdLayoutEdit>, edits);
    MdLayoutDocument expected(false);
    MdLayoutDocument actual(true);
    expected.document.setPlainText(mdLayoutSample());
    actual.document.setPlainText(mdLayoutSample());
    // Lines laid out before the edits, as on screen.
    actual.ours()->layOutAll();
    for (const MdLayoutEdit &edit : edits) {
        mdLayoutApplyEdit(expected.document, edit);
        mdLayoutApplyEdit(actual.document, edit);
        // The highlighter spreads a changed state line by line through the
        // event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // A short edit lays out its own lines at once, and no others
        // fall back to estimates.
        if (edit.inserted.count(QLatin1Char('\n')) <= MarkdownDocumentLayout::IMMEDIATE_LAYOUT_LINES)
            QCOMPARE(actual.ours()->estimatedLineCount(), 0);
        mdLayoutCompare(expected.document, actual.document);
    }
}

void TestMarkdownDocumentLayout::longDocumentIsEstimatedThenLaidOut()
{
    MdLayoutDocument expected(false);
    MdLayoutDocument actual(true);
    actual.ours()->setIdleLayoutEnabled(false);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += mdLayoutSample() + QLatin1Char('\n');
    expected.highlighter->setEnabled(false);
    actual.highlighter->setEnabled(false);
    expected.document.setPlainText(text);
    actual.document.setPlainText(text);
    MarkdownDocumentLayout *layout = actual.ours();
    // Nothing is laid out by the load itself.
    QCOMPARE(layout->estimatedLineCount(), actual.document.blockCount());
    // Asking for one line lays out that line alone.
    const QTextBlock far = actual.document.findBlockByNumber(4000);
    const QRectF farRect = layout->blockBoundingRect(far);
    QCOMPARE(farRect.height(), expected.document.documentLayout()->blockBoundingRect(expected.document.findBlockByNumber(4000)).height());
    QVERIFY(layout->isLaidOut(4000));
    QVERIFY(!layout->isLaidOut(3999));
    QCOMPARE(layout->estimatedLineCount(), actual.document.blockCount() - 1);
    // The idle pass lays out the rest, in slices.
    layout->setIdleLayoutEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(layout->estimatedLineCount(), 0, 20000);
    mdLayoutCompare(expected.document, actual.document);
}

void TestMarkdownDocumentLayout::editorMovesAndHitsOnIt()
{
    MarkdownDocumentEdit edit;
    QVERIFY(qobject_cast<MarkdownDocumentLayout *>(edit.document()->documentLayout()));
    edit.resize(500, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1 with some words\n").arg(i);
    edit.setPlainText(text);
    QCoreApplication::processEvents();

    QTextCursor cursor(edit.document());
    edit.setTextCursor(cursor);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.textCursor().blockNumber(), 5);
    QTest::keyClick(&edit, Qt::Key_Up);
    QCOMPARE(edit.textCursor().blockNumber(), 4);

    // A page down moves the caret by about a view's height and keeps it in view.
    QTest::keyClick(&edit, Qt::Key_PageDown);
    const int afterPage = edit.textCursor().blockNumber();
    QVERIFY2(afterPage > 8 && afterPage < 30, qPrintable(QString::number(afterPage)));
    QVERIFY(edit.viewport()->rect().intersects(edit.cursorRect()));

    // The end of the document scrolls into view, and a click lands where
    // the caret rectangle says the text is.
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(edit.textCursor().position(), edit.document()->characterCount() - 1);
    QVERIFY(edit.verticalScrollBar()->value() > 0);
    QVERIFY(edit.viewport()->rect().contains(edit.cursorRect()));
    QTextCursor target(edit.document()->findBlockByNumber(395));
    target.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
    const QRect rect = edit.cursorRect(target);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.x() + 1, rect.center().y()));
    QCOMPARE(edit.textCursor().position(), target.position());

    // The view shows text: the grab is not one colour.
    const QImage shot = edit.viewport()->grab().toImage();
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 3)
        for (int x = 0; x < shot.width() && !varied; x += 3)
            varied = shot.pixel(x, y) != shot.pixel(0, 0);
    QVERIFY(varied);
}

void TestMarkdownDocumentLayout::highlighterSkipsTextSetWhileNotFollowing()
{
    MdLayoutDocument doc(true);
    doc.highlighter->setFollowingChanges(false);
    doc.document.setPlainText(QStringLiteral("# One\ntext\n## Two"));
    // The lines went in without being looked at: no line data, no colours.
    for (QTextBlock block = doc.document.begin(); block.isValid(); block = block.next()) {
        QVERIFY(!block.userData());
        QVERIFY(block.layout()->formats().isEmpty());
    }
    doc.highlighter->setFollowingChanges(true);
    // Typing is followed again.
    QTextCursor cursor(doc.document.findBlockByNumber(2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral("x"));
    QVERIFY(doc.document.findBlockByNumber(2).userData());
    QVERIFY(!doc.document.findBlockByNumber(2).layout()->formats().isEmpty());
    QVERIFY(!doc.document.findBlockByNumber(0).userData());
}

QUILLORY_TEST_MAIN_GUI(TestMarkdownDocumentLayout)
#include "tst_markdowndocumentlayout.moc"
