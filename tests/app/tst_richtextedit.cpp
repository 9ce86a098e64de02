/*
 * Drives a rich text editor on a throwaway project folder and checks what it does with pictures,
 * links, headings, bold text and line heights. A test builds its own fixture, puts text in the
 * editor, moves the caret or selection, and then acts through the editor's calls, key presses or
 * an emitted signal. Results are read back as character formats at document positions, as image
 * resources, as widget geometry or as the HTML meant for the file. Because the fixture and its
 * temporary folder are local to a test run, data rows share no editor state, and setUp() has to
 * succeed before anything else is touched.
 */
#include "RichTextTestSupport.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/RichTextHighlighter.h"
#include "app/richtext/RichTextImageResizeLayer.h"
#include "app/richtext/RichTextLinkPopup.h"
#include "appearance/scheme/Appearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "core/html/HtmlUtils.h"
#include "publisher/model/ProjectContextBuilder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so the caller
// checks for text it expects before relying on the result.
QString richEditReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The picture a resource of the editor holds, in whichever form it came.
QImage richEditResourceImage(const QVariant &resource)
{
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>();
    // Bytes that are no picture, and a variant holding nothing convertible to bytes, both end as a
    // null QImage. The tests take isNull() on the result to mean that no picture was read.
    return QImage::fromData(resource.toByteArray());
}

// Writes a picture of one flat colour, creating its folder first because QImage::save() does not.
// The format is given as PNG rather than taken from the name, so odd names and upper-case suffixes
// do not matter. The colour 120, 160, 90 is looked for again by the tests that check pixels;
// change it in all of them together.
bool richEditWriteImage(const QString &path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(120, 160, 90));
    return image.save(path, "PNG");
}

// A project folder with a document in "notes/", pictures beside it, one in the
// project root and one outside the project.
struct RichEditFixture
{
    // Declared first so that it is destroyed last: the host, and with it the editor it owns, is
    // gone before the folder is deleted.
    QTemporaryDir root;
    QString project;
    QString document;
    QWidget host;
    // Null until setUp() has run; owned by the host as its child widget, so it is not deleted
    // here.
    RichTextDocumentEdit *edit = nullptr;

    // Creates the folders but not the document itself: the editor only gets its path, which
    // relative picture names are resolved against. The project sits one level below the temporary
    // root, which leaves room for files outside the project. The editor is 600 wide, and the tests
    // expect pictures to be limited to 580.
    bool setUp()
    {
        if (!root.isValid())
            return false;
        project = root.filePath(QStringLiteral("project"));
        document = project + QStringLiteral("/notes/Letter.rtxt");
        QDir().mkpath(project + QStringLiteral("/notes"));
        host.resize(640, 480);
        edit = new RichTextDocumentEdit(&host);
        edit->setGeometry(20, 60, 600, 400);
        edit->setFilePath(document);
        edit->setProjectPath(project);
        return true;
    }

    // Sets the anchor at from and the caret at to; equal values give a bare caret with no
    // selection. Positions count one for each character, each picture and each paragraph break, so
    // in "Title\nbody" the "b" is at 6.
    void select(int from, int to)
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

    // Gives the format of the character at the position. QTextCursor::charFormat() describes the
    // character before the cursor, hence the step of one: for the character at 0 the cursor stands
    // at 1. The position must be that of an existing character.
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // Goes the way a user does: opens the popup for the current selection or caret, fills the
    // field and presses Return. Select first, since the link lands where the cursor is at that
    // moment. An empty link removes the one there. The field is found by its object name, so that
    // name has to stay as it is in the popup.
    void enterLink(const QString &link)
    {
        edit->requestInsertingLink();
        QLineEdit *field = edit->linkPopup()->findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
        field->setText(link);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data fills the rows for
// the slot of the same name without it. The column names there must match the names and types that
// QFETCH asks for.
class TestRichTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void insertImageSizes_data();
    void insertImageSizes();
    void droppedFilesBecomeLinksOrPictures();
    void oddPictureNamesResolveEverywhere_data();
    void oddPictureNamesResolveEverywhere();
    void loadResourceStaysInTheProject_data();
    void loadResourceStaysInTheProject();
    void picturesAreReadScaledLargeOnesOffTheGuiThread_data();
    void picturesAreReadScaledLargeOnesOffTheGuiThread();
    void linksAreEncodedAndRemoved();
    void linkPopupSitsOverTheSelection();
    void typingAfterLinkIsPlain_data();
    void typingAfterLinkIsPlain();
    void removedLinkLeavesListItemValid();
    void cancelHeadingOnEmptyLineSticks();
    void headingsAndBold();
    void resizeLayerFollowsThePictureAtTheCaret();
    void resizedPictureIsStoredWithinBounds_data();
    void resizedPictureIsStoredWithinBounds();
    void highlighterLineHeights();
    void letterRoundTripChangesOnlyTheEdit();
};

void TestRichTextEdit::insertImageSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sizeAttributes");
    QTest::addColumn<QSizeF>("stored");
    // The limit is 580 for the 600 wide editor, and the height follows in proportion: 500 * 580 /
    // 1000 = 290.
    QTest::newRow("wide picture is narrowed to the editor")
        << QSize(1000, 500) << QStringLiteral("images/wide.png") << QStringLiteral("width=\"580\" height=\"290\"")
        << QSizeF(580, 290);
    QTest::newRow("small picture is kept")
        << QSize(300, 200) << QStringLiteral("images/small.png") << QStringLiteral("width=\"300\" height=\"200\"")
        << QSizeF(300, 200);
    // An invalid QSize makes the test write no file, so the editor has a name with nothing behind
    // it. The picture is still inserted, but without width or height.
    QTest::newRow("unreadable picture has no size")
        << QSize() << QStringLiteral("images/missing.png") << QString() << QSizeF(0, 0);
}

