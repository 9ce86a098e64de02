/*
 * Drives the image panel and its popup the way the editor and the user would, and checks what
 * reaches the editor. A test hands over the project folder, the document path and a batch of image
 * paths, then acts through keys, hovering, clicks or the browse button. An inserted picture shows
 * up in the recording editor's calls as its name and its path relative to the document. Tests of
 * the grid use pictures already in the cache, while those about paths and copying work with real
 * files in a temporary folder. The file dialog is replaced by scripted answers.
 */
#include "DocumentEditTestSupport.h"
#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "app/editing/thumbnails/ImageThumbnailsPanel.h"
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"
#include "app/shell/SignalBus.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Paths of pictures the cache already holds, so that no file is read.
QStringList cachedPaths(const QString &prefix, int count)
{
    // The prefix and index form the file name, and so the name expected in insertImage calls:
    // prefix "enter" and index 0 give enter-0. Prefixes differ between tests because the cache
    // outlives each of them.
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/panel/%1-%2.png").arg(prefix).arg(i);
        QImage image(40, 30, QImage::Format_RGB32);
        // Steps of 37 degrees keep neighbours apart and don't repeat a hue within 360 pictures:
        // index 9 gives 333, index 10 wraps to 10.
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        ImageThumbnailsCache::insert(path, image, image.size());
        paths << path;
    }
    return paths;
}

// Writes a real picture and creates its folder first. QVERIFY returns from this helper alone, so
// after a failed save the test is marked as failed but the caller carries on.
void makeImage(const QString &path, const QColor &color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(color.darker(160));
    // The ellipse stays away from the corners, so pixel (1, 1) keeps the plain colour by which a
    // copied file is recognised later.
    painter.drawEllipse(QRect(60, 40, 200, 160));
    // Painting has to end before the image is saved, as the painter is still active on it until
    // then.
    painter.end();
    QVERIFY(image.save(path));
}

// Calls the slot by name through the meta-object, whatever its access. On the same thread the call
// is direct, so its effects can be checked right after. A misspelt or renamed slot returns false,
// which is why callers wrap this in QVERIFY.
bool invoke(ImageThumbnailsPanel &panel, const char *slot)
{
    return QMetaObject::invokeMethod(&panel, slot);
}

} // namespace

class TstImageThumbnailsPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void form();
    void minimumGridSize_data();
    void minimumGridSize();
    void previewTakesTheFirstPath();
    void clearShowsBusy();
    void keys();
    void keysReachTheShortcuts();
    void enterSelectsThenInserts();
    void insertedRelativeToTheDocument_data();
    void insertedRelativeToTheDocument();
    void hoverShowsThePreview();
    void browseCopiesUnderAFreeName();
    void browseInsideTheProjectInsertsInPlace();
    void browseCopyFailureInsertsTheOriginal();
    void tilesGrowWithThePopup();
    void escapeHidesThePopup();
    void screenshot();

private:
    QString m_dir;
};

void TstImageThumbnailsPanel::initTestCase()
{
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("thumbspanel"));
}

void TstImageThumbnailsPanel::form()
{
    RecordingEdit edit;
    ImageThumbnailsPopup popup(&edit);
    ImageThumbnailsPanel *panel = popup.panel();
    QVERIFY(popup.isHidden());
    QCOMPARE(panel->objectName(), QStringLiteral("ImageThumbnailsPanel"));
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("labelTitle"))->text(), QStringLiteral("Insert Image"));
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("labelShortcut"))->text(), QStringLiteral("(Ctrl+Shift+I)"));
    QCOMPARE(panel->previewThumbnail()->minimumWidth(), ImageThumbnailsPanel::PREVIEW_MIN_WIDTH);
    QCOMPARE(panel->scrollArea()->verticalScrollBar()->objectName(), QStringLiteral("editorPopupScrollBar"));
    QCOMPARE(panel->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // isHidden() is asked instead of isVisible() because the popup itself is not shown: a child of
    // a hidden window is never visible, yet it counts as hidden only when it was hidden
    // explicitly.
    QVERIFY(panel->scrollArea()->isHidden());
    QVERIFY(!panel->findChild<QWidget *>(QStringLiteral("busyIndicator"))->isHidden());
}

