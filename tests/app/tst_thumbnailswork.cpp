/*
 * Tests the worker's thumbnail pass: which image files of a project it picks, in what order and
 * batch sizes it announces them, and what it leaves in the thumbnail cache. A test writes real
 * files into a project folder, sends the request and blocks until a marker request queued behind
 * it is answered. Batches arrive through the signal hub and collect in one shared list, which has
 * to be empty before a request. The last test leaves the worker out and calls the cache from two
 * threads.
 */
#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "support/TestEnvironment.h"
#include "WorkerTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// A PNG of that size, last modified at the given time.
void makeImage(const QString &path, const QSize &size, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The format is given outright, so a file named .jpg or .bmp holds PNG data as well.
    QVERIFY(image.save(path, "PNG"));
    // The time is set after the save, which would otherwise stamp the file with the current time;
    // setFileTime works only on an open file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

const QDateTime BASE_TIME = QDateTime(QDate(2024, 5, 1), QTime(10, 0));

} // namespace

class TstThumbnailsWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void batches_data();
    void batches();
    void newestFirst();
    void reducedSizes_data();
    void reducedSizes();
    void outputFoldersSkipped();
    void brokenImageGivesEmptyThumbnail();
    void cachedImageNotLoadedAgain();
    void picturesReadWhileTheWorkerFills();

private:
    // Runs the request and waits until the worker has finished it; the
    // batches announced on the hub, in order.
    QList<QStringList> generate(const QString &projectPath, const QString &currentDocPath = QStringLiteral("/doc.md"));

    BackgroundTask *m_task = nullptr;
    // One entry per announcement: project path, document path, image paths. Touched on the GUI
    // thread only, so it needs no lock.
    QList<QVariantList> m_announced;
};

void TstThumbnailsWork::initTestCase()
{
    m_task = new BackgroundTask(this);
    // Queued to this (GUI) thread: the hub's signal is emitted on the worker thread.
    connect(SignalBus::get(), &SignalBus::imageThumbnailsGenerated, this,
            [this](const QString &projectPath, const QString &currentDocPath, const QStringList &imagePaths) {
                m_announced.append({projectPath, currentDocPath, imagePaths});
            });
}

void TstThumbnailsWork::init()
{
    WorkerTest::clearAppDb();
    m_announced.clear();
}

QList<QStringList> TstThumbnailsWork::generate(const QString &projectPath, const QString &currentDocPath)
{
    QSignalSpy counted(m_task, &BackgroundTask::wordsCounted);
    m_task->generateImageThumbnails(projectPath, currentDocPath);
    // Requests run in order: once the count is back, every batch has been announced.
    m_task->countWords(QStringLiteral("marker"), 0);
    // An empty list on a timeout or a foreign batch makes the callers' comparisons fail, since
    // even a project without images is expected to give one batch.
    if (!counted.wait(30000))
        return {};
    QList<QStringList> batches;
    for (const QVariantList &call : qAsConst(m_announced)) {
        if (call.at(0).toString() != projectPath || call.at(1).toString() != currentDocPath)
            return {};
        batches.append(call.at(2).toStringList());
    }
    return batches;
}

void TstThumbnailsWork::batches_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<QList<int>>("sizes");
    // A batch goes out when it holds four paths and the remainder goes last: 9 = 4 + 4 + 1. The
    // remainder is sent even when empty, so 8 images give 4, 4 and 0, and no images give a single
    // empty batch.
    QTest::newRow("nine") << 9 << QList<int>{4, 4, 1};
    QTest::newRow("eight ends with an empty batch") << 8 << QList<int>{4, 4, 0};
    QTest::newRow("none") << 0 << QList<int>{0};
}