void TestRichTextEdit::insertImageSizes()
{
    QFETCH(QSize, picture);
    QFETCH(QString, name);
    QFETCH(QString, sizeAttributes);
    QFETCH(QSizeF, stored);
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    QCOMPARE(fixture.edit->width(), 600);
    if (picture.isValid())
        QVERIFY(richEditWriteImage(QDir(fixture.project + QStringLiteral("/notes")).filePath(name),
                                   picture.width(), picture.height()));

    fixture.edit->insertImage(QStringLiteral("A picture"), name);
    const QTextImageFormat format = fixture.formatAt(0).toImageFormat();
    QVERIFY(format.isValid());
    QCOMPARE(format.name(), name);
    QCOMPARE(QSizeF(format.width(), format.height()), stored);
    // A missing width also reads as 0, so comparing the numbers cannot tell "not set" from "set to
    // 0". Only hasProperty() shows that no size was stored.
    QCOMPARE(format.hasProperty(QTextFormat::ImageWidth), stored.width() > 0);
    QCOMPARE(format.hasProperty(QTextFormat::ImageHeight), stored.height() > 0);
    const QString html = fixture.edit->toFileHtml();
    QVERIFY2(html.contains(QStringLiteral("<img src=\"%1\"").arg(name)), qPrintable(html));
    if (!sizeAttributes.isEmpty())
        QVERIFY2(html.contains(sizeAttributes), qPrintable(html));
    else
        QVERIFY2(!html.contains(QLatin1String("width=")) && !html.contains(QLatin1String("height=")), qPrintable(html));
}

void TestRichTextEdit::droppedFilesBecomeLinksOrPictures()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/notes/img/Photo.PNG"), 900, 300));
    // The three names cover a link, a picture with an upper-case suffix and a name with two dots.
    // Link text drops only the last suffix, so "my notes.tar.gz" shows as "my notes.tar", while
    // the picture takes a single replacement character.
    fixture.edit->insertFileLinks({QStringLiteral("a/Report.PDF"), QStringLiteral("img/Photo.PNG"),
                                   QStringLiteral("my notes.tar.gz")});
    const QString text = fixture.edit->toPlainText();
    QCOMPARE(text, QStringLiteral("Report") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("my notes.tar"));

    const QTextCharFormat link = fixture.formatAt(0);
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), QStringLiteral("a/Report.PDF"));
    // "Report" fills positions 0 to 5, so the picture is at 6 and the last link starts at 7. The
    // file is 900 wide and is limited to 580; unlike insertImage(), a dropped picture stores no
    // height.
    const QTextImageFormat image = fixture.formatAt(6).toImageFormat();
    QCOMPARE(image.name(), QStringLiteral("img/Photo.PNG"));
    QCOMPARE(image.width(), 580.0);
    QVERIFY(!image.hasProperty(QTextFormat::ImageHeight));
    QCOMPARE(fixture.formatAt(8).anchorHref(), QStringLiteral("my%20notes.tar.gz"));
    QVERIFY(fixture.edit->toFileHtml().contains(QLatin1String("alt=\"Photo\"")));
}

