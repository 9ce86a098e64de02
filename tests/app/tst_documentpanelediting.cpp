/*
 * Drives a document panel and the edit dialog through files in temporary folders and checks the
 * editor's text, its geometry, the files saved beside the document and the signals sent. Most
 * tests follow one path: write a document, open it in a panel, trigger one action by a direct
 * call, an emitted editor signal or a hand-made event, then compare the result. Table-driven tests
 * take their input and expected values from the slot of the same name ending in _data. Widgets and
 * documents are local to a test, but the panel creators and the signal bus are shared by the whole
 * process, so creators set for one test have to be cleared again.
 */
#include "DocumentPanelTestSupport.h"

#include "app/editing/editor/EditorContainer.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/preview/CustomQtWebView.h"
#include "app/shell/SignalBus.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/files/FileTask.h"
#include "core/markdown/OutlineHeading.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QImageReader>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

using namespace DocumentPanelTest;

namespace {

// The headings of a tree in document order.
void flattenHeadings(const OutlineHeadingListPtr &list, QVector<std::shared_ptr<OutlineHeading>> *out)
{
    // An empty pointer ends the walk quietly, so a document without an outline adds nothing.
    if (!list)
        return;
    // A heading is added before its children, which gives the order of the text: for A with child
    // B, followed by D, the result is A, B, D. The source and target numbers of the section tests
    // rely on this.
    for (const auto &heading : *list) {
        out->append(heading);
        // Children are reached by index only, so they are gathered into a temporary list of the
        // type this function takes. The list shares the headings and does not clone them.
        auto children = std::make_shared<OutlineHeadingList>();
        for (int i = 0; i < heading->childrenCount(); ++i)
            children->push_back(heading->childAt(i));
        flattenHeadings(children, out);
    }
}

// Takes bytes, not a string, so the caller settles the encoding. The returned path matters beyond
// opening: images and dropped files are saved into the folder of this document.
QString panelEditingDocument(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(TestEnvironment::makeTempDir(QStringLiteral("editing"))).filePath(name);
    TestEnvironment::writeFile(path, bytes);
    return path;
}

void registerTestPanels(bool markdown, bool richText)
{
    // Both creators are cleared first, so the outcome depends on the two arguments alone and not
    // on an earlier call. Calling with false, false therefore restores the state without editors.
    DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, nullptr);
    DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, nullptr);
    if (markdown)
        DocumentPanelFactory::setCreator(DocumentPanelFactory::Markdown, [](FileTask *task, QWidget *parent) {
            // The first constructor argument is what tells the two kinds apart: false here for
            // Markdown, true below for rich text.
            return new TestDocumentPanel(false, task, parent);
        });
    if (richText)
        DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, [](FileTask *task, QWidget *parent) {
            return new TestDocumentPanel(true, task, parent);
        });
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot with a _data partner runs once for each row, and QFETCH reads that row's columns by name
// and type, so a column renamed or retyped there must change in the slot too.
class TstDocumentPanelEditing : public QObject
{
    Q_OBJECT

private slots:
    void sectionEdits_data();
    void sectionEdits();
    void topMargin_data();
    void topMargin();
    void editorWidth_data();
    void editorWidth();
    void pastedImage_data();
    void pastedImage();
    void droppedFiles();
    void dropFromThePreviewTakesNoFile_data();
    void dropFromThePreviewTakesNoFile();
    void editDialog();
    void grabPanel();
};