void TstImageThumbnailsPanel::minimumGridSize_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QSize>("minimum");
    // From one column to three the width grows by 2 x 74, from 79 to 227, and it stays there for
    // more tiles. Rows are 64 high: 7 tiles need three rows, 192. 20 tiles need seven rows, but
    // the minimum stops at 256, the height of four, and the rest is scrolled.
    QTest::newRow("1") << 1 << QSize(79, 64);
    QTest::newRow("3") << 3 << QSize(227, 64);
    QTest::newRow("7") << 7 << QSize(227, 192);
    QTest::newRow("20") << 20 << QSize(227, 256);
}

void TstImageThumbnailsPanel::minimumGridSize()
{
    QFETCH(int, tiles);
    QFETCH(QSize, minimum);
    RecordingEdit edit;
    ImageThumbnailsPanel panel(&edit);
    const QStringList paths = cachedPaths(QStringLiteral("grid%1").arg(tiles), tiles);
    // In batches of four, as the worker sends them.
    for (int i = 0; i < paths.size(); i += 4)
        panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), paths.mid(i, 4));
    // The size has to follow from the tiles added so far and not from the last batch: 7 tiles
    // arrive as 4 and 3, and still need three rows.
    QCOMPARE(panel.scrollArea()->minimumSize(), minimum);
    QCOMPARE(panel.thumbnails().size(), tiles);
    QVERIFY(!panel.scrollArea()->isHidden());
    QVERIFY(panel.findChild<QWidget *>(QStringLiteral("busyIndicator"))->isHidden());
}

void TstImageThumbnailsPanel::previewTakesTheFirstPath()
{
    RecordingEdit edit;
    ImageThumbnailsPanel panel(&edit);
    const QStringList paths = cachedPaths(QStringLiteral("preview"), 6);
    // An empty last batch: the grid stays hidden, the busy indicator goes.
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), {});
    QVERIFY(panel.scrollArea()->isHidden());
    QVERIFY(panel.findChild<QWidget *>(QStringLiteral("busyIndicator"))->isHidden());
    // The first batch that holds a path sets the preview, even though an empty one came before it.
    // The later batch extends the list and leaves the preview alone.
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), paths.mid(0, 4));
    QCOMPARE(panel.previewThumbnail()->imagePath(), paths.first());
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), paths.mid(4));
    QCOMPARE(panel.previewThumbnail()->imagePath(), paths.first());
    QCOMPARE(panel.imagePaths(), paths);
}

void TstImageThumbnailsPanel::clearShowsBusy()
{
    RecordingEdit edit;
    ImageThumbnailsPanel panel(&edit);
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), cachedPaths("clear", 4));
    // A QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // clearing has to delete the tiles at once and not through deleteLater().
    QPointer<ImageThumbnail> tile = panel.thumbnails().first();
    // Makes a tile current first, so that clearing is also shown to drop the panel's reference to
    // a tile that no longer exists.
    QVERIFY(invoke(panel, "onRightKeyPressed"));
    panel.clearImagePaths();
    QVERIFY(tile.isNull());
    QVERIFY(panel.thumbnails().isEmpty());
    QVERIFY(panel.imagePaths().isEmpty());
    QVERIFY(!panel.currentThumbnail());
    QVERIFY(panel.previewThumbnail()->imagePath().isEmpty());
    QVERIFY(panel.scrollArea()->isHidden());
    QVERIFY(!panel.findChild<QWidget *>(QStringLiteral("busyIndicator"))->isHidden());
}

