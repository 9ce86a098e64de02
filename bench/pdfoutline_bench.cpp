// Cost of adding bookmarks to a large PDF file against the number of
// bookmarks. A file of about 20 MB is written with QPdfWriter (pages carrying
// a noisy picture each, so the bytes do not compress away); then 30, 300 and
// 3,000 bookmarks (headings of three levels spread over the pages) are added
// to it in memory, the way the export does it: numbering, insertion in one
// pass, catalog update. The time per bookmark should stay roughly flat.
//
// For comparison, "one by one" inserts the same objects with one insertObject
// call per bookmark, each of which rewrites the table and moves the tail of
// the file; its cost grows with bookmarks times file size. Both give the same
// bytes, which the bench checks.
//
//   pdfoutline_bench [megabytes] [bookmarks...]      (default: 20  30 300 3000)

#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfPageNode.h"
#include "utils/pdf/PdfUtils.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using Item = std::shared_ptr<PdfOutlineItem>;

int g_pages = 40;

QByteArray writePdf(const QString &path, int pages)
{
    // Each page holds a noisy picture, so the bytes do not compress away.
    const int side = 600;
    QRandomGenerator random(20261214);
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        QImage image(side, side, QImage::Format_RGB888);
        for (int y = 0; y < side; ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < side * 3; ++x)
                line[x] = uchar(random.generate());
        }
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
        painter.drawImage(QRect(100, 200, 2000, 2000), image);
    }
    painter.end();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of about the given size: a two-page trial gives the size of a page.
QByteArray makePdf(const QString &path, int megabytes)
{
    const int perPage = qMax(1, writePdf(path, 2).size() / 2);
    g_pages = qMax(1, int(qint64(megabytes) * 1024 * 1024 / perPage));
    return writePdf(path, g_pages);
}

Item addChild(const Item &parent, const QString &title, int page)
{
    auto item = std::make_shared<PdfOutlineItem>(title, page, QPointF(72, 700));
    PdfOutlineItem::appendChild(parent, item);
    return item;
}

// count headings: chapters of 1 + 3 sections, each section with 2 subsections.
Item makeTree(int count, QList<Item> *order)
{
    Item root = std::make_shared<PdfOutlineItem>(QString(), 0, QPointF());
    order->append(root);
    Item chapter;
    Item section;
    for (int i = 0; i < count; ++i) {
        const int page = 1 + int(qint64(i) * g_pages / count);
        const QString title = QStringLiteral("Heading %1 (part %2)").arg(i + 1).arg(page);
        Item item;
        if (i % 10 == 0 || !chapter)
            item = chapter = addChild(root, title, page);
        else if (i % 3 == 1 || !section)
            item = section = addChild(chapter, title, page);
        else
            item = addChild(section, title, page);
        Q_UNUSED(item)
    }
    // The pre-order numbering order, for the one-by-one path.
    order->clear();
    std::function<void(const Item &)> walk = [&](const Item &item) {
        order->append(item);
        for (Item child = item->first; child; child = child->next)
            walk(child);
    };
    walk(root);
    return root;
}

double milliseconds(const std::function<void()> &work, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments().mid(1);
    const int megabytes = args.isEmpty() ? 20 : args.first().toInt();
    QList<int> counts;
    for (int i = 1; i < args.size(); ++i)
        counts.append(args.at(i).toInt());
    if (counts.isEmpty())
        counts = {30, 300, 3000};

    QTemporaryDir dir;
    QElapsedTimer made;
    made.start();
    const QByteArray original = makePdf(dir.filePath(QStringLiteral("large.pdf")), megabytes);
    std::printf("file: %.1f MB, %d pages, written in %.0f ms; editable: %s\n", original.size() / 1048576.0, g_pages,
                double(made.elapsed()), PdfUtils::isEditable(original) ? "yes" : "no");
    std::printf("%10s %14s %14s %16s %18s %8s\n", "bookmarks", "one pass ms", "per mark us", "one by one ms",
                "per mark us", "ratio");

    // One untimed round first, so that the first row pays no start-up cost.
    {
        QByteArray warm = original;
        QList<Item> order;
        const Item root = makeTree(counts.first(), &order);
        int nextId = -1;
        PdfUtils::assignIdToOutlineItem(warm, root, &nextId);
        PdfUtils::addOutlineItem(warm, PdfUtils::parsePageTree(warm), root);
    }
    for (int count : counts) {
        QList<Item> order;
        const Item root = makeTree(count, &order);
        QByteArray onePass;
        const double fast = milliseconds(
            [&]() {
                onePass = original;
                int nextId = -1;
                PdfUtils::assignIdToOutlineItem(onePass, root, &nextId);
                PdfUtils::addOutlineItem(onePass, PdfUtils::parsePageTree(onePass), root);
                PdfUtils::updateCatalog(onePass, root->objectId, QStringLiteral("UseOutlines"));
            },
            3);
        QByteArray oneByOne;
        const double slow = milliseconds(
            [&]() {
                oneByOne = original;
                int nextId = -1;
                PdfUtils::assignIdToOutlineItem(oneByOne, root, &nextId);
                const std::shared_ptr<PdfPageNode> pageTree = PdfUtils::parsePageTree(oneByOne);
                for (const Item &item : order) {
                    QByteArray object = item->toByteArray(pageTree);
                    PdfUtils::insertObject(oneByOne, item->objectId, object);
                }
                PdfUtils::updateCatalog(oneByOne, root->objectId, QStringLiteral("UseOutlines"));
            },
            1);
        std::printf("%10d %14.1f %14.1f %16.1f %18.1f %8.1f%s\n", count, fast, fast * 1000 / count, slow,
                    slow * 1000 / count, slow / fast, onePass == oneByOne ? "" : "  (bytes differ!)");
        std::fflush(stdout);
    }
    return 0;
}
