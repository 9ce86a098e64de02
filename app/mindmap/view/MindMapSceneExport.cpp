/*
 * Saves a graphics scene as a PNG, PDF or SVG file. Each writer truncates the scene's size to
 * whole units, refuses an empty one, and hands a paint callback to the shared safe write, which
 * turns its outcome into the Result's flag and error text. PNG and PDF first shrink a size beyond
 * their limits and record the scale. SVG has no such limit, but is drawn into memory first so that
 * its font names can be rewritten before they reach the file.
 */
#include "app/mindmap/view/MindMapSceneExport.h"

#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QString mindMapExportText(const char *text)
{
    return QCoreApplication::translate("MindMapSceneExport", text);
}

// An empty map has nothing to write.
bool mindMapExportHasArea(const QSize &size, MindMapSceneExport::Result &result)
{
    // Sizes arrive here already truncated, so a scene 300 wide and 0.7 high counts as empty too.
    if (size.width() >= 1 && size.height() >= 1)
        return true;
    result.error = mindMapExportText("The mind map is empty: there is nothing to save.");
    return false;
}

// Runs paint into filePath through the safe write and fills in the outcome.
void mindMapExportWrite(const QString &filePath, const char *context, MindMapSceneExport::Result &result,
                        const std::function<bool(QFileDevice &)> &paint)
{
    // Tells the two failures apart: still false means the file could not be opened, true means
    // that painting or writing failed afterwards. The user gets different advice for each.
    bool opened = false;
    result.written = QtSafeWrite::writeWholeFile(filePath, context, paint, &opened);
    if (result.written)
        return;
    if (!opened) {
        QtLog::warning() << context << " - cannot open the file: path=" << filePath;
        result.error = mindMapExportText("The file %1 cannot be written. Choose another folder or name.")
                           .arg(QFileInfo(filePath).fileName());
    } else {
        result.error = mindMapExportText("The file %1 could not be written completely (is the disk full?). "
                                         "Nothing was saved.")
                           .arg(QFileInfo(filePath).fileName());
    }
}

// Renders the whole scene into the whole device; false when it cannot paint.
bool mindMapExportPaint(QGraphicsScene *scene, QPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // With no rectangles given, Qt maps the scene rectangle onto the whole device and keeps the
    // aspect ratio. This is what applies the reduced scale: a smaller device gets a smaller
    // drawing.
    scene->render(&painter);
    // Ending the painter makes the PDF and SVG devices finish their output, so it must happen
    // before the caller reads or closes the target. Its result counts as part of the painting's
    // success.
    return painter.end();
}

// Every font-family attribute of the generator's drawing, as browsers
// resolve it. The generator writes the family names as they are, without
// escaping; each value is read back as such.
QByteArray mindMapExportSvgFonts(const QByteArray &svg)
{
    static const QRegularExpression attribute(QStringLiteral("font-family=\"([^\"]*)\""));
    const QString text = QString::fromUtf8(svg);
    QString result;
    result.reserve(text.size());
    int from = 0;
    QRegularExpressionMatchIterator it = attribute.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous match and this one unchanged; the remainder after
        // the last match is added below the loop.
        result += text.midRef(from, match.capturedStart() - from);
        result += QStringLiteral("font-family=\"%1\"")
                      .arg(MindMapSceneExport::svgFontFamilies(match.captured(1)).toHtmlEscaped());
        from = match.capturedEnd();
    }
    result += text.midRef(from);
    return result.toUtf8();
}

} // namespace

QString MindMapSceneExport::svgFontFamilies(const QString &family)
{
    // QFontInfo gives the family that is really used on this machine, which may differ from the
    // requested one when that is not installed.
    QString resolved = QFontInfo(QFont(family)).family();
    // A name with a quote or a backslash would end the quoted name early.
    resolved.remove(QLatin1Char('\'')).remove(QLatin1Char('\\'));
    if (resolved.trimmed().isEmpty())
        return QStringLiteral("sans-serif");
    return QStringLiteral("'%1', sans-serif").arg(resolved);
}

QSize MindMapSceneExport::exportSize(const QSizeF &sceneSize)
{
    // The cast cuts off the fraction: 1200.9 by 800.2 becomes 1200 by 800.
    return QSize(static_cast<int>(sceneSize.width()), static_cast<int>(sceneSize.height()));
}

QSize MindMapSceneExport::cappedPictureSize(const QSize &size, double *scale)
{
    double factor = 1.0;
    if (size.width() > 0 && size.height() > 0) {
        factor = std::min({1.0, double(MAX_PICTURE_SIDE) / size.width(), double(MAX_PICTURE_SIDE) / size.height()});
        // Four bytes per pixel, matching the 32-bit image writePng() creates. Starting with 4.0
        // keeps the product in double, where a huge map cannot overflow int.
        const double bytes = 4.0 * size.width() * size.height();
        // The factor shrinks both sides, so the bytes fall with its square, hence the root: a
        // picture needing four times the allowed bytes gets the factor 0.5.
        if (bytes > double(MAX_PICTURE_BYTES))
            factor = std::min(factor, std::sqrt(double(MAX_PICTURE_BYTES) / bytes));
    }
    // Set before the early return, so the caller also gets 1.0 when nothing is scaled.
    if (scale)
        *scale = factor;
    if (factor >= 1.0)
        return size;
    // Truncation keeps the scaled sides from rounding up past the limit. The minimum of 1 saves a
    // thin side: 3 high at a factor of 0.25 would otherwise become 0.
    return QSize(std::max(1, static_cast<int>(size.width() * factor)),
                 std::max(1, static_cast<int>(size.height() * factor)));
}