void TstThumbnailsWork::batches()
{
    QFETCH(int, images);
    QFETCH(QList<int>, sizes);
    const QString project = WorkerTest::makeProject({QStringLiteral("notes.md")});
    for (int i = 0; i < images; ++i)
        makeImage(QDir(project).filePath(QStringLiteral("img/%1.png").arg(i)), QSize(20, 10), BASE_TIME.addSecs(i));
    const QList<QStringList> batches = generate(project);
    QList<int> batchSizes;
    QStringList all;
    for (const QStringList &batch : batches) {
        batchSizes << batch.size();
        all << batch;
    }
    QCOMPARE(batchSizes, sizes);
    QCOMPARE(all.size(), images);
    for (const QString &path : all) {
        QVERIFY(ImageThumbnailsCache::contains(path));
        QCOMPARE(ImageThumbnailsCache::find(path).size(), QSize(20, 10));
    }
}

void TstThumbnailsWork::newestFirst()
{
    const QString project = WorkerTest::makeProject({});
    // Created out of order, so neither the order of writing (5, 1, 9, 3, 7) nor ascending names
    // would give the expected 9, 7, 5, 3, 1.
    const QList<int> minutes = {5, 1, 9, 3, 7};
    QStringList expected;
    for (int minute : minutes)
        makeImage(QDir(project).filePath(QStringLiteral("m%1.png").arg(minute)), QSize(8, 8),
                  BASE_TIME.addSecs(60 * minute));
    for (int minute : {9, 7, 5, 3, 1})
        expected << QDir(project).filePath(QStringLiteral("m%1.png").arg(minute));
    const QList<QStringList> batches = generate(project);
    QCOMPARE(batches.size(), 2);
    QCOMPARE(batches.at(0) + batches.at(1), expected);
}

void TstThumbnailsWork::reducedSizes_data()
{
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("reduced");
    // The longer side is brought to 1024 and the other follows in proportion, cut to a whole
    // number: 1000 * 1024 / 3000 = 341.3 gives 341, and 10 * 1024 / 1025 = 9.99 gives 9, not 10.
    QTest::newRow("wide") << QSize(3000, 1000) << QSize(1024, 341);
    QTest::newRow("tall") << QSize(1000, 3000) << QSize(341, 1024);
    QTest::newRow("at the limit") << QSize(1024, 1024) << QSize(1024, 1024);
    QTest::newRow("square above") << QSize(2000, 2000) << QSize(1024, 1024);
    QTest::newRow("one above") << QSize(1025, 10) << QSize(1024, 9);
}

void TstThumbnailsWork::reducedSizes()
{
    QFETCH(QSize, original);
    QFETCH(QSize, reduced);
    const QString project = WorkerTest::makeProject({});
    const QString image = QDir(project).filePath(QStringLiteral("big.png"));
    makeImage(image, original, BASE_TIME);
    QCOMPARE(generate(project), QList<QStringList>({{image}}));
    QCOMPARE(ImageThumbnailsCache::find(image).size(), reduced);
    QCOMPARE(ImageThumbnailsCache::originalSize(image), original);
}

void TstThumbnailsWork::outputFoldersSkipped()
{
    const QString project = WorkerTest::makeProject({});
    for (const QString &name : {QStringLiteral("kept.png"), QStringLiteral("site/page.png"),
                                QStringLiteral("site/deep/more.jpg"), QStringLiteral("pdf/cover.png"),
                                QStringLiteral("sitemap/kept.bmp"), QStringLiteral(".hidden/secret.png")})
        makeImage(QDir(project).filePath(name), QSize(4, 4), BASE_TIME);
    const QString kept = QDir(project).filePath(QStringLiteral("kept.png"));
    const QString keptToo = QDir(project).filePath(QStringLiteral("sitemap/kept.bmp"));

    // Not in the application database: nothing is excluded but hidden entries.
    QList<QStringList> batches = generate(project);
    QCOMPARE(batches.size(), 2);
    QCOMPARE(batches.at(0).size() + batches.at(1).size(), 5);

    Project row = WorkerTest::storeProject(project, true, false, QDateTime::currentDateTime());
    // One path ends in a slash and the other doesn't; both must match. The sitemap folder begins
    // with the letters of site but has to stay in, so comparing bare text prefixes is not enough.
    row.setSiteOutputPath(QDir(project).filePath(QStringLiteral("site")));
    row.setPdfOutputPath(QDir(project).filePath(QStringLiteral("pdf/")));
    WorkerTest::appDb()->projectDao.update(row);
    // generate() returns whatever has been collected, so the first run's batches must go before
    // the second.
    m_announced.clear();
    batches = generate(project);
    QCOMPARE(batches.size(), 1);
    QStringList offered = batches.at(0);
    // The images share one modification time, so their order isn't fixed and they are compared
    // sorted.
    offered.sort();
    QCOMPARE(offered, QStringList({kept, keptToo}));
}

