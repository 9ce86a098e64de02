/*
 * Tests the process-wide thumbnail cache and then the tile widget that draws from it. Many tests
 * insert flat-coloured pictures under made-up paths; the cache tests read back order, size and
 * cost, while the tile tests build a tile on such a path, grab it and measure where the colour
 * landed. A tile whose path is cached has its picture at once, otherwise the file is read in the
 * background and the test has to wait in the event loop. Cache contents carry over from one test
 * to the next, so paths are kept distinct and a lowered memory limit is restored.
 */
#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

// A single flat colour lets the tests compare pixels without tolerance. RGB32 is also the format
// grabbed() converts to, so a whole grab can be compared with such a picture.
QImage filled(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The bounding box of the pixels of that colour in the picture.
QRect imagethumbnailAreaOf(const QImage &picture, const QColor &color)
{
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. A null
    // result therefore means the colour occurs nowhere. Since this is a bounding box, a hole
    // inside the area goes unnoticed.
    QRect area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == color)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Renders the widget into an image, which works for a hidden widget too, and leaves a PNG in the
// build folder for looking at after a failure. The result of saving is not checked, so a folder
// that can't be written does not fail the test.
QImage grabbed(QWidget &widget, const QString &name)
{
    const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(QUILLORY_BINARY_DIR "/test-output"));
    picture.save(QStringLiteral(QUILLORY_BINARY_DIR "/test-output/imagethumbnail-%1.png").arg(name));
    return picture;
}

} // namespace

// QtTest runs the private slots in the order they are declared. The eviction tests fill the cache
// with their own entries first, so they do not depend on what earlier tests left in it.
class TstImageThumbnail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // The cache.
    void oldestGoesFirst();
    void insertingAgainKeepsThePlace();
    void unknownPathFindsNothing();
    void pixmapsOnlyOnTheGuiThread();
    void sortNewestFirst();
    void boundedByMemory();
    void readReducedAtTheSource();

    // The tile.
    void form();
    void pictureFitted_data();
    void pictureFitted();
    void emptyPathKeepsPicture();
    void missingFileShowsNoPicture();
    void hoverAndClick();
    void uncachedFileReadOffTheGuiThread();
    void smallTileKeepsASmallPicture();

private:
    // Holds the files that must really exist, or must really be absent. Paths such as
    // /tiles/kept.png serve as cache keys and are not written to disk.
    QString m_dir;
};

// QtTest calls this before the first test, so the cache is initialised before a test inserts into
// it.
void TstImageThumbnail::initTestCase()
{
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("thumbs"));
    ImageThumbnailsCache::init();
}

void TstImageThumbnail::oldestGoesFirst()
{
    // One more than the cache holds: 501 insertions leave entries 2 to 501, and whatever was
    // cached earlier is gone as well.
    QStringList paths;
    for (int i = 1; i <= 501; ++i)
        paths << QStringLiteral("/evict/%1.png").arg(i);
    for (const QString &path : qAsConst(paths))
        QVERIFY(ImageThumbnailsCache::insert(path, filled(QSize(2, 2), Qt::red), QSize(20, 20)));
    QCOMPARE(ImageThumbnailsCache::cachedPaths(), paths.mid(1));
    QVERIFY(!ImageThumbnailsCache::contains(paths.first()));
    QVERIFY(ImageThumbnailsCache::find(paths.first()).isNull());
    QVERIFY(ImageThumbnailsCache::contains(paths.last()));
    // The sizes before reduction stay for the life of the process.
    QCOMPARE(ImageThumbnailsCache::originalSize(paths.first()), QSize(20, 20));
}

