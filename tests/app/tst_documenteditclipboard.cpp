/*
 * Tests how the document editor takes in and gives out content: clipboard copy, cut and paste,
 * drops, saved images, screenshots, the context menu, the small popups around the caret, the icon
 * bar of the container and the line height of the highlighter. An image or local file is not
 * inserted at once: the editor emits a save signal with a name or URLs, and inserts a reference
 * when the saved signal comes back, so the two halves are tested apart. RecordingEdit logs the
 * insert calls in its calls list, which the tests compare with expected strings. The clipboard and
 * SignalBus are shared by the whole process, so a test fills the clipboard itself before it
 * pastes.
 */
#include "DocumentEditTestSupport.h"

#include "app/editing/editor/DocumentHighlighter.h"
#include "app/editing/editor/EditorContainer.h"
#include "app/editing/editor/PastedImageFile.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/widgets/SvgWidget.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QtTest>

// Test columns and recorded signal arguments travel inside QVariant, so the list type has to be
// known to the meta type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<QUrl>)

namespace {

// The sides differ (8 by 6), so comparing sizes also catches a picture whose width and height were
// swapped.
QImage smallPicture()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return image;
}

// What a clipboard row holds: text, HTML and image, any of them empty.
QMimeData *mimeOf(const QString &text, const QString &html, bool image, const QList<QUrl> &urls = {})
{
    // The drop tests delete the returned object themselves. The paste tests hand it to the
    // clipboard proxy and do not touch it again.
    auto *data = new QMimeData;
    // A null string leaves the format out of the data entirely, while an empty but non-null one
    // would still be offered as text. The rows use QString() to mean "no such format".
    if (!text.isNull())
        data->setText(text);
    if (!html.isNull())
        data->setHtml(html);
    if (image)
        data->setImageData(smallPicture());
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// Hidden actions are skipped and a visible separator becomes "|", so one list comparison checks
// the entries, their order and their grouping together.
QStringList visibleTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

} // namespace

// QtTest runs the private slots in declaration order. A slot ending in _data fills a table first,
// and the slot without that ending then runs once per row, so the two names must stay in step. As
// the class has Q_OBJECT inside a .cpp file, the moc output has to be included at the bottom.
class TestDocumentEditClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyAndCutTwoLines();
    void pasteText();
    void pastedImageNames_data();
    void pastedImageNames();
    void pasteUrlsAsksForFiles();
    void pasteLogsKindsAndSizesOnly();
    void drops_data();
    void drops();
    void savedAnswersInsertReferences();
    void screenshotOnlyForItsEditor();
    void contextMenuGroups_data();
    void contextMenuGroups();
    void quickToolbarOnEmptyLines();
    void thumbnailsPopupPlacement();
    void safeFileNames_data();
    void safeFileNames();
    void savedImageNeverReplacesAFile();
    void savedImageOnFullDisk();
    void iconsBarHotZones_data();
    void iconsBarHotZones();
    void iconActsOnRelease();
    void iconsBarHidesOnLeave_data();
    void iconsBarHidesOnLeave();
    void dragMovesTheCaret();
    void lineHeightWrittenOnce();
};

void TestDocumentEditClipboard::initTestCase()
{
    // QSignalSpy records arguments by their meta type, so the list type is registered before any
    // spy listens to saveDroppingFiles.
    qRegisterMetaType<QList<QUrl>>();
    Appearance::current();
}

