// Insert-image panel benchmark: a project folder of 1,000 photographs
// (generated 4000 x 3000 JPEGs: a few distinct pictures, copied with
// different modification times) is opened in the panel through the real
// request road (BackgroundTask fills the thumbnails cache on its worker
// thread, the batches reach an ImageThumbnailsPanel on this thread).
//
// Prints the time from the request to the first tile with its picture, the
// time until every tile is there, and the memory held afterwards (resident
// set, its peak, and the cache's own bytes). Beside it, in the same run and
// alternately, the decoding of the first batch of four pictures both ways:
// read whole and then reduced (as the cache was filled before), and read
// reduced at the source (as now).
//
//   build/bin/pictures_bench [folder] [count]   (default: build/bench-pictures, 1000)

#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/editing/thumbnails/ImageThumbnailsCache.h"
#include "app/editing/thumbnails/ImageThumbnailsPanel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int DISTINCT_PICTURES = 8;

QImage makePhoto(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 120, 240));
    sky.setColorAt(1, QColor::fromHsv((seed * 47 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 31 + i * 13) % 360, 180, 200, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 733 + seed * 97) % 4000, (i * 421 + seed * 53) % 3000), 80 + i * 7,
                            60 + i * 5);
    }
    return image;
}

// Writes the pictures once; an existing folder with enough of them is reused.
int preparePictures(const QString &folder, int count, QTextStream &out)
{
    QDir().mkpath(folder);
    QElapsedTimer timer;
    timer.start();
    QStringList distinct;
    for (int i = 0; i < DISTINCT_PICTURES; ++i) {
        distinct << QStringLiteral("%1/photo-%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::exists(distinct.last()) && !makePhoto(i).save(distinct.last(), "JPG", 85))
            return -1;
    }
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/photo-%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::exists(path) && !QFile::copy(distinct.at(i % DISTINCT_PICTURES), path))
            return -1;
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
    }
    out << "pictures ready in " << timer.elapsed() << " ms: " << count << " JPEGs of 4000 x 3000 in " << folder
        << "\n";
    out.flush();
    return count;
}

qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTextStream out(stdout);

    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir::current().absoluteFilePath(QStringLiteral("build/bench-pictures"));
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    if (preparePictures(folder, count, out) != count) {
        out << "cannot write the pictures into " << folder << "\n";
        return 1;
    }

    // Decoding of a first batch, both ways, alternately.
    QStringList firstBatch;
    for (int i = 0; i < 4; ++i)
        firstBatch << QStringLiteral("%1/photo-%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
    std::vector<double> whole;
    std::vector<double> reduced;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : qAsConst(firstBatch)) {
            const QImage image(path);
            const QImage small = image.scaled(ImageThumbnailsCache::reducedSize(image.size()), Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation);
            Q_UNUSED(small)
        }
        whole.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        for (const QString &path : qAsConst(firstBatch))
            ImageThumbnailsCache::readImage(path);
        reduced.push_back(timer.nsecsElapsed() / 1e6);
    }
    out << "first batch of 4 decoded: read whole then reduced " << median(whole) << " ms, read reduced "
        << median(reduced) << " ms (median of 5), ratio " << median(whole) / std::max(median(reduced), 0.001)
        << "\n";
    out.flush();

    // The panel, through the real request road.
    const qint64 rssBefore = statusKb("VmRSS:");
    QTextEdit edit;
    ImageThumbnailsPanel panel(&edit);
    panel.resize(600, 400);
    panel.show();
    auto *task = new BackgroundTask(&app);
    QElapsedTimer timer;
    qint64 firstTileMs = -1;
    int batches = 0;
    QObject::connect(SignalBus::get(), &SignalBus::imageThumbnailsGenerated, &panel,
                     [&](const QString &projectPath, const QString &docPath, const QStringList &paths) {
                         panel.addImagePaths(projectPath, docPath, paths);
                         ++batches;
                         if (firstTileMs < 0 && !panel.thumbnails().isEmpty()
                             && !panel.thumbnails().first()->picture().isNull())
                             firstTileMs = timer.elapsed();
                         if (panel.thumbnails().size() >= count)
                             app.quit();
                     });
    timer.start();
    task->generateImageThumbnails(folder, folder + QStringLiteral("/doc.md"));
    app.exec();
    const qint64 allTilesMs = timer.elapsed();
    QApplication::processEvents();

    int withPicture = 0;
    for (ImageThumbnail *tile : panel.thumbnails())
        withPicture += tile->picture().isNull() ? 0 : 1;
    out << "panel: first tile " << firstTileMs << " ms, all " << panel.thumbnails().size() << " tiles in "
        << allTilesMs << " ms (" << batches << " batches), " << withPicture << " tiles with their picture at once\n";
    out << "memory: resident " << statusKb("VmRSS:") / 1024 << " MB (before the panel " << rssBefore / 1024
        << " MB, held by the panel " << (statusKb("VmRSS:") - rssBefore) / 1024 << " MB), peak "
        << statusKb("VmHWM:") / 1024 << " MB; cache " << ImageThumbnailsCache::totalCost() / (1024 * 1024)
        << " MB in " << ImageThumbnailsCache::cachedPaths().size() << " pictures (limit "
        << ImageThumbnailsCache::maxCost() / (1024 * 1024) << " MB)\n";
    out << "goals: first tile under 300 ms, memory under 200 MB\n";
    return 0;
}