void TstImageThumbnail::insertingAgainKeepsThePlace()
{
    // The first picture and 499 others make exactly 500 entries, the full cache. Replacing one
    // adds no entry, so nothing is evicted until the next new path arrives.
    const QString first = QStringLiteral("/again/first.png");
    ImageThumbnailsCache::insert(first, filled(QSize(2, 2), Qt::red), QSize(2, 2));
    for (int i = 0; i < 499; ++i)
        ImageThumbnailsCache::insert(QStringLiteral("/again/%1.png").arg(i), filled(QSize(1, 1), Qt::red), QSize());
    // Inserted again: new picture, same place, and a lookup does not make it younger.
    ImageThumbnailsCache::insert(first, filled(QSize(5, 3), Qt::blue), QSize(50, 30));
    // This lookup comes before the next insertion on purpose. If a lookup or a replacement moved
    // the entry to the young end, the insertion below would evict /again/0.png and the check that
    // this one is gone would fail.
    QCOMPARE(ImageThumbnailsCache::find(first).size(), QSize(5, 3));
    QCOMPARE(ImageThumbnailsCache::originalSize(first), QSize(50, 30));
    QCOMPARE(ImageThumbnailsCache::cachedPaths().first(), first);
    ImageThumbnailsCache::insert(QStringLiteral("/again/new.png"), filled(QSize(1, 1), Qt::red), QSize());
    QVERIFY(!ImageThumbnailsCache::contains(first));
    QCOMPARE(ImageThumbnailsCache::cachedPaths().size(), ImageThumbnailsCache::maxImages);
}

void TstImageThumbnail::unknownPathFindsNothing()
{
    // Comparing the whole list shows that a failed lookup leaves neither a placeholder nor a
    // changed order behind.
    const QStringList before = ImageThumbnailsCache::cachedPaths();
    QVERIFY(ImageThumbnailsCache::find(QStringLiteral("/never/inserted.png")).isNull());
    QVERIFY(!ImageThumbnailsCache::contains(QStringLiteral("/never/inserted.png")));
    QCOMPARE(ImageThumbnailsCache::cachedPaths(), before);
    // Paths are compared as given.
    ImageThumbnailsCache::insert(QStringLiteral("/case/A.png"), filled(QSize(1, 1), Qt::red), QSize());
    QVERIFY(!ImageThumbnailsCache::contains(QStringLiteral("/case/a.png")));
    QVERIFY(!ImageThumbnailsCache::contains(QStringLiteral("/case//A.png")));
}

// A QPixmap belongs to the GUI thread, so find() gives a null one elsewhere, while contains()
// answers on other threads too.
void TstImageThumbnail::pixmapsOnlyOnTheGuiThread()
{
    const QString path = QStringLiteral("/threads/picture.png");
    ImageThumbnailsCache::insert(path, filled(QSize(7, 4), Qt::green), QSize(70, 40));
    // Both flags start with the value that fails the test. The checks are made after the join
    // because QVERIFY returns from the function it stands in, which inside the lambda would leave
    // only the lambda, and because the join makes reading the flags free of a race.
    bool containedElsewhere = false;
    bool pixmapElsewhere = true;
    std::thread other([&] {
        containedElsewhere = ImageThumbnailsCache::contains(path);
        pixmapElsewhere = !ImageThumbnailsCache::find(path).isNull();
    });
    other.join();
    QVERIFY(containedElsewhere);
    QVERIFY(!pixmapElsewhere);
    const QPixmap pixmap = ImageThumbnailsCache::find(path);
    QCOMPARE(pixmap.size(), QSize(7, 4));
    QCOMPARE(pixmap.toImage().pixelColor(3, 2), QColor(Qt::green));
}

void TstImageThumbnail::sortNewestFirst()
{
    QStringList paths;
    const QDate day(2024, 3, 1);
    // Neither ascending nor descending, so a sort that does nothing can't pass. The files stay
    // empty, as the order comes from their modification times.
    for (int hour : {10, 12, 11}) {
        const QString path = QDir(m_dir).filePath(QStringLiteral("at-%1.png").arg(hour));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(QDateTime(day, QTime(hour, 0)), QFileDevice::FileModificationTime));
        paths << path;
    }
    // The comparison is true when its first argument is the newer file: 12:00 against 11:00 holds,
    // 10:00 against 11:00 does not.
    QVERIFY(ImageThumbnailsCache::compareImagePath(paths.at(1), paths.at(2)));
    QVERIFY(!ImageThumbnailsCache::compareImagePath(paths.at(0), paths.at(2)));
    ImageThumbnailsCache::sort(paths);
    QCOMPARE(paths, QStringList({QDir(m_dir).filePath(QStringLiteral("at-12.png")),
                                 QDir(m_dir).filePath(QStringLiteral("at-11.png")),
                                 QDir(m_dir).filePath(QStringLiteral("at-10.png"))}));
}