void TestDocumentEditClipboard::copyAndCutTwoLines()
{
    RecordingEdit edit;
    // Anchor 0 and position 7 select "one", the line break and "two": 3 + 1 + 3 characters.
    setTextAndCursor(edit, QStringLiteral("one\ntwo\nthree"), 0, 7);
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(ClipboardProxy::get()->text(), QStringLiteral("one\ntwo"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("one\ntwo\nthree"));

    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    // Copy and cut differ here: copy gives a plain newline between the lines, cut gives the
    // paragraph separator, the character QTextCursor::selectedText uses for a block boundary.
    QCOMPARE(ClipboardProxy::get()->text(), QStringLiteral("one") + QChar(QChar::ParagraphSeparator) + "two");
    // The cut removes characters 0 to 6. The break after "two" was not selected, so an empty first
    // line remains.
    QCOMPARE(edit.toPlainText(), QStringLiteral("\nthree"));

    // Nothing selected: the clipboard keeps what it had.
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(ClipboardProxy::get()->text(), QStringLiteral("one") + QChar(QChar::ParagraphSeparator) + "two");
}

void TestDocumentEditClipboard::pasteText()
{
    RecordingEdit edit;
    setTextAndCursor(edit, QStringLiteral("ab"), 1, 1);
    // Pasting turns a tab into four spaces. "\tx\ty" becomes 4 + 1 + 4 + 1 = 10 characters, and
    // inserted at position 1 it leaves the caret at 11.
    ClipboardProxy::get()->setText(QStringLiteral("\tx\ty"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.toPlainText(), QStringLiteral("a    x    yb"));
    QCOMPARE(edit.textCursor().position(), 11);

    // HTML without a picture comes in as its plain text.
    ClipboardProxy::get()->setMimeData(mimeOf(QStringLiteral("plain"), QStringLiteral("<b>plain</b>"), false));
    // The caret is still at 11, between "y" and "b", so the word lands there without its bold
    // markup.
    edit.handlePaste();
    QCOMPARE(edit.toPlainText(), QStringLiteral("a    x    yplainb"));
}

void TestDocumentEditClipboard::pastedImageNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("alt");

    // The last two columns are regular expressions, because a name made from the current time
    // cannot be spelled out in advance. The anchors make them match the whole name.
    QTest::newRow("image only: date_time name") << QString() << QString() << "^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"
                                                << "^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d$";
    // The name comes from the path of the address with the query dropped and %20 decoded, giving
    // "a b.jpg". A given alt text wins over the base name.
    QTest::newRow("web picture with alt") << QString()
                                          << "<p><img class=\"x\" src=\"https://example.org/img/a%20b.jpg?x=1\" alt=\"A view\"></p>"
                                          << "^a b\\.jpg$" << "^A view$";
    // Single quotes around the address have to work too, and without an alt attribute the base
    // name "sun" takes its place.
    QTest::newRow("web picture without alt") << QString() << "<img src='https://example.org/sun.png'>"
                                             << "^sun\\.png$" << "^sun$";
    // HTML that holds no picture address still leads to a save request, but with an empty name and
    // alt text, unlike the first row, which gets a time stamp.
    QTest::newRow("HTML without img tag") << QString() << "<p>text</p>" << "^$" << "^$";
    QTest::newRow("text names the picture") << "diagram.png" << QString() << "^diagram\\.png$" << "^diagram$";
    // Clipboard text is used as a name only by its last path part, so it cannot choose a folder.
    QTest::newRow("text climbing out of the folder") << "../../../etc/cron.d/job.png" << QString() << "^job\\.png$"
                                                     << "^job$";
    QTest::newRow("absolute path in the text") << "/home/other/secret.png" << QString() << "^secret\\.png$"
                                               << "^secret$";
    // Nothing usable is left once the dots are gone, so the fixed name image.png steps in.
    QTest::newRow("text of dots only") << ".." << QString() << "^image\\.png$" << "^image$";
    QTest::newRow("text without picture suffix") << "notes/draft" << QString() << "^draft\\.png$" << "^draft$";
    // The encoded slashes must count as folder separators. Splitting the address before decoding
    // %2F would leave "../../x.png" as the name.
    QTest::newRow("picture address with dots") << QString() << "<img src=\"https://e.org/..%2F..%2Fx.png\">"
                                               << "^x\\.png$" << "^x$";
}

void TestDocumentEditClipboard::pastedImageNames()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QFETCH(QString, fileName);
    QFETCH(QString, alt);

    RecordingEdit edit;
    QSignalSpy spy(&edit, &DocumentEdit::savePastingImage);
    ClipboardProxy::get()->setMimeData(mimeOf(text, html, true));
    edit.handlePaste();
    // The signal carries the file name, the picture and the alt text, in that order, as arguments
    // 0, 1 and 2.
    QCOMPARE(spy.count(), 1);
    const QString name = spy.at(0).at(0).toString();
    QVERIFY2(QRegularExpression(fileName).match(name).hasMatch(), qPrintable(name));
    QVERIFY2(QRegularExpression(alt).match(spy.at(0).at(2).toString()).hasMatch(),
             qPrintable(spy.at(0).at(2).toString()));
    QCOMPARE(qvariant_cast<QImage>(spy.at(0).at(1)).size(), smallPicture().size());
    // Pasting only asks for the save. The document stays untouched until pastingImageSaved
    // answers, which savedAnswersInsertReferences covers.
    QCOMPARE(edit.toPlainText(), QString());
}