void TestRichTextEdit::oddPictureNamesResolveEverywhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dropped");
    // The names hold characters that mean something in HTML, in a URL or in both. "p%20x.png" and
    // "&#39;.png" are literal file names: decoding them once too often would look for "p x.png" or
    // "'.png", which do not exist.
    const QStringList names{QStringLiteral("q'uote.png"),     QStringLiteral("d\"quote.png"),
                            QStringLiteral("a&b.png"),        QStringLiteral("l<t.png"),
                            QStringLiteral("g>t.png"),        QStringLiteral("h#a?s%h.png"),
                            QStringLiteral("p%20x.png"),      QStringLiteral("pics/sp ace & more.png"),
                            QStringLiteral("\u00fcn\u00ef.png"), QStringLiteral("&#39;.png")};
    for (const QString &name : names) {
        QTest::addRow("%s, chosen", qPrintable(name)) << name << false;
        QTest::addRow("%s, dropped", qPrintable(name)) << name << true;
    }
}

void TestRichTextEdit::oddPictureNamesResolveEverywhere()
{
    QFETCH(QString, name);
    QFETCH(bool, dropped);
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    const QString notes = fixture.project + QStringLiteral("/notes");
    const QString picture = QDir(notes).filePath(name);
    // The size 40 by 30 serves as the mark of this file: an image of that size coming back shows
    // that the name led to it.
    QVERIFY(richEditWriteImage(picture, 40, 30));

    // Text before it: a picture that opens a page becomes the site page's
    // cover; here it stays in the page's text.
    fixture.edit->insertPlainText(QStringLiteral("See "));
    if (dropped)
        fixture.edit->insertFileLinks({name});
    else
        fixture.edit->insertImage(QStringLiteral("A picture"), name);
    // The editor finds and shows it.
    const QTextImageFormat format = fixture.formatAt(4).toImageFormat();
    QVERIFY(format.isValid());
    QCOMPARE(format.width(), 40.0);
    const QImage shown = richEditResourceImage(
        fixture.edit->document()->resource(QTextDocument::ImageResource, QUrl(format.name())));
    QCOMPARE(shown.size(), QSize(40, 30));

    // Saved, and read again: the same.
    const QString html = fixture.edit->toFileHtml();
    QVERIFY(TestEnvironment::writeFile(fixture.document, html.toUtf8()));
    // A second editor starts with no resources of its own, so the picture has to be found from the
    // saved name and the two paths. It is a local child of the host and is destroyed before the
    // fixture, which takes it off the host's list of children in time.
    RichTextDocumentEdit reread(&fixture.host);
    reread.setFilePath(fixture.document);
    reread.setProjectPath(fixture.project);
    reread.setHtml(html);
    QTextCursor cursor(reread.document());
    // The picture is at position 4, after "See ", so the cursor goes to 5 to read its format.
    cursor.setPosition(5);
    const QTextImageFormat rereadFormat = cursor.charFormat().toImageFormat();
    QCOMPARE(richEditResourceImage(reread.document()->resource(QTextDocument::ImageResource,
                                                                QUrl(rereadFormat.name())))
                 .size(),
             QSize(40, 30));

    // The preview names the file as a file URL.
    const QString preview = HtmlUtils::convertPreviewLinksToAbsolutePaths(fixture.document, html);
    // Captures the value as it is written in the HTML, entities included. It relies on the value
    // being in double quotes and on a quote within the name being escaped, as in "d\"quote.png".
    const QRegularExpression source(QStringLiteral("<img[^>]* src=\"([^\"]*)\""));
    const QRegularExpressionMatch previewMatch = source.match(preview);
    QVERIFY2(previewMatch.hasMatch(), qPrintable(preview));
    // The captured value is still HTML text, so it is passed through a fragment to undo the
    // entities before it is read as a URL: "a&amp;b.png" becomes "a&b.png". Without this step the
    // URL would carry the entity as part of the name.
    const QUrl previewUrl(QTextDocumentFragment::fromHtml(previewMatch.captured(1)).toPlainText());
    const QString previewFile = previewUrl.isLocalFile() ? previewUrl.toLocalFile() : previewUrl.path();
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // symbolic link, which would make two spellings of one file differ.
    QCOMPARE(QFileInfo(previewFile).canonicalFilePath(), QFileInfo(picture).canonicalFilePath());

    // The site's page, written beside its folder as the export writes it,
    // reads its source as a browser does: a relative URL.
    ProjectContextBuilder builder(fixture.project, QString(), Project());
    const auto context = builder.build(nullptr);
    QVERIFY(context->documents() && !context->documents()->empty());
    // "notes" is the only entry setUp() puts into the project, so the first document is that
    // folder and the letter is among its children. If no child has the document's path, page stays
    // empty and the match below fails with a message.
    const auto folder = context->documents()->front();
    QVERIFY(folder->children());
    QString page;
    for (const auto &child : *folder->children()) {
        if (child->fullDocumentPath() == fixture.document)
            page = child->htmlContent();
    }
    const QRegularExpressionMatch siteMatch = source.match(page);
    QVERIFY2(siteMatch.hasMatch(), qPrintable(page));
    const QString siteSource = QTextDocumentFragment::fromHtml(siteMatch.captured(1)).toPlainText();
    // Resolving against a page in "notes" replaces the last part of the path, as a browser would.
    // This is where a name such as "h#a?s%h.png" needs its percent encoding: written raw,
    // everything from "#" on would be a fragment and the path would end in "notes/h".
    const QUrl resolved = QUrl::fromLocalFile(notes + QStringLiteral("/page.html")).resolved(QUrl(siteSource));
    QCOMPARE(resolved.toLocalFile(), picture);
}

