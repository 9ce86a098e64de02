/*
 * Sends render requests over the signal bus to a preview page on screen and checks the scroll
 * position, the heading ids and the document the page shows afterwards. A request goes out with
 * the document's path and text; the background task reports the page file it made, and the preview
 * page then reports that it is shown and whether it was updated in place. Signal spies follow both
 * reports, so each must exist before its request is sent. The tests share one project folder and
 * one tree model, while the preview page is made anew for each run.
 */
#include "ProjectsTreeTestSupport.h"
#include "app/editing/OpenFileItem.h"
#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/Project.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace {

// The ids of the headings of a page (and of the anchors at their start),
// in document order.
const char *const QY_FOLLOWS_HEADING_IDS
    = "Array.prototype.map.call(document.querySelectorAll("
      "'h1[id], h2[id], h3[id], h4[id], h5[id], h6[id], .heading-anchor[id]'),"
      " function (e) { return e.id; }).join('\\n')";

QStringList followsHeadingIds(QWebFrame *frame)
{
    const QString ids = frame->evaluateJavaScript(QLatin1String(QY_FOLLOWS_HEADING_IDS)).toString();
    // Splitting an empty string would give a list of one empty id, so a page without ids gets an
    // empty list here.
    return ids.isEmpty() ? QStringList() : ids.split(QLatin1Char('\n'));
}

// Whether the picture holds a pixel of about the colour.
bool followsShows(const QImage &shot, QColor colour)
{
    // Every second pixel of every second row is read, a quarter of the picture, so a patch of 2 by
    // 2 pixels is still met. A picture of no size holds no colour and gives false.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor pixel = shot.pixelColor(x, y);
            // Each channel may be off by up to 15: for a red of 230, 20, 20 a pixel with red from
            // 215 to 245 and green and blue from 5 to 35 counts.
            if (qAbs(pixel.red() - colour.red()) < 16 && qAbs(pixel.green() - colour.green()) < 16
                && qAbs(pixel.blue() - colour.blue()) < 16)
                return true;
        }
    }
    return false;
}

} // namespace

// The preview follows the writer: where it stands while the document changes,
// where its links to headings lead, and which document it shows.
class TstPreviewFollows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shortDocumentKeepsThePlace_data();
    void shortDocumentKeepsThePlace();
    void headingIdsAsOnTheSite_data();
    void headingIdsAsOnTheSite();
    void headingLinkScrollsThePreview();
    void otherDocumentHidesThePreviousAtOnce();

private:
    // Returns the path of the written file, or an empty string when it could not be opened or
    // written in full.
    QString writeDocument(const QString &name, const QByteArray &text);
    // Returns the path of the preview file, or an empty string when a signal did not come in time;
    // inPlace is then left as it was.
    QString shownPreviewOf(const QString &document, const QString &text, bool *inPlace = nullptr);

    // The folder is shared by the tests of the class, so a file written by one is still there for
    // the next.
    QString m_project;
    // Made once in initTestCase() and owned by the test object; the preview pages are given a
    // pointer to it.
    ProjectsTreeModel *m_model = nullptr;
    // Belongs to the run between init() and cleanup(); null when a test has deleted it itself.
    PreviewHtml5Page *m_page = nullptr;
};

void TstPreviewFollows::initTestCase()
{
    // The preferences are set first, before the appearance, the style and the pages are asked for.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    PreferencesData::get()->setEditorShowLineNumber(false, false);
    Appearance::current();
    PreviewStyle::get();
    m_project = TestEnvironment::makeTempDir(QStringLiteral("follows"));
    // A picture much taller than the view.
    QImage tall(120, 3000, QImage::Format_RGB32);
    tall.fill(QColor(40, 120, 200));
    // The name must stay the one that the text of short.md links to, relative to this folder.
    QVERIFY(tall.save(QDir(m_project).filePath(QStringLiteral("tall.png"))));
    // Written before the model opens the folder. Later tests use this path too, but send their own
    // text along with the request.
    QVERIFY(!writeDocument(QStringLiteral("Welcome.md"), "# Welcome\n").isEmpty());
    m_model = new ProjectsTreeModel(this);
    TreeTest::open(*m_model, m_project);
}

