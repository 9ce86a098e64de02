#include "app/preview/PreviewLineBreaks.h"
#include "support/TestEnvironment.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QtTest>

#include <gumbo.h>

// The places where the preview's text may end a line, marked where the web
// engine would find none.
class TstPreviewLineBreaks : public QObject
{
    Q_OBJECT

private slots:
    void marksGoWhereLinesMayEnd_data();
    void marksGoWhereLinesMayEnd();
    void deepNestingIsWalked();
    void longRunsAreCut_data();
    void longRunsAreCut();
    void generatedLongRunsReadAsWritten();
};

namespace {

// The document as the HTML parser reads it: the text of each text node
// (comments leave none), in order, with whether it lies in text the page
// lays out as running text or in raw text kept as written.
struct LinebreaksReading
{
    QStringList runningText;
    QStringList rawText;
    QStringList fieldText;
    QList<int> runningNodeEnds;
    QStringList nodes;
};

LinebreaksReading linebreaksRead(const QString &html)
{
    const QByteArray page = ("<!DOCTYPE html><html><head></head><body>" + html + "</body></html>").toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    LinebreaksReading reading;
    QString running;
    QVector<QPair<const GumboNode *, bool>> pending{{output->document, false}};
    while (!pending.isEmpty()) {
        const auto [node, raw] = pending.takeLast();
        const GumboVector *children = nullptr;
        bool inside = raw;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboTag tag = node->v.element.tag;
            inside = raw || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SVG;
            if (tag == GUMBO_TAG_TEXTAREA) {
                reading.fieldText.append(QString::fromUtf8(
                    node->v.element.children.length > 0
                        ? static_cast<const GumboNode *>(node->v.element.children.data[0])->v.text.text
                        : ""));
                continue;
            }
            children = &node->v.element.children;
        } else if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
            const QString text = QString::fromUtf8(node->v.text.text);
            if (!raw)
                reading.nodes.append(text);
            if (raw) {
                reading.rawText.append(text);
            } else {
                running += text;
                reading.runningNodeEnds.append(running.size());
            }
        }
        if (!children)
            continue;
        for (unsigned int i = children->length; i > 0; --i)
            pending.append({static_cast<const GumboNode *>(children->data[i - 1]), inside});
    }
    reading.runningText = QStringList{running};
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return reading;
}

} // namespace

void TstPreviewLineBreaks::marksGoWhereLinesMayEnd_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("marked");
    const QString unchanged = QStringLiteral("=");
    QTest::newRow("latin") << "<p>Plain words, é and ü &amp; more.</p>\n" << unchanged;
    QTest::newRow("greek, cyrillic, chinese") << "<p>Λόγος слово 中文 文字</p>" << unchanged;
    QTest::newRow("arabic") << QString::fromUtf8("<p>هذه فقرة  طويلة\nجدا</p>")
                            << QString::fromUtf8("<p>هذه <!---->فقرة  <!---->طويلة\n<!---->جدا</p>");
    QTest::newRow("hebrew with points") << QString::fromUtf8("<li>שָׁלוֹם עֲלֵיכֶם</li>")
                                        << QString::fromUtf8("<li>שָׁלוֹם <!---->עֲלֵיכֶם</li>");
    // Written out from the parser's tree: the table's body the parser adds
    // is written too.
    QTest::newRow("devanagari") << QString::fromUtf8("<table><tr><td>नमस्ते दुनिया</td></tr></table>")
                                << QString::fromUtf8(
                                       "<table><tbody><tr><td>नमस्ते <!---->दुनिया</td></tr></tbody></table>");
    QTest::newRow("mixed text in inline elements")
        << QString::fromUtf8("<p>See <a href=\"x.md\" title=\"عنوان طويل\">الرابط هنا</a> <em>now</em> ok</p>")
        << QString::fromUtf8(
               "<p>See <a href=\"x.md\" title=\"عنوان طويل\">الرابط <!---->هنا</a> <em>now</em> ok</p>");
    // The text as the parser read it: a character reference is the
    // character it stands for, escaped again where it must be.
    QTest::newRow("character references read") << QString::fromUtf8("<p>أ &amp; ب&nbsp;ج&#1576;د &#x628;</p>")
                                               << QString::fromUtf8(
                                                      "<p>أ <!---->&amp; <!---->ب<!---->&nbsp;<!---->جبد <!---->ب</p>");
    // A right-to-left word and the punctuation after it are two pieces; a
    // number keeps its separators; a word of another direction is a piece.
    QTest::newRow("punctuation after right-to-left words")
        << QString::fromUtf8("<p>اليسار. ثم، كلمة.</p>")
        << QString::fromUtf8("<p>اليسار<!---->. <!---->ثم<!---->، <!---->كلمة<!---->.</p>");
    QTest::newRow("numbers and latin in arabic")
        << QString::fromUtf8("<p>السكان 12,345 نسمة(2024) report3.1 عام١٢</p>")
        << QString::fromUtf8("<p>السكان <!---->12,345 <!---->نسمة<!---->(<!---->2024<!---->) <!---->report<!---->3.1 "
                             "<!---->عام<!---->١٢</p>");
    QTest::newRow("emoji written together")
        << QString::fromUtf8("<p>😀😃👍🏽👨‍👩‍👧❤️🇩🇪🇫🇷✨</p>")
        << QString::fromUtf8("<p>😀<!---->😃<!---->👍🏽<!---->👨‍👩‍👧<!---->❤️<!---->🇩🇪<!---->🇫🇷<!---->✨</p>");
    QTest::newRow("emoji between words")
        << QString::fromUtf8("<p>fine 👍 thanks😀</p>")
        << QString::fromUtf8("<p>fine <!---->👍 <!---->thanks<!---->😀</p>");
    QTest::newRow("code blocks as written")
        << QString::fromUtf8("<pre><code>قيمة = ١ 😀😀</code></pre><p>x</p>") << unchanged;
    QTest::newRow("inline code wraps") << QString::fromUtf8("<p><code>قيمة = ١</code></p>")
                                       << QString::fromUtf8("<p><code>قيمة <!---->= <!---->١</code></p>");
    QTest::newRow("pictures and math as written")
        << QString::fromUtf8("<svg><text>نص طويل</text></svg><math><mi>ب ج</mi></math>") << unchanged;
    QTest::newRow("style and title as written")
        << QString::fromUtf8("<style>p::after { content: \"ب ج\" }</style><title>ب ج</title>") << unchanged;
}