void TestDocumentEditClipboard::pasteUrlsAsksForFiles()
{
    RecordingEdit edit;
    QSignalSpy spy(&edit, &DocumentEdit::saveDroppingFiles);
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.org/b.pdf")};
    // Text, a picture and URLs are offered together, and the URLs must win. Both the local and the
    // remote address go out in one request, placed at the caret.
    ClipboardProxy::get()->setMimeData(mimeOf(QStringLiteral("x"), QString(), true, urls));
    edit.handlePaste();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toPoint(), edit.cursorRect().topLeft());
    QCOMPARE(qvariant_cast<QList<QUrl>>(spy.at(0).at(1)), urls);
}

void TestDocumentEditClipboard::pasteLogsKindsAndSizesOnly()
{
    // Debug output has to be on for there to be any lines to inspect. The rules apply to the whole
    // process, so the end of the test sets them again.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QString secret = QStringLiteral("hunter2-Pa55word");
    const QString secretHtml = QStringLiteral("<i>private-note</i>");
    RecordingEdit edit;
    LogCapture log;
    ClipboardProxy::get()->setMimeData(mimeOf(secret, secretHtml, false));
    edit.handlePaste();
    // The drop carries the same text and HTML plus a file URL, so the file name is checked for
    // leaks into the log as well.
    auto *drop = mimeOf(secret, secretHtml, false, {QUrl::fromLocalFile("/home/u/private-file.txt")});
    QDropEvent event(QPointF(3, 3), Qt::CopyAction, drop, Qt::LeftButton, Qt::NoModifier);
    edit.dropEvent(&event);
    // The event only points to the mime data and does not own it, so it is deleted here, after the
    // handler has returned.
    delete drop;

    const QStringList lines = log.texts(QtDebugMsg);
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QLatin1String("DocumentEdit::handlePaste")), qPrintable(all));
    QVERIFY2(all.contains(QLatin1String("DocumentEdit::dropEvent")), qPrintable(all));
    // The log may tell the length but not the content: "hunter2-Pa55word" has 7 + 1 + 8 = 16
    // characters. The positive checks make sure that the negative ones below do not pass on an
    // empty log.
    QVERIFY2(all.contains(QLatin1String("textLength=16")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("hunter2")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("private-note")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("private-file")), qPrintable(all));
    QLoggingCategory::setFilterRules(QString());
}

void TestDocumentEditClipboard::drops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("imageSaves");
    QTest::addColumn<int>("fileSaves");
    QTest::addColumn<int>("activations");

    // The upper-case suffix checks that a GIF is recognised whatever the case of its letters.
    const QUrl gif("https://example.org/anim.GIF");
    const QUrl pdf("https://example.org/paper.pdf");
    const QUrl local = QUrl::fromLocalFile("/tmp/notes.txt");
    QTest::newRow("plain text inserts nothing") << "dragged words" << false << QList<QUrl>{} << QStringList{} << 0
                                                << 0 << 1;
    // A remote GIF is linked without bringing the main window to the front, so activations is 0
    // here, while the PDF in the next row gives 1.
    QTest::newRow("one remote gif links at once") << QString() << false << QList<QUrl>{gif}
                                                  << QStringList{"insertFileLinks(https://example.org/anim.GIF)"} << 0
                                                  << 0 << 0;
    QTest::newRow("remote file without picture") << QString() << false << QList<QUrl>{pdf}
                                                 << QStringList{"insertFileLinks(https://example.org/paper.pdf)"} << 0
                                                 << 0 << 1;
    // A mixed drop is split: the remote address is linked right away, and the local file goes out
    // in a save request.
    QTest::newRow("local and remote files") << QString() << false << QList<QUrl>{local, pdf}
                                            << QStringList{"insertFileLinks(https://example.org/paper.pdf)"} << 0 << 1
                                            << 1;
    // With no remote address the link call still happens, with an empty list, and is recorded as
    // "insertFileLinks()".
    QTest::newRow("local file only") << QString() << false << QList<QUrl>{local} << QStringList{"insertFileLinks()"}
                                     << 0 << 1 << 1;
    QTest::newRow("picture named by its text") << "/somewhere/photo.jpg" << true << QList<QUrl>{} << QStringList{}
                                               << 1 << 0 << 1;
    // A dropped picture without a name is not saved, whereas a pasted one in the same state gets a
    // date and time name.
    QTest::newRow("picture without any name") << QString() << true << QList<QUrl>{} << QStringList{} << 0 << 0 << 1;
}