// Rows that take no second heading carry -1 as source, and the argument and row columns are filled
// in even where the operation ignores them, because a row has to supply a value for each column.
void TstDocumentPanelEditing::sectionEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("source"); // heading number in document order, -1 for none
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // Headings are numbered A 0, B 1, C 2, D 3. B takes the level of its new sibling A, from 2 to
    // 1, and C goes from 4 to 2, not 3: a child lands one level below its parent, whatever gap
    // stood there before.
    QTest::addRow("level-2 section with a level-4 child moved before a level-1 heading")
        << "# A\n\na\n\n## B\n\nb\n\n#### C\n\nc\n\n# D\n\nd\n" << "moveBefore" << 1 << 0 << QString() << 0
        << "# B\n\nb\n\n## C\n\nc\n\n# A\n\na\n\n# D\n\nd\n";
    QTest::addRow("move after a target that runs to the end")
        << "# A\n\na\n\n# B\n\nb\n" << "moveAfter" << 0 << 1 << QString() << 0 << "# B\n\nb\n\n# A\n\na\n";
    // The moved text gains the line end it lacked, so A does not run on from it, and the document
    // still ends without one, as it did at the start.
    QTest::addRow("last section without a line end moved before the first")
        << "# A\n\na\n\n## B\n\nb" << "moveBefore" << 1 << 0 << QString() << 0 << "# B\n\nb\n\n# A\n\na";
    // Markdown has no level 7, so U cannot go one below T. It stays at level 1 and lands right
    // after T's own text, before S.
    QTest::addRow("move into a level-6 heading keeps the levels")
        << "###### T\n\nt\n\n# S\n\ns\n\n# U\n\nu\n" << "moveInto" << 2 << 0 << QString() << 0
        << "###### T\n\nt\n\n# U\n\nu\n\n# S\n\ns\n";
    QTest::addRow("copy into becomes the last subsection one level down")
        << "# A\n\n## A1\n\n# B\n\nb\n" << "copyInto" << 2 << 0 << QString() << 0
        << "# A\n\n## A1\n\n## B\n\nb\n\n# B\n\nb\n";
    // Target -1 becomes a null parent.
    QTest::addRow("insertion without a parent appends a level-2 heading")
        << "# A\n\na\n" << "insertInto" << -1 << -1 << "New" << 0 << "# A\n\na\n\n## New\n";
    QTest::addRow("insertion at row 0 goes before the first child")
        << "# P\n\n## C1\n\nc1\n" << "insertInto" << -1 << 0 << "New" << 0 << "# P\n\n## New\n\n## C1\n\nc1\n";
    QTest::addRow("insertion after a heading at its level")
        << "## A\n\na\n\n## B\n" << "insertAfter" << -1 << 0 << "New" << 0 << "## A\n\na\n\n## New\n\n## B\n";
    // Markdown reads a closing run of # after a space as decoration and drops it from the heading,
    // so the typed character survives only when escaped.
    QTest::addRow("insertion keeps a typed trailing hash")
        << "## A\n\na\n\n## B\n" << "insertAfter" << -1 << 0 << "Trailing #" << 0
        << "## A\n\na\n\n## Trailing \\#\n\n## B\n";
    // Text after an open fence still counts as code, so a heading added there would not be one.
    // The expected text closes the fence first and keeps the document free of a final line end.
    QTest::addRow("insertion after a fence never closed closes it")
        << "# A\n\n```\ncode" << "insertAfter" << -1 << 0 << "New" << 0 << "# A\n\n```\ncode\n```\n\n# New";
    QTest::addRow("rename keeps the # run")
        << "# A\n\n### Old name here\n\nx\n" << "rename" << -1 << 1 << "New" << 0 << "# A\n\n### New\n\nx\n";
    // Three empty lines stand before B. Cutting out just the section would leave all three in
    // front of C; the expected text has two.
    QTest::addRow("delete leaves no run of three empty lines")
        << "# A\n\na\n\n\n\n## B\nb\n# C\n" << "delete" << -1 << 1 << QString() << 0 << "# A\n\na\n\n\n# C\n";
}

