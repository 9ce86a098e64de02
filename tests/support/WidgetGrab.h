#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QString>
#include <QWidget>

// Grabs a widget to a PNG for review and checks the picture has content: not
// empty and not one single colour (a widget that painted nothing on its
// background). Pictures are kept, not compared by pixels.
//
//   const QString fault = WidgetGrab::grabAndCheck(&panel, WidgetGrab::folder("gallery/Dark"), "panel");
//   QVERIFY2(fault.isEmpty(), qPrintable(fault));
namespace WidgetGrab {

// A folder under the build tree (or the test's working folder), created.
inline QString folder(const QString &relative)
{
#ifdef QUILLORY_BINARY_DIR
    const QString root = QStringLiteral(QUILLORY_BINARY_DIR);
#else
    const QString root = QDir::currentPath();
#endif
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

// The number of distinct colours, counting up to limit.
inline int distinctColors(const QImage &image, int limit = 2)
{
    QSet<QRgb> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            seen.insert(line[x]);
            if (seen.size() >= limit)
                return seen.size();
        }
    }
    return seen.size();
}

// Grabs the widget as it is shown (laid out and polished first) into
// <folder>/<name>.png. Returns an empty string when the picture is fine,
// else what is wrong with it.
inline QString grabAndCheck(QWidget *widget, const QString &folder, const QString &name, QImage *grabbed = nullptr)
{
    widget->ensurePolished();
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    if (grabbed)
        *grabbed = image;
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return QStringLiteral("%1: the grab is empty").arg(name);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path))
        return QStringLiteral("%1: cannot save %2").arg(name, path);
    if (distinctColors(image) < 2)
        return QStringLiteral("%1: the grab is one single colour (%2)").arg(name, path);
    return QString();
}

// Puts every PNG of the folder, in name order, one under the other with its
// name above it, into one picture for a quick review. Returns whether it was
// written.
inline bool contactSheet(const QString &folder, const QString &outputPath)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QList<QImage> images;
    int width = 200;
    int height = 0;
    const int caption = 18;
    for (const QString &name : names) {
        const QImage image(folder + QLatin1Char('/') + name);
        if (image.isNull())
            continue;
        images << image;
        width = qMax(width, image.width() + 16);
        height += caption + image.height() + 8;
    }
    if (images.isEmpty())
        return false;
    QImage sheet(width, height, QImage::Format_ARGB32);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    int y = 0;
    for (int i = 0; i < images.size(); ++i) {
        painter.setPen(Qt::black);
        painter.drawText(QRect(8, y, width - 16, caption), Qt::AlignVCenter | Qt::AlignLeft, names[i]);
        y += caption;
        painter.drawImage(8, y, images[i]);
        y += images[i].height() + 8;
    }
    painter.end();
    return sheet.save(outputPath);
}

} // namespace WidgetGrab