void TestDocumentEditClipboard::drops()
{
    QFETCH(QString, text);
    QFETCH(bool, image);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, calls);
    QFETCH(int, imageSaves);
    QFETCH(int, fileSaves);
    QFETCH(int, activations);

    RecordingEdit edit;
    edit.setPlainText(QStringLiteral("body"));
    QSignalSpy images(&edit, &DocumentEdit::saveDroppingImage);
    QSignalSpy files(&edit, &DocumentEdit::saveDroppingFiles);
    QSignalSpy activated(SignalBus::get(), &SignalBus::activateMainWindow);
    QMimeData *data = mimeOf(text, QString(), image, urls);
    const QPointF at(4, 5);
    QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // The handler is called directly, so no drag has to be simulated first.
    edit.dropEvent(&event);

    // The text stays the same even in rows that record a link call, because RecordingEdit notes
    // that call instead of inserting. It also shows that the dropped text is not inserted.
    QCOMPARE(edit.toPlainText(), QStringLiteral("body"));
    QCOMPARE(edit.calls, calls);
    QCOMPARE(images.count(), imageSaves);
    QCOMPARE(files.count(), fileSaves);
    QCOMPARE(activated.count(), activations);
    if (imageSaves) {
        QCOMPARE(images.at(0).at(0).toPoint(), at.toPoint());
        QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("photo.jpg"));
    }
    // In the mixed row the request must hold the local file alone, without the PDF address.
    if (fileSaves)
        QCOMPARE(qvariant_cast<QList<QUrl>>(files.at(0).at(1)), QList<QUrl>{QUrl::fromLocalFile("/tmp/notes.txt")});
    delete data;
}

void TestDocumentEditClipboard::savedAnswersInsertReferences()
{
    RecordingEdit edit;
    edit.resize(300, 200);
    edit.setPlainText(QStringLiteral("first\nsecond"));
    // The test plays the part of whoever saves the files by emitting the answers on the editor
    // itself. A paste answer brings its alt text along, while a drop answer has only the name, so
    // "pic.png" gives the alt text "pic".
    emit edit.pastingImageSaved(QStringLiteral("shot-1.png"), QStringLiteral("shot"));
    emit edit.droppingImageSaved(QPoint(1, 1), QStringLiteral("pic.png"));
    // File links keep the path they were answered with, so the leading "../" survives, unlike in
    // names offered for saving.
    emit edit.droppingFilesSaved(QPoint(1, 1), {QStringLiteral("../a.pdf"), QStringLiteral("b.txt")});
    QCOMPARE(edit.calls, (QStringList{"insertImage(shot|shot-1.png)", "insertImage(pic|pic.png)",
                                      "insertFileLinks(../a.pdf|b.txt)"}));
    QCOMPARE(edit.textCursor().blockNumber(), 0);
}

void TestDocumentEditClipboard::screenshotOnlyForItsEditor()
{
    RecordingEdit mine;
    RecordingEdit other;
    // Both editors show the same path, so only the id can tell which of them asked for the
    // screenshot.
    mine.setFilePath(QStringLiteral("/p/doc.md"));
    other.setFilePath(QStringLiteral("/p/doc.md"));
    QSignalSpy added(SignalBus::get(), &SignalBus::fileAddedInternally);
    // The id is the address of the editor as a number, the same value the editor sends with
    // takingScreenshotRequested.
    const qlonglong id = reinterpret_cast<qlonglong>(&mine);
    // The id fits but the path does not, so the answer belongs to a document this editor is not
    // showing and is ignored.
    emit SignalBus::get()->takingScreenshotFinished(id, QStringLiteral("/p/other.md"), QStringLiteral("/p/S.png"));
    QCOMPARE(mine.calls, QStringList());
    emit SignalBus::get()->takingScreenshotFinished(id, QStringLiteral("/p/doc.md"),
                                                    QStringLiteral("/p/Screenshot-1.png"));
    QCOMPARE(mine.calls, QStringList{"insertImage(Screenshot-1|Screenshot-1.png)"});
    QCOMPARE(other.calls, QStringList());
    // Two answers went out with two editors listening, yet only the one accepted answer may
    // announce a new file.
    QCOMPARE(added.count(), 1);
}