void TstDocumentPanelEditing::sectionEdits()
{
    QFETCH(QString, text);
    QFETCH(QString, operation);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QString, argument);
    QFETCH(int, row);
    QFETCH(QString, expected);

    const QString path = panelEditingDocument(QStringLiteral("sections.md"), text.toUtf8());
    TestDocumentPanel panel(false, nullptr);
    panel.open(path);
    TextChangeHistory *history = panel.documentEdit()->changeHistory();
    // The edit has to become a step of its own in the history, and a short interval keeps the wait
    // for it below brief.
    history->setPauseInterval(5);
    // The opened text already counts as one entry, so a size of 2 later means that exactly one was
    // added.
    QCOMPARE(history->size(), 1);

    QVector<std::shared_ptr<OutlineHeading>> headings;
    // The tree is parsed from the text the editor holds, so the headings handed to the panel match
    // what it is about to change.
    flattenHeadings(OutlineHeading::fromMarkdown(panel.editorText()), &headings);
    // Turns the -1 of a row into a null pointer; other numbers must lie within the list, as at()
    // asserts on a bad index.
    const auto heading = [&](int index) { return index < 0 ? nullptr : headings.at(index); };
    if (operation == QLatin1String("moveBefore"))
        panel.moveOutlineSectionBefore(heading(source), heading(target));
    else if (operation == QLatin1String("moveAfter"))
        panel.moveOutlineSectionAfter(heading(source), heading(target));
    else if (operation == QLatin1String("moveInto"))
        panel.moveOutlineSectionInto(heading(source), heading(target));
    else if (operation == QLatin1String("copyInto"))
        panel.copyOutlineSectionInto(heading(source), heading(target));
    else if (operation == QLatin1String("delete"))
        panel.deleteOutlineSection(heading(target));
    else if (operation == QLatin1String("insertInto"))
        panel.insertOutlineSectionInto(heading(target), argument, row);
    else if (operation == QLatin1String("insertAfter"))
        panel.insertOutlineSectionAfter(heading(target), argument);
    else if (operation == QLatin1String("rename"))
        panel.renameOutlineSection(heading(target), argument);
    QCOMPARE(panel.editorText(), expected);

    // The rebuild right after the edit is the one marked as due to it.
    QSignalSpy built(SignalBus::get(), &SignalBus::outlineHeadingsBuilt);
    // The flag is still set after the edit. The first refresh passes it on as the third signal
    // argument and the second refresh reports false, so a later rebuild is not taken for a result
    // of the edit.
    QVERIFY(panel.outlineRefactoring());
    panel.refreshOutline();
    panel.refreshOutline();
    QCOMPARE(built.count(), 2);
    QCOMPARE(built.at(0).at(2).toBool(), true);
    QCOMPARE(built.at(1).at(2).toBool(), false);

    // One undo step per operation.
    QTRY_COMPARE(history->size(), 2);
    // A single undo has to bring back the whole text, even for a move, which both removes and
    // inserts.
    QVERIFY(history->undo());
    QCOMPARE(panel.editorText(), text);
}

// The margin is 70 less the scrolled distance and stops at 0: 30 gives 40, 70 gives 0, and 300
// gives 0 as well, not a negative number.
void TstDocumentPanelEditing::topMargin_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("margin");
    QTest::addRow("text shorter than the view") << 1 << 0 << 70;
    QTest::addRow("top of a long text") << 300 << 0 << 70;
    QTest::addRow("scrolled 30 pixels") << 300 << 30 << 40;
    QTest::addRow("scrolled 70 pixels") << 300 << 70 << 0;
    QTest::addRow("scrolled far") << 300 << 300 << 0;
}