void TstPreviewLineBreaks::marksGoWhereLinesMayEnd()
{
    QFETCH(QString, html);
    QFETCH(QString, marked);
    const QString expected = marked == QLatin1String("=") ? html : marked;
    QCOMPARE(PreviewLineBreaks::withBreakMarks(html), expected);
    // Read by the parser, the page holds the text of the HTML.
    const LinebreaksReading before = linebreaksRead(html);
    const LinebreaksReading after = linebreaksRead(expected);
    QCOMPARE(after.runningText, before.runningText);
    QCOMPARE(after.rawText, before.rawText);
}

void TstPreviewLineBreaks::deepNestingIsWalked()
{
    // Deeper than the engine keeps (512 levels).
    const int depth = 3000;
    QString html;
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("<span>");
    html += QString::fromUtf8("ب ج");
    const QString marked = PreviewLineBreaks::withBreakMarks(html);
    // Every element closed by its end tag.
    const QString closed = QStringLiteral("</span>").repeated(depth);
    QVERIFY(marked.endsWith(QString::fromUtf8("ب <!---->ج") + closed));
    QCOMPARE(marked.size(), html.size() + 7 + closed.size());
}

namespace {

QString linebreaksRun(int length, int from = 0)
{
    QString run;
    for (int i = 0; i < length; ++i)
        run += QChar('a' + (from + i) % 26);
    return run;
}

const QString LINEBREAKS_RUN_MARK = QStringLiteral("<!--run-->");

} // namespace