void TstImageThumbnail::boundedByMemory()
{
    // Each picture costs 100 x 100 x 4 bytes; room for three.
    const qint64 pictureCost = 100 * 100 * 4;
    // The limit is 120000 bytes and five pictures of 40000 arrive, so the two oldest go and 2, 3
    // and 4 remain. Smaller entries from earlier tests are older still and go before them.
    ImageThumbnailsCache::setMaxCost(3 * pictureCost);
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths << QStringLiteral("/cost/%1.png").arg(i);
        ImageThumbnailsCache::insert(paths.last(), filled(QSize(100, 100), Qt::red), QSize(4000, 4000));
    }
    const QStringList kept = ImageThumbnailsCache::cachedPaths();
    // Restored before the checks, since a failing QCOMPARE leaves the function at once and would
    // hand the small limit to the following tests.
    ImageThumbnailsCache::setMaxCost(ImageThumbnailsCache::DEFAULT_MAX_COST);
    QCOMPARE(kept, paths.mid(2));
    QVERIFY(!ImageThumbnailsCache::contains(paths.at(1)));
    QCOMPARE(ImageThumbnailsCache::totalCost(), 3 * pictureCost);
    // A picture turned into a pixmap on the GUI thread keeps its cost.
    QCOMPARE(ImageThumbnailsCache::find(paths.at(4)).size(), QSize(100, 100));
    QCOMPARE(ImageThumbnailsCache::totalCost(), 3 * pictureCost);
    // Replacing a picture replaces its cost.
    ImageThumbnailsCache::insert(paths.at(4), filled(QSize(10, 10), Qt::red), QSize(10, 10));
    // Two pictures of 40000 and one of 400 make 80400 bytes.
    QCOMPARE(ImageThumbnailsCache::totalCost(), 2 * pictureCost + 10 * 10 * 4);

    // The newest picture stays even when it alone is above the limit.
    ImageThumbnailsCache::setMaxCost(pictureCost / 2);
    // The picture costs 40000 against a limit of 20000. The others are evicted for it, but the
    // cache does not empty itself down to nothing.
    ImageThumbnailsCache::insert(QStringLiteral("/cost/big.png"), filled(QSize(100, 100), Qt::red), QSize());
    const QStringList alone = ImageThumbnailsCache::cachedPaths();
    ImageThumbnailsCache::setMaxCost(ImageThumbnailsCache::DEFAULT_MAX_COST);
    QCOMPARE(alone, QStringList({QStringLiteral("/cost/big.png")}));
}

void TstImageThumbnail::readReducedAtTheSource()
{
    const QString path = QDir(m_dir).filePath(QStringLiteral("large.jpg"));
    QVERIFY(filled(QSize(4000, 3000), Qt::darkGreen).save(path, "JPG"));
    QSize original;
    // The width of 4000 comes down to 1024 and the height follows in proportion, 3000 x 1024 /
    // 4000 = 768. The size before reduction is returned through the pointer.
    const QImage image = ImageThumbnailsCache::readImage(path, &original);
    QCOMPARE(original, QSize(4000, 3000));
    QCOMPARE(image.size(), QSize(1024, 768));
    // Starts with a size that is not the expected one, which shows that a failed read overwrites
    // it with 0 x 0 instead of leaving it alone.
    QSize none(5, 5);
    QVERIFY(ImageThumbnailsCache::readImage(QDir(m_dir).filePath(QStringLiteral("none.png")), &none).isNull());
    QCOMPARE(none, QSize(0, 0));
}