void TstDocumentPanelEditing::topMargin()
{
    QFETCH(int, lines);
    QFETCH(int, value);
    QFETCH(int, margin);
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    const QString path = panelEditingDocument(QStringLiteral("margin.md"), text.toUtf8());
    TestDocumentPanel panel(false, nullptr);
    panel.resize(800, 600);
    panel.open(path);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // A scroll bar cuts a value down to its maximum, and the long text gets its range only as it
    // is laid out. Waiting for more than 400 makes sure that the largest value used, 300, is
    // applied in full.
    QScrollBar *bar = panel.documentEdit()->verticalScrollBar();
    if (lines == 1)
        QCOMPARE(bar->maximum(), 0);
    else
        QTRY_VERIFY2(bar->maximum() > 400, qPrintable(QString::number(bar->maximum())));
    bar->setValue(value);
    QCOMPARE(panel.calculateTopMargin(), margin);
    // Scrolling moves the editor up as the margin closes.
    QCOMPARE(panel.documentEdit()->y(), margin);
    // The editor follows the margin only where the text scrolls far enough.
    const int height = panel.editorContainer()->height();
    // What the margin gives up, the editor gains, so its lower edge stays in place: scrolled by 30
    // it starts at 40 and is the container's height less 40.
    QCOMPARE(panel.documentEdit()->height(), lines > 1 ? height - margin : height - 70);
    QCOMPARE(panel.outerScrollBar()->isVisible(), lines > 1);
}

// Width is the available space, at least 150 and then at most the maximum, centred in the
// container. For 1000 and a maximum of 600, x is (1000 - 600) / 2 = 200. Rich text gives up 40
// first: 400 leaves 360 at x 20, while 160 leaves 120, which is raised to 150 at x 5. A container
// of 100 gets an editor wider than itself, hence x -25.
void TstDocumentPanelEditing::editorWidth_data()
{
    QTest::addColumn<bool>("richText");
    QTest::addColumn<int>("containerWidth");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    QTest::addRow("wide container, Markdown") << false << 1000 << 600 << 600 << 200;
    QTest::addRow("narrow container keeps 150 pixels") << false << 100 << 600 << 150 << -25;
    QTest::addRow("narrow container with the rich-text margins") << true << 160 << 600 << 150 << 5;
    QTest::addRow("maximum below 150 wins") << false << 1000 << 100 << 100 << 450;
    QTest::addRow("available width between 150 and the maximum") << true << 400 << 600 << 360 << 20;
}

void TstDocumentPanelEditing::editorWidth()
{
    QFETCH(bool, richText);
    QFETCH(int, containerWidth);
    QFETCH(int, maxWidth);
    QFETCH(int, width);
    QFETCH(int, x);
    TestDocumentPanel panel(richText, nullptr);
    panel.maxWidth = maxWidth;
    panel.editorContainer()->resize(containerWidth, 100);
    panel.adjustEditorGeometry();
    // The container is 100 high, which leaves 30 below the top margin of 70, yet the editor keeps
    // a height of 150.
    QCOMPARE(panel.documentEdit()->geometry(), QRect(x, 70, width, 150));
}

// A number goes before the extension and counts up from 1 until a name is free. An empty expected
// name marks the row in which saving has to fail.
void TstDocumentPanelEditing::pastedImage_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("saved");
    QTest::addRow("free name") << QStringList() << false << "image.png";
    QTest::addRow("taken name") << QStringList{"image.png"} << false << "image-1.png";
    QTest::addRow("two taken") << QStringList{"image.png", "image-1.png"} << false << "image-2.png";
    QTest::addRow("folder that refuses the picture") << QStringList() << true << QString();
}