void TstPreviewFollows::init()
{
    // The page has no parent, so cleanup() has to delete it.
    m_page = new PreviewHtml5Page(m_model);
    m_page->setPreviewCreatingDelay(20);
    m_page->resize(500, 400);
    m_page->show();
    // The tests grab pictures of the page, click in it and read its layout, so it has to be on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstPreviewFollows::cleanup()
{
    // Deleting null does nothing, which lets a test remove the page early as long as it also
    // clears the pointer.
    delete m_page;
    m_page = nullptr;
}

QString TstPreviewFollows::writeDocument(const QString &name, const QByteArray &text)
{
    const QString path = QDir(m_project).filePath(name);
    QFile file(path);
    // An older file of that name is truncated. write() gives the number of bytes taken, or -1, so
    // a partial write counts as a failure too. The file is closed when the function returns,
    // before the caller uses the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

// Sends a Markdown request and waits until its page is on screen.
QString TstPreviewFollows::shownPreviewOf(const QString &document, const QString &text, bool *inPlace)
{
    // Both spies stand before the request, or a signal sent early would be missed.
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0.0);
    // wait() returns true just for a signal that arrives while it waits. The page may already be
    // shown by the time the first wait ends, so that spy is looked at before it is waited on.
    if (!created.wait(10000) || (shown.isEmpty() && !shown.wait(10000)))
        return QString();
    // The second argument of previewShown tells whether the page was updated in place; the first
    // of previewHtml5FileCreated, returned below, is the path of the file.
    if (inPlace)
        *inPlace = shown.last().at(1).toBool();
    return created.last().at(0).toString();
}

void TstPreviewFollows::shortDocumentKeepsThePlace_data()
{
    QTest::addColumn<bool>("inPlaceUpdates");
    QTest::addColumn<int>("typedAtLine");
    // Line 2 is the picture's; -1 the end of the text.
    QTest::newRow("replaced in place, typing below the picture") << true << -1;
    QTest::newRow("replaced in place, typing beside the picture") << true << 2;
    QTest::newRow("loaded anew") << false << -1;
}

// The writer's editor shows the whole document; the preview, with a picture
// taller than the view, is scrolled to the middle by the writer. Typing in
// the editor updates the preview three times, and it stays there.
void TstPreviewFollows::shortDocumentKeepsThePlace()
{
    QFETCH(bool, inPlaceUpdates);
    QFETCH(int, typedAtLine);
    const QString document = writeDocument(QStringLiteral("short.md"), "# Short\n\n![Tall](tall.png)\n\nThe end");
    QVERIFY(!document.isEmpty());
    // The page of init() listens to the same bus, so it goes before this test makes its own. The
    // pointer is cleared so that cleanup() does not delete it a second time.
    delete m_page;
    m_page = nullptr;
    // Declared before the window, so it is destroyed after the panel that was given its address.
    FileTask fileTask;
    // Owns the panel and the page as its children, so they go with it even when a check ends the
    // test early.
    QWidget window;
    window.resize(1400, 700);
    auto *layout = new QHBoxLayout(&window);
    auto *panel = new MarkdownDocumentEditPanel(&fileTask, &window);
    panel->setChangeNotifyInterval(20);
    auto *page = new PreviewHtml5Page(m_model, &window);
    page->setPreviewCreatingDelay(20);
    page->pageUpdater()->setInPlaceUpdates(inPlaceUpdates);
    layout->addWidget(panel, 1);
    layout->addWidget(page, 1);
    QSignalSpy shown(page, &PreviewHtml5Page::previewShown);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    panel->setFileItem(OpenFileItem(QStringLiteral("short.md"), document, QString()));
    DocumentEdit *editor = panel->documentEdit();
    // A maximum of 0 means the whole text fits and the editor cannot scroll, which is the case
    // this test is about.
    QTRY_COMPARE(editor->verticalScrollBar()->maximum(), 0);
    panel->requestHtmlPreview();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QWebFrame *frame = page->webView()->page()->mainFrame();
    // The picture may load after the page is shown. With 3000 pixels of picture in a window 700
    // high, at least 2300 are left to scroll once it has its height.
    QTRY_VERIFY_WITH_TIMEOUT(frame->scrollBarMaximum(Qt::Vertical) > 2000, 10000);

    // The writer scrolls the preview half-way down the picture.
    const int place = frame->scrollBarMaximum(Qt::Vertical) / 2;
    frame->setScrollPosition(QPoint(0, place));
    QTRY_COMPARE(frame->scrollPosition().y(), place);

    editor->setFocus();
    // The place is not measured again between the rounds, so small shifts would add up and show by
    // the third.
    for (int update = 1; update <= 3; ++update) {
        QTextCursor cursor(editor->document());
        if (typedAtLine < 0)
            cursor.movePosition(QTextCursor::End);
        else
            cursor.setPosition(editor->document()->findBlockByNumber(typedAtLine).position());
        // From the start of the picture's line this moves behind its markup, so the letter lands
        // beside the picture and leaves the link whole.
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        // Emptied before the key is pressed, so that the wait below ends with this round's update
        // and not an earlier one.
        shown.clear();
        QTest::keyClicks(editor, QStringLiteral("x"));
        QCOMPARE(editor->verticalScrollBar()->maximum(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
        // Makes sure the row tested the way of updating it is named for.
        QCOMPARE(shown.last().at(1).toBool(), inPlaceUpdates);
        // What the update left to the next turns of the event loop (the
        // scroll after a replacement, the picture loading again) is done.
        QTRY_VERIFY(frame->evaluateJavaScript(QStringLiteral(
                                                   "Array.prototype.every.call(document.images,"
                                                   " function (i) { return i.complete; })"))
                        .toBool());
        QCoreApplication::processEvents();
        QVERIFY2(qAbs(frame->scrollPosition().y() - place) <= 1,
                 qPrintable(QStringLiteral("update %1: at %2 of %3, the writer left it at %4")
                                .arg(update)
                                .arg(frame->scrollPosition().y())
                                .arg(frame->scrollBarMaximum(Qt::Vertical))
                                .arg(place)));
    }
    // The three letters, typed one per round, stand side by side in the last file, so each
    // keystroke reached the preview.
    QVERIFY(FileUtils::readFileToString(page->previewFile()).contains(QLatin1String("xxx")));
}

void TstPreviewFollows::headingIdsAsOnTheSite_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    // A few ids that must occur; the complete lists are compared between the site and the preview.
    QTest::addColumn<QStringList>("someIds");
    // The count runs over the whole page whatever the heading level: the third Install is one
    // level deeper and still becomes install-2.
    QTest::newRow("repeated headings")
        << "repeated.md" << "# Guide\n\n## Install\n\nText.\n\n## Install\n\n### Install\n\n## Guide\n"
        << QStringList{"install", "install-1", "install-2", "guide-1"};
    QTest::newRow("title repeated below")
        << "title.md" << "# Intro\n\nText.\n\n## Intro\n\n## Intro\n" << QStringList{"intro-1", "intro-2"};
    QTest::newRow("letters of other scripts")
        << "unicode.md" << "## Über uns\n\n## 日本語の見出し\n\n## Café crème\n\n## Ελληνικά\n"
        << QStringList{QString::fromUtf8("über-uns"), QString::fromUtf8("日本語の見出し"),
                       QString::fromUtf8("café-crème"), QString::fromUtf8("ελληνικά")};
    // Punctuation is dropped, letters become small and each space a hyphen. "C++ / Qt (5.15)"
    // loses its signs, the two spaces around the slash stay, and the id is c--qt-515.
    QTest::newRow("punctuation and markup")
        << "punctuation.md"
        << "Before the headings.\n\n## Q&A: What's new?\n\n## C++ / Qt (5.15)\n\n## The `code` of *it*\n\n"
           "## Section Nine\n"
        << QStringList{"qa-whats-new", "c--qt-515", "the-code-of-it", "section-nine"};
    // The entity is read as the sign before the sign is dropped, so no "amp" is left: the two
    // spaces around it give news--more, and the repeat gets -1.
    QTest::newRow("rich text")
        << "letter.rtxt"
        << "<html><head><title>t</title></head><body>\n<h1>Dear friend</h1>\n<p>Hello</p>\n"
           "<h2>News &amp; more</h2>\n<p>Text</p>\n<h2>News &amp; more</h2>\n</body></html>"
        << QStringList{"news--more", "news--more-1"};
}

// A document's preview carries the ids of the headings of its page on the
// website: the same ones, in the same order.
void TstPreviewFollows::headingIdsAsOnTheSite()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QStringList, someIds);
    // A folder of its own for each row, so that the builder finds exactly one document in it.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("site"));
    const QString document = QDir(project).filePath(fileName);
    // The builder reads the document from the folder, while the preview gets the same text with
    // its request.
    QVERIFY(FileUtils::writeStringToFile(document, text, "UTF-8"));

    ProjectContextBuilder builder(project, QDir(project).filePath(QStringLiteral("__output__")), Project());
    const auto context = builder.build(nullptr);
    QCOMPARE(int(context->documents()->size()), 1);
    QWebPage sitePage;
    sitePage.mainFrame()->setHtml(context->documents()->front()->htmlContent());
    const QStringList siteIds = followsHeadingIds(sitePage.mainFrame());
    // Without known ids, two empty or equally wrong lists would pass the comparison at the end.
    for (const QString &id : someIds)
        QVERIFY2(siteIds.contains(id), qPrintable(siteIds.join(QLatin1Char(' '))));

    // Rich text has a request signal of its own, so shownPreviewOf(), which sends Markdown, does
    // not serve here.
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    if (fileName.endsWith(QLatin1String(".md")))
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0.0);
    else
        emit SignalBus::get()->richTextHtmlPreviewRequested(document, text, 0.0);
    QVERIFY(created.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QCOMPARE(followsHeadingIds(m_page->webView()->page()->mainFrame()), siteIds);
}

