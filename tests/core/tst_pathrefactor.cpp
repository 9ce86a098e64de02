/*
 * Checks how links in Markdown and rich-text documents are rewritten when a document moves, and
 * how the files they name are copied along. Most link rows use made-up paths under /p and /q and
 * compare text only. The copy and move tests work on a real folder tree that initTestCase()
 * creates, and follow the resulting links on disk. They share that tree and two sample documents,
 * and write copies into temporary folders of their own.
 */
#include "core/html/PathRefactor.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

namespace {

// Creates missing folders first. A failed QVERIFY leaves only this helper, not the calling test,
// and needs the return type to be void.
void pathrefactorWriteFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file gives empty bytes, so comparing with the expected content fails without a
// separate existence check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Link and image targets of a Markdown or rich-text document.
QStringList linkTargets(const QString &text)
{
    // Group 1 takes a Markdown target, group 2 an image source and group 3 a link address; one
    // match fills exactly one of them. "[plan](plan.pdf)" gives "plan.pdf" in group 1.
    static const QRegularExpression pattern(
        "\\]\\(([^)]*)\\)|<img[^<>]+src=['\"]([^'\"]*)['\"]|<a[^<>]+href=['\"]([^'\"]*)['\"]");
    QStringList targets;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        for (int group = 1; group <= 3; ++group) {
            // The start is -1 for a group that took no part. Testing the text for emptiness
            // instead would lose targets that are present but empty.
            if (match.capturedStart(group) >= 0)
                targets.append(match.captured(group));
        }
    }
    return targets;
}

// Every local target of the document at documentPath names an existing file.
void verifyLocalLinksResolve(const QString &documentPath, const QString &text)
{
    const QDir folder = QFileInfo(documentPath).absoluteDir();
    for (const QString &target : linkTargets(text)) {
        // Web addresses, mail addresses and anchors name no local file and are passed over.
        if (!PathRefactor::isRelativePath(target))
            continue;
        // Links are relative to the folder of the document and percent-encoded: "my%20pic.png" has
        // to be looked up as "my pic.png".
        const QString path = folder.absoluteFilePath(QUrl::fromPercentEncoding(target.toUtf8()));
        QVERIFY2(QFileInfo::exists(path), qPrintable(target + " -> " + path));
    }
}

} // namespace

class TstPathRefactor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isRelativePath_data();
    void isRelativePath();
    void newLinkPath_data();
    void newLinkPath();
    void markdownDocument_data();
    void markdownDocument();
    void richTextDocument_data();
    void richTextDocument();
    void unknownKindIsLeftAlone();
    void copyAttachments();
    void copyAttachmentsInAngleBrackets();
    void movedDocumentKeepsWorkingLinks_data();
    void movedDocumentKeepsWorkingLinks();
    void documentLeavingProjectTakesItsFiles_data();
    void documentLeavingProjectTakesItsFiles();

private:
    // Set once in initTestCase() and only read afterwards. Both sample documents are meant to lie
    // in docs/ of the project, where their relative links resolve.
    QString m_project;
    QString m_other;
    QString m_markdown;
    QString m_richText;
};

void TstPathRefactor::initTestCase()
{
    m_project = TestEnvironment::makeTempDir("project");
    m_other = TestEnvironment::makeTempDir("other");
    pathrefactorWriteFile(m_project + "/docs/img/p.png", "png bytes");
    pathrefactorWriteFile(m_project + "/docs/my pic.png", "pic bytes");
    pathrefactorWriteFile(m_project + "/docs/plan.pdf", "pdf bytes");
    pathrefactorWriteFile(m_project + "/docs/other.md", "# Other");
    pathrefactorWriteFile(m_project + "/shared/logo.png", "logo bytes");
    // The folder has to exist even though no document is stored in it: on Unix a path such as
    // notes/../docs/plan.pdf does not resolve through a missing folder.
    QVERIFY(QDir().mkpath(m_project + "/notes"));
    // Mixes the cases that matter in a move: files beside, below and above the document, an
    // escaped space, targets that must stay, and CRLF line ends.
    m_markdown = "# Notes\r\n\r\n![](img/p.png) and [plan](plan.pdf), ![me](my%20pic.png)\r\n"
                 "See [other](other.md) and ![logo](../shared/logo.png).\r\n"
                 "[web](https://example.com/a.png) [top](#top) [mail](mailto:me@example.com)\r\n";
    // Uses both kinds of quotes and puts an attribute ahead of src, so a rewrite cannot rely on
    // one fixed form of the tag.
    m_richText = "<html><body><p><img width=\"30\" src='img/p.png' /> <a href=\"plan.pdf\">plan</a>"
                 " <img src=\"my%20pic.png\" /> <a href=\"https://example.com\">web</a> <a href=\"#top\">top</a>"
                 "</p></body></html>";
}