void TestRichTextEdit::loadResourceStaysInTheProject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("read");
    QTest::newRow("beside the document") << QStringLiteral("images/x.png") << true;
    QTest::newRow("elsewhere in the project") << QStringLiteral("../shared/y.png") << true;
    QTest::newRow("leading out of the project") << QStringLiteral("../../outside/secret.png") << false;
    // The rows are built before the fixture exists, so the temporary path is not known yet. The
    // test puts it in for @ROOT@; as that path starts with a slash, the row after this one becomes
    // an address with three slashes.
    QTest::newRow("absolute path outside") << QStringLiteral("@ROOT@/outside/secret.png") << false;
    QTest::newRow("file address outside") << QStringLiteral("file://@ROOT@/outside/secret.png") << false;
    QTest::newRow("link inside pointing outside") << QStringLiteral("images/link.png") << false;
    QTest::newRow("missing beside the document") << QStringLiteral("images/none.png") << false;
}

void TestRichTextEdit::loadResourceStaysInTheProject()
{
    QFETCH(QString, name);
    QFETCH(bool, read);
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    const QString outside = fixture.root.filePath(QStringLiteral("outside/secret.png"));
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/notes/images/x.png"), 4, 3));
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/shared/y.png"), 4, 3));
    QVERIFY(richEditWriteImage(outside, 4, 3));
    // The link lies inside the project and only its target is outside, so a check on the spelling
    // of the path alone would let it through. The editor has to look at where the link leads.
    QVERIFY(QFile::link(outside, fixture.project + QStringLiteral("/notes/images/link.png")));
    name.replace(QLatin1String("@ROOT@"), fixture.root.path());

    const QVariant resource = fixture.edit->loadResource(QTextDocument::ImageResource, QUrl(name));
    const QImage image = richEditResourceImage(resource);
    QCOMPARE(!image.isNull(), read);
    if (read)
        QCOMPARE(image.size(), QSize(4, 3));
    // A refused or missing picture must give a variant that is not null and yet holds no image.
    // The second request goes through the document, the way a layout asks for it, and must end the
    // same.
    if (!read) {
        // Not left to the document, which would read the file itself.
        QVERIFY(!resource.isNull());
        const QVariant cached = fixture.edit->document()->resource(QTextDocument::ImageResource, QUrl(name));
        QVERIFY(richEditResourceImage(cached).isNull());
    }
}

void TestRichTextEdit::picturesAreReadScaledLargeOnesOffTheGuiThread_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("large");
    QTest::newRow("small, read at once") << QSize(300, 200) << false;
    QTest::newRow("wider than the page can show") << QSize(3000, 1000) << false;
    QTest::newRow("large, read on a pool thread") << QSize(900, 600) << true;
    QTest::newRow("large and wider than the page") << QSize(4000, 1000) << true;
}