void TstThumbnailsWork::brokenImageGivesEmptyThumbnail()
{
    const QString project = WorkerTest::makeProject({QStringLiteral("broken.png")});
    const QString broken = QDir(project).filePath(QStringLiteral("broken.png"));
    QCOMPARE(generate(project), QList<QStringList>({{broken}}));
    // A file that can't be read as a picture is still announced and gets an entry. A null pixmap
    // alone wouldn't tell this from a path that is not cached, hence the contains() check first.
    QVERIFY(ImageThumbnailsCache::contains(broken));
    QVERIFY(ImageThumbnailsCache::find(broken).isNull());
    QCOMPARE(ImageThumbnailsCache::originalSize(broken), QSize(0, 0));
}

void TstThumbnailsWork::cachedImageNotLoadedAgain()
{
    const QString project = WorkerTest::makeProject({});
    const QString image = QDir(project).filePath(QStringLiteral("known.png"));
    makeImage(image, QSize(50, 50), BASE_TIME);
    // The entry put in by hand is 3 x 2 while the file is 50 x 50, so the size found afterwards
    // tells whether the worker loaded the file again. The path is announced all the same.
    QImage marker(3, 2, QImage::Format_RGB32);
    marker.fill(Qt::red);
    ImageThumbnailsCache::insert(image, marker, QSize(3, 2));
    QCOMPARE(generate(project), QList<QStringList>({{image}}));
    QCOMPARE(ImageThumbnailsCache::find(image).size(), QSize(3, 2));
    QCOMPARE(ImageThumbnailsCache::originalSize(image), QSize(3, 2));
}

void TstThumbnailsWork::picturesReadWhileTheWorkerFills()
{
    // A thread fills the cache (as the worker does) while this thread reads
    // it (as the tiles do); the mutex keeps every read whole.
    const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("concurrent")) + QStringLiteral("/img-");
    // Has to be at least maxImages, or the cache wouldn't fill up and the index of the first path
    // below would be negative. No files are needed, as insert() is handed the image.
    const int count = 3000;
    std::atomic<int> inserted{0};
    std::thread filler([&] {
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int i = 0; i < count; ++i) {
            ImageThumbnailsCache::insert(prefix + QString::number(i), image, QSize(160, 80));
            // Stored after the insert, so an index the reader derives from it has already been in
            // the cache.
            inserted.store(i + 1);
        }
    });
    int seen = 0;
    int broken = 0;
    while (inserted.load() < count) {
        const int last = inserted.load() - 1;
        if (last >= 0 && ImageThumbnailsCache::contains(prefix + QString::number(last))) {
            const QPixmap pixmap = ImageThumbnailsCache::find(prefix + QString::number(last));
            // Evicted between the two calls, or found whole.
            if (!pixmap.isNull() && pixmap.size() != QSize(16, 8))
                ++broken;
            ++seen;
        }
    }
    // Joined before the checks: a QCOMPARE that fails returns from the function, and destroying a
    // thread that is still joinable ends the program.
    filler.join();
    QCOMPARE(broken, 0);
    qInfo("%d reads during the fill", seen);
    // The oldest entries are dropped first, and the paths come oldest first. Were the limit 1000,
    // the list would run from img-2000 to img-2999.
    const QStringList paths = ImageThumbnailsCache::cachedPaths();
    QCOMPARE(paths.size(), ImageThumbnailsCache::maxImages);
    QCOMPARE(paths.last(), prefix + QString::number(count - 1));
    QCOMPARE(paths.first(), prefix + QString::number(count - ImageThumbnailsCache::maxImages));
}

QUILLORY_TEST_MAIN_GUI(TstThumbnailsWork)
#include "tst_thumbnailswork.moc"
