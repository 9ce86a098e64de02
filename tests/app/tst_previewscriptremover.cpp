#include "app/preview/PreviewScriptRemover.h"
#include "support/TestEnvironment.h"

#include <QThread>
#include <QtTest>

#include <memory>

// Written out from the parser's tree, a document keeps everything but what
// would run, each element closed and each value quoted.
class TstPreviewScriptRemover : public QObject
{
    Q_OBJECT

private slots:
    void scriptsLeaveTheRestAsWritten_data();
    void scriptsLeaveTheRestAsWritten();
    void proseIsNotRead_data();
    void proseIsNotRead();
    void deepNestingOnAThread_data();
    void deepNestingOnAThread();
};

void TstPreviewScriptRemover::scriptsLeaveTheRestAsWritten_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("kept");
    QTest::newRow("no script") << "<h1 id=\"a\">Title</h1>\n<p>One <b>two</b> &amp; <a href=\"x.md\">ü</a></p>\n"
                               << "<h1 id=\"a\">Title</h1>\n<p>One <b>two</b> &amp; <a href=\"x.md\">ü</a></p>\n";
    QTest::newRow("shown as code") << "<pre><code>&lt;script&gt; onclick=\"x\" javascript:x</code></pre>"
                                   << "<pre><code>&lt;script&gt; onclick=&quot;x&quot; javascript:x</code></pre>";
    QTest::newRow("script element") << "<p>a</p><SCRIPT type=\"text/javascript\">while (true) {}</SCRIPT><p>b</p>"
                                    << "<p>a</p><p>b</p>";
    QTest::newRow("script file") << "<p>a</p>\n<script src=\"../tools/run.js\"></script>\n"
                                 << "<p>a</p>\n\n";
    QTest::newRow("script without its end tag") << "<p>a</p><script>go()" << "<p>a</p>";
    QTest::newRow("script in a picture") << "<svg><script href=\"run.js\"/><circle r=\"2\"/></svg>"
                                         << "<svg><circle r=\"2\"></circle></svg>";
    QTest::newRow("script hidden in a noscript")
        << "<noscript><p title=\"</noscript><script src=run.js></script>\"></p></noscript>x" << "x";
    QTest::newRow("handler") << "<img src=\"a.png\" onerror=\"go()\" alt=\"A\">" << "<img src=\"a.png\" alt=\"A\">";
    QTest::newRow("handler after a slash, unquoted") << "<img/onerror=go()>" << "<img>";
    QTest::newRow("handler in capitals on a new line") << "<div\n  OnMouseOver = 'go()'>x</div>" << "<div>x</div>";
    QTest::newRow("handler given twice") << "<p onclick=a onclick=b>x</p>" << "<p>x</p>";
    QTest::newRow("handler of the body") << "<p>a</p><body onload=\"go()\"><p>b</p>" << "<p>a</p><p>b</p>";
    QTest::newRow("script address") << "<a href=\"javascript:go()\">x</a>" << "<a>x</a>";
    QTest::newRow("script address in disguise")
        << "<a href=\" \tJaVa&#x0A;Script&#58;go()\">x</a><form action='java\nscript:go()'></form>"
        << "<a>x</a><form></form>";
    // Closed early by its parent's end tag, the noscript element goes: an
    // attribute value that holds tags is written escaped, as the value it
    // is.
    QTest::newRow("noscript closed by its parent")
        << "<div><noscript></div><p title=\"</noscript><script src=run.js></script>\"></p>"
        << "<div></div><p title=\"&lt;/noscript&gt;&lt;script src=run.js&gt;&lt;/script&gt;\"></p>";
    QTest::newRow("past the page's own end tags")
        << "</main></div><p>a</p><script>go()</script>" << "<p>a</p>";
    // What two parsers read apart, or what brings a document or plugin of
    // its own, goes whole.
    QTest::newRow("frame's own document")
        << "<p>a</p><iframe srcdoc=\"<script src='/home/me/loop.js'></script>\"></iframe><p>b</p>"
        << "<p>a</p><p>b</p>";
    QTest::newRow("srcdoc of another element") << "<p srcdoc=\"<script></script>\">a</p>" << "<p>a</p>";
    QTest::newRow("noembed") << "<noembed><script src=\"../../loop.js\"></script></noembed><p>b</p>" << "<p>b</p>";
    QTest::newRow("noembed in a frame's own document")
        << "<iframe srcdoc=\"<noembed><script src=loop.js></script></noembed>\">x</iframe><p>b</p>" << "<p>b</p>";
    QTest::newRow("noframes") << "<noframes><p>a</p><script>go()</script></noframes><p>b</p>" << "<p>b</p>";
    QTest::newRow("object and embed") << "<object data=\"a.html\"><p>a</p></object><embed src=\"a.swf\"><p>b</p>"
                                      << "<p>b</p>";
    QTest::newRow("base") << "<base href=\"http://example.org/B1/\"><a href=\"#sec\">x</a>"
                          << "<a href=\"#sec\">x</a>";
    // A tag left open at the document's end takes in the page after it, as
    // the engine reads the page.
    QTest::newRow("script tag open at the end") << "<p>a</p><script src=run.js a=" << "<p>a</p>";
    QTest::newRow("handler in a tag open at the end") << "<p>a</p><img src=x.png onerror=go() alt="
                                                      << "<p>a</p><img src=\"x.png\" alt=\"&lt;/main\">";
    // Written out from the tree, what is left of a tag beside a script
    // stays the text it is: no tag is joined anew.
    QTest::newRow("script left as text beside a script")
        << "<<script></script>script>go()</script><p>b</p>" << "&lt;script&gt;go()<p>b</p>";
    QTest::newRow("handler left as text beside a script") << "<p>x<<script></script>img src=x onerror=go()></p>"
                                                          << "<p>x&lt;img src=x onerror=go()&gt;</p>";
}