void TestDocumentEditClipboard::contextMenuGroups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("richText");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("enabled");

    const QStringList common{"Undo", "Redo", "|", "Cut", "Copy", "Paste", "|", "Delete", "|", "Select All"};
    const QStringList inlineGroup{"|", "Inline Code", "Underline", "Mark", "Big Size", "Small Size", "Superscript",
                                  "Subscript"};
    const QStringList listGroup{"|", "Ordered List", "Unordered List", "Task List"};
    const QStringList inserts{"|", "Insert Image", "Insert Table", "Insert Horizontal Rule", "Insert Code Block"};
    // Positions 0 to 2 stay inside "one", so the inline formats are offered and the list formats
    // are not.
    QTest::newRow("one-line selection") << "one\ntwo" << 0 << 2 << false << common + inlineGroup + inserts
                                        << QStringList{"Cut", "Copy", "Delete", "Paste"};
    // The break sits at position 3, so a selection from 1 to 6 spans two lines. Lists replace the
    // inline formats, and of the inserts only the image remains.
    QTest::newRow("two-line selection") << "one\ntwo" << 1 << 6 << false
                                        << common + listGroup + QStringList{"|", "Insert Image"}
                                        << QStringList{"Cut", "Copy", "Delete", "Paste"};
    QTest::newRow("no selection") << "one" << 1 << 1 << false << common + inlineGroup + inserts
                                  << QStringList{"Paste"};
    // The same two-line selection as above loses the list group once rich text is accepted.
    QTest::newRow("rich text") << "one\ntwo" << 1 << 6 << true << common + QStringList{"|", "Insert Image"}
                               << QStringList{"Cut", "Copy", "Delete", "Paste"};
}

void TestDocumentEditClipboard::contextMenuGroups()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(bool, richText);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, enabled);

    RecordingEdit edit;
    edit.setAcceptRichText(richText);
    setTextAndCursor(edit, text, anchor, position);
    // Paste is expected to be enabled in each row, so the clipboard must hold something whatever
    // an earlier test left there.
    ClipboardProxy::get()->setText(QStringLiteral("something"));
    QMenu *menu = edit.contextMenu();
    // The menu adapts its actions when it is about to open. Emitting the signal triggers that
    // without showing a popup.
    emit menu->aboutToShow();
    QCOMPARE(visibleTexts(menu), visible);
    for (QAction *action : menu->actions()) {
        const QString name = action->text();
        // Only these four are checked for being enabled. The state of Undo, Redo and the rest is
        // left open.
        if (name == "Cut" || name == "Copy" || name == "Delete" || name == "Paste")
            QCOMPARE(action->isEnabled(), enabled.contains(name));
    }
    // The shortcuts are shown in the menu.
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator()) {
            QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->text()));
            // Qt can hide shortcuts in context menus depending on the platform, so having one set
            // is not enough.
            QVERIFY(action->isShortcutVisibleInContextMenu());
        }
    }
}

void TestDocumentEditClipboard::quickToolbarOnEmptyLines()
{
    RecordingToolbar *toolbar = nullptr;
    // The maker is used while an editor is being constructed, so it has to be set before the
    // RecordingEdit below exists. It is cleared right after, since the lambda refers to a local
    // variable and must not outlive this test.
    DocumentEditAddOns::setQuickInsertingToolbarMaker([&toolbar](QWidget *parent) {
        toolbar = new RecordingToolbar(parent);
        toolbar->resize(90, 30);
        return toolbar;
    });
    QWidget panel;
    panel.resize(500, 400);
    auto *edit = new RecordingEdit(&panel);
    DocumentEditAddOns::setQuickInsertingToolbarMaker({});
    QVERIFY(toolbar);
    QCOMPARE(toolbar->parentWidget(), &panel);
    edit->setGeometry(40, 30, 400, 300);
    panel.show();
    edit->setPlainText(QStringLiteral("text\n\nmore"));

    // Block 1 is the empty line between "text" and "more".
    QTextCursor cursor(edit->document()->findBlockByNumber(1));
    edit->setTextCursor(cursor);
    // The macro keeps the event loop running while it waits, so the toolbar may appear with a
    // delay.
    QTRY_VERIFY(toolbar->isVisible());
    QCOMPARE(toolbar->arrowAtTop, 1);
    const QRect caret = edit->currentCursorRect();
    // The toolbar is a child of the panel, so the editor's offset of 40 and 30 is added. With the
    // caret anywhere up to x = 95 the maximum is 5, giving x = 5 - 5 + 40 = 40, flush with the
    // editor's left edge.
    QCOMPARE(toolbar->pos(), QPoint(qMax(5, caret.left() - 90) - 5 + 40, caret.top() + 30));

    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    QTRY_VERIFY(!toolbar->isVisible());

    QSignalSpy screenshot(SignalBus::get(), &SignalBus::takingScreenshotRequested);
    // The table button ends in a call on the editor, while the screenshot button becomes a request
    // on the bus that carries the editor's id.
    emit toolbar->btnInsertTableClicked();
    emit toolbar->btnInsertScreenshotClicked();
    QCOMPARE(edit->calls, QStringList{"insertTable"});
    QCOMPARE(screenshot.count(), 1);
    QCOMPARE(screenshot.at(0).at(0).toLongLong(), reinterpret_cast<qlonglong>(edit));
}

