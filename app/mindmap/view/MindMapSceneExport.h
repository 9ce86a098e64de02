#pragma once

#include <QColor>
#include <QSize>
#include <QSizeF>
#include <QString>

class QGraphicsScene;

// Writes the whole of a mind-map scene as a PNG picture, a one-page PDF or an
// SVG drawing. Every file goes through the safe write: it appears, or replaces
// an earlier one, only when every byte of it was written; a failure leaves the
// earlier file as it was and gives an error text for the user.
//
// The picture is W × H pixels for a scene of W × H (truncated) at most: a map
// that would need more than MAX_PICTURE_SIDE pixels on a side or more than
// MAX_PICTURE_BYTES of memory is scaled down to fit, and the result says so.
// So is the page of a PDF longer than MAX_PAGE_SIDE points on a side.
class MindMapSceneExport
{
public:
    static constexpr int MAX_PICTURE_SIDE = 16384;
    static constexpr qint64 MAX_PICTURE_BYTES = 256LL * 1024 * 1024;
    // The longest side of a PDF page many readers open (200 inches): a
    // larger map is drawn on a page scaled down to it.
    static constexpr int MAX_PAGE_SIDE = 14400;

    struct Result
    {
        bool written = false;
        QString error;       // for the user; empty when written
        double scale = 1.0;  // below 1 when a picture was scaled down to fit
        QSize size;          // pixels of a picture, points of a page, units of a drawing
    };

    // The size of the export of a scene rectangle of sceneSize: both sides
    // truncated to integers.
    static QSize exportSize(const QSizeF &sceneSize);
    // The picture size for an export size, scaled down (keeping the aspect
    // ratio) to the caps; *scale gets the factor applied.
    static QSize cappedPictureSize(const QSize &size, double *scale = nullptr);
    // The page size in points for an export size, scaled down (keeping the
    // aspect ratio) to MAX_PAGE_SIDE; *scale gets the factor applied.
    static QSize cappedPageSize(const QSize &size, double *scale = nullptr);

    static Result writePng(QGraphicsScene *scene, const QColor &background, const QString &filePath);
    static Result writePdf(QGraphicsScene *scene, const QString &filePath, const QString &creator);
    // The drawing names each font by the family it was drawn with, then the
    // generic "sans-serif": browsers know no alias such as "Sans Serif".
    static Result writeSvg(QGraphicsScene *scene, const QString &filePath, const QString &title);
    // The font family list written for a font family of the scene: the
    // family the font resolves to on this system, quoted, then "sans-serif".
    static QString svgFontFamilies(const QString &family);
};