void TstImageThumbnailsPanel::keys()
{
    RecordingEdit edit;
    ImageThumbnailsPanel panel(&edit);
    // Without tiles the keys do nothing.
    QVERIFY(invoke(panel, "onDownKeyPressed"));
    QVERIFY(!panel.currentThumbnail());

    const QStringList paths = cachedPaths(QStringLiteral("keys"), 10);
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), paths);
    const QList<ImageThumbnail *> tiles = panel.thumbnails();
    // Gives -1 when no tile is current. The list is a copy taken after the tiles were added, and
    // no tile is added or removed after that.
    auto current = [&]() { return tiles.indexOf(panel.currentThumbnail()); };

    // With nothing selected yet, the key picks the first tile instead of moving a row down. Left
    // then stays there and does not wrap round.
    QVERIFY(invoke(panel, "onDownKeyPressed"));
    QCOMPARE(current(), 0);
    QVERIFY(tiles.at(0)->hovered());
    QVERIFY(invoke(panel, "onLeftKeyPressed"));
    QCOMPARE(current(), 0);

    // Tile 8: third row, third column.
    for (int i = 0; i < 8; ++i)
        QVERIFY(invoke(panel, "onRightKeyPressed"));
    QCOMPARE(current(), 8);
    QVERIFY(!tiles.at(0)->hovered());
    // Rows hold three tiles, so the ten end with tile 9 alone in the fourth row. Below tile 8
    // would be index 11, which does not exist, and the selection goes to the last tile instead.
    QVERIFY(invoke(panel, "onDownKeyPressed"));
    QCOMPARE(current(), 9);
    QVERIFY(invoke(panel, "onRightKeyPressed"));
    QCOMPARE(current(), 9);
    // Up goes three back from 9 to 6. The column left at tile 8 is not remembered.
    QVERIFY(invoke(panel, "onUpKeyPressed"));
    QCOMPARE(current(), 6);
    QVERIFY(invoke(panel, "onDownKeyPressed"));
    QCOMPARE(current(), 9);
    // From 9 through 6 and 3 to 0, after which a further Up has no row to go to and changes
    // nothing.
    QVERIFY(invoke(panel, "onUpKeyPressed"));
    QVERIFY(invoke(panel, "onUpKeyPressed"));
    QVERIFY(invoke(panel, "onUpKeyPressed"));
    QCOMPARE(current(), 0);
    QVERIFY(invoke(panel, "onUpKeyPressed"));
    QCOMPARE(current(), 0);
    // The keys leave the preview alone.
    QCOMPARE(panel.previewThumbnail()->imagePath(), paths.first());
    QVERIFY(edit.calls.isEmpty());
}

void TstImageThumbnailsPanel::keysReachTheShortcuts()
{
    RecordingEdit edit;
    edit.show(); // only a shown editor takes a picture
    ImageThumbnailsPopup popup(&edit);
    popup.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), cachedPaths("shortcut", 5));
    popup.show();
    // Window shortcuts in Qt need the active window, so the popup must be active before keys are
    // sent. The test goes through real key events, unlike those that call the slots directly.
    QApplication::setActiveWindow(&popup);
    QVERIFY(QTest::qWaitForWindowActive(&popup));
    const QList<ImageThumbnail *> tiles = popup.panel()->thumbnails();
    QTest::keyClick(&popup, Qt::Key_Right);
    QCOMPARE(popup.panel()->currentThumbnail(), tiles.at(0));
    QTest::keyClick(&popup, Qt::Key_Down);
    QCOMPARE(popup.panel()->currentThumbnail(), tiles.at(3));
    // A tile is already selected here, so a single Return inserts it. Right chose tile 0 and Down
    // moved a full row to tile 3.
    QTest::keyClick(&popup, Qt::Key_Return);
    QCOMPARE(edit.calls, QStringList({QStringLiteral("insertImage(shortcut-3|shortcut-3.png)")}));
}

void TstImageThumbnailsPanel::enterSelectsThenInserts()
{
    RecordingEdit edit;
    edit.show(); // only a shown editor takes a picture
    ImageThumbnailsPanel panel(&edit);
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), cachedPaths("enter", 2));
    // With no current tile, Enter selects the first one and inserts nothing; the second Enter
    // inserts it.
    QVERIFY(invoke(panel, "onEnterKeyPressed"));
    QCOMPARE(panel.currentThumbnail(), panel.thumbnails().first());
    QVERIFY(edit.calls.isEmpty());
    QVERIFY(invoke(panel, "onEnterKeyPressed"));
    QCOMPARE(edit.calls, QStringList({QStringLiteral("insertImage(enter-0|enter-0.png)")}));
}

void TstImageThumbnailsPanel::insertedRelativeToTheDocument_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("expected");
    // The document is notes/doc.md, and paths are relative to its folder, not to the project:
    // notes/sub/name.png becomes sub/name.png and a picture in the project folder needs "../". The
    // name drops just the last suffix, so photo.final.png is called photo.final.
    QTest::newRow("sub folder") << "notes/sub/name.png" << "insertImage(name|sub/name.png)";
    QTest::newRow("folder above") << "name.png" << "insertImage(name|../name.png)";
    QTest::newRow("last suffix only") << "notes/photo.final.png" << "insertImage(photo.final|photo.final.png)";
}

void TstImageThumbnailsPanel::insertedRelativeToTheDocument()
{
    QFETCH(QString, image);
    QFETCH(QString, expected);
    const QString project = QDir(m_dir).filePath(QStringLiteral("relative"));
    const QString path = QDir(project).filePath(image);
    makeImage(path, Qt::darkCyan);
    QWidget window;
    // The window owns the editor and shows it along with itself. The panel, declared later, is
    // destroyed first, so the editor it was given outlives it.
    auto *edit = new RecordingEdit(&window);
    window.show();
    ImageThumbnailsPanel panel(edit);
    panel.addImagePaths(project, QDir(project).filePath(QStringLiteral("notes/doc.md")), {path});
    ImageThumbnail *tile = panel.thumbnails().first();
    QTest::mouseClick(tile, Qt::LeftButton);
    QCOMPARE(edit->calls, QStringList({expected}));
}