QSize MindMapSceneExport::cappedPageSize(const QSize &size, double *scale)
{
    // Only the sides are limited here; unlike a picture, a page needs no pixel buffer whose bytes
    // would have to be capped.
    double factor = 1.0;
    if (size.width() > 0 && size.height() > 0)
        factor = std::min({1.0, double(MAX_PAGE_SIDE) / size.width(), double(MAX_PAGE_SIDE) / size.height()});
    if (scale)
        *scale = factor;
    if (factor >= 1.0)
        return size;
    return QSize(std::max(1, static_cast<int>(size.width() * factor)),
                 std::max(1, static_cast<int>(size.height() * factor)));
}

MindMapSceneExport::Result MindMapSceneExport::writePng(QGraphicsScene *scene, const QColor &background,
                                                        const QString &filePath)
{
    Result result;
    const QSize size = exportSize(scene->sceneRect().size());
    if (!mindMapExportHasArea(size, result))
        return result;
    result.size = cappedPictureSize(size, &result.scale);
    if (result.scale < 1.0) {
        QtLog::warning() << "MindMapSceneExport::writePng - map scaled down to fit: scale=" << result.scale
                         << ", sceneSize=" << size << ", pictureSize=" << result.size;
    }
    QImage picture(result.size, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image. Returning here means that the target
    // file is not touched.
    if (picture.isNull()) {
        QtLog::warning() << "MindMapSceneExport::writePng - no memory for the picture: size=" << result.size;
        result.error = mindMapExportText("There is not enough memory for a picture of the mind map.");
        return result;
    }
    // A new QImage holds uninitialised pixels, so the fill must come before the scene is painted
    // over it.
    picture.fill(background);
    mindMapExportWrite(filePath, "MindMapSceneExport::writePng", result, [&](QFileDevice &file) {
        return mindMapExportPaint(scene, &picture) && picture.save(&file, "PNG");
    });
    return result;
}

MindMapSceneExport::Result MindMapSceneExport::writePdf(QGraphicsScene *scene, const QString &filePath,
                                                        const QString &creator)
{
    Result result;
    const QSize size = exportSize(scene->sceneRect().size());
    if (!mindMapExportHasArea(size, result))
        return result;
    result.size = cappedPageSize(size, &result.scale);
    if (result.scale < 1.0) {
        QtLog::warning() << "MindMapSceneExport::writePdf - map scaled down to fit a page: scale=" << result.scale
                         << ", sceneSize=" << size << ", pageSize=" << result.size;
    }
    mindMapExportWrite(filePath, "MindMapSceneExport::writePdf", result, [&](QFileDevice &file) {
        QPdfWriter writer(&file);
        // The page is measured in points, and the resolution of 72 set below makes one device unit
        // one point, so an unscaled map gets one point per scene unit. The fuzzy match may replace
        // a size very close to a standard one with that standard size.
        writer.setPageSize(QPageSize(QSizeF(result.size), QPageSize::Point, QString(), QPageSize::FuzzyMatch));
        // Without margins the paintable area is the full page, so the scene fills it.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setCreator(creator);
        writer.setResolution(72);
        writer.setTitle(QFileInfo(filePath).fileName());
        return mindMapExportPaint(scene, &writer);
    });
    return result;
}

MindMapSceneExport::Result MindMapSceneExport::writeSvg(QGraphicsScene *scene, const QString &filePath,
                                                        const QString &title)
{
    Result result;
    // Result's scale is left at its default, since this size is not reduced.
    result.size = exportSize(scene->sceneRect().size());
    if (!mindMapExportHasArea(result.size, result))
        return result;
    mindMapExportWrite(filePath, "MindMapSceneExport::writeSvg", result, [&](QFileDevice &file) {
        QSvgGenerator generator;
        generator.setSize(result.size);
        // A view box equal to the size keeps one drawing unit per scene unit.
        generator.setViewBox(QRect(QPoint(0, 0), result.size));
        // The generator writes both into the file as they are given: a
        // document named "Tips & Tricks" would make the file invalid XML.
        generator.setTitle(title.toHtmlEscaped());
        generator.setDescription(QStringLiteral("Generated by Quillory").toHtmlEscaped());
        // The generator draws into this buffer instead of the file, because the font attributes
        // can be replaced only once the whole drawing exists.
        QBuffer drawing;
        drawing.open(QIODevice::WriteOnly);
        generator.setOutputDevice(&drawing);
        if (!mindMapExportPaint(scene, &generator))
            return false;
        const QByteArray svg = mindMapExportSvgFonts(drawing.data());
        // A short write returns false, so it is reported as an incomplete file.
        return file.write(svg) == svg.size();
    });
    return result;
}