// A run without a blank longer than the engine lays out in linear time is
// cut into text nodes; nowhere else, and never where the text is not laid
// out as running text.
void TstPreviewLineBreaks::longRunsAreCut_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("marked");
    const int run = PreviewLineBreaks::LONG_RUN_UNITS;
    const QString unchanged = QStringLiteral("=");
    const QString a = linebreaksRun(run);
    const QString b = linebreaksRun(run, 3);
    const QString c = linebreaksRun(run - 1, 5);
    QTest::newRow("as long as a piece") << "<p>" + a + "</p>" << unchanged;
    QTest::newRow("blanks part the runs") << "<p>" + a + " " + b + "\n" + c + "</p>" << unchanged;
    QTest::newRow("three pieces") << "<p>" + a + b + c + "</p>"
                                  << "<p>" + a + LINEBREAKS_RUN_MARK + b + LINEBREAKS_RUN_MARK + c + "</p>";
    QTest::newRow("counted from the last blank") << "<p>xy " + a + b + "</p>"
                                                 << "<p>xy " + a + LINEBREAKS_RUN_MARK + b + "</p>";
    QTest::newRow("in a code block and inline code")
        << "<pre><code>" + a + b + "</code></pre><p><code>" + a + "z</code></p>"
        << "<pre><code>" + a + LINEBREAKS_RUN_MARK + b + "</code></pre><p><code>" + a + LINEBREAKS_RUN_MARK
               + "z</code></p>";
    QTest::newRow("a link's text, not its address")
        << "<p><a href=\"https://x.org/" + a + b + "\">" + a + b + "</a></p>"
        << "<p><a href=\"https://x.org/" + a + b + "\">" + a + LINEBREAKS_RUN_MARK + b + "</a></p>";
    QTest::newRow("a picture's data address") << "<p><img src=\"data:image/png;base64," + a + b + a + "\"></p>"
                                              << unchanged;
    // A character reference is one character of the text, escaped whole.
    QTest::newRow("character reference counted as its character")
        << "<p>" + a.left(run - 2) + "&amp;" + b + "</p>"
        << "<p>" + a.left(run - 2) + "&amp;" + b.left(1) + LINEBREAKS_RUN_MARK + b.mid(1) + "</p>";
    QTest::newRow("a letter and its marks kept together")
        << "<p>" + a + QString::fromUtf8("\u0301\u0302") + b + "</p>"
        << "<p>" + a.left(run - 1) + LINEBREAKS_RUN_MARK + a.right(1) + QString::fromUtf8("\u0301\u0302")
               + b.left(run - 3) + LINEBREAKS_RUN_MARK + b.mid(run - 3) + "</p>";
    // The text the parser joins around a tag it drops, and a reference
    // that is none ("&a" and a long run after it), are cut as any text.
    QTest::newRow("stray end tag inside a run")
        << "<p>" + a + "</x>" + b + "</p>" << "<p>" + a + LINEBREAKS_RUN_MARK + b + "</p>";
    QTest::newRow("no reference, a long run after an ampersand")
        << "<p>x&a" + b + "</p>" << "<p>x&amp;a" + b.left(run - 3) + LINEBREAKS_RUN_MARK + b.mid(run - 3) + "</p>";
    // One cluster longer than a piece (a letter under its marks) keeps the
    // marks of a long cluster, the rest shown as an ellipsis; one of that
    // length is shown whole.
    const QString cluster = QLatin1Char('o') + QString(3 * run, QChar(0x0301));
    const int most = PreviewLineBreaks::LONG_CLUSTER_UNITS;
    QTest::newRow("a cluster longer than a piece")
        << "<p>" + cluster + " z</p>" << "<p>" + cluster.left(most) + "<!---->" + QChar(0x2026) + " <!---->z</p>";
    QTest::newRow("a cluster of the longest length shown")
        << "<p>" + cluster.left(most) + " z</p>" << "<p>" + cluster.left(most) + " <!---->z</p>";
    // Text not laid out as running text takes no mark, but is shaped all
    // the same: a drawing's text, a list's choice.
    QTest::newRow("a cluster in a drawing's text and in a choice")
        << "<svg><text>" + cluster + "</text></svg><select><option>" + cluster + "</option></select>"
        << "<svg><text>" + cluster.left(most) + QChar(0x2026) + "</text></svg><select><option>" + cluster.left(most)
               + QChar(0x2026) + "</option></select>";
    // Raw text as written, a script left out; text kept as written that no
    // comment may cut is shown as preformatted text, or, in a text field,
    // shortened.
    QTest::newRow("raw text as written, a text field's run shortened")
        << "<script>" + a + b + "</script><style>" + a + b + "</style><textarea>" + a + b
               + " z</textarea><svg><text>" + a + b + "</text></svg>"
        << "<style>" + a + b + "</style><textarea>\n" + a.left(run - 1) + QChar(0x2026)
               + " z</textarea><svg><text>" + a + b + "</text></svg>";
    QTest::newRow("xmp and plaintext as preformatted text")
        << "<xmp>" + a + "<b>" + b + "</xmp><plaintext>" + a + b
        << "<pre>" + a + LINEBREAKS_RUN_MARK + "&lt;b&gt;" + b.left(run - 3) + LINEBREAKS_RUN_MARK
               + b.mid(run - 3) + "</pre><pre>" + a + LINEBREAKS_RUN_MARK + b + "</pre>";
    // Shaped text gets both kinds; where they meet, the long run's mark.
    const QString arabic = QString(run + 10, QChar(0x0628));
    QTest::newRow("shaped text") << "<p>" + arabic + ".</p>"
                                 << "<p>" + arabic.left(run) + LINEBREAKS_RUN_MARK + arabic.mid(run)
                                        + "<!---->.</p>";
}

void TstPreviewLineBreaks::longRunsAreCut()
{
    QFETCH(QString, html);
    QFETCH(QString, marked);
    const QString expected = marked == QLatin1String("=") ? html : marked;
    const QString written = PreviewLineBreaks::withBreakMarks(html);
    QCOMPARE(written, expected);
    // No text node of running text the engine builds from the page holds a
    // run longer than a piece.
    const LinebreaksReading reading = linebreaksRead(written);
    for (const QString &node : reading.nodes) {
        int run = 0;
        for (const QChar c : node) {
            run = c.isSpace() ? 0 : run + 1;
            QVERIFY2(run <= PreviewLineBreaks::LONG_RUN_UNITS, qPrintable(node.left(40)));
        }
    }
}