void TstImageThumbnailsPanel::hoverShowsThePreview()
{
    RecordingEdit edit;
    edit.show(); // only a shown editor takes a picture
    ImageThumbnailsPanel panel(&edit);
    const QStringList paths = cachedPaths(QStringLiteral("hover"), 3);
    panel.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), paths);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(panel.thumbnails().at(2), &enter);
    QCOMPARE(panel.previewThumbnail()->imagePath(), paths.at(2));
    QCOMPARE(panel.currentThumbnail(), panel.thumbnails().at(2));
    // No Leave event was sent to tile 2, so it loses its hover state because the panel moves the
    // selection.
    QApplication::sendEvent(panel.thumbnails().at(1), &enter);
    QVERIFY(!panel.thumbnails().at(2)->hovered());
    QCOMPARE(panel.previewThumbnail()->imagePath(), paths.at(1));
    // A click on the preview inserts its picture.
    QTest::mouseClick(panel.previewThumbnail(), Qt::LeftButton);
    QCOMPARE(edit.calls, QStringList({QStringLiteral("insertImage(hover-1|hover-1.png)")}));
}

void TstImageThumbnailsPanel::browseCopiesUnderAFreeName()
{
    const QString project = QDir(m_dir).filePath(QStringLiteral("browse-project"));
    const QString outside = QDir(m_dir).filePath(QStringLiteral("browse-outside/photo.png"));
    makeImage(QDir(project).filePath(QStringLiteral("photo.png")), Qt::red);
    makeImage(QDir(project).filePath(QStringLiteral("photo-1.png")), Qt::green);
    makeImage(outside, Qt::blue);
    RecordingEdit edit;
    edit.show(); // only a shown editor takes a picture
    ImageThumbnailsPanel panel(&edit);
    // The empty batch adds no tiles but tells the panel the project and the document, which decide
    // where a picked file is copied and what its path is relative to.
    panel.addImagePaths(project, QDir(project).filePath(QStringLiteral("doc.md")), {});
    ScriptedModalCalls modal;
    modal.answers << outside;
    QSignalSpy added(SignalBus::get(), &SignalBus::fileAddedInternally);
    QVERIFY(invoke(panel, "onBtnBrowseClicked"));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().title, QStringLiteral("Insert Image"));
    QCOMPARE(modal.calls.first().dir, QDir::homePath());
    QCOMPARE(modal.calls.first().filter, QStringLiteral("Image Files (*.png *.jpg *.svg *.gif *.bmp)"));
    // photo.png and photo-1.png are taken, so the next free number is 2. The existing pictures are
    // red and green, and the blue pixel checked below proves that the new file holds the outside
    // picture.
    const QString copy = QDir(project).filePath(QStringLiteral("photo-2.png"));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(QImage(copy).pixelColor(1, 1), QColor(Qt::blue));
    // The new file is announced once, under the name of the copy and not that of the file picked.
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().first().toString(), copy);
    QCOMPARE(edit.calls, QStringList({QStringLiteral("insertImage(photo-2|photo-2.png)")}));

    // Cancelled: nothing.
    QVERIFY(invoke(panel, "onBtnBrowseClicked"));
    QCOMPARE(edit.calls.size(), 1);
}

void TstImageThumbnailsPanel::browseInsideTheProjectInsertsInPlace()
{
    const QString project = QDir(m_dir).filePath(QStringLiteral("inside-project"));
    const QString picture = QDir(project).filePath(QStringLiteral("assets/pic.png"));
    makeImage(picture, Qt::yellow);
    RecordingEdit edit;
    edit.show(); // only a shown editor takes a picture
    ImageThumbnailsPanel panel(&edit);
    panel.addImagePaths(project, QDir(project).filePath(QStringLiteral("notes/doc.md")), {});
    ScriptedModalCalls modal;
    modal.answers << picture;
    QVERIFY(invoke(panel, "onBtnBrowseClicked"));
    // The picture lies in the project but outside the document's folder. It is linked where it is,
    // and the check after this makes sure no copy appeared beside the document.
    QCOMPARE(edit.calls, QStringList({QStringLiteral("insertImage(pic|../assets/pic.png)")}));
    QVERIFY(!QFile::exists(QDir(project).filePath(QStringLiteral("notes/pic.png"))));
}