void TstPathRefactor::isRelativePath_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("relative");
    QTest::newRow("relative") << "img/p.png" << true;
    // Despite the name, an absolute path counts as relative. The question answered is whether the
    // target has neither a scheme nor a leading #, and the empty target passes as well.
    QTest::newRow("absolute") << "/Users/me/p.png" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("anchor") << "#top" << false;
    QTest::newRow("https") << "https://example.com" << false;
    QTest::newRow("upper-case scheme") << "HTTPS://EXAMPLE.COM" << false;
    QTest::newRow("http") << "http://example.com" << false;
    QTest::newRow("data") << "data:image/png;base64,AA==" << false;
    QTest::newRow("file") << "file:///tmp/a.png" << false;
    QTest::newRow("mailto") << "mailto:me@example.com" << false;
    QTest::newRow("ftp") << "ftp://example.com/a" << false;
    // Schemes are recognised by their form, not from a list: letters, digits, plus, dot and minus
    // ahead of the colon.
    QTest::newRow("other scheme") << "x-custom+v1.2:thing" << false;
    // A slash ahead of the colon means the colon belongs to a file name, not to a scheme.
    QTest::newRow("colon after a slash") << "dir/a:b.png" << true;
}

void TstPathRefactor::isRelativePath()
{
    QFETCH(QString, target);
    QFETCH(bool, relative);
    QCOMPARE(PathRefactor::isRelativePath(target), relative);
}

// Each row moves a document from /p/docs/a.md to newPath and gives the link it should then
// contain. The map lists files copied along, as absolute paths.
void TstPathRefactor::newLinkPath_data()
{
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("map"); // "old=>new" pairs
    QTest::addColumn<QString>("expected");
    const QString inProject = "/p/notes/a.md";
    // The target is first resolved to /p/docs/img/p.png and then expressed from /p/notes: one
    // level up, then down into docs.
    QTest::newRow("image") << inProject << "img/p.png" << QStringList() << "../docs/img/p.png";
    QTest::newRow("document") << inProject << "plan.pdf" << QStringList() << "../docs/plan.pdf";
    QTest::newRow("up a level") << inProject << "../shared/x.png" << QStringList() << "../shared/x.png";
    QTest::newRow("escaped kept as written") << inProject << "my%20pic.png" << QStringList() << "../docs/my%20pic.png";
    // The absolute path is turned into a relative one: from /p/notes, two levels up reach the
    // root.
    QTest::newRow("absolute") << inProject << "/Users/me/p.png" << QStringList() << "../../Users/me/p.png";
    QTest::newRow("web") << inProject << "https://example.com/a" << QStringList() << "https://example.com/a";
    QTest::newRow("upper-case web") << inProject << "HTTPS://X/a" << QStringList() << "HTTPS://X/a";
    QTest::newRow("anchor") << inProject << "#top" << QStringList() << "#top";
    QTest::newRow("mail") << inProject << "mailto:me@x.org" << QStringList() << "mailto:me@x.org";
    QTest::newRow("empty") << inProject << "" << QStringList() << "";
    // The resolved old path is a key of the map, so the link goes to the copy, which lies beside
    // the new document.
    QTest::newRow("copied") << "/q/notes/a.md" << "img/p.png" << QStringList{"/p/docs/img/p.png=>/q/notes/p.png"}
                            << "p.png";
    // Map entries hold real file names with a space, while the link is escaped. It has to be
    // decoded for the lookup and encoded again for the result.
    QTest::newRow("copied, escaped") << "/q/notes/a.md" << "my%20pic.png"
                                     << QStringList{"/p/docs/my pic.png=>/q/notes/my pic.png"} << "my%20pic.png";
    // A file missing from the map was not copied, so the link leads back to the original.
    QTest::newRow("not copied") << "/q/notes/a.md" << "plan.pdf" << QStringList{"/p/docs/img/p.png=>/q/notes/p.png"}
                                << "../../p/docs/plan.pdf";
    // A copy beside the document reaches the same files through the links as written.
    QTest::newRow("same folder, written form kept") << "/p/docs/b.md" << "./img/../img/p.png" << QStringList()
                                                    << "./img/../img/p.png";
}

void TstPathRefactor::newLinkPath()
{
    QFETCH(QString, newPath);
    QFETCH(QString, target);
    QFETCH(QStringList, map);
    QFETCH(QString, expected);
    QHash<QString, QString> pathMap;
    // Splits "old=>new" at the first arrow: section 0 is the key, everything behind it the value.
    for (const QString &pair : map)
        pathMap.insert(pair.section("=>", 0, 0), pair.section("=>", 1));
    QCOMPARE(PathRefactor::determineNewLinkPath("/p/docs/a.md", newPath, target, pathMap), expected);
}

