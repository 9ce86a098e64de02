#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QString>

// Rewrites the colours of SVG documents and turns SVG data into pictures.
// Icons are single-colour drawings whose plain fills (and black strokes) take
// the colour the caller asks for.
class SvgUtils
{
public:
    // The file's SVG text, recoloured when the colour is valid, as UTF-8.
    // An unreadable file gives an empty array (and a critical log line).
    static QByteArray svgContent(const QString &filePath, const QColor &color);
    // The text of a whole document recoloured as svgContent() does.
    static QString recolor(const QString &svgText, const QColor &color);

    // The fill (stroke) colour in the style of the element whose id attribute
    // directly follows its tag name is replaced by the colour.
    static QString updateFillColor(const QString &svgText, const QString &id, const QColor &color);
    static QString updateStrokeColor(const QString &svgText, const QString &id, const QColor &color);

    // The SVG rendered at its own default size.
    static QPixmap toPixmap(const QByteArray &svg,
                            QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
    static QIcon toIcon(const QByteArray &svg,
                        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
    // The icon file drawn in the colour: what menus and lists on a scheme's
    // background show instead of the file's own black.
    static QIcon recoloredIcon(const QString &filePath, const QColor &color);

    SvgUtils() = delete;
};