void TestRichTextEdit::picturesAreReadScaledLargeOnesOffTheGuiThread()
{
    QFETCH(QSize, size);
    QFETCH(bool, large);
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/notes/images/big.png"), size.width(),
                               size.height()));
    // The threshold decides which way a picture is read, whatever its real size: one below the
    // pixel count, 539999 for 900 by 600, makes it large, and 2^40 makes it small. It is set
    // before the HTML is, because loading the text may already ask for the picture.
    fixture.edit->setLargePicturePixels(large ? qint64(size.width()) * size.height() - 1 : qint64(1) << 40);
    // The spy has to be connected before the text is set, or an early signal would be missed.
    QSignalSpy read(fixture.edit, &RichTextDocumentEdit::pictureRead);
    fixture.edit->setFileHtml(QStringLiteral("<p>Before</p><p><img src=\"images/big.png\"></p><p>After</p>"));
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));

    // Read at most as wide as the page can grow, aspect kept; a large one
    // holds a blank of that size until it is read.
    const int width = qMin(size.width(), fixture.edit->pictureReadWidth());
    // Multiplies before dividing, since width / size.width() in whole numbers would be 0 for any
    // narrowed picture. With a read width of 1500, a 3000 by 1000 picture would give 1000 * 1500 /
    // 3000 = 500.
    const QSize fitted(width, size.height() * width / size.width());
    const QUrl name(QStringLiteral("images/big.png"));
    const QImage first = richEditResourceImage(fixture.edit->document()->resource(QTextDocument::ImageResource, name));
    QCOMPARE(first.size(), fitted);
    const QColor green(120, 160, 90);
    if (large) {
        QVERIFY(read.isEmpty());
        QVERIFY(read.wait(10000));
        QCOMPARE(read.first().first().toUrl(), name);
    } else {
        // A small picture must be there at the first request, with its real colour. The centre of
        // a flat picture keeps its colour when scaled, and PNG loses nothing, so an exact
        // comparison holds.
        QCOMPARE(first.pixelColor(fitted.width() / 2, fitted.height() / 2), green);
    }
    const QImage shown = richEditResourceImage(fixture.edit->document()->resource(QTextDocument::ImageResource, name));
    QCOMPARE(shown.size(), fitted);
    QCOMPARE(shown.pixelColor(fitted.width() / 2, fitted.height() / 2), green);
    // Asking for the resource again must not start another read: the result is kept in the
    // document, and the signal comes once at most.
    QVERIFY(read.size() <= 1);
    // The text keeps its bytes: a picture read is no edit.
    QCOMPARE(fixture.edit->toFileHtml(),
             QStringLiteral("<p>Before</p><p><img src=\"images/big.png\"></p><p>After</p>"));
}

void TestRichTextEdit::linksAreEncodedAndRemoved()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->setPlainText(QStringLiteral("see the page now"));
    QTextCharFormat bold;
    bold.setFontWeight(75);
    // Covers "the page", positions 4 to 11. Making it bold first means the link is put on text
    // that already has a format of its own.
    fixture.select(4, 12);
    QTextCursor(fixture.edit->textCursor()).mergeCharFormat(bold);

    fixture.enterLink(QStringLiteral("my page.html"));
    const QTextCharFormat linked = fixture.formatAt(5);
    QVERIFY(linked.isAnchor());
    QCOMPARE(linked.anchorHref(), QStringLiteral("my%20page.html"));
    QCOMPARE(linked.underlineStyle(), QTextCharFormat::SingleUnderline);
    QCOMPARE(linked.foreground().color(), Appearance::current()->colorBlue);
    QVERIFY(!fixture.formatAt(2).isAnchor());
    QVERIFY(fixture.edit->toFileHtml().contains(QLatin1String("href=\"my%20page.html\"")));

    // The popup opens with the link at the caret; an empty one removes it.
    fixture.select(6, 6);
    fixture.edit->requestInsertingLink();
    QLineEdit *field = fixture.edit->linkPopup()->findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    QCOMPARE(field->text(), QStringLiteral("my%20page.html"));
    fixture.select(4, 12);
    fixture.enterLink(QString());
    for (int position = 4; position < 12; ++position) {
        const QTextCharFormat plain = fixture.formatAt(position);
        QVERIFY(!plain.isAnchor());
        QVERIFY(plain.anchorHref().isEmpty());
        QCOMPARE(plain.underlineStyle(), QTextCharFormat::NoUnderline);
        // The colour must be gone as a property, not merely set back to the text colour; otherwise
        // the text would keep a fixed colour in its format and in the file.
        QVERIFY(!plain.hasProperty(QTextFormat::ForegroundBrush));
    }
    QVERIFY(!fixture.edit->toFileHtml().contains(QLatin1String("href=")));
}

void TestRichTextEdit::typingAfterLinkIsPlain_data()
{
    QTest::addColumn<bool>("newParagraph");
    QTest::newRow("on the same line") << false;
    QTest::newRow("in the next paragraph") << true;
}

void TestRichTextEdit::typingAfterLinkIsPlain()
{
    QFETCH(bool, newParagraph);
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->setPlainText(QStringLiteral("see page"));
    // The link on the word before the caret, as a writer makes it.
    fixture.select(8, 8);
    fixture.enterLink(QStringLiteral("page.html"));
    QVERIFY(fixture.formatAt(5).isAnchor());
    fixture.edit->setFocus();
    QTest::keyClick(fixture.edit, Qt::Key_End);
    if (newParagraph)
        QTest::keyClick(fixture.edit, Qt::Key_Return);
    QTest::keyClicks(fixture.edit, QStringLiteral(" more"));
    // " more" has five characters. On the same line they start at 8, right after the link; in a
    // new paragraph the break takes position 8 and they start at 9.
    const int start = newParagraph ? 9 : 8;
    QCOMPARE(fixture.edit->toPlainText(), newParagraph ? QStringLiteral("see page\n more")
                                                       : QStringLiteral("see page more"));
    for (int position = start; position < start + 5; ++position) {
        const QTextCharFormat typed = fixture.formatAt(position);
        QVERIFY2(!typed.isAnchor() && typed.anchorHref().isEmpty(), qPrintable(QString::number(position)));
        QCOMPARE(typed.underlineStyle(), QTextCharFormat::NoUnderline);
        QVERIFY(!typed.hasProperty(QTextFormat::ForegroundBrush));
    }
    // The link itself stays whole.
    QVERIFY(fixture.formatAt(4).isAnchor());
    QVERIFY(fixture.formatAt(7).isAnchor());
    // A paragraph also has a character format of its own, which a new one inherits on Return. If
    // the link stayed there, text typed later into the empty line would become a link again.
    if (newParagraph)
        QVERIFY(!fixture.edit->document()->lastBlock().charFormat().isAnchor());
}

