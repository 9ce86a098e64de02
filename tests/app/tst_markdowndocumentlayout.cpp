#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownHighlighterV2.h"
#include "app/markdown/layout/BlockHeightIndex.h"
#include "app/markdown/layout/MarkdownDocumentLayout.h"
#include "app/markdown/layout/TextLayoutMemory.h"
#include "core/text/SyntaxRepo.h"
#include "support/TestEnvironment.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

const qreal MD_LAYOUT_PAGE_WIDTH = 320;

// The Markdown definition in the light theme, switched on.
void mdLayoutSetUpHighlighter(MarkdownHighlighterV2 &highlighter)
{
    const auto repository = SyntaxRepo::get()->repo();
    highlighter.setDefinition(repository->definitionForName(QStringLiteral("Markdown")));
    highlighter.setTheme(repository->defaultTheme(KSyntaxHighlighting::Repository::LightTheme));
    highlighter.setEnabled(true);
}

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
        mdLayoutSetUpHighlighter(*highlighter);
    }
    MarkdownDocumentLayout *ours() const { return qobject_cast<MarkdownDocumentLayout *>(document.documentLayout()); }
    // Lets far lines of ours go of their layouts, coloured again by the
    // highlighter when they come back.
    void letFarLinesGo()
    {
        MarkdownHighlighterV2 *colourer = highlighter.get();
        ours()->setLineColourer([colourer](const QTextBlock &block) { colourer->recolourBlock(block); });
    }
};

// Lets the queued highlighting of both documents run until every line of
// one ends in the state its twin ends in.
bool mdLayoutSettle(const QTextDocument &one, const QTextDocument &other)
{
    const auto stateOf = [](const QTextBlock &block) {
        const auto *data = dynamic_cast<TextBlockUserData *>(block.userData());
        return data ? data->state : KSyntaxHighlighting::State();
    };
    for (int round = 0; round < 20000; ++round) {
        bool same = one.blockCount() == other.blockCount();
        for (QTextBlock a = one.begin(), b = other.begin(); same && a.isValid(); a = a.next(), b = b.next())
            same = stateOf(a) == stateOf(b) && bool(a.userData()) == bool(b.userData());
        if (same)
            return true;
        QCoreApplication::processEvents();
    }
    return false;
}