void TstImageThumbnailsPanel::browseCopyFailureInsertsTheOriginal()
{
    const QString project = QDir(m_dir).filePath(QStringLiteral("failing-project"));
    const QString outside = QDir(m_dir).filePath(QStringLiteral("failing-outside/far.png"));
    makeImage(outside, Qt::magenta);
    RecordingEdit edit;
    edit.show(); // only a shown editor takes a picture
    ImageThumbnailsPanel panel(&edit);
    // The document's folder does not exist: the copy fails.
    panel.addImagePaths(project, QDir(project).filePath(QStringLiteral("gone/doc.md")), {});
    ScriptedModalCalls modal;
    modal.answers << outside;
    QVERIFY(invoke(panel, "onBtnBrowseClicked"));
    // The path is worked out although the folder gone does not exist: one step up reaches
    // failing-project, the second the folder that also holds failing-outside.
    QCOMPARE(edit.calls, QStringList({QStringLiteral("insertImage(far|../../failing-outside/far.png)")}));
}

void TstImageThumbnailsPanel::tilesGrowWithThePopup()
{
    RecordingEdit edit;
    ImageThumbnailsPopup popup(&edit);
    popup.addImagePaths(QStringLiteral("/panel"), QStringLiteral("/panel/doc.md"), cachedPaths("grow", 6));
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    ImageThumbnailsPanel *panel = popup.panel();
    QScrollArea *area = panel->scrollArea();
    // Forces the scroll area to a known width, and the popup is enlarged to make room for it. The
    // layout settles through events, hence the waiting comparisons.
    area->setMinimumWidth(400);
    popup.resize(popup.width() + 400, popup.height() + 100);
    QTRY_COMPARE(area->width(), 400);
    // Three tiles share the width left beside the scroll bar, and never get below 64. With a bar
    // 10 wide that would be (400 - 10 - 2) / 3 = 129.
    const int expected = std::max(64, (area->width() - area->verticalScrollBar()->width() - 2) / 3);
    // Makes sure the expected size differs from the initial one; otherwise tiles that never grew
    // could pass.
    QVERIFY(expected > ImageThumbnailsPanel::THUMBNAIL_SIZE);
    QTRY_COMPARE(panel->thumbnails().first()->width(), expected);
    QCOMPARE(panel->thumbnails().last()->height(), expected);
}

void TstImageThumbnailsPanel::escapeHidesThePopup()
{
    RecordingEdit edit;
    ImageThumbnailsPopup popup(&edit);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QTest::keyClick(&popup, Qt::Key_Escape);
    QVERIFY(popup.isHidden());
}

void TstImageThumbnailsPanel::screenshot()
{
    const QString project = QDir(m_dir).filePath(QStringLiteral("shot"));
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << QDir(project).filePath(QStringLiteral("picture-%1.png").arg(i));
        // Eight steps of 45 degrees go round the colour circle without repeating a hue, so the
        // tiles can be told apart in the picture.
        makeImage(paths.last(), QColor::fromHsv(i * 45, 180, 230));
    }
    RecordingEdit edit;
    ImageThumbnailsPopup popup(&edit);
    popup.show();
    // Puts the popup into its busy state before the batches arrive, and the size is adjusted once
    // both are in, so that it fits the finished grid.
    popup.clearImagePaths();
    popup.addImagePaths(project, QDir(project).filePath(QStringLiteral("doc.md")), paths.mid(0, 4));
    popup.addImagePaths(project, QDir(project).filePath(QStringLiteral("doc.md")), paths.mid(4));
    popup.adjustSize();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // Files not in the cache are read off the GUI thread.
    QTRY_VERIFY(!popup.panel()->thumbnails().last()->picture().isNull());
    QTRY_VERIFY(!popup.panel()->previewThumbnail()->picture().isNull());
    // Selects the first tile, so that the screenshot also shows the hovered look.
    QVERIFY(QMetaObject::invokeMethod(popup.panel(), "onRightKeyPressed"));
    // Returns a description of what is wrong, empty when the grab is in order; the text becomes
    // the failure message.
    const QString fault = WidgetGrab::grabAndCheck(&popup, WidgetGrab::folder(QStringLiteral("screenshots")),
                                                   QStringLiteral("insert-image-popup"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TstImageThumbnailsPanel)
#include "tst_imagethumbnailspanel.moc"