void TestDocumentEditClipboard::thumbnailsPopupPlacement()
{
    RecordingPopup *popup = nullptr;
    DocumentEditAddOns::setImageThumbnailsPopupMaker([&popup](QTextEdit *) {
        popup = new RecordingPopup;
        popup->resize(200, 100);
        return popup;
    });
    RecordingEdit edit;
    DocumentEditAddOns::setImageThumbnailsPopupMaker({});
    QVERIFY(popup);
    edit.setGeometry(100, 100, 400, 300);
    edit.show();
    QStringList lines;
    // Sixty lines are more than the 300 pixel high view can show, so the caret can be brought to
    // the bottom edge later.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("line %1").arg(i);
    edit.setPlainText(lines.join(QLatin1Char('\n')));

    // Near the top of the view: below the caret.
    QTextCursor cursor(edit.document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit.setTextCursor(cursor);
    edit.requestInsertingImage();
    QVERIFY(popup->isVisible());
    QRect c = edit.currentCursorRect();
    // The popup is placed in screen coordinates: 10 pixels left of the caret and 7 below its
    // bottom edge.
    QCOMPARE(popup->pos(), edit.mapToGlobal(QPoint(c.left() - 10, c.bottom() + 7)));

    // Near the bottom: above it.
    cursor.movePosition(QTextCursor::End);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    edit.positionImageThumbnailsPopup();
    c = edit.currentCursorRect();
    // Makes sure the case is really the one meant: a popup 100 high would end below the view. With
    // a caret bottom of 290, for example, it would reach 290 + 7 + 100 = 397, so it goes 6 pixels
    // above the caret instead.
    QVERIFY(c.bottom() + 7 + 100 > 300);
    QCOMPARE(popup->pos(), edit.mapToGlobal(QPoint(c.left() - 10, c.top() - 100 - 6)));

    // While the user drags it, it stays where it is.
    const QPoint kept = popup->pos();
    popup->dragged = true;
    // Moving the caret to the start would give a different place, so an unchanged position proves
    // that the drag flag was respected.
    cursor.setPosition(0);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    edit.positionImageThumbnailsPopup();
    QCOMPARE(popup->pos(), kept);
}

void TestDocumentEditClipboard::safeFileNames_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain name") << "image.png" << "image.png";
    QTest::newRow("parent folders") << "../../x.png" << "x.png";
    // Only the last path part is kept, and a name without a picture suffix gets .png added.
    QTest::newRow("absolute path") << "/etc/passwd" << "passwd.png";
    // Backslashes separate folders as well, whatever the platform. The suffix is put in lower
    // case, the base name keeps its own.
    QTest::newRow("backslashes") << "..\\..\\win.JPG" << "win.jpg";
    QTest::newRow("hidden file") << ".bashrc" << "bashrc.png";
    QTest::newRow("only dots") << "../.." << "image.png";
    // The .gif before the closing slash does not count as the suffix, so .png is still added.
    QTest::newRow("trailing slash") << "folder/name.gif/" << "name.gif.png";
    QTest::newRow("reserved characters") << "a:b*c?.png" << "a-b-c-.png";
    // A foreign suffix is kept as part of the name and followed by .png, not replaced.
    QTest::newRow("not a picture suffix") << "report.exe" << "report.exe.png";
    // An empty name stays empty instead of becoming image.png, unlike the row with only dots.
    QTest::newRow("empty") << "" << "";
}

