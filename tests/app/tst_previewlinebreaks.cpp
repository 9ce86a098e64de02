#include "app/preview/PreviewLineBreaks.h"
#include "support/TestEnvironment.h"

#include <QtTest>

// The places where the preview's text may end a line, marked where the web
// engine would find none.
class TstPreviewLineBreaks : public QObject
{
    Q_OBJECT

private slots:
    void marksGoWhereLinesMayEnd_data();
    void marksGoWhereLinesMayEnd();
    void deepNestingIsWalked();
};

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
    QTest::newRow("devanagari") << QString::fromUtf8("<table><tr><td>नमस्ते दुनिया</td></tr></table>")
                                << QString::fromUtf8("<table><tr><td>नमस्ते <!---->दुनिया</td></tr></table>");
    QTest::newRow("mixed text in inline elements")
        << QString::fromUtf8("<p>See <a href=\"x.md\" title=\"عنوان طويل\">الرابط هنا</a> <em>now</em> ok</p>")
        << QString::fromUtf8(
               "<p>See <a href=\"x.md\" title=\"عنوان طويل\">الرابط <!---->هنا</a> <em>now</em> ok</p>");
    QTest::newRow("entities kept whole") << QString::fromUtf8("<p>أ &amp; ب&nbsp;ج&#1576;د &#x628;</p>")
                                         << QString::fromUtf8(
                                                "<p>أ <!---->&amp; <!---->ب<!---->&nbsp;<!---->ج<!---->&#1576;<!---->"
                                                "د <!---->&#x628;</p>");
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
    // Taking the marks out gives the text back as it was.
    QCOMPARE(PreviewLineBreaks::withBreakMarks(html).remove(QStringLiteral("<!---->")), html);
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
    QVERIFY(marked.endsWith(QString::fromUtf8("ب <!---->ج")));
    QCOMPARE(marked.size(), html.size() + 7);
}

QUILLORY_TEST_MAIN_CORE(TstPreviewLineBreaks)
#include "tst_previewlinebreaks.moc"