void TestRichTextEdit::removedLinkLeavesListItemValid()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->setPlainText(QStringLiteral("first\nseed list"));
    QTextCursor list(fixture.edit->document()->lastBlock());
    list.createList(QTextListFormat::ListDisc);
    // A link over the whole item, then removed again.
    const int start = fixture.edit->document()->lastBlock().position();
    // The item starts at 6, after "first" and the break, and "seed list" is nine characters long.
    // Selecting all of it matters, because the paragraph's own format can then take on the link as
    // well, and removal has to clear both.
    fixture.select(start, start + 9);
    fixture.enterLink(QStringLiteral("seeds.html"));
    fixture.select(start, start + 9);
    fixture.enterLink(QString());
    const QTextCharFormat own = fixture.edit->document()->lastBlock().charFormat();
    QVERIFY(!own.isAnchor());
    QVERIFY(!own.hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(!own.hasProperty(QTextFormat::TextUnderlineStyle));
    // Every tag of the file has at most one style.
    const QString html = fixture.edit->toFileHtml();
    // Matches a single tag with two style attributes, which is not valid HTML. The classes without
    // angle brackets keep the match from running on into the next tag.
    static const QRegularExpression twice(QStringLiteral("<[^<>]*\\sstyle=[^<>]*\\sstyle=[^<>]*>"));
    const QRegularExpressionMatch repeated = twice.match(html);
    QVERIFY2(!repeated.hasMatch(), qPrintable(repeated.captured(0)));
    QVERIFY(html.contains(QLatin1String("<li")));
}

void TestRichTextEdit::cancelHeadingOnEmptyLineSticks()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->setPlainText(QStringLiteral("Title"));
    fixture.select(5, 5);
    fixture.edit->switchHeading(2);
    // Return after a heading starts an empty line of the same heading;
    // Cancel Heading makes it body text.
    fixture.edit->setFocus();
    QTest::keyClick(fixture.edit, Qt::Key_End);
    QTest::keyClick(fixture.edit, Qt::Key_Return);
    QCOMPARE(fixture.edit->headingLevel(), 2);
    fixture.edit->switchHeading(0);
    QCOMPARE(fixture.edit->headingLevel(), 0);
    // On an empty line there is no character to carry a format, so the paragraph's own format
    // decides how typed text looks. Changing only the cursor's format would hold until the caret
    // moves and then be lost.
    const QTextCharFormat own = fixture.edit->document()->lastBlock().charFormat();
    QVERIFY(own.intProperty(QTextFormat::FontSizeAdjustment) == 0);
    QVERIFY(own.fontWeight() != 75);
    // Also once the caret left the line and came back.
    QTest::keyClick(fixture.edit, Qt::Key_Up);
    QTest::keyClick(fixture.edit, Qt::Key_Down);
    QTest::keyClicks(fixture.edit, QStringLiteral("body"));
    QCOMPARE(fixture.edit->headingLevel(), 0);
    QCOMPARE(fixture.edit->document()->lastBlock().text(), QStringLiteral("body"));
    // "Title" and the break take positions 0 to 5, so "body" is at 6 to 9 and this is its "o".
    const QTextCharFormat typed = fixture.formatAt(7);
    QVERIFY(typed.fontWeight() != 75);
    QCOMPARE(typed.intProperty(QTextFormat::FontSizeAdjustment), 0);
    // The heading above keeps its own look.
    QCOMPARE(fixture.formatAt(1).fontWeight(), 75);
}