void TstDocumentPanelEditing::pastedImage()
{
    QFETCH(QStringList, existing);
    QFETCH(bool, readOnly);
    QFETCH(QString, saved);
    const QString path = panelEditingDocument(QStringLiteral("doc.md"), "text\n");
    const QDir dir = QFileInfo(path).dir();
    for (const QString &name : existing)
        QVERIFY(TestEnvironment::writeFile(dir.filePath(name), "old picture"));
    TestDocumentPanel panel(false, nullptr);
    panel.open(path);
    std::unique_ptr<ReadOnlyFolder> locked;
    if (readOnly) {
        // Locked only after the document is written and opened, so that saving the picture is the
        // one step that meets the refusal.
        locked = std::make_unique<ReadOnlyFolder>(dir.path());
        // Where the folder cannot be made read-only, the save would succeed and the row would
        // prove nothing, so it is skipped with the reason.
        if (!locked->isActive())
            QSKIP(qPrintable(locked->error()));
    }
    // Has to exist before the signal is sent, so that a warning raised during the save is recorded
    // in its list.
    ScriptedModalCalls modal;
    QSignalSpy answered(panel.documentEdit(), &DocumentEdit::pastingImageSaved);
    QSignalSpy added(SignalBus::get(), &SignalBus::fileAddedInternally);
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Emitting the editor's own signal takes the place of a real paste. The checks that follow do
    // not wait, so the panel has to save and answer before the emit returns.
    emit panel.documentEdit()->savePastingImage(QStringLiteral("image.png"), image, QStringLiteral("alt"));

    if (saved.isEmpty()) {
        // Nothing is inserted, and the user is told.
        QCOMPARE(answered.count(), 0);
        QCOMPARE(modal.calls.size(), 1);
        QCOMPARE(modal.calls.at(0).kind, QStringLiteral("warning"));
        return;
    }
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toString(), saved);
    QCOMPARE(answered.at(0).at(1).toString(), QStringLiteral("alt"));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toString(), dir.filePath(saved));
    // The format is found by reading the file, so this also shows that picture data was written
    // under the new name.
    QCOMPARE(QImageReader(dir.filePath(saved)).format(), QByteArray("png"));
    for (const QString &name : existing)
        QCOMPARE(readBytes(dir.filePath(name)), QByteArray("old picture"));
}

// One drop covers four cases. A file already in the project is linked where it is, relative to the
// document's folder: images/a.png seen from docs is ../images/a.png. An outside file equal to its
// namesake beside the document reuses that one, a missing file is left out, and one with other
// content is copied as other-1.txt.
void TstDocumentPanelEditing::droppedFiles()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QDir(project).mkpath(QStringLiteral("docs"));
    QDir(project).mkpath(QStringLiteral("images"));
    const QString path = QDir(project).filePath(QStringLiteral("docs/doc.md"));
    QVERIFY(TestEnvironment::writeFile(path, "text\n"));
    QVERIFY(TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("images/a.png")), "inside"));
    QVERIFY(TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("docs/same.txt")), "same"));
    QVERIFY(TestEnvironment::writeFile(QDir(project).filePath(QStringLiteral("docs/other.txt")), "before"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    QVERIFY(TestEnvironment::writeFile(QDir(outside).filePath(QStringLiteral("same.txt")), "same"));
    QVERIFY(TestEnvironment::writeFile(QDir(outside).filePath(QStringLiteral("other.txt")), "different"));

    TestDocumentPanel panel(false, nullptr);
    panel.setProjectPath(project);
    panel.open(path);
    QSignalSpy answered(panel.documentEdit(), &DocumentEdit::droppingFilesSaved);
    const QList<QUrl> urls{QUrl::fromLocalFile(QDir(project).filePath(QStringLiteral("images/a.png"))),
                           QUrl::fromLocalFile(QDir(outside).filePath(QStringLiteral("same.txt"))),
                           QUrl::fromLocalFile(QDir(outside).filePath(QStringLiteral("missing.txt"))),
                           QUrl::fromLocalFile(QDir(outside).filePath(QStringLiteral("other.txt")))};
    emit panel.documentEdit()->saveDroppingFiles(QPoint(3, 4), urls);
    // The whole drop gets one answer, with the drop position passed through unchanged, so the
    // links can go in together at that point.
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.at(0).at(0).toPoint(), QPoint(3, 4));
    QCOMPARE(answered.at(0).at(1).toStringList(),
             QStringList({"../images/a.png", "same.txt", "other-1.txt"}));
    QCOMPARE(readBytes(QDir(project).filePath(QStringLiteral("docs/other.txt"))), QByteArray("before"));
    QCOMPARE(readBytes(QDir(project).filePath(QStringLiteral("docs/other-1.txt"))), QByteArray("different"));
}