void TstPathRefactor::markdownDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("images and links")
        << "![](img/p.png) and [plan](plan.pdf)" << "![](../docs/img/p.png) and [plan](../docs/plan.pdf)";
    QTest::newRow("web, anchor, upper-case scheme untouched")
        << "[w](https://x.org/a) [top](#top) ![i](HTTPS://x.org/i.png)"
        << "[w](https://x.org/a) [top](#top) ![i](HTTPS://x.org/i.png)";
    QTest::newRow("crlf kept") << "a\r\n![x](img/p.png)\r\n[s](plan.pdf)\r\n"
                               << "a\r\n![x](../docs/img/p.png)\r\n[s](../docs/plan.pdf)\r\n";
    // The empty target stays empty and the exclamation mark survives, so an image does not turn
    // into a link.
    QTest::newRow("empty image target keeps its mark") << "![]() and []()" << "![]() and []()";
    // Neither parenthesis is closed, so there is no complete link to rewrite and the text stays as
    // it is.
    QTest::newRow("unbalanced") << "![a](img/p.png [b](" << "![a](img/p.png [b](";
    QTest::newRow("empty document") << "" << "";
    // Inside angle brackets a space is allowed, so the new path keeps it as a space instead of
    // %20, and the brackets stay.
    QTest::newRow("destination in angle brackets")
        << "[o](<other doc.md>) ![i](<img/p.png>)" << "[o](<../docs/other doc.md>) ![i](<../docs/img/p.png>)";
    // The title behind the destination is not part of the path and must come through unchanged.
    QTest::newRow("angle brackets and a title") << "![me](<my pic.png> \"Me\")"
                                                << "![me](<../docs/my pic.png> \"Me\")";
    QTest::newRow("web address in angle brackets") << "[w](<https://x.org/a b>)" << "[w](<https://x.org/a b>)";
}

void TstPathRefactor::markdownDocument()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The empty map means that nothing was copied, so each link is pointed back at the original
    // file.
    QCOMPARE(PathRefactor::updatePathsInDocument("/p/docs/a.md", text, "/p/notes/a.md", {}), expected);
}

void TstPathRefactor::richTextDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Only the path inside the quotes changes; the kind of quotes, the other attributes and their
    // order stay.
    QTest::newRow("single quotes and width kept")
        << "<img width=\"30\" src='img/p.png' alt=\"a\" />" << "<img width=\"30\" src='../docs/img/p.png' alt=\"a\" />";
    QTest::newRow("link") << "<p><a href=\"plan.pdf\">s</a></p>" << "<p><a href=\"../docs/plan.pdf\">s</a></p>";
    QTest::newRow("web and anchor untouched") << "<a href=\"https://x.org\">w</a><a href=\"#top\">t</a>"
                                              << "<a href=\"https://x.org\">w</a><a href=\"#top\">t</a>";
    // The tag lacks its closing bracket, so it does not count as an image.
    QTest::newRow("unbalanced") << "<img src=\"img/p.png\"" << "<img src=\"img/p.png\"";
    QTest::newRow("empty document") << "" << "";
}

void TstPathRefactor::richTextDocument()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The text alone does not select the syntax: the .rtxt suffix does, as .md does for Markdown.
    QCOMPARE(PathRefactor::updatePathsInDocument("/p/docs/a.rtxt", text, "/p/notes/a.rtxt", {}), expected);
}

void TstPathRefactor::unknownKindIsLeftAlone()
{
    // The text is a valid Markdown image and its file exists, so only the .pdf suffix keeps it
    // from being rewritten or copied.
    const QString text = "![](img/p.png)";
    QCOMPARE(PathRefactor::updatePathsInDocument(m_project + "/docs/a.pdf", text, m_other + "/a.pdf", {}), text);
    QVERIFY(PathRefactor::copyAttachments(m_project + "/docs/a.pdf", text, m_other + "/a.pdf").isEmpty());
    QVERIFY(!QFileInfo::exists(m_other + "/p.png"));
}