// A table of contents at the top of a long document: a click on one of its
// links brings the heading into view, also for a heading that came into
// the page through an update in place.
void TstPreviewFollows::headingLinkScrollsThePreview()
{
    QString text = QStringLiteral("# Contents\n\n- [Section Nine](#section-nine)\n- [Section Ten](#section-ten)\n\n");
    // The paragraphs push the sections below the first screen, so that reaching them needs a
    // scroll.
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Paragraph %1 before the sections.\n\n").arg(i);
    text += QStringLiteral("## Section Nine\n\nThe ninth.\n\n");
    const QString document = QDir(m_project).filePath(QStringLiteral("Welcome.md"));
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    // A heading added above renumbers those below it, as on the site.
    bool inPlace = false;
    // Matches one paragraph: "Paragraph 13 before" does not contain the searched text. A single
    // heading is added, high above Section Nine.
    text.replace(QStringLiteral("Paragraph 3 before"), QStringLiteral("## Added above\n\nParagraph 3 before"));
    const QString previewFile = shownPreviewOf(document, text, &inPlace);
    QVERIFY(!previewFile.isEmpty());
    QVERIFY(inPlace);
    QCOMPARE(m_page->pageUpdater()->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    // A second page loads the same file from the start and serves as the measure for the page that
    // was patched.
    QWebPage fresh;
    QSignalSpy loaded(&fresh, &QWebPage::loadFinished);
    fresh.mainFrame()->load(QUrl::fromLocalFile(previewFile));
    QVERIFY(loaded.wait(10000));
    const QStringList freshIds = followsHeadingIds(fresh.mainFrame());
    QVERIFY(freshIds.contains(QStringLiteral("added-above")));
    QCOMPARE(followsHeadingIds(frame), freshIds);
    // One added at the end brings its own.
    QVERIFY(!shownPreviewOf(document, text + QStringLiteral("## Section Ten\n\nThe tenth.\n"), &inPlace).isEmpty());
    QVERIFY(inPlace);

    for (const QString &id : {QStringLiteral("section-nine"), QStringLiteral("section-ten")}) {
        // Back to the top, where the links are. At scroll position 0 the link's place in the
        // document is also its place in the widget, which the click below relies on.
        frame->setScrollPosition(QPoint(0, 0));
        QTRY_COMPARE(frame->scrollPosition().y(), 0);
        const QWebElement heading = frame->findFirstElement(QLatin1Char('#') + id);
        QVERIFY2(!heading.isNull(), qPrintable(id));
        const int headingTop = heading.geometry().top();
        // A heading already on the first screen could be reached without any scrolling and would
        // prove nothing.
        QVERIFY(headingTop > m_page->webView()->height());
        const QRect link = frame->findFirstElement(QStringLiteral("a[href=\"#%1\"]").arg(id)).geometry();
        QVERIFY(link.isValid());
        QTest::mouseClick(m_page->webView(), Qt::LeftButton, Qt::NoModifier, link.center());
        QTRY_VERIFY(frame->scrollPosition().y() > 0);
        // The heading ends up at the top of the view, unless too little text follows it. With a
        // heading at 5000 and a maximum of 4900, say, the view stops at 4900.
        QVERIFY(qAbs(frame->scrollPosition().y() - headingTop) <= 2
                || frame->scrollPosition().y() == frame->scrollBarMaximum(Qt::Vertical));
    }
}

// Another document opened: the page of the previous one leaves the screen
// at once, before the new one's page is made; the new one's comes on screen.
void TstPreviewFollows::otherDocumentHidesThePreviousAtOnce()
{
    const QString first = QDir(m_project).filePath(QStringLiteral("Welcome.md"));
    const QString second = QDir(m_project).filePath(QStringLiteral("short.md"));
    // The two colours differ by far more than the tolerance of followsShows(), so neither is taken
    // for the other.
    const QColor red(230, 20, 20);
    const QColor green(20, 200, 20);
    // Higher than the 400 pixels of the page, so the colour fills the view below the title.
    const QString block = QStringLiteral("<div style=\"background: %1; height: 3000px\"></div>\n");
    QVERIFY(!shownPreviewOf(first, QStringLiteral("# First\n\n") + block.arg(red.name())).isEmpty());
    QTRY_VERIFY(followsShows(m_page->grab().toImage(), red));

    // The new page is not made before a long while.
    m_page->setPreviewCreatingDelay(3600 * 1000);
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    const QString secondText = QStringLiteral("# Second\n\n") + block.arg(green.name());
    emit SignalBus::get()->markdownHtmlPreviewRequested(second, secondText, 0.0);
    // The picture is taken again until the red is gone, as the repaint may come a little after the
    // request.
    QTRY_VERIFY(!followsShows(m_page->grab().toImage(), red));
    // No new page file exists yet, so the old page left the screen because of the request alone.
    QVERIFY(created.isEmpty());

    // No second request is sent: the shorter delay has to reach the one already waiting, or the
    // wait below runs out.
    m_page->setPreviewCreatingDelay(20);
    QVERIFY(created.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QTRY_VERIFY(followsShows(m_page->grab().toImage(), green));
    QVERIFY(!followsShows(m_page->grab().toImage(), red));
    QVERIFY(m_page->webView()->isVisible());
}

QUILLORY_TEST_MAIN_GUI(TstPreviewFollows)
#include "tst_previewfollows.moc"