void TestDocumentEditClipboard::safeFileNames()
{
    QFETCH(QString, offered);
    QFETCH(QString, safe);
    QCOMPARE(PastedImageFile::safeFileName(offered), safe);
}

void TestDocumentEditClipboard::savedImageNeverReplacesAFile()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("paste"));
    QDir(dir).mkpath(QStringLiteral("sub"));
    QFile taken(dir + QStringLiteral("/image.png"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("old");
    taken.close();

    // A taken name gets a number before the suffix, and the returned name tells the caller which
    // one was used.
    QCOMPARE(PastedImageFile::save(dir, QStringLiteral("image.png"), smallPicture()), QStringLiteral("image-1.png"));
    // The folder part is cut off, so the file lands in sub. That folder has no image.png yet, so
    // no number is added, although the parent folder has one.
    QCOMPARE(PastedImageFile::save(dir + "/sub", QStringLiteral("../image.png"), smallPicture()),
             QStringLiteral("image.png"));
    QVERIFY(QFileInfo::exists(dir + "/sub/image.png"));
    QCOMPARE(QImage(dir + "/image-1.png").size(), smallPicture().size());
    QFile check(dir + QStringLiteral("/image.png"));
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("old"));
    // A folder that does not exist is a failure, reported by an empty name.
    QVERIFY(PastedImageFile::save(dir + "/missing", QStringLiteral("a.png"), smallPicture()).isEmpty());

    // Without a name the file is called after the date and time. The pattern allows a number
    // behind it, for two saves within the same second.
    const QString stamped = PastedImageFile::save(dir, QString(), smallPicture());
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.png$").match(stamped).hasMatch(),
             qPrintable(stamped));
}

void TestDocumentEditClipboard::savedImageOnFullDisk()
{
    FailingDisk disk(FailingDisk::FullFileSystem);
    // Where the full disk cannot be set up, the test is skipped rather than failed.
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    QVERIFY(disk.arm());
    QImage big(600, 600, QImage::Format_ARGB32);
    // The varied pixels keep the PNG large. A picture of one colour would shrink to very little
    // and might still fit on the disk.
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QCOMPARE(PastedImageFile::save(disk.path(), QStringLiteral("big.png"), big), QString());
    // A failed save must not leave a partial file behind either. The filter looks for "big"
    // anywhere in a name, so a numbered variant would be found too.
    QVERIFY(QDir(disk.path()).entryList(QDir::Files).filter(QStringLiteral("big")).isEmpty());
}

void TestDocumentEditClipboard::iconsBarHotZones_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("shown");
    // The rows sit on the two borders of a 400 by 300 container: y = 39 is still in the top zone
    // and 40 is not, while x = 361 is in the right zone and 360 is not.
    QTest::newRow("top zone") << QPoint(100, 39) << true;
    QTest::newRow("right zone") << QPoint(361, 200) << true;
    QTest::newRow("middle") << QPoint(100, 40) << false;
    QTest::newRow("just left of the right zone") << QPoint(360, 200) << false;
}

void TestDocumentEditClipboard::iconsBarHotZones()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, shown);
    EditorContainer container;
    container.resize(400, 300);
    container.show();
    QCOMPARE(container.iconsBar()->isVisible(), false);
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&container, &move);
    QCOMPARE(container.iconsBar()->isVisible(), shown);
    // QRect::right() is the last pixel inside, hence the extra 1: a margin of 10 would give 389 in
    // a width of 400. The place is checked in rows where the bar stays hidden, too.
    QCOMPARE(container.iconsBar()->geometry().right(), 400 - EditorContainer::ICONS_BAR_MARGIN - 1);
    QCOMPARE(container.iconsBar()->y(), EditorContainer::ICONS_BAR_MARGIN);
}