// Seeded documents of long runs among blanks, character references,
// combining marks, letters beyond the first plane, inline elements, code
// blocks, addresses, raw text and text fields, read by the HTML parser
// before and after they are written out with the marks: the same text in
// the same places, raw text untouched, a text field's long runs shortened,
// no text node of running text holding a run longer than a piece, and every
// cut between two grapheme clusters.
void TstPreviewLineBreaks::generatedLongRunsReadAsWritten()
{
    const QStringList pieces{QStringLiteral("abc"),   QStringLiteral("&amp;"),       QStringLiteral("&#x1F600;"),
                             QStringLiteral("&lt"),   QString::fromUtf8("e\u0301"),   QString::fromUtf8("😀"),
                             QStringLiteral("{\"k\":"), QStringLiteral("1,2,3]"),     QString::fromUtf8("ب"),
                             QStringLiteral("-"),     QStringLiteral("/path/"),      QString::fromUtf8("中文")};
    const QStringList opens{QStringLiteral("<p>"), QStringLiteral("<p><em>"), QStringLiteral("<pre><code>"),
                            QStringLiteral("<li>"), QStringLiteral("<style>"), QStringLiteral("<textarea>")};
    const QStringList closes{QStringLiteral("</p>"), QStringLiteral("</em></p>"), QStringLiteral("</code></pre>"),
                             QStringLiteral("</li>"), QStringLiteral("</style>"), QStringLiteral("</textarea>")};
    int cutDocuments = 0;
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        QString html;
        for (int block = 0; block < 4; ++block) {
            const int kind = random.bounded(opens.size());
            html += opens.at(kind);
            const int length = 100 + random.bounded(4 * PreviewLineBreaks::LONG_RUN_UNITS);
            QString body;
            while (body.size() < length) {
                body += pieces.at(random.bounded(pieces.size()));
                if (random.bounded(300) == 0)
                    body += QLatin1Char(' ');
                if (kind < 4 && random.bounded(500) == 0)
                    body += QStringLiteral("<a href=\"x\">") + linebreaksRun(random.bounded(700)) + QStringLiteral("</a>");
            }
            html += body;
            html += closes.at(kind) + QLatin1Char('\n');
        }
        const QString marked = PreviewLineBreaks::withBreakMarks(html);

        cutDocuments += marked.contains(LINEBREAKS_RUN_MARK) ? 1 : 0;
        const LinebreaksReading before = linebreaksRead(html);
        const LinebreaksReading after = linebreaksRead(marked);
        QCOMPARE(after.runningText, before.runningText);
        QCOMPARE(after.rawText, before.rawText);
        // A text field's text, which no mark may cut, is kept but for its
        // long runs, each shortened to a piece.
        QCOMPARE(after.fieldText.size(), before.fieldText.size());
        for (int i = 0; i < after.fieldText.size(); ++i) {
            int run = 0;
            int longest = 0;
            for (const QChar c : before.fieldText.at(i)) {
                run = c.isSpace() ? 0 : run + 1;
                longest = qMax(longest, run);
            }
            if (longest <= PreviewLineBreaks::LONG_RUN_UNITS)
                QCOMPARE(after.fieldText.at(i), before.fieldText.at(i));
            run = 0;
            for (const QChar c : after.fieldText.at(i)) {
                run = c.isSpace() ? 0 : run + 1;
                QVERIFY2(run <= PreviewLineBreaks::LONG_RUN_UNITS, qPrintable(QStringLiteral("seed %1").arg(seed)));
            }
        }
        const QString text = after.runningText.first();
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        int start = 0;
        for (const int end : after.runningNodeEnds) {
            // A piece ends at a blank or at a cut, after the piece's length
            // at most.
            int run = 0;
            for (int i = start; i < end; ++i) {
                run = text.at(i).isSpace() ? 0 : run + 1;
                QVERIFY2(run <= PreviewLineBreaks::LONG_RUN_UNITS,
                         qPrintable(QStringLiteral("seed %1: a run of %2 at %3").arg(seed).arg(run).arg(i)));
            }
            clusters.setPosition(end);
            QVERIFY2(clusters.isAtBoundary(),
                     qPrintable(QStringLiteral("seed %1: cut inside a cluster at %2").arg(seed).arg(end)));
            start = end;
        }
    }
    // The generator makes long runs in most documents.
    QVERIFY2(cutDocuments >= 30, qPrintable(QString::number(cutDocuments)));
}

QUILLORY_TEST_MAIN_CORE(TstPreviewLineBreaks)
#include "tst_previewlinebreaks.moc"