void TestRichTextEdit::linkPopupSitsOverTheSelection()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->setPlainText(QStringLiteral("a few words to link on a line that runs on to the right-hand edge"));
    RichTextLinkPopup *popup = fixture.edit->linkPopup();
    QCOMPARE(popup->parentWidget(), &fixture.host);

    fixture.select(2, 5);
    fixture.edit->requestInsertingLink();
    QVERIFY(popup->isVisible());
    QTextCursor start(fixture.edit->document());
    start.setPosition(2);
    const int firstLineTop = fixture.edit->customCursorRect(start).top();
    // The popup and the editor are both children of the host, so their positions compare directly;
    // the cursor rectangle is relative to the editor and needs the editor's y added.
    // QRect::bottom() is the last row inside the rectangle, hence the 1: the popup ends just above
    // the line.
    QCOMPARE(popup->geometry().bottom() + 1, fixture.edit->y() + firstLineTop);
    QCOMPARE(popup->x(), fixture.edit->x());

    // A selection near the right-hand edge: the popup ends at the editor's edge.
    int nearRight = -1;
    // Finds the last position on the first line whose cursor is beyond 480 of the 600 wide editor,
    // and stops at the line where the text wraps. Searching for it keeps the test independent of
    // font widths. characterCount() includes the closing paragraph break, so the loop stays short
    // of it.
    for (int position = 1; position < fixture.edit->document()->characterCount() - 1; ++position) {
        QTextCursor probe(fixture.edit->document());
        probe.setPosition(position);
        const QRect rect = fixture.edit->cursorRect(probe);
        if (rect.top() != fixture.edit->cursorRect(start).top())
            break;
        if (rect.left() > fixture.edit->width() - 120)
            nearRight = position;
    }
    QVERIFY(nearRight > 0);
    // The popup is still open from before; changing the selection alone must move it.
    fixture.select(nearRight - 1, nearRight);
    QCOMPARE(popup->geometry().right(), fixture.edit->geometry().right());
    const QString fault = WidgetGrab::grabAndCheck(&fixture.host, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("link-popup-over-editor"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestRichTextEdit::headingsAndBold()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.edit->setPlainText(QStringLiteral("Title\nbody text"));
    fixture.select(2, 2);
    fixture.edit->switchHeading(2);
    QCOMPARE(fixture.edit->headingLevel(), 2);
    QCOMPARE(fixture.formatAt(0).fontWeight(), 75);
    QCOMPARE(fixture.formatAt(0).intProperty(QTextFormat::FontSizeAdjustment), 2);
    fixture.edit->switchHeading(0);
    QCOMPARE(fixture.edit->headingLevel(), 0);
    QCOMPARE(fixture.formatAt(0).fontWeight(), 50);

    // Weight 63 is not bold: toggling makes it 75; 75 toggles back to 50.
    QTextCharFormat semi;
    semi.setFontWeight(63);
    fixture.select(6, 10);
    fixture.edit->textCursor().mergeCharFormat(semi);
    // A bare caret inside "body", positions 6 to 9: toggling applies to the whole word, so its
    // first letter changes although the caret is at 8. The "t" of "text" at 11 must stay as it
    // was.
    fixture.select(8, 8);
    fixture.edit->switchBoldOrItalic(true);
    QCOMPARE(fixture.formatAt(6).fontWeight(), 75);
    fixture.edit->switchBoldOrItalic(true);
    QCOMPARE(fixture.formatAt(6).fontWeight(), 50);
    QCOMPARE(fixture.formatAt(11).fontWeight(), QFont::Normal);
}

void TestRichTextEdit::resizeLayerFollowsThePictureAtTheCaret()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/notes/images/p.png"), 200, 100));
    // A child widget counts as visible only when its host is shown, so without this the layer
    // would report hidden in every case.
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->setPlainText(QStringLiteral("ab\n   \ncd"));
    fixture.select(1, 1);
    fixture.edit->insertImage(QStringLiteral("p"), QStringLiteral("images/p.png"));
    RichTextImageResizeLayer *layer = fixture.edit->imageResizeLayer();

    const struct
    {
        int position;
        bool shown;
    } cases[] = {{2, true}, {1, true}, {0, false}, {3, false}, {5, false}};
    for (const auto &item : cases) {
        fixture.select(item.position, item.position);
        QCOMPARE(layer->isVisible(), item.shown);
    }
    fixture.select(2, 2);
    QCOMPARE(layer->imageRect().size(), QSize(200, 100));
    QCOMPARE(layer->maxWidth(), 580);
    QTextCursor before(fixture.edit->document());
    before.setPosition(1);
    // The layer starts 4 pixels to the left of the picture, and imageRect() is the picture's place
    // within the layer.
    QCOMPARE(layer->geometry().left() + 4, fixture.edit->cursorRect(before).left());
    // The frame starts where the picture is drawn, not below or above it (its
    // height is the picture's own; the test screen's resolution draws it a
    // little taller).
    const QRect frame = layer->imageRect().translated(layer->pos());
    const QImage shot = fixture.edit->viewport()->grab().toImage();
    // Allows each channel to be off by less than 8, so slight changes from drawing do not count
    // while the page background does.
    const auto isPicture = [&shot](int x, int y) {
        const QColor colour = shot.pixelColor(x, y);
        return qAbs(colour.red() - 120) < 8 && qAbs(colour.green() - 160) < 8 && qAbs(colour.blue() - 90) < 8;
    };
    QVERIFY(isPicture(frame.left() + 10, frame.top() + 3));
    QVERIFY(isPicture(frame.right() - 10, frame.bottom() - 3));
    QVERIFY(!isPicture(frame.left() + 10, frame.top() - 3));
    const QString fault = WidgetGrab::grabAndCheck(&fixture.host, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("resize-layer-over-picture"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestRichTextEdit::resizedPictureIsStoredWithinBounds_data()
{
    QTest::addColumn<QSize>("reported");
    QTest::addColumn<QSizeF>("stored");
    QTest::newRow("plain size") << QSize(120, 60) << QSizeF(120, 60);
    // Both sides are raised to at least 1, so a picture cannot be stored with no size or a
    // negative one and become impossible to select.
    QTest::newRow("nothing left") << QSize(0, -5) << QSizeF(1, 1);
    // Only the width is cut to 580; the reported height of 450 is stored as it is, without scaling
    // it to match.
    QTest::newRow("wider than the editor") << QSize(900, 450) << QSizeF(580, 450);
}

void TestRichTextEdit::resizedPictureIsStoredWithinBounds()
{
    QFETCH(QSize, reported);
    QFETCH(QSizeF, stored);
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/notes/images/p.png"), 200, 100));
    fixture.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.host));
    fixture.edit->insertImage(QStringLiteral("p"), QStringLiteral("images/p.png"));
    // Emits the layer's signal directly in place of a drag with the mouse, which lets the test
    // report sizes such as 0 by -5. The editor must store the result in the picture's format and
    // leave its name alone.
    emit fixture.edit->imageResizeLayer()->imageResized(reported.width(), reported.height());
    const QTextImageFormat format = fixture.formatAt(0).toImageFormat();
    QCOMPARE(QSizeF(format.width(), format.height()), stored);
    QCOMPARE(format.name(), QStringLiteral("images/p.png"));
}

void TestRichTextEdit::highlighterLineHeights()
{
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    QVERIFY(richEditWriteImage(fixture.project + QStringLiteral("/notes/images/p.png"), 20, 10));
    RichTextHighlighter highlighter(fixture.edit->document());
    fixture.edit->setPlainText(QStringLiteral("text\nimage here"));
    // The second line starts at 5, so the picture goes in after the "i". That line must drop from
    // 140 to 100 while the first keeps 140, and deleting the picture's single character must bring
    // 140 back.
    fixture.select(6, 6);
    fixture.edit->insertImage(QStringLiteral("p"), QStringLiteral("images/p.png"));
    const QTextBlock first = fixture.edit->document()->firstBlock();
    QCOMPARE(first.blockFormat().lineHeight(), 140.0);
    QCOMPARE(first.next().blockFormat().lineHeight(), 100.0);
    fixture.select(6, 7);
    fixture.edit->textCursor().removeSelectedText();
    QCOMPARE(fixture.edit->document()->firstBlock().next().blockFormat().lineHeight(), 140.0);
}

void TestRichTextEdit::letterRoundTripChangesOnlyTheEdit()
{
    const QString original =
        richEditReadText(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt"));
    QVERIFY(original.contains(QLatin1String("Dear committee,")));
    RichEditFixture fixture;
    QVERIFY(fixture.setUp());
    // The highlighter is attached before loading, because it sets line heights on the document's
    // paragraphs; none of that may show up in the HTML for the file. It is declared after the
    // fixture and so is destroyed before the document.
    RichTextHighlighter highlighter(fixture.edit->document());
    fixture.edit->setFileHtml(original);
    QCOMPARE(fixture.edit->toFileHtml(), original);

    // The 9 is the length of "committee", which puts the caret between the word and its comma. An
    // index into the plain text can serve as a document position because paragraph breaks count as
    // one in both.
    const int at = fixture.edit->toPlainText().indexOf(QLatin1String("committee")) + 9;
    fixture.select(at, at);
    fixture.edit->textCursor().insertText(QStringLiteral(" and friends"));
    // Compares the saved text with the original, allowing for the one replacement given; an empty
    // result means nothing else in the file changed.
    const QString fault = richTextOtherChanges(original, fixture.edit->toFileHtml(), QStringLiteral("committee,"),
                                               QStringLiteral("committee and friends,"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for the slots to be known to Qt.
QUILLORY_TEST_MAIN_GUI(TestRichTextEdit)
#include "tst_richtextedit.moc"