void TestDocumentEditClipboard::iconActsOnRelease()
{
    EditorContainer container;
    container.resize(400, 300);
    container.show();
    SvgWidget *icon = container.iconMindMap();
    QSignalSpy toggled(SignalBus::get(), &SignalBus::mindMapViewToggled);
    QSignalSpy info(SignalBus::get(), &SignalBus::previewShowDocInfo);
    const Appearance *appearance = Appearance::current();

    QCOMPARE(icon->currentIconColor(), appearance->colorOrange);
    container.iconsBar()->show();
    QTest::mousePress(icon, Qt::LeftButton);
    // Pressing alone must do nothing, as the icon acts when the button is released.
    QCOMPARE(toggled.count(), 0);
    QTest::mouseRelease(icon, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    // The colour follows the state: orange while the mind map is off, yellow once it has been
    // switched on.
    QCOMPARE(icon->currentIconColor(), appearance->colorYellow);
    QTest::mouseClick(container.iconDocInfo(), Qt::LeftButton);
    QCOMPARE(info.count(), 1);
}

void TestDocumentEditClipboard::iconsBarHidesOnLeave_data()
{
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<bool>("shown");
    // Leaving across the top or right edge hides the bar, while the bottom and left edges leave it
    // showing. The points lie just outside the 400 by 300 area: x = 400 is the first column beyond
    // it.
    QTest::newRow("across the top") << QPoint(100, -3) << false;
    QTest::newRow("across the right") << QPoint(400, 150) << false;
    QTest::newRow("across the bottom") << QPoint(100, 303) << true;
    QTest::newRow("across the left") << QPoint(-3, 150) << true;
}

void TestDocumentEditClipboard::iconsBarHidesOnLeave()
{
    QFETCH(QPoint, cursor);
    QFETCH(bool, shown);
    EditorContainer container;
    container.setGeometry(50, 50, 400, 300);
    container.show();
    container.iconsBar()->show();
    // A Leave event carries no position, so the edge that was crossed can only be told from the
    // real mouse cursor.
    QCursor::setPos(container.mapToGlobal(cursor));
    if (QCursor::pos() != container.mapToGlobal(cursor))
        QSKIP("the platform does not move the mouse cursor");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&container, &leave);
    QCOMPARE(container.iconsBar()->isVisible(), shown);

    // An editor's leave reaches every container through the hub.
    container.iconsBar()->show();
    emit SignalBus::get()->mouseLeaveEditorContainer();
    // The cursor has not moved since, so the signal must give the same result as the direct event.
    QCOMPARE(container.iconsBar()->isVisible(), shown);
}

void TestDocumentEditClipboard::dragMovesTheCaret()
{
    RecordingEdit edit;
    edit.resize(300, 200);
    edit.show();
    edit.setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
    QMimeData data;
    data.setText(QStringLiteral("x"));
    // The rectangle is in viewport coordinates, which is why the events below go to the viewport
    // and not to the editor.
    const QRect target = edit.cursorRect(QTextCursor(edit.document()->findBlockByNumber(2)));
    const QPoint at = target.center() + QPoint(1, 0);
    // A drag has to enter and be accepted before its moves count, so this event comes first.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    // The caret follows the drag from the first line to the third, while the text stays as it was
    // because nothing has been dropped.
    QCOMPARE(edit.textCursor().blockNumber(), 2);
    QCOMPARE(edit.toPlainText(), QStringLiteral("first line\nsecond line\nthird line"));
}

void TestDocumentEditClipboard::lineHeightWrittenOnce()
{
    QTextDocument document(QStringLiteral("first\nsecond"));
    DocumentHighlighter highlighter;
    // A QTextBlock refers to the live document, so blockFormat() below returns the new format
    // after a write.
    const QTextBlock block = document.firstBlock();
    QSignalSpy changes(&document, &QTextDocument::contentsChanged);
    highlighter.setLineHeight(block);
    QCOMPARE(changes.count(), 1);
    // With the proportional type the number is a percentage, so 140 means 1.4 times the normal
    // line height.
    QCOMPARE(block.blockFormat().lineHeight(), 140.0);
    QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    // Setting the height a block already has must write nothing. A write would emit
    // contentsChanged again and make listeners work for no change.
    highlighter.setLineHeight(block);
    QCOMPARE(changes.count(), 1);
    highlighter.resetDefaultLineHeight(block);
    QCOMPARE(changes.count(), 2);
    // Resetting writes 100 percent, which counts as a second change.
    QCOMPARE(block.blockFormat().lineHeight(), 100.0);
    // The other block was never passed in, so it must not even carry the property.
    QCOMPARE(document.lastBlock().blockFormat().hasProperty(QTextFormat::LineHeight), false);
}

QUILLORY_TEST_MAIN_GUI(TestDocumentEditClipboard)
#include "tst_documenteditclipboard.moc"