// The document painted in the given area, as the editor paints it.
QImage mdLayoutPicture(QTextDocument &document, const QRectF &area, int cursorPosition = -1)
{
    QImage picture(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.translate(-area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = area;
    context.cursorPosition = cursorPosition;
    document.documentLayout()->draw(&painter, context);
    return picture;
}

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

// Seeded text of several lines: words, runs without a place to break of up
// to a few hundred characters, and the characters that break or join in their
// own ways (spaces that do not break, soft hyphens, zero-width spaces, tabs,
// slashes and hyphens, combining marks, surrogate pairs, ideographs,
// right-to-left letters, Markdown marks).
QString mdLayoutLongRunText(quint32 seed)
{
    QRandomGenerator random(seed);
    const QStringList words{QStringLiteral("lorem"), QStringLiteral("ipsum"), QStringLiteral("**dolor**"),
                            QStringLiteral("[sit](https://example.org/amet)"), QStringLiteral("`code`"),
                            QStringLiteral("# "), QStringLiteral("- "), QStringLiteral("\u5199\u4f5c"),
                            QStringLiteral("\u0645\u0631\u062d\u0628\u0627"), QStringLiteral("x\u0301y")};
    const QStringList joiners{QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("-"),
                              QStringLiteral("/"), QStringLiteral("\u00a0"), QStringLiteral("\u00ad"),
                              QStringLiteral("\u200b"), QStringLiteral(","), QStringLiteral("\u2028")};
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString text;
    const int lines = 1 + random.bounded(4);
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            text += QLatin1Char('\n');
        const int pieces = 1 + random.bounded(12);
        for (int piece = 0; piece < pieces; ++piece) {
            // The first line starts with a run of several lines' length.
            const bool first = line == 0 && piece == 0;
            if (first || random.bounded(3) == 0) {
                // A run: letters and digits, now and then a combining mark or
                // a character outside the basic plane.
                const int length = first ? 200 + random.bounded(200) : 1 + random.bounded(400);
                for (int i = 0; i < length; ++i) {
                    const int pick = random.bounded(100);
                    if (pick == 0)
                        text += QChar(0x0301);
                    else if (pick == 1)
                        text += QString::fromUcs4(U"\U0001F600");
                    else
                        text += alphabet.at(random.bounded(alphabet.size()));
                }
            } else {
                text += words.at(random.bounded(words.size()));
            }
            text += joiners.at(random.bounded(joiners.size()));
        }
    }
    return text;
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
        // The colours stay with the line however its layout is kept.
        QVERIFY2(el->formats() == al->formats(), qPrintable(where + QStringLiteral(", formats")));
        for (int i = 0; i < el->lineCount(); ++i) {
            const QTextLine elLine = el->lineAt(i);
            const QTextLine alLine = al->lineAt(i);
            QVERIFY2(mdLayoutClose(elLine.x(), alLine.x()) && mdLayoutClose(elLine.y(), alLine.y())
                         && elLine.textStart() == alLine.textStart() && elLine.textLength() == alLine.textLength(),
                     qPrintable(where + QStringLiteral(", line %1").arg(i)));
            // The caret stands where Qt's layout puts it, in the middle of the line.
            const int middle = elLine.textStart() + elLine.textLength() / 2;
            QVERIFY2(mdLayoutClose(elLine.cursorToX(middle), alLine.cursorToX(middle)),
                     qPrintable(where + QStringLiteral(", caret in line %1").arg(i)));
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

// Every line of ours, asked for its place first, holds the colours the
// rich-text layout's twin holds (the editor's page and font differ from the
// twin's, so only the colours are compared).
void mdLayoutCompareColours(const QTextDocument &expected, const QTextDocument &actual)
{
    QCOMPARE(actual.toPlainText(), expected.toPlainText());
    QTextBlock a = actual.begin();
    for (QTextBlock e = expected.begin(); e.isValid(); e = e.next(), a = a.next()) {
        QVERIFY(!actual.documentLayout()->blockBoundingRect(a).isEmpty() || a.text().isEmpty());
        QVERIFY(a.layout()->lineCount() > 0);
        QVERIFY2(e.layout()->formats() == a.layout()->formats(),
                 qPrintable(QStringLiteral("line %1 \"%2\"").arg(e.blockNumber()).arg(e.text().left(30))));
    }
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

// What a laid-out block layout shows and answers: its lines, its formats,
// the caret's x and the position at an x for every place in it, and its
// picture.
struct MdLayoutSnapshot {
    QStringList lines;
    QVector<QTextLayout::FormatRange> formats;
    QVector<qreal> caretX;
    QVector<int> hits;
    QImage picture;
};

MdLayoutSnapshot mdLayoutSnapshot(QTextLayout *layout)
{
    MdLayoutSnapshot snapshot;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        snapshot.lines << QStringList{QString::number(line.x()), QString::number(line.y()),
                                      QString::number(line.width()), QString::number(line.naturalTextWidth()),
                                      QString::number(line.height()), QString::number(line.textStart()),
                                      QString::number(line.textLength())}
                              .join(QLatin1Char(' '));
        for (int position = line.textStart(); position <= line.textStart() + line.textLength(); ++position)
            snapshot.caretX << line.cursorToX(position);
        for (qreal x = -5; x < line.width() + 5; x += 7)
            snapshot.hits << line.xToCursor(x);
    }
    snapshot.formats = layout->formats();
    snapshot.picture = QImage(260, 160, QImage::Format_ARGB32_Premultiplied);
    snapshot.picture.fill(Qt::white);
    QPainter painter(&snapshot.picture);
    layout->draw(&painter, QPointF(0, 0));
    return snapshot;
}

// The address of the shared data a highlighting state holds: lines that
// hold the same address share one state.
const void *mdLayoutStateData(const KSyntaxHighlighting::State &state)
{
    static_assert(sizeof(KSyntaxHighlighting::State) == sizeof(void *), "a state is one shared pointer");
    const void *data = nullptr;
    std::memcpy(&data, &state, sizeof data);
    return data;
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
    void longRunsBreakAsTheRichTextLayout_data();
    void longRunsBreakAsTheRichTextLayout();
    void tallerPiecesOfARun_data();
    void tallerPiecesOfARun();
    void editsLayOutWhatTheyTouch_data();
    void editsLayOutWhatTheyTouch();
    void longDocumentIsEstimatedThenLaidOut();
    void editorMovesAndHitsOnIt();
    void highlighterSkipsTextSetWhileNotFollowing();
    void trimmedLayoutShowsAndAnswersAlike_data();
    void trimmedLayoutShowsAndAnswersAlike();
    void linesEndingAlikeShareOneState();
    void farLinesComeBackAlike_data();
    void farLinesComeBackAlike();
    void editingAcrossFarLines();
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

void TestMarkdownDocumentLayout::longRunsBreakAsTheRichTextLayout_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestMarkdownDocumentLayout::longRunsBreakAsTheRichTextLayout()
{
    // Runs longer than a few characters are broken anywhere at once: every
    // line still breaks where the engine's own wrap at a word boundary or
    // anywhere breaks it.
    QFETCH(quint32, seed);
    MdLayoutDocument expected(false);
    MdLayoutDocument actual(true);
    actual.ours()->setLongRunLength(8);
    const QString text = mdLayoutLongRunText(seed);
    expected.document.setPlainText(text);
    actual.document.setPlainText(text);
    QVERIFY(mdLayoutSettle(expected.document, actual.document));
    actual.ours()->layOutAll();
    mdLayoutCompare(expected.document, actual.document);
    QVERIFY(actual.ours()->anywhereLineCount() > 0);
    // And once more with a key typed into the middle of the first run.
    const MdLayoutEdit edit{100, 0, QStringLiteral("k")};
    mdLayoutApplyEdit(expected.document, edit);
    mdLayoutApplyEdit(actual.document, edit);
    QVERIFY(mdLayoutSettle(expected.document, actual.document));
    actual.ours()->layOutAll();
    mdLayoutCompare(expected.document, actual.document);
}

void TestMarkdownDocumentLayout::tallerPiecesOfARun_data()
{
    // The text, and where in it the letters are set twice as large (as a
    // fallback font's glyphs may stand taller than the line's own font,
    // whichever fonts the machine has).
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tallFrom");
    QTest::addColumn<int>("tallTo");
    const QString run = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789").repeated(8);
    QTest::newRow("at the end of a run") << run + QStringLiteral(" after") << 280 << 284;
    QTest::newRow("in the middle of a run") << run + QStringLiteral(" after") << 150 << 153;
    QTest::newRow("at the start of a run") << run << 0 << 3;
    QTest::newRow("after a no-break space inside the run")
        << run.left(200) + QChar(0x00a0) + run.left(100) + QStringLiteral(" after") << 250 << 254;
    QTest::newRow("after a line separator, in the next run")
        << run.left(200) + QChar(0x2028) + run.left(100) << 260 << 263;
    QTest::newRow("past the end of the run")
        << run.left(200) + QStringLiteral(" words after it, and more words after those to fill a few lines") << 203
        << 208;
    QTest::newRow("in a second run only") << run.left(150) + QStringLiteral(" ") + run.left(150) << 220 << 224;
}

// A line broken inside a run stands as tall as the engine's own line: as
// the tallest piece from its start to the end of the run.
void TestMarkdownDocumentLayout::tallerPiecesOfARun()
{
    QFETCH(QString, text);
    QFETCH(int, tallFrom);
    QFETCH(int, tallTo);
    MdLayoutDocument expected(false);
    MdLayoutDocument actual(true);
    actual.ours()->setLongRunLength(8);
    for (MdLayoutDocument *doc : {&expected, &actual}) {
        doc->highlighter->setEnabled(false);
        doc->document.setPlainText(text);
        QTextCursor cursor(&doc->document);
        cursor.setPosition(tallFrom);
        cursor.setPosition(tallTo, QTextCursor::KeepAnchor);
        QTextCharFormat tall;
        tall.setFontPointSize(doc->document.defaultFont().pointSizeF() * 2);
        cursor.mergeCharFormat(tall);
    }
    actual.ours()->layOutAll();
    mdLayoutCompare(expected.document, actual.document);
    QVERIFY(actual.ours()->anywhereLineCount() > 0);
    // Lines of different heights: the taller piece counts where it should.
    const QTextLayout *layout = expected.document.begin().layout();
    qreal lowest = layout->lineAt(0).height();
    qreal tallest = lowest;
    for (int i = 0; i < layout->lineCount(); ++i) {
        lowest = qMin(lowest, layout->lineAt(i).height());
        tallest = qMax(tallest, layout->lineAt(i).height());
    }
    QVERIFY(tallest > lowest);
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

void TestMarkdownDocumentLayout::trimmedLayoutShowsAndAnswersAlike_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("plain words over several lines")
        << QStringLiteral("A paragraph of plain words long enough to wrap over a few lines of the box.") << false;
    QTest::newRow("coloured, bold and italic spans")
        << QStringLiteral("## A heading with **strong words**, *a slant* and `code` that wraps around") << true;
    QTest::newRow("tabs and right-to-left words")
        << QStringLiteral("left\tright\t\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD and more words here") << true;
    QTest::newRow("one long word broken anywhere")
        << QStringLiteral("averyveryverylongwordwithoutanyspacethatmustbreakanywhere") << true;
}

// Trimming a laid-out line keeps everything it shows and answers: the same
// lines, formats, caret places, hits and picture, also after it was drawn.
void TestMarkdownDocumentLayout::trimmedLayoutShowsAndAnswersAlike()
{
    QFETCH(QString, text);
    QFETCH(bool, coloured);
    QTextDocument document;
    document.setPlainText(text);
    QTextLayout *layout = document.firstBlock().layout();
    QTextOption option = layout->textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    if (coloured) {
        QVector<QTextLayout::FormatRange> formats;
        for (int start = 0, kind = 0; start < text.length(); start += 7, ++kind) {
            QTextCharFormat format;
            format.setForeground(QColor::fromHsv((kind * 67) % 360, 200, 160));
            format.setFontWeight(kind % 3 == 0 ? QFont::Bold : QFont::Normal);
            format.setFontItalic(kind % 4 == 1);
            formats.append({start, qMin(5, text.length() - start), format});
        }
        layout->setFormats(formats);
    }
    layout->beginLayout();
    for (qreal y = 0;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(150);
        line.setPosition(QPointF(4, y));
        y += line.height();
    }
    layout->endLayout();
    QVERIFY(layout->lineCount() > 1);

    const MdLayoutSnapshot before = mdLayoutSnapshot(layout);
    TextLayoutMemory::trim(layout);
    const MdLayoutSnapshot after = mdLayoutSnapshot(layout);
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.formats, before.formats);
    QCOMPARE(after.caretX, before.caretX);
    QCOMPARE(after.hits, before.hits);
    QVERIFY(after.picture == before.picture);
    // Drawn and trimmed again, it stays the same.
    TextLayoutMemory::trim(layout);
    QCOMPARE(mdLayoutSnapshot(layout).lines, before.lines);
}

// Lines that end in equal highlighting states hold one shared state, not
// one each, and equal lists of folding regions one shared list.
void TestMarkdownDocumentLayout::linesEndingAlikeShareOneState()
{
    MdLayoutDocument doc(true);
    doc.document.setPlainText(
        QStringLiteral("```\ncode\n```\ntext\n\n```\nmore code\n```\nother text\n\n```\nend"));
    const auto dataOf = [&doc](int line) {
        return dynamic_cast<TextBlockUserData *>(doc.document.findBlockByNumber(line).userData());
    };
    const auto stateOf = [&dataOf](int line) {
        return dataOf(line) ? dataOf(line)->state : KSyntaxHighlighting::State();
    };
    QVERIFY(doc.document.findBlockByNumber(0).userData());
    // Line pairs that end alike: the fence openings, the code in them, the
    // fence closings, the text after them and the empty lines.
    const QVector<QPair<int, int>> alike = {{0, 5}, {0, 10}, {1, 6}, {2, 7}, {3, 8}, {4, 9}};
    for (const auto &pair : alike) {
        const QString where = QStringLiteral("lines %1 and %2").arg(pair.first).arg(pair.second);
        QVERIFY2(stateOf(pair.first) == stateOf(pair.second), qPrintable(where));
        QVERIFY2(mdLayoutStateData(stateOf(pair.first)) == mdLayoutStateData(stateOf(pair.second)), qPrintable(where));
        // So do the lists of folding regions they open or close.
        const QVector<KSyntaxHighlighting::FoldingRegion> regions = dataOf(pair.first)->foldingRegions;
        QVERIFY2(regions == dataOf(pair.second)->foldingRegions, qPrintable(where));
        QVERIFY2(regions.constData() == dataOf(pair.second)->foldingRegions.constData(), qPrintable(where));
    }
    // The fences open and close regions.
    QVERIFY(!dataOf(0)->foldingRegions.isEmpty());
    QVERIFY(!dataOf(2)->foldingRegions.isEmpty());
    // Inside a fence and outside it the states differ.
    QVERIFY(stateOf(1) != stateOf(3));
    QVERIFY(mdLayoutStateData(stateOf(1)) != mdLayoutStateData(stateOf(3)));
}

void TestMarkdownDocumentLayout::farLinesComeBackAlike_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("painted") << QStringLiteral("paint");
    QTest::newRow("hit") << QStringLiteral("hit");
    QTest::newRow("caret moved through") << QStringLiteral("caret");
    QTest::newRow("asked for its rectangle") << QStringLiteral("rect");
    QTest::newRow("page narrowed and widened again") << QStringLiteral("width");
    QTest::newRow("page narrowed, typed on, widened again") << QStringLiteral("width and type");
    QTest::newRow("body line format set on every line") << QStringLiteral("body");
    QTest::newRow("lines typed above") << QStringLiteral("type");
}

// Far lines let go of their layouts; whatever brings them back, they stand,
// answer and show as the rich-text layout's lines, colours included.
void TestMarkdownDocumentLayout::farLinesComeBackAlike()
{
    QFETCH(QString, how);
    MdLayoutDocument expected(false);
    MdLayoutDocument actual(true);
    MarkdownDocumentLayout *layout = actual.ours();
    layout->setIdleLayoutEnabled(false);
    QString text;
    for (int i = 0; i < 30; ++i)
        text += mdLayoutSample() + QLatin1Char('\n');
    expected.document.setPlainText(text);
    actual.document.setPlainText(text);
    QCoreApplication::processEvents();
    layout->layOutAll();
    // From here on, far lines may go; the pass that would let them go a
    // little later is run below, once the view and the caret are known.
    actual.letFarLinesGo();
    const int count = actual.document.blockCount();
    const int caretLine = count / 2;
    const QRectF farArea(0, layout->blockBoundingRect(actual.document.findBlockByNumber(count - 40)).top(),
                         MD_LAYOUT_PAGE_WIDTH, 600);
    const QImage farBefore = mdLayoutPicture(actual.document, farArea);

    // The view at the top, the caret in the middle of the document.
    const QRectF view(0, 0, MD_LAYOUT_PAGE_WIDTH, 200);
    mdLayoutPicture(actual.document, view, actual.document.findBlockByNumber(caretLine).position() + 1);
    layout->dropFarLayouts();
    QVERIFY(layout->droppedLayoutCount() > count / 2);
    QVERIFY(!layout->isLayoutDropped(0));
    QVERIFY(!layout->isLayoutDropped(caretLine));
    QVERIFY(!layout->isLayoutDropped(caretLine - 1));
    QVERIFY(!layout->isLayoutDropped(caretLine + 1));
    QVERIFY(layout->isLayoutDropped(count - 40));
    QVERIFY(!TextLayoutMemory::holdsLayout(actual.document.findBlockByNumber(count - 40)));
    // The lines keep their places while they hold no layout.
    QCOMPARE(layout->documentSize(), expected.document.documentLayout()->documentSize());

    const QAbstractTextDocumentLayout *qtLayout = expected.document.documentLayout();
    if (how == QLatin1String("paint")) {
        QVERIFY(mdLayoutPicture(actual.document, farArea) == farBefore);
        QVERIFY(!layout->isLayoutDropped(count - 40));
    } else if (how == QLatin1String("hit")) {
        for (int number = caretLine + 10; number < count; number += 7) {
            QVERIFY(layout->isLayoutDropped(number) || actual.document.findBlockByNumber(number).text().isEmpty());
            const QTextBlock block = expected.document.findBlockByNumber(number);
            const QTextLine line = block.layout()->lineAt(0);
            const QPointF point = qtLayout->blockBoundingRect(block).topLeft()
                                  + QPointF(line.naturalTextRect().x() + qMin(line.naturalTextWidth() / 2, qreal(25)),
                                            line.y() + line.height() / 2);
            QCOMPARE(layout->hitTest(point, Qt::FuzzyHit), qtLayout->hitTest(point, Qt::FuzzyHit));
            QCOMPARE(layout->hitTest(point, Qt::ExactHit), qtLayout->hitTest(point, Qt::ExactHit));
        }
    } else if (how == QLatin1String("caret")) {
        QTextCursor ours(actual.document.findBlockByNumber(caretLine + 20));
        QTextCursor theirs(expected.document.findBlockByNumber(caretLine + 20));
        for (int step = 0; step < 60; ++step) {
            const QTextCursor::MoveOperation move = step % 3 == 2 ? QTextCursor::EndOfLine : QTextCursor::Down;
            ours.movePosition(move);
            theirs.movePosition(move);
            QCOMPARE(ours.position(), theirs.position());
        }
    } else if (how == QLatin1String("width")) {
        actual.document.setTextWidth(MD_LAYOUT_PAGE_WIDTH - 40);
        actual.document.setTextWidth(MD_LAYOUT_PAGE_WIDTH);
        // The lines without layouts have their heights on this page back.
        QVERIFY(layout->estimatedLineCount() < count / 4);
        layout->layOutAll();
    } else if (how == QLatin1String("width and type")) {
        actual.document.setTextWidth(MD_LAYOUT_PAGE_WIDTH - 40);
        for (QTextDocument *document : {&expected.document, &actual.document}) {
            QTextCursor cursor(document->findBlockByNumber(count - 30));
            cursor.insertText(QStringLiteral("a few words that make this line wrap once more than it did before "));
        }
        actual.document.setTextWidth(MD_LAYOUT_PAGE_WIDTH);
        QVERIFY(mdLayoutSettle(expected.document, actual.document));
        layout->layOutAll();
    } else if (how == QLatin1String("body")) {
        expected.highlighter->applyBodyLineFormatToAll();
        actual.highlighter->applyBodyLineFormatToAll();
        layout->layOutAll();
    } else if (how == QLatin1String("type")) {
        for (QTextDocument *document : {&expected.document, &actual.document}) {
            QTextCursor cursor(document->findBlockByNumber(2));
            cursor.insertText(QStringLiteral("## typed\n```\n"));
        }
        // The fence opened above changes the colours of the lines below it.
        QVERIFY(mdLayoutSettle(expected.document, actual.document));
    }
    mdLayoutCompare(expected.document, actual.document);
    QCOMPARE(layout->droppedLayoutCount(), 0);
}

// Selecting, typing over and undoing across lines without layouts in the
// editor gives the text and colours the highlighter gives a document that
// never let go of any.
void TestMarkdownDocumentLayout::editingAcrossFarLines()
{
    MarkdownDocumentEdit edit;
    edit.resize(500, 300);
    MdLayoutDocument expected(false);
    MarkdownHighlighterV2 highlighter(edit.document());
    mdLayoutSetUpHighlighter(highlighter);
    auto *layout = qobject_cast<MarkdownDocumentLayout *>(edit.document()->documentLayout());
    QVERIFY(layout);
    layout->setLineColourer([&highlighter](const QTextBlock &block) { highlighter.recolourBlock(block); });
    QString text;
    for (int i = 0; i < 30; ++i)
        text += mdLayoutSample() + QLatin1Char('\n');
    edit.setPlainText(text);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    expected.document.setPlainText(text);
    layout->layOutAll();
    QCoreApplication::processEvents();
    layout->dropFarLayouts();
    const int far = edit.document()->blockCount() - 30;
    QVERIFY(layout->isLayoutDropped(far));

    // A selection from the top into a far line, typed over.
    QTextCursor cursor(edit.document()->findBlockByNumber(3));
    cursor.setPosition(edit.document()->findBlockByNumber(far).position() + 3, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    QTest::keyClicks(&edit, QStringLiteral("words"));
    QTextCursor same(expected.document.findBlockByNumber(3));
    same.setPosition(expected.document.findBlockByNumber(far).position() + 3, QTextCursor::KeepAnchor);
    same.insertText(QStringLiteral("words"));
    QCOMPARE(edit.toPlainText(), expected.document.toPlainText());
    QVERIFY(mdLayoutSettle(expected.document, *edit.document()));
    layout->dropFarLayouts();
    QVERIFY(layout->droppedLayoutCount() > 0);
    mdLayoutCompareColours(expected.document, *edit.document());

    // Undone, the text is back and the lines show as before.
    edit.undo();
    expected.document.undo();
    QCOMPARE(edit.toPlainText(), text);
    QCOMPARE(expected.document.toPlainText(), text);
    QVERIFY(mdLayoutSettle(expected.document, *edit.document()));
    layout->dropFarLayouts();
    mdLayoutCompareColours(expected.document, *edit.document());
    QCOMPARE(layout->droppedLayoutCount(), 0);
}

QUILLORY_TEST_MAIN_GUI(TestMarkdownDocumentLayout)
#include "tst_markdowndocumentlayout.moc"