void TstDocumentPanelEditing::dropFromThePreviewTakesNoFile_data()
{
    QTest::addColumn<bool>("fromPreview");
    QTest::newRow("dragged out of the preview") << true;
    // A file dropped from outside the program is still copied in.
    QTest::newRow("dropped from outside the program") << false;
}

// Both rows send the same events with the same data, and only the live drag object of the preview
// differs. With it the link's text is inserted and no file is copied; without it the file is
// copied next to the document.
void TstDocumentPanelEditing::dropFromThePreviewTakesNoFile()
{
    QFETCH(bool, fromPreview);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QDir(project).mkpath(QStringLiteral("docs"));
    const QString path = QDir(project).filePath(QStringLiteral("docs/doc.md"));
    QVERIFY(TestEnvironment::writeFile(path, "text\n"));
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    QVERIFY(TestEnvironment::writeFile(QDir(outside).filePath(QStringLiteral("hostname")), "private bytes"));
    TestDocumentPanel panel(false, nullptr);
    panel.setProjectPath(project);
    panel.open(path);
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy copied(panel.documentEdit(), &DocumentEdit::droppingFilesSaved);

    // What the web view puts on a drag of a document's link to a file.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QDir(outside).filePath(QStringLiteral("hostname")))});
    data->setText(QUrl::fromLocalFile(QDir(outside).filePath(QStringLiteral("hostname"))).toString());
    data->setHtml(QStringLiteral("<a href=\"%1\">the host's name</a>").arg(data->text()));
    // The preview's view owns the drag while it lasts.
    CustomQtWebView preview;
    // Stays null in the other row, so that no drag of this program exists while the events arrive.
    QDrag *drag = nullptr;
    if (fromPreview) {
        drag = new QDrag(&preview);
        // The drag owns the data from here on, which decides who deletes it at the end.
        drag->setMimeData(data);
    }
    // As a drag comes over the editor and is let go there.
    QWidget *viewport = panel.documentEdit()->viewport();
    QVERIFY(viewport->acceptDrops());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // Entering is accepted in both rows; what differs is what the drop does with the data.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    if (fromPreview) {
        // Deleting the drag deletes its data too, so the data is deleted by hand only in the other
        // row. Both events keep a bare pointer to it, so this has to come after the drop was
        // handled.
        delete drag;
    } else {
        delete data;
    }

    const QString copy = QDir(project).filePath(QStringLiteral("docs/hostname"));
    QCOMPARE(QFileInfo::exists(copy), !fromPreview);
    QCOMPARE(copied.count(), fromPreview ? 0 : 1);
    // The link's text comes in as text.
    QCOMPARE(panel.documentEdit()->toPlainText().contains(QStringLiteral("the host's name")), fromPreview);
}