void TstImageThumbnail::form()
{
    ImageThumbnail tile;
    QCOMPARE(tile.objectName(), QStringLiteral("ImageThumbnail"));
    QCOMPARE(tile.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(tile.size(), QSize(400, 300));
    QVERIFY(tile.imagePath().isEmpty());
    QCOMPARE(tile.background(), QColor(Qt::green));
    QCOMPARE(tile.backgroundHovered(), QColor(Qt::blue));

    ImageThumbnail sized(QString(), 64, 48, 5);
    QCOMPARE(sized.minimumSize(), QSize(64, 48));
    QCOMPARE(sized.maximumSize(), QSize(64, 48));
    // A width of 0 means no fixed size; taken literally it would pin the tile to zero width.
    ImageThumbnail unsized(QString(), 0, 48, 5);
    QVERIFY(unsized.maximumSize() != QSize(0, 48));
    sized.setCanvasSize(80, 60);
    QCOMPARE(sized.maximumSize(), QSize(80, 60));
}

void TstImageThumbnail::pictureFitted_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");
    // A 64 x 64 tile with margin 5.
    QTest::newRow("wide picture reduced") << QSize(1024, 512) << QRect(5, 18, 54, 27);
    QTest::newRow("small picture kept") << QSize(20, 10) << QRect(22, 27, 20, 10);
    QTest::newRow("tall picture reduced") << QSize(100, 400) << QRect(25, 5, 13, 54);
    QTest::newRow("exactly inside") << QSize(54, 54) << QRect(5, 5, 54, 54);
}

void TstImageThumbnail::pictureFitted()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    // The rectangle is checked twice, first as calculated and then in the painted pixels, so a
    // fault in painting can be told from one in the arithmetic.
    QCOMPARE(ImageThumbnail::pictureRect(picture, QSize(64, 64), 5), drawn);

    const QString path = QStringLiteral("/tiles/%1x%2.png").arg(picture.width()).arg(picture.height());
    ImageThumbnailsCache::insert(path, filled(picture, Qt::red), picture);
    ImageThumbnail tile(path, 64, 64, 5);
    tile.setBackground(Qt::white);
    const QImage shown = grabbed(tile, QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()));
    QCOMPARE(imagethumbnailAreaOf(shown, Qt::red), drawn);
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::white));
}

void TstImageThumbnail::emptyPathKeepsPicture()
{
    const QString path = QStringLiteral("/tiles/kept.png");
    ImageThumbnailsCache::insert(path, filled(QSize(20, 10), Qt::red), QSize(20, 10));
    ImageThumbnail tile(path, 64, 64, 5);
    tile.setBackground(Qt::white);
    // Clears the path but not the picture, so the tile goes on drawing what it last had.
    tile.setImagePath(QString());
    QVERIFY(tile.imagePath().isEmpty());
    QCOMPARE(imagethumbnailAreaOf(grabbed(tile, QStringLiteral("kept")), Qt::red), QRect(22, 27, 20, 10));
}

void TstImageThumbnail::missingFileShowsNoPicture()
{
    // Not cached, not on disk: the tile loads nothing and shows its
    // background with the loading icon (when the icon set is built in).
    ImageThumbnail tile(QDir(m_dir).filePath(QStringLiteral("missing.png")), 64, 64, 5);
    tile.setBackground(Qt::black);
    const QImage shown = grabbed(tile, QStringLiteral("missing"));
    QVERIFY(imagethumbnailAreaOf(shown, Qt::red).isNull());
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(63, 63), QColor(Qt::black));
    // A point just inside the left edge, within the margin of 5, where the loading icon must not
    // reach.
    QCOMPARE(shown.pixelColor(4, 32), QColor(Qt::black));
    if (QFile::exists(QStringLiteral(":/icons/loading-white.svg")))
        QVERIFY(!imagethumbnailAreaOf(shown, Qt::white).isNull());
    else
        QCOMPARE(shown, filled(QSize(64, 64), Qt::black));

    // A real file that is not cached shows once it has been read.
    const QString onDisk = QDir(m_dir).filePath(QStringLiteral("disk.png"));
    QVERIFY(filled(QSize(30, 20), Qt::red).save(onDisk));
    tile.setImagePath(onDisk);
    QTRY_VERIFY(!tile.picture().isNull());
    QCOMPARE(imagethumbnailAreaOf(grabbed(tile, QStringLiteral("disk")), Qt::red), QRect(17, 22, 30, 20));
}