void TstPreviewScriptRemover::scriptsLeaveTheRestAsWritten()
{
    QFETCH(QString, html);
    QFETCH(QString, kept);
    QCOMPARE(PreviewScriptRemover::withoutScripts(html), kept);
}

void TstPreviewScriptRemover::proseIsNotRead_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("words holding script") << "<p>The manuscript's description, a transcript.</p>";
    QTest::newRow("words beginning with on") << "<p>Once only, on time, online.</p>";
    QTest::newRow("code about scripts") << "<pre><code>make script\nrun scripts/all</code></pre>";
}

void TstPreviewScriptRemover::proseIsNotRead()
{
    QFETCH(QString, html);
    QCOMPARE(PreviewScriptRemover::withoutScripts(html), html);
}

void TstPreviewScriptRemover::deepNestingOnAThread_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("asText");
    QTest::newRow("300 levels") << 300 << false;
    QTest::newRow("30,000 levels") << 30000 << true;
    QTest::newRow("100,000 levels") << 100000 << true;
}

void TstPreviewScriptRemover::deepNestingOnAThread()
{
    QFETCH(int, levels);
    QFETCH(bool, asText);
    // On a thread of its own (with a thread's stack), as the renderer's.
    const QString html = QStringLiteral("<div>").repeated(levels) + QStringLiteral("<script src=\"loop.js\"></script>x")
        + QStringLiteral("</div>").repeated(levels);
    QString kept;
    std::unique_ptr<QThread> thread(QThread::create([&html, &kept]() { kept = PreviewScriptRemover::withoutScripts(html); }));
    thread->start();
    QVERIFY(thread->wait());
    QVERIFY(!kept.contains(QStringLiteral("<script")));
    // Deeper than a page holds, the document is given back as text.
    QCOMPARE(kept.startsWith(QStringLiteral("&lt;div&gt;")), asText);
    if (!asText)
        QCOMPARE(kept, QString(html).remove(QStringLiteral("<script src=\"loop.js\"></script>")));
}

QUILLORY_TEST_MAIN_CORE(TstPreviewScriptRemover)
#include "tst_previewscriptremover.moc"