void TstDocumentPanelEditing::editDialog()
{
    // Has to come before the dialog is built, since its panels are expected to be there right
    // after construction.
    registerTestPanels(true, false);
    const QString markdown = panelEditingDocument(QStringLiteral("map.md"), "# Map\n\n## Branch\n\ntext\n");
    const QString picture = panelEditingDocument(QStringLiteral("picture.png"), "not a document");
    const QString rich = panelEditingDocument(QStringLiteral("page.html"), "<p>rich</p>");
    DocumentEditDialog dialog;
    // A kind without a registered editor has no panel, and no page.
    QVERIFY(dialog.markdownPanel());
    QVERIFY(!dialog.richTextPanel());
    QCOMPARE(dialog.stackedWidget()->count(), 1);
    QCOMPARE(dialog.baseSize(), QSize(720, 480));

    // Position 7 is the start of the second heading: "# Map" takes five characters and the two
    // line ends two more.
    dialog.openDocument(QStringLiteral("/project"), OpenFileItem("map.md", markdown, QString()), 7);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("map.md"));
    // The cast holds because the creator registered above makes this very type.
    auto *panel = static_cast<TestDocumentPanel *>(dialog.markdownPanel());
    QCOMPARE(panel->filePath(), markdown);
    QCOMPARE(panel->projectPath(), QStringLiteral("/project"));
    QCOMPARE(panel->getCursorPosition(), 7);
    QVERIFY(panel->documentEdit()->highlightCurrentLineEnabled());

    // Neither a picture nor a kind without an editor changes the page.
    dialog.openDocument(QStringLiteral("/project"), OpenFileItem("picture.png", picture, QString()), 0);
    dialog.openDocument(QStringLiteral("/project"), OpenFileItem("page.html", rich, QString()), 0);
    // The title follows the last document asked for, even though the page shown is still the
    // Markdown one.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("page.html"));
    QCOMPARE(dialog.stackedWidget()->currentWidget(), panel);

    // Deactivation hides the dialog, except while a screenshot is taken.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setTakingScreenshot(true);
    // The event is sent by hand, so the result does not depend on how the desktop moves the focus,
    // and it is handled before sendEvent returns.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&dialog, &deactivate);
    QVERIFY(dialog.isVisible());
    dialog.setTakingScreenshot(false);
    QCoreApplication::sendEvent(&dialog, &deactivate);
    QVERIFY(!dialog.isVisible());

    // Closing hides; the text typed is written on hiding and kept.
    dialog.openDocument(QStringLiteral("/project"), OpenFileItem("map.md", markdown, QString()), 0);
    dialog.show();
    panel->typeAtEnd(QStringLiteral("typed in the dialog\n"));
    const QString typed = panel->editorText();
    // close() returns false because the close event is refused: the dialog only hides, so it and
    // its panel live on with the text.
    QVERIFY(!dialog.close());
    QVERIFY(!dialog.isVisible());
    // The write may finish after the dialog is hidden, so the file is polled.
    QTRY_COMPARE(textBytes(markdown), typed.toUtf8());
    dialog.show();
    QCOMPARE(panel->editorText(), typed);
    // The creators outlive the dialog, so they are cleared for the tests that come after.
    registerTestPanels(false, false);
}

void TstDocumentPanelEditing::grabPanel()
{
    // Forty headings with paragraphs overflow a panel 600 pixels high, so the outer scroll bar has
    // something to scroll.
    QString text;
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("## Heading %1\n\nParagraph %1\twith a TAB and some words to fill the line.\n\n").arg(i);
    const QString path = panelEditingDocument(QStringLiteral("grab.md"), text.toUtf8());
    TestDocumentPanel panel(false, nullptr);
    panel.setHighlightCurrentLine(true);
    panel.resize(900, 600);
    panel.open(path);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The outer scroll bar shows once the editor's text is laid out.
    QTRY_VERIFY_WITH_TIMEOUT(panel.outerScrollBar()->isVisible(), 10000);
    // The heading is given as an offset into the text. The search finds the right one, as the
    // numbers end at 40 and no other heading begins with a 5.
    panel.scrollToHeading(text.indexOf(QStringLiteral("## Heading 5")));
    QTRY_VERIFY_WITH_TIMEOUT(panel.outerScrollBar()->value() > 0, 10000);
    // The check returns a description of what is wrong, and an empty string means the picture
    // passed.
    const QString fault = WidgetGrab::grabAndCheck(&panel, WidgetGrab::folder(QStringLiteral("documentpanel")),
                                                   QStringLiteral("markdown-panel"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(panel.outerScrollBar()->isVisible());
}

// Supplies the program's main function for this class. The .moc include after it is needed because
// a class with Q_OBJECT is declared in a source file, so its generated code has to be compiled
// here.
QUILLORY_TEST_MAIN_GUI(TstDocumentPanelEditing)
#include "tst_documentpanelediting.moc"