void TstImageThumbnail::hoverAndClick()
{
    const QString path = QStringLiteral("/tiles/click.png");
    ImageThumbnailsCache::insert(path, filled(QSize(10, 10), Qt::red), QSize(10, 10));
    ImageThumbnail tile(path, 40, 40, 5);
    tile.setBackground(Qt::white);
    tile.setBackgroundHovered(Qt::yellow);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    // The spies are created after the window is up, so signals sent while it was being shown are
    // not counted.
    QSignalSpy hovered(&tile, &ImageThumbnail::thumbnailHovered);
    QSignalSpy clicked(&tile, &ImageThumbnail::thumbnailClicked);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&tile, &enter);
    QVERIFY(tile.hovered());
    QCOMPARE(hovered.size(), 1);
    QCOMPARE(hovered.at(0).at(0).toString(), path);
    // Pixel (1, 1) lies in the margin, where the background shows and the 10 x 10 picture in the
    // middle does not reach.
    QCOMPARE(grabbed(tile, QStringLiteral("hovered")).pixelColor(1, 1), QColor(Qt::yellow));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
    QVERIFY(!tile.hovered());
    QCOMPARE(grabbed(tile, QStringLiteral("left")).pixelColor(1, 1), QColor(Qt::white));

    // Pressing sets the hover state without sending thumbnailHovered, so that signal's count is
    // still 1 at the end. The click is reported on release, not here.
    QTest::mousePress(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(tile.hovered());
    QVERIFY(clicked.isEmpty());
    // Released anywhere, with any button: still a click.
    QTest::mouseRelease(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), path);
    QTest::mouseClick(&tile, Qt::RightButton);
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(hovered.size(), 1);
}

void TstImageThumbnail::uncachedFileReadOffTheGuiThread()
{
    const QString path = QDir(m_dir).filePath(QStringLiteral("wide.png"));
    QVERIFY(filled(QSize(3000, 1000), Qt::red).save(path));
    ImageThumbnail tile;
    tile.resize(400, 300);
    tile.setImagePath(path);
    // Not read on the calling thread: the tile shows the loading icon first.
    QVERIFY(tile.picture().isNull());
    QTRY_VERIFY(!tile.picture().isNull());
    // Read reduced, and kept in the cache for the next tile.
    QCOMPARE(tile.picture().size(), QSize(1024, 341));
    QVERIFY(ImageThumbnailsCache::contains(path));
    QCOMPARE(ImageThumbnailsCache::originalSize(path), QSize(3000, 1000));
    ImageThumbnail again(path, 0, 0, 5);
    // Checked without running the event loop: a cached picture is there as soon as the constructor
    // returns.
    QVERIFY(!again.picture().isNull());

    // A file that does not load keeps the loading icon.
    const QString broken = QDir(m_dir).filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    ImageThumbnail brokenTile(broken, 64, 64, 5);
    // The cache records a failed read as well, which serves here as the sign that the read is
    // over. The events processed next give a late notice the chance to reach the tile before its
    // picture is checked.
    QTRY_VERIFY(ImageThumbnailsCache::contains(broken));
    QApplication::processEvents();
    QVERIFY(brokenTile.picture().isNull());
}

void TstImageThumbnail::smallTileKeepsASmallPicture()
{
    const QString path = QStringLiteral("/tiles/small-kept.png");
    ImageThumbnailsCache::insert(path, filled(QSize(1024, 512), Qt::red), QSize(4000, 2000));
    ImageThumbnail tile(path, 64, 64, 5);
    QCOMPARE(tile.picture().size(), QSize(54, 27));
    // Grown, it takes the picture again at the larger size.
    tile.setCanvasSize(210, 210);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QTRY_COMPARE(tile.picture().size(), QSize(200, 100));
    QCOMPARE(imagethumbnailAreaOf(grabbed(tile, QStringLiteral("grown")), Qt::red), QRect(5, 55, 200, 100));
}

// Q_OBJECT is used in a .cpp here, so the generated moc code has to be included after the class.
QUILLORY_TEST_MAIN_GUI(TstImageThumbnail)
#include "tst_imagethumbnail.moc"