void TstPathRefactor::copyAttachments()
{
    const QString target = TestEnvironment::makeTempDir("copies");
    // Two targets name real files. The web address and the missing file must be left out of both
    // the copying and the map.
    const QString text = "![](img/p.png) ![](my%20pic.png) [web](https://example.com/a.png) [gone](missing.png)";
    const QHash<QString, QString> map =
        PathRefactor::copyAttachments(m_project + "/docs/a.md", text, target + "/a.md");

    QHash<QString, QString> expected;
    // Copies land directly beside the new document: the img folder is not recreated. Keys and
    // values are decoded, absolute paths.
    expected.insert(m_project + "/docs/img/p.png", target + "/p.png");
    expected.insert(m_project + "/docs/my pic.png", target + "/my pic.png");
    QCOMPARE(map, expected);
    QCOMPARE(readFile(target + "/p.png"), QByteArray("png bytes"));
    QCOMPARE(readFile(target + "/my pic.png"), QByteArray("pic bytes"));

    // Existing files are never replaced, and then are not in the map.
    pathrefactorWriteFile(target + "/p.png", "mine");
    // Both copies exist by now, so this second call copies nothing and returns an empty map.
    QVERIFY(PathRefactor::copyAttachments(m_project + "/docs/a.md", text, target + "/a.md").isEmpty());
    QCOMPARE(readFile(target + "/p.png"), QByteArray("mine"));
}

void TstPathRefactor::copyAttachmentsInAngleBrackets()
{
    const QString target = TestEnvironment::makeTempDir("bracketed");
    const QString text = "![me](<my pic.png>) and [p](<img/p.png> \"Title\")";
    // The first flag says that the document leaves its project, the second that its files are to
    // be copied along.
    const QString moved =
        PathRefactor::relocateDocument(m_project + "/docs/a.md", text, target + "/a.md", true, true);
    QCOMPARE(readFile(target + "/my pic.png"), QByteArray("pic bytes"));
    QCOMPARE(readFile(target + "/p.png"), QByteArray("png bytes"));
    // The img/ part is gone because the copy lies beside the document, while brackets, space and
    // title are kept.
    QCOMPARE(moved, QString("![me](<my pic.png>) and [p](<p.png> \"Title\")"));
}

void TstPathRefactor::movedDocumentKeepsWorkingLinks_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("markdown") << ".md";
    QTest::newRow("rich text") << ".rtxt";
}

void TstPathRefactor::movedDocumentKeepsWorkingLinks()
{
    QFETCH(QString, suffix);
    const QString text = suffix == ".md" ? m_markdown : m_richText;
    const QString oldPath = m_project + "/docs/a" + suffix;
    const QString newPath = m_project + "/notes/a" + suffix;
    // Confirms that the links work before the move; otherwise a broken sample could be mistaken
    // for a broken rewrite.
    verifyLocalLinksResolve(oldPath, text);

    const QString moved = PathRefactor::relocateDocument(oldPath, text, newPath, false, false);
    // docs and notes are different folders, so unchanged text would mean that nothing was
    // rewritten.
    QVERIFY(moved != text);
    verifyLocalLinksResolve(newPath, moved);
    QVERIFY(moved.contains("https://example.com"));
    QVERIFY(moved.contains("#top"));
    QVERIFY(!QFileInfo::exists(m_project + "/notes/p.png")); // nothing copied inside the project
}

void TstPathRefactor::documentLeavingProjectTakesItsFiles_data()
{
    // Runs the same two document kinds; a kind added there is tested here as well.
    movedDocumentKeepsWorkingLinks_data();
}

void TstPathRefactor::documentLeavingProjectTakesItsFiles()
{
    QFETCH(QString, suffix);
    const QString text = suffix == ".md" ? m_markdown : m_richText;
    const QString target = TestEnvironment::makeTempDir("elsewhere");
    const QString newPath = target + "/a" + suffix;

    const QString moved = PathRefactor::relocateDocument(m_project + "/docs/a" + suffix, text, newPath, true, true);
    // Follows every local link, so the files not named below, such as the plan and the logo from
    // ../shared, must have been handled too.
    verifyLocalLinksResolve(newPath, moved);
    // The links point at the copies beside the document, written as before.
    QVERIFY(moved.contains("p.png"));
    // Together with the check above, this shows that the link names the copy and no longer goes
    // through the img folder.
    QVERIFY(!moved.contains("img/p.png"));
    QVERIFY(moved.contains("my%20pic.png"));
    QVERIFY(moved.contains("https://example.com"));
    QVERIFY(moved.contains("#top"));
    QCOMPARE(readFile(target + "/my pic.png"), QByteArray("pic bytes"));

    // Without copying, the document is stored as it was.
    const QString kept = PathRefactor::relocateDocument(m_project + "/docs/a" + suffix, text,
                                                        TestEnvironment::makeTempDir("bare") + "/a" + suffix, true,
                                                        false);
    QCOMPARE(kept, text);
}

// The class above is declared in a .cpp file, so its moc output is included at the end.
QUILLORY_TEST_MAIN_CORE(TstPathRefactor)
#include "tst_pathrefactor.moc"
